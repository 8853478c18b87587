/*
 * Draws the parts a module tile is put together from: the card outline, the shade over it, the
 * side-chain badge, the metering mark with its path label, and the picture shown while dragging. A
 * meter value enters ModulePathLabelIndicator, becomes a colour and goes to ModuleMeterMark, which
 * waits for a frame before it asks for a repaint. The paint reports back to the indicator's meter
 * subscription that the mark was seen. The logo renderer and the cache of tinted logos are shared
 * by all callers without a lock, so painting belongs on one thread.
 */
#include "feature/module/presentation/widget/module_tile_parts.h"

#include "core/services/key_service/key_groups.h"
#include "feature/widgets/can_be_seen.h"
#include "feature/widgets/pulled_accessible_description.h"
#include "presentation_2/tint_overlay.h"

#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

// A rectangle with 8-pixel corners and a notch, 32 wide and 6 high, in the middle of the bottom
// edge. At 100 x 78 the notch runs from x = 66 back to x = 34 and peaks at y = 72. Below a width
// of 48 the notch would run into the corners.
QPainterPath BottomNudgeClipper::path(QSizeF size)
{
    const double w = size.width();
    const double h = size.height();
    QPainterPath p;
    p.moveTo(0, 8);
    p.quadTo(0, 0, 8, 0);
    p.lineTo(w - 8, 0);
    p.quadTo(w, 0, w, 8);
    p.lineTo(w, h - 8);
    p.quadTo(w, h, w - 8, h);
    p.lineTo(w / 2 + 16, h);
    p.cubicTo(w / 2 + 8, h, w / 2 + 8, h - 6, w / 2, h - 6);
    p.cubicTo(w / 2 - 8, h - 6, w / 2 - 8, h, w / 2 - 16, h);
    p.lineTo(8, h);
    p.quadTo(0, h, 0, h - 8);
    p.closeSubpath();
    return p;
}

BottomNudgeContainer::BottomNudgeContainer(double width, QColor background, std::optional<QColor> borderColor, double borderWidth,
                                           bool nudged, QWidget *parent)
    : QWidget(parent), m_background(background), m_border(borderColor), m_borderWidth(borderWidth), m_nudged(nudged)
{
    // Rounded up so that a fractional width is not cut off: 90.2 becomes 91.
    setFixedSize(int(std::ceil(width)), 78);
}

QPainterPath BottomNudgeContainer::outline() const
{
    if (m_nudged)
        return BottomNudgeClipper::path(size());
    QPainterPath p;
    p.addRoundedRect(QRectF(rect()), 8, 8);
    return p;
}

// The mask follows the size, so it is rebuilt on each resize. A container without the notch gets
// none, and its children are not clipped to the round corners.
void BottomNudgeContainer::resizeEvent(QResizeEvent *)
{
    // Children are clipped to the outline.
    if (m_nudged)
        setMask(QRegion(outline().toFillPolygon().toPolygon()));
}

void BottomNudgeContainer::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath o = outline();
    p.fillPath(o, m_background);
    if (m_border && m_borderWidth > 0) {
        p.setPen(QPen(*m_border, m_borderWidth));
        p.setBrush(Qt::NoBrush);
        // The pen is centred on the outline. Here the clip hides its outer half, so a border of 2
        // shows about 1 pixel; the plain card insets its rectangle by half the width instead and
        // shows all 2.
        if (m_nudged) {
            p.setClipPath(o);
            p.drawPath(o);
        } else {
            const double half = m_borderWidth / 2;
            p.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), 8, 8);
        }
    }
}

