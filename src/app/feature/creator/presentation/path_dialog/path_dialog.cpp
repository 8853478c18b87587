/*
 * Shows and runs the dialog that edits one path of the creator: its label, host, ports and busses,
 * or its deletion. The container copies the bloc's state, keeps the user's picks apart from it,
 * and rebuilds the host and port parts after each pick and each new state. Picks go into a result
 * shared with a waiting coroutine, not straight to the bloc. When the dialog host closes, that
 * coroutine turns the result into creator events, with a confirmed deletion last. The starting
 * picks must be read before the first build, since the buttons and the later comparison both
 * depend on them.
 */
#include "feature/creator/presentation/path_dialog/path_dialog.h"

#include "async/detached.h"
#include "core/services/key_service/key_groups.h"
#include "feature/creator/application/creator_bloc.h"
#include "feature/creator/presentation/io_buttons/io_button_utils.h"
#include "feature/widgets/morvi_dropdown.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/figma_icon.h"
#include "presentation_2/theme.h"
#include "presentation_2/widgets/close_dialog_button.h"

#include <QApplication>
#include <QFocusEvent>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr QRgb portFill = 0xFF4A4A4A;
constexpr QRgb lightGrey = 0xFFD0D0D0;
constexpr QRgb headingText = 0xFFFFFFFF;
constexpr QRgb greyText = 0xFF9E9E9E;
constexpr QRgb yesRed = 0xFFE53834;
constexpr QRgb noGrey = 0xFF3A3A3A;
// Margin around the container's content; PathDialogHeader::setTitle subtracts it twice to find how
// much of a title fits.
constexpr int padding = 16;
constexpr int gap = 5;
constexpr int perRow = 8;
constexpr QSize deleteButton{169, 28};

// The colour goes in through the palette's WindowText role, which QLabel uses for plain text, so
// no style sheet is needed. The parent owns the label.
QLabel *text(const QString &s, QRgb colour, int pixelSize, QFont::Weight weight, QWidget *parent)
{
    auto *l = new QLabel(s, parent);
    l->setFont(theme::font::make(pixelSize, weight));
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    l->setPalette(pal);
    return l;
}

QLabel *heading(const QString &s, QWidget *parent)
{
    return text(s, headingText, 13, QFont::DemiBold, parent);
}

// Eight to a row, 5 px apart, in a box of the given height that scrolls when
// the buttons do not fit.
QWidget *grid(const QList<QWidget *> &items, int height, QWidget *parent)
{
    // The buttons arrive without a parent. Adding them to the layout hands them to the inner
    // widget, and setWidget hands that to the scroll area, so dropping the area deletes them all.
    auto *area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setFixedHeight(height);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidgetResizable(true);
    // Clears the background of the area, its viewport and the inner widget, so the dialog's own
    // colour shows through.
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *inner = new QWidget;
    auto *layout = new QGridLayout(inner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setHorizontalSpacing(gap);
    layout->setVerticalSpacing(gap);
    layout->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Fills row by row: item 0 lands at row 0, column 0, and item 9 at row 1, column 1, as 9 / 8 =
    // 1 and 9 % 8 = 1.
    for (int i = 0; i < items.size(); ++i)
        layout->addWidget(items.at(i), i / perRow, i % perRow);
    area->setWidget(inner);
    return area;
}

QColor colourOf(const Bus &bus)
{
    // Keeps the low 32 bits and reads them as alpha, red, green, blue: 0xFFF4BF00 becomes opaque
    // with red F4, green BF and blue 00.
    return QColor::fromRgba(static_cast<QRgb>(bus.colorValue & 0xFFFFFFFF));
}

bool hasPort(const QList<Port> &ports, const QString &number)
{
    return std::any_of(ports.begin(), ports.end(), [&](const Port &p) { return p.number == number; });
}

bool hasBus(const QList<Bus> &busses, int number)
{
    return std::any_of(busses.begin(), busses.end(), [&](const Bus &b) { return b.number == number; });
}

// The closing rules, once the dialog host has closed; a window that went
// away under the dialog fails the wait and nothing is sent.
QCoro::Task<> closeAndSend(morvi::Completer<DialogHost::Choice> closed, CreatorBloc *bloc, int column,
                           std::shared_ptr<PathDialogResult> result, std::shared_ptr<bool> deleteConfirmed)
{
    // The coroutine takes its arguments by value, so its shared pointers keep the result and the
    // delete flag alive after the dialog widget is gone. The bloc is a plain pointer and has to
    // outlive the wait.
    co_await closed;
    // The bloc may have been closed while the dialog was open; the picks are then dropped.
    if (bloc->isClosed())
        co_return;
    PathDialog::sendClosingEvents(*bloc, column, *result, *deleteConfirmed);
}

}  // namespace

