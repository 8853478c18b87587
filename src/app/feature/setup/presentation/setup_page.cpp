/*
 * Builds the setup page: a scrolling column with one card per host record, an info section that
 * folds out under each card, and the button that sends the typed addresses. A new state reaches
 * SetupPage::rebuild, which orders the records and passes each to the card at its position; the
 * card rebuilds just the parts whose inputs changed. User input goes the other way, as events
 * added to the bloc. The card registers its address box and tiles under global keys, and the info
 * section measures them by those keys to line up its columns.
 */
#include "feature/setup/presentation/setup_page.h"

#include "feature/module/application/module_path_label_cubit.h"
#include "feature/module/domain/face_plate_images.h"
#include "feature/module/presentation/widget/module_tile_parts.h"
#include "feature/rive/global_keys.h"
#include "feature/setup/application/global_identifier_bloc.h"
#include "feature/setup/presentation/setup_layout.h"
#include "feature/widgets/simulated_scrollbar.h"
#include "feature/widgets/simulated_scrollbar_cubit.h"
#include "presentation_2/client_button.h"
#include "presentation_2/custom_scroll_bar.h"
#include "presentation_2/morvi_logo.h"
#include "presentation_2/spinner.h"
#include "presentation_2/theme.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractScrollArea>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

namespace colour {
const QColor card(0x1E, 0x1E, 0x1E);
const QColor grey(0x8A, 0x8A, 0x8A);
const QColor dimDot(0x4A, 0x4A, 0x4A);
const QColor freeDot(0x8A, 0x8A, 0x8A);
const QColor yellow(0xFF, 0xD5, 0x4F);
const QColor red(0xE5, 0x39, 0x35);
const QColor errorPanel(0xB7, 0x1C, 0x1C);
const QColor editedField(0x4A, 0x4A, 0x4A);
const QColor darkField(0x16, 0x16, 0x16);
const QColor tileFilled(0x32, 0x32, 0x32);
const QColor tileEmpty(0x22, 0x22, 0x22);
}  // namespace colour

constexpr int tileWidth = 132;
constexpr int tileGap = 10;
// 2 * 132 + 10 = 274: a wide tile covers two normal ones and the gap between them, so the tiles
// after it keep their places.
constexpr int wideTileWidth = 2 * tileWidth + tileGap;
constexpr int addressFieldWidth = 110;

// Cards count from 1 in the key: position 0 gives "Setup_H1". HostSetupMain attaches its address
// box under this name and HostSetupInfo looks it up again, so both must build it here.
QString keyOf(int position)
{
    return QStringLiteral("Setup_H") + QString::number(position + 1);
}
// The column is used as it comes, from 0: the third column of the first card is "Setup_H1_M2".
QString tileKeyOf(int position, int column)
{
    return keyOf(position) + QStringLiteral("_M") + QString::number(column);
}

// A red round alert mark.
class AlertIcon : public QWidget {
public:
    explicit AlertIcon(int size, QColor colour = colour::red, QWidget *parent = nullptr) : QWidget(parent), m_colour(colour)
    {
        setFixedSize(size, size);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_colour);
        p.drawEllipse(rect().adjusted(0, 0, -1, -1));
        // On the red panel the mark is white and its stroke red.
        const QColor stroke = m_colour == QColor(Qt::white) ? colour::errorPanel : QColor(Qt::white);
        // A 14 pixel icon gets a stroke of 14 / 8 = 1.75, and 1.5 is the least. The round cap
        // turns the single point drawn below into the dot of the mark.
        p.setPen(QPen(stroke, std::max(1.5, width() / 8.0), Qt::SolidLine, Qt::RoundCap));
        const double cx = width() / 2.0;
        p.drawLine(QPointF(cx, height() * 0.25), QPointF(cx, height() * 0.58));
        p.drawPoint(QPointF(cx, height() * 0.75));
    }

private:
    QColor m_colour;
};

// A round-ended on/off switch.
class SmallSwitch : public QAbstractButton {
public:
    explicit SmallSwitch(QWidget *parent = nullptr) : QAbstractButton(parent)
    {
        setCheckable(true);
        setFixedSize(28, 16);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isChecked() ? QColor(0x05, 0xD3, 0xFF) : QColor(0x4A, 0x4A, 0x4A));
        p.drawRoundedRect(rect(), height() / 2.0, height() / 2.0);
        p.setBrush(Qt::white);
        // At a height of 16 the knob is 12 wide, with 2 pixels around it: it starts at x = 2 when
        // off and at 28 - 12 - 2 = 14 when on.
        const int d = height() - 4;
        p.drawEllipse(isChecked() ? width() - d - 2 : 2, 2, d, d);
    }
};

QLabel *textLabel(const QString &text, int px, QColor colour, QWidget *parent = nullptr)
{
    auto *l = new QLabel(text, parent);
    l->setFont(theme::font::make(px));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, colour);
    l->setPalette(pal);
    return l;
}

// Sets both palette roles because labels draw with WindowText and line edits with Text.
void setTextColour(QWidget *w, QColor colour)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, colour);
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}

QColor white70()
{
    QColor c(Qt::white);
    c.setAlphaF(0.7);
    return c;
}

}  // namespace

// ---- identify switch

IdentifierSwitch::IdentifierSwitch(std::function<void(bool)> onChanged, bool initial, morvi::Broadcast<bool> *stream, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged)), m_value(initial)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_toggle = new SmallSwitch;
    m_toggle->setObjectName(QStringLiteral("host_setup_identifier_toggle"));
    // Set before the signal is connected, so the initial value is not reported as a change made by
    // the user.
    m_toggle->setChecked(initial);
    row->addWidget(m_toggle);
    row->addWidget(textLabel(QStringLiteral("Identifier"), 12, Qt::white));
    // This signal comes for clicks and for setChecked alike. m_value follows both, but the
    // callback runs for changes that did not come from the stream.
    connect(m_toggle, &QAbstractButton::toggled, this, [this](bool on) {
        m_value = on;
        if (!m_fromStream && m_onChanged)
            m_onChanged(on);
    });
    if (stream)
        m_subscription = stream->listen([this](bool on) {
            // A value the switch already shows needs nothing; this also covers its own change
            // coming back through the stream.
            if (on == m_toggle->isChecked())
                return;
            // The flag is needed for the length of setChecked alone, since the handler above runs
            // inside that call. Without it a value from the stream would be sent back to its
            // source.
            m_fromStream = true;
            m_toggle->setChecked(on);
            m_fromStream = false;
        });
}

