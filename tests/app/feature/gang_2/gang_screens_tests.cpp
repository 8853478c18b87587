/*
 * Drives the gang panel, the gang dialog and the gang tiles with real mouse and wheel events and
 * checks what reaches the fake hosts. Tests fill in the labels first, then call start(), which
 * connects the hosts and builds the blocs and a window, and then open the panel or dialog. A click
 * goes through a widget and the blocs to label writes recorded by each host, and the changed
 * labels come back as a new list of gangs that the widgets show. The later tests check scrolling
 * with many modules and how a faceplate is fitted into its tile.
 */
#include "gang_screen_fixture.h"

#include "feature/gang_2/presentation/gang_module_list.h"
#include "feature/gang_2/presentation/gang_setup.h"
#include "feature/gang_2/presentation/single_gang_setup_widget.h"
#include "feature/module/presentation/dialog/module_dialog_context.h"
#include "feature/module/presentation/widget/module_widget.h"
#include "feature/widgets/morvi_dropdown.h"
#include "feature/widgets/svg_icon_button.h"
#include "presentation_2/client_button.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/widgets/gang/gang_item.h"
#include "presentation_2/widgets/gang_color_field/gang_color_field.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QWheelEvent>

namespace {

using Write = LabelHost::Write;

// Two hosts with slots 1-3 of model X and slot 4 of model Y each.
class GangScreensTest : public GangScreenFixture {
protected:
    void SetUp() override
    {
        GangScreenFixture::SetUp();
        // Runs as a host is created, which start() triggers. A test must therefore fill labels
        // before start(); entries added later are not seen.
        prepare = [this](LabelHost &h) {
            for (int slot = 1; slot <= 3; ++slot)
                h.addModule(slot, x)->m_facePlate = faceplate(QColor(0x43, 0xA0, 0x47));
            h.addModule(4, y)->m_facePlate = faceplate(QColor(0x1D, 0x5F, 0xE4));
            for (int slot = 1; slot <= 4; ++slot)
                h.carry(slot, labels.value(h.hostAddress + QString::number(slot), QStringLiteral(" ")));
        };
    }
    void start()
    {
        // The hosts have to be connected before makeHolders(), which hands the repository the
        // hosts and modules known at that moment.
        a = connect("127.0.0.1");
        b = connect("127.0.0.2");
        for (const auto &address : moreHosts)
            connect(address);
        makeHolders();
        window = std::make_unique<QWidget>();
        window->resize(1100, 700);
        window->setStyleSheet(QStringLiteral("background: #1E1E1E;"));
    }
    void TearDown() override
    {
        // The widgets in the window were built over the blocs, so they go before the base class
        // takes the blocs down.
        window.reset();
        settle();
        GangScreenFixture::TearDown();
    }
    template<typename T = QWidget>
    T *find(const QString &name) const
    {
        // Null when no child has both this name and this type, which tests use to check that a
        // widget is gone.
        return window->findChild<T *>(name);
    }
    void click(QWidget *w)
    {
        // A failed assertion leaves this helper only; the calling test goes on.
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Picks an entry through the popup's view, as the user does.
    void pick(MorviDropdown *dropdown, int row)
    {
        ASSERT_NE(dropdown, nullptr);
        dropdown->showPopup();
        QAbstractItemView *view = dropdown->view();
        // The row's rectangle is in the coordinates of the viewport, so the click is sent there
        // and not to the view. The popup has to be open first, or the row has no place to click.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(view->model()->index(row, 0)).center());
        settle();
    }
    void save(QWidget *w, const QString &name)
    {
        // Pictures are kept for looking at and are compared with nothing. The folder comes from
        // the environment, or is the temporary folder.
        const QString dir = qEnvironmentVariable("MORVI_SHEET_DIR", QDir::tempPath());
        QDir().mkpath(dir);
        const QImage img = w->grab().toImage();
        EXPECT_FALSE(img.isNull());
        img.save(dir + QLatin1Char('/') + name);
    }
    QString serial(const std::shared_ptr<LabelHost> &h, int slot) const
    {
        return QStringLiteral("%1:65000/%2").arg(h->hostAddress).arg(slot);
    }
    ModuleWidget *tile(const std::shared_ptr<LabelHost> &h, int slot) const
    {
        // Searches the whole window. Tiles in the dialog carry the same names as those in the
        // panel, so dialog tests search below the dialog instead.
        return find<ModuleWidget>(QStringLiteral("gang_module_tile_") + serial(h, slot));
    }
    GangPanel *showPanel()
    {
        // The window owns the panel, so callers must not delete it. Showing the window matters
        // too, because isVisible() is false for children of a hidden one.
        auto *panel = new GangPanel(scope(), window.get());
        panel->setGeometry(0, 0, 1100, 330);
        window->show();
        settle();
        return panel;
    }

    const GUID x = modelGuid(1), y = modelGuid(50);
    QHash<QString, QString> labels;  // address + slot -> label at connect
    QStringList moreHosts;
    std::shared_ptr<LabelHost> a, b;
    std::unique_ptr<QWidget> window;
};

TEST_F(GangScreensTest, OptionsFollowTheSelectionAndCreateAGangFromTheTiles)
{
    start();
    showPanel();
    {
        QStringList names;
        for (auto *t : window->findChildren<ModuleWidget *>())
            names << t->objectName();
        // Two hosts with four modules each; the count of modules is checked first, to tell a
        // connection problem from a drawing problem.
        ASSERT_EQ(manager->moduleRepositories().size(), 8);
        ASSERT_EQ(names.size(), 8) << names.join(",").toStdString();
    }
    auto *create = find<ClientButton>("gang_create_button");
    auto *ungang = find<ClientButton>("gang_ungang_button");
    auto *selectAll = find<ClientButton>("gang_select_all_button");
    ASSERT_TRUE(create && ungang && selectAll);
    EXPECT_EQ(create->size(), QSize(156, 28));
    EXPECT_NE(find("empty_gangs"), nullptr);
    EXPECT_TRUE(find("empty_gangs")->isVisible());
    save(window.get(), "gang_panel_empty.png");

    EXPECT_FALSE(create->isEnabled());
    EXPECT_FALSE(ungang->isEnabled());
    EXPECT_TRUE(selectAll->isEnabled());
    // A single module can be ungangd but not ganged, as a gang takes two.
    click(tile(a, 1));
    EXPECT_EQ(setupBloc->state().selectedSerialNumbers, QStringList{serial(a, 1)});
    EXPECT_EQ(setupBloc->state().selectedGuid, x.string());
    EXPECT_FALSE(create->isEnabled());
    EXPECT_TRUE(ungang->isEnabled());
    click(tile(b, 1));
    EXPECT_TRUE(create->isEnabled());
    // White marks the selection; the unselected neighbour has no border colour at all.
    EXPECT_EQ(tile(a, 1)->options().borderColorValue, std::optional<quint32>(0xFFFFFFFF));
    EXPECT_EQ(tile(a, 2)->options().borderColorValue, std::nullopt);
    click(create);
    // Both selected modules get the same label: the model's id, colour 1 as the first one free,
    // and type position 0 for absolute. Each host is written for its own slot alone.
    EXPECT_EQ(a->writes, (QList<Write>{{gangLabelOf(x, 1, 0), 1}}));
    EXPECT_EQ(b->writes, (QList<Write>{{gangLabelOf(x, 1, 0), 1}}));
    EXPECT_TRUE(setupBloc->state().selectedSerialNumbers.isEmpty());
    ASSERT_NE(find<GangItem>("gang_item_001"), nullptr);
    // Members outside the selection take their gang's colour (yellow).
    EXPECT_EQ(tile(a, 1)->options().borderColorValue, std::optional<quint32>(0xFFF4BF00));
    EXPECT_EQ(find<GangItem>("gang_item_001")->title(), "Gang 001");
    EXPECT_EQ(find<GangItem>("gang_item_001")->typeName(), "Absolute");
    EXPECT_FALSE(find("empty_gangs")->isVisible());
    save(window.get(), "gang_panel_tiles.png");

    // Select All takes every model; ganging them writes nothing.
    for (auto &h : {a, b})
        h->writes.clear();
    click(selectAll);
    // The selection now mixes models X and Y, which cannot form one gang.
    EXPECT_EQ(setupBloc->state().selectedSerialNumbers.size(), 8);
    click(create);
    EXPECT_TRUE(a->writes.isEmpty());
    // Ungang writes a space; the tile goes.
    click(tile(a, 1));
    click(ungang);
    EXPECT_EQ(a->writes, (QList<Write>{{" ", 1}}));
    EXPECT_EQ(find<GangItem>("gang_item_001"), nullptr);
}

TEST_F(GangScreensTest, TilesAreNumberedByPositionAndUnknownColoursGetNone)
{
    // Three gangs in this order: model X in colour 1, model X in colour 9 and model Y in colour 2
    // with type position 1, relative.
    labels = {{"127.0.0.11", gangLabelOf(x, 1, 0)}, {"127.0.0.21", gangLabelOf(x, 1, 0)}, {"127.0.0.12", gangLabelOf(x, 9, 0)},
              {"127.0.0.22", gangLabelOf(x, 9, 0)}, {"127.0.0.14", gangLabelOf(y, 2, 1)}, {"127.0.0.24", gangLabelOf(y, 2, 1)}};
    start();
    ASSERT_EQ(gangBloc->state().gangs.size(), 3);
    showPanel();
    EXPECT_NE(find<GangItem>("gang_item_001"), nullptr);
    // Colour 9 is not in the palette, so the second gang gets no tile. The next one is still
    // called 003, since numbers follow the position in the list and not the count of tiles.
    EXPECT_EQ(find<GangItem>("gang_item_002"), nullptr);
    ASSERT_NE(find<GangItem>("gang_item_003"), nullptr);
    EXPECT_EQ(find<GangItem>("gang_item_003")->typeName(), "Relative");
    EXPECT_EQ(find<GangItem>("gang_item_003")->color(), 0xFF6FBCCCu);
}

// Opens the dialog of the first gang by clicking its tile in the panel. A test has to set labels
// that give such a gang and call start() before openFirst(). The assertion inside openFirst() ends
// only that helper.
class GangDialogTest : public GangScreensTest {
protected:
    void openFirst()
    {
        showPanel();
        click(find<GangItem>("gang_item_001"));
        dialog = DialogHost::find(window.get(), QStringLiteral("single_gang_setup_dialog"));
        ASSERT_NE(dialog, nullptr);
    }
    // Becomes null by itself when the dialog is destroyed, which is how the tests notice that it
    // has closed.
    QPointer<DialogHost> dialog;
};

// Two gangs of one model share the id: each tile opens its own gang's
// dialog, and what that dialog does reaches that gang's slots only.
TEST_F(GangDialogTest, TheSecondGangOfAModelOpensAndChangesItself)
{
    // Gang 001: slot 1 of both hosts in yellow; gang 002: slots 2 of both
    // and slot 3 of the first in blue. Slot 3 of the second host is free.
    const QHash<QString, QString> initial = {{"127.0.0.11", gangLabelOf(x, 1, 0)}, {"127.0.0.21", gangLabelOf(x, 1, 0)},
                                             {"127.0.0.12", gangLabelOf(x, 2, 0)}, {"127.0.0.22", gangLabelOf(x, 2, 0)},
                                             {"127.0.0.13", gangLabelOf(x, 2, 0)}};
    labels = initial;
    start();
    showPanel();
    ASSERT_EQ(gangBloc->state().gangs.size(), 2);
    // The precondition of this test: with equal ids, nothing but the colour tells the two gangs
    // apart.
    ASSERT_EQ(gangBloc->state().gangs[0].id, gangBloc->state().gangs[1].id);
    const auto open = [&](const char *tile) {
        click(find<GangItem>(QString::fromLatin1(tile)));
        dialog = DialogHost::find(window.get(), QStringLiteral("single_gang_setup_dialog"));
    };
    const auto nameShown = [&] {
        // An empty text when the dialog is gone, so a comparison fails instead of crashing.
        auto *box = dialog ? dialog->findChild<QLabel *>("gang_name_box") : nullptr;
        return box ? box->text() : QString();
    };
    const auto members = [&] {
        QStringList out;
        // Page 0 lists the members and page 1 the modules that can be added. The dialog must be
        // open, as it is used without a check.
        auto *pages = dialog->findChild<QStackedWidget *>("single_gang_setup_pages");
        if (auto *list = pages ? pages->widget(0)->findChild<GangModuleList *>() : nullptr)
            for (const auto &m : list->shown())
                out << m->serialNumber();
        return out;
    };
    open("gang_item_001");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(nameShown(), QStringLiteral("Gang 001"));
    EXPECT_EQ(members(), (QStringList{serial(a, 1), serial(b, 1)}));
    dialog->close();
    settle();

    const QString blue = gangLabelOf(x, 2, 0);
    struct Case {
        const char *what;
        std::function<void()> act;
        // The expected writes per host, in slot order. An empty list means that the host must not
        // be written at all.
        QList<Write> onA, onB;
        bool stays;  // the dialog is still open afterwards
    };
    const Case cases[] = {
        {"type",
         [&] {
             // Row 1 is the relative type. The three members are rewritten with type digit 1 and
             // keep colour 2.
             pick(dialog->findChild<MorviDropdown *>("gang_type_dropdown"), 1);
         },
         {{gangLabelOf(x, 2, 1), 2}, {gangLabelOf(x, 2, 1), 3}},
         {{gangLabelOf(x, 2, 1), 2}},
         true},
        {"colour",
         [&] {
             click(dialog->findChild<GangColorButton *>("gang_color_button_3"));
             ASSERT_TRUE(dialog);
             // Looked up afresh after the click, so the check does not depend on the old button
             // surviving the colour change.
             auto *ring = dialog->findChild<GangColorButton *>("gang_color_button_3");
             ASSERT_NE(ring, nullptr);
             EXPECT_TRUE(ring->isSelected()) << "the dialog follows its gang into the new colour";
         },
         {{gangLabelOf(x, 3, 0), 2}, {gangLabelOf(x, 3, 0), 3}},
         {{gangLabelOf(x, 3, 0), 2}},
         true},
        {"add",
         [&] {
             // Slot 3 of the second host is the one free module of the model. It alone is written,
             // with the gang's existing label; the members already there are left as they are.
             click(dialog->findChild<SvgIconButton *>("gang_add_button"));
             auto *pages = dialog->findChild<QStackedWidget *>("single_gang_setup_pages");
             click(pages->widget(1)->findChild<ModuleWidget *>(QStringLiteral("gang_module_tile_") + serial(b, 3)));
             click(dialog->findChild<ClientButton *>("gang_add_modules_button"));
         },
         {},
         {{blue, 3}},
         true},
        {"remove",
         [&] {
             auto *pages = dialog->findChild<QStackedWidget *>("single_gang_setup_pages");
             // Two of three members stay, so the gang lives on and the dialog remains open.
             click(pages->widget(0)->findChild<ModuleWidget *>(QStringLiteral("gang_module_tile_") + serial(a, 3)));
             click(dialog->findChild<SvgIconButton *>("gang_remove_button"));
         },
         {{" ", 3}},
         {},
         true},
        {"delete",
         [&] { click(dialog->findChild<SvgIconButton *>("gang_delete_button")); },
         {{" ", 2}, {" ", 3}},
         {{" ", 2}},
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto &h : {a, b}) {
            // Puts the labels back to the starting state, because the case before has changed
            // them.
            for (int slot = 1; slot <= 3; ++slot)
                h->carry(slot, initial.value(h->hostAddress + QString::number(slot), QStringLiteral(" ")), true);
            // Clears what was recorded so far, leaving only the writes of the action for the
            // comparison.
            h->writes.clear();
        }
        settle();
        // Confirms that the reset has reached the bloc before the dialog is opened on it.
        ASSERT_EQ(gangBloc->state().gangs.size(), 2);
        open("gang_item_002");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(nameShown(), QStringLiteral("Gang 002"));
        EXPECT_EQ(members(), (QStringList{serial(a, 2), serial(a, 3), serial(b, 2)}));
        c.act();
        settle();
        EXPECT_EQ(a->writes, c.onA);
        EXPECT_EQ(b->writes, c.onB);
        EXPECT_EQ(a->labelOf(1), gangLabelOf(x, 1, 0)) << "gang 001 is left alone";
        EXPECT_EQ(b->labelOf(1), gangLabelOf(x, 1, 0));
        if (c.stays) {
            // Still the second gang, also once its new colour is shown.
            ASSERT_TRUE(dialog);
            EXPECT_EQ(nameShown(), QStringLiteral("Gang 002"));
            // Slot 1 belongs to gang 001. Finding it here would mean the dialog had moved over to
            // the other gang with the same id.
            EXPECT_FALSE(members().contains(serial(a, 1)));
            dialog->close();
        } else {
            // The dialog may be destroyed a little after the click, so up to two seconds are
            // allowed.
            testing_support::waitUntil([&] { return dialog.isNull(); }, std::chrono::seconds(2));
            EXPECT_TRUE(dialog.isNull());
        }
        settle();
    }
}

TEST_F(GangDialogTest, ColourButtonsAreTheFreeOnesAndTheOwnRinged)
{
    labels = {{"127.0.0.11", gangLabelOf(x, 2, 0)},
              {"127.0.0.21", gangLabelOf(x, 2, 0)},
              {"127.0.0.14", gangLabelOf(y, 1, 0)},
              {"127.0.0.24", gangLabelOf(y, 1, 0)}};
    // A third active gang of colour 5 on model X's slots 2.
    labels.insert("127.0.0.12", gangLabelOf(x, 5, 0));
    // Of the eight colours, 1 and 5 are held by other active gangs. Left are 3, 4, 6, 7 and 8,
    // plus 2, which is the gang's own.
    labels.insert("127.0.0.22", gangLabelOf(x, 5, 0));
    start();
    ASSERT_EQ(gangBloc->state().gangs.size(), 3);
    openFirst();
    QList<int> ids;
    for (auto *btn : dialog->findChildren<GangColorButton *>())
        ids << btn->colorId();
    EXPECT_EQ(ids, (QList<int>{2, 3, 4, 6, 7, 8}));
    EXPECT_TRUE(dialog->findChild<GangColorButton *>("gang_color_button_2")->isSelected());
    EXPECT_EQ(dialog->findChild<QWidget *>("single_gang_setup_dialog")->width(), 451);
    save(window.get(), "gang_dialog_edit.png");
    // The current colour does nothing; another rewrites the labels.
    click(dialog->findChild<GangColorButton *>("gang_color_button_2"));
    EXPECT_TRUE(a->writes.isEmpty());
    click(dialog->findChild<GangColorButton *>("gang_color_button_6"));
    EXPECT_EQ(a->writes, (QList<Write>{{gangLabelOf(x, 6, 0), 1}}));
    EXPECT_EQ(b->writes, (QList<Write>{{gangLabelOf(x, 6, 0), 1}}));
}

TEST_F(GangDialogTest, ATypeNoneGangOffersTwoEntriesAndNoneSelected)
{
    labels = {{"127.0.0.11", gangLabelOf(x, 3, 2)}, {"127.0.0.21", gangLabelOf(x, 3, 2)}};
    start();
    openFirst();
    auto *dropdown = dialog->findChild<MorviDropdown *>("gang_type_dropdown");
    ASSERT_NE(dropdown, nullptr);
    EXPECT_EQ(dropdown->count(), 2);
    EXPECT_EQ(dropdown->itemText(0), "Absolute Ganging");
    EXPECT_EQ(dropdown->itemText(1), "Relative Ganging");
    // The type none is not among the two entries, so no row is current. Picking row 1 then turns
    // the label's type digit from 2 into 1.
    EXPECT_EQ(dropdown->currentIndex(), -1);
    pick(dropdown, 1);
    EXPECT_EQ(a->labelOf(1), gangLabelOf(x, 3, 1));
}

TEST_F(GangDialogTest, AddModulesListsOnlyUngangedModulesOfTheModelAndAddsThem)
{
    labels = {{"127.0.0.11", gangLabelOf(x, 4, 0)}, {"127.0.0.21", gangLabelOf(x, 4, 0)}};
    start();
    openFirst();
    auto *pages = dialog->findChild<QStackedWidget *>("single_gang_setup_pages");
    ASSERT_NE(pages, nullptr);
    EXPECT_EQ(pages->currentIndex(), 0);
    auto *members = pages->widget(0)->findChild<GangModuleList *>();
    ASSERT_NE(members, nullptr);
    // The members are slot 1 of both hosts.
    EXPECT_EQ(members->shown().size(), 2);
    click(dialog->findChild<SvgIconButton *>("gang_add_button"));
    EXPECT_EQ(pages->currentIndex(), 1);
    auto *free = pages->widget(1)->findChild<GangModuleList *>();
    ASSERT_NE(free, nullptr);
    QStringList shown;
    for (const auto &m : free->shown())
        shown << m->serialNumber();
    // Slots 2 and 3 of both hosts, host by host. Slot 4 is missing because it holds model Y, and
    // slot 1 because it is in the gang already.
    EXPECT_EQ(shown, (QStringList{serial(a, 2), serial(a, 3), serial(b, 2), serial(b, 3)}));
    save(window.get(), "gang_dialog_add.png");
    auto *add = dialog->findChild<ClientButton *>("gang_add_modules_button");
    ASSERT_NE(add, nullptr);
    // Nothing is selected yet, so there is nothing to add.
    EXPECT_FALSE(add->isEnabled());
    click(pages->widget(1)->findChild<ModuleWidget *>(QStringLiteral("gang_module_tile_") + serial(b, 3)));
    EXPECT_TRUE(add->isEnabled());
    click(add);
    EXPECT_EQ(b->writes, (QList<Write>{{gangLabelOf(x, 4, 0), 3}}));
    // Adding leads back to the member page and empties the selection, so the added module is not
    // left selected there.
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_TRUE(setupBloc->state().selectedSerialNumbers.isEmpty());
    EXPECT_EQ(gangBloc->state().gangs.first().data.moduleSerialNumbers.size(), 3);
}

// With every module of the model in a gang the add-modules page says so, and
// the text goes once a module of the model is free again.
TEST_F(GangDialogTest, AddModulesSaysWhenNoModuleOfTheModelIsFree)
{
    for (const char *address : {"127.0.0.1", "127.0.0.2"})
        for (int slot = 1; slot <= 3; ++slot)
            labels.insert(QString::fromLatin1(address) + QString::number(slot), gangLabelOf(x, 4, 0));
    start();
    openFirst();
    auto *pages = dialog->findChild<QStackedWidget *>("single_gang_setup_pages");
    ASSERT_NE(pages, nullptr);
    click(dialog->findChild<SvgIconButton *>("gang_add_button"));
    ASSERT_EQ(pages->currentIndex(), 1);
    auto *free = pages->widget(1)->findChild<GangModuleList *>();
    ASSERT_NE(free, nullptr);
    // All six modules of model X are members; the free modules of model Y do not count.
    EXPECT_TRUE(free->shown().isEmpty());
    auto *none = free->findChild<QLabel *>("gang_module_list_empty");
    ASSERT_NE(none, nullptr);
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->text(), QStringLiteral("No other module of this model is free to add."));
    // The list must be at least as tall as the text, or the text would be cut off.
    EXPECT_GE(free->height(), none->height());
    save(window.get(), "gang_dialog_add_none.png");
    // Slot 3 of the second host leaves the gang: its tile takes the text's place.
    b->carry(3, QStringLiteral(" "), true);
    settle();
    // The list is looked up again, so the test also holds if the page has put a new one in its
    // place.
    free = pages->widget(1)->findChild<GangModuleList *>();
    ASSERT_NE(free, nullptr);
    ASSERT_EQ(free->shown().size(), 1);
    EXPECT_EQ(free->shown().first()->serialNumber(), serial(b, 3));
    none = free->findChild<QLabel *>("gang_module_list_empty");
    // Either outcome will do: the text removed or merely hidden.
    EXPECT_TRUE(!none || !none->isVisible());
}

TEST_F(GangDialogTest, RemoveUngangsTheSelectionAndDeleteClosesTheDialog)
{
    // Three members, so that taking one away leaves a gang of two and the dialog stays open for
    // the delete step.
    labels = {{"127.0.0.11", gangLabelOf(x, 4, 0)}, {"127.0.0.21", gangLabelOf(x, 4, 0)}, {"127.0.0.12", gangLabelOf(x, 4, 0)}};
    start();
    openFirst();
    // Remove with nothing selected writes nothing.
    click(dialog->findChild<SvgIconButton *>("gang_remove_button"));
    EXPECT_TRUE(a->writes.isEmpty());
    click(dialog->findChild<ModuleWidget *>(QStringLiteral("gang_module_tile_") + serial(a, 2)));
    click(dialog->findChild<SvgIconButton *>("gang_remove_button"));
    EXPECT_EQ(a->writes, (QList<Write>{{" ", 2}}));
    ASSERT_TRUE(dialog);
    click(dialog->findChild<SvgIconButton *>("gang_delete_button"));
    testing_support::waitUntil([&] { return dialog.isNull(); }, std::chrono::seconds(2));
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(a->labelOf(1), " ");
    EXPECT_EQ(b->labelOf(1), " ");
}

// "-" on one of a gang's two members: the gang would be left with one, so
// it would go. The user is told and asked first; "No" changes nothing,
// "Yes" takes both labels off and the dialog closes with the gang.
TEST_F(GangDialogTest, RemovingOneOfTwoMembersSaysTheGangGoesAndAsksFirst)
{
    auto &services = ModuleDialogServices::current();
    // The confirm function is shared, so it must be put back. A shared_ptr made from nullptr with
    // a deleter still runs that deleter at the end of its life, which restores the saved function
    // even if an assertion leaves the test early.
    const std::shared_ptr<void> restore(nullptr, [&services, saved = services.confirm](void *) { services.confirm = saved; });
    QStringList asked;
    bool answer = false;
    // Stands in for the question box: it notes title and text and answers with the current value
    // of answer, which the test changes between the two rounds.
    services.confirm = [&](QWidget *, QString title, QString text) -> QCoro::Task<bool> {
        asked << title << text;
        co_return answer;
    };
    labels = {{"127.0.0.11", gangLabelOf(x, 4, 0)}, {"127.0.0.21", gangLabelOf(x, 4, 0)}};
    start();
    openFirst();
    auto *remove = dialog->findChild<SvgIconButton *>("gang_remove_button");
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), QStringLiteral("Remove Selected Modules from Gang"));

    click(dialog->findChild<ModuleWidget *>(QStringLiteral("gang_module_tile_") + serial(a, 1)));
    click(dialog->findChild<SvgIconButton *>("gang_remove_button"));
    EXPECT_EQ(asked, (QStringList{"Warning", "Fewer than two modules stay: the gang is deleted.\nAre you sure you want to proceed?"}));
    // After "No" the labels, the dialog and the gang are all as before.
    EXPECT_TRUE(a->writes.isEmpty());
    EXPECT_TRUE(b->writes.isEmpty());
    ASSERT_TRUE(dialog);
    EXPECT_EQ(gangBloc->state().gangs.size(), 1);

    answer = true;
    asked.clear();
    // The tile is not clicked again: the selection has survived the "No", and a further click on
    // it could deselect it.
    click(dialog->findChild<SvgIconButton *>("gang_remove_button"));
    // Title and text make two entries, so the question was put once.
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(a->writes, (QList<Write>{{" ", 1}}));
    EXPECT_EQ(b->writes, (QList<Write>{{" ", 1}})) << "the member left alone keeps no label of the gang";
    testing_support::waitUntil([&] { return dialog.isNull(); }, std::chrono::seconds(2));
    EXPECT_TRUE(dialog.isNull());
    EXPECT_TRUE(gangBloc->state().gangs.isEmpty());
    EXPECT_TRUE(setupBloc->state().selectedSerialNumbers.isEmpty());
}

