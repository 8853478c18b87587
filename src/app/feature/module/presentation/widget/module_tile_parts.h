#pragma once

#include "libmorvi/domain/meter_values.h"
#include "async/broadcast.h"
#include "async/frame_clock.h"
#include "feature/module/domain/module_repository.h"
#include "feature/widgets/listen_while_seen.h"
#include "feature/widgets/still_backdrop.h"

#include <QColor>
#include <QPainterPath>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <optional>

// The nudged outline of a wide tile: rounded corners and a 32 x 6 bump in the
// middle of the bottom edge, where the two slots meet.
class BottomNudgeClipper {
public:
    static QPainterPath path(QSizeF size);
};

// A tile's frame, 78 high: a rounded box, or the nudged outline with the
// content clipped to it.
class BottomNudgeContainer : public QWidget {
    Q_OBJECT
public:
    BottomNudgeContainer(double width, QColor background, std::optional<QColor> borderColor, double borderWidth, bool nudged,
                         QWidget *parent = nullptr);
    bool isNudged() const { return m_nudged; }
    QPainterPath outline() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    QColor m_background;
    std::optional<QColor> m_border;
    double m_borderWidth;
    bool m_nudged;
};

// The black 50 % shade over a placed module, covering the given share of
// the tile from the given side. Hidden while it covers nothing; the meter
// marks under it stay out of its mask and draw their share of the shade
// themselves, so that a colour change repaints the mark alone.
class ModuleOverlayTint : public QWidget {
    Q_OBJECT
public:
    enum class Cover { none, whole, leftHalf, rightHalf };
    explicit ModuleOverlayTint(QWidget *parent = nullptr);
    void setCover(Cover cover);
    Cover cover() const { return m_cover; }
    QRect shadedRect() const;
    void leaveOut(QWidget *mark) { m_mask->leaveOut(mark); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    void paintShade(QPainter &p) const;

    Cover m_cover = Cover::none;
    MaskLeavingOut *m_mask;
};

// The 27 x 19 "SC" badge in a side chain's colour.
class SideChainIndicator : public QWidget {
    Q_OBJECT
public:
    explicit SideChainIndicator(qint64 colorValue, QWidget *parent = nullptr);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
};

// The product mark, plain or tinted.
void paintMorviLogo(QPainter &painter, const QRectF &box, std::optional<QColor> tint);

// The dot or logo of a path label, drawn in the latest metering colour. A
// change asks for one repaint on the next display frame, and only while the
// mark can be seen (shown, not scrolled away). Out of sight, known from a
// hide or from a frame that found it clipped away, a change only notes the
// colour: Qt paints a mark that is shown or scrolled in again, and that paint
// draws the latest colour and marks it in sight. It paints all of its box,
// what lies under and over it included (StillBackdrop), so a colour change
// repaints it alone. Its accessibility
// value ("meterValue", and the description its accessible interface reports)
// is read when asked for, so colour changes send no accessibility events.
class ModuleMeterMark : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString meterValue READ meterValue)
public:
    ModuleMeterMark(bool logo, QWidget *parent);
    void setLogo(bool logo);
    void setColor(std::optional<quint32> color);
    std::optional<quint32> color() const { return m_color; }
    // The current colour's 32-bit ARGB value in decimal, "0" with none.
    QString meterValue() const { return QString::number(m_color.value_or(0)); }
    // Called on every paint: its indicator listens to the meters again.
    void setOnPainted(std::function<void()> onPainted) { m_onPainted = std::move(onPainted); }
    // What lies under or over it changed (the shade over the tile).
    void forgetBackdrop();
    const StillBackdrop &backdrop() const { return m_backdrop; }

protected:
    void paintEvent(QPaintEvent *) override;
    void hideEvent(QHideEvent *) override;

private:
    void onFrame();

    bool m_logo = false;
    bool m_seen = false;  // painted since it was last found out of sight
    std::optional<quint32> m_color;
    std::optional<quint32> m_drawn;
    bool m_everDrawn = false;
    bool m_updateAsked = false;  // until the paint it asked for
    std::function<void()> m_onPainted;
    morvi::FrameRequest m_frame;
    StillBackdrop m_backdrop{this};
};

// One slot's path label with the live metering colour of its slot: a dot and
// the label, or the logo when there is no label. The colour lasts 3 s after
// the last matching metering entry.
class ModulePathLabelIndicator : public QWidget {
    Q_OBJECT
public:
    ModulePathLabelIndicator(ModuleRepositoryPtr repository, QString pathLabel, bool isSecondary, int slotNumber,
                             std::optional<int> hostNumber, QWidget *parent = nullptr);
    ~ModulePathLabelIndicator() override;

    static std::chrono::milliseconds &inactivityTimeout();
    static constexpr QRgb noColor = 0xFF6FBCCC;

    std::optional<quint32> currentColor() const { return m_color; }
    bool isListening() const { return m_listening; }
    ModuleMeterMark *meterMark() const { return m_mark; }
    QString pathLabel() const { return m_pathLabel; }
    void setPathLabel(const QString &label);
    // The host's position changed: the mark's key follows it.
    void setHostNumber(std::optional<int> hostNumber);

private:
    void onMetering(const MeterValues &map);
    void listenToMeters(bool on);
    void refresh();
    void applyWidthRule();

    ModuleRepositoryPtr m_repository;
    QString m_pathLabel;
    bool m_isSecondary;
    int m_slotNumber;
    std::optional<quint32> m_color;
    bool m_listening = true;
    morvi::IdleTimer m_idle;
    ModuleMeterMark *m_mark = nullptr;
    class QLabel *m_label = nullptr;
    morvi::Subscription m_stateSub;
    ListenWhileSeen<MeterValues> m_meters;
};

// The card that follows the pointer while a tile is dragged.
class ModuleWidgetDragFeedback {
public:
    static QPixmap render(const QImage &facePlate, bool isStereo, QSize size);
};
