/*
 * Lets tests drive host editing and stereo switching and then count what was called.
 * MemoryHostFarm turns an address and port into a MemoryHost, whose init() ties the config's
 * modules to it, lists them and has the creator helper build the starting data. From then on a
 * module's setIsStereo() calls back into its host through a weak pointer, and MemoryModuleFactory
 * supplies the second half when a pair is split.
 */
#pragma once

// In-memory hosts for the creator's logic tests and benchmark: the real host
// editing operations over a crosspoint store and fake modules, made through
// the device manager's host factory.
#include "../../../core/aes70/fake_device.h"
#include "../../host/application/helper/routing_fixture.h"
#include "feature/device_manager/device_manager.h"
#include "feature/host/application/repository/host_repository_common_mixin.h"

#include <QHash>

#include <memory>

// A module that switches its host between stereo and two mono halves as a
// real one does, and fires its stereo stream.
class MemoryModule : public FakeModuleRepository {
public:
    using FakeModuleRepository::FakeModuleRepository;
    using StereoSwitch = std::function<QCoro::Task<void>(ModuleRepositoryPtr module)>;

    // Current and previous stereo start equal, so the module does not look as if it had just been
    // linked or unlinked. self and stereoSwitch stay empty until the host's init().
    static std::shared_ptr<MemoryModule> make(int id, int slot, DeviceUrl host, bool stereo = false,
                                              QStringList ports = {QStringLiteral("in"), QStringLiteral("out")})
    {
        auto m = std::make_shared<MemoryModule>(id, slot, std::move(ports), std::move(host));
        m->m_stereo = stereo;
        m->m_previousStereo = stereo;
        return m;
    }

    StereoSwitch stereoSwitch;  // set by the host
    // Weak, so the module does not keep itself alive; setIsStereo() locks it to hand the host an
    // owning pointer.
    std::weak_ptr<MemoryModule> self;
    int monosCount = 0;
    int isStereoStreamEvents = 0;

    morvi::Broadcast<bool> &isStereoUpdateStream() override { return m_isStereoStream; }
    void setMonosCount(int count) override { monosCount = count; }
    ModuleRepositoryPtr copy() const override
    {
        // The stereo flags and the counters are not assigned here; a caller that needs certain
        // flags sets them on the copy, as createOtherModuleInstance() does.
        auto c = std::make_shared<MemoryModule>(m_id, m_slot, m_ports, m_host);
        c->m_originalSlot = m_slot;
        c->m_guid = m_guid;
        c->m_state = m_state;
        c->m_boards = m_boards;  // as the live copy: the same boards
        c->stereoSwitch = stereoSwitch;
        c->self = c;
        return c;
    }
    QCoro::Task<void> setIsStereo(bool value, bool shouldUpdateHost, bool shouldUpdateIsStereoStream) override
    {
        ++setIsStereoCalls;
        // Taken before m_stereo changes, or the old value would be lost: unlinking a stereo module
        // leaves previous true and current false.
        m_previousStereo = isStereo();
        m_stereo = value;
        // Before init() there is no switch to call, so only the module's own flags change. The
        // host's work is awaited with the new value already in place.
        if (shouldUpdateHost && stereoSwitch)
            if (auto me = self.lock())
                co_await stereoSwitch(me);
        // Comes after the host's switch, so listeners find it finished. The event is true for
        // linking and unlinking alike and does not tell the direction.
        if (shouldUpdateIsStereoStream) {
            ++isStereoStreamEvents;
            m_isStereoStream.add(true);
        }
    }

private:
    morvi::Broadcast<bool> m_isStereoStream;
};

// How one in-memory host is made.
struct MemoryHostConfig {
    // If empty, MemoryHostFarm fills in "MEM-" followed by the "address:port" key.
    QString serialNumber;
    int inputs = 8;
    int outputs = 8;
    int slots = 6;
    GUID guid{{0}, {1}, {2}};
    // Slot -> module; a stereo module takes its slot and the next.
    QList<std::shared_ptr<MemoryModule>> modules;
};

// The second-slot instance of a split module: a copy in the next slot.
class MemoryModuleFactory : public ModuleRepositoryFactory {
public:
    ModuleRepositoryPtr create(const ModuleRepositoryArgs &) override { return nullptr; }
    QCoro::Task<ModuleRepositoryPtr> createOtherModuleInstance(ModuleRepositoryPtr module) override
    {
        // The cast relies on module being a MemoryModule, whose copy() makes another. Splitting a
        // module in slot 3 gives a half in slot 4 that is mono now and was stereo before.
        auto other = std::static_pointer_cast<MemoryModule>(module->copy());
        other->m_slot = module->slotNumber() + 1;
        other->m_stereo = false;
        other->m_previousStereo = true;
        co_return other;
    }
};

class MemoryHost : public HostRepositoryCommonMixin, public std::enable_shared_from_this<MemoryHost> {
public:
    MemoryHost(QString address, int port, MemoryHostConfig config)
        : m_address(std::move(address)), m_port(port), m_config(std::move(config))
    {
        m_send = device.sendFunction();
        // Must precede the helper, which is built on m_access. Tests reach the same object through
        // routing.
        m_access = routing;
        m_hostCreatorHelper = std::make_unique<HostCreatorHelper>(m_access);
        m_moduleFactory = std::make_shared<MemoryModuleFactory>();
        m_ports = fixture::hostPorts(m_config.inputs, m_config.outputs);
        // Each slot counts two channels on both sides of the matrix: the defaults give 2 * 6 + 8 =
        // 20 by 20.
        m_matrixMembers = fixture::members(2 * m_config.slots + m_config.inputs, 2 * m_config.slots + m_config.outputs);
        for (int s = 1; s <= m_config.slots; ++s)
            m_members << 20000 + s;
    }

