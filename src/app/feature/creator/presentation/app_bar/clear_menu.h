#pragma once

#include <QWidget>

#include <functional>

class CreatorBloc;
class DialogHost;

// One entry of the clear menu, highlighted under the pointer.
class ClearMenuItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int itemWidth = 200;
    static constexpr int itemHeight = 36;
    ClearMenuItem(QString text, QString key, std::function<void()> onTap, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString m_text;
    std::function<void()> m_onTap;
    bool m_hovered = false;
    bool m_pressed = false;
};

// The raised panel of the two clear choices; each sends its clear to the
// creator and closes the menu.
class ClearMenu : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "creator_clear_menu";
    static constexpr const char *clearSystemKey = "creator_clear_system";
    static constexpr const char *clearSystemLabelKey = "creator_clear_system_label";
    static constexpr int top = 70;
    static constexpr int right = 20;

    explicit ClearMenu(CreatorBloc &bloc, QWidget *parent = nullptr);

    // Opens the menu over context's window, anchored below the app bar at the
    // right, over a transparent barrier; a tap beside it closes it.
    static DialogHost *open(QWidget *context, CreatorBloc &bloc);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void close();
};