QList<Bus> path_dialog::placeholderBusses()
{
    static const qint64 colours[] = {0xFFF4BF00, 0xFF6FBCCC, 0xFFFF00F5, 0xFF43A047, 0xFFE53834, 0xFF1D5FE4, 0xFFFB8A00, 0xFF7C4DFF};
    QList<Bus> out;
    for (int i = 0; i < 8; ++i)
        out << Bus(i + 1, colours[i]);
    return out;
}

// ---- PathItemButton -----------------------------------------------------------

PathItemButton::PathItemButton(QString text, std::optional<QColor> colour, bool selected, bool enabled, std::function<void()> onTap,
                               QWidget *parent)
    : QWidget(parent), m_text(std::move(text)), m_colour(std::move(colour)), m_selected(selected), m_onTap(std::move(onTap))
{
    setFixedSize(fixedSize);
    // Qt delivers no mouse events to a disabled widget, so a refused port can't be tapped; it is
    // drawn faded instead.
    setEnabled(enabled);
    setCursor(enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setAccessibleName(m_text);
}

// A button without a colour is a port: filled, with an outline only while hovered or selected. One
// with a colour is a bus: hollow and outlined in that colour, which turns light grey while hovered
// or selected.
void PathItemButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(theme::size::inactiveIconOpacity);
    // A 2 px pen is centred on the outline, so 1 px of it falls outside the rectangle; the inset
    // keeps that pixel within the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const bool lit = m_hovered || m_selected;
    if (!m_colour) {
        p.setBrush(QColor::fromRgba(portFill));
        p.setPen(lit ? QPen(QColor::fromRgba(lightGrey), 2) : Qt::NoPen);
    } else {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(lit ? QColor::fromRgba(lightGrey) : *m_colour, 2));
    }
    p.drawRoundedRect(r, 4, 4);
    p.setFont(theme::font::make(13, QFont::DemiBold));
    p.setPen(QColor::fromRgba(headingText));
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

void PathItemButton::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    m_hovered = true;
    update();
}

void PathItemButton::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hovered = false;
    update();
}

void PathItemButton::mousePressEvent(QMouseEvent *event)
{
    // A press with another button clears the flag, so a tap has to begin with the left button on
    // this widget.
    m_pressed = event->button() == Qt::LeftButton;
}

void PathItemButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt keeps sending the mouse to the pressed widget, so the release arrives here even when the
    // pointer has moved off. Releasing outside the button cancels the tap.
    const bool tapped = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    m_pressed = false;
    // The tap handler may rebuild the dialog and drop this very button. That works because the
    // container deletes old parts with deleteLater, so the button and its handler last until the
    // call returns.
    if (tapped && isEnabled() && m_onTap)
        m_onTap();
}

// ---- PathPortsBusses -----------------------------------------------------------

