#pragma once

#include "core/aes70/custom/custom_response.h"
#include "core/aes70/custom/ocp_exception.h"
#include "core/aes70/helper/handle_counter.h"
#include "core/aes70/helper/oca_error.h"
#include "core/aes70/ocp1/binary_stream.h"
#include "core/aes70/ocp1/ocp1_command.h"
#include "core/aes70/ocp1/ocp1_response.h"
#include "core/aes70/ocp1/ocp_transport.h"

#include <QHash>

#include <optional>
#include <type_traits>

namespace CommanderLog {
void sendError(const OcpException &e);
void commandError(const OcpException &e);
}  // namespace CommanderLog

template<class T>
struct CommanderOptions {
    std::optional<QList<Ocp1Parameter>> parameter = {};  // single command: all sent, in order
    OcaResponseDecoder<T> deserialize = {};  // empty: the result is not wanted
    std::optional<T> fallBackValue = {};  // stands in for an object that failed
    std::optional<QList<OcaONo>> objectNumbers = {};  // present: a multi-object command
    std::optional<QList<QList<Ocp1Parameter>>> parameters = {};  // multi: first list, element i to object i
};

// The fall-back of a type when the caller gives none.
template<class T>
std::optional<T> defaultFallBack()
{
    if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> || std::is_same_v<T, QString>)
        return T{};
    else
        return std::nullopt;
}

// One AES70 method call: on one object, or on many objects packed into one
// command PDU. Made for one call; command() runs once.
template<class T>
class Commander {
public:
    Commander(int defLevel, int methodIndex, OcaONo objectNumber, OcpSend send, CommanderOptions<T> options = {})
        : handle(HandleCounter::next()), defLevel(defLevel), methodIndex(methodIndex), objectNumber(objectNumber), m_send(std::move(send)),
          m_options(std::move(options))
    {
        if (!m_options.fallBackValue)
            m_options.fallBackValue = defaultFallBack<T>();
    }

    const quint32 handle;
    const int defLevel;
    const int methodIndex;
    const OcaONo objectNumber;

    OcaMethodId methodId() const { return {defLevel, methodIndex}; }

    QCoro::Task<CustomResponse<T>> command()
    {
        if (m_options.objectNumbers)
            return multiCommand();
        return singleCommand();
    }

private:
    using Pdu = Ocp1ResponsePDU<T>;

    // GCC 12 mishandles lambdas and temporaries inside coroutine frames, so
    // the encoding is done by plain member functions before any co_await.
    QCoro::Task<CustomResponse<T>> singleCommand()
    {
        const QByteArray data = encodeSingle();
        const Pdu pdu = co_await sendCommand(data, handle);
        if (pdu.responses.isEmpty())
            throw OcaError(OcaErrorKind::noElement, QStringLiteral("No element: the response message holds no response"));
        const auto &first = pdu.responses.first();
        if (first.status != OcaStatus::ok) {
            OcpException e(objectNumber, methodId(), first.status);
            CommanderLog::commandError(e);
            throw e;
        }
        CustomResponse<T> result;
        if (m_options.deserialize)
            result.data = first.parameters;
        co_return result;
    }

    QCoro::Task<CustomResponse<T>> multiCommand()
    {
        const QList<OcaONo> &objects = *m_options.objectNumbers;
        if (objects.isEmpty())
            throw OcaError(OcaErrorKind::noElement, QStringLiteral("No element: a multi-object command needs an object"));
        QList<quint32> handles;
        handles.reserve(objects.size());
        for (qsizetype i = 0; i < objects.size(); ++i)
            handles.append(HandleCounter::next());
        const QByteArray data = encodeMulti(handles);
        Pdu pdu = co_await sendCommand(data, handles.first());
        co_return collect(pdu, handles);
    }

    QByteArray encodeSingle() const
    {
        try {
            const auto &params = m_options.parameter;
            const int count = params ? int(params->size()) : 0;
            const Ocp1Command command(defLevel, handle, methodIndex, count, params, objectNumber.value);
            return encode(std::span(&command, 1));
        } catch (...) {
            fail(OcpExceptionCategory::serializeCommand, std::current_exception());
        }
    }

