/*
 * Runs the AES70 read, write and subscribe facades against a fake device and checks both the
 * values they return and the commands they send. A test fills the device's answers by object
 * number, hands its send function to a facade and runs the returned task; the sent messages are
 * then decoded and compared. An answer is a status, a parameter count and the parameter bytes, and
 * an object without an entry answers ok with no parameters. Errors thrown inside a task reach the
 * test through runTask. Setting suspend delays the answers, which separates what is sent at once
 * from what waits for a reply.
 */
#include "aes70_test_support.h"
#include "fake_device.h"

#include "core/aes70/custom/aes70_get.h"
#include "core/aes70/custom/aes70_set.h"
#include "core/aes70/custom/aes70_subscription.h"
#include "core/aes70/custom/ocp_exception.h"
#include "core/aes70/helper/matrix_coordinate_number.h"
#include "core/aes70/helper/oca_error.h"
#include "core/log/log_capture.h"

#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using A = FakeDevice::Answer;

// Builds a string as it stands in an answer: the length in bytes as 16 bits, high byte first, then
// the UTF-8 text. "GANG01" gives 00 06 and its six letters. A length above 65535 would lose its
// upper bits.
QByteArray ocaString(const char *text)
{
    const QByteArray utf8(text);
    return QByteArray(1, char(utf8.size() >> 8)) + QByteArray(1, char(utf8.size() & 0xFF)) + utf8;
}

struct CoordinateCase {
    qint64 objectNumber;
    int column;
    int row;
};

class MatrixCoordinate : public ::testing::TestWithParam<CoordinateCase> {};

// Column and row are one-based two-digit groups above 10000, while the result is zero-based: 10305
// has groups 03 and 05, giving column 2 and row 4. In 10200 the row group is 00, hence row -1.
TEST_P(MatrixCoordinate, FromObjectNumber)
{
    const auto at = matrixCoordinateFromObjectNumber(GetParam().objectNumber);
    EXPECT_EQ(at.column, GetParam().column);
    EXPECT_EQ(at.row, GetParam().row);
    // Composing the number again is checked for real crosspoints. 10200 and 9999 skip it because
    // one coordinate is -1, and a row of 99 or more would not fit its two digits.
    if (at.row >= 0 && at.column >= 0 && at.row < 99) {
        EXPECT_EQ(crosspointObjectNumber(at.column, at.row), GetParam().objectNumber);
    }
}

INSTANTIATE_TEST_SUITE_P(Crosspoints, MatrixCoordinate,
                         ::testing::Values(CoordinateCase{10101, 0, 0}, CoordinateCase{10305, 2, 4}, CoordinateCase{12828, 27, 27},
                                           CoordinateCase{10200, 1, -1}, CoordinateCase{9999, -1, 98}));

struct SlotRoleCase {
    const char *name;
    const char *role;
    int slot;
};

class SlotNumber : public ::testing::TestWithParam<SlotRoleCase> {};

// The slot number is parsed out of the role text that the object returns. A number after the
// prefix or standing alone is taken, so "12" gives 12; a letter in its place or text without a
// number gives -1.
TEST_P(SlotNumber, FromRole)
{
    FakeDevice device;
    device.answers[20006] = {0, 1, ocaString(GetParam().role)};
    const AES70Get get(device.sendFunction());
    EXPECT_EQ(runTask(get.getSlotNumberFromStringSensor(20006)), GetParam().slot);
    const auto c = device.lastCommands().first();
    EXPECT_EQ(std::make_tuple(c.target, c.defLevel, c.methodIndex), std::make_tuple(20006u, 1, 5));
}

INSTANTIATE_TEST_SUITE_P(Roles, SlotNumber,
                         ::testing::Values(SlotRoleCase{"slot_6", "MORVI slot 6", 6}, SlotRoleCase{"slot_3", "MORVI slot 3", 3},
                                           SlotRoleCase{"letter", "MORVI slot x", -1}, SlotRoleCase{"no_prefix", "Input block", -1},
                                           SlotRoleCase{"plain_number", "12", 12}),
                         [](const auto &info) { return std::string(info.param.name); });

