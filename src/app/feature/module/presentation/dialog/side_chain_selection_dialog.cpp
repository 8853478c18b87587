/*
 * Draws and runs the popup in which the user picks a side-chain bus, with its pointed frame and
 * clickable cells. The constructor collects the host's busses once; rebuild() makes the contents
 * from them and the selected slot, then calls place() to put the popup under or above its button.
 * A tap on a slot only rebuilds, while a tap on a bus sends the choice to the bloc and the creator
 * and then asks the owner to close. A resize of the window leads, one event-loop turn later, to
 * updateButtonPosition(), which makes the popup follow its button.
 */
#include "feature/module/presentation/dialog/side_chain_selection_dialog.h"

#include "core/log/log.h"
#include "core/services/key_service/key_groups.h"
#include "feature/module/presentation/dialog/module_dialog_context.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>
#include <QTransform>
#include <QVBoxLayout>

QPainterPath PointedDialog::outline(QSizeF size, double x, bool pointerBelow)
{
    // Each y becomes height - y. With a height of 93 the tip moves from 0 to 93, and the body,
    // otherwise from 6 to 93, takes 0 to 87.
    if (pointerBelow)
        return QTransform(1, 0, 0, -1, 0, size.height()).map(outline(size, x, false));
    const double W = size.width();
    const double H = size.height();
    QPainterPath p;
    // Clockwise from the tip. The top 6 units hold only the pointer, 12 wide at its base; the body
    // below has corners of radius 8. So x must stay at least 14 from either side, or the pointer
    // runs into a corner.
    p.moveTo(x, 0);
    p.lineTo(x + 6, 6);
    p.lineTo(W - 8, 6);
    p.arcTo(QRectF(W - 16, 6, 16, 16), 90, -90);
    p.lineTo(W, H - 8);
    p.arcTo(QRectF(W - 16, H - 16, 16, 16), 0, -90);
    p.lineTo(8, H);
    p.arcTo(QRectF(0, H - 16, 16, 16), 270, -90);
    p.lineTo(0, 14);
    p.arcTo(QRectF(0, 6, 16, 16), 180, -90);
    p.lineTo(x - 6, 6);
    p.closeSubpath();
    return p;
}

void PointedDialog::paint(QPainter &painter, QSizeF size, double pointerX, QColor background, QColor border, bool pointerBelow)
{
    const QPainterPath o = outline(size, pointerX, pointerBelow);
    painter.setRenderHint(QPainter::Antialiasing);
    // Elevation 4: a soft shadow below the outline.
    for (int i = 4; i >= 1; --i) {
        QColor c = border;
        // The four copies overlap, each with a quarter of the border's alpha, so the shadow is
        // darkest next to the outline and fades downwards. A border alpha of 0.2 gives 0.05 a
        // layer.
        c.setAlphaF(border.alphaF() * 0.25);
        painter.fillPath(o.translated(0, i), c);
    }
    painter.fillPath(o, background);
    painter.setPen(QPen(border, 0.5));
    painter.drawPath(o);
}