    QByteArray encodeMulti(const QList<quint32> &handles) const
    {
        try {
            const QList<OcaONo> &objects = *m_options.objectNumbers;
            const auto &params = m_options.parameters;
            const QList<Ocp1Parameter> first = params ? params->value(0) : QList<Ocp1Parameter>{};
            QList<Ocp1Command> commands;
            commands.reserve(objects.size());
            for (qsizetype i = 0; i < objects.size(); ++i) {
                if (!params) {
                    commands.append(Ocp1Command(defLevel, handles[i], methodIndex, 0, std::nullopt, objects[i].value));
                    continue;
                }
                if (i >= first.size())
                    throw OcaError(OcaErrorKind::argument, QStringLiteral("No parameter for object %1 of %2").arg(i).arg(objects.size()));
                commands.append(Ocp1Command(defLevel, handles[i], methodIndex, first.at(i), objects[i].value));
            }
            return encode(std::span(commands.constData(), commands.size()));
        } catch (...) {
            fail(OcpExceptionCategory::serializeCommand, std::current_exception());
        }
    }

    // Fall-backs for the objects that did not answer ok, then the values in
    // the order of the handles.
    CustomResponse<T> collect(Pdu &pdu, const QList<quint32> &handles) const
    {
        const QList<OcaONo> &objects = *m_options.objectNumbers;
        QHash<quint32, qsizetype> objectOfHandle;
        objectOfHandle.reserve(handles.size());
        for (qsizetype i = 0; i < handles.size(); ++i)
            objectOfHandle.insert(handles[i], i);

        CustomResponse<T> result;
        QHash<quint32, qsizetype> firstResponse;
        for (qsizetype r = 0; r < pdu.responses.size(); ++r) {
            auto &response = pdu.responses[r];
            if (response.status != OcaStatus::ok) {
                response.parameters = m_options.fallBackValue;
                if (auto it = objectOfHandle.constFind(response.handle); it != objectOfHandle.cend())
                    result.failedObjects.append({objects[*it], response.status});
            }
            if (!firstResponse.contains(response.handle))
                firstResponse.insert(response.handle, r);
        }
        if (!m_options.deserialize)
            return result;

        OcaList<T> list;
        list.items.reserve(handles.size());
        for (quint32 h : handles) {
            const auto it = firstResponse.constFind(h);
            if (it == firstResponse.cend())
                throw OcaError(OcaErrorKind::noElement, QStringLiteral("No element: no response for handle %1").arg(h));
            const auto &value = pdu.responses[*it].parameters;
            // An ok answer without a value counts as the fall-back too.
            list.items.append(value ? *value : m_options.fallBackValue.value_or(T{}));
        }
        list.count = list.items.size();
        result.dataList = std::move(list);
        return result;
    }

    static QByteArray encode(std::span<const Ocp1Command> commands)
    {
        BinaryStream stream;
        Ocp1CommandPdu::write(stream, commands);
        return stream.written();
    }

    // Send, then decode; each failure becomes the OcpException of its phase.
    QCoro::Task<Pdu> sendCommand(QByteArray data, quint32 handleId)
    {
        QByteArray reply;
        std::exception_ptr transportError;
        try {
            reply = co_await m_send(std::move(data), handleId);
        } catch (...) {
            transportError = std::current_exception();
        }
        if (transportError) {
            passOnTransportFailure(transportError);
            fail(OcpExceptionCategory::transport, transportError);
        }
        co_return decode(std::move(reply));
    }

    // The connection's own transport failure already names its object and
    // phase: logged and passed on as it is, not wrapped in a second one.
    static void passOnTransportFailure(const std::exception_ptr &error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const OcpException &e) {
            if (e.category != OcpExceptionCategory::transport)
                return;
            CommanderLog::sendError(e);
            throw;
        } catch (...) {
        }
    }

    Pdu decode(QByteArray reply) const
    {
        try {
            BinaryStream stream(std::move(reply));
            return Pdu(m_options.deserialize ? &m_options.deserialize : nullptr, stream);
        } catch (...) {
            fail(OcpExceptionCategory::deserializeResponse, std::current_exception());
        }
    }

    [[noreturn]] void fail(OcpExceptionCategory category, std::exception_ptr error) const
    {
        OcpException e(category, objectNumber, methodId(), std::move(error));
        CommanderLog::sendError(e);
        throw e;
    }

    OcpSend m_send;
    CommanderOptions<T> m_options;
};

// Runs one engine to completion; all arguments are copied into the call, so
// nothing of the caller needs to stay alive. The handle is taken at once.
template<class T>
QCoro::Task<CustomResponse<T>> runCommander(int defLevel, int methodIndex, OcaONo objectNumber, OcpSend send,
                                            CommanderOptions<T> options = {})
{
    Commander<T> commander(defLevel, methodIndex, objectNumber, std::move(send), std::move(options));
    co_return co_await commander.command();
}
