#pragma once

#include "core/aes70/oca/data_types/oca_blob.h"
#include "core/aes70/oca/data_types/oca_method_id.h"
#include "core/aes70/ocp1/ocp_transport.h"
#include "core/json/json.h"
#include "feature/module/domain/rive_datum.h"
#include "feature/rive/rive_repository.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

// Turns a module's description document and board animation into its boards
// with their current values, then subscribes to changes of every control and
// of the module's metering objects.
class ModuleRiveInitialDataProcessor {
public:
    ModuleRiveInitialDataProcessor(bool isStereo, std::function<void(bool)> onUnlinkable, RiveFilePtr boardRiveFile, Json document,
                                   OcpSend send, int slotNumber);

    // Boards in document order, each unlinkable one followed by its right
    // twin; `index` is the position in the list. Fails on a malformed
    // document (the module's initialisation attempt fails with it).
    QCoro::Task<QList<RiveDatum>> getRiveData();

    // True when some control names different left and right objects.
    static bool determineUnlinkable(const Json &board);

    // Starts the subscription on a later turn of the event loop; returns at once.
    void batchSubscribeAllControls(QList<RiveDatum> boards) const;
    // The subscription itself: completes when every chunk has answered, with
    // the working list (controls of all boards, those the device took marked
    // subscribed).
    static QCoro::Task<QList<RiveControl>> subscribeAllControls(QList<RiveDatum> boards, OcpSend send, int slotNumber, bool isStereo);

    static constexpr int subscriptionChunkSize = 100;

    // What the subscription sends, chunk by chunk.
    struct SubscriptionChunk {
        QList<OcaBlob> codes;
        QList<OcaMethodId> methodIds;
        QList<quint32> objectNumbers;
    };
    struct SubscriptionPlan {
        QList<RiveControl> working;
        QHash<quint32, QList<int>> positions;  // working-list positions per object
        QSet<quint32> metering;  // objects taken as metering entries
        QList<SubscriptionChunk> chunks;
    };
    // Empty (no chunks) when the boards hold no control.
    static SubscriptionPlan planSubscription(const QList<RiveDatum> &boards, int slotNumber, bool isStereo);

private:
    QCoro::Task<void> loadInitialValues(QList<RiveControl> &controls);
    static QList<RiveControl> buildControls(const RiveDatum &board);

    bool m_isStereo;
    std::function<void(bool)> m_onUnlinkable;
    RiveFilePtr m_boardRiveFile;
    Json m_document;
    OcpSend m_send;
    int m_slotNumber;
    // Last value read per object number, shared by all boards.
    QHash<quint32, double> m_valueCache;
};
