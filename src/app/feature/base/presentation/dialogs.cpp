/*
 * Builds the yes/no question, the confirmation box and the log export dialog as plain widgets that
 * are handed to a DialogHost for display. Buttons end a dialog by closing the host found from the
 * widget, and code that needs the outcome awaits the host's result. Since a dialog is gone once
 * closed, the coroutines work on copies, shared flags or guarded pointers rather than on the
 * dialog itself.
 */
#include "feature/base/presentation/dialogs.h"

#include "core/platform/platform_services.h"
#include "core/startup/platform_utils.h"
#include "feature/base/base_bloc.h"
#include "presentation_2/theme.h"
#include "feature/base/presentation/shell_settings.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/figma_icon.h"
#include "presentation_2/spinner.h"

#include "async/detached.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace st = shell_theme;

namespace {

// Opens a painter on the widget, so it may be called only from that widget's paint event. The
// corners outside the rounded path are left unpainted.
void paintRoundedBox(QWidget *w, QRgb colour)
{
    QPainter p(w);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(w->rect()), st::size::dialogRadius, st::size::dialogRadius);
    p.fillPath(path, QColor::fromRgba(colour));
}

QLabel *label(const QString &text, const QFont &font, QRgb colour = st::colour::text)
{
    auto *l = new QLabel(text);
    l->setFont(font);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    l->setPalette(pal);
    return l;
}

// Without a choice the host closes with an empty result, which waiting code reads as no answer. A
// widget that is in no host is left alone.
void closeHostOf(QWidget *w, DialogHost::Choice choice = std::nullopt)
{
    if (auto *host = DialogHost::of(w))
        host->close(std::move(choice));
}

}  // namespace

// ---- DialogWithChoices ------------------------------------------------------

QString DialogWithChoices::choiceKey(const QString &choice)
{
    // A choice of "Yes" gives "dialog_with_choices_yes".
    return QStringLiteral("dialog_with_choices_") + choice.toLower();
}

// The buttons never call the callback themselves. They close the host with their text as the
// result, and the coroutine started by revealDialog() passes that text on.
DialogWithChoices::DialogWithChoices(QString message, QString firstChoice, QString secondChoice,
                                     std::function<void(const QString &)> callback, QWidget *parent)
    : QWidget(parent), m_callback(std::move(callback))
{
    setObjectName(QString::fromLatin1(objectKey));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 12);
    auto *title = label(message, st::font::choicesMessage());
    title->setObjectName(QString::fromLatin1(messageKey));
    layout->addWidget(title);
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (const QString &choice : {firstChoice, secondChoice}) {
        auto *button = new QPushButton(choice);
        button->setObjectName(choiceKey(choice));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // Inside a QDialog an auto-default button could be pressed by the Enter key; this turns
        // that off.
        button->setAutoDefault(false);
        // The button's text doubles as the answer, so a callback must compare against the same
        // string that was passed in.
        connect(button, &QPushButton::clicked, this, [this, choice] { closeHostOf(this, QVariant(choice)); });
        row->addWidget(button);
    }
    layout->addLayout(row);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(theme::colour::dialogBackground));
    setPalette(pal);
    adjustSize();
}

namespace {
// Takes both parameters by value, so they live in the coroutine's frame after the dialog is
// deleted. If the dialog closes without a choice, the callback does not run.
QCoro::Task<> awaitChoiceThen(morvi::Completer<DialogHost::Choice> result, std::function<void(const QString &)> callback)
{
    const auto choice = co_await awaitChoice<QString>(result);
    if (choice && callback)
        callback(*choice);
}
}  // namespace

// The context must not be null; it only serves to find the window to open over.
void DialogWithChoices::revealDialog(QWidget *context)
{
    DialogOptions options;
    options.blurred = true;
    auto *host = DialogHost::open(context->window(), this, options);
    // The callback is copied out: the dialog is deleted when it closes.
    morvi::spawn(awaitChoiceThen(host->result(), m_callback), "DialogWithChoices.revealDialog");
}

