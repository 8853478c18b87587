/*
 * Checks small widgets of the kit by their sizes, fonts, callbacks and drawn pixels: text and
 * search fields, tint overlay, title, blur, logo and scroll bar. KitMoreTest gives each test a
 * shown 600 x 400 window to be the parent, and ScrollBarTest adds a scroll area with content
 * taller than its view. Drawing is judged by rendering a widget to an image and comparing chosen
 * pixels within a tolerance, so slight differences in antialiasing do not matter. Input goes
 * through QTest straight to the widget under test.
 */
#include "pixel_check.h"
#include "presentation_2/blur_helper.h"
#include "presentation_2/client_text_field.h"
#include "presentation_2/custom_scroll_bar.h"
#include "presentation_2/morvi_logo.h"
#include "presentation_2/search_text_field.h"
#include "presentation_2/theme.h"
#include "presentation_2/tint_overlay.h"
#include "presentation_2/widgets/title_text.h"

#include <QApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using pixel_check::pixelNear;
using pixel_check::render;

namespace {

class KitMoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(600, 400);
        window->show();
    }
    std::unique_ptr<QWidget> window;
};

TEST_F(KitMoreTest, ClientTextFieldSubmitsTheTextWithReturn)
{
    QStringList submitted;
    auto *field = new ClientTextField(
        QStringLiteral("IP address"), [&](const QString &t) { submitted << t; }, window.get());
    field->show();
    EXPECT_EQ(field->placeholderText(), QStringLiteral("IP address"));
    EXPECT_EQ(field->font().pixelSize(), 15);
    EXPECT_EQ(field->palette().color(QPalette::PlaceholderText), QColor::fromRgba(theme::colour::hintGrey));
    QTest::keyClicks(field, QStringLiteral("10.0.0.2"));
    // Typing alone must not submit; the callback waits for Return.
    EXPECT_TRUE(submitted.isEmpty());
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(submitted, QStringList{QStringLiteral("10.0.0.2")});
}

TEST_F(KitMoreTest, TintOverlayRoundsCornersByAlignment)
{
    struct Case {
        const char *name;
        std::optional<Qt::Alignment> alignment;
        TintOverlay::Corners corners;
        bool leftRound, rightRound;
    };
    // No alignment rounds all the corners, and left with vertical centre rounds the left ones. The
    // other alignments round the right, which includes top left and plain centre.
    const std::vector<Case> cases{
        {"none", std::nullopt, TintOverlay::Corners::all, true, true},
        {"centre left", Qt::AlignLeft | Qt::AlignVCenter, TintOverlay::Corners::left, true, false},
        {"centre right", Qt::AlignRight | Qt::AlignVCenter, TintOverlay::Corners::right, false, true},
        {"top left", Qt::AlignLeft | Qt::AlignTop, TintOverlay::Corners::right, false, true},
        {"centre", Qt::AlignCenter, TintOverlay::Corners::right, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TintOverlay overlay(c.alignment);
        overlay.resize(100, 60);
        EXPECT_EQ(overlay.corners(), c.corners);
        EXPECT_TRUE(overlay.testAttribute(Qt::WA_TransparentForMouseEvents));
        const QImage img = render(&overlay);
        EXPECT_TRUE(pixelNear(img, QPoint(50, 30), theme::colour::tintOverlay, 3));
        // Outside a rounded corner the pixel stays clear, with alpha 0. A square corner carries
        // the tint, whose alpha is 0x80.
        for (const QPoint corner : {QPoint(0, 0), QPoint(0, 59)})
            EXPECT_EQ(qAlpha(img.pixel(corner)), c.leftRound ? 0 : 0x80);
        for (const QPoint corner : {QPoint(99, 0), QPoint(99, 59)})
            EXPECT_EQ(qAlpha(img.pixel(corner)), c.rightRound ? 0 : 0x80);
    }
}

TEST_F(KitMoreTest, TitleTextIsBoldFourteen)
{
    TitleText title(QStringLiteral("Gangs"), window.get());
    EXPECT_EQ(title.font().pixelSize(), 14);
    EXPECT_EQ(title.font().weight(), QFont::Bold);
}

TEST(BlurHelperBlur, SmoothsAnEdgeAndKeepsFlatAreas)
{
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::black);
    // The edge lies between x = 99 and x = 100. The temporary painter ends with this statement, so
    // the image is free to be read next.
    QPainter(&image).fillRect(100, 0, 100, 100, Qt::white);
    const QImage blurred = BlurHelper::blur(image, 7.0);
    // Compared in logical units, so the blurred image may hold fewer pixels with a matching device
    // pixel ratio.
    ASSERT_EQ(blurred.deviceIndependentSize(), QSizeF(image.size()));
    // Drawn into the source's area, as the widgets do.
    QImage out(image.size(), QImage::Format_ARGB32_Premultiplied);
    {
        // The inner block ends the painter before the image is converted.
        QPainter p(&out);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(out.rect(), blurred);
    }
    out = out.convertToFormat(QImage::Format_ARGB32);
    // These points are 90 pixels from the edge, about 13 times the blur's 7, so the flat colours
    // must survive.
    EXPECT_TRUE(pixelNear(out, QPoint(10, 50), 0xFF000000, 2));
    EXPECT_TRUE(pixelNear(out, QPoint(190, 50), 0xFFFFFFFF, 2));
    // At the edge: about half way; a few sigma away: almost flat again.
    EXPECT_NEAR(qRed(out.pixel(100, 50)), 128, 30);
    // With 7 as the sigma of a Gaussian, x = 80 is almost 3 sigma out and stays near 0.
    EXPECT_LT(qRed(out.pixel(80, 50)), 20);
    // Guards against too weak a blur: x = 90 is about 1.4 sigma out, where a Gaussian gives about
    // 19 of 255.
    EXPECT_GT(qRed(out.pixel(90, 50)), 10);
    EXPECT_GT(qRed(out.pixel(120, 50)), 235);
}

