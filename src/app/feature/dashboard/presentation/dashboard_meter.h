#pragma once

#include "libmorvi/domain/meter_values.h"
#include "async/broadcast.h"
#include "async/frame_clock.h"
#include "riv/riv_scene.h"

#include <QImage>
#include <QMap>
#include <QPixmap>
#include <QWidget>

#include <memory>
#include <optional>

class QPainter;

namespace morvi::riv {
class File;
}

// A tick label of the meter: the text (8 points) over a small tick mark.
class Indicator : public QWidget {
    Q_OBJECT
public:
    explicit Indicator(QString text, QWidget *parent = nullptr);
    const QString &text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void paintText(QPainter &p) const;

    QString m_text;
    QPixmap m_cache;
};

// The level meter of a column's last module: the module's metering
// animation turned to run along the strip, its "Value" input set from the
// level object's meter values, and ten ticks over it.
class DashboardMeter : public QWidget {
    Q_OBJECT
public:
    static constexpr quint32 levelObject = 0xEEEEEEEEu;
    static const QStringList &tickTexts();

    DashboardMeter(double length, morvi::Broadcast<MeterValues> &meteringStream, std::shared_ptr<const morvi::riv::File> meteringFile,
                   QWidget *parent = nullptr);
    ~DashboardMeter() override;

    // The gap after each tick but the last, for a meter of that length.
    static QList<double> tickGaps(double length);
    // Where the ticks start: 10 from the left, 3 from the top.
    QList<Indicator *> indicators() const { return m_indicators; }
    bool isValueBound() const { return m_scene && m_valueBound; }
    std::optional<double> value() const;
    int paintCount() const { return m_paints; }
    // A frame is asked for (on the shared frame clock).
    bool isAnimating() const { return m_frame.isPending(); }
    // Where the level is drawn; a new level repaints only this.
    QRect levelRect() const;
    // A map of the metering stream, as it arrives: the level object's value
    // is drawn on the next frame if it changed what is shown.
    void onMeterValues(const MeterValues &values);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void showEvent(QShowEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void layoutTicks();
    QTransform upright() const;
    QRectF levelBox() const;
    void onFrame(double seconds);

    double m_length;
    std::unique_ptr<morvi::riv::Scene> m_scene;
    bool m_valueBound = false;
    morvi::Subscription valueInputSubscription;
    QList<Indicator *> m_indicators;
    morvi::FrameRequest m_frame;
    QImage m_cache;  // the animation as last drawn, upright
    bool m_cacheStale = true;  // all of it
    std::optional<QRectF> m_staleArea;  // a part of it, in the image's coordinates
    int m_paints = 0;
};
