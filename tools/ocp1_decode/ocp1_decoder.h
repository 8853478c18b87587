#pragma once

#include <QByteArray>
#include <QString>

// One line of text for one OCP.1 message: every PDU part decoded, or
// "error: " and the decode error. Size warnings are appended.
QString describeOcp1Message(const QByteArray &message);

// One input line of hex (spaces, colons and "0x" allowed) to the text above.
QString describeHexLine(const QString &line);