TEST_F(KitMoreTest, BlurHelperShowsWhatIsBelowItBlurredAndNotWhatIsAbove)
{
    window->setStyleSheet(QString());
    auto *below = new QWidget(window.get());
    below->setAutoFillBackground(true);
    QPalette red;
    red.setColor(QPalette::Window, Qt::red);
    below->setPalette(red);
    below->setGeometry(0, 0, 300, 400);
    below->show();
    // Covers the red half and the bare window beside it, so there is an edge to soften at x = 300.
    auto *blur = new BlurHelper(new QWidget, window.get());
    blur->setGeometry(0, 0, 600, 400);
    auto *above = new QWidget(window.get());
    QPalette green;
    green.setColor(QPalette::Window, Qt::green);
    above->setAutoFillBackground(true);
    above->setPalette(green);
    above->setGeometry(400, 0, 200, 400);
    above->show();
    blur->show();
    // Fixes the stacking as below, blur, above, on which both pixel checks of the grab depend.
    above->raise();
    // Called after the siblings are shown and stacked, so that the blur is taken from the final
    // scene.
    blur->refresh();
    // The blur sits at the window's origin, so these coordinates are the window's as well.
    const QImage behind = BlurHelper::grabBehind(blur, QRect(0, 0, 600, 400)).convertToFormat(QImage::Format_ARGB32);
    EXPECT_TRUE(pixelNear(behind, QPoint(100, 200), 0xFFFF0000, 2));
    // (500, 200) is under the green widget. The wide tolerance of 60 makes this strict, as even a
    // colour roughly like green fails.
    EXPECT_FALSE(pixelNear(behind, QPoint(500, 200), 0xFF00FF00, 60));
    const QImage drawn = render(blur);
    EXPECT_TRUE(pixelNear(drawn, QPoint(100, 200), 0xFFFF0000, 4));
    // The red edge at x = 300 is soft (red has no green, the window's grey has).
    EXPECT_GT(qGreen(drawn.pixel(298, 200)), 10);
    // Just right of the edge red still bleeds in and lowers the green; by x = 330 the grey has
    // recovered.
    EXPECT_LT(qGreen(drawn.pixel(302, 200)), qGreen(drawn.pixel(330, 200)) - 10);
}

