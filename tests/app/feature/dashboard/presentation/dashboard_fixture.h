/*
 * Sets up the dashboard's bloc and cubits over in-memory stores and a scripted host manager, and
 * shows the real widgets on top. A test calls makeBloc() before publish(), which sends paths and
 * waits for the resulting state, and opens the screen with show() or the tab with showPage(). Both
 * views reach the state through the raw pointers from holders(), so the widgets have to go before
 * the objects they point to.
 */
#pragma once

#include "../../module/presentation/board_fixture.h"
#include "core/log/log_capture.h"
#include "core/platform/memory_preferences.h"
#include "core/platform/platform_services.h"
#include "feature/dashboard/application/chain_panel_size_cubit.h"
#include "feature/dashboard/application/dashboard_bloc.h"
#include "feature/dashboard/application/dashboard_rive_board_scroll_cubit.h"
#include "feature/dashboard/application/dashboard_zoom_cubit.h"
#include "feature/dashboard/presentation/dahsboard_scroll_container.h"
#include "feature/dashboard/presentation/dashboard_tab_page.h"
#include "scripted_host_manager.h"
#include "support/run_task.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

class MemoryChainRepository : public ChainRepository {
public:
    QStringList stored;
    QCoro::Task<QStringList> getChainOrderData() override { co_return QStringList(stored); }
    QCoro::Task<void> setChainOrderData(QStringList titles) override
    {
        stored = titles;
        co_return;
    }
};

// Overrides both read and write, so a zoom cubit given this class keeps its labels in memory and
// not in a Hive box.
class MemoryZoomRepository : public DashboardZoomRepositoryHive {
public:
    QStringList stored;
    QCoro::Task<QStringList> getData() override { co_return QStringList(stored); }
    QCoro::Task<void> setData(QStringList labels) override
    {
        stored = labels;
        co_return;
    }
};

inline Path dashboardPath(int host, int index, const QString &label, ModuleCells cells)
{
    Path p;
    p.hostPathIndex = host;
    p.pathIndex = index;
    p.label = label;
    p.moduleRepositories = std::move(cells);
    return p;
}

inline void sendMouse(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButtons held = Qt::LeftButton)
{
    // Qt reports the button that changed apart from those held down: a move changes none but keeps
    // `held`, and a release names the left button with none still held.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : held;
    QMouseEvent e(type, pos, w->mapToGlobal(pos), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

// The dashboard's state holders over scripted hosts, and the screen on top.
class DashboardScreenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The size cubit reads its preference when it is built, so the service is registered
        // first.
        PlatformServices::instance().add<PreferencesService>(QStringLiteral("preferences"), preferences);
        sizeHolder = std::make_unique<ChainPanelSizeCubit>();
        auto zoomRepo = std::make_unique<MemoryZoomRepository>();
        // Taken before the move below hands the repository to the cubit; valid as long as that
        // cubit lives.
        zoomStore = zoomRepo.get();
        zoom = std::make_unique<DashboardZoomCubit>(std::move(zoomRepo));
    }
    void TearDown() override
    {
        // The widgets were given raw pointers to the bloc and cubits, so they are destroyed before
        // anything is closed.
        page.reset();
        container.reset();
        if (bloc)
            bloc->close();
        zoom->close();
        scroll.close();
        sizeHolder->close();
        PlatformServices::instance().clear();
        testing_support::spin(10ms);
    }
    DashboardHolders holders() { return {bloc.get(), sizeHolder.get(), zoom.get(), &scroll}; }
    void makeBloc(QStringList stored = {})
    {
        chain->stored = stored;
        bloc = std::make_unique<DashboardBloc>(*hosts.manager, chain);
    }
    // Sends paths as the creator does and waits for the state that follows.
    void publish(const QList<Path> &paths)
    {
        // Remembered before sending, so that the wait cannot be satisfied by a state from an
        // earlier publish.
        const auto before = bloc->state().sequence;
        hosts.manager->updateCreatorPaths(paths);
        ASSERT_TRUE(testing_support::waitUntil([&] { return bloc->state().sequence > before && !bloc->runningHandlers(); }, 2s));
        testing_support::spin(20ms);
    }
    // A second call destroys the earlier container, and with it the widget behind a reference
    // returned before.
    DahsboardScrollContainer &show(QSize windowSize = QSize(900, 900))
    {
        container = std::make_unique<DahsboardScrollContainer>(holders());
        container->resize(windowSize);
        container->show();
        testing_support::spin(30ms);
        return *container;
    }
    // A row of `count` one-faceplate paths, shown and built.
    DahsboardScrollContainer &showFaceplateRow(int count, QSize windowSize)
    {
        QList<Path> paths;
        for (int i = 0; i < count; ++i)
            paths << dashboardPath(0, i, QStringLiteral("P%1").arg(i), {faceplateModule(i + 1, i + 1)});
        publish(paths);
        auto &view = show(windowSize);
        // Needs a count of at least 2, or the wait runs into its limit and fails. EXPECT is used
        // because ASSERT cannot stand in a function that returns a value.
        EXPECT_TRUE(testing_support::waitUntil(
            [&] { return !view.row()->list()->isBuilding() && view.row()->columns().size() >= 2; }, std::chrono::seconds(2)));
        return view;
    }
    // The Dashboard tab as the main window holds it, at the tab's size.
    DashboardTabPage &showPage(QSize tabSize)
    {
        // The page gets a function and not the pointers, so the holders are looked up when it asks
        // for them.
        page = std::make_unique<DashboardTabPage>([this] { return holders(); });
        page->resize(tabSize);
        page->show();
        EXPECT_TRUE(testing_support::waitUntil([&] { return page->container() != nullptr && page->isVisible(); }, std::chrono::seconds(2)));
        testing_support::spin(30ms);
        return *page;
    }
    static std::shared_ptr<FakeModuleRepository> faceplateModule(int id, int slot, int hostIndex = 0)
    {
        auto m = FakeModuleRepository::make(id, slot);
        m->setBoards(testBoards());
        m->m_boardFile = testFaceplateFile();
        // A copy: the changed host index takes effect when the state is put back below.
        auto state = m->stateData();
        state.hostIndex = hostIndex;
        m->m_state = state;
        return m;
    }

    // Members are destroyed in reverse order, so the manager declared here outlives the bloc built
    // on it.
    ScriptedHostManager hosts;
    std::shared_ptr<MemoryChainRepository> chain = std::make_shared<MemoryChainRepository>();
    std::unique_ptr<DashboardBloc> bloc;
    std::shared_ptr<MemoryPreferencesService> preferences = std::make_shared<MemoryPreferencesService>();
    std::unique_ptr<ChainPanelSizeCubit> sizeHolder;
    MemoryZoomRepository *zoomStore = nullptr;
    std::unique_ptr<DashboardZoomCubit> zoom;
    DashboardRiveBoardScrollCubit scroll;
    std::unique_ptr<DahsboardScrollContainer> container;
    std::unique_ptr<DashboardTabPage> page;
    LogCapture log;
};
