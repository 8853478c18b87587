#pragma once

#include "async/broadcast.h"
#include "feature/creator/presentation/view/creator_view_services.h"
#include "feature/host/domain/module_drag_object.h"
#include "feature/module/application/module_bloc.h"
#include "feature/widgets/still_backdrop.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CreatorBloc;
class CreatorModuleDragBloc;
class CreatorModuleMeterContainer;
class GridItemContent;

// What every cell and drop target of the grid reaches.
struct CreatorGridContext {
    CreatorBloc &creator;
    CreatorModuleDragBloc &drag;
    CreatorViewServices services;
};

// Where a cell sits and what it shows.
struct GridItemPlace {
    int pathIndex = -1;  // the path's input index within its host
    int column = 0;  // creator path index
    int hostPathIndex = -1;  // position of the path's host
    int row = 0;
};

// The drop part shared by every target of the grid: accepts our payload
// only, reports each move for the auto-scrollers, sends the drop.
class CreatorDropArea : public QWidget {
    Q_OBJECT
public:
    CreatorDropArea(CreatorGridContext &context, QWidget *parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    // Sends the CreatorModuleDragAccepted for this target.
    virtual void dropped(const ModuleDragObject &object) = 0;

    CreatorGridContext &m_context;
};

// The "SC" badge, 14 x 10, in a side chain's ARGB colour.
class GridItemSideChainIndicator : public QWidget {
    Q_OBJECT
public:
    explicit GridItemSideChainIndicator(qint64 colorValue, QWidget *parent = nullptr);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QColor m_color;
};

// The meter slot: the module's first board's meter control gives the alert
// point (90 without one). A module whose board or metering animation has not
// arrived shows no meter until they do.
class GridItemMeter : public QWidget {
    Q_OBJECT
public:
    GridItemMeter(ModuleRepositoryPtr module, QString side, double width = 180, QWidget *parent = nullptr);
    ~GridItemMeter() override;
    static double alertPointOf(const ModuleRepository &module);
    CreatorModuleMeterContainer *container() const { return m_container; }
    // Runs with the meter's bar now if it is made, else once it is.
    void whenBuilt(std::function<void(QWidget *bar)> then);

private:
    void build();

    ModuleRepositoryPtr m_module;
    QString m_side;
    double m_width;
    CreatorModuleMeterContainer *m_container = nullptr;
    morvi::Subscription m_boards;
    std::vector<std::function<void(QWidget *)>> m_whenBuilt;
};

// The right half of a stereo tile: a drop target one column to the right,
// holding the right channel's meter.
class GridItemStereoDragTarget : public CreatorDropArea {
    Q_OBJECT
public:
    GridItemStereoDragTarget(CreatorGridContext &context, ModuleRepositoryPtr module, GridItemPlace place, QWidget *parent = nullptr);
    void setPlace(GridItemPlace place) { m_place = place; }

protected:
    void dropped(const ModuleDragObject &object) override;

private:
    GridItemPlace m_place;
};

// A half of a split module darkened; the right part also shows its meter.
class GridItemSplitOverlay : public QWidget {
    Q_OBJECT
public:
    GridItemSplitOverlay(ModuleRepositoryPtr module, GridItemPlace place, QWidget *parent = nullptr);
    // The split part this tile shows, if any.
    static std::optional<SplitPart> partFor(const ModuleRepository &module, const GridItemPlace &place);
    std::optional<SplitPart> part() const { return m_part; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    std::optional<SplitPart> m_part;
};

// The "H<host>S<slot>" text at a tile's bottom left, above its other parts.
// Its mask is the text's row less the meter bars under it, which draw its
// pixels over themselves: a level repaints the bar alone.
class GridItemLabel : public QWidget {
    Q_OBJECT
public:
    explicit GridItemLabel(ModuleRepositoryPtr module, QWidget *parent = nullptr);
    void leaveOut(QWidget *bar);

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QRect textRow() const;
    void paintText(QPainter &p, const QString &text) const;

