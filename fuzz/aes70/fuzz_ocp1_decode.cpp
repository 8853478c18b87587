// Feeds arbitrary bytes to every decoder a received message can reach: the
// header, response PDUs with each result decoder the proxies use, and
// notification PDUs. Decode errors are expected; crashes, leaks and
// sanitizer reports are not.
#include "core/aes70/custom/oca_float32_responses.h"
#include "core/aes70/helper/oca_error.h"
#include "core/aes70/oca/data_types/oca_class_identification.h"
#include "core/aes70/oca/data_types/oca_list.h"
#include "core/aes70/oca/data_types/oca_list_2d.h"
#include "core/aes70/oca/data_types/oca_model_description.h"
#include "core/aes70/oca/data_types/oca_model_guid.h"
#include "core/aes70/oca/data_types/oca_mute_state.h"
#include "core/aes70/oca/data_types/oca_port.h"
#include "core/aes70/ocp1/ocp1_notification.h"
#include "core/aes70/ocp1/ocp1_response.h"
#include "core/log/log.h"

#include <cstdint>

namespace {
// Each call opens its own stream, so every decoder starts at the first byte. Only OcaError is
// swallowed: another exception type leaves the fuzz target and is reported as a crash. The
// responses that did decode are turned to text as well, which runs toString() on unusual values.
template<class T>
void decodeResponse(const QByteArray &bytes, const OcaResponseDecoder<T> &decoder)
{
    try {
        BinaryStream s(bytes);
        const Ocp1ResponsePDU<T> pdu(&decoder, s);
        for (const auto &r : pdu.responses)
            (void)r.toString();
    } catch (const OcaError &) {
    }
}

// The same bytes go to each decoder in turn, each under its own try, so that an early refusal by
// one does not keep the input from the rest.
void decodeAll(const QByteArray &bytes)
{
    try {
        BinaryStream s(bytes);
        // The first byte is read and dropped whatever its value, and the header is decoded from
        // the second on. The read sits inside the try with the rest.
        s.readUint8();
        (void)Ocp1ResponseHeader::deserialize(s).toString();
    } catch (const OcaError &) {
    }
    try {
        BinaryStream s(bytes);
        const auto pdu = Ocp1NotificationPdu::deserialize(s);
        for (const auto &n : pdu.notifications)
            (void)n.toString();
    } catch (const OcaError &) {
    }
    // T is spelled out because it cannot be deduced from a lambda. The lambdas ignore their int
    // argument.
    decodeResponse<QString>(bytes, [](BinaryStream &s, int) { return s.readString(); });
    decodeResponse<OcaMuteState>(bytes, [](BinaryStream &s, int) { return OcaMuteState::deserialize(s); });
    decodeResponse<OcaList<OcaPort>>(bytes,
                                     [](BinaryStream &s, int) { return OcaList<OcaPort>::deserialize(s, &OcaPort::deserialize, 9); });
    decodeResponse<OcaList<OcaObjectIdentification>>(bytes, [](BinaryStream &s, int) {
        return OcaList<OcaObjectIdentification>::deserialize(s, &OcaObjectIdentification::deserialize, 8);
    });
    decodeResponse<OcaList2D<OcaONo>>(bytes, [](BinaryStream &s, int) { return OcaList2D<OcaONo>::deserialize(s); });
    decodeResponse<OcaModelGuid>(bytes, [](BinaryStream &s, int) { return OcaModelGuid::deserialize(s); });
    decodeResponse<OcaModelDescription>(bytes, [](BinaryStream &s, int) { return OcaModelDescription::deserialize(s); });
    decodeResponse<OcaFloat32SensorGetReadingResponse>(bytes, &OcaFloat32SensorGetReadingResponse::deserialize);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A static initializer runs once per process, so the sink is set on the first input and stays
    // for all later ones.
    static const bool sinkSet = [] {
        // The size warnings go through the log path too.
        Log::setSink([](const LogRecord &r) { (void)r.message.size(); });
        return true;
    }();
    (void)sinkSet;
    // The constructor copies the bytes, so the decoders work on memory of their own and not on the
    // fuzzer's buffer.
    decodeAll(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    return 0;
}
