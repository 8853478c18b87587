#pragma once

#include <QString>

// The PDU type byte is the position in this list.
enum class PduType : quint8 { ocaCmd = 0, ocaCmdRrq = 1, ocaNtf = 2, ocaRsp = 3, ocaKeepAlive = 4 };

// By position; 5 and above fail with a range error.
PduType pduTypeFromIndex(int index);
QString toString(PduType type);

// Every PDU starts with this byte; no size field counts it.
constexpr quint8 SyncVal = 0x3B;
