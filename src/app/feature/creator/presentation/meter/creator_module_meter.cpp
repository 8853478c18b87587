/*
 * Shows one side of a module's level as an animated bar, with a pulsing red glow behind it at the
 * alert level. The stream handler picks its level out of each meter map, writes it to the scene's
 * "Value" input and passes it to setLevel, which adds or removes the glow and asks for a frame.
 * The Rive widget owns the scene and advances it on frames; the handler only borrows it. The
 * handler must be made first, because the Rive widget's constructor already hands over the scene.
 */
#include "feature/creator/presentation/meter/creator_module_meter.h"

#include "core/log/log.h"
#include "core/services/key_service/key_groups.h"
#include "feature/widgets/can_be_seen.h"
#include "feature/widgets/pulled_accessible_description.h"
#include "riv/riv_scene.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>

#include <exception>

namespace {
constexpr int levelLeft = 0x1000;
constexpr int levelRight = 0x1001;
// The literal does not fit a signed int, so the cast turns it into a negative key with the same
// bits. Unlike the left and right keys, it is looked up without adding the slot number.
constexpr int levelModule = int(0xEEEEEEEE);
constexpr int colourLeft = 0x1100;
constexpr int colourRight = 0x1101;
constexpr int colourModule = int(0xFFFFFFFF);
}  // namespace

// ---- CreatorModuleMeterStreamHandler ----------------------------------------

CreatorModuleMeterStreamHandler::CreatorModuleMeterStreamHandler(MeteringStream &stream, const QWidget *view, QString side,
                                                                 int slotNumber, std::function<void(double)> onLevel)
    : stream(stream), side(std::move(side)), slotNumber(slotNumber), onLevel(std::move(onLevel)),
      m_isLeft(this->side == QStringLiteral("Left")), m_colourIdle([this] { m_colour.reset(); }),
      m_listen(view, [this](const MeterValues &m) { _handleMeterUpdate(m); })
{
}

CreatorModuleMeterStreamHandler::~CreatorModuleMeterStreamHandler()
{
    dispose();
}

std::chrono::milliseconds &CreatorModuleMeterStreamHandler::colourTimeout()
{
    // Returned by reference, so a caller can change the time for every handler at once; it is read
    // again at each colour that arrives.
    static std::chrono::milliseconds t{3000};
    return t;
}

void CreatorModuleMeterStreamHandler::initialize()
{
    // m_latest is still empty here unless setLatest ran before; setLatest repeats this call to
    // pass its source on.
    m_listen.setWanted(stream, true, m_latest);
}

void CreatorModuleMeterStreamHandler::setLatest(std::function<MeterValues()> latest)
{
    m_latest = std::move(latest);
    m_listen.setWanted(stream, true, m_latest);
}

// Runs twice when a meter is destroyed, once from the meter and once from the handler's own
// destructor, so it must stay repeatable.
void CreatorModuleMeterStreamHandler::dispose()
{
    m_listen.stop();
    m_colourIdle.stop();
}

void CreatorModuleMeterStreamHandler::_handleMeterUpdate(const MeterValues &message)
{
    // A map holds the latest value of each object that changed; the side's
    // own object goes before the module's.
    const auto pick = [&message](int own, int module) {
        auto it = message.constFind(own);
        return it != message.cend() ? it : message.constFind(module);
    };
    // For slot 3 the left key is 0x1003 and the right key 0x1004, which is also the left key of
    // slot 4.
    const int levelKey = slotNumber + (isLeft() ? levelLeft : levelRight);
    const int colourKey = slotNumber + (isLeft() ? colourLeft : colourRight);
    // Without a scene input the level is dropped whole: onLevel is not called either, so the glow
    // does not react.
    if (const auto level = pick(levelKey, levelModule); level != message.cend() && input) {
        // The scene gets the value before onLevel runs, because onLevel leads to the frame request
        // and that frame has to find the new value.
        input->setNumber(QStringLiteral("Value"), *level);
        if (onLevel)
            onLevel(*level);
    }
    // The value is cast through 64 bits, so a negative one and one past the signed 32-bit range
    // both keep their low 32 bits.
    if (const auto colour = pick(colourKey, colourModule); colour != message.cend()) {
        // Kept for whoever draws it; nothing in the creator does yet.
        m_colour = quint32(qint64(*colour));
        m_colourIdle.touch(colourTimeout());
    }
}

