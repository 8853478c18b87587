/*
 * Answers the module interface from plain public fields, so a test sets a field and reads it back
 * through the getter, or calls an operation and inspects what it left behind. Three operations do
 * more than store a value: updateStateData() counts and publishes, setIsStereo() records its
 * values and keeps the previous flag, and riveControlValueChanged() logs the call and replaces the
 * board list. Setting a field directly publishes nothing; the streams are private but handed out
 * by reference, so a test can add to them itself.
 */
#pragma once

#include "feature/module/domain/module_repository.h"

#include <limits>

// A module without a connection: identity, ports and stereo flags as set,
// state data stored and published.
class FakeModuleRepository : public ModuleRepository {
public:
    // The host's port is a base number, not the module's own: port() adds the slot to it. With
    // base 50000 and slot 3 the module answers 50003.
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
    QList<bool> setIsStereoValues;
    // Boards: riveData() gives this list; a control change replaces it.
    RiveDataList m_boards = std::make_shared<const QList<RiveDatum>>();
    QString m_serial;  // else "SN<id>"
    QString m_role;
    int m_monos = 0;
    std::shared_ptr<const morvi::riv::File> m_boardFile;
    std::shared_ptr<const morvi::riv::File> m_meteringFile;
    // Not owned: the fake hands the pointer out and does not delete it, so the test keeps the
    // object alive for as long as it is used.
    ModuleDataRepository *m_data = nullptr;
    QList<RiveDatum> m_baseline;
    QByteArray m_facePlate;
    // Every control change as called.
    struct ControlCall {
        QString name;
        bool suppress = false;
        int riveDatumIndex = 0;
        double value = 0.0;
        friend bool operator==(const ControlCall &, const ControlCall &) = default;
    };
    QList<ControlCall> controlCalls;
    // Values still waiting for the device's echo, by object number.
    QMap<int, int> m_unconfirmedCounts;

    // Builds a new list instead of editing the shared one, so a RiveDataList taken earlier from
    // riveData() keeps its old values.
    void setBoards(QList<RiveDatum> boards) { m_boards = std::make_shared<const QList<RiveDatum>>(std::move(boards)); }
    // The value of a control of a board; NaN when there is none.
    double controlValue(int board, const QString &name) const
    {
        if (board >= 0 && board < m_boards->size())
            for (const auto &c : (*m_boards)[board].riveControls)
                if (c.name == name)
                    return c.value;
        // NaN compares unequal to everything, itself included, so an equality check on a missing
        // control fails rather than matching by chance; test for it with std::isnan.
        return std::numeric_limits<double>::quiet_NaN();
    }

