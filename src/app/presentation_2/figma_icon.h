#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

#include <functional>

// An icon of the application's raster set: the image asset
// "assets/images/app_icon/" + name + ".png" drawn at the given size.
class FigmaIcon : public QWidget {
    Q_OBJECT
public:
    FigmaIcon(QString name, int height, int width, QWidget *parent = nullptr);

    const QString &name() const { return m_name; }
    // The decoded asset (shared by every icon of that name), or a null image.
    static QImage image(const QString &name);
    static QString assetPath(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
};

// A 32 x 32 tappable box around a FigmaIcon, highlighted while the pointer is
// over it, with a tooltip looked up by the icon name.
class FigmaIconWithGesture : public QWidget {
    Q_OBJECT
public:
    FigmaIconWithGesture(QString name, int size, std::function<void()> onTap, QWidget *parent = nullptr);

    // The tooltip of an icon name; empty for names outside the table.
    static QString tooltipFor(const QString &name);
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    FigmaIcon *m_icon;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
};
