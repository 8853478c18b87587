/*
 * Checks the proxy classes from call to decoded result, with a FakeDevice in place of the network.
 * A row's lambda builds a proxy on the device's send function and calls one method; the device
 * records the PDU and answers from its table, and text turns the typed response into a string. The
 * test then compares the recorded commands and that string with the row. The later tests cover
 * what a proxy does with a missing value or a refusing device: calls on one object throw, while
 * calls on several objects return and report per object.
 */
#include "aes70_test_support.h"
#include "fake_device.h"

#include "core/aes70/custom/ocp_exception.h"
#include "core/aes70/helper/oca_error.h"
#include "core/aes70/oca/control_classes/oca_block.h"
#include "core/aes70/oca/control_classes/oca_device_manager.h"
#include "core/aes70/oca/control_classes/oca_float32_actuator.h"
#include "core/aes70/oca/control_classes/oca_float32_sensor.h"
#include "core/aes70/oca/control_classes/oca_identification_actuator.h"
#include "core/aes70/oca/control_classes/oca_int32_actuator.h"
#include "core/aes70/oca/control_classes/oca_matrix.h"
#include "core/aes70/oca/control_classes/oca_mute.h"
#include "core/aes70/oca/control_classes/oca_string_sensor.h"
#include "core/aes70/oca/control_classes/oca_subscription_manager.h"

#include <gtest/gtest.h>