// Without a context or off the desktop it returns at once, and then is not run either. Closing the
// dialog without a choice runs neither function.
void showClientClosingDialog(QWidget *context, std::function<void()> then, std::function<void(int)> exit)
{
    if (!context || !PlatformUtils::isDesktop())
        return;
    // An empty exit function falls back to the one in default settings, so the callback below can
    // call it unchecked.
    if (!exit)
        exit = ShellSettings{}.exit;
    auto *dialog = new DialogWithChoices(st::text::closingQuestion, st::text::no, st::text::yes,
                                         [then = std::move(then), exit = std::move(exit)](const QString &choice) {
                                             // Yes exits with code 0 and returns, so then runs
                                             // only after no.
                                             if (choice == st::text::yes) {
                                                 exit(0);
                                                 return;
                                             }
                                             if (then)
                                                 then();
                                         });
    dialog->revealDialog(context);
}

// ---- ConfirmationDialog -----------------------------------------------------

ConfirmationDialogButton::ConfirmationDialogButton(std::function<void()> onTap, QColor background, QString text, QWidget *parent)
    : QPushButton(std::move(text), parent), m_background(std::move(background))
{
    setFont(st::font::confirmationButton());
    setFixedSize(st::size::confirmationButton);
    setCursor(Qt::PointingHandCursor);
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

void ConfirmationDialogButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 4, 4);
    // While pressed, the colour's brightness is divided by 1.2: a value of 240 is drawn as 200.
    p.fillPath(path, isDown() ? m_background.darker(120) : m_background);
    p.setPen(QColor::fromRgba(st::colour::text));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter, text());
}

// The dialog's size is fixed first because the close icon is placed by hand from width().
ConfirmationDialog::ConfirmationDialog(QString title, QString message, std::function<void()> onConfirm, QWidget *parent)
    : QWidget(parent), m_onConfirm(std::move(onConfirm))
{
    setObjectName(QString::fromLatin1(objectKey));
    setFixedSize(st::size::confirmationDialog);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *t = label(title, st::font::confirmationTitle());
    t->setAlignment(Qt::AlignCenter);
    auto *m = label(message, st::font::confirmationMessage());
    m->setAlignment(Qt::AlignCenter);
    layout->addWidget(t);
    layout->addWidget(m);
    auto *row = new QHBoxLayout;
    row->setSpacing(st::size::confirmationButtonGap);
    row->addStretch();
    auto *yes = new ConfirmationDialogButton(
        [this] {
            // The callback runs before the dialog closes; ask() depends on this order, since it
            // reads its flag as soon as the result arrives.
            auto confirm = m_onConfirm;
            m_onConfirm = nullptr;  // once, even if pressed again while closing
            if (confirm)
                confirm();
            closeDialog();
        },
        QColor::fromRgba(st::colour::confirmYes), st::text::yes);
    yes->setObjectName(QString::fromLatin1(yesKey));
    auto *no = new ConfirmationDialogButton([this] { closeDialog(); }, QColor::fromRgba(st::colour::confirmNo), st::text::no);
    no->setObjectName(QString::fromLatin1(noKey));
    row->addWidget(yes);
    row->addWidget(no);
    row->addStretch();
    layout->addLayout(row);

    // A child outside the layout, pinned to the top right corner. It needs adjustSize() before its
    // width is read: an icon 20 wide in a dialog 300 wide goes to x = 300 - 20 - 4 = 276.
    auto *close = new FigmaIconWithGesture(
        QStringLiteral("close"), st::size::confirmationClose, [this] { closeDialog(); }, this);
    close->setObjectName(QString::fromLatin1(closeKey));
    close->adjustSize();
    close->move(width() - close->width() - 4, 4);
}

// The returned pointer is for use while the dialog is open; the dialog is deleted when it closes.
ConfirmationDialog *ConfirmationDialog::show(QWidget *context, QString title, QString message, std::function<void()> onConfirm)
{
    auto *dialog = new ConfirmationDialog(std::move(title), std::move(message), std::move(onConfirm));
    DialogHost::open(context->window(), dialog);
    return dialog;
}

// Gives true only if the yes button was pressed. No, the close icon and any other way of closing
// leave the flag at its initial false.
QCoro::Task<bool> ConfirmationDialog::ask(QWidget *context, QString title, QString message)
{
    // Shared between the coroutine and the callback, so it can still be read after the dialog and
    // its callback are gone.
    auto confirmed = std::make_shared<bool>(false);
    auto *dialog = show(context, std::move(title), std::move(message), [confirmed] { *confirmed = true; });
    // Fetched before waiting and kept as a local copy, because neither the dialog nor its host may
    // be used after the wait. show() must already have put the dialog in a host.
    const morvi::Completer<DialogHost::Choice> closed = DialogHost::of(dialog)->result();
    co_await closed;
    co_return *confirmed;
}

