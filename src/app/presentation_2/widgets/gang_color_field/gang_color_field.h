#pragma once

#include <QList>
#include <QWidget>

#include <functional>

// One gang colour: a filled 20-pixel circle in a 28-pixel ring, white when
// it is the current colour. A click on another colour runs onTap.
class GangColorButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRing = 28;
    static constexpr int kDot = 20;

    GangColorButton(int colorId, quint32 color, bool selected, std::function<void()> onTap, QWidget *parent = nullptr);
    int colorId() const { return m_colorId; }
    bool isSelected() const { return m_selected; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    int m_colorId;
    quint32 m_color;
    bool m_selected;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// A row of colour buttons, in the order given.
class GangColorField : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        int id;
        quint32 color;
    };
    GangColorField(QList<Entry> entries, int selectedId, std::function<void(int colorId)> onSelect, QWidget *parent = nullptr);
    QList<GangColorButton *> buttons() const { return m_buttons; }

private:
    QList<GangColorButton *> m_buttons;
};