// ---- CreatorModuleMeterRive -------------------------------------------------

CreatorModuleMeterRive::CreatorModuleMeterRive(std::shared_ptr<const morvi::riv::File> meteringFile,
                                               std::function<void(morvi::riv::Scene *)> onInputLoaded, QWidget *parent)
    : QWidget(parent), m_file(std::move(meteringFile)), m_onInputLoaded(std::move(onInputLoaded)),
      m_frame([this](double seconds) { onFrame(seconds); }, [this] { return canBeSeen(this); })
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    _setupController();
}

void CreatorModuleMeterRive::setOverGlow(bool glow)
{
    m_backdrop.setActive(!glow);
}

void CreatorModuleMeterRive::forgetBackdrop()
{
    m_backdrop.forget();
    update();
}

CreatorModuleMeterRive::~CreatorModuleMeterRive()
{
    m_controller.reset();
}

void CreatorModuleMeterRive::_setupController()
{
    m_controller.reset();
    try {
        QString reason;
        auto scene = morvi::riv::createScene(m_file, QString(), QString(), &reason);
        // A missing scene is thrown so that it ends in the same catch as any other failure:
        // m_hasError is set, no scene is kept, and paintEvent then draws the backdrop alone.
        if (!scene)
            throw std::runtime_error(reason.isEmpty() ? std::string("no metering animation") : reason.toStdString());
        m_controller = std::move(scene);
        // Advancing by zero seconds applies the scene's start state without moving its time.
        m_controller->advance(0);
        // A scene without this input is still kept and drawn, but the callback is not run, so no
        // levels reach it.
        if (!m_controller->inputNames().contains(QStringLiteral("Value")) || !m_controller->number(QStringLiteral("Value"))) {
            Log::w(QStringLiteral("CreatorModuleMeterRive: \"Value\" NumberInput not found in state machine."));
        } else if (m_onInputLoaded) {
            m_onInputLoaded(m_controller.get());
        }
    } catch (const std::exception &e) {
        m_hasError = true;
        m_controller.reset();
        Log::e(QStringLiteral("CreatorModuleMeterRive._setupController Error: %1").arg(QString::fromUtf8(e.what())),
               QStringLiteral("stack trace unavailable"));
    }
    update();
}

void CreatorModuleMeterRive::valueChanged()
{
    // Behind (found out of sight), it waits for its show or paint event
    // instead of looking at its parents again on every level.
    if (m_controller && !m_frame.isBehind())
        m_frame.request();
}

void CreatorModuleMeterRive::onFrame(double seconds)
{
    if (!m_controller)
        return;
    // Repainting and asking for frames are decided apart: a repaint needs a change in the picture,
    // the next frame needs a scene still in motion. A bar at rest therefore stops asking for
    // frames until valueChanged starts it again.
    const bool moving = m_controller->advance(seconds);
    if (m_controller->takeChanged())
        update();
    if (moving)
        m_frame.request();
}

void CreatorModuleMeterRive::showEvent(QShowEvent *)
{
    m_frame.resume();
    if (m_onSeen)
        m_onSeen();
}

void CreatorModuleMeterRive::hideEvent(QHideEvent *)
{
    m_frame.suspend();
}

void CreatorModuleMeterRive::paintEvent(QPaintEvent *)
{
    m_backdrop.prepare();
    QPainter p(this);
    m_backdrop.paintUnder(p);
    if (!m_hasError && m_controller) {
        m_frame.resume();  // what came while out of view shows on the next frame
        // The rounded clip is meant for the scene alone; restore lifts it before paintOver draws.
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        p.setClipPath(clip);
        m_controller->draw(p, QRectF(rect()), morvi::riv::Fit::Cover);
        p.restore();
    }
    m_backdrop.paintOver(p);
    // The painter is closed before the callback runs, so no painting on this widget is open while
    // outside code runs.
    p.end();
    if (m_onSeen)
        m_onSeen();
}

// ---- CreatorModuleMeterPulsingShadow ----------------------------------------