PathPortsBusses::PathPortsBusses(const Args &a, QWidget *parent) : QWidget(parent)
{
    // Everything is built here once and not updated afterwards; a change of choice or state makes
    // a new section. The arguments, the host pointer among them, are needed during construction
    // only, so the tap handlers copy the callbacks and numbers they use.
    setObjectName(QString::fromLatin1(a.isInput ? path_dialog::inputSectionKey : path_dialog::outputSectionKey));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    const bool noHost = a.host == nullptr;
    // Decided by the input ports for both sections: a host with 9 inputs gets the digital texts on
    // its outputs too, one with 8 does not.
    const bool digital = a.host && a.host->inputPorts.size() > 8;

    // Without a host the list stays empty, and the section shows an empty port box above the
    // placeholder busses.
    QList<Port> ports;
    if (a.host)
        ports = a.isInput ? IOButtonUtils::reArrangeDigitalPort(a.host->inputPorts) : a.host->outputPorts;
    QList<QWidget *> portButtons;
    for (const auto &port : ports) {
        bool refusedByTest = false;
        // A true return disables the button, whatever the function's name suggests. The callback
        // separately records whether the test itself said no, and only then is the tooltip added.
        // Without a path nothing is refused.
        const bool refused = a.path &&
            IOButtonUtils::isPortSlotCompatible(
                                 a.column, noHost, a.isInput, [&](bool ok) { refusedByTest = !ok; }, *a.path, port);
        const QString number = port.number;
        auto onPort = a.onPort;
        auto *b = new PathItemButton(IOButtonUtils::getIOButtonText(digital, a.isInput, port.number), std::nullopt,
                                     a.chosenPort == port.number, !refused, [onPort, number] { onPort(number); });
        b->setObjectName((a.isInput ? CreatorPathDialogKeyGroup::input(number) : CreatorPathDialogKeyGroup::output(number)).toString());
        if (refused && refusedByTest)
            b->setToolTip(path_dialog::refusedTooltip);
        portButtons << b;
    }
    // Heights follow the host's port counts; without a host each is one row.
    const int portsHeight = IOButtonUtils::getGroupContainerHeight(a.host ? std::optional<int>(ports.size()) : std::nullopt);
    // Bus rows take their height from the output port count in both sections, not from the number
    // of busses; what does not fit scrolls.
    const int outputHeight = IOButtonUtils::getGroupContainerHeight(a.host ? std::optional<int>(a.host->outputPorts.size()) : std::nullopt);

    layout->addWidget(heading(a.isInput ? QStringLiteral("Input Ports") : QStringLiteral("Output Ports"), this));
    layout->addWidget(grid(portButtons, portsHeight, this));

    layout->addWidget(heading(a.isInput ? QStringLiteral("Input Busses") : QStringLiteral("Output Busses"), this));
    QList<Bus> busses;
    if (noHost) {
        busses = path_dialog::placeholderBusses();
    } else {
        // The output section lists all busses. The input section takes only those with a path
        // index other than this column: for column 2, a bus with index 0 is listed, while one with
        // index 2 or with none is left out.
        for (const auto &bus : a.host->busses)
            if (!a.isInput || (bus.pathIndex && *bus.pathIndex != a.column))
                busses << bus;
    }
    // Reached only with a host, since the placeholders are never empty. The message gets the
    // height of the bus row, so the section keeps its size.
    if (busses.isEmpty()) {
        auto *none = text(QStringLiteral("No busses available"), greyText, 12, QFont::Normal, this);
        none->setFixedHeight(outputHeight);
        none->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        layout->addWidget(none);
        return;
    }
    QList<QWidget *> busButtons;
    for (const auto &bus : busses) {
        const int number = bus.number;
        auto onBus = a.onBus;
        // Without a host the bus buttons are disabled and none is marked as chosen.
        auto *b = new PathItemButton(QString::number(number), colourOf(bus), !noHost && a.chosenBus == number, !noHost,
                                     [onBus, number] { onBus(number); });
        b->setObjectName(
            (a.isInput ? CreatorPathDialogKeyGroup::inputBus(number) : CreatorPathDialogKeyGroup::outputBus(number)).toString());
        busButtons << b;
    }
    layout->addWidget(grid(busButtons, outputHeight, this));
}

// ---- PathLabelField -------------------------------------------------------------

PathLabelField::PathLabelField(const QString &label, int column, std::function<void()> onEditingEnded, QWidget *parent)
    : QWidget(parent), m_onEditingEnded(std::move(onEditingEnded))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(heading(QStringLiteral("Label"), this));
    m_field = new QLineEdit(label, this);
    m_field->setObjectName(QString::fromLatin1(path_dialog::labelFieldKey));
    m_field->setFixedWidth(166);
    m_field->setFixedHeight(theme::size::dropdownHeight);
    m_field->setFont(theme::font::make(13));
    // Columns count from 0 but are shown from 1: an empty label in column 0 reads "Path 1".
    m_field->setPlaceholderText(QStringLiteral("Path ") + QString::number(column + 1));
    m_field->setStyleSheet(
        QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 4px; padding: 0 8px; }"
                       "QLineEdit:focus { border: 1px solid %4; }")
            .arg(QColor::fromRgba(theme::colour::textFieldBackground).name(), QColor::fromRgba(theme::colour::textFieldText).name(),
                 QColor::fromRgba(theme::colour::textFieldBorder).name(), QColor::fromRgba(theme::colour::textFieldFocusBorder).name()));
    // Focus events go to the line edit, not to this wrapper, so they have to be caught with a
    // filter.
    m_field->installEventFilter(this);
    layout->addWidget(m_field);
}