TEST_F(KitMoreTest, MorviLogoFitsTheSpaceOrTheWidth)
{
    auto *free = new MorviLogo(std::nullopt, std::nullopt, true, window.get());
    free->resize(400, 50);
    // At 4:1 a height of 50 needs a width of 200, which fits in 400 and leaves (400 - 200) / 2 =
    // 100 on the left.
    const QRect r = free->pictureRect();
    EXPECT_EQ(r.height(), 50);  // the inline logo is 4:1, so the height limits it
    EXPECT_EQ(r.width(), 200);
    EXPECT_EQ(r.left(), 100);
    auto *wide = new MorviLogo(64, std::nullopt, true, window.get());
    // A given width sets the height: 64 / 4 = 16.
    EXPECT_EQ(wide->size(), QSize(64, 16));
    auto *mark = new MorviLogo(std::nullopt, 40, false, window.get());
    // The mark is square, so a height of 40 also gives a width of 40.
    EXPECT_EQ(mark->size(), QSize(40, 40));
    // Drawn in the tint colour.
    const QImage img = render(mark);
    bool tinted = false;
    // Scans the middle row for one pixel in the full tint, so the test does not depend on the
    // exact outline of the mark.
    for (int x = 0; x < 40 && !tinted; ++x)
        tinted = pixelNear(img, QPoint(x, 20), theme::colour::logoTint, 4);
    EXPECT_TRUE(tinted);
}