IdentifierSwitch::~IdentifierSwitch()
{
    // The listener holds a pointer to this widget and must not be called once it is being
    // destroyed.
    m_subscription.cancel();
}

// ---- status

HostIdentifierStatus::HostIdentifierStatus(SetupHostConnectionStatus status, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_status(status), m_onTap(std::move(onTap))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    // A busy status shows a spinner and does not invite a click; any other gets the alert mark and
    // the hand cursor.
    if (setup_layout::isBusy(status)) {
        auto *spinner = new Spinner;
        spinner->setFixedSize(14, 14);
        row->addWidget(spinner);
    } else {
        row->addWidget(new AlertIcon(14));
        setCursor(Qt::PointingHandCursor);
    }
    row->addWidget(textLabel(label(), 12, Qt::white));
}

QString HostIdentifierStatus::label() const
{
    return setupHostConnectionStatusLabel(m_status);
}

void HostIdentifierStatus::mouseReleaseEvent(QMouseEvent *e)
{
    // A busy status ignores the click even with a handler set. On a card the handler opens or
    // closes the error panel.
    if (e->button() == Qt::LeftButton && setup_layout::isFailed(m_status) && m_onTap)
        m_onTap();
}

// ---- dots

HostIdentifier::HostIdentifier(const QList<ModuleRepositoryPtr> &modules, bool dim, QWidget *parent)
    : QWidget(parent), m_occupied(setup_layout::occupiedSlots(modules)), m_away(setup_layout::awaySlots(modules)), m_dim(dim)
{
    setFixedSize(sizeHint());
}

QSize HostIdentifier::sizeHint() const
{
    // Six dots of 8 pixels and five gaps of 4 make 68. paintEvent uses the same numbers: a step of
    // 12 puts the last dot at 60, ending at 68.
    return {6 * 8 + 5 * 4, 12};
}

void HostIdentifier::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        // Dimming outranks the slot's state: on a dimmed row the occupied and away slots look like
        // the free ones.
        p.setBrush(m_dim ? colour::dimDot : (m_occupied[i] ? colour::yellow : colour::freeDot));
        p.setOpacity(!m_dim && m_away[i] ? theme::size::absentModuleOpacity : 1.0);
        p.drawEllipse(QRectF(i * 12, 2, 8, 8));
    }
}

// ---- address field

HostAliasAddress::HostAliasAddress(QString label, std::function<void(const QString &)> onChanged, QWidget *parent)
    : QWidget(parent), m_onChanged(std::move(onChanged))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    m_label = textLabel(label, 13, Qt::white);
    row->addWidget(m_label);
    m_box = new QWidget;
    m_box->setFixedSize(addressFieldWidth, 24);
    m_box->setAutoFillBackground(true);
    // Two views of one address share this box: a label that can shorten long text and the real
    // input. updateMode picks which of them is on top.
    m_stack = new QStackedLayout(m_box);
    m_display = textLabel(QString(), 13, Qt::white);
    m_display->setContentsMargins(4, 0, 4, 0);
    m_display->installEventFilter(this);
    m_stack->addWidget(m_display);
    m_edit = new QLineEdit;
    m_edit->setFrame(false);
    m_edit->setFont(theme::font::make(13));
    m_edit->setTextMargins(2, 0, 2, 0);
    m_edit->installEventFilter(this);
    m_stack->addWidget(m_edit);
    row->addWidget(m_box);
    // setText raises this signal as well as typing does, so a text that apply puts into an
    // editable field is also passed on.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString &text) {
        updateLook();
        if (!m_readOnly && m_onChanged) {
            // Noted before the callback, so that an echo arriving during that call is already
            // recognised by apply.
            m_unechoed << text;
            m_onChanged(text);
        }
    });
}

void HostAliasAddress::setLabel(const QString &label)
{
    m_label->setText(label);
}

QString HostAliasAddress::text() const
{
    return m_edit->text();
}

bool HostAliasAddress::isEditing() const
{
    return m_stack->currentWidget() == m_edit;
}

bool HostAliasAddress::showsEditedBackground() const
{
    // Marks a field that was changed and then left, so an address still waiting to be sent stands
    // out. While the input has the focus the normal background stays.
    return isEditing() && m_edit->text() != m_hostAddress && !m_edit->hasFocus();
}

void HostAliasAddress::apply(const QString &text, const QString &hostAddress, bool readOnly, bool grey)
{
    // These three are stored before any setText below, because its signal handler reads m_readOnly
    // and the background depends on the host address.
    m_hostAddress = hostAddress;
    m_readOnly = readOnly;
    m_grey = grey;
    // A field that can no longer be edited follows the state alone, so texts still waiting for
    // their echo are forgotten.
    if (readOnly) {
        m_editing = false;
        m_unechoed.clear();
    }
    // A text that this field sent itself comes back through the state and must not overwrite newer
    // typing. After typing "1" and "10", the returning "1" is found first and dropped while the
    // field keeps "10". If "10" returns without "1", both entries are dropped, since the older one
    // is overtaken.
    if (const auto echoed = m_unechoed.indexOf(text); echoed >= 0 && !readOnly) {
        m_unechoed.remove(0, echoed + 1);
        m_shown = text;
    } else if (text != m_shown || m_edit->text() != text) {
        // A text from elsewhere is written when it differs from the last one shown and the user is
        // not in the field. With the focus there it is merely remembered in m_shown. A read-only
        // field takes it in either case.
        const bool follow = text != m_shown && !m_edit->hasFocus();
        m_shown = text;
        if (follow || readOnly)
            m_edit->setText(text);  // in an editable field sent like a typed one
    }
    m_edit->setReadOnly(readOnly);
    updateMode();
}

