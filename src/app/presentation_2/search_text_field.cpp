/*
 * Provides two search boxes built from the same line edit and the same painted background. They
 * differ in how they watch the mouse: the first filters the whole application to notice presses
 * elsewhere and drop the focus, the second filters just its own edit to report taps. Both filters
 * pass the events on, so the widgets pressed still react normally.
 */
#include "presentation_2/search_text_field.h"

#include "presentation_2/figma_icon.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>

namespace {

QLineEdit *makeEdit(const QString &hint, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("search_field_edit"));
    edit->setFrame(false);
    edit->setPlaceholderText(hint);
    edit->setFont(theme::font::textField());
    edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette pal = edit->palette();
    // A transparent base lets the rounded box painted by the parent show through the edit.
    pal.setColor(QPalette::Base, Qt::transparent);
    pal.setColor(QPalette::Text, QColor::fromRgba(theme::colour::textFieldText));
    pal.setColor(QPalette::PlaceholderText, QColor::fromRgba(theme::colour::hintGrey));
    edit->setPalette(pal);
    return edit;
}

void paintBox(QWidget *w, int radius)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(theme::colour::searchBackground));
    p.drawRoundedRect(w->rect(), radius, radius);
}

}  // namespace

SearchTextField::SearchTextField(QString hint, QWidget *parent) : QWidget(parent)
{
    setFixedSize(theme::size::searchTextField);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(theme::size::searchIconGap, 0, theme::size::searchIconGap, 0);
    layout->setSpacing(theme::size::searchIconGap);
    const int icon = theme::size::searchTextFieldIcon;
    layout->addWidget(new FigmaIcon(theme::asset::searchIcon, icon, icon, this));
    m_edit = makeEdit(hint, this);
    layout->addWidget(m_edit);
    // Installed last because the filter reads m_edit on every mouse press in the application. A
    // filter on this widget alone would miss presses delivered to others.
    qApp->installEventFilter(this);
}

SearchTextField::~SearchTextField()
{
    qApp->removeEventFilter(this);
}

bool SearchTextField::eventFilter(QObject *watched, QEvent *event)
{
    // A press outside the field ends the editing.
    if (event->type() == QEvent::MouseButtonPress && m_edit->hasFocus()) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w != m_edit && !m_edit->isAncestorOf(w) && w->isWidgetType() && !w->isWindow()) {
            const QPoint global = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            // The position is tested against the edit, not this widget, so a press on the search
            // icon or the side margins also ends the editing.
            if (!m_edit->rect().contains(m_edit->mapFromGlobal(global)))
                m_edit->clearFocus();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SearchTextField::paintEvent(QPaintEvent *)
{
    paintBox(this, theme::size::searchBarRadius);
}

MorviSearchBar::MorviSearchBar(int width, std::function<void(const QString &)> onChanged, std::function<void()> onTap, int height,
                               QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_onTap(std::move(onTap))
{
    setFixedSize(width, height);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(theme::size::searchIconGap, 0, theme::size::searchIconGap, 0);
    layout->setSpacing(theme::size::searchIconGap);
    const int icon = theme::size::searchBarIcon;
    layout->addWidget(new FigmaIcon(theme::asset::searchIcon, icon, icon, this));
    m_edit = makeEdit(theme::text::searchPresets, this);
    // The edit takes its own presses and they do not reach mousePressEvent below, so the filter
    // reports those taps.
    m_edit->installEventFilter(this);
    layout->addWidget(m_edit);
    // textChanged also fires when code sets the text, so the callback is not limited to typing.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_onChanged)
            m_onChanged(text);
    });
}

// Leaves the press unconsumed, so the edit still takes the focus and places its cursor after the
// tap callback has run.
bool MorviSearchBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit && event->type() == QEvent::MouseButtonPress && m_onTap)
        m_onTap();
    return QWidget::eventFilter(watched, event);
}

// Handles presses on the icon and margins, which miss the edit: the focus is handed over
// explicitly. Together with the filter this gives one tap call per press, wherever it lands in the
// bar.
void MorviSearchBar::mousePressEvent(QMouseEvent *event)
{
    m_edit->setFocus(Qt::MouseFocusReason);
    if (m_onTap)
        m_onTap();
    event->accept();
}

void MorviSearchBar::paintEvent(QPaintEvent *)
{
    paintBox(this, theme::size::searchBarRadius);
}