// In the result true means unmuted, so byte 02 gives true. Object 10102 answers status 5 and
// becomes false, the value a muted object would give; the returned list does not tell the two
// apart.
TEST(AES70Get, MultiMuteStateCountsAFailedObjectAsMuted)
{
    FakeDevice device;
    device.answers[10101] = {0, 1, hex("02")};
    device.answers[10102] = {5, 0, {}};
    const AES70Get get(device.sendFunction());
    EXPECT_EQ(runTask(get.getMultiMuteState({10101, 10102})), (QList<bool>{true, false}));
    // lastCommands decodes the latest message, so two commands here mean that both reads shared
    // one message.
    ASSERT_EQ(device.lastCommands().size(), 2);
}

TEST(AES70Get, MultiFloatReads)
{
    FakeDevice device;
    device.suspend = true;
    // Three floats, 1.0, 0.0 and 2.0, of which the first is returned. Object 7002 answers an error
    // status and becomes 0.0.
    device.answers[7001] = {0, 3, hex("3F 80 00 00 00 00 00 00 40 00 00 00")};
    device.answers[7002] = {7, 0, {}};
    const AES70Get get(device.sendFunction());
    EXPECT_EQ(runTask(get.getMultiFloat32SensorReading({7001, 7002})), (QList<double>{1.0, 0.0}));
    // The objects are swapped to show that results follow the order of the arguments. The same
    // answers serve both calls because they are looked up by object number, not by method.
    EXPECT_EQ(runTask(get.getMultiFloat32ActuatorSetting({7002, 7001})), (QList<double>{0.0, 1.0}));
    EXPECT_EQ(device.lastCommands().first().target, 7002u);
    EXPECT_EQ(device.lastCommands().first().defLevel, 5);
}

// An empty request is an error and not an empty result, and it is raised before anything is sent.
TEST(AES70Get, MultiReadOfNothingFailsNoElement)
{
    FakeDevice device;
    const AES70Get get(device.sendFunction());
    // FAIL returns from the test body without throwing, so the handler sees errors from the task
    // alone.
    try {
        runTask(get.getMultiMuteState({}));
        FAIL();
    } catch (const OcaError &e) {
        EXPECT_EQ(e.kind(), OcaErrorKind::noElement);
    }
    EXPECT_TRUE(device.sent.isEmpty());
}

TEST(AES70Get, SlotLabel)
{
    FakeDevice device;
    device.answers[20003] = {0, 1, ocaString("GANG01")};
    const AES70Get get(device.sendFunction());
    // Slot 3 is read from object 20003, the slot number added to 20000.
    EXPECT_EQ(runTask(get.getSlotLabel(3)), QStringLiteral("GANG01"));
    // Status ok without a parameter still counts as a failed read. The answer can be replaced
    // while get stays in use, since the device looks it up when a command arrives.
    device.answers[20003] = {0, 0, {}};
    try {
        runTask(get.getSlotLabel(3));
        FAIL();
    } catch (const OcaError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Error fetching slot label at 3"));
    }
}

TEST(AES70Get, DeviceManagerReads)
{
    FakeDevice device;
    const AES70Get get(device.sendFunction());
    // Nothing in the answers: the optional reads give none, the others their rule.
    EXPECT_EQ(runTask(get.getModelGuid()), std::nullopt);
    EXPECT_EQ(runTask(get.getModelDescription()), std::nullopt);
    EXPECT_EQ(runTask(get.getDeviceRole()), QString());
    // The role falls back to an empty string when nothing comes back, but a serial number has to
    // be present, so this read throws.
    try {
        runTask(get.getSerialNumber());
        FAIL();
    } catch (const OcaError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Serial number is null"));
    }
    device.answers[1] = {0, 1, ocaString("H-0042")};
    EXPECT_EQ(runTask(get.getSerialNumber()), QStringLiteral("H-0042"));
    EXPECT_EQ(device.lastCommands().first().methodIndex, 3);
}

TEST(AES70Get, RootBlockReads)
{
    FakeDevice device;
    // A port list: count 2, then for each port the owner 100, a mode byte, a 16-bit index and the
    // name. 01 00 01 is input 1 named "I1", and 02 00 01 is output 1 named "O1".
    device.answers[100] = {0, 1, hex("00 02 00 00 00 64 01 00 01 00 02 49 31 00 00 00 64 02 00 01 00 02 4F 31")};
    const AES70Get get(device.sendFunction());
    EXPECT_EQ(runTask(get.getPortNames()), (QStringList{QStringLiteral("I1"), QStringLiteral("O1")}));
    const auto ports = runTask(get.getPorts());
    ASSERT_EQ(ports.size(), 2);
    EXPECT_EQ(ports[1].id, OcaPortId(OcaPortMode::output, 1));
    // The same object now answers with members: count 2, then eight bytes for each, an object
    // number and a class identification with no fields and version 1. The result keeps the object
    // numbers.
    device.answers[100] = {0, 1, hex("00 02 00 00 4E 21 00 00 00 01 00 00 4E 22 00 00 00 01")};
    EXPECT_EQ(runTask(get.getHostMembers()), (QList<quint32>{20001, 20002}));
    // A missing member list throws, so it cannot be mistaken for an empty block.
    device.answers[100] = {0, 0, {}};
    EXPECT_THROW(runTask(get.getHostMembers()), OcaError);
}

