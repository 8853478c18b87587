/*
 * Offers ready-made response decoders and a check for answers that must carry a value. A proxy
 * method picks the decoder that matches its result type and passes it to runCommander; a caller
 * that cannot go on without the value wraps the resulting task in requireValue().
 */
#pragma once

#include "core/aes70/custom/custom_response.h"
#include "core/aes70/custom/oca_float32_responses.h"
#include "core/aes70/helper/oca_error.h"
#include "core/aes70/oca/data_types/oca_class_identification.h"
#include "core/aes70/oca/data_types/oca_list.h"
#include "core/aes70/oca/data_types/oca_list_2d.h"
#include "core/aes70/oca/data_types/oca_model_description.h"
#include "core/aes70/oca/data_types/oca_model_guid.h"
#include "core/aes70/oca/data_types/oca_mute_state.h"
#include "core/aes70/oca/data_types/oca_port.h"
#include "core/aes70/ocp1/oca_deserializer_utils.h"

#include <qcoro/qcorotask.h>

// The response decoders the proxies use.
namespace OcaDecoders {
OcaResponseDecoder<QString> string();
OcaResponseDecoder<bool> boolean();
OcaResponseDecoder<OcaMuteState> muteState();
OcaResponseDecoder<OcaList<OcaPort>> ports();
OcaResponseDecoder<OcaList<OcaObjectIdentification>> objectIdentifications();
OcaResponseDecoder<OcaList2D<OcaONo>> objectNumbers2D();
OcaResponseDecoder<OcaModelGuid> modelGuid();
OcaResponseDecoder<OcaModelDescription> modelDescription();
OcaResponseDecoder<OcaFloat32SensorGetReadingResponse> float32Reading();
OcaResponseDecoder<OcaFloat32ActuatorGetSettingResponse> float32Setting();
}  // namespace OcaDecoders

// Fails with a null-value error when a single command's answer carried no value.
template<class T>
QCoro::Task<CustomResponse<T>> requireValue(QCoro::Task<CustomResponse<T>> task)
{
    // The task is taken by value, so the coroutine owns it while it waits. An exception from the
    // task passes through unchanged.
    CustomResponse<T> response = co_await task;
    // Only data is looked at, so a multi-object response that filled just dataList would fail here
    // too.
    if (!response.data)
        throw OcaError(OcaErrorKind::nullValue, QStringLiteral("the answer carried no value"));
    co_return response;
}