// The mask works from the same shadedRect() and paintShade() as paintEvent(), so a change to the
// shade reaches both. It has to be refreshed whenever the cover changes, as setCover() does.
ModuleOverlayTint::ModuleOverlayTint(QWidget *parent)
    : QWidget(parent), m_mask(new MaskLeavingOut(
                           this, [this] { return QRegion(shadedRect()); }, [this](QPainter &p) { paintShade(p); }))
{
    setObjectName(QStringLiteral("module_overlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_mask->refresh();
}

void ModuleOverlayTint::setCover(Cover cover)
{
    if (cover == m_cover)
        return;
    m_cover = cover;
    m_mask->refresh();
    update();
}

QRect ModuleOverlayTint::shadedRect() const
{
    switch (m_cover) {
    case Cover::none: return {};
    case Cover::whole: return rect();
    case Cover::leftHalf: return QRect(0, 0, width() / 2, height());
    // Measured from the right edge. With an odd width the middle column belongs to neither half:
    // at 101 the left covers 0 to 49 and the right 51 to 100.
    case Cover::rightHalf: return QRect(width() - width() / 2, 0, width() / 2, height());
    }
    return {};
}

void ModuleOverlayTint::paintEvent(QPaintEvent *)
{
    if (m_cover == Cover::none)
        return;
    QPainter p(this);
    paintShade(p);
}

void ModuleOverlayTint::paintShade(QPainter &p) const
{
    if (m_cover == Cover::none)
        return;
    const auto corners = m_cover == Cover::leftHalf    ? TintOverlay::Corners::left
                         : m_cover == Cover::rightHalf ? TintOverlay::Corners::right
                                                       : TintOverlay::Corners::all;
    TintOverlay::paint(p, shadedRect(), corners);
}

// The low 32 bits are read as ARGB, so the alpha byte counts: 0xFF336699 is opaque, 0x336699 fully
// transparent.
SideChainIndicator::SideChainIndicator(qint64 colorValue, QWidget *parent)
    : QWidget(parent), m_color(QColor::fromRgba(QRgb(quint32(colorValue))))
{
    setFixedSize(27, 19);
}

void SideChainIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_color);
    p.drawRoundedRect(QRectF(rect()), 2, 2);
    QFont f = font();
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("SC"));
}

void paintMorviLogo(QPainter &painter, const QRectF &box, std::optional<QColor> tint)
{
    static QSvgRenderer renderer(QStringLiteral(":/assets/logo/mark.svg"));
    if (!renderer.isValid())
        return;
    if (!tint) {
        renderer.render(&painter, box);
        return;
    }
    // Metering repaints the tinted mark with a few colours over and over:
    // each size and colour is drawn once.
    static QHash<std::pair<quint64, QRgb>, QImage> tinted;
    // Drawn at twice the box size to stay sharp on dense screens: 17.73 x 14 rounds to 18 x 14 and
    // gives 36 x 28.
    const QSize size = box.size().toSize() * 2;
    // Width in the upper 32 bits, height in the lower, with the colour and its alpha beside them.
    const auto key = std::pair{(quint64(quint32(size.width())) << 32) | quint32(size.height()), tint->rgba()};
    auto it = tinted.constFind(key);
    if (it == tinted.cend()) {
        // Colours come from meter values and can vary without end, so the cache is emptied at 64
        // pictures.
        if (tinted.size() >= 64)
            tinted.clear();
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            QPainter ip(&img);
            renderer.render(&ip, QRectF(QPointF(0, 0), img.size()));
            // Keeps the coverage of the mark just drawn and replaces its colours with the tint.
            ip.setCompositionMode(QPainter::CompositionMode_SourceIn);
            ip.fillRect(img.rect(), *tint);
        }
        it = tinted.insert(key, img);
    }
    painter.drawImage(box, *it);
}

ModuleMeterMark::ModuleMeterMark(bool logo, QWidget *parent) : QWidget(parent), m_frame([this](double) { onFrame(); })
{
    pulled_accessible_description::describe<ModuleMeterMark, &ModuleMeterMark::meterValue>();
    setAccessibleName(QStringLiteral("module_library_meter_value"));
    setLogo(logo);
}

void ModuleMeterMark::setLogo(bool logo)
{
    // Before the first paint even an unchanged value goes through, since the constructor relies on
    // this call to set the fixed size.
    if (m_everDrawn && logo == m_logo)
        return;
    m_logo = logo;
    if (logo)
        setFixedSize(18, 14);
    else
        setFixedSize(4, 4);
    update();
}

void ModuleMeterMark::setColor(std::optional<quint32> color)
{
    // Colours repeat at the meter rate: only a change is shown.
    if (color == m_color)
        return;
    m_color = color;
    // Out of sight the colour is only stored; the next paint picks it up. An update already asked
    // for will show it as well.
    if (m_seen && !m_updateAsked)
        m_frame.request();
}

