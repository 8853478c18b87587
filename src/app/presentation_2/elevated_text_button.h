#pragma once

#include <QAbstractButton>
#include <QColor>

#include <functional>

namespace kit {

// The shell kit's flat raised button: no inner padding, no elevation, the
// same background enabled and disabled, 12-unit white text (light grey while
// disabled). Enabled exactly when it has a press callback.
class ElevatedTextButton : public QAbstractButton {
    Q_OBJECT
public:
    ElevatedTextButton(std::function<void()> onPressed, QColor background, QString text, QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    QColor textColour() const;
    QColor backgroundColour() const { return m_background; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::function<void()> m_onPressed;
    QColor m_background;
};

}  // namespace kit
