#include "feature/dashboard/presentation/dashboard_meter.h"

#include "core/log/log.h"
#include "feature/dashboard/presentation/dashboard_geometry.h"
#include "feature/widgets/can_be_seen.h"
#include "riv/riv_file.h"

#include <QPainter>
#include <QPainterPath>

namespace {
QFont tickFont()
{
    // Sizes are logical pixels, as everywhere in the screens.
    QFont f;
    f.setPixelSize(8);
    return f;
}
}  // namespace

Indicator::Indicator(QString text, QWidget *parent) : QWidget(parent), m_text(std::move(text))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

QSize Indicator::sizeHint() const
{
    const QFontMetrics fm(tickFont());
    return {std::max(fm.horizontalAdvance(m_text), fm.height()), fm.height() + fm.horizontalAdvance(QLatin1Char('-')) + 2};
}

void Indicator::paintEvent(QPaintEvent *)
{
    // Painted again with its meter on every frame: the text is laid out once
    // per size, not per paint.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = size() * dpr;
    if (m_cache.size() != pixels || m_cache.devicePixelRatio() != dpr) {
        m_cache = QPixmap(pixels);
        m_cache.setDevicePixelRatio(dpr);
        m_cache.fill(Qt::transparent);
        QPainter p(&m_cache);
        paintText(p);
    }
    QPainter(this).drawPixmap(0, 0, m_cache);
}

void Indicator::paintText(QPainter &p) const
{
    p.setFont(tickFont());
    p.setPen(Qt::white);
    const QFontMetrics fm(p.font());
    p.drawText(QRect(0, 0, width(), fm.height()), Qt::AlignHCenter | Qt::AlignTop, m_text);
    // The tick: the same "-" turned a quarter turn, centred under the text.
    p.translate(width() / 2.0, fm.height() + fm.horizontalAdvance(QLatin1Char('-')) / 2.0 + 1);
    p.rotate(90);
    p.drawText(QRectF(-fm.height(), -fm.height() / 2.0, 2.0 * fm.height(), fm.height()), Qt::AlignCenter, QStringLiteral("-"));
}

const QStringList &DashboardMeter::tickTexts()
{
    static const QStringList texts{QStringLiteral("-40"), QStringLiteral("-30"), QStringLiteral("-20"), QStringLiteral("-10"),
                                   QStringLiteral("0 "),  QStringLiteral("8 "),  QStringLiteral("12"),  QStringLiteral("16"),
                                   QStringLiteral("20"),  QStringLiteral("24")};
    return texts;
}

QList<double> DashboardMeter::tickGaps(double length)
{
    const double x = length - 130;
    QList<double> gaps;
    for (int i = 0; i < 4; ++i)
        gaps << x * 0.15625;
    gaps << x * 0.125;
    for (int i = 0; i < 4; ++i)
        gaps << x * 0.0625;
    return gaps;
}

DashboardMeter::DashboardMeter(double length, morvi::Broadcast<MeterValues> &meteringStream,
                               std::shared_ptr<const morvi::riv::File> meteringFile, QWidget *parent)
    : QWidget(parent), m_length(length), m_frame([this](double seconds) { onFrame(seconds); }, [this] { return canBeSeen(this); })
{
    setObjectName(QStringLiteral("dashboard_meter"));
    // The page's fill, its background too, is all that lies under it:
    // filling it itself, a new level repaints the meter alone, not the
    // column and page around it.
    setAutoFillBackground(true);
    valueInputSubscription = meteringStream.listen([this](const MeterValues &values) { onMeterValues(values); });
    if (meteringFile) {
        QString reason;
        m_scene = morvi::riv::createScene(meteringFile, {}, {}, &reason);
        if (!m_scene)
            Log::e(QStringLiteral("Failed to load Rive file: ") + reason, reason);
        else
            m_valueBound = m_scene->number(QStringLiteral("Value")).has_value();
        if (m_scene)
            m_scene->advance(0);
    }
    for (const auto &t : tickTexts())
        m_indicators << new Indicator(t, this);
    layoutTicks();
}

DashboardMeter::~DashboardMeter()
{
    valueInputSubscription.cancel();
}

std::optional<double> DashboardMeter::value() const
{
    return m_scene ? m_scene->number(QStringLiteral("Value")) : std::nullopt;
}