TEST_F(GangScreensTest, TheBottomSetupPutsTheButtonsInARowSelectAllFirst)
{
    start();
    auto *setup = new GangSetup(scope(), Position::bottom, window.get());
    // Wide enough for the three buttons to stand side by side.
    setup->setGeometry(0, 0, 853, 520);
    window->show();
    settle();
    auto *selectAll = setup->findChild<ClientButton *>("gang_select_all_button");
    auto *ungang = setup->findChild<ClientButton *>("gang_ungang_button");
    auto *create = setup->findChild<ClientButton *>("gang_create_button");
    EXPECT_LT(selectAll->x(), ungang->x());
    EXPECT_LT(ungang->x(), create->x());
    EXPECT_EQ(selectAll->y(), create->y());
    // The gap runs from the right edge of the first button to the left edge of the second.
    EXPECT_EQ(ungang->x() - (selectAll->x() + selectAll->width()), 8);
}

// Five hosts with six modules of model X each: more tiles than any of the
// lists has room for.
class GangListScrollTest : public GangDialogTest {
protected:
    void SetUp() override
    {
        // The base class sets its own prepare, so the replacement has to come after this call. The
        // label keys stay the same, address and slot run together.
        GangScreensTest::SetUp();
        prepare = [this](LabelHost &h) {
            for (int slot = 1; slot <= 6; ++slot) {
                h.addModule(slot, x)->m_facePlate = faceplate(QColor(0x43, 0xA0, 0x47));
                h.carry(slot, labels.value(h.hostAddress + QString::number(slot), QStringLiteral(" ")));
            }
        };
        // start() connects these after the first two hosts, which makes 5 x 6 = 30 modules.
        moreHosts = {"127.0.0.3", "127.0.0.4", "127.0.0.5"};
    }
    // The list's area scrolls by the wheel until the list's last tile shows
    // whole in it.
    void expectScrollsToLastTile(GangModuleList *list)
    {
        ASSERT_NE(list, nullptr);
        ASSERT_FALSE(list->tiles().isEmpty());
        // A scroll area puts its widget inside a viewport, so the area is two parents up from the
        // list.
        auto *area = qobject_cast<QScrollArea *>(list->parentWidget()->parentWidget());
        ASSERT_NE(area, nullptr);
        QWidget *last = list->tiles().last();
        const auto lastShows = [&] {
            // The tile's place is translated into viewport coordinates, where it moves as the area
            // scrolls. Containing the whole rectangle means that a partly visible tile does not
            // count.
            const QRect r(last->mapTo(area->viewport(), QPoint(0, 0)), last->size());
            return area->viewport()->rect().contains(r);
        };
        ASSERT_FALSE(lastShows()) << "the case needs more tiles than the area shows";
        // The list must keep the height its tiles need at this width; squeezed into the area, it
        // would leave nothing to scroll.
        EXPECT_GE(list->height(), list->heightForWidth(list->width()));
        const QPoint at = area->viewport()->rect().center();
        for (int i = 0; i < 50 && !lastShows(); ++i) {
            // An angle of -120 is one notch of a usual wheel, turned down. Fifty notches are the
            // limit, so a list that does not move ends the loop and fails below.
            QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), {}, QPoint(0, -120), Qt::NoButton, {}, Qt::NoScrollPhase, false);
            QApplication::sendEvent(area->viewport(), &wheel);
            settle();
        }
        EXPECT_TRUE(lastShows());
        click(last);
        // The click shows that the tile can be used and not just seen. The selection must hold
        // this module alone, so a caller has to start with nothing selected.
        EXPECT_EQ(setupBloc->state().selectedSerialNumbers, QStringList{list->shown().last()->serialNumber()});
    }
};