// Watches without consuming: the base call returns false, so the field still handles its own focus
// events. The end of editing is reported once per focus gained, and the container answers by
// writing its result.
bool PathLabelField::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field) {
        if (event->type() == QEvent::FocusIn) {
            m_hadFocus = true;
            // After the field's own handling, which would place the cursor.
            QMetaObject::invokeMethod(m_field, &QLineEdit::selectAll, Qt::QueuedConnection);
        } else if (event->type() == QEvent::FocusOut && m_hadFocus) {
            m_hadFocus = false;
            if (m_onEditingEnded)
                m_onEditingEnded();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- PathHostDropdown ----------------------------------------------------------

PathHostDropdown::PathHostDropdown(const QList<HostRepositoryPtr> &hosts, int value, std::function<void(int)> onChosen, QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(heading(QStringLiteral("Host"), this));
    // With no hosts there is no dropdown at all, so onChosen is never called.
    if (hosts.isEmpty()) {
        auto *none = text(QStringLiteral("No Host Available"), greyText, 13, QFont::Normal, this);
        none->setObjectName(QString::fromLatin1(path_dialog::noHostKey));
        none->setFixedHeight(theme::size::dropdownHeight);
        layout->addWidget(none);
        return;
    }
    // The text shows the host's own index plus one, so index 0 reads "H1: ", while the stored
    // value is the position in this list. That position is what chooseHost expects.
    QList<MorviDropdown::Item> items;
    for (int i = 0; i < hosts.size(); ++i)
        items << MorviDropdown::Item{QStringLiteral("H") + QString::number(hosts.at(i)->index() + 1) + QStringLiteral(": ") +
                                         HostRepoSingle::deviceUrlTrimmed(*hosts.at(i)),
                                     QVariant(i)};
    auto *dropdown = new MorviDropdown(
        items, value,
        [onChosen](const QVariant &v) {
            if (onChosen)
                onChosen(v.toInt());
        },
        this);
    dropdown->setObjectName(QString::fromLatin1(path_dialog::hostDropdownKey));
    dropdown->setFixedWidth(166);
    dropdown->setFixedHeight(theme::size::dropdownHeight);
    // Long addresses end in an ellipsis.
    const QFontMetrics fm(dropdown->font());
    // The order matters: the tooltip must take the full text before the text is cut to 126 px, or
    // the whole address would be lost.
    for (int i = 0; i < dropdown->count(); ++i) {
        dropdown->setItemData(i, dropdown->itemText(i), Qt::ToolTipRole);
        dropdown->setItemText(i, fm.elidedText(dropdown->itemText(i), Qt::ElideRight, 166 - 40));
        dropdown->setItemData(i, CreatorPathDialogKeyGroup::hostDropdownItem(QString::number(i)).toString(), path_dialog::itemKeyRole);
    }
    layout->addWidget(dropdown);
}

// ---- PathDialogHeader -----------------------------------------------------------

PathDialogHeader::PathDialogHeader(std::function<void()> onClose, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_title = text(QString(), headingText, 15, QFont::DemiBold, this);
    m_title->setObjectName(QString::fromLatin1(path_dialog::titleKey));
    layout->addWidget(m_title, 1);
    auto *close = new CloseDialogButton(std::move(onClose), 20, this);
    close->setObjectName(QString::fromLatin1(path_dialog::closeKey));
    layout->addWidget(close);
}

// An empty label falls back to the path's number, so column 2 reads "PATH 3". The shown text is
// cut to the room left after both margins and 30 px more, while the tooltip keeps the whole title.
void PathDialogHeader::setTitle(const QString &label, int column)
{
    const QString title = label.isEmpty() ? QStringLiteral("PATH ") + QString::number(column + 1) : label;
    m_title->setText(m_title->fontMetrics().elidedText(title, Qt::ElideRight, path_dialog::width - 2 * padding - 30));
    m_title->setToolTip(title);
}

QString PathDialogHeader::title() const
{
    // Read from the tooltip, because the label's own text may have been shortened.
    return m_title->toolTip();
}

// ---- PathDialogActions / PathDialogDeletePortion -------------------------------

PathDialogActions::PathDialogActions(std::function<void()> onDelete, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addStretch();
    auto *trash = new FigmaIconWithGesture(QStringLiteral("trash"), 16, std::move(onDelete), this);
    trash->setObjectName(QString::fromLatin1(path_dialog::deleteKey));
    layout->addWidget(trash);
}

namespace {
// _DeleteActionButton: one answer of the delete question.
QPushButton *deleteActionButton(const QString &caption, QRgb fill, const char *key, std::function<void()> onTap, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(key));
    b->setFixedSize(deleteButton);
    b->setFont(theme::font::button());
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 4px; }")
                         .arg(QColor::fromRgba(fill).name()));
    // The button is also the connection's context, so the handler goes away with it. The handler
    // is called unchecked and must not be empty.
    QObject::connect(b, &QPushButton::clicked, b, [onTap = std::move(onTap)] { onTap(); });
    return b;
}
}  // namespace

