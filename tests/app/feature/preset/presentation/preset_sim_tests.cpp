// Presets end to end against simulated modules: two hosts, channel modules
// in slots 1, 2 and 5 of the first and slot 1 of the second.
#include "../../module/application/module_sim_fixture.h"
#include "feature/module/application/module_compare_bloc.h"
#include "feature/module/presentation/dialog/module_dialog_context.h"
#include "feature/module/presentation/dialog/preset_save_dialog.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "feature/preset/application/module_preset_list_bloc.h"
#include "feature/preset/application/preset_file_repository.h"
#include "feature/preset/presentation/preset_paste_multiple.h"
#include "feature/preset/presentation/preset_screens.h"
#include "presentation_2/client_button.h"
#include "presentation_2/client_text_field.h"
#include "presentation_2/dialog_host.h"

#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;
using testing_support::runTask;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Four simulated devices, indexed 0 to 3, each get a connected module repository; the preset file
// store, the preset list, the compare bloc and the installed preset screens are built on top. The
// upper parts hold references and pointers to the lower ones, so SetUp() builds from the
// simulators upwards and TearDown() starts with the dialogs.
class PresetSimTest : public ModuleSimTest {
protected:
    struct Device {
        std::unique_ptr<morvi::sim::SimModule> sim;
        std::shared_ptr<ModuleRepositoryOnline> module;
    };

    void SetUp() override
    {
        ModuleSimTest::SetUp();
        ASSERT_TRUE(root.isValid());
        // The static counter moves the second host to another address number for each test of the
        // run.
        const QString hostB = addressFor(200 + counter++);
        // Both hosts use the same host port and a module listens at that port plus its slot: slot
        // 5 is at hostPort + 5. Slot 1 exists twice, which works because the two addresses differ.
        const quint16 hostPort = quint16(portFor() - 10);
        int n = 0;
        for (const auto &[address, slot] :
             {std::pair{m_address, 1}, std::pair{m_address, 2}, std::pair{m_address, 5}, std::pair{hostB, 1}}) {
            auto config = channelConfig();
            config.serialNumber = QStringLiteral("SN-%1").arg(++n);
            // The serial number is set before the description is made from the config, and the
            // extended description goes back into the config before the simulator is built from
            // it.
            auto doc = morvi::sim::makeDescription(config);
            addFixedValues(doc);
            config.description = doc;
            Device d;
            d.sim = std::make_unique<morvi::sim::SimModule>(config, slot);
            ASSERT_TRUE(d.sim->start(QHostAddress(address), quint16(hostPort + slot)));
            d.module = std::make_shared<ModuleRepositoryOnline>(address, DeviceUrl(address, hostPort), nullptr, quint16(hostPort + slot),
                                                                nullptr, &riveManager, slot, QStringLiteral("sub"));
            devices.push_back(std::move(d));
        }
        // By now the four simulators are listening, so no repository tries to connect to one that
        // has not started.
        for (auto &d : devices) {
            runTask(d.module->init(), 15s);
            // The tests change values on the simulators and expect the modules to follow, so a
            // device counts as ready only with a connection and at least six subscriptions. The
            // check for an empty list comes first because first() needs an element.
            ASSERT_TRUE(waitUntil(
                [&] { return !d.sim->connections().isEmpty() && d.sim->subscriptions(d.sim->connections().first()).size() >= 6; }, 5s));
            modules << d.module;
        }
        repo = std::make_unique<PresetFileRepository>([d = root.path()] { return d; });
        runTask(repo->initialize());
        list = std::make_unique<ModulePresetListBloc>(*repo);
        // The installed context keeps a raw pointer to the list and a lambda that reads `modules`
        // when it is called. Both belong to this fixture, so TearDown() has to uninstall the
        // screens before they go.
        PresetScreens::install(PresetDialogContext{list.get(), [this] { return modules; }, &moduleList});
        compare = std::make_unique<ModuleCompareBloc>(devices[0].module);
        window.resize(1280, 820);
        window.show();
    }
    void TearDown() override
    {
        // The window is a member and outlives this method, so its dialogs are deleted by hand
        // while the list, the compare bloc and the modules they were opened with still exist. The
        // next call also runs deletions that were only scheduled with deleteLater().
        qDeleteAll(window.findChildren<DialogHost *>(QString(), Qt::FindDirectChildrenOnly));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        PresetScreens::uninstall();
        compare->close();
        list->close();
        // The repositories close while their simulators still run; clearing `devices` afterwards
        // drops both.
        for (auto &d : devices)
            runTask(d.module->close(), 5s);
        modules.clear();
        devices.clear();
        spin(20ms);
        ModuleSimTest::TearDown();
    }
    // Value-setting commands (switches 4.2, the others 5.2) one simulator received.
    static QList<morvi::sim::Command> controlCommands(const morvi::sim::SimModule &sim)
    {
        // Connecting may already have produced commands, so the tests compare this count before
        // and after an action instead of expecting a fixed number.
        QList<morvi::sim::Command> out;
        for (const auto &c : sim.commands())
            if (c.target >= 1101 && c.target <= 1106 && (c.method.level == 4 || c.method.level == 5) && c.method.index == 2)
                out << c;
        return out;
    }
    // The preset's gain of 0.3 has no exact binary form and travels as a 32-bit float, coming back
    // as about 0.30000001. Values such as 0.25 or 0.625 are exact, and the tests compare those
    // with ==.
    static bool near(double a, double b) { return std::abs(a - b) < 1e-4; }
    double gain(int device) const { return control(devices[device].module->riveData(), 0, "gain")->value; }
    void click(QWidget *w)
    {
        // A failed assertion in this helper leaves only the helper; the calling test goes on.
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
        spin(30ms);
    }
    template<typename T = QWidget>
    T *find(const QString &key) const
    {
        // Searches the window's children at any depth and gives null when no widget has that name
        // and type.
        return window.findChild<T *>(key);
    }
    // What the module dialog's Load action hands over for module `device`.
    DialogHost *openLoadDialog(int device)
    {
        const auto &m = devices[device].module;
        PresetDialogRequest r;
        r.window = &window;
        r.module = m;
        r.compareBloc = compare.get();
        r.boardRiveFile = m->boardRiveFile();
        r.selectedRiveDatumIndex = m->selectedRiveDatumIndex();
        r.riveData = *m->riveData();
        r.guid = m->modelGuid();
        r.boardStream = &m->dataRepository()->riveDataStreamUi();
        // The lambda copies the shared pointer, so the module lives at least as long as the
        // callback.
        r.onLoad = [m](const QList<RiveDatum> &boards) { ModuleRepositoryExtension::externalRiveDataApplied(*m, boards); };
        r.deviceUrl = m->deviceUrl();
        r.label = QStringLiteral("H1S%1").arg(m->slotNumber());
        r.isStereo = m->isStereo();
        DialogHost *host = ModuleDialogServices::current().openPresetDialog(r);
        spin(30ms);
        return host;
    }
    // Saves device 0's values under a typed name through the real dialog and leaves the new preset
    // selected for that module. The list learns of it asynchronously, hence the wait. The dialog
    // is local and gone before a test opens the load dialog.
    void saveFromSlotOne()
    {
        PresetSaveDialog save(devices[0].module, *compare);
        save.show();
        auto *field = save.findChild<ClientTextField *>(QStringLiteral("preset_save_name_field"));
        ASSERT_TRUE(field);
        QTest::keyClicks(field, QStringLiteral("Warm Vocal"));
        click(save.findChild<QWidget *>(QStringLiteral("preset_save_button")));
        ASSERT_TRUE(waitUntil([&] { return list->state().modulePresets.size() == 1; }, 5s));
        EXPECT_TRUE(QFile::exists(root.path() + QStringLiteral("/Warm Vocal.json")));
        EXPECT_EQ(list->state().getSelectedPresetIndexForGuid(devices[0].module->modelGuid()), 0);
    }

