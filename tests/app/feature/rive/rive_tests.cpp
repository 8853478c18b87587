/*
 * Tests the decoding of Base64 Rive files, the manager that shares decoded files between modules
 * of one model, and the keys that give a named widget's size. The Rive data is written in memory,
 * so no asset file is needed. The manager tests compare pointers, because they ask which file
 * object comes back and not what it contains.
 */
#include "feature/rive/global_keys.h"
#include "feature/rive/rive_manager.h"
#include "feature/rive/rive_utils.h"
#include "riv/riv_writer.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

namespace {
// Writes a file with one artboard of 200 by 100 and a single knob on the input "gain".
QByteArray faceplateBytes(const QString &artboard)
{
    morvi::riv::ControlLayout knob;
    knob.kind = morvi::riv::ControlLayout::Kind::Knob;
    knob.input = QStringLiteral("gain");
    knob.box = QRectF(10, 10, 40, 40);
    return morvi::riv::writeFaceplates({morvi::riv::FaceplateLayout{artboard, QSizeF(200, 100), 0xFF202020, {knob}}});
}

RiveFilePtr decodedFaceplate(const QString &artboard)
{
    return RiveUtils::decodeRiveFile(QString::fromLatin1(faceplateBytes(artboard).toBase64()));
}
}  // namespace

TEST(RiveUtils, DecodesBase64Riv)
{
    const RiveFilePtr file = decodedFaceplate(QStringLiteral("Compressor"));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->artboardNames(), QStringList{QStringLiteral("Compressor")});
    ASSERT_NE(file->artboard(QStringLiteral("Compressor")), nullptr);
    EXPECT_EQ(file->artboardSize(*file->artboard(QStringLiteral("Compressor"))), QSizeF(200, 100));
}

// Bad input gives null at whatever stage it fails: the text may not be Base64, or it may decode to
// bytes that are no complete Rive file, as with the half of a good one.
TEST(RiveUtils, GivesNothingForBadText)
{
    const QByteArray good = faceplateBytes(QStringLiteral("A")).toBase64();
    struct Case {
        const char *what;
        QString text;
    };
    const std::vector<Case> cases{
        {"empty", QString()},
        {"not Base64", QStringLiteral("this is not base64!")},
        {"Base64 of other bytes", QString::fromLatin1(QByteArray("not a rive file").toBase64())},
        {"cut short", QString::fromLatin1(good.left(good.size() / 2))},
        {"non-Latin text", QStringLiteral("\u00e9\u2013")},
    };
    for (const auto &c : cases)
        EXPECT_EQ(RiveUtils::decodeRiveFile(c.text), nullptr) << c.what;
}

TEST(RiveManager, SharedBoardFilesAndTheLastMeteringFile)
{
    RiveManager manager;
    const ModelDescription compressor(QStringLiteral("MORVI"), QStringLiteral("Compressor"), QStringLiteral("1.0"));
    // A separate object with equal fields, to show that the lookup goes by value.
    const ModelDescription sameModel(QStringLiteral("MORVI"), QStringLiteral("Compressor"), QStringLiteral("1.0"));
    const ModelDescription eq(QStringLiteral("MORVI"), QStringLiteral("EQ"), QStringLiteral("1.0"));

    EXPECT_EQ(manager.getBoardRiveFile(compressor), nullptr) << "nothing stored yet gives nothing";

    const RiveFilePtr board = decodedFaceplate(QStringLiteral("Compressor"));
    manager.storeBoardRiveFile(compressor, board);
    EXPECT_EQ(manager.getBoardRiveFile(sameModel), board) << "modules of one model share one file";
    EXPECT_EQ(manager.getBoardRiveFile(eq), nullptr);

    // Decoding the same bytes again gives another object, so the pointer shows that the second
    // store replaced the first, and the count stays at 1.
    const RiveFilePtr replacement = decodedFaceplate(QStringLiteral("Compressor"));
    manager.storeBoardRiveFile(sameModel, replacement);
    EXPECT_EQ(manager.getBoardRiveFile(compressor), replacement);
    EXPECT_EQ(manager.boardFileCount(), 1);

    EXPECT_EQ(manager.meteringRiveFile(), nullptr);
    const RiveFilePtr firstMeter = decodedFaceplate(QStringLiteral("Meter"));
    const RiveFilePtr lastMeter = decodedFaceplate(QStringLiteral("Meter"));
    manager.storeMeteringRiveFile(firstMeter);
    manager.storeMeteringRiveFile(lastMeter);
    EXPECT_EQ(manager.meteringRiveFile(), lastMeter) << "the module that loaded last wins";
}

// A key has a size only while an attached widget is on screen: none before attaching, none while
// hidden, 120 by 80 when shown, none after deletion.
TEST(GlobalKeys, OneKeyPerNameWithTheComponentSize)
{
    auto key = GlobalKeys::getKey(QStringLiteral("Setup_H1"));
    EXPECT_EQ(GlobalKeys::getKey(QStringLiteral("Setup_H1")), key);
    EXPECT_NE(GlobalKeys::getKey(QStringLiteral("Setup_H1_M0")), key);
    EXPECT_EQ(key->name(), QStringLiteral("Setup_H1"));
    EXPECT_EQ(key->size(), std::nullopt);

    auto widget = std::make_unique<QWidget>();
    widget->resize(120, 80);
    key->attach(widget.get());
    EXPECT_EQ(key->size(), std::nullopt) << "not on screen yet";
    widget->show();
    ASSERT_TRUE(testing_support::waitUntil([&] { return widget->isVisible(); }, std::chrono::seconds(2)));
    EXPECT_EQ(key->size(), QSize(120, 80));
    // The key does not own the widget and has to notice its deletion, or widget() would return a
    // dangling pointer.
    widget.reset();
    EXPECT_EQ(key->widget(), nullptr);
    EXPECT_EQ(key->size(), std::nullopt);
}