// Draws the part of a glow that lies outside the box its meter sits in.
class CreatorModuleMeterGlowSpill : public QWidget {
public:
    CreatorModuleMeterGlowSpill(CreatorModuleMeterPulsingShadow &glow, QWidget *parent) : QWidget(parent), m_glow(glow)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The glow widget is a child of this box and gets clipped to it. The spill therefore
        // paints only outside the box; if both painted inside, the translucent red would add up
        // there.
        QWidget *inner = m_glow.parentWidget();
        if (!inner || !m_glow.m_meter)
            return;
        QPainter p(this);
        QRegion outside(rect());
        // mapTo needs an ancestor as its target, and the box is not one of the spill's. Both
        // corners are mapped to the shared window, and their difference is the position within the
        // spill. The meter's position below is found the same way.
        outside -= QRect(inner->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0)), inner->size());
        p.setClipRegion(outside);
        const QPoint meterAt = m_glow.m_meter->mapTo(window(), QPoint(0, 0)) - mapTo(window(), QPoint(0, 0));
        m_glow.paintGlow(p, QRectF(QRect(meterAt, m_glow.m_meter->size())));
    }

private:
    CreatorModuleMeterPulsingShadow &m_glow;
};

CreatorModuleMeterPulsingShadow::CreatorModuleMeterPulsingShadow(QWidget *meter, QWidget *parent) : QWidget(parent), m_meter(meter)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    makeSpill();
    _startPulsingEffect();
}

CreatorModuleMeterPulsingShadow::~CreatorModuleMeterPulsingShadow()
{
    _timer.stop();
    // The spill is a child of the host, not of the glow, so Qt would not delete it along with the
    // glow, and it would go on painting through a dead reference.
    delete m_spill;
}

std::chrono::milliseconds &CreatorModuleMeterPulsingShadow::tick()
{
    static std::chrono::milliseconds t{100};
    return t;
}

void CreatorModuleMeterPulsingShadow::_startPulsingEffect()
{
    // The interval is read once for each glow; a changed tick() acts only on glows made
    // afterwards.
    _timer.setInterval(tick());
    connect(&_timer, &QTimer::timeout, this, [this] {
        // Once under way the blur swings between 2 and 8, six ticks up and six down, which makes
        // 1.2 s a pulse at 100 ms a tick.
        if (m_isGrowing) {
            m_blurRadius += 1;
            if (m_blurRadius >= 8)
                m_isGrowing = false;
        } else {
            m_blurRadius -= 1;
            if (m_blurRadius <= 2)
                m_isGrowing = true;
        }
        update();
        // The two widgets paint different parts of one glow from the same blur radius, so they
        // must be repainted together or the edge of the box would show.
        if (m_spill)
            m_spill->update();
    });
    _timer.start();
}

void CreatorModuleMeterPulsingShadow::makeSpill()
{
    QWidget *inner = parentWidget();
    if (!inner || !m_meter)
        return;
    // The host is the scrolled content holding the tile (its viewport clips
    // the glow, as it clips the tiles), else the window.
    QWidget *host = inner->window();
    QWidget *branch = inner;
    for (QWidget *w = inner; w && !w->isWindow(); w = w->parentWidget()) {
        QWidget *up = w->parentWidget();
        // The parent must be the area's own viewport: a scroll area has other children too, such
        // as those that hold its scroll bars, and widgets under them do not scroll.
        if (up && up->parentWidget() && qobject_cast<QAbstractScrollArea *>(up->parentWidget()) &&
            static_cast<QAbstractScrollArea *>(up->parentWidget())->viewport() == up) {
            host = w;
            break;
        }
    }
    if (host == inner)
        return;  // nothing around the box to spill into
    // Ends with branch as the host's direct child that contains the box. Each widget on the way is
    // watched, because moving any of them shifts the meter within the host without a move event
    // for the glow itself.
    for (QWidget *w = inner; w && w != host; w = w->parentWidget()) {
        branch = w;
        w->installEventFilter(this);
    }
    m_spill = new CreatorModuleMeterGlowSpill(*this, host);
    // Over its own tile, under the tiles laid after it.
    const auto siblings = host->children();
    QWidget *above = nullptr;
    // A parent's child list runs from bottom to top and the new spill stands at its end. The first
    // widget found after branch is the lowest one that has to cover the spill.
    for (int i = int(siblings.indexOf(branch)) + 1; i < siblings.size() && !above; ++i)
        if (auto *w = qobject_cast<QWidget *>(siblings[i]); w && w != m_spill)
            above = w;
    if (above)
        m_spill->stackUnder(above);
    else
        m_spill->raise();
    place();
}

