/*
 * Shows the changelog held by a bloc. The constructor builds a header and a stack of two pages, a
 * spinner and a text view, then calls present() once with the bloc's current state and again for
 * each state the bloc sends. present() picks the page from the state, and isShowingText() reads
 * the choice back from the stack, so no separate flag can disagree with what is shown.
 */
#include "feature/widgets/changelog_widget.h"

#include "libmorvi/application/changelog/changelog_bloc.h"
#include "presentation_2/custom_scroll_bar.h"
#include "presentation_2/figma_icon.h"
#include "presentation_2/spinner.h"
#include "presentation_2/theme.h"

#include <QGridLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

ChangelogWidget::ChangelogWidget(ChangelogBloc &bloc, std::function<void()> onClose, QWidget *parent) : QWidget(parent)
{
    using namespace theme;
    setObjectName(QStringLiteral("changelog_widget"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(size::changelogMargin, 0, size::changelogMargin, size::changelogMargin);
    layout->setSpacing(0);

    // Header: the title centred over the whole width, the close button on top
    // of it at the right end.
    auto *header = new QWidget(this);
    header->setFixedHeight(size::changelogHeaderHeight);
    auto *grid = new QGridLayout(header);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *title = new QLabel(text::changelogTitle, header);
    title->setFont(font::changelogTitle());
    QPalette titlePalette = title->palette();
    titlePalette.setColor(QPalette::WindowText, QColor::fromRgba(colour::changelogText));
    title->setPalette(titlePalette);
    // Title and button share cell 0,0 of the grid, so the button's width does not push the title
    // off centre. The button is created after the title and so lies above it.
    grid->addWidget(title, 0, 0, Qt::AlignCenter);
    auto *close = new FigmaIconWithGesture(asset::closeIcon, size::changelogCloseIcon, std::move(onClose), header);
    close->setObjectName(QString::fromLatin1(closeButtonName));
    grid->addWidget(close, 0, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(header);

    m_body = new QStackedWidget(this);
    m_spinner = new Spinner;
    m_spinner->setObjectName(QString::fromLatin1(spinnerName));
    auto *spinnerBox = new QWidget;
    auto *spinnerLayout = new QVBoxLayout(spinnerBox);
    spinnerLayout->addWidget(m_spinner, 0, Qt::AlignCenter);
    // The order of the two addWidget calls on the stack matters: the spinner page gets index 0 and
    // the text page index 1, the numbers that present() and isShowingText() use.
    m_body->addWidget(spinnerBox);

    m_text = new QTextBrowser;
    m_text->setObjectName(QString::fromLatin1(textName));
    // Left on, this would make the browser try to load a clicked link in place of the changelog.
    m_text->setOpenLinks(false);
    m_text->setOpenExternalLinks(false);
    m_text->setFrameShape(QFrame::NoFrame);
    m_text->document()->setDefaultFont(font::changelogBody());
    QPalette textPalette = m_text->palette();
    // A transparent base, together with the viewport not filling itself below, lets the dialog's
    // own background show behind the text.
    textPalette.setColor(QPalette::Base, Qt::transparent);
    textPalette.setColor(QPalette::Text, QColor::fromRgba(colour::changelogText));
    textPalette.setColor(QPalette::Link, QColor::fromRgba(colour::changelogLink));
    m_text->setPalette(textPalette);
    m_text->viewport()->setAutoFillBackground(false);
    m_body->addWidget(new CustomScrollBar(m_text, Qt::Vertical, false, true));
    layout->addWidget(m_body, 1);

    // The state already reached is shown first, so a changelog loaded before this widget was made
    // does not wait for another change.
    present(bloc.state());
    m_subscription = bloc.listen([this](const ChangelogState &state) { present(state); });
}

ChangelogWidget::~ChangelogWidget()
{
    // The listener holds a bare this, so it is ended while the members that present() uses still
    // exist.
    m_subscription.cancel();
}

bool ChangelogWidget::isShowingText() const
{
    return m_body->currentIndex() == 1;
}

void ChangelogWidget::present(const ChangelogState &state)
{
    if (!state.isLoaded()) {
        m_body->setCurrentIndex(0);
        return;
    }
    m_text->document()->setMarkdown(state.text());
    // A new text is read from its first line.
    m_text->moveCursor(QTextCursor::Start);
    m_text->verticalScrollBar()->setValue(0);
    m_body->setCurrentIndex(1);
}
