// The serial console toolkit of the auxiliary-board upgrades (cable modem, console-driven
// boards): single bytes out and in, flushing, waiting for a prompt text, reading the text after a
// marker, and the XMODEM sender. Everything works on the application's port and reads its
// receive queue chunk by chunk (each chunk is what the receive thread took in one read), so the
// caller resumes the receive thread before and suspends it afterwards.
//
// Time-outs are given in units of which a wait lasts four (a unit of 1000 waits 4 s of the
// link's clock); 0 waits as long as the port can still receive.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/base/cstring.h"
#include "platform/base/types.h"

class CSerialPort;
class CUpgradeProgressDlg;

// XMODEM control bytes.
constexpr BYTE kXmodemSoh = 0x01;
constexpr BYTE kXmodemStx = 0x02;
constexpr BYTE kXmodemEot = 0x04;
constexpr BYTE kXmodemAck = 0x06;
constexpr BYTE kXmodemNak = 0x15;
constexpr BYTE kXmodemCan = 0x18;
constexpr BYTE kXmodemPad = 0x1A;
constexpr BYTE kXmodemCrcRequest = 'C';

// Results of the XMODEM senders besides the bytes acknowledged.
enum : int {
    kXmodemCancelled = -1,    // the receiver sent two CAN
    kXmodemNoStart = -2,      // the receiver never asked to start
    kXmodemNoData = -3,       // nothing to send: an empty source, or a file shorter than its size
    kXmodemBlockFailed = -4,  // a block was not acknowledged
    kXmodemEndFailed = -5,    // the end of transmission was not acknowledged
};

// One block as it goes out: type (SOH for 128 data bytes, STX for 1024), block number, its
// complement, the data field, then the CRC-16 high byte first or the 8-bit sum. The field holds
// `count` source bytes, then one 0x1A and zeros when they do not fill it.
std::vector<BYTE> XmodemBlock(const BYTE* data, size_t count, size_t blockSize, WORD counter, bool crc);

// The models whose console transfers wait for the receiver's start request (39, 46, 48), and
// those of them that send 1024-byte blocks (46, 48).
bool XmodemWaitsForReceiver(int modelCode);
size_t XmodemBlockSize(int modelCode);

void SerialSendByte(CSerialPort& port, BYTE byte);
// The first byte of the next chunk; the rest of the chunk is discarded. Nothing when no chunk
// came in time or the chunk was empty.
std::optional<BYTE> SerialReadByte(CSerialPort& port, DWORD timeout);
// Discards what comes until a short wait brings nothing.
void SerialFlushInput(CSerialPort& port);

enum : int {
    kTextNotFound = 0,  // data came, then stopped without the text
    kTextFound = 1,
    kTextSilence = 254,  // nothing came at all (or, after a marker, the line did not end)
};
// Watches the received stream through a window of `windowLength` characters for the text
// (exact, case-sensitive); callers pass the text's length.
int SerialWaitForText(CSerialPort& port, DWORD timeout, const char* text, int windowLength);
// `text` holds the marker on entry and, on kTextFound, the rest of its line (at most 100
// characters, without the line end); for every model but 39 the last two characters of it are
// dropped.
int SerialReadTextAfter(CSerialPort& port, int modelCode, DWORD timeout, CString& text, int windowLength);

// Sends `size` bytes with XMODEM for the model (application's current model code) and answers
// the bytes in acknowledged blocks: the size rounded up to whole blocks on success (a source
// that ends on a block boundary gets no extra block), else one of the codes above. The progress
// window, when given, shows the percentage in its function label.
int XmodemTransmit(CSerialPort& port, int modelCode, CUpgradeProgressDlg* progress, const BYTE* source, DWORD size);