namespace {

// Brings responses of different types to one task type, so that a single table can hold them all.
// An exception from the awaited task passes through to the caller of runTask.
template<class T>
QCoro::Task<QString> text(QCoro::Task<CustomResponse<T>> task)
{
    const CustomResponse<T> r = co_await task;
    co_return r.toString();
}

using Call = std::function<QCoro::Task<QString>(OcpSend)>;
using A = FakeDevice::Answer;

// Keeps the given order, which the multi-object tests rely on when they match commands and results
// by position.
QList<OcaONo> onos(std::initializer_list<quint32> values)
{
    QList<OcaONo> out;
    for (auto v : values)
        out.append(OcaONo(v));
    return out;
}

// One proxy method: what goes out (targets, method id, parameters) and what
// the device's answer decodes to.
struct ProxyRow {
    const char *name;
    // The proxy in each row's lambda is a temporary that is gone once the return statement ends. A
    // task still running after that must not depend on the proxy object.
    Call call;
    // Answers by target. Rows for setters leave this empty and rely on the device's default
    // answer, status 0 without parameters.
    QList<std::pair<quint32, A>> answers;
    QList<quint32> targets;
    int defLevel;
    int methodIndex;
    int parameterCount;
    QList<const char *> parameters;  // per command; one entry applies to all
    // The response's toString text, which also shows whether the value arrived in data or in
    // dataList.
    const char *result;
};

class ProxyMethod : public ::testing::TestWithParam<ProxyRow> {};

TEST_P(ProxyMethod, SendsAndDecodes)
{
    const auto &row = GetParam();
    FakeDevice device;
    for (const auto &[target, answer] : row.answers)
        device.answers[target] = answer;
    const QString result = runTask(row.call(device.sendFunction()));
    const auto commands = device.lastCommands();
    // A call on several objects must still be a single send, with one command per object in one
    // PDU. Both size checks are ASSERTs because the code below indexes by these sizes.
    ASSERT_EQ(device.sent.size(), 1);
    ASSERT_EQ(commands.size(), row.targets.size());
    for (qsizetype i = 0; i < commands.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(commands[i].target, row.targets[i]);
        EXPECT_EQ(commands[i].defLevel, row.defLevel);
        EXPECT_EQ(commands[i].methodIndex, row.methodIndex);
        EXPECT_EQ(commands[i].parameterCount, row.parameterCount);
        // A single entry stands for every command, so {""} says that none of them carries
        // parameters. With more entries, there has to be one for each target.
        const char *p = row.parameters.size() == 1 ? row.parameters[0] : row.parameters[i];
        EXPECT_EQ(hexText(commands[i].parameters), hexText(hex(p)));
    }
    // The handle given to the send function beside the bytes must be that of the PDU's first
    // command, also when the PDU holds several.
    EXPECT_EQ(device.sent[0].handleId, commands[0].handle);
    EXPECT_EQ(result, QString::fromUtf8(row.result));
}

// One encoded port: owner 0x64 = 100, mode 01, index 1, then a name of four bytes, "In 1". The row
// that uses it puts the list count 00 01 in front.
const QByteArray kPort = hex("00 00 00 64 01 00 01 00 04 49 6E 20 31");

// A call on one object fills data, a call on several fills dataList in the order of the targets.
// In the multi-object reads a refused object does not fail the call but keeps its place with a
// fallback: false for enabled, muted for a mute, 0 for a setting. getMultiSetting takes the first
// of the three floats in an answer, so 1.5 is kept and -100 and 10 are dropped. An OcaBlock built
// without an object number talks to object 100.
INSTANTIATE_TEST_SUITE_P(
    Proxies, ProxyMethod,
    ::testing::Values(
        ProxyRow{"root_getRole", [](OcpSend s) { return text(OcaRoot(OcaONo(20001), s).getRole()); },
                 {{20001, A{0, 1, hex("00 0C") + "MORVI slot 1"}}}, {20001}, 1, 5, 0, {""},
                 "CustomResponse<String> {data: MORVI slot 1, dataList: null}"},
        ProxyRow{"worker_getMultipleEnabled",
                 [](OcpSend s) { return text(OcaWorker(OcaONo(10101), s).getMultipleEnabled(onos({10101, 10102}))); },
                 {{10101, A{0, 1, hex("01")}}, {10102, A{5, 0, {}}}}, {10101, 10102}, 2, 1, 0, {""},
                 "CustomResponse<Null> {data: null, dataList: OcaList {count: 2, items: [true, false]}}"},
        ProxyRow{"worker_getPorts", [](OcpSend s) { return text(OcaBlock(s).getPorts()); },
                 {{100, A{0, 1, hex("00 01") + kPort}}}, {100}, 2, 5, 0, {""},
                 "CustomResponse<OcaList<OcaPort>> {data: OcaList {count: 1, items: [OcaPort {owner: OcaONo(100), id: "
                 "OcaPortId {mode: OcaPortMode {value: 1}, index: 1}, name: In 1}]}, dataList: null}"},
        ProxyRow{"worker_getPortName",
                 [](OcpSend s) { return text(OcaWorker(OcaONo(100), s).getPortName(OcaPortId(OcaPortMode::input, 1))); },
                 {{100, A{0, 1, hex("00 04") + "In 1"}}}, {100}, 2, 6, 1, {"01 00 01"},
                 "CustomResponse<String> {data: In 1, dataList: null}"},
        ProxyRow{"worker_setPortName",
                 [](OcpSend s) {
                     // The call takes the name first, but the port id goes out first: 01 00 02 is
                     // input 2, then 00 03 and the three bytes of "Vox".
                     return text(OcaWorker(OcaONo(100), s).setPortName(QStringLiteral("Vox"), OcaPortId(OcaPortMode::input, 2)));
                 },
                 {}, {100}, 2, 7, 2, {"01 00 02 00 03 56 6F 78"}, "CustomResponse<Null> {data: null, dataList: null}"},
        ProxyRow{"worker_getLabel", [](OcpSend s) { return text(OcaWorker(OcaONo(20003), s).getLabel()); },
                 {{20003, A{0, 1, hex("00 06") + "Gang A"}}}, {20003}, 2, 8, 0, {""},
                 "CustomResponse<String> {data: Gang A, dataList: null}"},
        ProxyRow{"worker_setLabel",
                 [](OcpSend s) { return text(OcaWorker(OcaONo(20003), s).setLabel(QStringLiteral("Gang A"))); }, {},
                 {20003}, 2, 9, 1, {"00 06 47 61 6E 67 20 41"}, "CustomResponse<Null> {data: null, dataList: null}"},
        ProxyRow{"float32Actuator_getMultiSetting",
                 [](OcpSend s) { return text(OcaFloat32Actuator(OcaONo(5000), s).getMultiSetting(onos({5000, 5001}))); },
                 {{5000, A{0, 3, hex("3F C0 00 00 C2 C8 00 00 41 20 00 00")}}, {5001, A{2, 0, {}}}}, {5000, 5001}, 5, 1,
                 0, {""},
                 "CustomResponse<Null> {data: null, dataList: OcaList {count: 2, items: "
                 "[OcaFloat32ActuatorGetSettingResponse {value: 1.5}, OcaFloat32ActuatorGetSettingResponse {value: 0}]}}"},
        ProxyRow{"float32Actuator_setSetting",
                 [](OcpSend s) { return text(OcaFloat32Actuator(OcaONo(5000), s).setSetting(-12.5)); }, {}, {5000}, 5, 2,
                 1, {"C1 48 00 00"}, "CustomResponse<Null> {data: null, dataList: null}"},
        ProxyRow{"int32Actuator_setSetting_one_byte",
                 [](OcpSend s) { return text(OcaInt32Actuator(OcaONo(5002), s).setSetting(3)); }, {}, {5002}, 5, 2, 1,
                 {"03"}, "CustomResponse<Null> {data: null, dataList: null}"},
        ProxyRow{"mute_getState", [](OcpSend s) { return text(OcaMute(OcaONo(30001), s).getState()); },
                 {{30001, A{0, 1, hex("02")}}}, {30001}, 4, 1, 0, {""},
                 "CustomResponse<OcaMuteState> {data: OcaMuteState.unmuted, dataList: null}"},
        ProxyRow{"mute_getMultipleState",
                 [](OcpSend s) { return text(OcaMute(OcaONo(10101), s).getMultipleState(onos({10101, 10102}))); },
                 {{10101, A{0, 1, hex("02")}}, {10102, A{5, 0, {}}}}, {10101, 10102}, 4, 1, 0, {""},
                 "CustomResponse<Null> {data: null, dataList: OcaList {count: 2, items: [OcaMuteState.unmuted, "
                 "OcaMuteState.muted]}}"},
        ProxyRow{"mute_setState",
                 [](OcpSend s) { return text(OcaMute(OcaONo(10101), s).setState(OcaMuteState::unmuted)); }, {}, {10101},
                 4, 2, 1, {"02"}, "CustomResponse<Null> {data: null, dataList: null}"},
        ProxyRow{"mute_setMultipleState",
                 [](OcpSend s) {
                     // States belong to objects by position: 10101 is sent 02 (unmuted) and 10102
                     // is sent 01 (muted), so this row needs one parameter entry per command.
                     return text(OcaMute(OcaONo(10101), s).setMultipleState(
                         onos({10101, 10102}), {OcaMuteState::unmuted, OcaMuteState::muted}));
                 },
                 {}, {10101, 10102}, 4, 2, 1, {"02", "01"}, "CustomResponse<Null> {data: null, dataList: null}"},
        ProxyRow{"identification_getActive",
                 [](OcpSend s) { return text(OcaIdentificationActuator(OcaONo(40001), s).getActive()); },
                 {{40001, A{0, 1, hex("01")}}}, {40001}, 4, 1, 0, {""},
                 "CustomResponse<bool> {data: true, dataList: null}"},
        ProxyRow{"identification_setActive",
                 [](OcpSend s) { return text(OcaIdentificationActuator(OcaONo(40001), s).setActive(true)); }, {},
                 {40001}, 4, 2, 1, {"01"}, "CustomResponse<Null> {data: null, dataList: null}"},
        ProxyRow{"float32Sensor_getMultiReading",
                 [](OcpSend s) { return text(OcaFloat32Sensor(OcaONo(6001), s).getMultiReading(onos({6001, 6002}))); },
                 {{6001, A{0, 1, hex("C0 00 00 00")}}, {6002, A{0, 1, hex("3F 00 00 00")}}}, {6001, 6002}, 5, 1, 0, {""},
                 "CustomResponse<Null> {data: null, dataList: OcaList {count: 2, items: "
                 "[OcaFloat32SensorGetReadingResponse {value: -2}, OcaFloat32SensorGetReadingResponse {value: 0.5}]}}"},
        ProxyRow{"stringSensor_getString", [](OcpSend s) { return text(OcaStringSensor(OcaONo(20001), s).getString()); },
                 {{20001, A{0, 1, hex("00 05") + "SN123"}}}, {20001}, 5, 1, 0, {""},
                 "CustomResponse<String> {data: SN123, dataList: null}"},
        ProxyRow{"block_getMembers_root_by_default", [](OcpSend s) { return text(OcaBlock(s).getMembers()); },
                 {{100, A{0, 1, hex("00 01 00 00 4E 21 00 02 00 01 00 01 00 02")}}}, {100}, 3, 5, 0, {""},
                 "CustomResponse<OcaList<OcaObjectIdentification>> {data: OcaList {count: 1, items: "
                 "[OcaObjectIdentification {oNo: OcaONo(20001), classIdentification: OcaClassIdentification {classId: "
                 "1.1, classVersion: 2}}]}, dataList: null}"},
        ProxyRow{"matrix_getMembers", [](OcpSend s) { return text(OcaMatrix(OcaONo(10000), s).getMembers()); },
                 {{10000, A{0, 1, hex("00 01 00 02 00 00 27 75 00 00 27 76")}}}, {10000}, 3, 5, 0, {""},
                 "CustomResponse<OcaList2D<OcaONo>> {data: OcaList2D {nX: 1, nY: 2, items: [[OcaONo(10101), "
                 "OcaONo(10102)]]}, dataList: null}"},
        ProxyRow{"deviceManager_getModelGuid",
                 [](OcpSend s) { return text(OcaDeviceManager(OcaONo(1), s).getModelGuid()); },
                 {{1, A{0, 1, hex("00 01 02 03 04 05 06 07")}}}, {1}, 3, 2, 0, {""},
                 "CustomResponse<OcaModelGuid> {data: OcaModelGuid {reserved: [0], mfrCode: [1, 2, 3], modelCode: [4, "
                 "5, 6, 7]}, dataList: null}"},
        ProxyRow{"deviceManager_getSerialNumber",
                 [](OcpSend s) { return text(OcaDeviceManager(OcaONo(1), s).getSerialNumber()); },
                 {{1, A{0, 1, hex("00 03") + "H42"}}}, {1}, 3, 3, 0, {""},
                 "CustomResponse<String> {data: H42, dataList: null}"},
        ProxyRow{"deviceManager_getModelDescription",
                 [](OcpSend s) { return text(OcaDeviceManager(OcaONo(1), s).getModelDescription()); },
                 {{1, A{0, 3, hex("00 01 4D 00 01 48 00 03 31 2E 30")}}}, {1}, 3, 6, 0, {""},
                 "CustomResponse<OcaModelDescription> {data: OcaModelDescription {manufacturer: M, name: H, version: "
                 "1.0}, dataList: null}"},
        ProxyRow{"deviceManager_getDeviceRole",
                 [](OcpSend s) { return text(OcaDeviceManager(OcaONo(1), s).getDeviceRole()); },
                 {{1, A{0, 1, hex("00 04") + "host"}}}, {1}, 3, 7, 0, {""},
                 "CustomResponse<String> {data: host, dataList: null}"},
        ProxyRow{"subscriptionManager_addSubscription",
                 [](OcpSend s) {
                     // Four arguments become five parameters in another order: the event (object
                     // 10101, 1, 1), the method (object 10101, 4, 1), the blob 00 01 02, a single
                     // byte 01 that the proxy adds, and the blob 00 01 00. Each blob starts with a
                     // two-byte length. The 02 is the code that notification decoding reads as
                     // uint8 when it arrives as the context.
                     return text(OcaSubscriptionManager(OcaONo(4), s)
                                     .addSubscription(OcaBlob::empty(), OcaEvent(OcaONo(10101), OcaEventId(1, 1)),
                                                      OcaMethod(OcaONo(10101), OcaMethodId(4, 1)), OcaBlob::uint8()));
                 },
                 {}, {4}, 3, 1, 5, {"00 00 27 75 00 01 00 01 00 00 27 75 00 04 00 01 00 01 02 01 00 01 00"},
                 "CustomResponse<Null> {data: null, dataList: null}"}),
    [](const auto &info) { return std::string(info.param.name); });

struct NullCase {
    const char *name;
    Call call;
};

class ProxyRequiresValue : public ::testing::TestWithParam<NullCase> {};

// A successful status is not enough for these getters. Setters accept the same empty answer, but a
// read of one object has to fail rather than make up a state, unlike the multi-object read, which
// falls back to muted.
TEST_P(ProxyRequiresValue, AnswerWithoutValueFails)
{
    FakeDevice device;  // answers ok with no parameters
    try {
        runTask(GetParam().call(device.sendFunction()));
        FAIL() << "no error";
    } catch (const OcaError &e) {
        // The kind is checked because other failures also arrive as OcaError, and one of those
        // would otherwise pass for the missing value.
        EXPECT_EQ(e.kind(), OcaErrorKind::nullValue);
    }
}

INSTANTIATE_TEST_SUITE_P(Required, ProxyRequiresValue,
                         ::testing::Values(NullCase{"mute_getState", [](OcpSend s) { return text(OcaMute(OcaONo(30001), s).getState()); }},
                                           NullCase{
                                               "identification_getActive",
                                               [](OcpSend s) { return text(OcaIdentificationActuator(OcaONo(40001), s).getActive()); }}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(ProxyFailures, SingleObjectErrorStatusFails)
{
    FakeDevice device;
    // Status 5 is badONo. The same status from one object of a multi-object read gives a fallback
    // value, but here there is no other result to return, so the call throws.
    device.answers[20001] = {5, 0, {}};
    EXPECT_THROW(runTask(text(OcaStringSensor(OcaONo(20001), device.sendFunction()).getString())), OcpException);
}

TEST(ProxyFailures, SetMultipleStateNamesRefusedObjects)
{
    FakeDevice device;
    // Only 10102 refuses; 10101 has no entry and gets the default ok answer. The call must return
    // normally and list the refused object with its status, where 3 decodes to locked, so that the
    // caller can tell which objects were not changed.
    device.answers[10102] = {3, 0, {}};
    // A named proxy, unlike those in the table, so it lives until runTask has finished.
    const OcaMute mute(OcaONo(10101), device.sendFunction());
    const auto r = runTask(mute.setMultipleState(onos({10101, 10102}), {OcaMuteState::unmuted, OcaMuteState::unmuted}));
    // The parentheses around the list keep the preprocessor from splitting it into further macro
    // arguments at the commas inside the braces.
    EXPECT_EQ(r.failedObjects, (QList<OcaObjectStatus>{{OcaONo(10102), OcaStatus::locked}}));
}

}  // namespace