void HostAliasAddress::updateMode()
{
    const QString t = m_edit->text();
    const QFontMetrics fm(m_display->font());
    // The width leaves out the label's margins of 4 pixels on each side, 110 - 8 = 102. The input
    // keeps the full text.
    m_display->setText(fm.elidedText(t, Qt::ElideRight, addressFieldWidth - 8));
    // The plain label returns when the text equals the host's address and nobody is editing. A
    // changed text keeps the input on top even without the focus, so the edit stays visible.
    const bool untouched = !m_editing && t == m_hostAddress && !m_edit->hasFocus();
    if (m_readOnly || untouched)
        m_stack->setCurrentWidget(m_display);
    else
        m_stack->setCurrentWidget(m_edit);
    m_display->setCursor(m_readOnly ? Qt::ArrowCursor : Qt::IBeamCursor);
    updateLook();
}

void HostAliasAddress::updateLook()
{
    const QColor text = m_grey ? colour::grey : QColor(Qt::white);
    setTextColour(m_label, text);
    setTextColour(m_display, text);
    setTextColour(m_edit, text);
    QPalette pal = m_box->palette();
    // The box and the input on top of it get the same colour; otherwise the box would show as a
    // frame around the input.
    pal.setColor(QPalette::Window, showsEditedBackground() ? colour::editedField : colour::darkField);
    m_box->setPalette(pal);
    QPalette editPal = m_edit->palette();
    editPal.setColor(QPalette::Base, showsEditedBackground() ? colour::editedField : colour::darkField);
    m_edit->setPalette(editPal);
}

bool HostAliasAddress::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_display && event->type() == QEvent::MouseButtonRelease && !m_readOnly) {
        // Set at once because the focus comes later, through the event loop. An apply in between
        // would otherwise find an unfocused, unchanged field and switch back to the label.
        m_editing = true;
        m_stack->setCurrentWidget(m_edit);
        // The input takes the focus once it is on screen.
        QTimer::singleShot(0, m_edit, [edit = m_edit] { edit->setFocus(Qt::MouseFocusReason); });
        updateLook();
        // The release is used up here, so the label does not handle it as well.
        return true;
    }
    if (watched == m_edit && event->type() == QEvent::FocusOut) {
        m_editing = false;
        // Drop back to the plain text only when nothing was changed.
        QTimer::singleShot(0, this, [this] { updateMode(); });
    }
    // The background depends on the focus, so it is worked out again once the change has gone
    // through.
    if (watched == m_edit && event->type() == QEvent::FocusIn)
        QTimer::singleShot(0, this, [this] { updateLook(); });
    return QWidget::eventFilter(watched, event);
}

// ---- module tile

SetupModuleWidget::SetupModuleWidget(bool firstInRow, int position, ModuleRepositoryPtr module, bool wide, bool noStatus, QWidget *parent)
    : QWidget(parent), m_wide(wide), m_noStatus(noStatus)
{
    const int width = wide ? wideTileWidth : tileWidth;
    auto *outer = new QHBoxLayout(this);
    // The gap is part of the tile's own left margin and the row itself has no spacing. The first
    // tile goes without, so it starts at the row's edge.
    outer->setContentsMargins(firstInRow ? 0 : tileGap, 0, 0, 0);
    outer->setSpacing(0);
    auto *frame = new BottomNudgeContainer(width, module ? colour::tileFilled : colour::tileEmpty, std::nullopt, 0, wide);
    frame->setFixedSize(width, 78);
    m_tile = frame;
    outer->addWidget(frame);
    auto *column = new QVBoxLayout(frame);
    column->setContentsMargins(6, 4, 6, 4);
    column->setSpacing(2);
    auto *image = new QLabel;
    image->setFixedSize(width - 12, 46);
    image->setAlignment(Qt::AlignCenter);
    if (module) {
        const QImage scaled = face_plate_images::scaledToHeight(module->facePlateFile(), 46);
        // Without a usable image the picture area stays blank, but the caption and labels are
        // still made.
        if (!scaled.isNull()) {
            // The face plate is drawn through a rounded clip onto a transparent pixmap, which
            // leaves its corners see-through.
            QPixmap rounded(scaled.size());
            rounded.fill(Qt::transparent);
            QPainter p(&rounded);
            p.setRenderHint(QPainter::Antialiasing);
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(scaled.size())), 4, 4);
            p.setClipPath(clip);
            // A module that is not there: its place, dimmed, as in the other views.
            if (!module->isLive())
                p.setOpacity(theme::size::absentModuleOpacity);
            p.drawImage(0, 0, scaled);
            p.end();
            image->setPixmap(rounded);
        }
        // Both numbers count from 1: slot 3 of the first host reads "H1S3".
        m_caption = QStringLiteral("H") + QString::number(position + 1) + QStringLiteral("S") + QString::number(module->slotNumber());
        auto *tag = textLabel(m_caption, 10, Qt::white, image);
        // Sits at the lower left of the 46 pixel picture. It is a child of the picture label and
        // in no layout, so it is placed by hand.
        tag->move(2, 46 - tag->sizeHint().height());
    }
    column->addWidget(image, 0, Qt::AlignHCenter);
    auto *labels = new QHBoxLayout;
    labels->setSpacing(tileGap);
    // A wide tile stands for two slots and gets a path label for each.
    for (int i = 0; i < (wide ? 2 : 1); ++i) {
        auto *cell = new QWidget;
        cell->setFixedHeight(18);
        auto *cellLayout = new QStackedLayout(cell);
        auto *label = textLabel(QString(), 11, Qt::white);
        label->setAlignment(Qt::AlignCenter);
        cellLayout->addWidget(label);
        auto *logo = new MorviLogo(std::nullopt, 12, true);
        cellLayout->addWidget(logo);
        m_labels << label;
        m_logos << logo;
        labels->addWidget(cell);
    }
    column->addLayout(labels);
    m_cubit = std::make_unique<ModulePathLabelCubit>(module);
    m_subscription = m_cubit->listen([this](const ModulePathLabelState &s) { applyLabels(s.pathLabel, s.secondSlotPathLabel); });
    // Fills the labels from the current state, so the tile is complete before the first change
    // arrives.
    applyLabels(m_cubit->state().pathLabel, m_cubit->state().secondSlotPathLabel);
}

