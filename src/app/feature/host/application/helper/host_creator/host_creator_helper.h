#pragma once

#include "feature/creator/domain/creator_helper.h"
#include "feature/device/domain/device_port.h"
#include "feature/host/application/helper/host_creator/host_routing_access.h"
#include "feature/host/domain/host_creator_data.h"

#include <QList>

#include <memory>

// Builds and edits a host's editor data.
class HostCreatorHelper {
public:
    explicit HostCreatorHelper(std::shared_ptr<HostRoutingAccess> access) : m_access(std::move(access)) {}
    virtual ~HostCreatorHelper() = default;

    // One path per input port; labels read one after another when asked.
    QCoro::Task<HostCreatorData> initHostCreatorData(bool readLabels, QList<DevicePort> ports, QList<int> restrictedPorts,
                                                     bool withEmptyLabel = false);
    // One bus per output port of the largest owner group, coloured from the palette.
    static QList<Bus> getBusses(const QList<DevicePort> &ports);
    // The palette's ARGB colours, in bus order.
    static const QList<qint64> &busPalette();

    // Port and bus assignment; each changes the lists it is given.
    void processInputPort(QList<Port> &inputPorts, bool isFromEmptyState, int pathPosition, QList<Path> &paths, const Port &chosen) const;
    void processOutputPort(QList<Port> &outputPorts, int pathPosition, QList<Path> &paths, const Port &chosen,
                           bool isFromEmptyState = false, bool canOutPortReset = false) const;
    void processBus(const Bus &chosen, QList<Bus> &busses, bool isInputBus, int pathPosition, QList<Path> &paths) const;

    // Row operations.
    static void equalizeModuleRepositoriesLength(QList<Path> &paths);
    // One empty cell more in every path, pathIndex set to the position.
    static void addNewEmptySlotsRow(QList<Path> &paths);

    // Placement and removal.
    QCoro::Task<HostCreatorData> processModulePlacementChanged(HostCreatorData data, bool unused, ModuleRepositoryPtr module, int row,
                                                               int pathPosition, std::optional<int> fromModuleRepoIndex = std::nullopt,
                                                               std::optional<int> fromPathIndex = std::nullopt,
                                                               bool isTriggeredFromPathUpdate = false,
                                                               bool shouldProcessStereoOtherHalf = true);
    QCoro::Task<QList<Path>> creatorModulePlacementChanged(bool isDropOnRightHalf, std::optional<int> fromModuleRepoIndex,
                                                           std::optional<int> fromPathIndex, bool isDraggedFromPlaceHolder,
                                                           ModuleRepositoryPtr module, QList<Path> paths, int row, int pathPosition);
    QCoro::Task<void> processModuleRemoval(int row, int pathPosition, QList<Path> &paths, bool isGridClearing = false,
                                           bool shouldUpdateToUnloadedState = true);

protected:
    std::shared_ptr<HostRoutingAccess> m_access;

private:
    QList<Path> placeModule(const PlacementRequest &request, QList<Path> paths) const;
    template<typename Field>
    void processPort(QList<Port> &ports, int a, QList<Path> &paths, const Port &chosen, bool fromEmpty, Field field,
                     const char *what) const;
};
