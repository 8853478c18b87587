#include "feature/widgets/still_backdrop.h"
#include "support/paint_counter.h"
#include "support/run_task.h"

#include <QApplication>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <gtest/gtest.h>

#include <memory>

using testing_support::waitUntil;

namespace {

// A small widget that changes often: a translucent bar over its backdrop.
class Bar : public QWidget {
public:
    explicit Bar(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("bar")); }
    StillBackdrop backdrop{this};
    int level = 10;

protected:
    void paintEvent(QPaintEvent *) override
    {
        backdrop.prepare();
        QPainter p(this);
        backdrop.paintUnder(p);
        p.fillRect(QRect(0, height() - level, width(), level), QColor(255, 255, 255, 120));
        backdrop.paintOver(p);
    }
};

// Paints a pattern: what lies under the bar is not one colour.
class Stripes : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        for (int y = 0; y < height(); y += 4)
            p.fillRect(QRect(0, y, width(), 2), QColor(200, 40, 40, 160));
    }
};

// Lies over the bar, leaving it out of its mask, and draws itself for it.
class Shade : public QWidget {
public:
    explicit Shade(QWidget *parent)
        : QWidget(parent), mask(new MaskLeavingOut(this, [this] { return QRegion(rect()); }, [this](QPainter &p) { paintShade(p); }))
    {
    }
    MaskLeavingOut *mask;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        paintShade(p);
    }

private:
    void paintShade(QPainter &p) const { p.fillRect(rect(), QColor(0, 0, 60, 90)); }
};

// Counts its resize events.
class Sized : public QWidget {
public:
    using QWidget::QWidget;
    int resizes = 0;

protected:
    void resizeEvent(QResizeEvent *) override { ++resizes; }
};

struct Scene {
    QWidget window;
    QWidget *face;
    Bar *bar;
    Shade *shade;
    Sized *hidden;
    Scene()
    {
        window.resize(300, 200);
        window.setAutoFillBackground(true);
        window.setPalette(QPalette(QColor(20, 90, 30)));
        face = new QWidget(&window);
        face->setGeometry(20, 20, 160, 120);
        face->setAutoFillBackground(true);
        face->setPalette(QPalette(QColor(70, 70, 140)));
        auto *stripes = new Stripes(face);
        stripes->setGeometry(10, 10, 80, 80);
        auto *holder = new QWidget(face);
        holder->setGeometry(30, 20, 40, 80);
        bar = new Bar(holder);
        bar->setGeometry(5, 5, 12, 60);
        shade = new Shade(face);
        shade->setGeometry(0, 40, 160, 30);
        shade->mask->leaveOut(bar);
        // A page not shown, whose widget was resized while hidden: Qt keeps
        // its resize event until it is shown.
        auto *page = new QWidget(&window);
        page->hide();
        hidden = new Sized(page);
        hidden->resize(50, 50);
        window.show();
    }
    QImage shown(QWidget *w)
    {
        const QPoint at = w->mapTo(&window, QPoint(0, 0));
        return window.screen()->grabWindow(window.winId(), at.x(), at.y(), w->width(), w->height()).toImage();
    }
    // The bar's paint asked for, and the turn after it.
    bool barPainted(int level)
    {
        testing_support::PaintCounter paints(bar);
        bar->level = level;
        bar->update();
        if (!waitUntil([&] { return paints.paints() > 0; }))
            return false;
        QCoreApplication::processEvents();
        return true;
    }
    // What the window shows with every part painting itself.
    QImage everyPartPainting()
    {
        const bool opaque = bar->testAttribute(Qt::WA_OpaquePaintEvent);
        bar->setAttribute(Qt::WA_OpaquePaintEvent, false);
        shade->clearMask();
        window.repaint();
        const QImage image = shown(bar);
        shade->mask->refresh();
        bar->setAttribute(Qt::WA_OpaquePaintEvent, opaque);
        return image;
    }
};

TEST(StillBackdropTest, PicturesAreCopiedFromWhatQtPaintedWithoutRenderingAnyWidget)
{
    Scene s;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window));
    ASSERT_TRUE(s.barPainted(20));
    // The first paint was the ordinary one; it kept what lay under the bar.
    EXPECT_EQ(s.bar->backdrop.takes(), 1);
    EXPECT_EQ(s.bar->backdrop.renders(), 0);
    EXPECT_EQ(s.bar->backdrop.takenWithin(), s.face);
    EXPECT_TRUE(s.bar->testAttribute(Qt::WA_OpaquePaintEvent));
    // Rendering a widget delivers the pending resize events of the whole
    // window, a hidden page's included.
    EXPECT_EQ(s.hidden->resizes, 0);

    testing_support::PaintedWidgets painted;
    ASSERT_TRUE(s.barPainted(45));
    EXPECT_EQ(painted.names(), QStringList{QStringLiteral("QWidget:bar")});
    const QImage shown = s.shown(s.bar);
    EXPECT_EQ(shown, s.everyPartPainting());
    EXPECT_EQ(s.bar->backdrop.renders(), 0);
}

// A move within its root, a parent's move and the root's resize are each
// seen before the next paint, which copies the pictures again.
TEST(StillBackdropTest, AMoveOrResizeUnderTheRootMakesTheNextPaintCopyAgain)
{
    struct Case {
        const char *name;
        std::function<void(Scene &)> change;
    };
    const Case cases[] = {
        {"the bar moves", [](Scene &s) { s.bar->move(s.bar->pos() + QPoint(6, 3)); }},
        {"its parent moves", [](Scene &s) { s.bar->parentWidget()->move(s.bar->parentWidget()->pos() + QPoint(-8, 4)); }},
        {"the root resizes", [](Scene &s) { s.face->resize(s.face->size() + QSize(20, 10)); }},
        {"something under it changed", [](Scene &s) { s.bar->backdrop.forget(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Scene s;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window));
        ASSERT_TRUE(s.barPainted(20));
        ASSERT_EQ(s.bar->backdrop.takes(), 1);
        c.change(s);
        ASSERT_TRUE(waitUntil([&] { return s.bar->backdrop.takes() == 2; }));
        ASSERT_TRUE(s.barPainted(30));
        EXPECT_EQ(s.bar->backdrop.renders(), 0);
        EXPECT_TRUE(s.bar->testAttribute(Qt::WA_OpaquePaintEvent));
        EXPECT_EQ(s.shown(s.bar), s.everyPartPainting());
    }
}

// Cut off by its parent, the bar has no whole copy to keep: it paints the
// ordinary way, and shows what every part would paint.
TEST(StillBackdropTest, ABarCutOffByItsParentPaintsTheOrdinaryWay)
{
    Scene s;
    s.bar->move(s.bar->x(), s.bar->parentWidget()->height() - 20);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&s.window));
    ASSERT_TRUE(s.barPainted(20));
    ASSERT_TRUE(s.barPainted(25));
    EXPECT_EQ(s.bar->backdrop.takes(), 0);
    EXPECT_FALSE(s.bar->testAttribute(Qt::WA_OpaquePaintEvent));
    EXPECT_EQ(s.shown(s.bar), s.everyPartPainting());
}

}  // namespace