void CreatorModuleMeterPulsingShadow::place()
{
    if (!m_meter)
        return;
    // The glow reaches 3 pixels of spread and up to 8 of blur past the meter, 11 in all; an outset
    // below that would cut it off.
    const QRect around = QRect(QPoint(0, 0), m_meter->size()).adjusted(-outset, -outset, outset, outset);
    if (parentWidget())
        setGeometry(around.translated(m_meter->mapTo(parentWidget(), QPoint(0, 0))));
    if (m_spill) {
        QWidget *host = m_spill->parentWidget();
        // This is the same rectangle as the glow's, mapped to the host instead, so both widgets
        // paint the glow at one spot.
        m_spill->setGeometry(around.translated(m_meter->mapTo(host, QPoint(0, 0))));
        // The spill lies outside the tile's own widgets and would stay on screen when the tile is
        // hidden, so its visibility is copied from the glow.
        m_spill->setVisible(isVisibleTo(host));
        m_spill->update();
    }
}

bool CreatorModuleMeterPulsingShadow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide: place(); break;
    default: break;
    }
    // The events are only watched: the base call lets them go on to their widget.
    return QWidget::eventFilter(watched, event);
}

void CreatorModuleMeterPulsingShadow::paintGlow(QPainter &p, QRectF box) const
{
    // Red at 40 %, spread 3, blurred by stacking fading rings.
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF spread = box.adjusted(-3, -3, 3, 3);
    // At least one ring keeps the division below from dividing by zero at blur 0; that ring then
    // has no growth and lies on the spread box itself.
    const int rings = std::max(1, int(m_blurRadius));
    for (int i = rings; i >= 1; --i) {
        // The rings go from the widest to the narrowest and their alpha adds up towards the box.
        // With blur 4 there are four rings grown by 4, 3, 2 and 1 pixels, each with alpha int(102
        // / 5) = 20.
        const double grow = i * m_blurRadius / rings;
        p.setBrush(QColor(255, 0, 0, int(102.0 / (rings + 1))));
        p.drawRoundedRect(spread.adjusted(-grow, -grow, grow, grow), 2 + grow, 2 + grow);
    }
    p.setBrush(QColor(255, 0, 0, 102));
    p.drawRoundedRect(spread, 2, 2);
}

void CreatorModuleMeterPulsingShadow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // place() made this widget larger than the meter by outset on each side; taking it off again
    // gives the meter's box.
    paintGlow(p, QRectF(rect()).adjusted(outset, outset, -outset, -outset));
}

// ---- CreatorModuleMeter -----------------------------------------------------

