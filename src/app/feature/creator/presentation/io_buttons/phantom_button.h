#pragma once

#include "async/broadcast.h"

#include <QColor>
#include <QWidget>

#include <functional>

class CreatorBloc;
class QTimer;

// Colours of the 48V face: red while phantom power is on, white while off.
struct PhantomButtonStyles {
    static QColor textColour(bool isOn);
    static QColor borderColour(bool isOn);
};

// The "48V" switch face. Taps act only while enabled.
class PhantomButtonMain : public QWidget {
    Q_OBJECT
public:
    PhantomButtonMain(bool isEnabled, bool isOn, std::function<void()> onTap, QString key, QWidget *parent = nullptr);
    bool isOn() const { return m_isOn; }
    void setAction(std::function<void()> onTap, const QString &key)
    {
        m_onTap = std::move(onTap);
        setObjectName(key);
    }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    bool m_isEnabled;
    bool m_isOn;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// A "48V" face with a sweeping sheen, laid over the switch while the host
// changes phantom power; it swallows taps.
class PhantomButtonLoading : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "creator_phantom_48v_loading";
    explicit PhantomButtonLoading(QWidget *parent = nullptr);
    // 0..1: where the sheen is.
    double phase() const { return m_phase; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *m_timer;
    double m_phase = 0;
};

// The 48V switch of one column, rebuilt from each creator state: nothing
// (and no space) while the path has no phantom power, else the switch, with
// the sheen over it while loading.
class PhantomButton : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize fixedSize{70, 28};
    PhantomButton(int column, CreatorBloc &bloc, QWidget *parent = nullptr);

    PhantomButtonMain *main() const { return m_main; }
    PhantomButtonLoading *loading() const { return m_loading; }
    // The path moved to another column: the switch acts on that one now.
    void setColumn(int column);

private:
    void rebuild();
    // What a tap on the face sends, for this column.
    std::function<void()> muteAction(bool on) const;

    int m_column;
    CreatorBloc &m_bloc;
    PhantomButtonMain *m_main = nullptr;
    PhantomButtonLoading *m_loading = nullptr;
    morvi::Subscription m_stateSub;
};