    int id() const override { return m_id; }
    int slotNumber() const override { return m_slot; }
    void setSlotNumber(int slot) override { m_slot = slot; }
    std::optional<int> originalSlotNumber() const override { return m_originalSlot; }
    QString address() const override { return m_host.address; }
    // Follows the current slot at once: after setSlotNumber(5) on base 50000 this is 50005.
    // deviceUrl() goes through originalOrOwnSlotNumber() instead, so the two need not agree.
    int port() const override { return m_host.port + m_slot; }
    DeviceUrl deviceUrl() const override { return DeviceUrl(m_host.address, m_host.port + originalOrOwnSlotNumber()); }
    DeviceUrl hostUrl() const override { return m_host; }
    GUID modelGuid() const override { return m_guid; }
    ModelDescription modelDescription() const override
    {
        return ModelDescription(QStringLiteral("M"), QStringLiteral("Model"), QStringLiteral("1"));
    }
    QString serialNumber() const override { return m_serial.isEmpty() ? QStringLiteral("SN%1").arg(m_id) : m_serial; }
    QString role() const override { return m_role; }
    QStringList portNames() const override { return m_ports; }
    ModuleRepositoryStateData stateData() const override { return m_state; }
    void updateStateData(const ModuleRepositoryStateData &data) override
    {
        m_state = data;
        ++stateUpdates;
        m_stateStream.add(data);
    }
    morvi::Broadcast<ModuleRepositoryStateData> &stateDataStream() override { return m_stateStream; }
    RiveDataList riveData() const override { return m_boards; }
    morvi::Broadcast<RiveDataList> &riveDataStream() override { return m_riveStream; }
    ModuleDataRepository *dataRepository() const override { return m_data; }
    int selectedRiveDatumIndex() const override { return m_selected; }
    void setSelectedRiveDatumIndex(int index) override { m_selected = index; }
    morvi::Broadcast<MeterValues> &meteringIndicatorStream() override { return m_meterStream; }
    std::shared_ptr<const morvi::riv::File> meteringRiveFile() const override { return m_meteringFile; }
    QByteArray facePlateFile() const override { return m_facePlate; }
    std::shared_ptr<const morvi::riv::File> boardRiveFile() const override { return m_boardFile; }
    // A single width dual module counts as stereo whatever m_stereo says, so setIsStereo(false)
    // does not make this false while m_singleWidthDual is set.
    bool isStereo() const override { return m_stereo || m_singleWidthDual; }
    bool previousIsStereo() const override { return m_previousStereo; }
    bool isSingleWidthDualChannel() const override { return m_singleWidthDual; }
    bool canSplit() const override { return m_ports.contains(QStringLiteral("insert")); }
    bool canDualSideChain() const override { return m_ports.count(QStringLiteral("auxiliary")) > 2; }
    void setMonosCount(int count) override { m_monos = count; }
    int monosCount() const override { return m_monos; }
    morvi::Broadcast<int> &monosCountStream() override { return m_monosStream; }
    morvi::Broadcast<bool> &isStereoUpdateStream() override { return m_stereoStream; }
    morvi::Broadcast<ControlUpdate> &controlUpdateStream() override { return m_controlStream; }
    QList<RiveDatum> compareBaselineControlValues() const override { return m_baseline; }
    void setCompareBaselineControlValues(const QList<RiveDatum> &boards) override { m_baseline = boards; }
    PresetModule presetModule() const override
    {
        PresetModule p;
        p.id = m_id;
        p.guid = m_guid;
        p.slotNumber = m_slot;
        // Also true when the module was stereo before the last switch: after setIsStereo(true) and
        // then setIsStereo(false) the preset still says stereo.
        p.isStereo = isStereo() || m_previousStereo;
        return p;
    }
    QCoro::Task<void> init() override { co_return; }
    QCoro::Task<void> close() override { co_return; }
    ModuleRepositoryPtr copy() const override
    {
        // Takes over identity, ports and host. Stereo flags, boards, state, serial and call
        // records start at their defaults, so a test that needs them sets them on the copy.
        auto c = std::make_shared<FakeModuleRepository>(m_id, m_slot, m_ports, m_host);
        c->m_originalSlot = m_slot;
        c->m_guid = m_guid;
        return c;
    }
    QCoro::Task<void> setIsStereo(bool value, bool, bool) override
    {
        ++setIsStereoCalls;
        setIsStereoValues.append(value);
        // Must run before m_stereo changes, or the old value is lost. From mono, setIsStereo(true)
        // leaves previous false; a second setIsStereo(true) makes it true. Nothing is added to the
        // stereo stream.
        m_previousStereo = isStereo();
        m_stereo = value;
        co_return;
    }
    // Records the call; like the live one it skips a missing control or an
    // equal value, else stores the value and publishes unless suppressed.
    void riveControlValueChanged(const QString &name, bool suppress, int riveDatumIndex, GangType, double value) override
    {
        // Logged ahead of the checks below, so rejected and unchanged calls show up too. The gang
        // type is not part of the record.
        controlCalls.append({name, suppress, riveDatumIndex, value});
        if (riveDatumIndex < 0 || riveDatumIndex >= m_boards->size())
            return;
        QList<RiveDatum> boards = *m_boards;
        for (auto &c : boards[riveDatumIndex].riveControls) {
            if (c.name != name)
                continue;
            // An exact comparison of doubles with no tolerance, so 0.5 against 0.5000001 counts as
            // a change.
            if (c.value == value)
                return;
            const double old = c.value;
            c.value = value;
            setBoards(boards);
            // The new list is in place by now, so a listener that reads riveData() finds the value
            // it is told about. riveDataStream() gets nothing from this path.
            if (!suppress)
                m_controlStream.add(ControlUpdate{name, riveDatumIndex, old, value});
            return;
        }
    }
    void updateRiveControls() override {}
    int getUnconfirmedControlValuesCount(int objectNumber) const override { return m_unconfirmedCounts.value(objectNumber); }
    void onObjctNumberNotificationReceived(int, double) override {}
    int getSelectedRiveDatumIndexForStereo(bool) const override { return 0; }

private:
    int m_selected = 0;
    morvi::Broadcast<ModuleRepositoryStateData> m_stateStream;
    morvi::Broadcast<RiveDataList> m_riveStream;
    morvi::Broadcast<MeterValues> m_meterStream;
    morvi::Broadcast<int> m_monosStream;
    morvi::Broadcast<bool> m_stereoStream;
    morvi::Broadcast<ControlUpdate> m_controlStream;
};
