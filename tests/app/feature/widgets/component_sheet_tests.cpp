// Renders every component of the kit and the shared widgets in each of its
// looks onto one sheet, to look at (MORVI_SHEET_DIR, else the working
// directory): component_sheet.png and dialog_sheet.png.
#include "feature/widgets/changelog_widget.h"
#include "hover_events.h"
#include "feature/widgets/elevated_text_button.h"
#include "feature/widgets/labeled_container.h"
#include "feature/widgets/morvi_dialog_box.h"
#include "feature/widgets/morvi_dropdown.h"
#include "feature/widgets/simulated_scrollbar.h"
#include "feature/widgets/svg_icon_button.h"
#include "feature/widgets/update_host_button.h"
#include "libmorvi/application/changelog/changelog_bloc.h"
#include "presentation_2/blur_helper.h"
#include "presentation_2/client_button.h"
#include "presentation_2/client_text_field.h"
#include "presentation_2/custom_scroll_bar.h"
#include "presentation_2/dialog_host.h"
#include "presentation_2/elevated_text_button.h"
#include "presentation_2/figma_icon.h"
#include "presentation_2/morvi_logo.h"
#include "presentation_2/search_text_field.h"
#include "presentation_2/spinner.h"
#include "presentation_2/tint_overlay.h"
#include "support/run_task.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// A variable that is set but empty still counts as set, and QDir reads the empty path as the
// working directory. The directory must exist, because saving an image does not create it.
QString sheetPath(const QString &name)
{
    const QString dir = qEnvironmentVariableIsSet("MORVI_SHEET_DIR") ? qEnvironmentVariable("MORVI_SHEET_DIR") : QDir::currentPath();
    return QDir(dir).filePath(name);
}

// Made without a parent; the layout that takes it hands it to its widget. The colour goes into
// WindowText, the role a label draws its text with.
QLabel *caption(const QString &text)
{
    auto *l = new QLabel(text);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, QColor(0xFF9E9E9E));
    l->setPalette(pal);
    l->setFont(theme::font::make(11));
    return l;
}

// One row: a caption, then the widgets.
QHBoxLayout *row(QVBoxLayout *sheet, const QString &title)
{
    // The caption goes into the sheet itself and the row beneath it, so rows stack in the order of
    // the calls. The sheet owns the returned layout.
    sheet->addWidget(caption(title));
    auto *h = new QHBoxLayout;
    h->setSpacing(10);
    // Packs the widgets at the left; without it a short row would be spread over the full width of
    // the sheet.
    h->setAlignment(Qt::AlignLeft);
    sheet->addLayout(h);
    return h;
}

// A labelled cell around one widget.
QWidget *cell(QWidget *w, const QString &label)
{
    // The box becomes the parent of both the widget and its caption, so it is enough to add the
    // box to a row.
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(2);
    // Aligned left, the widget keeps its own width and is not stretched when the caption is wider,
    // which would falsify its look.
    v->addWidget(w, 0, Qt::AlignLeft);
    v->addWidget(caption(label));
    return box;
}

// Gives the settings of a button that can be pressed. The empty lambda matters: a button without
// an action has a look of its own, which the sheet shows by clearing onPressed.
SvgIconButtonSettings look(SvgFile file, bool selected = false)
{
    SvgIconButtonSettings s;
    s.file = file;
    s.onPressed = [] {};
    s.selected = selected;
    return s;
}

// Provides a dark window with a vertical layout. Tests fill it with widgets, show it and save a
// grab of it; the pictures are judged by eye, so the assertions cover little more than that they
// were written.
class ComponentSheet : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, QColor(0xFF1E1E1E));
        window->setPalette(pal);
        // A real pointer over the window would give some widget a hover look that the sheet does
        // not claim to show.
        window->move(2000, 2000);  // away from the pointer
        sheet = new QVBoxLayout(window.get());
        sheet->setSpacing(6);
        sheet->setContentsMargins(16, 16, 16, 16);
    }
    void TearDown() override
    {
        // The widgets hold references to the changelog bloc and the scroll cubit, so they go
        // first. Left to the members' own order, the window would be destroyed last, as it is
        // declared first.
        window.reset();
        changelog.close();
    }

    std::unique_ptr<QWidget> window;
    // Owned by the window and not valid after its reset.
    QVBoxLayout *sheet = nullptr;
    ChangelogBloc changelog;
    SimulatedScrollbarCubit scrollCubit;
};