TEST_F(KitMoreTest, SearchTextFieldLosesFocusOnAPressOutside)
{
    auto *field = new SearchTextField(QString(theme::text::search), window.get());
    auto *other = new QWidget(window.get());
    other->setGeometry(300, 300, 50, 50);
    field->show();
    other->show();
    EXPECT_EQ(field->size(), QSize(170, 28));
    EXPECT_EQ(field->lineEdit()->placeholderText(), QStringLiteral("Search"));
    EXPECT_EQ(SearchTextField(QStringLiteral("Find")).lineEdit()->placeholderText(), QStringLiteral("Find"));
    // hasFocus() is true only in the active window, so the window is activated before focus is
    // set.
    QApplication::setActiveWindow(window.get());
    field->lineEdit()->setFocus();
    ASSERT_TRUE(field->lineEdit()->hasFocus());
    // A press inside must keep the focus; otherwise a field that dropped it on any press would
    // pass the last check.
    QTest::mouseClick(field->lineEdit(), Qt::LeftButton);
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    // A plain QWidget takes no focus on a click, so Qt would leave the focus where it was; the
    // field has to give it up itself.
    QTest::mouseClick(other, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_FALSE(field->lineEdit()->hasFocus());
}

TEST_F(KitMoreTest, MorviSearchBarReportsEveryEditAndTap)
{
    QStringList changes;
    int taps = 0;
    auto *bar = new MorviSearchBar(
        240, [&](const QString &t) { changes << t; }, [&] { ++taps; }, 28, window.get());
    bar->show();
    EXPECT_EQ(bar->size(), QSize(240, 28));
    EXPECT_EQ(bar->lineEdit()->placeholderText(), QStringLiteral("Search Presets"));
    QTest::mouseClick(bar->lineEdit(), Qt::LeftButton);
    EXPECT_EQ(taps, 1);
    QTest::keyClicks(bar->lineEdit(), QStringLiteral("ab"));
    QTest::keyClick(bar->lineEdit(), Qt::Key_Backspace);
    // One report for each edit, with the whole text after it; the backspace counts as an edit too.
    EXPECT_EQ(changes, (QStringList{QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("a")}));
    // Both callbacks may be left empty when the bar is built.
    EXPECT_EQ(MorviSearchBar(100, {}, {}, 40).height(), 40);
}

class ScrollBarTest : public KitMoreTest {
protected:
    // The content is 1000 high against a bar of 250, so there is a range to scroll. Events are
    // processed before returning, because the tests read the range and thumb straight away.
    CustomScrollBar *make(bool thumbVisible = true, QMargins padding = {})
    {
        area = new QScrollArea;
        auto *content = new QWidget;
        content->resize(100, 1000);
        area->setWidget(content);
        auto *bar = new CustomScrollBar(area, Qt::Vertical, false, thumbVisible, padding, window.get());
        bar->setGeometry(0, 0, 200, 250);
        bar->show();
        QCoreApplication::processEvents();
        return bar;
    }
    QScrollArea *area = nullptr;
};

TEST_F(ScrollBarTest, ThumbFollowsTheControllerAndHidesTheNativeBar)
{
    CustomScrollBar *bar = make();
    EXPECT_EQ(area->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QScrollBar *c = bar->controller();
    // Without a range there would be no thumb, and the geometry below would mean nothing.
    ASSERT_GT(c->maximum(), 0);
    const QRect top = bar->thumbRect();
    EXPECT_EQ(top.width(), 6);
    // QRect::right() is inclusive: in a width of 200 the last column is 199, and the thumb covers
    // 194 to 199.
    EXPECT_EQ(top.right(), 199);
    EXPECT_EQ(top.top(), 0);
    // The thumb's share of the track is the page's share of the content. With a page of 250 and a
    // maximum of 750 that is 250 * 250 / 1000 = 62.5; the tolerance absorbs the rounding.
    EXPECT_NEAR(top.height(), 250.0 * c->pageStep() / (c->maximum() + c->pageStep()), 1.0);
    c->setValue(c->maximum());
    EXPECT_EQ(bar->thumbRect().bottom(), 249);
    EXPECT_TRUE(bar->isThumbShown());
    // The thumb is drawn by a child on top of the area, found here by a point inside the thumb at
    // its lowest position.
    QWidget *overlay = bar->childAt(QPoint(197, 240));
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(pixelNear(render(overlay), overlay->mapFrom(bar, QPoint(197, 240)), theme::colour::scrollThumb, 6));
}

TEST_F(ScrollBarTest, DraggingTheThumbAndPressingTheTrackScroll)
{
    CustomScrollBar *bar = make();
    QScrollBar *c = bar->controller();
    QWidget *overlay = bar->childAt(bar->thumbRect().center());
    ASSERT_NE(overlay, nullptr);
    // Mouse events are sent to the overlay, so the point is mapped from the bar's coordinates to
    // the overlay's.
    const QPoint grab = overlay->mapFrom(bar, bar->thumbRect().center());
    QTest::mousePress(overlay, Qt::LeftButton, {}, grab);
    EXPECT_TRUE(bar->isPointerDown());
    QTest::mouseMove(overlay, grab + QPoint(0, 60));
    EXPECT_GT(c->value(), 0);
    QTest::mouseRelease(overlay, Qt::LeftButton, {}, grab + QPoint(0, 60));
    EXPECT_FALSE(bar->isPointerDown());
    const int afterDrag = c->value();
    // After a drag of 60 a thumb about 62 high ends near y = 122, so y = 245 is on the track below
    // it.
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(3, 245));
    // A press on the track moves one page, capped at the end of the range.
    EXPECT_EQ(c->value(), std::min(c->maximum(), afterDrag + c->pageStep()));
}

TEST_F(ScrollBarTest, PaddingInsetsTheBarAndFittingContentShowsNoThumb)
{
    CustomScrollBar *bar = make(true, QMargins(0, 10, 4, 10));
    // The right padding of 4 and the width of 6 put the left edge at 200 - 4 - 6 = 190; the height
    // is 250 - 10 - 10 = 230.
    EXPECT_EQ(bar->barRect(), QRect(190, 10, 6, 230));
    // Content of 100 fits in the view, so the range drops to nothing and the thumb must go
    // although it was asked to stay visible.
    area->widget()->resize(100, 100);
    QCoreApplication::processEvents();
    EXPECT_TRUE(bar->thumbRect().isEmpty());
    EXPECT_FALSE(bar->isThumbShown());
}

TEST_F(ScrollBarTest, WithoutThumbVisibilityTheThumbShowsWhileScrolling)
{
    CustomScrollBar *bar = make(false);
    EXPECT_FALSE(bar->isThumbShown());
    // A value set from code counts as scrolling; no pointer is needed to bring up the thumb.
    bar->controller()->setValue(30);
    EXPECT_TRUE(bar->isThumbShown());
}

}  // namespace