SetupModuleWidget::~SetupModuleWidget()
{
    // Listening ends before the cubit is closed, so that closing cannot call back into a tile that
    // is being destroyed.
    m_subscription.cancel();
    m_cubit->close();
}

void SetupModuleWidget::applyLabels(const QString &first, const QString &second)
{
    const QString texts[2] = {first, second};
    // The loop runs over the labels that exist, so a narrow tile ignores the second text.
    for (int i = 0; i < m_labels.size(); ++i) {
        m_labels[i]->setText(texts[i]);
        // The logo fills an empty label on a card without a status; with a status the label stays
        // blank.
        const bool logo = texts[i].isEmpty() && m_noStatus;
        // The cast relies on the constructor, which gives the parent cell of each label a
        // QStackedLayout holding that label and its logo.
        auto *stack = static_cast<QStackedLayout *>(m_labels[i]->parentWidget()->layout());
        stack->setCurrentWidget(logo ? m_logos[i] : static_cast<QWidget *>(m_labels[i]));
    }
}

QStringList SetupModuleWidget::pathLabels() const
{
    QStringList out;
    for (auto *l : m_labels)
        out << l->text();
    return out;
}

bool SetupModuleWidget::showsLogo() const
{
    // Visibility is judged relative to this tile, so the answer holds even while the page itself
    // is hidden.
    for (auto *logo : m_logos)
        if (logo->isVisibleTo(this))
            return true;
    return false;
}

// ---- error panel

HostSetupErrorOverlay::HostSetupErrorOverlay(const QString &title, const QString &body, std::function<void()> onRetry,
                                             std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_title(title), m_body(body)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 6, 6, 8);
    column->setSpacing(4);
    auto *top = new QHBoxLayout;
    top->addWidget(new AlertIcon(16, Qt::white));
    top->addWidget(textLabel(title, 13, Qt::white));
    top->addStretch(1);
    // Placed by hand: it follows the visible right edge of a card wider than the page.
    m_close = new ClientButton(QStringLiteral("\u2715"), std::move(onClose), Qt::transparent, std::nullopt, std::nullopt, false, this);
    m_close->setObjectName(QString::fromLatin1(closeKey));
    m_close->setToolTip(QStringLiteral("Close"));
    // The button is in no layout, so it must be sized here before its width and height are used to
    // keep room for it in the title row.
    m_close->adjustSize();
    top->addSpacing(m_close->width());
    top->addStrut(m_close->height());
    column->addLayout(top);
    // Escaped before the line breaks are turned into tags; the other way round the tags themselves
    // would be escaped and shown as text.
    QString html = body.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
    m_link = new QLabel(html + QStringLiteral("<a href=\"retry\" style=\"color:white; text-decoration:underline\">retry connection</a>."));
    m_link->setObjectName(QString::fromLatin1(retryKey));
    m_link->setTextFormat(Qt::RichText);
    m_link->setWordWrap(true);
    m_link->setFont(theme::font::make(12));
    setTextColour(m_link, Qt::white);
    m_link->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_link->setCursor(Qt::PointingHandCursor);
    connect(m_link, &QLabel::linkActivated, this, [onRetry = std::move(onRetry)](const QString &) {
        if (onRetry)
            onRetry();
    });
    column->addWidget(m_link, 1);
    // Looks upwards for the nearest scroll area, so the panel must be created with its parent
    // already inside the page. Without one, m_viewport stays unset and the whole panel counts as
    // visible.
    for (QWidget *w = parentWidget(); w; w = w->parentWidget())
        if (auto *area = qobject_cast<QAbstractScrollArea *>(w)) {
            m_viewport = area->viewport();
            m_viewport->installEventFilter(this);
            // Scrolling sideways moves the visible edge without resizing this panel, so neither
            // resizeEvent nor moveEvent would report it.
            connect(area->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeClose(); });
            break;
        }
    placeClose();
}

QRect HostSetupErrorOverlay::shownRect() const
{
    if (!m_viewport)
        return rect();
    // The viewport's rectangle in this panel's coordinates, cut to the panel. If 100 pixels of a
    // 900 wide panel are scrolled out on the left of a 600 wide viewport, the result runs from x =
    // 100 to 699.
    return rect() & QRect(mapFrom(m_viewport, QPoint(0, 0)), m_viewport->size());
}

void HostSetupErrorOverlay::placeClose()
{
    const QRect shown = shownRect();
    // QRect::right() is the last pixel inside, hence the + 1: 699 becomes 700 and the button ends
    // at 694. A panel wholly out of view uses its own width instead.
    const int right = shown.isEmpty() ? width() : shown.right() + 1;
    m_close->move(std::max(0, right - 6 - m_close->width()), 6);
    m_close->raise();
}

void HostSetupErrorOverlay::resizeEvent(QResizeEvent *)
{
    placeClose();
}

void HostSetupErrorOverlay::moveEvent(QMoveEvent *)
{
    placeClose();
}

bool HostSetupErrorOverlay::eventFilter(QObject *watched, QEvent *event)
{
    // The visible edge moves with the viewport's size even when the card keeps its own.
    if (watched == m_viewport && event->type() == QEvent::Resize)
        placeClose();
    return QWidget::eventFilter(watched, event);
}

void HostSetupErrorOverlay::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour::errorPanel);
    p.drawRoundedRect(rect(), 6, 6);
}

// ---- card