// The device sends columns as the outer list and rows as the inner one: 10101 to 10103, then 10201
// to 10203. The result is transposed into three rows of two, so rows[r][c] is the crosspoint at
// row r and column c.
TEST(AES70Get, MatrixMembersAreRowsOfCrosspoints)
{
    FakeDevice device;
    device.answers[10000] = {0, 1, hex("00 02 00 03 00 00 27 75 00 00 27 76 00 00 27 77 00 00 27 D9 00 00 27 DA 00 00 27 DB")};
    const AES70Get get(device.sendFunction());
    const auto rows = runTask(get.getMatrixMembers());
    EXPECT_EQ(rows, (QList<QList<int>>{{10101, 10201}, {10102, 10202}, {10103, 10203}}));
}

TEST(AES70Get, MatrixMembersOutsideTheMatrixAreIgnoredWithAWarning)
{
    // Has to exist before the read so that the warning is captured.
    LogCapture log;
    FakeDevice device;
    // 1 x 2 matrix naming 10101 and a crosspoint of column 5.
    device.answers[10000] = {0, 1, hex("00 01 00 02 00 00 27 75 00 00 29 6A")};
    const AES70Get get(device.sendFunction());
    // 00 00 29 6A is 10602, column 5 and row 1, outside a matrix one column wide. The cell at row
    // 1, column 0 stays -1, so members are placed by their own number and not by their position in
    // the list.
    EXPECT_EQ(runTask(get.getMatrixMembers()), (QList<QList<int>>{{10101}, {-1}}));
    ASSERT_EQ(log.messages(LogLevel::warning).size(), 1);
    EXPECT_TRUE(log.messages(LogLevel::warning).first().startsWith(QStringLiteral("AES70Get.getMatrixMembers")));
}

// A cell of -1 has no crosspoint: it gives false and costs no command. 10201 gives false too, but
// because its read was answered with status 5.
TEST(AES70Get, HostValidMatrixReadsEveryCrosspointOnce)
{
    FakeDevice device;
    device.answers[10101] = {0, 1, hex("01")};
    device.answers[10201] = {5, 0, {}};
    device.answers[10102] = {0, 1, hex("01")};
    const AES70Get get(device.sendFunction());
    const auto valid = runTask(get.getHostValidMatrix({{10101, 10201}, {10102, -1}}));
    EXPECT_EQ(valid, (QList<QList<bool>>{{true, false}, {true, false}}));
    // The crosspoint that answered an error is told apart from one that does not exist.
    const auto read = runTask(get.readHostValidMatrix({{10101, 10201}, {10102, -1}}));
    EXPECT_EQ(read.rows, valid);
    ASSERT_EQ(read.unread.size(), 1);
    EXPECT_EQ(read.unread.first().objectNumber.value, 10201u);
    const auto commands = device.lastCommands();
    // Four cells make three commands in one message, taken row by row: 10101, 10201, 10102.
    ASSERT_EQ(commands.size(), 3);
    EXPECT_EQ(commands[2].target, 10102u);
    EXPECT_EQ(std::make_pair(commands[0].defLevel, commands[0].methodIndex), std::make_pair(2, 1));
}

// With no crosspoint to ask about, not even an empty message may go out.
TEST(AES70Get, HostValidMatrixOfNoCrosspointsSendsNothing)
{
    FakeDevice device;
    const AES70Get get(device.sendFunction());
    EXPECT_EQ(runTask(get.getHostValidMatrix({{-1}})), (QList<QList<bool>>{{false}}));
    EXPECT_TRUE(device.sent.isEmpty());
}

