#pragma once

#include "feature/host/domain/bus.h"
#include "feature/module/application/module_bloc.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class ModuleDialogCreator;

// The frame of a popup with a pointer at its top edge.
// With pointerBelow the outline is mirrored: the pointer at the bottom edge.
class PointedDialog {
public:
    static QPainterPath outline(QSizeF size, double pointerX, bool pointerBelow = false);
    static void paint(QPainter &painter, QSizeF size, double pointerX, QColor background, QColor border, bool pointerBelow = false);
};

// One cell of a GenericButtonList.
class _ItemButton : public QWidget {
    Q_OBJECT
public:
    _ItemButton(std::function<void()> onTap, QColor color, QWidget *label, bool isSelected, bool isBus, QWidget *parent = nullptr);
    bool isHovered() const { return m_hovered; }
    bool isSelected() const { return m_selected; }
    QColor borderColor() const;

protected:
    void paintEvent(QPaintEvent *) override;
    void enterEvent(QEnterEvent *) override;
    void leaveEvent(QEvent *) override;
    void mousePressEvent(QMouseEvent *) override;
    void mouseReleaseEvent(QMouseEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    std::function<void()> m_onTap;
    QColor m_color;
    QWidget *m_label;
    bool m_selected;
    bool m_isBus;
    bool m_hovered = false;
    bool m_pressed = false;
};

// One row of equal cells, 40 high, 5 apart.
template<typename T>
class GenericButtonList : public QWidget {
public:
    struct Config {
        QList<T> items;
        double width = 0;
        std::function<void(int)> onSelected;
        std::function<QWidget *(const T &, QWidget *parent)> labelBuilder;
        std::function<QColor(const T &)> color;
        std::function<bool(const T &, int)> isSelected;
        bool isBus = false;
    };
    explicit GenericButtonList(Config config, QWidget *parent = nullptr) : QWidget(parent), m_config(std::move(config))
    {
        setFixedSize(int(std::ceil(m_config.width)), 40);
        for (int i = 0; i < m_config.items.size(); ++i) {
            const T &item = m_config.items[i];
            auto on = m_config.onSelected;
            auto *cell = new _ItemButton(
                [on, i] {
                    if (on)
                        on(i);
                },
                m_config.color(item), m_config.labelBuilder(item, nullptr), m_config.isSelected(item, i), m_config.isBus, this);
            m_cells << cell;
        }
        relayout();
    }
    QList<_ItemButton *> cells() const { return m_cells; }

protected:
    void resizeEvent(QResizeEvent *) override { relayout(); }

private:
    void relayout()
    {
        const int n = int(m_cells.size());
        if (n == 0)
            return;
        const double w = (width() - 5.0 * (n - 1)) / n;
        for (int i = 0; i < n; ++i)
            m_cells[i]->setGeometry(QRectF(i * (w + 5), 0, w, 40).toRect());
    }
    Config m_config;
    QList<_ItemButton *> m_cells;
};

// The popup under "Side Chain": the host's output busses that carry a path,
// and for a module with two side-chain inputs the input ("L" or "R") first.
class SideChainSelectionDialog : public QWidget {
    Q_OBJECT
public:
    struct Config {
        QPoint anchor;  // screen position of the button
        DeviceUrl hostUrl;
        DeviceUrl deviceUrl;
        QPointer<QWidget> parentContext;  // the button: the popup stays under it
        int busNumber = 0;
        int secondBusNumber = 0;
        bool canDualSideChain = false;
    };
    // The bloc and the creator must outlive the popup.
    SideChainSelectionDialog(Config config, ModuleBloc &bloc, ModuleDialogCreator &creator, QWidget *parent = nullptr);

    const QList<Bus> &busses() const { return m_busses; }
    double bussesWidth() const { return m_busses.size() * 40.0 + std::max<qsizetype>(0, m_busses.size() - 1) * 4.0; }
    // W: the content width; the popup is W + 1 wide.
    double contentWidth() const { return std::max(bussesWidth(), 175.0) + (m_config.canDualSideChain ? 105 : 0); }
    int selectedSlot() const { return m_selectedSlot; }
    int selectedBusNumber() const { return m_selectedSlot == 1 ? m_config.secondBusNumber : m_config.busNumber; }
    QPoint anchorPosition() const { return m_anchor; }
    // Top-left of the popup in screen coordinates.
    QPoint popupPosition() const;
    // Top-left of the popup in the coordinates of the area it is shown over:
    // under the button, or above it, pointing down, when only there it fits.
    QPoint positionIn(const QWidget &area) const;
    bool opensAbove(const QWidget &area) const;
    bool isAbove() const { return m_above; }

    void onBusItemSelected(int index);
    void updateButtonPosition();

    // Called when the popup should close (the host closes it).
    std::function<void()> onClose;

protected:
    void paintEvent(QPaintEvent *) override;
    void showEvent(QShowEvent *) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void rebuild();
    void place();
    void laterUpdateButtonPosition();

    Config m_config;
    ModuleBloc &m_bloc;
    ModuleDialogCreator &m_creator;
    QList<Bus> m_busses;
    int m_selectedSlot = 0;
    QPoint m_anchor;
    QWidget *m_content = nullptr;
    QPointer<QWidget> m_watchedWindow;
    bool m_above = false;
};
