// The Kermit send of the MPEG decoder board's image through the module tunnel: a fixed packet
// sequence (Send-Init, file header, data, end of file, break) with the single-character check,
// '#' prefixing of control characters, no eighth-bit prefixes and no repeat counts. The board's
// replies are judged by their type character only.
#pragma once

#include <vector>

#include "platform/base/types.h"

class CFile;
class CModuleTunnel;

// The name the file header announces, whatever file is sent.
constexpr char kKermitFileName[] = "mpeg4Peldan.hex";

// Packet types.
constexpr BYTE kKermitSendInit = 'S';
constexpr BYTE kKermitFileHeader = 'F';
constexpr BYTE kKermitData = 'D';
constexpr BYTE kKermitEndOfFile = 'Z';
constexpr BYTE kKermitBreak = 'B';

// Answers of KermitSendPacket.
enum : int {
    kKermitNotAcknowledged = 0,
    kKermitAcknowledged = 1,
    kKermitAcknowledgedAtEnd = 2,  // a data packet that met the end of the file
};

// One transfer: the tunnel, the file read from its current position, and its size (for the
// progress percentage only).
struct KermitTransfer {
    CModuleTunnel& tunnel;
    WORD frameLength;
    CFile& file;
    DWORD size;
    ULONGLONG lastReported = 0;  // file position of the last progress text
};

// 1 when the break packet was acknowledged, else 0.
int KermitSendFile(CModuleTunnel& tunnel, WORD frameLength, CFile& file, DWORD size);
// Builds one packet of the type (the data packets from the file) and sends it until
// acknowledged, at most five times.
int KermitSendPacket(KermitTransfer& transfer, BYTE type, BYTE sequence);
// TRUE when the board is sending NAK packets (it waits for a Send-Init); its output is drained.
int KermitAwaitReceiver(CModuleTunnel& tunnel, WORD frameLength);

// A byte as it goes into a data field: '#' prefixes control characters (with bit 6 toggled),
// '#' itself, 0xA3 and the repeat prefix '~'.
void KermitEncodeByte(BYTE byte, std::vector<BYTE>& field);
// MARK, LEN, SEQ, TYPE, the data characters, CHECK, CR.
std::vector<BYTE> KermitPacket(BYTE type, BYTE sequence, const std::vector<BYTE>& data);
// The CHECK character of a built packet (its LEN, SEQ, TYPE and data).
BYTE KermitChecksum(const BYTE* packet);