TEST_F(ComponentSheet, RendersEveryComponentInEachLook)
{
    // Collects the steps for hover, press, focus and scrolling. They run once the window is shown
    // and laid out, in the order in which they were added. The plain pointers they capture stay
    // valid because the window owns the widgets.
    std::vector<std::function<void()>> afterShow;

    // Every SVG picture, active and resting.
    auto *icons = row(sheet, QStringLiteral("SvgIconButton: every SvgFile (active, resting)"));
    // These two pictures belong to the buttons with text and appear in the tabs row instead.
    for (SvgFile f : allSvgFiles)
        if (f != SvgFile::creator && f != SvgFile::dashboard)
            icons->addWidget(new SvgIconButton(look(f)));

    auto *looks = row(sheet, QStringLiteral("SvgIconButton looks"));
    {
        // Starts from the selected look and loses its action, so the sheet shows which of the two
        // wins.
        SvgIconButtonSettings inactive = look(SvgFile::syncIcon, true);
        inactive.onPressed = {};
        looks->addWidget(cell(new SvgIconButton(inactive), QStringLiteral("no action")));
        looks->addWidget(cell(new SvgIconButton(look(SvgFile::syncIcon)), QStringLiteral("resting")));
        auto *hovered = new SvgIconButton(look(SvgFile::syncIcon));
        // The hover comes from a sent enter event, so it does not depend on where the pointer is
        // and several widgets can be hovered at once.
        afterShow.push_back([hovered] { sendEnter(hovered); });
        looks->addWidget(cell(hovered, QStringLiteral("hovered")));
        auto *pressed = new SvgIconButton(look(SvgFile::syncIcon));
        // Pressed and not released, so that the button is still down when the window is grabbed.
        // The point is in the button's own coordinates.
        afterShow.push_back([pressed] { QTest::mousePress(pressed, Qt::LeftButton, {}, QPoint(14, 14)); });
        looks->addWidget(cell(pressed, QStringLiteral("pressed")));
        looks->addWidget(cell(new SvgIconButton(look(SvgFile::syncIcon, true)), QStringLiteral("selected")));
        // This one and the next build on the selected look, where a change of the background can
        // be compared with the plain selected button beside them.
        SvgIconButtonSettings blue = look(SvgFile::syncIcon, true);
        blue.lightBlue = true;
        looks->addWidget(cell(new SvgIconButton(blue), QStringLiteral("light blue")));
        SvgIconButtonSettings clear = look(SvgFile::syncIcon, true);
        clear.clearBackground = true;
        looks->addWidget(cell(new SvgIconButton(clear), QStringLiteral("clear bg")));
        SvgIconButtonSettings greyOff = look(SvgFile::monoLeftIcon);
        greyOff.grey = true;
        looks->addWidget(cell(new SvgIconButton(greyOff), QStringLiteral("grey")));
        SvgIconButtonSettings greyOn = look(SvgFile::monoRightIcon, true);
        greyOn.grey = true;
        looks->addWidget(cell(new SvgIconButton(greyOn), QStringLiteral("grey sel.")));
        SvgIconButtonSettings framed = look(SvgFile::zoomInIcon);
        framed.border = true;
        looks->addWidget(cell(new SvgIconButton(framed), QStringLiteral("border")));
    }

    auto *tabs = row(sheet, QStringLiteral("SvgIconTextButton and UpdateHostButton"));
    tabs->addWidget(cell(new SvgIconTextButton(
                             SvgFile::creator, [] {}, 97, 30, true),
                         QStringLiteral("selected")));
    tabs->addWidget(cell(new SvgIconTextButton(
                             SvgFile::dashboard, [] {}, 97, 30, false),
                         QStringLiteral("enabled")));
    auto *hoveredTab = new SvgIconTextButton(
        SvgFile::dashboard, [] {}, 97, 30, false);
    afterShow.push_back([hoveredTab] { sendEnter(hoveredTab); });
    tabs->addWidget(cell(hoveredTab, QStringLiteral("hovered")));
    tabs->addWidget(cell(new UpdateHostButton([] {}), QStringLiteral("enabled")));
    auto *hoveredUpdate = new UpdateHostButton([] {});
    afterShow.push_back([hoveredUpdate] { sendEnter(hoveredUpdate); });
    tabs->addWidget(cell(hoveredUpdate, QStringLiteral("hovered")));
    auto *pressedUpdate = new UpdateHostButton([] {});
    // The button stays down as above; the point is further right because this button is wider.
    afterShow.push_back([pressedUpdate] { QTest::mousePress(pressedUpdate, Qt::LeftButton, {}, QPoint(60, 14)); });
    tabs->addWidget(cell(pressedUpdate, QStringLiteral("pressed")));
    tabs->addWidget(cell(new UpdateHostButton(std::function<void()>()), QStringLiteral("no action")));

    auto *raster = row(sheet, QStringLiteral("FigmaIcon (24) and FigmaIconWithGesture"));
    // The names are plain character literals and are turned into strings in the loop. A new
    // picture of the kit has to be added here by hand, unlike the SVG row, which follows
    // allSvgFiles.
    for (const char *n : {"add",         "caret_right", "clear",      "download_tray", "expand", "gang", "lock",        "minus",  "preset",
                          "reorder",     "shrink",      "side_chain", "split",         "stereo", "sync", "trash",       "unlock", "update",
                          "upload_tray", "zoom_in",     "mono",       "link",          "unlink", "save", "upload_file", "search", "close"})
        raster->addWidget(new FigmaIcon(QString::fromLatin1(n), 24, 24));
    auto *gesture = new FigmaIconWithGesture(QStringLiteral("trash"), 16, [] {});
    afterShow.push_back([gesture] { sendEnter(gesture); });
    raster->addWidget(cell(gesture, QStringLiteral("hovered")));

    auto *buttons = row(sheet, QStringLiteral("ClientButton, ElevatedTextButton (kit / widgets)"));
    buttons->addWidget(cell(new ClientButton(
                                QStringLiteral("Save"), [] {}, QColor(0xFF05D3FF)),
                            QStringLiteral("enabled")));
    // An empty callback is what makes the button disabled; there is no separate switch for it.
    buttons->addWidget(cell(new ClientButton(QStringLiteral("Save"), {}, QColor(0xFF05D3FF)), QStringLiteral("disabled")));
    buttons->addWidget(cell(new ClientButton(QStringLiteral("Save"), {}, QColor(0xFF05D3FF), std::nullopt, std::nullopt, true),
                            QStringLiteral("disabled dark")));
    auto *emptyButton = new ClientButton(
        QString(), [] {}, QColor(0xFF323232));
    // Sized by hand, as an empty text gives no useful width to go by.
    emptyButton->setFixedSize(60, 30);
    buttons->addWidget(cell(emptyButton, QStringLiteral("empty text")));
    // Two classes share this name, and the namespace picks between them: kit takes a colour and a
    // text, widgets takes just the action.
    buttons->addWidget(cell(new kit::ElevatedTextButton([] {}, QColor(0xFFFF6161), QStringLiteral("Delete")), QStringLiteral("kit")));
    buttons->addWidget(cell(new kit::ElevatedTextButton({}, QColor(0xFFFF6161), QStringLiteral("Delete")), QStringLiteral("kit disabled")));
    buttons->addWidget(cell(new widgets::ElevatedTextButton([] {}), QStringLiteral("gang")));
    buttons->addWidget(cell(new widgets::ElevatedTextButton({}), QStringLiteral("gang disabled")));

    auto *fields = row(sheet, QStringLiteral("ClientTextField, SearchTextField, MorviSearchBar, MorviDropdown"));
    auto *hint = new ClientTextField(QStringLiteral("IP address"));
    hint->setFixedWidth(180);
    fields->addWidget(cell(hint, QStringLiteral("hint")));
    auto *typed = new ClientTextField(QStringLiteral("IP address"));
    typed->setFixedWidth(180);
    typed->setText(QStringLiteral("192.168.1.40"));
    // This step comes after the mouse presses in the list, so none of them can take the focus away
    // again before the grab.
    afterShow.push_back([typed] { typed->setFocus(); });
    fields->addWidget(cell(typed, QStringLiteral("focused")));
    fields->addWidget(cell(new SearchTextField, QStringLiteral("search")));
    fields->addWidget(cell(new MorviSearchBar(220, {}, {}), QStringLiteral("search bar")));
    auto *dropdown = new MorviDropdown({{QStringLiteral("Stereo"), 1}, {QStringLiteral("Dual Mono"), 2}}, 1, {});
    dropdown->setFixedWidth(140);
    fields->addWidget(cell(dropdown, QStringLiteral("dropdown")));

    auto *misc = row(sheet, QStringLiteral("TintOverlay (none / centre-left / centre-right), MorviLogo, Spinner"));
    // The optionals are written out in full because a braced list needs elements of one type; a
    // bare nullopt beside an alignment would not compile.
    for (std::optional<Qt::Alignment> a : {std::optional<Qt::Alignment>(), std::optional<Qt::Alignment>(Qt::AlignLeft | Qt::AlignVCenter),
                                           std::optional<Qt::Alignment>(Qt::AlignRight | Qt::AlignVCenter)}) {
        auto *tile = new QLabel(QStringLiteral("  tile"));
        tile->setFixedSize(90, 50);
        // A label does not paint its background by itself, so without this the palette colour
        // below would not show and the tint would have nothing to cover.
        tile->setAutoFillBackground(true);
        QPalette pal;
        pal.setColor(QPalette::Window, QColor(0xFF05D3FF));
        tile->setPalette(pal);
        auto *overlay = new TintOverlay(a, tile);
        // The overlay is a child of the tile but in no layout, so its geometry is set by hand to
        // cover the tile.
        overlay->setGeometry(tile->rect());
        misc->addWidget(tile);
    }
    misc->addWidget(cell(new MorviLogo(160, std::nullopt, true), QStringLiteral("inline, width 160")));
    misc->addWidget(cell(new MorviLogo(std::nullopt, 40, false), QStringLiteral("mark, height 40")));
    // With neither width nor height given, the logo takes the size of its widget, which is fixed
    // here at 120 by 60.
    auto *freeLogo = new MorviLogo(std::nullopt, std::nullopt, true);
    freeLogo->setFixedSize(120, 60);
    misc->addWidget(cell(freeLogo, QStringLiteral("fills 120x60")));
    misc->addWidget(cell(new Spinner, QStringLiteral("spinner")));

    auto *frames = row(sheet, QStringLiteral("LabeledContainer, panel texts, CustomScrollBar, SimulatedScrollbar"));
    auto *inside = new QWidget;
    auto *insideLayout = new QVBoxLayout(inside);
    insideLayout->addWidget(new PanelHeaderText(QStringLiteral("GANGS")));
    insideLayout->addWidget(new PanelDescriptionText);
    auto *labeled = new LabeledContainer(QStringLiteral("Host 1"), inside);
    labeled->setFixedSize(300, 110);
    frames->addWidget(labeled);
    auto *list = new QListWidget;
    // Forty entries are far more than fit into a height of 110, so there is something to scroll
    // and the thumb is shorter than its track.
    for (int i = 0; i < 40; ++i)
        list->addItem(QStringLiteral("Preset %1").arg(i + 1));
    list->setStyleSheet(QStringLiteral("QListWidget { background: #262626; color: white; border: none; }"));
    auto *scroll = new CustomScrollBar(list, Qt::Vertical, true, true, QMargins(0, 4, 2, 4));
    scroll->setFixedSize(180, 110);
    frames->addWidget(cell(scroll, QStringLiteral("track + thumb")));
    // The cubit is given the sizes that a real scroll area would report: 300 of 900 are visible,
    // which leaves 600 to scroll.
    scrollCubit.setParentSize(300);
    scrollCubit.setChildSize(900);
    auto *simulated = new SimulatedScrollbar(Qt::Horizontal, scrollCubit, {});
    frames->addWidget(cell(simulated, QStringLiteral("simulated, 300 of 900")));
    // Moves the thumb away from its start, so the picture shows a position in between; 200 lies
    // within the 600 that can be scrolled.
    afterShow.push_back([simulated] { simulated->controller()->setValue(200); });

    window->adjustSize();
    window->show();
    // The width arrives through the event loop and not with show. Grabbing or scrolling before
    // that would catch the bar at a size that is not final.
    ASSERT_TRUE(testing_support::waitUntil([&] { return simulated->width() == 324; }));
    for (auto &f : afterShow)
        f();
    // Lets the events caused by the steps be handled, so that their looks are in the picture.
    QCoreApplication::processEvents();
    const QImage image = window->grab().toImage();
    const QString path = sheetPath(QStringLiteral("component_sheet.png"));
    ASSERT_TRUE(image.save(path)) << path.toStdString();
    // A rough check that the rows were laid out side by side and the window did not collapse.
    EXPECT_GT(image.width(), 900);
}