TEST_F(GangListScrollTest, ThePanelsListScrollsToItsLastTile)
{
    start();
    ASSERT_EQ(manager->moduleRepositories().size(), 30);
    showPanel();
    expectScrollsToLastTile(find<GangModuleList>("gang_module_list"));
}

TEST_F(GangListScrollTest, TheGangDialogsListsScrollToTheirLastTile)
{
    // Every slot of the first two hosts in one gang: twelve members on the
    // edit page, the other hosts' eighteen on the add page.
    for (const QString host : {"127.0.0.1", "127.0.0.2"})
        for (int slot = 1; slot <= 6; ++slot)
            labels.insert(host + QString::number(slot), gangLabelOf(x, 1, 0));
    // With 30 modules of one model, 12 are members and 18 remain to be added, so both pages have
    // more tiles than fit.
    start();
    openFirst();
    auto *pages = dialog->findChild<QStackedWidget *>("single_gang_setup_pages");
    ASSERT_NE(pages, nullptr);
    {
        SCOPED_TRACE("edit page");
        expectScrollsToLastTile(pages->widget(0)->findChild<GangModuleList *>());
    }
    // The edit page's check has left its last tile selected, which would spoil the exact
    // comparison on the add page.
    setupBloc->deselectAll();
    settle();
    click(dialog->findChild<SvgIconButton *>("gang_add_button"));
    ASSERT_EQ(pages->currentIndex(), 1);
    {
        SCOPED_TRACE("add page");
        expectScrollsToLastTile(pages->widget(1)->findChild<GangModuleList *>());
    }
}

}  // namespace