    static inline int counter = 0;
    // Members are destroyed from the bottom up, so the list goes before the repository it refers
    // to, and the directory with the preset files goes late.
    QTemporaryDir root;
    std::vector<Device> devices;
    QList<ModuleRepositoryPtr> modules;
    morvi::Broadcast<QList<ModuleRepositoryPtr>> moduleList;
    std::unique_ptr<PresetFileRepository> repo;
    std::unique_ptr<ModulePresetListBloc> list;
    std::unique_ptr<ModuleCompareBloc> compare;
    QWidget window;
};

// The preset holds device 0's values, gain 0.3 and mute off. Device 2 differs in gain and is owed
// one command, device 3 differs in gain and mute and is owed two. Device 1 differs as well but is
// not marked, so it gets none.
TEST_F(PresetSimTest, PasteSendsOnlyTheDifferingControlsToTheMarkedModules)
{
    saveFromSlotOne();
    // The others' values move on the devices.
    devices[1].sim->setValue(1102, morvi::sim::Value::ofNumber(0.25));
    devices[2].sim->setValue(1102, morvi::sim::Value::ofNumber(0.75));
    devices[3].sim->setValue(1102, morvi::sim::Value::ofNumber(0.875));
    devices[3].sim->setValue(1101, morvi::sim::Value::ofNumber(1));
    // The paste compares against what the modules know, so the new values must have reached them
    // before the dialog opens.
    ASSERT_TRUE(waitUntil([&] { return gain(1) == 0.25 && gain(2) == 0.75 && gain(3) == 0.875; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return control(devices[3].module->riveData(), 0, "mute")->value == 1.0; }, 5s));

    QList<int> before;
    for (auto &d : devices)
        before << int(controlCommands(*d.sim).size());
    int updates = 0;
    std::vector<morvi::Subscription> subs;
    for (auto &d : devices)
        subs.push_back(d.module->controlUpdateStream().listen([&](const ControlUpdate &) { ++updates; }));

    // The QPointer becomes null when the dialog is deleted, so the last check may look at it
    // whether it is still closing or already gone.
    QPointer<DialogHost> load(openLoadDialog(0));
    ASSERT_TRUE(load);
    click(find(QStringLiteral("preset_row_0")));
    click(find(QStringLiteral("preset_paste_multiple_button")));
    ASSERT_TRUE(find(QStringLiteral("preset_paste_dialog")));
    // The tile number is the index in `modules`, so tiles 2 and 3 stand for devices 2 and 3.
    for (int tile : {2, 3}) {
        auto *cell = find(QStringLiteral("preset_paste_module_tile_%1").arg(tile));
        ASSERT_TRUE(cell);
        click(cell->findChild<ModuleWidget *>());
    }
    auto &paste = find<PresetPasteMultiple>(QStringLiteral("preset_paste_dialog"))->bloc();
    ASSERT_TRUE(waitUntil([&] { return paste.state().isSelected(devices[3].module) == true; }, 2s));
    EXPECT_EQ(paste.state().isSelected(devices[1].module), false);
    click(find(QStringLiteral("preset_paste_execute_button")));

    ASSERT_TRUE(waitUntil([&] { return controlCommands(*devices[3].sim).size() == before[3] + 2; }, 5s));
    ASSERT_TRUE(waitUntil([&] { return controlCommands(*devices[2].sim).size() == before[2] + 1; }, 5s));
    // The waits above end as soon as the expected number is reached. This pause gives surplus
    // commands time to arrive before the exact counts are checked.
    spin(200ms);
    EXPECT_EQ(controlCommands(*devices[0].sim).size(), before[0]) << "the source holds the preset's values already";
    EXPECT_EQ(controlCommands(*devices[1].sim).size(), before[1]) << "slot 2 was not marked";
    EXPECT_EQ(controlCommands(*devices[2].sim).size(), before[2] + 1) << "one command per differing control";
    EXPECT_EQ(controlCommands(*devices[3].sim).size(), before[3] + 2);
    EXPECT_EQ(controlCommands(*devices[2].sim).last().target, 1102u);
    EXPECT_NEAR(float32Param(controlCommands(*devices[2].sim).last()), 0.3, 1e-6);
    EXPECT_EQ(updates, 0) << "no control update is published, so gangs do not follow";
    EXPECT_TRUE(waitUntil([&] { return near(gain(2), 0.3) && near(gain(3), 0.3); }, 5s));
    EXPECT_EQ(gain(1), 0.25);
    // The source module was listed: both dialogs closed.
    EXPECT_TRUE(waitUntil([&] { return load.isNull() || load->isClosing(); }, 2s));
}