// Only asks the question and passes on the answer. In the container, No brings the editing view
// back, while Yes sets the delete flag and closes the dialog.
PathDialogDeletePortion::PathDialogDeletePortion(std::function<void()> onYes, std::function<void()> onNo, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("path_dialog_delete_portion"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // _DeleteConfirmationText
    layout->addWidget(text(QStringLiteral("Are you sure you want to delete this path?"), headingText, 13, QFont::Normal, this));
    // _DeleteActionButtonsRow
    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    row->addWidget(deleteActionButton(QStringLiteral("Yes"), yesRed, path_dialog::yesDeleteKey, std::move(onYes), this));
    row->addWidget(deleteActionButton(QStringLiteral("No"), noGrey, path_dialog::noDeleteKey, std::move(onNo), this));
    row->addStretch();
    layout->addLayout(row);
    layout->addStretch();
}

// ---- PathDialogContainer -------------------------------------------------------

PathDialogContainer::PathDialogContainer(CreatorBloc &bloc, int column, std::function<void(const PathDialogResult &)> onResult,
                                         std::function<void()> onClose, std::function<void()> onDeleteConfirmed, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_column(column), m_onResult(std::move(onResult))
{
    setObjectName(QString::fromLatin1(pathDialogContainerStateKey));
    // A private copy of the state; pointers into it, such as the path below, hold only until
    // rebuild() replaces it.
    m_data = m_bloc.state().data;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(padding, padding, padding, padding);
    layout->setSpacing(12);
    m_header = new PathDialogHeader(std::move(onClose), this);
    layout->addWidget(m_header);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget#path_dialog_body { background: transparent; }"));
    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("path_dialog_body"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(16);
    auto *top = new QHBoxLayout;
    top->setSpacing(16);
    const Path *path = m_column >= 0 && m_column < m_data.paths.size() ? &m_data.paths.at(m_column) : nullptr;
    // Leaving the field calls the container's own update(), which writes the result. Typing alone
    // changes just the header title.
    m_labelField = new PathLabelField(
        path ? path->label : QString(), m_column, [this] { update(); }, m_body);
    top->addWidget(m_labelField, 0, Qt::AlignTop);
    // A fixed slot for the host dropdown: rebuild() swaps what is in it without disturbing the
    // label field next to it, which keeps its text, focus and cursor.
    m_hostSlot = new QWidget(m_body);
    new QVBoxLayout(m_hostSlot);
    m_hostSlot->layout()->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_hostSlot, 1, Qt::AlignTop);
    m_bodyLayout->addLayout(top);
    m_bodyLayout->addStretch();
    m_bodyLayout->addWidget(new PathDialogActions([this] { setDeleteMode(true); }, m_body));
    m_scroll->setWidget(m_body);
    layout->addWidget(m_scroll, 1);

    m_deletePortion = new PathDialogDeletePortion(
        [onDeleteConfirmed = std::move(onDeleteConfirmed)] {
            if (onDeleteConfirmed)
                onDeleteConfirmed();
        },
        [this] { setDeleteMode(false); }, this);
    m_deletePortion->hide();
    layout->addWidget(m_deletePortion, 1);

    // Connected after the field has its first text, so that text does not reach the header this
    // way; the first rebuild() sets the title.
    QObject::connect(labelField(), &QLineEdit::textChanged, this, [this](const QString &t) { m_header->setTitle(t, m_column); });
    // open() has to come first: rebuild() marks the chosen buttons and finds the host from the
    // picks that open() fills in.
    open();
    rebuild();
    // Installed on the application, so presses on any widget are seen and can end the label's
    // editing.
    qApp->installEventFilter(this);
    // The guarded pointer turns to null once the container is destroyed, so a late state message
    // does nothing.
    QPointer<PathDialogContainer> self(this);
    m_stateSub = m_bloc.stream().listen([self](const CreatorState &) {
        if (self)
            self->rebuild();
    });
}

PathDialogContainer::~PathDialogContainer()
{
    qApp->removeEventFilter(this);
}

// Reads the starting picks from the path and keeps a second copy as the baseline for update().
// Without a path at this column everything stays unset, the host included, and closing can then
// send only a label change or a deletion.
void PathDialogContainer::open()
{
    const QList<Path> &paths = m_data.paths;
    const Path *path = m_column >= 0 && m_column < paths.size() ? &paths.at(m_column) : nullptr;
    if (!path)
        return;
    const auto &hosts = m_data.hosts;
    if (!hosts.isEmpty()) {
        int index = 0;
        // The path's own host index wins; failing that, the first module present decides, with a
        // negative index taken as 0. An index past the list also falls back to the first host:
        // with 2 hosts, index 3 becomes 0.
        if (path->hostPathIndex >= 0) {
            index = path->hostPathIndex;
        } else {
            for (const auto &m : path->moduleRepositories)
                if (m) {
                    index = std::max(0, m->stateData().hostIndex);
                    break;
                }
        }
        if (index >= hosts.size())
            index = 0;
        m_choices.host = hosts.at(index)->url();
        m_choices.dropdownValue = index;
    }
    m_choices.inputPort = path->input;
    m_choices.outputPort = path->output;
    if (path->bus)
        m_choices.outputBus = path->bus->number;
    // The path does not name its input bus, so it is found from the other side: the first bus of
    // the host that lists this column among its inputs. This is skipped when the path has no host
    // index of its own.
    if (path->hostPathIndex >= 0)
        if (const auto data = chosenHostData())
            for (const auto &bus : data->busses)
                if (bus.inputPathIndexes.contains(m_column)) {
                    m_choices.inputBus = bus.number;
                    break;
                }
    // Set last, once all picks are in. A pick equal to its opening value is reported as unset.
    m_choices.openInputPort = m_choices.inputPort;
    m_choices.openOutputPort = m_choices.outputPort;
    m_choices.openInputBus = m_choices.inputBus;
    m_choices.openOutputBus = m_choices.outputBus;
}

// Finds the host by address rather than by position, so the picked host is still found after the
// list changes order. Returns nothing when no host is picked or the picked one has left the list.
std::optional<HostCreatorData> PathDialogContainer::chosenHostData() const
{
    if (!m_choices.host)
        return std::nullopt;
    for (const auto &h : m_data.hosts)
        if (h && h->url() == *m_choices.host)
            return h->hostCreatorData();
    return std::nullopt;
}

// Hides QWidget::update() and repaints nothing: it works out the result from the picks and hands
// it on. It isn't called on opening, so a dialog closed untouched reports no picks.
void PathDialogContainer::update()
{
    const PathDialogChoices &c = m_choices;
    PathDialogResult r;
    // Opened with input "1" and still at "1" gives unset; changed to "3" gives "3".
    r.inputPort = c.inputPort == c.openInputPort ? std::nullopt : c.inputPort;
    // A cleared output port is sent as an empty string if an output bus was set on opening or is
    // set now. Opened on port "2", then port off and bus 4 on, gives port "" and bus 4. With no
    // bus involved it is left unset.
    if (c.outputPort == c.openOutputPort)
        r.outputPort = std::nullopt;
    else if (!c.outputPort)
        r.outputPort = (c.openOutputBus || c.outputBus) ? std::optional<QString>(QString()) : std::nullopt;
    else
        r.outputPort = c.outputPort;
    // A bus tapped off is held as -1, not unset, so the change shows up here: opened on bus 4 and
    // tapped off gives -1.
    r.inputBus = c.inputBus == c.openInputBus ? std::nullopt : c.inputBus;
    r.outputBus = c.outputBus == c.openOutputBus ? std::nullopt : c.outputBus;
    r.hostUrl = c.host;
    r.label = labelField()->text();
    if (m_onResult)
        m_onResult(r);
}

// The full height wanted, before rebuild() limits it to the window. Delete mode has a fixed
// height; otherwise it is 400 plus the heights of the two port boxes, and without host data each
// counts as one row.
int PathDialogContainer::panelHeight() const
{
    if (m_deleteMode)
        return path_dialog::deleteModeHeight;
    const auto data = chosenHostData();
    const auto count = [&](bool input) {
        return data ? std::optional<int>(input ? data->inputPorts.size() : data->outputPorts.size()) : std::nullopt;
    };
    return IOButtonUtils::getGroupContainerHeight(count(true)) + 400 + IOButtonUtils::getGroupContainerHeight(count(false));
}

// Takes the newest state but leaves the picks alone, so a state change during editing does not
// undo them. The label field, header and trash icon stay; the dropdown and both sections are made
// anew.
void PathDialogContainer::rebuild()
{
    m_data = m_bloc.state().data;
    m_header->setTitle(labelField()->text(), m_column);

    // Replaced parts leave the tree at once and are deleted later, as this
    // may run inside one of their own handlers.
    auto drop = [](QWidget *w) {
        if (!w)
            return;
        w->hide();
        w->setParent(nullptr);
        w->deleteLater();
    };
    // Direct children only: the dropdown's own parts go with it.
    for (auto *old : m_hostSlot->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
        drop(old);
    m_hostSlot->layout()->addWidget(new PathHostDropdown(
        m_data.hosts, m_choices.dropdownValue, [this](int p) { chooseHost(p); }, m_hostSlot));

    drop(m_sections);
    m_sections = new QWidget(m_body);
    auto *layout = new QVBoxLayout(m_sections);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    const auto data = chosenHostData();
    const Path *path = m_column >= 0 && m_column < m_data.paths.size() ? &m_data.paths.at(m_column) : nullptr;
    for (const bool input : {true, false}) {
        PathPortsBusses::Args a;
        a.isInput = input;
        a.column = m_column;
        a.path = path;
        // Points into the local copy above, which lasts until this function ends; that is enough,
        // as the section reads it only while being built.
        a.host = data ? &*data : nullptr;
        a.chosenPort = input ? m_choices.inputPort : m_choices.outputPort;
        a.chosenBus = input ? m_choices.inputBus : m_choices.outputBus;
        a.onPort = [this, input](const QString &number) {
            auto &chosen = input ? m_choices.inputPort : m_choices.outputPort;
            // Tapping the chosen port again clears it. The bus pick is left as it is, so a port
            // and a bus can both be set.
            chosen = chosen == number ? std::nullopt : std::optional<QString>(number);
            update();
            rebuild();
        };
        a.onBus = [this, input](int number) {
            auto &chosen = input ? m_choices.inputBus : m_choices.outputBus;
            // Tapping the chosen bus again stores -1, which matches no button and tells update()
            // that the bus was taken away.
            chosen = chosen == number ? -1 : number;
            update();
            rebuild();
        };
        layout->addWidget(new PathPortsBusses(a, m_sections));
    }
    // Index 0 is the row with label and host; the stretch and the trash icon follow. Inserting at
    // 1 keeps the sections between them on each rebuild.
    m_bodyLayout->insertWidget(1, m_sections);
    m_sections->show();

    // Resizes and centres the dialog, as another host or delete mode changes the height wanted. At
    // least 40 px of the dialog host stay free: with 700 wanted and a host 600 high, the dialog
    // gets 560 and sits 20 px from the top.
    if (auto *dialog = qobject_cast<PathDialog *>(parentWidget())) {
        int h = panelHeight();
        if (auto *host = DialogHost::of(dialog); host && host->height() > 0)
            h = std::min(h, host->height() - 40);
        dialog->setFixedSize(path_dialog::width, h);
        if (auto *host = DialogHost::of(dialog))
            dialog->move((host->width() - dialog->width()) / 2, (host->height() - dialog->height()) / 2);
    }
}

void PathDialogContainer::chooseHost(int position)
{
    // Ignores a position that the current list does not have.
    if (position < 0 || position >= m_data.hosts.size())
        return;
    m_choices.host = m_data.hosts.at(position)->url();
    m_choices.dropdownValue = position;
    // Keep only what the new host has, so the creator is never told of a
    // port or bus the host lacks.
    if (const auto data = chosenHostData()) {
        // An empty port, like bus -1 below, names nothing that the host could lack, so it is kept.
        // A pick that is reset here becomes unset and is not sent.
        if (m_choices.inputPort && !m_choices.inputPort->isEmpty() && !hasPort(data->inputPorts, *m_choices.inputPort))
            m_choices.inputPort.reset();
        if (m_choices.outputPort && !m_choices.outputPort->isEmpty() && !hasPort(data->outputPorts, *m_choices.outputPort))
            m_choices.outputPort.reset();
        if (m_choices.inputBus && *m_choices.inputBus != -1 && !hasBus(data->busses, *m_choices.inputBus))
            m_choices.inputBus.reset();
        if (m_choices.outputBus && *m_choices.outputBus != -1 && !hasBus(data->busses, *m_choices.outputBus))
            m_choices.outputBus.reset();
    }
    update();
    rebuild();
}

// The flag has to change before rebuild(), which takes the new height from panelHeight(). Picks
// made before are kept, so answering No returns to them.
void PathDialogContainer::setDeleteMode(bool on)
{
    m_deleteMode = on;
    m_scroll->setVisible(!on);
    m_deletePortion->setVisible(on);
    rebuild();
}

bool PathDialogContainer::eventFilter(QObject *watched, QEvent *event)
{
    // A press anywhere but in the label field ends its editing.
    if (event->type() == QEvent::MouseButtonPress && labelField()->hasFocus()) {
        // Events for objects that are not widgets, such as the native window, give null here and
        // are skipped. Clearing the focus makes the label field report its end of editing, so the
        // typed label is stored before the press reaches its target. The press itself goes on as
        // usual.
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w != labelField() && !labelField()->isAncestorOf(w))
            labelField()->clearFocus();
    }
    return QWidget::eventFilter(watched, event);
}

// ---- PathDialog ------------------------------------------------------------------

PathDialog::PathDialog(CreatorBloc &bloc, int column, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(path_dialog::dialogKey));
    // A plain QWidget subclass paints a style sheet background only with this attribute set.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The result callback holds the shared result itself, the same object that openPathDialog
    // gives to the waiting coroutine.
    m_container = new PathDialogContainer(
        bloc, column, [result = m_result](const PathDialogResult &r) { *result = r; }, [this] { closeDialog(); },
        [this] {
            *m_deleteConfirmed = true;
            // Closing comes after the flag is set, because the coroutine reads the flag once the
            // host has closed.
            closeDialog();
        },
        this);
    layout->addWidget(m_container);
    setFixedSize(path_dialog::width, m_container->panelHeight());
    setStyleSheet(QStringLiteral("PathDialog { background: %1; border-radius: %2px; }")
                      .arg(QColor::fromRgba(theme::colour::dialogBackground).name())
                      .arg(theme::size::dialogRadius));
}

void PathDialog::closeDialog()
{
    // Esc or the close icon while typing: the typed label counts.
    if (m_container->labelField()->hasFocus())
        m_container->update();
    // Does nothing when the dialog is not in a host. The events are not sent here but by
    // closeAndSend, whichever way the host was closed.
    if (auto *host = DialogHost::of(this))
        host->close();
}

// A key that the focused child ignores travels up to here, so Esc also works while typing in the
// label.
void PathDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        closeDialog();
        return;
    }
    QWidget::keyPressEvent(event);
}

