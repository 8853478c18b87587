#pragma once

#include <QWidget>

#include <optional>

// The gang mark of a module: two links in its gang's colour, 20 pixels.
// Without a colour it takes no room and draws nothing.
class ModuleControlGangIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSize = 20;

    explicit ModuleControlGangIcon(std::optional<quint32> color, QWidget *parent = nullptr);
    std::optional<quint32> color() const { return m_color; }
    void setColor(std::optional<quint32> color);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<quint32> m_color;
};