void ModuleMeterMark::onFrame()
{
    // The colour may have changed and changed back before the frame came, which leaves nothing to
    // draw.
    if (m_updateAsked || (m_everDrawn && m_drawn == m_color))
        return;
    if (!canBeSeen(this)) {
        // Stops further frame requests until paintEvent() sets the flag again.
        m_seen = false;
        return;
    }
    m_updateAsked = true;
    update();
}

void ModuleMeterMark::hideEvent(QHideEvent *)
{
    m_seen = false;
}

void ModuleMeterMark::forgetBackdrop()
{
    m_backdrop.forget();
    update();
}

void ModuleMeterMark::paintEvent(QPaintEvent *)
{
    // Painted, so in sight again (Qt paints what is shown or scrolled in).
    m_seen = true;
    if (m_onPainted)
        m_onPainted();
    m_updateAsked = false;
    m_everDrawn = true;
    // Remembered for onFrame(), which compares it with the newest colour.
    m_drawn = m_color;
    m_backdrop.prepare();
    QPainter p(this);
    m_backdrop.paintUnder(p);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_logo) {
        paintMorviLogo(p, QRectF(0, 0, 17.73, 14), m_color ? std::optional<QColor>(QColor::fromRgba(*m_color)) : std::nullopt);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor::fromRgba(m_color.value_or(ModulePathLabelIndicator::noColor)));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }
    m_backdrop.paintOver(p);
}

// Returned by reference so that it can be changed; it is read again for each accepted meter value.
std::chrono::milliseconds &ModulePathLabelIndicator::inactivityTimeout()
{
    static std::chrono::milliseconds t{3000};
    return t;
}

ModulePathLabelIndicator::ModulePathLabelIndicator(ModuleRepositoryPtr repository, QString pathLabel, bool isSecondary, int slotNumber,
                                                   std::optional<int> hostNumber, QWidget *parent)
    : QWidget(parent), m_repository(std::move(repository)), m_pathLabel(std::move(pathLabel)), m_isSecondary(isSecondary),
      m_slotNumber(slotNumber), m_idle([this] {
          // No usable value came for the timeout, so the mark goes back to its look without a
          // colour.
          m_color.reset();
          refresh();
      }),
      m_meters(this, [this](const MeterValues &m) { onMetering(m); })
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_mark = new ModuleMeterMark(m_pathLabel.isEmpty(), this);
    m_mark->setOnPainted([this] { m_meters.seen(); });
    if (auto key = ModuleLibraryKeyGroup::meteringIndicator(hostNumber, isSecondary, slotNumber))
        m_mark->setObjectName(key->toString());
    row->addWidget(m_mark, 0, Qt::AlignVCenter);
    m_label = new QLabel(m_pathLabel, this);
    m_label->setObjectName(QStringLiteral("module_path_label"));
    // White 10-pixel text. Set as palette and font: a style sheet per label
    // costs a style of its own on every tile made.
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Text, Qt::white);
    m_label->setPalette(palette);
    QFont font = m_label->font();
    font.setPixelSize(10);
    m_label->setFont(font);
    m_label->setWordWrap(true);
    // Room for two lines of text and 2 pixels more; the row does not grow with longer labels.
    m_label->setMaximumHeight(QFontMetrics(m_label->font()).lineSpacing() * 2 + 2);
    m_label->setVisible(!m_pathLabel.isEmpty());
    row->addWidget(m_label);
    row->addStretch(0);
    applyWidthRule();

    m_stateSub = m_repository->stateDataStream().listen([this](const ModuleRepositoryStateData &d) {
        m_listening = d.isLoadedInCreator;
        listenToMeters(m_listening);
        refresh();
    });
    listenToMeters(true);
}

void ModulePathLabelIndicator::listenToMeters(bool on)
{
    // A module out of the editor shows no colour, and a tile out of sight
    // none that anybody sees: its meter values go to no tile then, tens of
    // times a second.
    m_meters.setWanted(m_repository->meteringIndicatorStream(), on);
}

// The callbacks reach into this object and its mark, so their sources are stopped before the
// members go.
ModulePathLabelIndicator::~ModulePathLabelIndicator()
{
    m_stateSub.cancel();
    m_meters.stop();
    m_idle.stop();
}