// With a host, one event carries the picks and the label together, and unset values are those that
// did not change. Without a host only the label can be sent, and only if it is not empty and
// differs from the current one.
void PathDialog::sendClosingEvents(CreatorBloc &bloc, int column, const PathDialogResult &result, bool deleteConfirmed)
{
    if (result.hostUrl) {
        bloc.add(CreatorPathDetailsProccessed(*result.hostUrl, result.inputPort, result.outputPort, result.inputBus, result.outputBus,
                                              column, result.label));
    } else if (!result.label.isEmpty()) {
        const auto &paths = bloc.state().data.paths;
        const QString current = column >= 0 && column < paths.size() ? paths.at(column).label : QString();
        if (result.label != current)
            bloc.add(CreatorPathTitleChanged(result.label, column));
    }
    // Added after the other event, so a path that was edited and then deleted is cleared last.
    if (deleteConfirmed)
        bloc.add(CreatorCleared(CreatorClearType::path, column));
}

// Opens at most one path dialog per window. Returns null when the context has no window or a
// dialog with this key is already open there; otherwise returns the new dialog's host.
DialogHost *openPathDialog(QWidget *context, CreatorBloc &bloc, int column)
{
    QWidget *window = context ? context->window() : nullptr;
    if (!window || DialogHost::find(window, QString::fromLatin1(path_dialog::dialogKey)))
        return nullptr;
    auto *dialog = new PathDialog(bloc, column);
    // The dialog is not in a host yet, so the height is limited by the window here; later rebuilds
    // use the host's height.
    dialog->setFixedSize(path_dialog::width, std::min(dialog->container()->panelHeight(), window->height() - 40));
    DialogHost *host = DialogHost::open(window, dialog);
    // Starts the wait while the dialog still exists and copies its shared pointers, so the picks
    // can be read after it has gone.
    morvi::spawn(closeAndSend(host->result(), &bloc, column, dialog->m_result, dialog->m_deleteConfirmed), "PathDialog.close");
    return host;
}