void DashboardMeter::onMeterValues(const MeterValues &values)
{
    const auto level = values.constFind(static_cast<int>(levelObject));
    if (level == values.cend() || !isValueBound())
        return;
    m_scene->setNumber(QStringLiteral("Value"), *level);
    // Drawn on the next frame, once however many values came before it;
    // not while the meter cannot be seen (it asks again when seen).
    if (!m_frame.isBehind())
        m_frame.request();
}

void DashboardMeter::onFrame(double seconds)
{
    if (!m_scene)
        return;
    const bool moving = m_scene->advance(seconds);
    const QRectF inner = levelBox();
    if (const auto area = m_scene->takeChangedArea(QRectF(QPointF(0, 0), inner.size()), morvi::riv::Fit::Cover)) {
        m_staleArea = m_staleArea ? m_staleArea->united(*area) : *area;
        // Where the level changed only: the ticks over the box and the rest
        // of the strip stay as they are.
        update(upright().mapRect(area->translated(inner.topLeft())).toAlignedRect().adjusted(-1, -1, 1, 1) & levelRect());
    }
    if (moving)
        m_frame.request();
}

void DashboardMeter::showEvent(QShowEvent *)
{
    m_frame.resume();
}

void DashboardMeter::hideEvent(QHideEvent *)
{
    m_frame.suspend();
}

void DashboardMeter::resizeEvent(QResizeEvent *)
{
    layoutTicks();
}

void DashboardMeter::layoutTicks()
{
    const auto gaps = tickGaps(width() > 0 ? width() : m_length);
    double x = 10;
    for (int i = 0; i < m_indicators.size(); ++i) {
        auto *tick = m_indicators[i];
        tick->move(qRound(x), 3);
        x += tick->width() + (i < gaps.size() ? gaps[i] : 0);
    }
}

QTransform DashboardMeter::upright() const
{
    // The animation stands upright in a 26 × length box; turned clockwise
    // it lies along the strip, at the strip's bottom.
    QTransform t;
    t.translate(width(), height() - DashboardGeometry::meterThickness);
    t.rotate(90);
    return t;
}

QRectF DashboardMeter::levelBox() const
{
    return QRectF(0, 0, DashboardGeometry::meterThickness, width()).adjusted(12, 13, -7, -13);
}

QRect DashboardMeter::levelRect() const
{
    return upright().mapRect(levelBox()).toAlignedRect();
}

void DashboardMeter::paintEvent(QPaintEvent *)
{
    ++m_paints;
    if (!m_scene)
        return;
    m_frame.resume();  // what came while out of view shows on the next frame
    const QRectF inner = levelBox();
    if (!inner.isValid())
        return;
    // Drawn into an image when it changed, then filled into the rounded box:
    // no clip path for every shape of the animation.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (inner.size() * dpr).toSize();
    const bool whole = m_cacheStale || m_cache.size() != pixels || m_cache.devicePixelRatio() != dpr;
    if (whole || m_staleArea) {
        if (m_cache.size() != pixels)
            m_cache = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_cache.setDevicePixelRatio(dpr);
        if (whole)
            m_cache.fill(Qt::transparent);
        QPainter image(&m_cache);
        image.setRenderHint(QPainter::Antialiasing);
        if (!whole) {
            // Only the part that changed is drawn again (the scene leaves out
            // what lies outside the clip).
            const QRect part = QTransform::fromScale(dpr, dpr).mapRect(*m_staleArea).toAlignedRect().adjusted(-1, -1, 1, 1) & m_cache.rect();
            const QRectF logical(QPointF(part.topLeft()) / dpr, QSizeF(part.size()) / dpr);
            image.setClipRect(logical);
            image.setCompositionMode(QPainter::CompositionMode_Source);
            image.fillRect(logical, Qt::transparent);
            image.setCompositionMode(QPainter::CompositionMode_SourceOver);
        }
        m_scene->draw(image, QRectF(QPointF(0, 0), inner.size()), morvi::riv::Fit::Cover);
        m_cacheStale = false;
        m_staleArea.reset();
    }
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setTransform(upright());
    QBrush texture(m_cache);
    texture.setTransform(QTransform::fromTranslate(inner.left(), inner.top()));
    p.setPen(Qt::NoPen);
    p.setBrush(texture);
    p.drawRoundedRect(inner, 10, 10);
}