TEST_F(PresetSimTest, LoadPresetSendsThePresetBackAndSetsTheBaseline)
{
    saveFromSlotOne();
    const auto preset = list->state().modulePresets.first();
    devices[0].sim->setValue(1102, morvi::sim::Value::ofNumber(0.625));
    ASSERT_TRUE(waitUntil([&] { return gain(0) == 0.625; }, 5s));
    // Counted after the gain has moved to 0.625, the one difference from the preset, so loading
    // has to add exactly one command.
    const int before = int(controlCommands(*devices[0].sim).size());
    // Emptied so that the baseline found later can only come from the load.
    devices[0].module->setCompareBaselineControlValues({});

    QPointer<DialogHost> load(openLoadDialog(0));
    // No row is clicked first: saving has already selected the preset for this module.
    click(find(QStringLiteral("preset_load_button")));
    ASSERT_TRUE(waitUntil([&] { return controlCommands(*devices[0].sim).size() == before + 1; }, 5s));
    EXPECT_NEAR(float32Param(controlCommands(*devices[0].sim).last()), 0.3, 1e-6);
    // The baseline becomes the preset's whole control data, not just the one value that was sent.
    EXPECT_TRUE(waitUntil([&] { return devices[0].module->compareBaselineControlValues() == preset->controlData; }, 5s));
    EXPECT_TRUE(waitUntil([&] { return load.isNull() || load->isClosing(); }, 2s));
    EXPECT_TRUE(waitUntil([&] { return near(gain(0), 0.3); }, 5s));
}

}  // namespace