void ConfirmationDialog::paintEvent(QPaintEvent *)
{
    paintRoundedBox(this, theme::colour::dialogBackground);
}

// Dropping the callback first means a yes pressed after no or close, while the dialog is still
// going away, confirms nothing.
void ConfirmationDialog::closeDialog()
{
    m_onConfirm = nullptr;
    closeHostOf(this);
}

// ---- LogFileDialog ----------------------------------------------------------

LogFileFolderBox::LogFileFolderBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(LogFileDialog::folderKey));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(40);
}

QString LogFileFolderBox::placeholder()
{
    return PlatformUtils::isMacos() ? st::text::folderPlaceholderMac : st::text::folderPlaceholder;
}

// An unchanged path causes no repaint.
void LogFileFolderBox::setPath(const QString &path)
{
    if (path == m_path)
        return;
    m_path = path;
    update();
}

void LogFileFolderBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath box;
    // The half-unit inset keeps the smoothed edge of the box within the widget.
    box.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    p.fillPath(box, QColor::fromRgba(st::colour::folderBox));
    const int icon = 24;
    // Leaves room for the folder outline. At a width of 300 the text runs from 12 to 256 and the
    // outline from 266 to 290, a gap of 10.
    const QRect textRect = rect().adjusted(12, 0, -(icon + 20), 0);
    p.setFont(st::font::logFileFolder());
    if (m_path.isEmpty()) {
        p.setPen(QColor::fromRgba(st::colour::placeholder));
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(placeholder(), Qt::ElideRight, textRect.width()));
    } else {
        p.setPen(QColor::fromRgba(st::colour::text));
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(m_path, Qt::ElideRight, textRect.width()));
    }
    // A plain folder outline.
    const QRectF f(width() - icon - 10, (height() - icon) / 2 + 4, icon, icon - 8);
    // The top edge drops by 3 between 40% and 50% of the icon's width, which forms the tab: with
    // the left edge at 266, that is from x = 275.6 to 278.
    QPainterPath folder;
    folder.moveTo(f.left(), f.top());
    folder.lineTo(f.left() + icon * 0.4, f.top());
    folder.lineTo(f.left() + icon * 0.5, f.top() + 3);
    folder.lineTo(f.right(), f.top() + 3);
    folder.lineTo(f.right(), f.bottom());
    folder.lineTo(f.left(), f.bottom());
    folder.closeSubpath();
    p.setPen(QPen(QColor::fromRgba(st::colour::text), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(folder);
}

// A release outside the box does not count, so a press can be dragged away to cancel it.
void LogFileFolderBox::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT tapped();
}

// Starts from the folder and the processing flag in the current state, then follows that flag for
// as long as the dialog lives.
LogFileDialog::LogFileDialog(BaseBloc &baseBloc, QWidget *parent) : QWidget(parent), m_baseBloc(baseBloc)
{
    setObjectName(QString::fromLatin1(objectKey));
    setFixedSize(st::size::logFileDialog);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->addWidget(label(st::text::exportLogFile, st::font::logFileTitle()));
    layout->addSpacing(8);
    layout->addWidget(label(st::text::folderPath, st::font::logFileLabel()));
    m_folder = new LogFileFolderBox;
    m_folder->setPath(baseBloc.state().logFilePath);
    layout->addWidget(m_folder);
    layout->addStretch();
    auto *row = new QHBoxLayout;
    row->setSpacing(st::size::logFileButtonGap);
    row->addStretch();
    m_export = new QPushButton(st::text::exportButton);
    m_export->setObjectName(QString::fromLatin1(exportKey));
    m_export->setAutoDefault(false);
    m_export->setMinimumWidth(80);
    // A child of the export button but in no layout; setProcessing() centres it.
    auto *spinner = new Spinner(m_export);
    spinner->setObjectName(QString::fromLatin1(exportSpinnerKey));
    spinner->setFixedSize(st::size::logFileSpinner, st::size::logFileSpinner);
    spinner->hide();
    m_spinner = spinner;
    auto *cancel = new QPushButton(st::text::cancelButton);
    cancel->setObjectName(QString::fromLatin1(cancelKey));
    cancel->setAutoDefault(false);
    row->addWidget(m_export);
    row->addWidget(cancel);
    layout->addLayout(row);

    connect(m_folder, &LogFileFolderBox::tapped, this, [this] { pickFolder(); });
    connect(m_export, &QPushButton::clicked, this, [this] {
        // Also with an empty text: the state holder turns that into the failure path.
        m_baseBloc.add(BaseLogFileProduced(m_folder->path()));
        closeDialog();
    });
    connect(cancel, &QPushButton::clicked, this, [this] { closeDialog(); });

    // An export may already be running when the dialog opens, so the current flag is applied
    // before later states are listened for.
    setProcessing(baseBloc.state().isLogFileBeingProccessed);
    m_subscription = baseBloc.listen([this](const BaseState &s) { setProcessing(s.isLogFileBeingProccessed); });
}

