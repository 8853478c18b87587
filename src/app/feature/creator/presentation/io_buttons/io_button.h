#pragma once

#include "feature/creator/presentation/io_buttons/io_button_utils.h"

#include <QLabel>
#include <QWidget>

class CreatorBloc;
class PhantomButton;

namespace creator_io {
inline constexpr QSize buttonSize{180, 40};
inline constexpr QRgb background = 0xFF323232;
inline constexpr QRgb text = 0xFFFFFFFF;
inline constexpr QRgb hostTag = 0xFF05D3FF;
inline constexpr double hoveredOpacity = 0.8;
// Object names of the texts inside a button, for tests and automation.
inline constexpr const char *hostTagKey = "io_button_host_tag";
inline constexpr const char *textKey = "io_button_text";
inline constexpr const char *busKey = "io_button_bus";
// "H" and the host number.
QString hostTagText(int hostNumber);
// "BUS " and the bus number.
QString busText(int number);
}  // namespace creator_io

// "SELECT INPUT" / "SELECT OUTPUT", or for an output with a bus but no port
// the host tag and the bus.
class IOButtonEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit IOButtonEmptyState(const IOButtonData &data, QWidget *parent = nullptr);
};

// The host tag and "IN:" with the port (or the input bus instead), and the
// 48V switch at the right end when the path reads no bus.
class IOButtonInputDisplay : public QWidget {
    Q_OBJECT
public:
    IOButtonInputDisplay(const IOButtonData &data, CreatorBloc &bloc, QWidget *parent = nullptr);
    PhantomButton *phantomButton() const { return m_phantom; }

private:
    PhantomButton *m_phantom = nullptr;
};

// The host tag and "OUT:" with the port; the output bus at the right.
class IOButtonOutputDisplay : public QWidget {
    Q_OBJECT
public:
    explicit IOButtonOutputDisplay(const IOButtonData &data, QWidget *parent = nullptr);
};

// Picks the part that fits the button's data.
class IOButtonContent : public QWidget {
    Q_OBJECT
public:
    IOButtonContent(const IOButtonData &data, CreatorBloc &bloc, QWidget *parent = nullptr);
    QWidget *part() const { return m_part; }
    void setColumn(int column);
    // Shows new data: the part's texts and colours change in place where
    // the data needs the same pieces, else a fitting part replaces it.
    void setData(const IOButtonData &data);

private:
    QWidget *makePart(const IOButtonData &data);

    CreatorBloc &m_bloc;
    int m_pieces;
    QWidget *m_part;
};

// The input or output button of one creator column: shows the path's port,
// bus and host; a tap opens the path dialog of the column.
class IOButton : public QWidget {
    Q_OBJECT
public:
    IOButton(IOButtonData data, CreatorBloc &bloc, QWidget *parent = nullptr);

    const IOButtonData &data() const { return m_data; }
    // The path moved to another column; what the button shows is the same.
    void setColumn(int column, const UiKey &key);
    // Shows another path's data (column and key included) without being made
    // again.
    void setData(const IOButtonData &data);
    // Which pieces (texts, bus, switch) a button of this data is made of:
    // buttons alike in this change their texts and colours in place.
    static int piecesOf(const IOButtonData &data);
    bool isHovered() const { return m_hovered; }
    IOButtonContent *content() const { return m_content; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void setHovered(bool hovered);

    IOButtonData m_data;
    CreatorBloc &m_bloc;
    IOButtonContent *m_content;
    bool m_hovered = false;
    bool m_pressed = false;
};