TEST(AES70Get, PhantomAndIdentification)
{
    FakeDevice device;
    device.answers[30002] = {0, 1, hex("02")};
    device.answers[40001] = {0, 1, hex("01")};
    const AES70Get get(device.sendFunction());
    // The phantom state is a mute state byte, where 02 (unmuted) means on. The identifier below is
    // a boolean byte, 01 for active.
    EXPECT_TRUE(runTask(get.get48vPhantomState(30002)));
    EXPECT_TRUE(runTask(get.getIdentifierActiveState()));
    EXPECT_EQ(device.lastCommands().first().target, 40001u);
}

struct PhantomCase {
    const char *name;
    // An inverted switch: true asks for phantom power off, which is written as 01 (muted), and
    // false writes 02.
    bool turnOff;
    const char *current;
    // None: the current state already matches, so no write may follow the read.
    std::optional<const char *> written;
};

class Phantom : public ::testing::TestWithParam<PhantomCase> {};

TEST_P(Phantom, WritesOnlyWhenItDiffers)
{
    FakeDevice device;
    device.answers[30001] = {0, 1, hex(GetParam().current)};
    const AES70Set set(device.sendFunction());
    runTask(set.set48vPhantom(GetParam().turnOff, 30001));
    // The first message reads the state with method index 1. A second one follows when the state
    // differs, and lastCommands then shows the write.
    ASSERT_EQ(device.sent.size(), GetParam().written ? 2 : 1);
    EXPECT_EQ(decodeCommandPdu(device.sent[0].data).first().methodIndex, 1);
    if (GetParam().written) {
        const auto c = device.lastCommands().first();
        EXPECT_EQ(std::make_tuple(c.target, c.defLevel, c.methodIndex), std::make_tuple(30001u, 4, 2));
        EXPECT_EQ(c.parameters, hex(*GetParam().written));
    }
}

