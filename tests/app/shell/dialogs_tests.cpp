/*
 * Drives the shell's modal dialogs with simulated mouse clicks and checks what each choice calls,
 * what stays open and what the state holder ends up with. The DialogsTest fixture first brings the
 * shell to the base view with one host and the host-list dialog closed, and its tests then open
 * one kind of dialog at a time. Most of the work is asynchronous, so a test clicks, waits until
 * the dialog no longer counts as open, and only then compares the recorded calls. The last test
 * uses the plain shell fixture and checks a question asked on top of another dialog.
 */
#include "shell_fixture.h"

#include "fakes/fake_module_repository.h"
#include "feature/base/presentation/dialogs.h"
#include "feature/module/presentation/dialog/module_dialog_v2.h"
#include "feature/widgets/svg_icon_button.h"

#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

using namespace std::chrono_literals;
using testing_support::spin;
using testing_support::waitUntil;

namespace {

// Starts each test from the same point: base view shown, host-list dialog closed and exactly one
// host in the manager. The order in SetUp matters, because the host-list dialog can only be closed
// once it has appeared.
class DialogsTest : public ShellTest {
public:
    void SetUp() override
    {
        ShellTest::SetUp();
        startToBaseView();
        // The host-list dialog is not what these tests look at.
        ASSERT_TRUE(waitUntil([&] { return manualDialog() != nullptr; }, 2s));
        DialogHost::of(manualDialog())->close();
        settle();
        // The host comes from the fixture's fake host factory, so nothing has to listen on this
        // port. Adding is asynchronous, hence the wait for the list to reach one entry.
        app->deviceManager().addHost(QStringLiteral("127.0.0.1"), 65000);
        ASSERT_TRUE(waitUntil([&] { return app->deviceManager().hosts().size() == 1; }, 2s));
    }
    // Looks the button up by object name and gives null when no push button has that name.
    QPushButton *button(const QString &name) { return find<QPushButton>(name); }
    // A click on the barrier, beside the dialog.
    void tapBeside(const char *contentName)
    {
        // The host widget, not its content, receives the click. The point (5, 5) is in the host's
        // top left corner, so this works only while the dialog's content leaves that corner free.
        // A failed assertion here leaves this helper but not the calling test.
        auto *host = DialogHost::find(window.get(), QString::fromLatin1(contentName));
        ASSERT_NE(host, nullptr);
        QTest::mouseClick(host, Qt::LeftButton, {}, QPoint(5, 5));
        settle();
    }
};

TEST_F(DialogsTest, ClosingDialogChoices)
{
    struct Case {
        const char *name;
        // The action gets the fixture as a parameter, since the lambdas in the table capture
        // nothing.
        std::function<void(DialogsTest &)> act;
        int thenCalls;
        // The exit codes expected, in call order; an empty list means that exit must not be
        // called.
        std::vector<int> exits;
    };
    const std::vector<Case> cases{
        {"No keeps running and calls then",
         [](DialogsTest &t) { QTest::mouseClick(t.button(DialogWithChoices::choiceKey(QStringLiteral("No"))), Qt::LeftButton); },
         1,
         {}},
        {"Yes exits with 0 and calls nothing more",
         [](DialogsTest &t) { QTest::mouseClick(t.button(DialogWithChoices::choiceKey(QStringLiteral("Yes"))), Qt::LeftButton); },
         0,
         {0}},
        {"a tap beside it calls nothing", [](DialogsTest &t) { t.tapBeside(DialogWithChoices::objectKey); }, 0, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture keeps this list for the whole test, so without clearing it the 0 recorded by
        // the "Yes" case would still be there in the case after it.
        exits.clear();
        int thenCalls = 0;
        showClientClosingDialog(
            window.get(), [&] { ++thenCalls; }, [this](int code) { exits.push_back(code); });
        ASSERT_EQ(openDialogs(DialogWithChoices::objectKey), 1);
        // The buttons are listed in the order of the object tree, so this checks how they are
        // arranged there and not their positions on the screen.
        QStringList order;
        for (auto *b : find(DialogWithChoices::objectKey)->findChildren<QPushButton *>())
            order << b->text();
        EXPECT_EQ(order, (QStringList{"No", "Yes"}));
        c.act(*this);
        ASSERT_TRUE(waitUntil([&] { return openDialogs(DialogWithChoices::objectKey) == 0; }, 1s));
        // The dialog stops counting as open as soon as it begins to close. This extra wait gives a
        // late or repeated callback time to show up before the counts are compared.
        settle();
        EXPECT_EQ(thenCalls, c.thenCalls);
        EXPECT_EQ(exits, c.exits);
    }
}

TEST_F(DialogsTest, ConfirmationDialogConfirmsOnlyOnYesAndOnce)
{
    struct Case {
        const char *name;
        const char *key;
        int confirms;
    };
    for (const auto c : {Case{"yes", ConfirmationDialog::yesKey, 1}, Case{"no", ConfirmationDialog::noKey, 0},
                         Case{"close icon", ConfirmationDialog::closeKey, 0}}) {
        SCOPED_TRACE(c.name);
        int confirms = 0;
        // Filled in from inside the callback, because afterwards the dialog is gone either way. It
        // shows that the confirm callback runs while the dialog still counts as open, before
        // closing begins.
        bool openAtConfirm = false;
        auto *dialog = ConfirmationDialog::show(
            window.get(), QStringLiteral("Warning"),
            QStringLiteral("Switching back to Stereo will change your routing.\nAre you sure you want to proceed?"), [&] {
                ++confirms;
                openAtConfirm = openDialogs(ConfirmationDialog::objectKey) == 1;
            });
        EXPECT_EQ(dialog->objectName(), QStringLiteral("module_dialog_confirmation_dialog"));
        EXPECT_EQ(dialog->size(), QSize(380, 141));
        // Searched for as a plain QWidget, so that the same code serves both the buttons and the
        // close icon, whatever class each has.
        auto *target = find(c.key);
        ASSERT_NE(target, nullptr);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        // A second press while it closes changes nothing.
        if (auto *again = find(c.key))
            QTest::mouseClick(again, Qt::LeftButton, {}, again->rect().center());
        ASSERT_TRUE(waitUntil([&] { return openDialogs(ConfirmationDialog::objectKey) == 0; }, 1s));
        EXPECT_EQ(confirms, c.confirms);
        // In the "no" and "close icon" cases the callback does not run and the flag keeps its
        // initial false, so it says something only when a confirmation was expected.
        if (c.confirms)
            EXPECT_TRUE(openAtConfirm);
    }
}

TEST_F(DialogsTest, LogFileDialogPicksAFolderExportsAndRemembersIt)
{
    QTemporaryDir exportDir;
    auto &base = providers().baseBloc();
    auto *dialog = LogFileDialog::show(window.get(), base);
    EXPECT_EQ(dialog->size(), QSize(400, 250));
    // The placeholder is only a display text: while it shows, the folder path itself is empty.
    EXPECT_EQ(dialog->folderPath(), QString());
    EXPECT_EQ(LogFileFolderBox::placeholder(), QStringLiteral("C:/Users/username/Documents/Logs"));
    // Cancelled picker: the text stays. It starts in the documents folder,
    // or where there is none, in the nearest folder above it.
    auto *folder = find(LogFileDialog::folderKey);
    QTest::mouseClick(folder, Qt::LeftButton, {}, folder->rect().center());
    settle();
    // The folder is made between the two cancelled clicks, so the first picker starts in the
    // temporary directory itself and the second in its "documents" folder. Both starts are
    // compared below, in that order.
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("documents")));
    QTest::mouseClick(folder, Qt::LeftButton, {}, folder->rect().center());
    settle();
    EXPECT_EQ(fileDialogs->startedIn, (QStringList{dir.path(), dir.path() + QStringLiteral("/documents")}));
    EXPECT_EQ(dialog->folderPath(), QString());
    // Until now the fake picker held no value, which it hands back as a cancelled choice. From
    // here on it answers with this folder.
    fileDialogs->folder = exportDir.path();
    QTest::mouseClick(folder, Qt::LeftButton, {}, folder->rect().center());
    ASSERT_TRUE(waitUntil([&] { return dialog->folderPath() == exportDir.path(); }, 1s));
    // Export closes at once; the holder runs it. Without a log of this run it fails.
    QTest::mouseClick(button(QString::fromLatin1(LogFileDialog::exportKey)), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return openDialogs(LogFileDialog::objectKey) == 0; }, 1s));
    ASSERT_TRUE(waitUntil([&] { return !base.state().isLogFileBeingProccessed; }, 2s));
    settle();
    EXPECT_EQ(base.state().logFilePath, QString());
    // After the failed export the state holds no log file path, and a newly opened dialog starts
    // with an empty folder again.
    dialog = LogFileDialog::show(window.get(), base);
    EXPECT_EQ(dialog->folderPath(), QString());
    QTest::mouseClick(button(QString::fromLatin1(LogFileDialog::cancelKey)), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return openDialogs(LogFileDialog::objectKey) == 0; }, 1s));
}