CreatorModuleMeter::CreatorModuleMeter(QString side, double alertPoint, int slotNumber,
                                       std::shared_ptr<const morvi::riv::File> meteringFile, MeteringStream &meteringStream,
                                       QWidget *parent)
    : QWidget(parent), m_side(std::move(side)), m_alertPoint(alertPoint), m_slotNumber(slotNumber)
{
    setObjectName(CreatorGridContentKeyGroup::riveMeter(m_side, m_slotNumber).toString());
    pulled_accessible_description::describe<CreatorModuleMeter, &CreatorModuleMeter::levelText>();
    setAccessibleName(QStringLiteral("creator_meter_value"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(barWidth, barHeight);
    _streamHandler = std::make_unique<CreatorModuleMeterStreamHandler>(meteringStream, this, m_side, m_slotNumber,
                                                                       [this](double v) { setLevel(v); });
    _streamHandler->initialize();
    // The callback runs inside this constructor, before m_rive is assigned, so _handleInputLoaded
    // must not use m_rive.
    m_rive = new CreatorModuleMeterRive(
        std::move(meteringFile), [this](morvi::riv::Scene *s) { _handleInputLoaded(s); }, this);
    m_rive->setGeometry(0, 0, barWidth, barHeight);
    // Out of sight (the Dashboard shown, the grid scrolled) it takes no
    // levels; the levels it missed come on the next turn after it is shown
    // or painted, not inside that event (a level can add the glow widget).
    m_rive->setOnSeen([this] {
        // The callback comes with each paint, so the test keeps a meter that is not away from
        // queueing a call every time. As the call is queued on the meter, Qt drops it if the meter
        // is destroyed first.
        if (_streamHandler->isAway())
            QMetaObject::invokeMethod(this, [this] { _streamHandler->seen(); }, Qt::QueuedConnection);
    });
}

CreatorModuleMeter::~CreatorModuleMeter()
{
    // Levels are stopped before anything is taken down, since one arriving later would reach for
    // the glow and the scene.
    _streamHandler->dispose();
    // The glow is a child of the meter's parent, so it does not go away with the meter.
    delete m_glow;
}

bool CreatorModuleMeter::isAtAlert(double level, double alertPoint)
{
    // Compared as floats, because a level that was once a float differs from the same decimal
    // written as a double: 0.1 comes back as 0.10000000149. This is a test for equality, so a
    // level past the alert point does not count.
    return float(level) == float(alertPoint);
}

void CreatorModuleMeter::_handleInputLoaded(morvi::riv::Scene *input)
{
    _streamHandler->setInput(input);
}

void CreatorModuleMeter::setLevel(double level)
{
    if (level == m_level)
        return;
    m_level = level;
    const bool alert = isAtAlert(m_level, m_alertPoint);
    // The glow is made as a sibling of the meter, because a child would be clipped to the narrow
    // bar; without a parent there is no place for it.
    if (alert && !m_glow && parentWidget()) {
        // Each time it shows again it starts from blur 0.
        m_glow = new CreatorModuleMeterPulsingShadow(this, parentWidget());
        m_glow->show();
        // A new sibling starts on top, so it has to be moved below the bar.
        m_glow->stackUnder(this);
        // The glow's constructor already placed the spill, but the glow was hidden then and the
        // spill was hidden with it. Placing again after show() brings it out.
        m_glow->place();
        m_rive->setOverGlow(true);
    } else if (!alert && m_glow) {
        delete m_glow;
        m_rive->setOverGlow(false);
    }
    m_rive->valueChanged();
}

void CreatorModuleMeter::placeGlow()
{
    if (m_glow)
        m_glow->place();
}

void CreatorModuleMeter::moveEvent(QMoveEvent *)
{
    // As a sibling the glow does not move with the meter, so it has to be placed again here.
    placeGlow();
}

// ---- CreatorModuleMeterContainer --------------------------------------------

CreatorModuleMeterContainer::CreatorModuleMeterContainer(QString side, double width, double alertPoint, int slotNumber,
                                                         std::shared_ptr<const morvi::riv::File> meteringFile,
                                                         MeteringStream &meteringStream, QWidget *parent)
    : QWidget(parent), m_side(std::move(side))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(int(width), 66);
    m_meter = new CreatorModuleMeter(m_side, alertPoint, slotNumber, std::move(meteringFile), meteringStream, this);
    // Only the corner is used, since the meter has already fixed its own size.
    m_meter->move(barRect(m_side, width).topLeft());
}

QRect CreatorModuleMeterContainer::barRect(const QString &side, double width)
{
    const bool left = side == QStringLiteral("Left");
    // Both bars keep 4 pixels from their outer edge; any side other than "Left" counts as right.
    const int x = left ? 4 : int(width) - 4 - CreatorModuleMeter::barWidth;
    // 66 is the container's fixed height, so the bar is centred in it; the two numbers must change
    // together.
    return QRect(x, (66 - CreatorModuleMeter::barHeight) / 2, CreatorModuleMeter::barWidth, CreatorModuleMeter::barHeight);
}

void CreatorModuleMeterContainer::paintEvent(QPaintEvent *)
{
    // The "0" mark beside the meter's top, on the side facing the tile's middle.
    QPainter p(this);
    QFont f = font();
    f.setPixelSize(7);
    p.setFont(f);
    p.setPen(Qt::white);
    const bool left = m_side == QStringLiteral("Left");
    // The boxes mirror each other, 8 pixels from the edge and 40 wide: at width 100 the left one
    // starts at 8 and the right one at 52.
    const QRect box = left ? QRect(8, 20, 40, 10) : QRect(width() - 8 - 40, 20, 40, 10);
    p.drawText(box, (left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop, left ? QStringLiteral(" - 0") : QStringLiteral("0 - "));
}
