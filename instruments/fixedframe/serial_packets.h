// The raw packets of the serial meters' boot loaders, shared by both serial branches: single
// bytes and packets each answered by one byte, the image stream in 'P' packets and the language
// and data streams in 261-byte pieces. Each stream's first packet is held back and sent last.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "platform/base/types.h"

class CInstrument_X_7;
class CSerialPortEx;

namespace fixedframe {

constexpr BYTE kBootAck = 0x06;
constexpr size_t kImageSlice = 2052;
constexpr size_t kImagePacketLength = 1 + kImageSlice;
constexpr size_t kPiece = 256;
constexpr size_t kPiecePacketLength = 1 + 4 + kPiece;
constexpr BYTE kImagePacket = 'P';
constexpr BYTE kLanguagePacket = 'Q';

// Bytes out and one chunk back within the time-out, the receiver running only meanwhile; TRUE
// when that chunk is the one expected byte.
BOOL ExchangeForByte(CSerialPortEx* port, const std::vector<BYTE>& bytes, DWORD timeoutMs, BYTE expected);

// One packet out and its acknowledgement checked.
using PacketSender = std::function<BOOL(const std::vector<BYTE>&)>;
// A packet sent until the meter takes it, four attempts 100 ms apart.
BOOL SendWithRetries(CInstrument_X_7& meter, const PacketSender& send, const std::vector<BYTE>& packet);

// The image ("fw.hex" and its end byte) in 'P' packets: the opening packet (the first five
// bytes, zeros after them) when `withOpening`, slices 1 onwards (the last zero-padded), and,
// once the checksum agrees with the package's (when it has a header), slice 0.
BOOL SendImageStream(CInstrument_X_7& meter, const PacketSender& send, std::vector<BYTE> stream, bool withOpening);

// The opening piece, pieces 1 onwards (the last zero-filled) and piece 0 last.
BOOL SendPieces(CInstrument_X_7& meter, const PacketSender& send, BYTE kind, const std::vector<BYTE>& stream);

// The language stream: the mark, the file count and each work file's record (its length field
// at bytes 2-3 plus 16 bytes), the length high byte first unless `lowFirst`. FALSE when a file
// is missing or shorter than its length says, or the stream outgrows the loader's buffer; the
// work files are deleted either way.
bool BuildLanguageStream(int count, bool lowFirst, std::vector<BYTE>& stream);

size_t PiecesOf(size_t bytes, size_t piece);

}  // namespace fixedframe