HostSetupMain::HostSetupMain(SetupHostsBloc &bloc, int position, std::function<void()> toggleInfo, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_position(position), m_toggleInfo(std::move(toggleInfo))
{
    setObjectName(QStringLiteral("host_setup_card_") + QString::number(position));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, colour::card);
    setPalette(pal);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(12, 8, 12, 8);
    m_row->setSpacing(14);
    auto *left = new QVBoxLayout;
    left->setSpacing(6);
    m_leading = new QWidget;
    m_leading->setFixedWidth(140);
    m_leadingLayout = new QHBoxLayout(m_leading);
    m_leadingLayout->setContentsMargins(0, 0, 0, 0);
    left->addWidget(m_leading);
    // Before the first apply there is no record to name in the event, so a text change is not
    // passed on.
    m_address = new HostAliasAddress(QString(), [this](const QString &text) {
        if (m_record)
            m_bloc.add(SetupHostsDesiredIpChanged(m_record->serialNumber, text, m_record->oldIpAddress));
    });
    m_address->fieldBox()->setObjectName(keyOf(position));
    // Registered so that HostSetupInfo can measure this box for the width of its first item.
    GlobalKeys::getKey(keyOf(position))->attach(m_address->fieldBox());
    left->addWidget(m_address);
    auto *dotsAndInfo = new QHBoxLayout;
    dotsAndInfo->setSpacing(10);
    m_dotsHolder = new QWidget;
    // A temporary dots widget supplies the size, so the holder keeps its place while the real dots
    // are replaced.
    m_dotsHolder->setFixedSize(HostIdentifier({}, false).sizeHint());
    new QHBoxLayout(m_dotsHolder);
    m_dotsHolder->layout()->setContentsMargins(0, 0, 0, 0);
    dotsAndInfo->addWidget(m_dotsHolder);
    m_infoLink = textLabel(QString(), 12, white70());
    m_infoLink->setObjectName(QString::fromLatin1(infoLinkKey));
    m_infoLink->installEventFilter(this);
    dotsAndInfo->addWidget(m_infoLink);
    dotsAndInfo->addStretch(1);
    left->addLayout(dotsAndInfo);
    m_row->addLayout(left);
    m_tileRow = new QWidget;
    auto *tiles = new QHBoxLayout(m_tileRow);
    tiles->setContentsMargins(0, 0, 0, 0);
    tiles->setSpacing(0);
    m_row->addWidget(m_tileRow);
    m_row->addStretch(1);
}