    ModuleRepositoryPtr m_module;
    MaskLeavingOut *m_mask;
    std::vector<QPointer<QWidget>> m_bars;
    QString m_drawn;
};

// The stacked parts of a tile: faceplate, top indicators, second side chain,
// meter or split overlay, stereo drop half and the H<host>S<slot> label,
// inside the gang border.
class GridItemContent : public QWidget {
    Q_OBJECT
public:
    GridItemContent(CreatorGridContext &context, ModuleRepositoryPtr module, GridItemPlace place, QWidget *parent = nullptr);
    const ModuleRepositoryPtr &moduleRepository() const { return m_moduleRepository; }
    void rebuild(const GridItemPlace &place);
    // The tile moved: only what names or acts on its place follows, unless
    // a split shade shows, which is drawn for the place. Parts not built yet
    // (a tile never shown) are built for the new place when it is sized.
    void moveTo(const GridItemPlace &place);
    bool isBuilt() const { return m_parts != nullptr; }
    static QString labelText(int hostIndex, int slotNumber);
    // The gang colour the border shows.
    std::optional<quint32> gangColor() const { return m_gangColor; }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void setGangColor(std::optional<quint32> color);
    void refreshFacePlate();

    CreatorGridContext &m_context;
    ModuleRepositoryPtr m_moduleRepository;  // fixed when the content is made
    GridItemPlace m_place;
    QByteArray m_facePlateBytes;
    QImage m_facePlate;
    std::optional<std::pair<qint64, bool>> m_drawnFace;  // the picture's key and liveness last painted
    std::optional<quint32> m_gangColor;
    QWidget *m_parts = nullptr;
    QWidget *m_sideChain = nullptr;  // in m_parts, when shown
    QWidget *m_secondSideChain = nullptr;
    GridItemStereoDragTarget *m_stereoTarget = nullptr;
    bool m_split = false;
    morvi::Subscription m_gangColorSub;
};

// What follows the pointer during a tile's drag: the faceplate in a
// 370 x 66 (stereo) or 180 x 66 box with a thin grey border.
class GridItemFeedBackWidget {
public:
    static QPixmap render(const QImage &facePlate, bool isStereo);
};

// The draggable tile: a drag past the start distance carries the module,
// its row and column and the split half it shows; a tap opens the module
// dialog. Rebuilt from the module's state only when the split list or the
// side-chain colours change.
class GridItemContainer : public QWidget {
    Q_OBJECT
public:
    GridItemContainer(CreatorGridContext &context, ModuleBloc &bloc, GridItemPlace place, QWidget *parent = nullptr);
    ~GridItemContainer() override;
    void setPlace(GridItemPlace place);
    GridItemContent *content() const { return m_content; }
    ModuleDragObject dragObject() const;
    bool isDragging() const { return m_dragging; }

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *) override;

private:
    void startDrag();

    CreatorGridContext &m_context;
    ModuleBloc &m_bloc;
    GridItemPlace m_place;
    GridItemContent *m_content;
    ModuleState m_built;
    std::optional<QPoint> m_pressAt;
    bool m_dragging = false;
    morvi::Subscription m_subscription;
};

// One cell of the grid: a drop target; empty it is a plain dark cell, with
// a module it owns the tile's ModuleBloc and shows the draggable tile.
class GridItem : public CreatorDropArea {
    Q_OBJECT
public:
    GridItem(CreatorGridContext &context, GridItemPlace place, ModuleRepositoryPtr module, QWidget *parent = nullptr);
    ~GridItem() override;

    const ModuleRepositoryPtr &module() const { return m_module; }
    const GridItemPlace &place() const { return m_place; }
    void setPlace(GridItemPlace place);
    GridItemContainer *container() const { return m_container; }
    ModuleBloc *bloc() const { return m_bloc.get(); }

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *) override;
    void dropped(const ModuleDragObject &object) override;

private:
    GridItemPlace m_place;
    ModuleRepositoryPtr m_module;
    std::unique_ptr<ModuleBloc> m_bloc;
    GridItemContainer *m_container = nullptr;
};
