#pragma once

#include <QPixmap>
#include <QWidget>

#include <optional>

// The product logo in one tint colour: the inline form (mark and name) or the
// mark alone. Without width and height it fills the space it gets, keeping
// its proportions; otherwise it is fitted to the width (or to the height
// when only that is given).
class MorviLogo : public QWidget {
    Q_OBJECT
public:
    explicit MorviLogo(std::optional<int> width = std::nullopt, std::optional<int> height = std::nullopt, bool isInline = false,
                       QWidget *parent = nullptr);

    bool isInline() const { return m_inline; }
    // Where the picture is drawn inside the widget.
    QRect pictureRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF intrinsicSize() const;

    std::optional<int> m_width;
    std::optional<int> m_height;
    bool m_inline;
    QPixmap m_cached;
};
