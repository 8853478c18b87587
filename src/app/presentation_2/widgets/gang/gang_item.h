#pragma once

#include <QImage>
#include <QWidget>

#include <functional>

// A gang's tile: its faceplate on black inside a 3-pixel border of the gang
// colour, with "Gang 001" and the type's name under it. A click runs onTap.
class GangItem : public QWidget {
    Q_OBJECT
public:
    static constexpr QSize kTile{69, 50};
    static constexpr int kBorder = 3;

    // number: the 1-based position shown in the title; faceplate: the
    // picture (the shared decoded one), null for none.
    GangItem(QImage faceplate, quint32 color, int number, QString typeName, std::function<void()> onTap, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    QString typeName() const { return m_typeName; }
    quint32 color() const { return m_color; }
    QSize sizeHint() const override;

    // "Gang " and the number with at least 3 digits.
    static QString titleFor(int number);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    QImage m_faceplate;
    quint32 m_color;
    QString m_title;
    QString m_typeName;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};
