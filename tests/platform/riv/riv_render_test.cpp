/*
 * Runs the render tool as a separate process on files built in a temporary directory, and judges
 * it by its exit code, its error output and the picture it leaves. The tests share one path: bytes
 * go to disk, the tool is started with input, output and an optional artboard name, and the result
 * comes back as a ToolRun. Valid, damaged and sample inputs all go through it.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include "riv/riv_writer.h"
#include "riv_test_support.h"

using namespace morvi::riv;

namespace {

// ctest names the program in the environment, so that no unit carries its path.
QString renderToolPath()
{
    const QString exe = qEnvironmentVariable("RIV_RENDER_PATH");
    if (exe.isEmpty())
        ADD_FAILURE() << "RIV_RENDER_PATH names no program (ctest sets it)";
    return exe;
}

struct ToolRun {
    int code;
    QString err;
};

// Negative codes are kept for runs without an exit code of their own: -100 when the wait fails (no
// start, or over 30 s) and -1 for a crash. A check for a code above or equal to zero therefore
// fails on both.
ToolRun renderTool(const QStringList &args)
{
    QProcess p;
    p.start(renderToolPath(), args);
    if (!p.waitForFinished(30000))
        return {-100, QStringLiteral("did not finish")};
    const bool crashed = p.exitStatus() != QProcess::NormalExit;
    return {crashed ? -1 : p.exitCode(), QString::fromLocal8Bit(p.readAllStandardError())};
}

QString writeFile(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

// The artboards differ in colour and in shape, so a picture tells which one was drawn: blue with
// aspect 64/64 = 1, red with 32/16 = 2.
QByteArray twoArtboards()
{
    Builder b;
    b.artboard("First", 64, 64);
    b.solidColor(b.fill(0), 0xff0000ff);
    b.artboard("Second", 32, 16);
    b.solidColor(b.fill(0), 0xffff0000);
    return b.bytes();
}

}  // namespace

TEST(RivRender, DrawsTheDefaultOrTheNamedArtboard)
{
    QTemporaryDir dir;
    const QString in = writeFile(dir, "two.riv", twoArtboards());
    const QString out = dir.filePath("out.png");
    struct Case {
        QStringList extra;
        QRgb colour;
        double aspect;
    };
    for (const Case &c : {Case{{}, 0xff0000ff, 1.0}, Case{{"Second"}, 0xffff0000, 2.0}}) {
        // Without this the second case could pass on the picture left by the first.
        QFile::remove(out);
        const ToolRun r = renderTool(QStringList{in, out} + c.extra);
        ASSERT_EQ(r.code, 0) << r.err.toStdString();
        QImage img(out);
        ASSERT_FALSE(img.isNull());
        // Only the ratio is compared, so the tool is free to choose the scale of its output.
        EXPECT_DOUBLE_EQ(static_cast<double>(img.width()) / img.height(), c.aspect);
        EXPECT_TRUE(near(img.pixel(img.width() / 2, img.height() / 2), c.colour));
    }
}

TEST(RivRender, RefusesWithAReasonAndNeverCrashes)
{
    QTemporaryDir dir;
    QByteArray valid = twoArtboards();
    QByteArray cut = valid.left(valid.size() - 3);
    QByteArray noisy = valid;
    // The first 12 bytes stay intact; from there every seventh byte is changed.
    for (qsizetype i = 12; i < noisy.size(); i += 7)
        noisy[i] = static_cast<char>(noisy[i] ^ 0x5a);
    struct Case {
        const char *what;
        QStringList args;
    };
    const std::vector<Case> cases = {
        {"missing file", {dir.filePath("absent.riv"), dir.filePath("o.png")}},
        {"not a riv", {writeFile(dir, "junk.riv", "hello world"), dir.filePath("o.png")}},
        {"truncated", {writeFile(dir, "cut.riv", cut), dir.filePath("o.png")}},
        {"no such artboard", {writeFile(dir, "ok.riv", valid), dir.filePath("o.png"), "Nope"}},
        {"no arguments", {}},
    };
    for (const Case &c : cases) {
        const ToolRun r = renderTool(c.args);
        // Above zero means a refusal by the tool itself: success gives 0, a crash or timeout a
        // negative code.
        EXPECT_GT(r.code, 0) << c.what;
        EXPECT_FALSE(r.err.isEmpty()) << c.what;
    }
    // Damaged bytes may still decode; either way the tool exits by itself.
    const ToolRun r = renderTool({writeFile(dir, "noisy.riv", noisy), dir.filePath("o.png")});
    EXPECT_GE(r.code, 0);
}

TEST(RivRender, RendersTheSamples)
{
    QTemporaryDir dir;
    for (const char *name : {"volume_bars.riv", "radio_button_example.riv", "stroke_name_test.riv"}) {
        const QString path = rivSamplesDir() + QLatin1Char('/') + QLatin1String(name);
        if (!QFile::exists(path)) {
            // The skip returns from the test, so one absent sample also leaves the names after it
            // untried.
            GTEST_SKIP() << "sample files not present";
        }
        const QString out = dir.filePath(QLatin1String(name) + QStringLiteral(".png"));
        const ToolRun r = renderTool({path, out});
        EXPECT_EQ(r.code, 0) << name << r.err.toStdString();
        EXPECT_FALSE(QImage(out).isNull()) << name;
    }
}