INSTANTIATE_TEST_SUITE_P(States, Phantom,
                         ::testing::Values(PhantomCase{"off_already_muted", true, "01", std::nullopt},
                                           PhantomCase{"off_when_on", true, "02", "01"}, PhantomCase{"on_when_off", false, "01", "02"},
                                           PhantomCase{"on_already_on", false, "02", std::nullopt}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(AES70Set, MultipleMuteStateWritesEachStateAndReportsRefusals)
{
    FakeDevice device;
    device.answers[10202] = {3, 0, {}};
    const AES70Set set(device.sendFunction());
    // true goes out as 02 (unmuted) and false as 01. Status 3 is locked, and the result names just
    // the refused object; 10101 has no entry and answers ok.
    const auto failed = runTask(set.setMultipleMuteState({10101, 10202}, {true, false}));
    EXPECT_EQ(failed, (QList<OcaObjectStatus>{{OcaONo(10202), OcaStatus::locked}}));
    const auto c = device.lastCommands();
    ASSERT_EQ(c.size(), 2);
    EXPECT_EQ(c[0].parameters, hex("02"));
    EXPECT_EQ(c[1].parameters, hex("01"));
    EXPECT_EQ(c[1].methodIndex, 2);
}

// The lengths are compared before sending, so a request with a missing state cannot be carried out
// halfway.
TEST(AES70Set, MultipleMuteStateLengthMismatchSendsNothing)
{
    FakeDevice device;
    const AES70Set set(device.sendFunction());
    try {
        runTask(set.setMultipleMuteState({10101, 10202}, {true}));
        FAIL();
    } catch (const OcaError &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Object numbers and states length mismatch"));
    }
    EXPECT_TRUE(device.sent.isEmpty());
}

struct SetCase {
    const char *name;
    // Receives the facade by reference, so the facade has to outlive the returned task. The test
    // body keeps it until runTask is done.
    std::function<QCoro::Task<void>(const AES70Set &)> call;
    quint32 target;
    int defLevel;
    int methodIndex;
    const char *parameters;
};

class AES70SetWrite : public ::testing::TestWithParam<SetCase> {};

TEST_P(AES70SetWrite, SendsOneCommand)
{
    FakeDevice device;
    const AES70Set set(device.sendFunction());
    runTask(GetParam().call(set));
    const auto c = device.lastCommands();
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(std::make_tuple(c[0].target, c[0].defLevel, c[0].methodIndex),
              std::make_tuple(GetParam().target, GetParam().defLevel, GetParam().methodIndex));
    EXPECT_EQ(hexText(c[0].parameters), hexText(hex(GetParam().parameters)));
}

// The path label goes to object 100 as port id 01 00 01 and then the string with length 00 03.
// Slot 2 becomes object 20002, the rule the label read follows too. Parameters are compared in
// full, so extra bytes fail as well.
INSTANTIATE_TEST_SUITE_P(
    Writes, AES70SetWrite,
    ::testing::Values(
        SetCase{"path_label", [](const AES70Set &s) { return s.setPathLabel(QStringLiteral("Vox"), OcaPortId(OcaPortMode::input, 1)); },
                100, 2, 7, "01 00 01 00 03 56 6F 78"},
        SetCase{"slot_label", [](const AES70Set &s) { return s.setSlotLabel(QStringLiteral("G1"), 2); }, 20002, 2, 9, "00 02 47 31"},
        SetCase{"identify", [](const AES70Set &s) { return s.setIdentifierActiveState(true); }, 40001, 4, 2, "01"}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(AES70Subscription, AddSendsTheSubscriptionOfTheObjectItself)
{
    FakeDevice device;
    EXPECT_TRUE(runTask(AES70Subscription::instance().add(OcaBlob::uint8(), OcaMethodId(4, 1), 10101, device.sendFunction())));
    const auto c = device.lastCommands();
    ASSERT_EQ(c.size(), 1);
    EXPECT_EQ(std::make_tuple(c[0].target, c[0].defLevel, c[0].methodIndex, c[0].parameterCount), std::make_tuple(4u, 3, 1, 5));
    // Five parameters, parted by double spaces: the event (object 10101, event 1/1), the method
    // (4/1 on that same object), the blob given by the caller, then 01 and 00 01 00.
    EXPECT_EQ(hexText(c[0].parameters), hexText(hex("00 00 27 75 00 01 00 01  00 00 27 75 00 04 00 01  00 01 02  01  00 01 00")));
}

TEST(AES70Subscription, AddNoWaitCallsBack)
{
    LogCapture log;
    FakeDevice device;
    device.suspend = true;
    // Written by the callback through a reference, so it has to outlive the reply. nullopt tells a
    // callback that has not run yet from one that reported false.
    std::optional<bool> result;
    AES70Subscription::instance().addNoWait(
        OcaBlob::float32(), OcaMethodId(5, 1), 5000, [&](bool ok) { result = ok; }, device.sendFunction());
    EXPECT_EQ(device.sent.size(), 1);  // sent at once
    EXPECT_EQ(result, std::nullopt);
    QEventLoop loop;
    // The delayed answer needs a running event loop. At most 100 turns of about 5 ms are made, so
    // a callback that does not come ends in a failed check and not in a hang.
    for (int i = 0; i < 100 && !result; ++i) {
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_EQ(result, true);
    // Now the send itself fails and nothing is delayed, so the callback runs before addNoWait
    // returns and no loop is needed. result was true before, so false proves that the callback ran
    // again.
    device.failWith = QStringLiteral("closed");
    device.suspend = false;
    AES70Subscription::instance().addNoWait(
        OcaBlob::float32(), OcaMethodId(5, 1), 5000, [&](bool ok) { result = ok; }, device.sendFunction());
    EXPECT_EQ(result, false);
    EXPECT_EQ(log.messages(LogLevel::error).filter(QStringLiteral("Error in addNoWait AES70Subscription: ")).size(), 1);
}

TEST(AES70Subscription, BatchSendsOneMessageInOrderAndTellsEachResult)
{
    LogCapture log;
    FakeDevice device;
    device.suspend = true;
    const QList<quint32> objects{30001, 30002, 30003};
    // The device refuses the second subscription by status.
    device.answerOf = [](const SeenCommand &c) {
        return FakeDevice::Answer{c.parameters.mid(0, 4) == hex("00 00 75 32") ? 5 : 0, 0, {}};
    };
    // The task is kept and not yet run to its end, so the checks up to runTask see the state
    // before an answer has come in.
    auto batch = AES70Subscription::instance().addBatch({OcaBlob::uint8(), OcaBlob::uint8(), OcaBlob::uint8()},
                                                        {OcaMethodId(4, 1), OcaMethodId(4, 1), OcaMethodId(4, 1)}, objects,
                                                        device.sendFunction());
    // Sent at once, as one message whose commands are the single
    // subscriptions in object order.
    ASSERT_EQ(device.sent.size(), 1);
    const auto commands = device.lastCommands();
    ASSERT_EQ(commands.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(std::make_tuple(commands[i].target, commands[i].defLevel, commands[i].methodIndex, commands[i].parameterCount),
                  std::make_tuple(4u, 3, 1, 5));
        // Eight hex digits with leading zeros, so 30001 gives 00007531. The number is used twice,
        // for the event and for the method.
        const QString on = QStringLiteral("%1").arg(objects[i], 8, 16, QLatin1Char('0'));
        const QString expected = on + QStringLiteral(" 00 01 00 01 ") + on + QStringLiteral(" 00 04 00 01  00 01 02  01  00 01 00");
        EXPECT_EQ(hexText(commands[i].parameters), hexText(hex(expected.toLatin1().constData())));
    }
    // The message is sent under the handle of its first command.
    EXPECT_EQ(device.sent.first().handleId, commands.first().handle);
    // A refusal fails its own entry while the other two succeed, in object order. The task can be
    // moved but not copied.
    EXPECT_EQ(runTask(std::move(batch)), (QList<bool>{true, false, true}));
    const auto errors = log.messages(LogLevel::error).filter(QStringLiteral("Error in addNoWait AES70Subscription: "));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().contains(QStringLiteral("30002"))) << errors.first().toStdString();
}

TEST(AES70Subscription, LongBatchGoesInSeveralMessagesAllSentBeforeAnyAnswer)
{
    FakeDevice device;
    device.suspend = true;
    // Two full messages and one command left over, which makes three messages whatever the limit
    // is.
    const int n = AES70Subscription::batchCommandsPerPdu * 2 + 1;
    QList<quint32> objects;
    for (int i = 0; i < n; ++i)
        objects << quint32(10000 + i);
    auto batch = AES70Subscription::instance().addBatch(QList<OcaBlob>(n, OcaBlob::uint8()), QList<OcaMethodId>(n, OcaMethodId(4, 1)),
                                                        objects, device.sendFunction());
    ASSERT_EQ(device.sent.size(), 3);
    QList<quint32> subscribed;
    for (const auto &s : device.sent) {
        // Zero for each message: the second and third do not wait for the reply to an earlier one.
        EXPECT_EQ(s.answeredBefore, 0);
        // The subscribed object is the first four parameter bytes, high byte first. Collected
        // across the messages, the numbers must keep the order of the input.
        for (const auto &c : decodeCommandPdu(s.data))
            subscribed << qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(c.parameters.constData()));
    }
    EXPECT_EQ(subscribed, objects);
    EXPECT_EQ(runTask(std::move(batch)), QList<bool>(n, true));
}

// A failed send reaches the caller as false for both subscriptions and not as an exception. The
// log gets one entry for the message, not one for each subscription.
TEST(AES70Subscription, FailedMessageFailsItsSubscriptionsLoggedOnce)
{
    LogCapture log;
    FakeDevice device;
    device.failWith = QStringLiteral("closed");
    const auto results = runTask(AES70Subscription::instance().addBatch({OcaBlob::uint8(), OcaBlob::uint8()},
                                                                        {OcaMethodId(4, 1), OcaMethodId(4, 1)}, {30001, 30002},
                                                                        device.sendFunction()));
    EXPECT_EQ(results, (QList<bool>{false, false}));
    EXPECT_EQ(log.messages(LogLevel::error).filter(QStringLiteral("Error in addNoWait AES70Subscription: ")).size(), 1);
}

// Two length checks with different kinds: one method id for two objects is an argument error,
// while one blob for two objects and two method ids is a range error. Both are raised before
// anything is sent.
TEST(AES70Subscription, BatchLengthsMustMatch)
{
    FakeDevice device;
    try {
        runTask(AES70Subscription::instance().addBatch({OcaBlob::uint8()}, {OcaMethodId(4, 1)}, {1, 2}, device.sendFunction()));
        FAIL();
    } catch (const OcaError &e) {
        EXPECT_EQ(e.kind(), OcaErrorKind::argument);
        EXPECT_EQ(e.message(), QStringLiteral("Object numbers and method IDs must have the same length"));
    }
    try {
        runTask(AES70Subscription::instance().addBatch({OcaBlob::uint8()}, {OcaMethodId(4, 1), OcaMethodId(4, 1)}, {1, 2},
                                                       device.sendFunction()));
        FAIL();
    } catch (const OcaError &e) {
        EXPECT_EQ(e.kind(), OcaErrorKind::range);
    }
    EXPECT_TRUE(device.sent.isEmpty());
}

}  // namespace
