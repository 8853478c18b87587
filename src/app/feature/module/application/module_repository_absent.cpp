/*
 * Stands in for a module from held values: of() copies what an existing instance reports, while
 * forSlot() starts from a slot's text alone. The getters then answer from those copies. State data
 * and the monos count can still change and are announced on the object's own streams until close()
 * sets m_closed. Starting does nothing, and a stereo switch fails.
 */
#include "feature/module/application/module_repository_absent.h"

#include "feature/module/application/module_repository_online.h"

#include <stdexcept>

// Both lists start empty but not null, because presetModule() dereferences m_riveData without a
// check; of() replaces it only with a list that exists.
ModuleRepositoryAbsent::ModuleRepositoryAbsent()
    : m_riveData(std::make_shared<const QList<RiveDatum>>()), m_noBoards(std::make_shared<const QList<RiveDatum>>())
{
}

ModuleRepositoryAbsent::~ModuleRepositoryAbsent()
{
    closeStreams();
}

void ModuleRepositoryAbsent::closeStreams()
{
    m_stateDataStream.close();
    m_riveDataStream.close();
    m_meteringStream.close();
    m_monosCountStream.close();
    m_isStereoUpdateStream.close();
    m_controlUpdateStream.close();
}

std::shared_ptr<ModuleRepositoryAbsent> ModuleRepositoryAbsent::of(const ModuleRepository &module)
{
    auto a = std::make_shared<ModuleRepositoryAbsent>();
    a->m_id = module.id();
    a->m_slotNumber = module.slotNumber();
    a->m_originalSlotNumber = module.originalSlotNumber();
    a->m_address = module.address();
    a->m_port = module.port();
    a->m_hostUrl = module.hostUrl();
    a->m_modelGuid = module.modelGuid();
    a->m_modelDescription = module.modelDescription();
    a->m_serialNumber = module.serialNumber();
    a->m_portNames = module.portNames();
    a->m_role = module.role();
    a->m_facePlate = module.facePlateFile();
    const auto *absent = dynamic_cast<const ModuleRepositoryAbsent *>(&module);
    a->m_seen = !absent || absent->m_seen;
    a->m_slotEmptied = absent && absent->m_slotEmptied;
    a->m_isStereo = module.isStereo();
    a->m_previousIsStereo = module.previousIsStereo();
    a->m_singleWidthDualChannel = module.isSingleWidthDualChannel();
    a->m_canSplit = module.canSplit();
    a->m_canDualSideChain = module.canDualSideChain();
    a->m_stateData = module.stateData();
    // An absent module's riveData() is an empty list, so the last values are taken from the
    // member; through the getter a second copy would lose them.
    if (absent)
        a->m_riveData = absent->m_riveData;
    else if (auto boards = module.riveData())
        a->m_riveData = boards;
    a->m_boardFile = module.boardRiveFile();
    a->m_selectedRiveDatumIndex = module.selectedRiveDatumIndex();
    a->m_monosCount = module.monosCount();
    a->m_compareBaseline = module.compareBaselineControlValues();
    try {
        a->m_meteringFile = module.meteringRiveFile();
    } catch (const std::exception &) {
        // None held: it stays without.
    }
    return a;
}

std::shared_ptr<ModuleRepositoryAbsent> ModuleRepositoryAbsent::forSlot(const Slot &slot)
{
    // m_seen stays false, so neverSeen() holds for the result; model, port names and role keep
    // their defaults.
    auto a = std::make_shared<ModuleRepositoryAbsent>();
    a->m_id = ModuleRepositoryExtension::newModuleId();
    a->m_slotNumber = slot.slotNumber;
    a->m_address = slot.address;
    a->m_port = slot.port;
    a->m_hostUrl = slot.hostUrl;
    a->m_serialNumber = slot.serialNumber;
    a->m_facePlate = ModuleRepositoryOnline::defaultFacePlate();
    // Linked, as a double-width module starts: its halves then take the
    // neighbouring columns the device routes.
    a->m_isStereo = slot.doubleWidth;
    a->m_previousIsStereo = slot.doubleWidth;
    return a;
}

void ModuleRepositoryAbsent::updateStateData(const ModuleRepositoryStateData &data)
{
    // The value is stored even after close(); only the announcement stops.
    m_stateData = data;
    if (!m_closed)
        m_stateDataStream.add(m_stateData);
}

std::shared_ptr<const morvi::riv::File> ModuleRepositoryAbsent::meteringRiveFile() const
{
    if (!m_meteringFile)
        throw std::runtime_error("No metering animation available");
    return m_meteringFile;
}

void ModuleRepositoryAbsent::setMonosCount(int count)
{
    m_monosCount = count;
    if (!m_closed)
        m_monosCountStream.add(count);
}

PresetModule ModuleRepositoryAbsent::presetModule() const
{
    // Its last values: what a snapshot taken meanwhile restores.
    return ModuleRepositoryExtension::presetModuleWith(*this, *m_riveData);
}

QCoro::Task<void> ModuleRepositoryAbsent::init()
{
    co_return;
}

QCoro::Task<void> ModuleRepositoryAbsent::close()
{
    if (m_closed)
        co_return;
    m_closed = true;
    closeStreams();
    co_return;
}

ModuleRepositoryPtr ModuleRepositoryAbsent::copy() const
{
    // The copy takes this slot as its original one, so once setSlotNumber() moves it the two
    // numbers differ and mark it as a second-slot instance. It keeps the id.
    auto c = of(*this);
    c->m_originalSlotNumber = m_slotNumber;
    c->m_stateData = ModuleRepositoryStateData{};
    c->m_monosCount = 0;
    return c;
}

QCoro::Task<void> ModuleRepositoryAbsent::setIsStereo(bool, bool, bool)
{
    throw std::runtime_error(("ModuleRepositoryAbsent.setIsStereo: the module of " + deviceUrl().url() + " is not there").toStdString());
    // This makes the function a coroutine: the exception is held in the task and reaches the
    // caller at co_await, not at the call.
    co_return;
}