// The faceplate fills the tile's height inside the border, keeping its
// shape: a wide one is cut at the sides, a narrow one leaves black beside it.
TEST(GangItemTile, TheFaceplateIsFittedToTheHeight)
{
    struct Case {
        const char *what;
        QSize image;
        bool blackBeside;
    };
    const Case cases[] = {{"wide", {200, 20}, false}, {"narrow", {20, 200}, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QImage img(c.image, QImage::Format_ARGB32);
        // Plain red on a tile with a green border: a red value of 255 means picture, and 0 means
        // border or black background.
        img.fill(QColor(0xFF, 0x00, 0x00));
        GangItem item(img, 0xFF00FF00u, 1, QStringLiteral("Absolute"), {});
        const QImage shot = item.grab().toImage();
        const int b = GangItem::kBorder;
        const QSize tile = GangItem::kTile;
        const int mid = tile.width() / 2;
        // Sampled one pixel further in than the first row inside the border, at mid-width, where
        // the narrow picture reaches as well.
        EXPECT_EQ(shot.pixelColor(mid, b + 1).red(), 255) << "top";
        EXPECT_EQ(shot.pixelColor(mid, tile.height() - b - 2).red(), 255) << "bottom";
        // One comparison serves both cases: the wide picture must cover this spot, and the narrow
        // one must leave it black.
        EXPECT_EQ(shot.pixelColor(b + 1, tile.height() / 2).red() == 0, c.blackBeside) << "left";
    }
}

// A faceplate wider than the tile shows from its own left edge, where its
// first control is; the cut is at the right.
TEST(GangItemTile, AWideFaceplateShowsItsLeftEdge)
{
    QImage img(200, 50, QImage::Format_ARGB32);
    img.fill(QColor(0xFF, 0x00, 0x00));
    // The painter is a temporary and ends with this statement, so the image is free to be used on
    // the next line. The blue strip is 10 of 200 pixels wide, a fifth of the picture's height
    // after scaling, so the sampled pixel near the left edge lies well inside it.
    QPainter(&img).fillRect(0, 0, 10, 50, QColor(0x00, 0x00, 0xFF));
    GangItem item(img, 0xFF00FF00u, 1, QStringLiteral("Absolute"), {});
    const QImage shot = item.grab().toImage();
    const int b = GangItem::kBorder;
    const QSize tile = GangItem::kTile;
    // A picture centred in the tile would have lost the blue strip to the cut and show red here.
    EXPECT_EQ(shot.pixelColor(b + 1, tile.height() / 2), QColor(0x00, 0x00, 0xFF)) << "left";
    EXPECT_EQ(shot.pixelColor(tile.width() - b - 2, tile.height() / 2), QColor(0xFF, 0x00, 0x00)) << "right";
}