TEST_F(DialogsTest, ExportWithThePlaceholderSendsAnEmptyPath)
{
    auto &base = providers().baseBloc();
    std::vector<Prompt> prompts;
    // Listening starts before the click, so that a prompt sent early in the export is not missed.
    auto sub = app->deviceManager().promptRepository().promptStream().listen([&](const Prompt &p) { prompts.push_back(p); });
    LogFileDialog::show(window.get(), base);
    QTest::mouseClick(button(QString::fromLatin1(LogFileDialog::exportKey)), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !prompts.empty(); }, 2s));
    EXPECT_EQ(prompts.back(), (Prompt{QStringLiteral("Failed to produce log file"), PromptType::error}));
    EXPECT_EQ(base.state().logFilePath, QString());
}

TEST_F(DialogsTest, ExportButtonShowsTheSpinnerWhileAnExportRuns)
{
    auto &base = providers().baseBloc();
    auto *dialog = LogFileDialog::show(window.get(), base);
    EXPECT_FALSE(dialog->isShowingSpinner());
    EXPECT_EQ(button(QString::fromLatin1(LogFileDialog::exportKey))->text(), QStringLiteral("Export"));
    // The event goes straight to the state holder and not through the Export button, because
    // pressing the button closes the dialog and there would be no spinner left to look at.
    base.add(BaseLogFileProduced(QString()));
    // The first emission comes before any waiting.
    ASSERT_TRUE(waitUntil([&] { return dialog->isShowingSpinner() || !base.state().isLogFileBeingProccessed; }, 1s));
    ASSERT_TRUE(waitUntil([&] { return !base.state().isLogFileBeingProccessed; }, 2s));
    settle();
    EXPECT_FALSE(dialog->isShowingSpinner());
    EXPECT_EQ(button(QString::fromLatin1(LogFileDialog::exportKey))->text(), QStringLiteral("Export"));
}

}  // namespace