    FakeDevice device;  // answers every command with ok
    std::shared_ptr<FakeRoutingAccess> routing = std::make_shared<FakeRoutingAccess>();
    int pushes = 0;
    // Mutable because the counting getter is const. Code here that uses m_moduleRepositories
    // directly, such as setIndex(), does not raise it.
    mutable int moduleListReads = 0;

    QList<ModuleRepositoryPtr> moduleRepositories() const override
    {
        ++moduleListReads;
        return HostRepositoryCommonMixin::moduleRepositories();
    }

    QString address() const override { return m_address; }
    int port() const override { return m_port; }
    QString deviceUrl() const override { return url().url(); }
    QString serialNumber() const override { return m_config.serialNumber; }
    GUID modelGuid() const override { return m_config.guid; }
    ModelDescription modelDescription() const override
    {
        return ModelDescription(QStringLiteral("M"), QStringLiteral("Host"), QStringLiteral("1"));
    }
    void setIndex(int index) override
    {
        // Modules and paths each carry the host's index too, so all three change together;
        // otherwise paths would still name the old number.
        m_index = index;
        for (const auto &m : m_moduleRepositories)
            m->updateStateData(m->stateData().copyWith({.hostIndex = index}));
        for (auto &p : m_hostCreatorData.paths)
            p.hostPathIndex = index;
    }
    bool isProcessingLastPushedMatrix() const override { return false; }
    void setIsProcessingLastPushedMatrix(bool) override {}
    // A copy: QCoro 0.8 moves from an lvalue given to co_return.
    QCoro::Task<HostCreatorData> hostCreatorDataFromCurrentHostMatrixWithoutSCProcessing() override
    {
        co_return HostCreatorData(m_hostCreatorData);
    }
    bool isIdentifierActive() const override { return false; }
    void setIsIdentifierActive(bool) override {}
    morvi::Broadcast<bool> &isIdentifierActiveStream() override { return m_identifier; }
    HostSlotLabels hostSlotLabels() const override { return HostSlotLabels(std::make_shared<SlotLabelMap>()); }
    morvi::Broadcast<HostSlotLabels> &hostSlotLabelsStream() override { return m_labels; }
    QCoro::Task<void> setSlotLabel(QString, int) override { co_return; }
    SnapshotHost snapshotHost() const override { return {}; }
    QCoro::Task<void> init() override
    {
        for (const auto &m : m_config.modules) {
            m->self = m;
            // Weak because the host owns the modules that store this callback; a strong pointer
            // would form a cycle. The host must already be held by a shared_ptr, or the callback
            // finds no host.
            std::weak_ptr<MemoryHost> weak = weak_from_this();
            m->stereoSwitch = [weak](ModuleRepositoryPtr module) -> QCoro::Task<void> {
                if (auto h = weak.lock())
                    co_await h->moduleStereoDualMonosSwitch(module, false);
            };
            // Appends without clearing, so a second init() would list each module twice.
            m_moduleRepositories << m;
        }
        const QList<DevicePort> ports = m_ports;
        m_hostCreatorData = co_await m_hostCreatorHelper->initHostCreatorData(true, ports, {});
    }
    QCoro::Task<void> close() override { co_return; }
    // A clear the test holds until it completes holdClear.
    std::optional<morvi::Completer<void>> holdClear;
    int clearCalls = 0;
    QCoro::Task<void> clearGrid(bool withLabel) override
    {
        // Counted before the hold, so a test can see that a clear has begun while it still waits.
        ++clearCalls;
        if (holdClear) {
            // A local copy, so the test may reset holdClear while this clear is waiting.
            morvi::Completer<void> hold = *holdClear;
            co_await hold;
        }
        co_await HostRepositoryCommonMixin::clearGrid(withLabel);
    }
    QCoro::Task<void> pushCurrentStateIntoHost(bool) override
    {
        // Only counts: the host matrix stays as it was until the test calls routeAsEdited().
        ++pushes;
        co_return;
    }
    QCoro::Task<void> setUpdatedStateFromCurrentMatrix() override { co_return; }
    QCoro::Task<void> changeIpAddress(QString) override { co_return; }
    // The device now routes what the editor shows, as after a push.
    void routeAsEdited()
    {
        // The matrix is set first so that the recomputation works from the new routing.
        setCurrentHostMatrix(currentStateHostMatrix());
        recomputeCanPushHostUpdate();
    }

protected:
    DeviceUrl hostUrl() const override { return url(); }
    QString deviceUrlText() const override { return deviceUrl(); }

private:
    QString m_address;
    int m_port;
    MemoryHostConfig m_config;
    morvi::Broadcast<bool> m_identifier;
    morvi::Broadcast<HostSlotLabels> m_labels;
};

// Makes in-memory hosts for the device manager, one config per "address:port".
struct MemoryHostFarm {
    // Read when a host is made, so entries may be added after factory(). An unknown key gives the
    // default sizes and no modules. Copies of a config share its module objects, so two hosts made
    // under one key would share them too.
    QHash<QString, MemoryHostConfig> configs;
    // Owning pointers in order of making, so a test can still read a host's counters after the
    // manager has dropped it.
    QList<std::shared_ptr<MemoryHost>> made;

    HostRepositoryFactory factory()
    {
        // Captures this, so the farm must stay in place and outlive every use of the factory.
        return [this](const HostRepositoryArgs &args) -> HostRepositoryPtr {
            const QString key = args.address + QLatin1Char(':') + QString::number(args.port);
            MemoryHostConfig cfg = configs.value(key);
            if (cfg.serialNumber.isEmpty())
                cfg.serialNumber = QStringLiteral("MEM-") + key;
            auto host = std::make_shared<MemoryHost>(args.address, args.port, cfg);
            made << host;
            return host;
        };
    }
};
