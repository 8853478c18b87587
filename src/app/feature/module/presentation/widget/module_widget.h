#pragma once

#include "feature/module/application/module_bloc.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <tuple>
#include <vector>

class BottomNudgeContainer;
class ModuleOverlayTint;
class ModulePathLabelIndicator;
class QDrag;

struct ModuleWidgetOptions {
    double slotSpacing = 8;
    int slotNumber = 0;
    bool showSlotLabel = true;
    std::optional<int> hostNumber;  // host index + 1
    bool opensModuleDialog = true;
    std::function<void()> onTap;  // replaces opening the dialog
    std::optional<quint32> borderColorValue;
    bool isDraggable = false;
    bool showsPlacementOverlay = false;
};

// A module tile: faceplate picture, host-and-slot tag, path labels with the
// live metering colour, gang border and, in the library, a shade over placed
// modules. Library tiles drag into the creator grid.
class ModuleWidget : public QWidget {
    Q_OBJECT
public:
    // The bloc must outlive the tile.
    ModuleWidget(ModuleBloc &bloc, ModuleWidgetOptions options, QWidget *parent = nullptr);
    ~ModuleWidget() override;

    static constexpr int tileHeight = 78;
    // Runs a drag (QDrag::exec by default); tests replace it.
    static std::function<Qt::DropAction(QDrag *)> &dragRunner();
    // Opens the module dialog for a tile; the module dialog fills it.
    static std::function<void(QWidget *tile, ModuleBloc &bloc)> &dialogOpener();

    bool isWide() const;
    bool isUnlinkedModule() const;
    bool isPlaced() const;
    bool isFullySplit() const;
    bool ignoresInput() const;
    int tileWidth() const;
    ModuleOverlayTint *overlay() const { return m_overlay; }
    const ModuleWidgetOptions &options() const { return m_options; }
    void setBorderColorValue(std::optional<quint32> color);
    // The host moved in the host list: the tag and keys show its new number.
    void setHostNumber(std::optional<int> hostNumber);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    void rebuild();
    void updateOverlay();
    void startDrag();

    ModuleBloc &m_bloc;
    ModuleWidgetOptions m_options;
    ModuleState m_state;
    QImage m_facePlate;
    BottomNudgeContainer *m_frame = nullptr;
    ModuleOverlayTint *m_overlay = nullptr;
    QList<ModulePathLabelIndicator *> m_labels;
    std::tuple<int, bool, std::optional<quint32>> m_built;
    std::optional<QPoint> m_pressAt;
    bool m_dragged = false;
    morvi::Subscription m_subscription;
};

// The library's tiles of a list of modules, left to right in rows 8 apart.
class ModuleListWidget : public QWidget {
    Q_OBJECT
public:
    ModuleListWidget(QList<ModuleRepositoryPtr> repositories, bool showSlotLabel, std::optional<int> hostNumber, bool opensModuleDialog,
                     QWidget *parent = nullptr);
    ~ModuleListWidget() override;

    // The repositories that get a tile, in order.
    static QList<ModuleRepositoryPtr> shownRepositories(const QList<ModuleRepositoryPtr> &repositories);
    QList<ModuleWidget *> tiles() const { return m_tiles; }
    // Gang colours changed: borders are read again.
    void refreshGangColors();
    void setHostNumber(std::optional<int> hostNumber);

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;

protected:
    void resizeEvent(QResizeEvent *) override;

private:
    QList<QRect> layoutFor(int width) const;

    std::vector<std::unique_ptr<ModuleBloc>> m_blocs;
    QList<ModuleWidget *> m_tiles;
    morvi::Subscription m_gangColorsSub;
};
