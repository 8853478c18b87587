#pragma once

#include "feature/module/application/module_repository_common_mixin.h"

#include <QByteArray>

#include <memory>

// The place of a slot's module while no live module fills it: its connection
// ended (away), its slot failed when the host started (late), or another
// module is about to take it. The device routes the slot, not the module, so
// the host keeps this in its module list and in the cells the module held:
// the routing through it counts like any other, and the live module the host
// names for the slot replaces it there.
//
// It answers what the module last was (or, for a module never seen, what the
// slot tells), keeps the editor state the user gives it, sends nothing and
// publishes no values.
class ModuleRepositoryAbsent : public ModuleRepositoryCommonMixin {
public:
    // What a live instance was when it left; its stereo shape, port names and
    // last values are kept.
    static std::shared_ptr<ModuleRepositoryAbsent> of(const ModuleRepository &module);
    // A slot whose module was never live: only the slot's text is known. A
    // double-width module shows its serial number in the next slot too.
    struct Slot {
        QString address;
        DeviceUrl hostUrl;
        int port = 0;
        int slotNumber = 0;
        QString serialNumber;
        bool doubleWidth = false;
    };
    static std::shared_ptr<ModuleRepositoryAbsent> forSlot(const Slot &slot);

    ModuleRepositoryAbsent();
    ~ModuleRepositoryAbsent() override;

    // Never seen live: its kind (stereo, insert, side chain) is a guess.
    bool wasSeen() const { return m_seen; }
    // A stand-in for a module never seen live.
    static bool neverSeen(const ModuleRepository &module)
    {
        const auto *absent = dynamic_cast<const ModuleRepositoryAbsent *>(&module);
        return absent && !absent->m_seen;
    }
    // The slot no longer names a module (it was emptied while a path went
    // through it): it holds only those cells and cannot be placed anew.
    bool slotEmptied() const { return m_slotEmptied; }
    void setSlotEmptied(bool emptied) { m_slotEmptied = emptied; }
    static bool standsForEmptySlot(const ModuleRepository &module)
    {
        const auto *absent = dynamic_cast<const ModuleRepositoryAbsent *>(&module);
        return absent && absent->m_slotEmptied;
    }
    bool isLive() const override { return false; }
    bool isConnectionLost() const override { return true; }

    int id() const override { return m_id; }
    int slotNumber() const override { return m_slotNumber; }
    void setSlotNumber(int slot) override { m_slotNumber = slot; }
    std::optional<int> originalSlotNumber() const override { return m_originalSlotNumber; }
    QString address() const override { return m_address; }
    int port() const override { return m_port; }
    DeviceUrl deviceUrl() const override { return DeviceUrl(m_address, m_port); }
    DeviceUrl hostUrl() const override { return m_hostUrl; }
    GUID modelGuid() const override { return m_modelGuid; }
    ModelDescription modelDescription() const override { return m_modelDescription; }
    QString serialNumber() const override { return m_serialNumber; }
    QStringList portNames() const override { return m_portNames; }
    QString role() const override { return m_role; }

    ModuleRepositoryStateData stateData() const override { return m_stateData; }
    void updateStateData(const ModuleRepositoryStateData &data) override;
    morvi::Broadcast<ModuleRepositoryStateData> &stateDataStream() override { return m_stateDataStream; }

    // No values while the module is not there; its last ones go into
    // snapshots and its faceplate.
    RiveDataList riveData() const override { return m_noBoards; }
    RiveDataList faceplateRiveData() const override { return m_riveData; }
    std::shared_ptr<const morvi::riv::File> boardRiveFile() const override { return m_boardFile; }
    morvi::Broadcast<RiveDataList> &riveDataStream() override { return m_riveDataStream; }
    ModuleDataRepository *dataRepository() const override { return nullptr; }
    int selectedRiveDatumIndex() const override { return m_selectedRiveDatumIndex; }
    void setSelectedRiveDatumIndex(int index) override { m_selectedRiveDatumIndex = index; }
    morvi::Broadcast<MeterValues> &meteringIndicatorStream() override { return m_meteringStream; }
    std::shared_ptr<const morvi::riv::File> meteringRiveFile() const override;
    QByteArray facePlateFile() const override { return m_facePlate; }

    bool isStereo() const override { return m_isStereo; }
    bool previousIsStereo() const override { return m_previousIsStereo; }
    bool isSingleWidthDualChannel() const override { return m_singleWidthDualChannel; }
    bool canSplit() const override { return m_canSplit; }
    bool canDualSideChain() const override { return m_canDualSideChain; }
    void setMonosCount(int count) override;
    int monosCount() const override { return m_monosCount; }
    morvi::Broadcast<int> &monosCountStream() override { return m_monosCountStream; }
    morvi::Broadcast<bool> &isStereoUpdateStream() override { return m_isStereoUpdateStream; }
    morvi::Broadcast<ControlUpdate> &controlUpdateStream() override { return m_controlUpdateStream; }
    QList<RiveDatum> compareBaselineControlValues() const override { return m_compareBaseline; }
    void setCompareBaselineControlValues(const QList<RiveDatum> &boards) override { m_compareBaseline = boards; }
    PresetModule presetModule() const override;

    // Nothing to start: it stands for a module that is not there.
    QCoro::Task<void> init() override;
    QCoro::Task<void> close() override;
    ModuleRepositoryPtr copy() const override;
    // A link or an unlink waits for the module: it is refused.
    QCoro::Task<void> setIsStereo(bool value, bool shouldUpdateHost = true, bool shouldUpdateIsStereoStream = true) override;

    // No control input reaches a module that is not there.
    void riveControlValueChanged(const QString &, bool, int, GangType, double) override {}
    void updateRiveControls() override {}
    int getUnconfirmedControlValuesCount(int) const override { return 0; }
    void onObjctNumberNotificationReceived(int, double) override {}

private:
    void closeStreams();

    int m_id = 0;
    int m_slotNumber = 0;
    std::optional<int> m_originalSlotNumber;
    QString m_address;
    int m_port = 0;
    DeviceUrl m_hostUrl;
    GUID m_modelGuid;
    ModelDescription m_modelDescription;
    QString m_serialNumber;
    QStringList m_portNames;
    QString m_role;
    QByteArray m_facePlate;
    bool m_seen = false;
    bool m_slotEmptied = false;
    bool m_isStereo = false;
    bool m_previousIsStereo = false;
    bool m_singleWidthDualChannel = false;
    bool m_canSplit = false;
    bool m_canDualSideChain = false;
    ModuleRepositoryStateData m_stateData;
    RiveDataList m_riveData;
    RiveDataList m_noBoards;
    int m_selectedRiveDatumIndex = 0;
    int m_monosCount = 0;
    QList<RiveDatum> m_compareBaseline;
    std::shared_ptr<const morvi::riv::File> m_meteringFile;
    std::shared_ptr<const morvi::riv::File> m_boardFile;
    bool m_closed = false;

    morvi::Broadcast<ModuleRepositoryStateData> m_stateDataStream;
    morvi::Broadcast<RiveDataList> m_riveDataStream;
    morvi::Broadcast<MeterValues> m_meteringStream;
    morvi::Broadcast<int> m_monosCountStream;
    morvi::Broadcast<bool> m_isStereoUpdateStream;
    morvi::Broadcast<ControlUpdate> m_controlUpdateStream;
};