void HostSetupMain::apply(const SetupHostRecord &record, const HostRepositoryPtr &host, int moduleTick, bool infoOpen)
{
    // Read before m_record is replaced, as the steps below compare the old status with the new
    // one.
    const auto before = m_record ? m_record->connectionStatus : std::nullopt;
    // The address that failed, as it was when the change failed: the field
    // may be edited for the retry since.
    const bool sameHost = m_record && m_record->serialNumber == record.serialNumber;
    // Stored on entering the failed status, or when another host takes over this position while
    // failed. Later records of the same failure leave it alone, so the panel goes on naming the
    // address that was tried.
    if (record.connectionStatus == SetupHostConnectionStatus::updateIpFailed && (!sameHost || before != record.connectionStatus))
        m_failedAddress = record.desiredIpAddress;
    m_record = record;
    m_host = host;
    m_tick = moduleTick;
    m_infoOpen = infoOpen;
    const auto status = record.connectionStatus;
    // An open panel explains a failure, so it goes once the status is no longer one.
    if (before != status && !setup_layout::isFailed(status))
        closeError();
    const bool busy = setup_layout::isBusy(status);
    rebuildLeading();
    m_address->setLabel(QStringLiteral("H") + QString::number(m_position + 1) + QStringLiteral(": "));
    // A cleared field stays cleared: its empty text comes back as typed.
    QString shown = record.desiredIpAddress ? *record.desiredIpAddress : (host ? host->address() : record.oldIpAddress);
    // A connected host without a status takes a new address; so does a failed
    // change, whose panel asks for another address or the old one back.
    const bool editable = (host && !status) || status == SetupHostConnectionStatus::updateIpFailed;
    m_address->apply(shown, host ? host->address() : record.oldIpAddress, !editable, busy);
    // Dots, made anew only when what they show changed.
    auto dotsFor = std::make_pair(host ? host->moduleRepositories() : QList<ModuleRepositoryPtr>{}, status.has_value());
    if (m_dotsBuiltFor != dotsFor) {
        delete m_dots;
        m_dots = new HostIdentifier(dotsFor.first, dotsFor.second);
        m_dots->setObjectName(QStringLiteral("host_setup_dots"));
        m_dotsHolder->layout()->addWidget(m_dots);
        m_dotsBuiltFor = std::move(dotsFor);
    }
    // Info link
    m_infoLink->setText(infoOpen ? QStringLiteral("Less Info") : QStringLiteral("More Info"));
    // The info section describes a connected host, so the link works only with a host and without
    // a status.
    const bool infoEnabled = host && !status;
    m_infoLink->setEnabled(infoEnabled);
    m_infoLink->setCursor(infoEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setTextColour(m_infoLink, status ? colour::grey : white70());
    rebuildTiles();
    if (m_errorPanel && !setup_layout::isFailed(status))
        closeError();
}

void HostSetupMain::rebuildLeading()
{
    const auto status = m_record ? m_record->connectionStatus : std::nullopt;
    // The leading part depends on the status and the host alone. Leaving it in place otherwise
    // keeps the spinner and the switch from being replaced by states that do not concern them.
    const auto key = std::make_tuple(status, m_host.get());
    if (m_leadingBuiltFor == key)
        return;
    m_leadingBuiltFor = key;
    delete m_switch;
    m_switch = nullptr;
    delete m_status;
    m_status = nullptr;
    if (!status) {
        auto host = m_host;
        // The callback holds its own copy of the host pointer and so does not depend on m_host,
        // which apply may change. Without a host the switch starts off and has no stream to
        // follow.
        m_switch = new IdentifierSwitch(
            [host](bool on) {
                if (host)
                    host->setIsIdentifierActive(on);
            },
            host ? host->isIdentifierActive() : false, host ? &host->isIdentifierActiveStream() : nullptr);
        m_switch->setObjectName(QString::fromLatin1(switchKey));
        m_leadingLayout->addWidget(m_switch, 0, Qt::AlignLeft);
    } else {
        m_status = new HostIdentifierStatus(*status, [this] { toggleErrorExpanded(); });
        m_status->setObjectName(QString::fromLatin1(statusKey));
        m_leadingLayout->addWidget(m_status, 0, Qt::AlignLeft);
    }
}

void HostSetupMain::rebuildTiles()
{
    const auto status = m_record ? m_record->connectionStatus : std::nullopt;
    // The tick is part of the key because a host's module list can change while the host pointer
    // stays the same.
    const auto key = std::make_tuple(status, m_host.get(), m_tick);
    if (m_tilesBuiltFor == key)
        return;
    m_tilesBuiltFor = key;
    qDeleteAll(m_tiles);
    m_tiles.clear();
    const auto modules = m_host ? m_host->moduleRepositories() : QList<ModuleRepositoryPtr>{};
    const auto cols = setup_layout::columns(modules, status.has_value());
    bool first = true;
    for (int i = 0; i < 6; ++i) {
        // A hidden column gets no tile but still uses up its index, so the keys of later tiles
        // keep matching the column numbers.
        if (!cols[i].shown)
            continue;
        auto *tile = new SetupModuleWidget(first, m_position, cols[i].module, cols[i].wide, !status.has_value());
        // Taken from the first tile shown, so that one alone goes without the gap on its left.
        first = false;
        tile->setObjectName(tileKeyOf(m_position, i));
        GlobalKeys::getKey(tileKeyOf(m_position, i))->attach(tile);
        m_tileRow->layout()->addWidget(tile);
        m_tiles << tile;
    }
}

void HostSetupMain::toggleErrorExpanded()
{
    // The status mark works as a toggle: a second click closes the open panel.
    if (m_errorPanel) {
        closeError();
        return;
    }
    if (!m_record)
        return;
    // Names the address stored when the change failed, as the field may hold another by now, and
    // the card's old address as the one to go back to.
    const auto content = setup_layout::errorContent(m_record->connectionStatus, m_failedAddress, m_record->oldIpAddress);
    if (!content)
        return;
    // The card is given as parent at construction because the panel searches its ancestors for the
    // scroll area there.
    m_errorPanel = new HostSetupErrorOverlay(
        content->title, content->body, [this] { requestRetry(); }, [this] { closeError(); }, this);
    m_errorPanel->setGeometry(errorPanelRect());
    m_errorPanel->show();
    m_errorPanel->raise();
}

// Over the card beside its leading column: the panel asks for another
// address in the field there, and the status that closes it is there too.
QRect HostSetupMain::errorPanelRect() const
{
    // Starts halfway into the gap before the tiles: with a row spacing of 14, that is 7 pixels to
    // their left.
    const int left = std::max(0, m_tileRow->geometry().left() - m_row->spacing() / 2);
    return rect().adjusted(left, 0, 0, 0);
}

void HostSetupMain::closeError()
{
    if (m_errorPanel) {
        m_errorPanel->hide();
        // Deleted later because this call can come from the panel's own link or close button,
        // whose signal is still being delivered. Clearing the pointer at once lets the next toggle
        // open a new panel.
        m_errorPanel->deleteLater();
        m_errorPanel.clear();
    }
}

void HostSetupMain::requestRetry()
{
    if (!m_record)
        return;
    // The retry goes out with the card's old address. A changed address has already been sent to
    // the bloc from the field, text by text.
    m_bloc.add(SetupHostsRetryRequested(m_record->serialNumber, setup_layout::retryPort(*m_record, m_host), m_record->oldIpAddress));
    closeError();
}

void HostSetupMain::resizeEvent(QResizeEvent *)
{
    if (m_errorPanel)
        m_errorPanel->setGeometry(errorPanelRect());
}

bool HostSetupMain::eventFilter(QObject *watched, QEvent *event)
{
    // The label acts as a link through this filter; when disabled it passes the event on and
    // nothing opens.
    if (watched == m_infoLink && event->type() == QEvent::MouseButtonRelease && m_infoLink->isEnabled()) {
        if (m_toggleInfo)
            m_toggleInfo();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- info section

HostSetupInfo::HostSetupInfo(HostRepositoryPtr host, int position, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("host_setup_info_") + QString::number(position));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 12, 6);
    row->setSpacing(0);
    // Without a host the section stays empty, and measure then has no items to go through.
    if (!host)
        return;
    const auto versionLine = [](const QString &v) { return v.isEmpty() ? QString() : QStringLiteral("Version ") + v; };
    const auto item = [](const QString &first, const QString &second, bool line) {
        auto *w = new QWidget;
        auto *column = new QVBoxLayout(w);
        column->setContentsMargins(line ? 8 : 0, 0, 0, 0);
        column->setSpacing(2);
        auto *a = textLabel(first, 11, white70());
        a->setObjectName(QStringLiteral("info_text"));
        column->addWidget(a);
        auto *b = textLabel(second, 11, colour::grey);
        b->setObjectName(QStringLiteral("info_text"));
        column->addWidget(b);
        column->addStretch(1);
        if (line) {
            // The line is in no layout; measure places it and gives it its final height.
            auto *bar = new QWidget(w);
            bar->setObjectName(QStringLiteral("info_line"));
            bar->setAutoFillBackground(true);
            QPalette pal = bar->palette();
            pal.setColor(QPalette::Window, colour::grey);
            bar->setPalette(pal);
            bar->setGeometry(0, 0, 1, 40);
        }
        // Items take no room until measure finds the card part that each of them belongs to.
        w->setFixedSize(0, 0);
        return w;
    };
    const auto description = host->modelDescription();
    auto *hostItem = item(QStringLiteral("Host Model: ") + description.name.trimmed(), versionLine(description.version), false);
    row->addWidget(hostItem);
    // m_items and m_isModule run in parallel and must grow together. The host's entry comes first,
    // under the key of the address box, and the shown columns follow.
    m_items << std::make_pair(hostItem, keyOf(position));
    m_isModule << false;
    // The info layout is used here: modules are listed whatever the status, and a formerly stereo
    // module counts as wide.
    const auto cols = setup_layout::columns(host->moduleRepositories(), false, true);
    for (int i = 0; i < 6; ++i) {
        if (!cols[i].shown)
            continue;
        const auto &m = cols[i].module;
        QString name, version;
        // A column without a module still gets an item with empty texts, so the ones after it stay
        // under their tiles.
        if (m) {
            const auto d = m->modelDescription();
            name = d.manufacturer.trimmed() + QLatin1Char(' ') + d.name.trimmed();
            version = versionLine(d.version);
        }
        auto *w = item(name, version, true);
        row->addWidget(w);
        m_items << std::make_pair(w, tileKeyOf(position, i));
        m_isModule << true;
    }
    row->addStretch(1);
    // Measured once the card's parts are laid out.
    QTimer::singleShot(0, this, [this] { measure(); });
}

void HostSetupInfo::measure()
{
    for (int i = 0; i < m_items.size(); ++i) {
        auto *w = m_items[i].first;
        const auto size = GlobalKeys::getKey(m_items[i].second)->size();
        // No size means there is no card part to align with, so the item is folded to nothing.
        // This can happen when the info layout and the tile layout differ.
        if (!size) {
            w->setFixedSize(0, 0);
            continue;
        }
        if (!m_isModule[i]) {
            // Up to where the tiles start, so the module items sit under them.
            int width = size->width() + 15;
            // Entry 1 is the first shown column. Its tile's left edge minus the start of this
            // row's content, 12 pixels in, gives the width to fill. Positions can be compared only
            // within one window, hence the check below.
            auto *field = GlobalKeys::getKey(m_items[i].second)->widget();
            auto *firstTile = m_items.size() > 1 ? GlobalKeys::getKey(m_items[1].second)->widget() : nullptr;
            if (field && firstTile && firstTile->window() == field->window())
                width = std::max(width, firstTile->mapTo(firstTile->window(), QPoint()).x() - mapTo(window(), QPoint(12, 0)).x());
            w->setFixedSize(width, static_cast<int>(size->height() * 2.5));
        } else {
            // As wide as the tile and two thirds as high: 78 pixels give 52.
            w->setFixedSize(size->width(), size->height() * 2 / 3);
        }
        // The line goes at x = 10 / 2 = 5, the middle of the gap that a tile carries on its left.
        if (auto *bar = w->findChild<QWidget *>(QStringLiteral("info_line"), Qt::FindDirectChildrenOnly); bar && m_isModule[i])
            bar->setGeometry(tileGap / 2, 0, 1, w->height());
    }
}

void HostSetupInfo::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The card's parts may have come on screen only now.
    QTimer::singleShot(0, this, [this] { measure(); });
}

