#include "fakes/fake_module_repository.h"
#include "feature/module/application/module_repository_absent.h"
#include "feature/setup/presentation/setup_layout.h"
#include "feature/setup/presentation/setup_page.h"
#include "support/run_task.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QLabel>

#include <QLayout>

#include <gtest/gtest.h>

namespace {

// A plain light faceplate picture (PNG bytes).
QByteArray lightFacePlate()
{
    QImage img(264, 132, QImage::Format_ARGB32);
    img.fill(QColor(0xF0, 0xE0, 0xC0));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

std::shared_ptr<FakeModuleRepository> liveModule(int slot, bool stereo = false)
{
    auto m = FakeModuleRepository::make(slot, slot);
    m->m_stereo = stereo;
    m->m_facePlate = lightFacePlate();
    return m;
}

// The mean lightness of a tile's faceplate picture over a dark card.
double pictureLightness(QWidget &w)
{
    w.show();
    EXPECT_TRUE(testing_support::waitUntil([&] { return w.isVisible() && w.layout() && !w.layout()->geometry().isEmpty(); }));
    QRect area;
    for (auto *label : w.findChildren<QLabel *>())
        if (!label->pixmap().isNull())
            area = QRect(QRect(label->mapTo(&w, QPoint(0, 0)), label->size()).center() - QPoint(30, 10), QSize(60, 20));
    EXPECT_FALSE(area.isEmpty()) << "no faceplate picture";
    QPalette dark = w.palette();
    dark.setColor(QPalette::Window, Qt::black);
    w.setPalette(dark);
    w.setAutoFillBackground(true);
    const QImage img = w.grab(area).toImage().convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += QColor(img.pixel(x, y)).lightness();
    return sum / (double(img.width()) * img.height());
}

}  // namespace

// A slot that only a stand-in holds (its module away) is still occupied; its
// dot is drawn dimmed. A stereo stand-in holds its second slot too.
TEST(SetupCard, AwayDotsAreTheSlotsOnlyAStandInHolds)
{
    using A = std::array<bool, 6>;
    struct Case {
        const char *name;
        QList<ModuleRepositoryPtr> modules;
        A occupied, away;
    };
    const Case cases[] = {
        {"all live", {liveModule(1), liveModule(2)}, {true, true}, {}},
        {"one away", {liveModule(1), ModuleRepositoryAbsent::of(*liveModule(2))}, {true, true}, {false, true}},
        {"a stereo module away", {ModuleRepositoryAbsent::of(*liveModule(3, true)), liveModule(5)},
         {false, false, true, true, true, false}, {false, false, true, true, false, false}},
        {"a slot never seen", {ModuleRepositoryAbsent::forSlot({QStringLiteral("10.0.0.1"), DeviceUrl(QStringLiteral("10.0.0.1"), 50000), 50006, 6, QStringLiteral("SN6"), false})},
         {false, false, false, false, false, true}, {false, false, false, false, false, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(setup_layout::occupiedSlots(c.modules), c.occupied);
        EXPECT_EQ(setup_layout::awaySlots(c.modules), c.away);
        HostIdentifier dots(c.modules, false);
        // The dot of each slot as drawn: yellow when live, dimmed when away.
        const QImage img = dots.grab().toImage().convertToFormat(QImage::Format_ARGB32);
        for (int i = 0; i < 6; ++i) {
            SCOPED_TRACE(i + 1);
            const QColor dot(img.pixel(i * 12 + 4, 6));
            if (!c.occupied[i])
                continue;
            if (c.away[i])
                EXPECT_LT(dot.saturation(), 150) << "an away slot's dot is drawn bright";
            else
                EXPECT_GT(dot.saturation(), 150) << "a live slot's dot is not yellow";
        }
    }
}

// The card's tile of an away module shows its picture dimmed, as the
// library, the grid and the dashboard do.
TEST(SetupCard, AnAwayModulesTileIsDimmed)
{
    const auto live = liveModule(2);
    SetupModuleWidget liveTile(true, 0, live, false, true);
    SetupModuleWidget awayTile(true, 0, ModuleRepositoryAbsent::of(*live), false, true);
    const double bright = pictureLightness(liveTile);
    const double dimmed = pictureLightness(awayTile);
    EXPECT_GT(bright, 150);
    EXPECT_LT(dimmed, bright * 0.6) << "the away module's tile is not dimmed";
    EXPECT_EQ(awayTile.caption(), QStringLiteral("H1S2"));
}
