#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QMargins>

#include <functional>
#include <optional>

struct TextStyle {
    QFont font;
    QColor colour;
};

// The application's text button: corner radius 3, text centred. Enabled
// exactly when it has a press callback; without a text style its text is 12
// units, medium, white, and grey while disabled.
class ClientButton : public QAbstractButton {
    Q_OBJECT
public:
    ClientButton(QString text, std::function<void()> onPressed, QColor background, std::optional<TextStyle> textStyle = std::nullopt,
                 std::optional<QMargins> padding = std::nullopt, bool darkDisabledBackground = false, QWidget *parent = nullptr);

    void setOnPressed(std::function<void()> onPressed);
    void setBackground(QColor background);
    QColor textColour() const;
    QColor backgroundColour() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont font() const;
    std::function<void()> m_onPressed;
    QColor m_background;
    std::optional<TextStyle> m_textStyle;
    QMargins m_padding;
    bool m_darkDisabledBackground;
};