// Clearing the shared flag makes a folder picker that is still open drop its result. The
// subscription is cancelled because its listener captures this.
LogFileDialog::~LogFileDialog()
{
    *m_alive = false;
    m_subscription.cancel();
}

LogFileDialog *LogFileDialog::show(QWidget *context, BaseBloc &baseBloc)
{
    auto *dialog = new LogFileDialog(baseBloc);
    DialogHost::open(context->window(), dialog);
    return dialog;
}

QString LogFileDialog::folderPath() const
{
    return m_folder->path();
}

// Reports the last flag applied, not whether the spinner widget is visible on screen.
bool LogFileDialog::isShowingSpinner() const
{
    return m_processing;
}

void LogFileDialog::setProcessing(bool processing)
{
    // Skips the work only when both the flag and the button's text already agree with the new
    // value.
    if (processing == m_processing && (m_export->text().isEmpty() == processing))
        return;
    m_processing = processing;
    // The text is emptied so that the spinner stands alone on the button; the minimum width of 80
    // keeps the button from shrinking away.
    m_export->setText(processing ? QString() : st::text::exportButton);
    m_spinner->setVisible(processing);
    // Centred from the current sizes: a spinner 16 wide on a button 80 wide goes to x = 32. It is
    // worked out again at the next change, not when the button is resized.
    m_spinner->move((m_export->width() - m_spinner->width()) / 2, (m_export->height() - m_spinner->height()) / 2);
}

namespace {
// A free coroutine rather than a method, so nothing in it depends on the dialog still existing
// when the picker returns. If either service is not registered, no picker opens.
QCoro::Task<> pickInto(QPointer<LogFileFolderBox> box, std::shared_ptr<bool> alive)
{
    auto &registry = PlatformServices::instance();
    auto *directories = registry.get<DirectoryService>();
    auto *dialogs = registry.get<FileDialogService>();
    if (!directories || !dialogs)
        co_return;
    QString start;
    try {
        start = directories->documentsDirectory();
    } catch (...) {
        co_return;  // no documents directory: the picker does not open
    }
    if (start.isEmpty())
        co_return;
    // A picker started in a folder that is not there shows its name typed in
    // and chooses nothing until it is cleared: start where it is, or in the
    // nearest folder above it that is.
    QDir existing(start);
    // Climbs one parent per turn: if "/data/docs/logs" and "/data/docs" are missing but "/data"
    // exists, two turns end at "/data". It stops at the root, and after 64 turns at the latest.
    for (int up = 0; up < 64 && !existing.exists() && !existing.isRoot(); ++up)
        existing.setPath(QFileInfo(existing.absolutePath()).absolutePath());
    const auto picked = co_await dialogs->pickDirectory(QString(), existing.absolutePath());
    // The dialog may have closed while the picker was open, so the flag and the guarded pointer
    // are checked before the box is used. Without a picked folder the old path stays.
    if (!*alive || !box || !picked)
        co_return;
    box->setPath(*picked);
}
}  // namespace

void LogFileDialog::pickFolder()
{
    // The coroutine receives its own guarded pointer to the box and a share of the flag, not the
    // dialog.
    morvi::spawn(pickInto(m_folder, m_alive), "LogFileDialog.pickFolder");
}

void LogFileDialog::paintEvent(QPaintEvent *)
{
    paintRoundedBox(this, theme::colour::dialogBackground);
}

void LogFileDialog::closeDialog()
{
    closeHostOf(this);
}