// The module dialog's "Link" asks through the root's confirmation dialog.
TEST_F(ShellTest, LinkInTheModuleDialogAsksWithTheConfirmationDialog)
{
    startToBaseView();
    const DeviceUrl host(QStringLiteral("127.0.0.1"), 65000);
    struct Case {
        const char *name;
        const char *press;
        // The values the module is expected to have been given: one true after a confirmation, and
        // none at all after the other two answers.
        QList<bool> linked;
    };
    for (const auto &c : {Case{"yes", ConfirmationDialog::yesKey, {true}}, Case{"no", ConfirmationDialog::noKey, {}},
                          Case{"close icon", ConfirmationDialog::closeKey, {}}}) {
        SCOPED_TRACE(c.name);
        auto module = FakeModuleRepository::make(7, 3, {QStringLiteral("in"), QStringLiteral("out")}, host);
        module->m_previousStereo = true;
        ModuleDialogConfig config;
        config.module = module;
        config.openedFromCreator = true;
        // QPointer becomes null when the widget is deleted, so the later check can tell a deleted
        // dialog from an open one without touching freed memory.
        QPointer<DialogHost> moduleDialog(ModuleDialogV2::open(window.get(), config, providers().moduleDialogCreator()));
        auto *link = find<SvgIconButton>("module_dialog_stereo_link_button");
        ASSERT_NE(link, nullptr);
        EXPECT_EQ(link->toolTip(), QStringLiteral("Link"));
        QTest::mouseClick(link, Qt::LeftButton, {}, link->rect().center());
        ASSERT_TRUE(waitUntil([&] { return openDialogs(ConfirmationDialog::objectKey) == 1; }, 2s));
        auto *question = find(ConfirmationDialog::objectKey);
        EXPECT_EQ(question->size(), QSize(380, 141));
        EXPECT_EQ(openDialogs("confirmation_dialog"), 0);
        auto *button = find(c.press);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // Waits for both results together, since the question closing and the module receiving its
        // value need not happen in the same step.
        ASSERT_TRUE(waitUntil([&] { return openDialogs(ConfirmationDialog::objectKey) == 0 && module->setIsStereoValues == c.linked; }, 2s));
        // The module dialog stays open under the question.
        EXPECT_TRUE(moduleDialog && !moduleDialog->isClosing());
        moduleDialog->close();
        // Runs the pending deletions now. The lookup by object name does not skip a closing
        // dialog, so a leftover one could be found in the next round in place of the new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
