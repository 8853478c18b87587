/*
 * Builds raw server frames for the tests and records what a client socket reports. Client's
 * constructor ties the socket's signals to lists and counters; openTo() and closeCleanly() start
 * an action, then wait until a counter moves. Nothing resets those counters, so use a new Client
 * for each connection.
 */
#pragma once

#include "libmorvi/infrastructure/websocket/device_web_socket.h"
#include "support/run_task.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QUrl>

#include <chrono>

namespace websocket_test_support {

// A server's frame (unmasked), with the shortest length form for the payload.
inline QByteArray frame(int opcode, const QByteArray &payload, bool fin = true, int rsv = 0)
{
    QByteArray f;
    // rsv is or-ed in unshifted, so pass the bit in place: 0x40 sets the first reserved bit. A
    // final text frame (opcode 1) starts with 0x81.
    f += char((fin ? 0x80 : 0) | rsv | opcode);
    if (payload.size() < 126) {
        f += char(payload.size());
    } else if (payload.size() <= 0xFFFF) {
        // 126 announces a 16-bit length, high byte first: 300 bytes give 126, 1, 44.
        f += char(126);
        f += char(payload.size() >> 8);
        f += char(payload.size() & 0xFF);
    } else {
        f += char(127);
        // Eight bytes, highest first: 65536 gives 0 0 0 0 0 1 0 0. The cast to 64 bits keeps the
        // shift by 56 defined where qsizetype is narrower.
        for (int i = 7; i >= 0; --i)
            f += char((quint64(payload.size()) >> (8 * i)) & 0xFF);
    }
    return f + payload;
}

// A client socket and everything it reported.
struct Client {
    DeviceWebSocket socket;
    QList<QByteArray> binary;
    QStringList text;
    QList<QAbstractSocket::SocketError> errors;
    int connected = 0, disconnected = 0;
    Client()
    {
        QObject::connect(&socket, &DeviceWebSocket::binaryMessageReceived, &socket, [this](const QByteArray &m) { binary << m; });
        QObject::connect(&socket, &DeviceWebSocket::textMessageReceived, &socket, [this](const QString &m) { text << m; });
        QObject::connect(&socket, &DeviceWebSocket::connected, &socket, [this] { ++connected; });
        QObject::connect(&socket, &DeviceWebSocket::disconnected, &socket, [this] { ++disconnected; });
        QObject::connect(&socket, &DeviceWebSocket::errorOccurred, &socket, [this](QAbstractSocket::SocketError e) { errors << e; });
    }
    bool openTo(quint16 port, const QString &path = QStringLiteral("/v0"))
    {
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(path)));
        EXPECT_EQ(connected, 0);  // never inside open()
        // Waiting for either signal lets a refused attempt return false at once instead of after
        // ten seconds.
        return testing_support::waitUntil([&] { return connected > 0 || disconnected > 0; }, std::chrono::seconds(10)) && connected == 1;
    }
    // Closes with a handshake; true when it ended without an error.
    bool closeCleanly()
    {
        socket.close();
        // errors holds the whole life of the client, so an error from before the close also gives
        // false.
        return testing_support::waitUntil([&] { return disconnected > 0; }, std::chrono::seconds(10)) && errors.isEmpty() && disconnected == 1;
    }
};

}  // namespace websocket_test_support
