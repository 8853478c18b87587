#pragma once

#include "libmorvi/domain/meter_values.h"
#include "async/broadcast.h"
#include "async/frame_clock.h"
#include "feature/widgets/listen_while_seen.h"
#include "feature/widgets/still_backdrop.h"

#include <QMap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace morvi::riv {
class File;
class Scene;
}  // namespace morvi::riv

using MeteringStream = morvi::Broadcast<MeterValues>;

// Reads a meter's level keys from the module's metering stream and writes
// them into the animation's "Value" input (the side's own key before the
// module's). Until that input exists, level messages are ignored. Colour messages of the meter's channel are kept and
// forgotten 3 s after the last one. It listens while `view` can be seen only:
// seen again, it takes what it missed from `latest`.
class CreatorModuleMeterStreamHandler {
public:
    CreatorModuleMeterStreamHandler(MeteringStream &stream, const QWidget *view, QString side, int slotNumber,
                                    std::function<void(double)> onLevel);
    ~CreatorModuleMeterStreamHandler();

    void initialize();
    void dispose();
    // The animation's input is ready.
    void setInput(morvi::riv::Scene *scene) { input = scene; }
    void setLatest(std::function<MeterValues()> latest);
    // The view was shown or painted.
    void seen() { m_listen.seen(); }
    bool isAway() const { return m_listen.isAway(); }

    std::optional<quint32> colour() const { return m_colour; }
    static std::chrono::milliseconds &colourTimeout();

    MeteringStream &stream;
    QString side;
    int slotNumber;
    std::function<void(double)> onLevel;
    morvi::riv::Scene *input = nullptr;

private:
    void _handleMeterUpdate(const MeterValues &message);
    bool isLeft() const { return m_isLeft; }

    bool m_isLeft;
    std::optional<quint32> m_colour;
    morvi::IdleTimer m_colourIdle;
    std::function<MeterValues()> m_latest;
    ListenWhileSeen<MeterValues> m_listen;
};

// The meter's animation: the metering file's default artboard and state
// machine, covering its 5 x 58 box. Draws nothing when it could not be made.
// It paints all of its box, what lies under and over it included
// (StillBackdrop), so a level repaints it alone; while a glow pulses under
// it, it paints the ordinary way.
class CreatorModuleMeterRive : public QWidget {
    Q_OBJECT
public:
    CreatorModuleMeterRive(std::shared_ptr<const morvi::riv::File> meteringFile, std::function<void(morvi::riv::Scene *)> onInputLoaded,
                           QWidget *parent = nullptr);
    ~CreatorModuleMeterRive() override;

    bool hasError() const { return m_hasError; }
    morvi::riv::Scene *controller() const { return m_controller.get(); }
    // The input moved: the next frame advances the animation and redraws
    // this box only, if what it shows changed.
    void valueChanged();
    // A glow pulses under it from now on, or no longer.
    void setOverGlow(bool glow);
    // What lies under or over it changed.
    void forgetBackdrop();
    // The parent that paints all of its box (the tile's face).
    void setBackdropRoot(QWidget *root) { m_backdrop.setRoot(root); }
    // Called after each show and paint.
    void setOnSeen(std::function<void()> onSeen) { m_onSeen = std::move(onSeen); }
    const StillBackdrop &backdrop() const { return m_backdrop; }

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void _setupController();
    void onFrame(double seconds);

    std::shared_ptr<const morvi::riv::File> m_file;
    std::function<void(morvi::riv::Scene *)> m_onInputLoaded;
    std::function<void()> m_onSeen;
    std::unique_ptr<morvi::riv::Scene> m_controller;
    bool m_hasError = false;
    morvi::FrameRequest m_frame;
    StillBackdrop m_backdrop{this};
};

// The red glow around a meter at its alert point: the blur swings between 2
// and 8, one step per tick. It sits under the meter inside the meter's box;
// what reaches past that box is drawn by a spill layer over the tile, in the
// scrolled content that holds it, so the box does not cut the glow off.
class CreatorModuleMeterPulsingShadow : public QWidget {
    Q_OBJECT
public:
    // `meter` is the box the glow surrounds; `parent` the box it lies in.
    CreatorModuleMeterPulsingShadow(QWidget *meter, QWidget *parent);
    ~CreatorModuleMeterPulsingShadow() override;

    static std::chrono::milliseconds &tick();
    double blurRadius() const { return m_blurRadius; }
    bool isRunning() const { return _timer.isActive(); }
    // The child box the glow surrounds, in this widget's coordinates.
    static constexpr int outset = 12;
    // Follows the meter after it or a box around it moved.
    void place();
    QWidget *spill() const { return m_spill; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class CreatorModuleMeterGlowSpill;
    void _startPulsingEffect();
    void makeSpill();
    void paintGlow(QPainter &p, QRectF box) const;

    QPointer<QWidget> m_meter;
    QPointer<QWidget> m_spill;
    QTimer _timer;
    double m_blurRadius = 0;
    bool m_isGrowing = true;
};

// One level meter: the animation in a 5 x 58 box and, exactly at the alert
// point, the glow. An accessibility node "creator_meter_value" whose
// description is the level with two decimals. A level repaints this meter
// only.
class CreatorModuleMeter : public QWidget {
    Q_OBJECT
public:
    CreatorModuleMeter(QString side, double alertPoint, int slotNumber, std::shared_ptr<const morvi::riv::File> meteringFile,
                       MeteringStream &meteringStream, QWidget *parent = nullptr);
    ~CreatorModuleMeter() override;

    static constexpr int barWidth = 5;
    static constexpr int barHeight = 58;

    double level() const { return m_level; }
    // Its accessibility description, read when asked for.
    QString levelText() const { return QString::number(m_level, 'f', 2); }
    CreatorModuleMeterPulsingShadow *glow() const { return m_glow; }
    CreatorModuleMeterRive *bar() const { return m_rive; }
    const CreatorModuleMeterStreamHandler &streamHandler() const { return *_streamHandler; }
    // Where the meter takes the levels it missed while out of sight.
    void setLatest(std::function<MeterValues()> latest) { _streamHandler->setLatest(std::move(latest)); }
    // The glow shows at the alert point only, compared as float32 (the device
    // sends float32 levels).
    static bool isAtAlert(double level, double alertPoint);
    // Where the glow goes in the parent's coordinates.
    void placeGlow();

protected:
    void moveEvent(QMoveEvent *) override;

private:
    void _handleInputLoaded(morvi::riv::Scene *input);
    void setLevel(double level);

    QString m_side;
    double m_alertPoint;
    int m_slotNumber;
    double m_level = 0.0;
    CreatorModuleMeterRive *m_rive = nullptr;
    QPointer<CreatorModuleMeterPulsingShadow> m_glow;
    std::unique_ptr<CreatorModuleMeterStreamHandler> _streamHandler;
};

// A transparent box 66 high and `width` wide with the meter at its left
// ("Left") or right edge, 4 px in, and the "0" mark facing the tile's middle.
class CreatorModuleMeterContainer : public QWidget {
    Q_OBJECT
public:
    CreatorModuleMeterContainer(QString side, double width, double alertPoint, int slotNumber,
                                std::shared_ptr<const morvi::riv::File> meteringFile, MeteringStream &meteringStream,
                                QWidget *parent = nullptr);
    CreatorModuleMeter *meter() const { return m_meter; }
    // Where the bar lies in a container of this side and width.
    static QRect barRect(const QString &side, double width);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_side;
    CreatorModuleMeter *m_meter;
};
