/*
 * Turns prompts published on a channel into one bar at a time along the bottom of a window. A new
 * state goes through onState, which drops successes and repeats; a zero-delay timer then hands the
 * prompt to enqueueBar, and showNext puts the front of the queue on screen. The bar timer or a tap
 * hides the current bar and brings up the next, so an empty m_current is what marks the overlay as
 * free.
 */
#include "feature/prompt/prompt_snackbar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

namespace {
constexpr int barPadding = 14;
}

PromptSnackbar::PromptSnackbar(QWidget *window, PromptRepository &prompts, PromptSnackbarSettings settings)
    : QWidget(window), m_window(window), m_settings(settings)
{
    setObjectName(QStringLiteral("prompt_snackbar"));
    setAttribute(Qt::WA_StyledBackground, true);
    setStyleSheet(QStringLiteral("#prompt_snackbar { background-color: #F44336; }"
                                 "#prompt_snackbar_message { color: white; font-size: 14px; }"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(barPadding + 10, barPadding, barPadding + 10, barPadding);
    m_label = new QLabel(this);
    m_label->setObjectName(QStringLiteral("prompt_snackbar_message"));
    // Plain text keeps markup inside a message from being rendered.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(true);
    m_label->setCursor(Qt::PointingHandCursor);
    m_label->installEventFilter(this);
    layout->addWidget(m_label);
    hide();

    m_barTimer = new QTimer(this);
    m_barTimer->setObjectName(QStringLiteral("prompt_snackbar_bar_timer"));
    m_barTimer->setSingleShot(true);
    // showNext does nothing while m_current is set, so hideCurrent has to run first.
    connect(m_barTimer, &QTimer::timeout, this, [this] {
        hideCurrent();
        showNext();
    });
    m_removalTimer = new QTimer(this);
    m_removalTimer->setObjectName(QStringLiteral("prompt_snackbar_removal_timer"));
    m_removalTimer->setSingleShot(true);
    connect(m_removalTimer, &QTimer::timeout, this, [this] {
        if (m_removalTarget)
            m_shown.removeAll(*m_removalTarget);
        m_removalTarget.reset();
    });

    if (m_window)
        m_window->installEventFilter(this);
    // Made last, because a state that arrives uses the timers and the label created above.
    m_bloc = std::make_unique<PromptBloc>(prompts);
    m_subscription = m_bloc->listen([this](const PromptState &state) { onState(state); });
}

PromptSnackbar::~PromptSnackbar()
{
    m_subscription.cancel();
    m_removalTimer->stop();
    m_barTimer->stop();
    m_bloc->close();
}

void PromptSnackbar::onState(const PromptState &state)
{
    if (!state.isExposed())
        return;
    const Prompt &prompt = *state.prompt();
    if (prompt.type == PromptType::success || m_shown.contains(prompt))
        return;
    // Listed before its bar is queued, so an equal prompt that arrives while this one still waits
    // its turn is dropped too.
    m_shown.append(prompt);
    // After the current frame, as the window may be mid-layout.
    QTimer::singleShot(0, this, [this, prompt] { enqueueBar(prompt); });
    m_removalTarget = prompt;
    m_removalTimer->start(m_settings.forgetAfter);
}

void PromptSnackbar::enqueueBar(const Prompt &prompt)
{
    m_queue.push_back(prompt);
    if (!m_current)
        showNext();
}

void PromptSnackbar::showNext()
{
    if (m_current || m_queue.empty())
        return;
    m_current = m_queue.front();
    m_queue.pop_front();
    m_label->setText(m_current->message);
    ++m_barsShown;
    placeAtBottom();
    show();
    raise();
    m_barTimer->start(m_settings.showFor);
}

void PromptSnackbar::hideCurrent()
{
    m_barTimer->stop();
    m_current.reset();
    m_label->clear();
    hide();
}

void PromptSnackbar::placeAtBottom()
{
    if (!m_window)
        return;
    const int width = m_window->width();
    // A heightForWidth of zero or less means the layout has no such height, and the size hint
    // stands in. A long wrapped message grows the bar upwards, at most to the window's full
    // height.
    const int height = qMin(heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height(), m_window->height());
    setGeometry(0, m_window->height() - height, width, height);
}

bool PromptSnackbar::eventFilter(QObject *watched, QEvent *event)
{
    // The overlay is placed by hand, so it has to follow the window's size itself.
    if (watched == m_window && event->type() == QEvent::Resize && m_current) {
        placeAtBottom();
    } else if (watched == m_label && event->type() == QEvent::MouseButtonRelease && m_current) {
        // A tap forgets the prompt, so that it may be shown again, and hides its bar.
        m_shown.removeAll(*m_current);
        // Has to come after the removal above, since it empties m_current.
        hideCurrent();
        showNext();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