_ItemButton::_ItemButton(std::function<void()> onTap, QColor color, QWidget *label, bool isSelected, bool isBus, QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_color(color), m_label(label), m_selected(isSelected), m_isBus(isBus)
{
    setObjectName(QStringLiteral("item_button_inkwell"));
    setCursor(Qt::PointingHandCursor);
    if (m_label) {
        m_label->setParent(this);
        // Mouse events go straight to the cell, though the label lies on top of it.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
}

QColor _ItemButton::borderColor() const
{
    return m_hovered || m_selected ? QColor(0xFFE0E0E0) : m_color;
}

void _ItemButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen is 2 wide and centred on its path, so an inset of 1 keeps the whole border inside
    // the widget.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    p.setBrush(m_isBus ? QBrush(Qt::NoBrush) : QBrush(m_color));
    p.setPen(QPen(borderColor(), 2));
    p.drawRoundedRect(r, 5, 5);
}

void _ItemButton::resizeEvent(QResizeEvent *)
{
    if (m_label) {
        m_label->adjustSize();
        m_label->move((width() - m_label->width()) / 2, (height() - m_label->height()) / 2);
    }
}

void _ItemButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void _ItemButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void _ItemButton::mousePressEvent(QMouseEvent *e)
{
    e->accept();
    m_pressed = e->button() == Qt::LeftButton;
}

void _ItemButton::mouseReleaseEvent(QMouseEvent *e)
{
    e->accept();
    // A tap needs a left press that began in this cell and a release inside it; dragging out
    // before letting go cancels it.
    const bool tap = m_pressed && rect().contains(e->position().toPoint());
    m_pressed = false;
    if (tap && m_onTap) {
        auto tapAction = m_onTap;  // the cell may be rebuilt by the tap
        tapAction();
    }
}

namespace {
class SvgGlyph : public QWidget {
public:
    SvgGlyph(const QString &resource, QSize size) : m_resource(resource) { setFixedSize(size); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QSvgRenderer r(m_resource);
        QPainter p(this);
        r.render(&p, QRectF(rect()));
    }

private:
    QString m_resource;
};

QLabel *sectionTitle(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setStyleSheet(QStringLiteral("color: white; font-size: 12px; background: transparent;"));
    return l;
}
}  // namespace

SideChainSelectionDialog::SideChainSelectionDialog(Config config, ModuleBloc &bloc, ModuleDialogCreator &creator, QWidget *parent)
    : QWidget(parent), m_config(std::move(config)), m_bloc(bloc), m_creator(creator), m_anchor(m_config.anchor)
{
    setObjectName(QStringLiteral("side_chain_selection_dialog"));
    // Only the first host with this url is read. If none matches, the list stays empty and the
    // popup still opens, with a content width of 175, or 280 with the slots.
    for (const auto &host : m_creator.editorHosts()) {
        if (host && host->url() == m_config.hostUrl) {
            for (const auto &bus : host->hostCreatorData().busses)
                if (bus.pathIndex)
                    m_busses << bus;
            break;
        }
    }
    rebuild();
}

QPoint SideChainSelectionDialog::popupPosition() const
{
    const double W = contentWidth();
    // Puts the pointer, at W / 2, 12 to the right of the button's left edge. An anchor of (300,
    // 200) and W = 175 give 224.5, rounded to 225, and y = 240.
    return QPoint(int(std::lround(m_anchor.x() + 12 - W / 2)), m_anchor.y() + 40);
}

namespace {
// From the button's top to the pointer's tip when the popup opens above it.
constexpr int kAboveGap = 16;
}  // namespace

bool SideChainSelectionDialog::opensAbove(const QWidget &area) const
{
    const QPoint below = area.mapFromGlobal(popupPosition());
    // Above is chosen only if the popup overflows below and fits there; if neither side has room
    // it stays below. With the button's top at 500, an area 600 high and a popup of 94, below ends
    // at 634, so it opens above at 540 - 40 - 16 - 94 = 390.
    return below.y() + height() > area.height() && below.y() - 40 - kAboveGap - height() >= 0;
}

QPoint SideChainSelectionDialog::positionIn(const QWidget &area) const
{
    const QPoint below = area.mapFromGlobal(popupPosition());
    return opensAbove(area) ? QPoint(below.x(), below.y() - 40 - kAboveGap - height()) : below;
}

// Moves the popup to its place over its parent, the pointer on the side of the button.
void SideChainSelectionDialog::place()
{
    if (!parentWidget())
        return;
    m_above = opensAbove(*parentWidget());
    // The layout's top margin leaves room for a pointer at the top. With the pointer at the bottom
    // the contents move up by its 6 units.
    m_content->setGeometry(rect().translated(0, m_above ? -6 : 0));
    move(positionIn(*parentWidget()));
    update();
}

void SideChainSelectionDialog::rebuild()
{
    delete m_content;
    const double W = contentWidth();
    m_content = new QWidget(this);
    auto *row = new QHBoxLayout(m_content);
    row->setContentsMargins(12, 16, 12, 10);
    row->setSpacing(10);
    if (m_config.canDualSideChain) {
        auto *col = new QVBoxLayout;
        col->setSpacing(10);
        col->addWidget(sectionTitle(QStringLiteral("Slots"), m_content));
        GenericButtonList<QString>::Config slots;
        slots.items = {QStringLiteral("L"), QStringLiteral("R")};
        slots.width = 85;
        slots.onSelected = [this](int i) {
            // Choosing a slot sends nothing yet. The rebuild marks the slot and highlights the bus
            // already set for that input.
            m_selectedSlot = i;
            rebuild();
        };
        slots.labelBuilder = [](const QString &s, QWidget *) {
            return new SvgGlyph(s == QStringLiteral("L") ? QStringLiteral(":/assets/svgs/mono_left_icon.svg")
                                                         : QStringLiteral(":/assets/svgs/mono_right_icon.svg"),
                                QSize(14, 14));
        };
        slots.color = [](const QString &) { return QColor(0xFF424242); };
        slots.isSelected = [this](const QString &, int i) { return i == m_selectedSlot; };
        auto *list = new GenericButtonList<QString>(slots, m_content);
        list->setObjectName(QStringLiteral("side_chain_slot_list"));
        col->addWidget(list);
        row->addLayout(col);
        auto *divider = new QWidget(m_content);
        divider->setFixedWidth(1);
        divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,40);"));
        row->addWidget(divider);
    }
    auto *col = new QVBoxLayout;
    col->setSpacing(10);
    col->addWidget(sectionTitle(QStringLiteral("Available Output Busses"), m_content));
    GenericButtonList<Bus>::Config busses;
    busses.items = m_busses;
    // Three busses give 3 * 40 + 2 * 4 = 128, which the list divides, with its gaps of 5, into
    // cells about 39.3 wide.
    busses.width = bussesWidth();
    busses.isBus = true;
    busses.onSelected = [this](int i) { onBusItemSelected(i); };
    busses.labelBuilder = [](const Bus &b, QWidget *) {
        auto *l = new QLabel(QString::number(b.number));
        l->setObjectName(ModuleSideChainSelectionKeyGroup::busLabel(b.number).toString());
        l->setStyleSheet(QStringLiteral("color: white; font-size: 12px; font-weight: 600; background: transparent;"));
        return l;
    };
    // The low 32 bits are read as alpha, red, green and blue, so the alpha is kept.
    busses.color = [](const Bus &b) { return QColor::fromRgba(QRgb(quint32(b.colorValue))); };
    const int selectedBus = selectedBusNumber();
    busses.isSelected = [selectedBus](const Bus &b, int) { return b.number == selectedBus; };
    auto *list = new GenericButtonList<Bus>(busses, m_content);
    list->setObjectName(QStringLiteral("side_chain_bus_list"));
    col->addWidget(list);
    col->addStretch(1);
    row->addLayout(col);
    row->addStretch(1);
    // Top margin, title, spacing, cells and bottom margin, 94 in all. The size must be set before
    // place(), which reads height().
    const int height = 16 + 18 + 10 + 40 + 10;
    setFixedSize(int(std::ceil(W)) + 1, height);
    m_content->setGeometry(rect().translated(0, m_above ? -6 : 0));
    // A child added to a parent that is already visible stays hidden until it is shown, as happens
    // on a rebuild after a slot tap.
    m_content->show();
    place();
    update();
}

