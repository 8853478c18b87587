/*
 * Keeps its own copy of the editor data and only the dimensions of the member matrix. Each acquire
 * fills a fresh Context that the private steps pass along, so repeated calls do not affect each
 * other.
 */
#pragma once

#include "core/helpers/matrix_helper.h"
#include "feature/host/domain/host_creator_data.h"

// Turns a host's editor data into the routing matrix it stands for.
class GetMatrixFromCurrentState {
public:
    GetMatrixFromCurrentState(HostCreatorData data, const ObjectNumberMatrix &matrixMembers, int slotCount, DeviceUrl hostUrl);

    BoolMatrix acquire() const;

private:
    struct SideChainInfo {
        int column;
        int busPosition;
    };
    struct Context {
        QList<Path> paths;
        // Indexed by position in busses, not by bus number; -1 until a path feeds the bus.
        std::vector<int> busSourceRows;
        std::vector<SideChainInfo> sideChains;
        BoolMatrix matrix;
    };

    QList<Path> filterPathsByHost() const;
    void buildPathConnections(Context &context, int i) const;
    int processModule(Context &context, int i, int j, int previousChannel, bool first, int inputRow, int inputBus) const;
    static void set(BoolMatrix &m, int row, int column);

    HostCreatorData m_data;
    std::size_t m_rows;
    std::size_t m_columns;
    int m_slots;
    DeviceUrl m_hostUrl;
};