void ModulePathLabelIndicator::setHostNumber(std::optional<int> hostNumber)
{
    const auto key = ModuleLibraryKeyGroup::meteringIndicator(hostNumber, m_isSecondary, m_slotNumber);
    // Without a key the name is cleared, so the one for the former host does not linger.
    m_mark->setObjectName(key ? key->toString() : QString());
}

void ModulePathLabelIndicator::setPathLabel(const QString &label)
{
    if (label == m_pathLabel)
        return;
    // Stored first, because applyWidthRule() reads the length from the member.
    m_pathLabel = label;
    m_label->setText(label);
    m_label->setVisible(!label.isEmpty());
    applyWidthRule();
    m_mark->setLogo(label.isEmpty());
}

void ModulePathLabelIndicator::applyWidthRule()
{
    // A label of 24 characters or more takes the rest of the row; a shorter
    // one its own width, the stretch behind it the rest.
    const bool takesRow = m_pathLabel.size() >= 24;
    m_label->setSizePolicy(takesRow ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Preferred);
    static_cast<QBoxLayout *>(layout())->setStretchFactor(m_label, takesRow ? 1 : 0);
}

void ModulePathLabelIndicator::onMetering(const MeterValues &map)
{
    // Drops values that still arrive after the module has left the editor.
    if (!m_listening)
        return;
    // The slot's own colour before the module's, when a map holds both.
    auto it = map.constFind(0x1100 + m_slotNumber + (m_isSecondary ? 1 : 0));
    // The module's entry has the key -1, which is what the cast yields. The slot's key above is,
    // for slot 4, 0x1104 or, when secondary, 0x1105.
    if (it == map.cend())
        it = map.constFind(int(0xFFFFFFFFu));
    if (it == map.cend())
        return;
    const double value = *it;
    // Not a colour: ignored rather than cast.
    if (!std::isfinite(value) || value < 0 || value > double(0xFFFFFFFFu))
        return;
    // The range check above makes this cast well defined; a fraction is cut off.
    m_color = quint32(value);
    refresh();
    m_idle.touch(inactivityTimeout());
}

void ModulePathLabelIndicator::refresh()
{
    m_mark->setColor(m_color);
}

QPixmap ModuleWidgetDragFeedback::render(const QImage &facePlate, bool isStereo, QSize size)
{
    // The 8 extra pixels hold the card's 2-pixel offset and the shadow, which ends 6 pixels beyond
    // the card size at the bottom.
    QPixmap pm(size + QSize(8, 8));
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 60));
    p.drawRoundedRect(QRectF(QPointF(4, 6), QSizeF(size)), 8, 8);  // soft shadow
    const QRectF card(QPointF(2, 2), QSizeF(size));
    p.setBrush(QColor(0xFF363636));
    p.drawRoundedRect(card, 8, 8);
    const double parts = isStereo ? 8 : 9;
    // The picture takes 8/11 of a stereo card and 9/12 of a mono one: 80 of 110 pixels, or 90 of
    // 120.
    const double pictureHeight = card.height() * parts / (parts + 3);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(card.topLeft(), QSizeF(card.width(), pictureHeight)), 8, 8);
    // Saved so that the clip ends with the picture; the logos below it would otherwise be cut
    // away.
    p.save();
    p.setClipPath(clip);
    p.drawImage(QRectF(card.topLeft(), QSizeF(card.width(), pictureHeight)), facePlate);
    p.restore();
    // Centres the 14-pixel logo in the strip under the picture: a mono card 120 high gives 2 + 90
    // + (30 - 14) / 2 = 100.
    const double logoTop = card.top() + pictureHeight + (card.height() - pictureHeight - 14) / 2;
    const int logos = isStereo ? 2 : 1;
    for (int i = 0; i < logos; ++i) {
        // One logo sits in the middle, two at a quarter and three quarters of the width. 8.865 is
        // half the logo's width.
        const double cx = card.left() + card.width() * (2 * i + 1) / (2.0 * logos);
        paintMorviLogo(p, QRectF(cx - 8.865, logoTop, 17.73, 14), std::nullopt);
    }
    return pm;
}
