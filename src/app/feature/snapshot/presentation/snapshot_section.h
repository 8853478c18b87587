#pragma once

#include "async/broadcast.h"
#include "feature/gang/domain/gang_data.h"

#include <QWidget>

#include <functional>
#include <memory>

class CreatorBloc;
class DeviceManager;
class QLabel;
class QPushButton;
class QScrollArea;
class QHBoxLayout;
class QToolButton;
class QVariantAnimation;
class SnapshotBloc;
class SnapshotState;

// What the strip needs of the gang state holders.
struct SnapshotGangAccess {
    // The present gangs as stored data.
    std::function<QList<GangData>()> gangData;
    // Clears the gang setup's module selection.
    std::function<void()> deselectAll;
};

// One snapshot's tile. Object names: "snapshot_item_<index>", its close icon
// "snapshot_item_close_<index>".
class SnapshotItem : public QWidget {
    Q_OBJECT
public:
    static constexpr int tileWidth = 107;
    static constexpr int tileHeight = 56;

    struct Model {
        int index = 0;
        int selectedIndex = -1;
        bool isDeleteMode = false;
        QString id;
        bool isLoading = false;
        bool isSnapshotLoaded = false;
    };
    SnapshotItem(Model model, std::function<void()> onTap, std::function<void()> onRemove, QWidget *parent = nullptr);

    const Model &model() const { return m_model; }
    void setSnapshotLoaded(bool loaded);
    QColor colour() const;
    bool isFilled() const;
    // Tile colours by position.
    static QColor colourAt(int index);
    // While loading, a grey band sweeps across the tile, one pass per
    // shimmerPeriodMs; the phase runs from 0 to 1 along the pass.
    static constexpr int shimmerPeriodMs = 1200;
    bool isShimmering() const;
    qreal shimmerPhase() const;
    QVariantAnimation *shimmer() const { return m_shimmer; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Model m_model;
    std::function<void()> m_onTap;
    std::function<void()> m_onRemove;
    bool m_hovered = false;
    QWidget *m_close = nullptr;
    QVariantAnimation *m_shimmer = nullptr;
};

// The horizontal list of tiles. Object name "snapshot_list".
class SnapshotList : public QWidget {
    Q_OBJECT
public:
    SnapshotList(SnapshotBloc &bloc, CreatorBloc *creator, SnapshotGangAccess gangs, QWidget *parent = nullptr);
    ~SnapshotList() override;
    void setDeleteMode(bool on);
    QList<SnapshotItem *> items() const;

private:
    void rebuild(const SnapshotState &state);
    bool snapshotLoaded() const;

    SnapshotBloc &m_bloc;
    CreatorBloc *m_creator;
    SnapshotGangAccess m_gangs;
    bool m_deleteMode = false;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    morvi::Subscription m_stateSubscription;
    morvi::Subscription m_creatorSubscription;
};

// The strip below the tabs: the title, delete mode, save and load, and the
// tiles. Makes the strip's state holder and closes it with itself.
class SnapshotSection : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *objectKey = "snapshot_section";
    static constexpr const char *deleteModeKey = "snapshot_delete_mode_button";
    static constexpr const char *saveKey = "snapshot_save_button";
    static constexpr const char *loadKey = "snapshot_load_button";
    static constexpr int sectionHeight = 115;

    SnapshotSection(DeviceManager &deviceManager, CreatorBloc *creator, SnapshotGangAccess gangs, QWidget *parent = nullptr);
    ~SnapshotSection() override;

    SnapshotBloc &bloc() const { return *m_bloc; }
    bool isDeleteMode() const { return m_deleteMode; }
    SnapshotList *list() const { return m_list; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void setDeleteMode(bool on);

    std::unique_ptr<SnapshotBloc> m_bloc;
    SnapshotGangAccess m_gangs;
    bool m_deleteMode = false;
    QToolButton *m_deleteButton;
    SnapshotList *m_list;
    morvi::Subscription m_stateSubscription;
};