void SideChainSelectionDialog::onBusItemSelected(int index)
{
    if (index < 0 || index >= m_busses.size())
        return;
    const Bus bus = m_busses[index];
    ModuleChainedBusNumberUpdated e;
    std::optional<std::pair<int, qint64>> first, second;
    // Fills only the chosen input; the other one's fields keep their defaults and its optional
    // stays empty. Without a slot list the slot remains 0, the first input.
    if (m_selectedSlot == 0) {
        e.chainedBusNumber = bus.number;
        e.chainedBusColorValue = bus.colorValue;
        first = std::make_pair(bus.number, bus.colorValue);
    } else {
        e.secondChainedBusNumber = bus.number;
        e.secondChainedBusColorValue = bus.colorValue;
        second = std::make_pair(bus.number, bus.colorValue);
    }
    m_bloc.add(e);
    m_creator.moduleSideChainUpdated(m_config.deviceUrl, first, second);
    if (onClose)
        onClose();
}

void SideChainSelectionDialog::updateButtonPosition()
{
    try {
        // The button can be destroyed while the popup is open; the popup then stays where it is.
        if (!m_config.parentContext)
            return;
        const QPoint now = m_config.parentContext->mapToGlobal(QPoint(0, 0));
        if (now != m_anchor) {
            m_anchor = now;
            rebuild();
        } else {
            // The button may keep its screen position while the area around it changes size, which
            // can still change the side the popup opens on.
            place();
        }
    } catch (const std::exception &e) {
        Log::e(QStringLiteral("Error updating button position: ") + QString::fromStdString(e.what()));
    }
}

void SideChainSelectionDialog::showEvent(QShowEvent *)
{
    // The module dialog is centred again when the window changes size: the
    // popup follows its button then.
    if (QWidget *w = window(); w != this && w != m_watchedWindow) {
        // Shown under another window than before: the old one must no longer trigger moves.
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = w;
        w->installEventFilter(this);
    }
    place();
    laterUpdateButtonPosition();
}

bool SideChainSelectionDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The filter sees the resize before the window handles it, when the button has not moved yet,
    // so the update is put off.
    if (watched == m_watchedWindow && event->type() == QEvent::Resize)
        laterUpdateButtonPosition();
    return QWidget::eventFilter(watched, event);
}

// After the hosts have followed the window.
void SideChainSelectionDialog::laterUpdateButtonPosition()
{
    QTimer::singleShot(0, this, [this] { updateButtonPosition(); });
}

void SideChainSelectionDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // One unit smaller than the widget each way, so that the right and bottom edges of the outline
    // are not cut off.
    PointedDialog::paint(p, QSizeF(size()) - QSizeF(1, 1), contentWidth() / 2, QColor(0xFF2A2A2A), QColor(0, 0, 0, 51), m_above);
}
