/*
 * Gives widget tests a module with two boards and no device behind it. A faceplate file is encoded
 * and decoded in memory, and a matching list of boards supplies the hit boxes, values and object
 * numbers. The two halves meet by artboard and control name, so a name changed in one must change
 * in the other. The test base puts both into a fake module before each test and offers mouse
 * events to drive a widget. The remaining helpers measure and render pictures.
 */
#pragma once

#include "../application/fake_module_data_repository.h"
#include "fakes/fake_module_repository.h"

#include "feature/module/application/module_rive_bloc.h"
#include "riv/riv_file.h"
#include "riv/riv_writer.h"
#include "support/run_task.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QDir>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

// A 400 x 200 faceplate: knob "gain" (left), switch "mute" (middle), meter
// "level" (right); a second artboard "EQ" with knob "eq".
inline std::shared_ptr<const morvi::riv::File> testFaceplateFile()
{
    using morvi::riv::ControlLayout;
    // These boxes are in artboard units, and testBoards repeats them in percent. For "gain", 20,
    // 40, 120, 120 on 400 x 200 is 5, 20, 30, 60 there. Move both together, or a press lands
    // beside the drawn control.
    morvi::riv::FaceplateLayout main{QStringLiteral("Main"), QSizeF(400, 200), 0xFF202020, {}};
    main.controls.push_back({ControlLayout::Kind::Knob, QStringLiteral("gain"), QRectF(20, 40, 120, 120), 0, 100, 50});
    main.controls.push_back({ControlLayout::Kind::Switch, QStringLiteral("mute"), QRectF(160, 60, 80, 80), 0, 1, 0});
    main.controls.push_back({ControlLayout::Kind::Meter, QStringLiteral("level"), QRectF(300, 20, 40, 160), 0, 1, 0});
    morvi::riv::FaceplateLayout eq{QStringLiteral("EQ"), QSizeF(400, 200), 0xFF203040, {}};
    eq.controls.push_back({ControlLayout::Kind::Knob, QStringLiteral("eq"), QRectF(140, 40, 120, 120), 0, 100, 10});
    const QByteArray bytes = morvi::riv::writeFaceplates({main, eq});
    QString error;
    auto file = morvi::riv::File::decode(bytes, &error);
    // EXPECT is used because ASSERT cannot leave a function that returns a value. After a failed
    // decode the caller gets a null file.
    EXPECT_TRUE(file) << error.toStdString();
    return file;
}

// Controls of a board in percent of the artboard.
inline RiveControl boxControl(const QString &name, ControlType type, double value, QRectF percent, int objectNumber, int minValue = 0,
                              int maxValue = 100)
{
    RiveControl c = testControl(name, value, type, objectNumber, minValue, maxValue);
    // The board stores the two edges, not a position and a length: a box at 5 with width 30
    // becomes 5 and 35.
    c.minMaxWidth = {percent.left(), percent.right()};
    c.minMaxHeight = {percent.top(), percent.bottom()};
    return c;
}

inline QList<RiveDatum> testBoards()
{
    RiveDatum main = testBoard(0, MonoPart::left,
                               {boxControl("gain", ControlType::knob, 50, QRectF(5, 20, 30, 60), 1002),
                                boxControl("mute", ControlType::switchControl, 0, QRectF(40, 30, 20, 40), 1001),
                                boxControl("level", ControlType::meter, 0, QRectF(75, 10, 10, 80), 1003)},
                               QStringLiteral("Main"));
    main.label = QStringLiteral("Main");
    RiveDatum eq = testBoard(1, MonoPart::left, {boxControl("eq", ControlType::knob, 10, QRectF(35, 20, 30, 60), 1010)},
                             QStringLiteral("EQ"));
    eq.label = QStringLiteral("Equaliser");
    return {main, eq};
}

// The boards with the first board's knob "gain" at `gain`.
inline QList<RiveDatum> testBoardsWithGain(double gain)
{
    // This relies on "gain" being the first control of the first board in testBoards.
    QList<RiveDatum> boards = testBoards();
    boards[0].riveControls[0].value = gain;
    return boards;
}

// The mean lightness (0 to 255) of a picture: a dimmed faceplate is darker.
inline double meanLightness(const QImage &picture)
{
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    double sum = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            sum += QColor(img.pixel(x, y)).lightness();
    // A null picture has no pixels, so it returns 0 instead of dividing by zero.
    return img.isNull() ? 0 : sum / (double(img.width()) * img.height());
}

class BoardTestBase : public ::testing::Test {
protected:
    void SetUp() override
    {
        module = FakeModuleRepository::make(5, 1);
        module->setBoards(testBoards());
        module->m_boardFile = testFaceplateFile();
        // The fake works on the fixture's own data member, so a test can reach the same object
        // through data.
        module->m_data = &data;
    }
    void settle(int ms = 30) { testing_support::spin(std::chrono::milliseconds(ms)); }

    static void send(QWidget *w, QEvent::Type type, QPointF pos, Qt::MouseButton button = Qt::LeftButton)
    {
        // Qt reports the buttons held after the event: none on a release, the left one during a
        // drag. A move is itself caused by no button, hence NoButton in the event below.
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        QMouseEvent e(type, pos, w->mapToGlobal(pos), type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
        QApplication::sendEvent(w, &e);
    }
    static void press(QWidget *w, QPointF p) { send(w, QEvent::MouseButtonPress, p); }
    static void move(QWidget *w, QPointF p) { send(w, QEvent::MouseMove, p); }
    static void release(QWidget *w, QPointF p) { send(w, QEvent::MouseButtonRelease, p); }

    // Where screenshots of the tests go.
    static QString pngPath(const QString &name)
    {
        const QString dir = QDir::tempPath() + QStringLiteral("/morvi-module-screens");
        // Creates the folder on first use; mkpath also succeeds when it already exists.
        QDir().mkpath(dir);
        return dir + QLatin1Char('/') + name + QStringLiteral(".png");
    }

    std::shared_ptr<FakeModuleRepository> module;
    FakeModuleDataRepository data;
};

#include "riv/riv_scene.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

// A faceplate picture drawn from the first board by our runtime (PNG bytes).
inline QByteArray renderFacePlatePng(const std::shared_ptr<const morvi::riv::File> &file, QSize size = QSize(264, 132))
{
    auto scene = morvi::riv::createScene(file);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is cleared before drawing. Without a scene the
    // result is still a valid PNG, fully transparent.
    img.fill(Qt::transparent);
    if (scene) {
        scene->advance(0);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        // The default 264 x 132 has the same 2:1 shape as the 400 x 200 artboard, so Cover crops
        // nothing; another shape would lose its edges.
        scene->draw(p, QRectF(QPointF(0, 0), QSizeF(size)), morvi::riv::Fit::Cover);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}
