#pragma once

#include "feature/module/domain/module_repository.h"

// A module without a connection: identity, ports and stereo flags as set,
// state data stored and published.
class FakeModuleRepository : public ModuleRepository {
public:
    FakeModuleRepository(int id, int slot, QStringList ports = {QStringLiteral("in"), QStringLiteral("out")},
                         DeviceUrl host = DeviceUrl(QStringLiteral("10.0.0.1"), 50000))
        : m_id(id), m_slot(slot), m_ports(std::move(ports)), m_host(std::move(host))
    {
    }

    static std::shared_ptr<FakeModuleRepository> make(int id, int slot, QStringList ports = {QStringLiteral("in"), QStringLiteral("out")},
                                                      DeviceUrl host = DeviceUrl(QStringLiteral("10.0.0.1"), 50000))
    {
        return std::make_shared<FakeModuleRepository>(id, slot, std::move(ports), std::move(host));
    }

    int m_id;
    int m_slot;
    std::optional<int> m_originalSlot;
    QStringList m_ports;
    DeviceUrl m_host;
    GUID m_guid{{0}, {1}, {2}};
    bool m_stereo = false;
    bool m_previousStereo = false;
    bool m_singleWidthDual = false;
    ModuleRepositoryStateData m_state;
    int stateUpdates = 0;
    int setIsStereoCalls = 0;

    int id() const override { return m_id; }
    int slotNumber() const override { return m_slot; }
    void setSlotNumber(int slot) override { m_slot = slot; }
    std::optional<int> originalSlotNumber() const override { return m_originalSlot; }
    QString address() const override { return m_host.address; }
    int port() const override { return m_host.port + m_slot; }
    DeviceUrl deviceUrl() const override { return DeviceUrl(m_host.address, m_host.port + originalOrOwnSlotNumber()); }
    DeviceUrl hostUrl() const override { return m_host; }
    GUID modelGuid() const override { return m_guid; }
    ModelDescription modelDescription() const override { return ModelDescription(QStringLiteral("M"), QStringLiteral("Model"), QStringLiteral("1")); }
    QString serialNumber() const override { return QStringLiteral("SN%1").arg(m_id); }
    QStringList portNames() const override { return m_ports; }
    ModuleRepositoryStateData stateData() const override { return m_state; }
    void updateStateData(const ModuleRepositoryStateData &data) override
    {
        m_state = data;
        ++stateUpdates;
        m_stateStream.add(data);
    }
    morvi::Broadcast<ModuleRepositoryStateData> &stateDataStream() override { return m_stateStream; }
    RiveDataList riveData() const override { return std::make_shared<const QList<RiveDatum>>(); }
    morvi::Broadcast<RiveDataList> &riveDataStream() override { return m_riveStream; }
    ModuleDataRepository *dataRepository() const override { return nullptr; }
    int selectedRiveDatumIndex() const override { return m_selected; }
    void setSelectedRiveDatumIndex(int index) override { m_selected = index; }
    morvi::Broadcast<QMap<int, double>> &meteringIndicatorStream() override { return m_meterStream; }
    std::shared_ptr<const morvi::riv::File> meteringRiveFile() const override { return nullptr; }
    QByteArray facePlateFile() const override { return {}; }
    bool isStereo() const override { return m_stereo || m_singleWidthDual; }
    bool previousIsStereo() const override { return m_previousStereo; }
    bool isSingleWidthDualChannel() const override { return m_singleWidthDual; }
    bool canSplit() const override { return m_ports.contains(QStringLiteral("insert")); }
    bool canDualSideChain() const override { return m_ports.count(QStringLiteral("auxiliary")) > 2; }
    void setMonosCount(int) override {}
    morvi::Broadcast<int> &monosCountStream() override { return m_monosStream; }
    morvi::Broadcast<bool> &isStereoUpdateStream() override { return m_stereoStream; }
    morvi::Broadcast<ControlUpdate> &controlUpdateStream() override { return m_controlStream; }
    QList<RiveDatum> compareBaselineControlValues() const override { return {}; }
    void setCompareBaselineControlValues(const QList<RiveDatum> &) override {}
    PresetModule presetModule() const override
    {
        PresetModule p;
        p.id = m_id;
        p.guid = m_guid;
        p.slotNumber = m_slot;
        p.isStereo = isStereo() || m_previousStereo;
        return p;
    }
    QCoro::Task<void> init() override { co_return; }
    QCoro::Task<void> close() override { co_return; }
    ModuleRepositoryPtr copy() const override
    {
        auto c = std::make_shared<FakeModuleRepository>(m_id, m_slot, m_ports, m_host);
        c->m_originalSlot = m_slot;
        c->m_guid = m_guid;
        return c;
    }
    QCoro::Task<void> setIsStereo(bool value, bool, bool) override
    {
        ++setIsStereoCalls;
        m_previousStereo = isStereo();
        m_stereo = value;
        co_return;
    }
    void riveControlValueChanged(const QString &, bool, int, GangType, double) override {}
    void updateRiveControls() override {}
    int getUnconfirmedControlValuesCount(int) const override { return 0; }
    void onObjctNumberNotificationReceived(int, double) override {}
    int getSelectedRiveDatumIndexForStereo(bool) const override { return 0; }

private:
    int m_selected = 0;
    morvi::Broadcast<ModuleRepositoryStateData> m_stateStream;
    morvi::Broadcast<RiveDataList> m_riveStream;
    morvi::Broadcast<QMap<int, double>> m_meterStream;
    morvi::Broadcast<int> m_monosStream;
    morvi::Broadcast<bool> m_stereoStream;
    morvi::Broadcast<ControlUpdate> m_controlStream;
};