QStringList HostSetupInfo::texts() const
{
    QStringList out;
    for (auto *l : findChildren<QLabel *>(QStringLiteral("info_text")))
        out << l->text();
    return out;
}

// ---- card with info

HostSetup::HostSetup(SetupHostsBloc &bloc, int position, std::function<void()> scrollToEnd, QWidget *parent)
    : QWidget(parent), m_position(position), m_scrollToEnd(std::move(scrollToEnd))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_main = new HostSetupMain(bloc, position, [this] { toggleInfo(); });
    column->addWidget(m_main);
    m_infoHolder = new QWidget;
    m_infoHolder->setLayout(new QVBoxLayout);
    m_infoHolder->layout()->setContentsMargins(0, 0, 0, 0);
    // Starts folded: a maximum height of 0 hides the section without removing it from the layout.
    m_infoHolder->setMaximumHeight(0);
    auto *effect = new QGraphicsOpacityEffect(m_infoHolder);
    effect->setOpacity(0);
    m_infoHolder->setGraphicsEffect(effect);
    column->addWidget(m_infoHolder);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(animationMs);
    // The animation runs over a plain share from 0 to 1; applyAnimation turns it into height and
    // opacity.
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { applyAnimation(v.toDouble()); });
    connect(m_animation, &QVariantAnimation::finished, this, [this] {
        // After opening the last card the page scrolls down to show the info. The call waits for
        // the event loop, so the layout can take in the new height before the scroll range is
        // read.
        if (m_animation->direction() == QAbstractAnimation::Forward && m_isLast && m_scrollToEnd)
            QTimer::singleShot(0, this, [this] { m_scrollToEnd(); });
    });
}

HostSetup::~HostSetup()
{
    // Stopped first, so no further step reaches applyAnimation while the card is being taken
    // apart.
    m_animation->stop();
}

void HostSetup::apply(const SetupHostRecord &record, const HostRepositoryPtr &host, int moduleTick, bool isLast)
{
    m_isLast = isLast;
    // Compared before m_host is replaced. The info section is built for one host, so another host,
    // or none, needs a new one.
    const bool hostChanged = host != m_host;
    m_host = host;
    if (hostChanged || !m_info)
        rebuildInfo();
    // Without a host the link reads as closed, whatever was open at this position before.
    m_main->apply(record, host, moduleTick, m_open && host);
}

void HostSetup::rebuildInfo()
{
    delete m_info;
    m_info = new HostSetupInfo(m_host, m_position);
    m_infoHolder->layout()->addWidget(m_info);
}

void HostSetup::toggleInfo()
{
    const double value = m_animation->currentValue().isValid() ? m_animation->currentValue().toDouble() : 0.0;
    m_animation->stop();
    // From its start, or fully closed, it opens; from anywhere else it closes.
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    m_animation->setDirection(value == 0.0 ? QAbstractAnimation::Forward : QAbstractAnimation::Backward);
    m_open = !m_open;
    if (m_open && m_info) {
        // Measured before the animation starts, since the items' sizes decide the height it grows
        // to.
        m_info->measure();
        m_info->adjustSize();
    }
    m_animation->start();
    // The link text changes at once instead of waiting for the next state to reach the card.
    m_main->infoLink()->setText(m_open ? QStringLiteral("Less Info") : QStringLiteral("More Info"));
}

void HostSetup::applyAnimation(double t)
{
    // Opened before the card was on screen: its parts are measured now.
    if (m_open && m_info)
        m_info->measure();
    const int full = m_info ? m_info->sizeHint().height() + 20 : 0;
    // The share scales the full height: a hint of 72 gives 92 with the extra 20, and t = 0.5 then
    // allows 46 pixels.
    m_infoHolder->setMaximumHeight(static_cast<int>(full * t));
    // The two curves treat the same share differently: at t = 0.5 an opening section has an
    // opacity of 0.125, a closing one 0.875. The text thus appears late when opening and fades
    // late when closing.
    const double opacity = m_open ? QEasingCurve(QEasingCurve::InCubic).valueForProgress(t)
                                  : QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
    // The cast relies on the constructor, which gives this holder its opacity effect.
    static_cast<QGraphicsOpacityEffect *>(m_infoHolder->graphicsEffect())->setOpacity(opacity);
}