TEST_F(ComponentSheet, RendersTheChangelogDialogOverABlurredWindow)
{
    // The sheet layout stays empty in this test; the size is set by hand because there is nothing
    // in it to derive one from.
    window->resize(1100, 720);
    // Large bright text behind the dialog makes the blur visible; over a plain background it could
    // not be told from no blur. The label is outside the layout and placed by hand.
    auto *background = new QLabel(QStringLiteral("MAIN WINDOW CONTENT  MAIN WINDOW CONTENT  MAIN WINDOW CONTENT"), window.get());
    background->setFont(theme::font::make(40, QFont::Bold));
    QPalette pal;
    pal.setColor(QPalette::WindowText, QColor(0xFF05D3FF));
    background->setPalette(pal);
    background->setGeometry(0, 0, 1100, 720);
    background->setWordWrap(true);
    window->show();
    changelog.read();
    // The widget is built after the changelog has been read, so the picture shows the entries and
    // not a state of loading.
    ASSERT_TRUE(testing_support::waitUntil([&] { return changelog.state().isLoaded(); }));
    auto *content = new ChangelogWidget(changelog, {});
    DialogOptions options;
    options.blurred = true;
    // The dialog opens inside the window and not as a window of its own, which is why grabbing the
    // window below captures it together with the blurred background.
    DialogHost::open(window.get(), new MorviDialogBox(content, 520, 700), options);
    QCoreApplication::processEvents();
    const QString path = sheetPath(QStringLiteral("dialog_sheet.png"));
    ASSERT_TRUE(window->grab().toImage().save(path)) << path.toStdString();
}

}  // namespace
