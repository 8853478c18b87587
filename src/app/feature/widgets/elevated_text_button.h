#pragma once

#include <QAbstractButton>

#include <functional>

namespace widgets {

// The gang setup's "Add Modules to Gang" button: 156 x 28, corner radius 3,
// white text while it has a callback and grey without one (then disabled).
class ElevatedTextButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit ElevatedTextButton(std::function<void()> onPressed, QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    QColor textColour() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onPressed;
};

}  // namespace widgets