// ---- page

SetupPage::SetupPage(SetupHostsBloc &bloc, QWidget *parent) : QWidget(parent), m_bloc(bloc)
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 8, 14, 0);
    layout->setSpacing(4);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("setup_page_scroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // The built-in bars are hidden but still hold the scroll position; the page's own bars read
    // and move them.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_column = new QWidget;
    m_columnLayout = new QVBoxLayout(m_column);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(12);
    // The stretch stays behind the cards and takes the spare height, so that a few cards sit at
    // the top instead of spreading out.
    m_columnLayout->addStretch(1);
    m_column->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    m_scroll->setWidget(m_column);
    m_scroll->setWidgetResizable(true);
    // The vertical bar wraps the card area.
    layout->addWidget(new CustomScrollBar(m_scroll, Qt::Vertical, false, true), 1);
    m_hbarState = std::make_unique<SimulatedScrollbarCubit>();
    // The card area follows this bar just while the bar is being dragged, so a position that the
    // card area sent to the bar is not sent back.
    m_hbar = new SimulatedScrollbar(Qt::Horizontal, *m_hbarState, [this](double offset, bool pointerDown) {
        if (pointerDown)
            m_scroll->horizontalScrollBar()->setValue(static_cast<int>(offset));
    });
    m_hbar->setObjectName(QStringLiteral("setup_page_hbar"));
    layout->addWidget(m_hbar);
    // The card area's horizontal position shows on the separate bar.
    connect(m_scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_pointerDown)
            m_hbar->controller()->setValue(v);
    });
    m_scroll->viewport()->installEventFilter(this);
    m_subscription = m_bloc.listen([this](const SetupHostsState &s) { rebuild(s); });
    // Shows the current state at once, without waiting for a change.
    rebuild(m_bloc.state());
}

SetupPage::~SetupPage()
{
    // The listener calls rebuild on this page and must be gone before its cards are.
    m_subscription.cancel();
}

QList<HostSetup *> SetupPage::cards() const
{
    return m_cards;
}

void SetupPage::rebuild(const SetupHostsState &state)
{
    // Cards are reused by position, with the surplus removed from the end and new ones added
    // there. A record that moves up is therefore shown by a different card, and each card compares
    // what it is given with what it last built.
    const auto records = setup_layout::cardOrder(state);
    // A card's view state belongs to its position on the page.
    while (m_cards.size() > records.size())
        delete m_cards.takeLast();
    while (m_cards.size() < records.size()) {
        auto *card = new HostSetup(m_bloc, static_cast<int>(m_cards.size()), [this] { scrollToEnd(); });
        // The index equals the number of cards, which is the place just before the stretch: with
        // two cards the new one goes to 2 and the stretch moves to 3.
        m_columnLayout->insertWidget(static_cast<int>(m_cards.size()), card);
        m_cards << card;
    }
    for (int i = 0; i < records.size(); ++i) {
        const auto &r = records[i];
        // A record without a connected host gets a null host, and a serial number without counted
        // changes gets tick 0.
        m_cards[i]->apply(r, setup_layout::connectedHost(state, r.serialNumber),
                          state.moduleUpdateTickBySerialNumber.value(r.serialNumber, 0), i == records.size() - 1);
    }
    // Sizes are read after the event loop has run, when the new tiles and labels have been laid
    // out.
    QTimer::singleShot(0, this, [this] { updateSizes(); });
}

void SetupPage::updateSizes()
{
    m_column->adjustSize();
    // The minimum stops the resizable scroll area from squeezing the column to the viewport's
    // width; a wider column scrolls sideways instead.
    m_column->setMinimumWidth(m_column->sizeHint().width());
    // The page's own width: the bar's is that plus its insets once applied,
    // so reading it back would widen the bar on every rebuild.
    m_hbarState->setParentSize(contentsRect().marginsRemoved(layout()->contentsMargins()).width());
    m_hbarState->setChildSize(m_column->sizeHint().width() + 14);
}

void SetupPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The bar needs both the page's width and the column's, and the former has just changed.
    updateSizes();
}

bool SetupPage::eventFilter(QObject *watched, QEvent *event)
{
    // Tracks whether a button is held on the card area; meanwhile the separate bar is not updated
    // from the scroll position.
    if (watched == m_scroll->viewport()) {
        if (event->type() == QEvent::MouseButtonPress)
            m_pointerDown = true;
        else if (event->type() == QEvent::MouseButtonRelease)
            m_pointerDown = false;
    }
    return QWidget::eventFilter(watched, event);
}

void SetupPage::scrollToEnd()
{
    // The end value is read once, here, so the caller has to wait until the layout has grown. The
    // bar is the receiver of the steps, so they end if it is deleted, and the animation deletes
    // itself when it stops.
    auto *bar = m_scroll->verticalScrollBar();
    auto *anim = new QVariantAnimation(this);
    anim->setDuration(HostSetup::animationMs);
    anim->setEasingCurve(QEasingCurve::InOutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(bar->maximum());
    connect(anim, &QVariantAnimation::valueChanged, bar, [bar](const QVariant &v) { bar->setValue(v.toInt()); });
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- bar action

SetupActionsRow::SetupActionsRow(SetupHostsBloc &bloc, DeviceManager &deviceManager, QWidget *parent)
    : QWidget(parent), m_identifier(std::make_unique<GlobalIdentifierBloc>(deviceManager))
{
    setObjectName(QStringLiteral("setup_actions_row"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 6, 0, 6);
    // The click handler refers to the bloc without owning it, so the bloc must outlive this
    // button.
    auto *send = new ClientButton(
        QStringLiteral("Send IPs to Host"), [&bloc] { bloc.add(SetupHostsApplyRequested()); }, QColor(0x32, 0x32, 0x32));
    send->setObjectName(QString::fromLatin1(sendKey));
    row->addWidget(send);
}

// Defined here, where the header of GlobalIdentifierBloc is included: deleting through the
// unique_ptr needs the complete type.
SetupActionsRow::~SetupActionsRow() = default;
