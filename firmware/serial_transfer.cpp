/*
 * Sends data over a serial port with XMODEM and searches the text that the device prints. All
 * input comes through NextChunk, which hands over whole received chunks and counts its time-outs
 * in units of 4 ms, while the pauses are in milliseconds. XmodemTransmit waits for a start byte on
 * some models, sends the blocks built by XmodemBlock until each is acknowledged, and closes with
 * EOT. The text functions share FindText and differ in what they do with the bytes after the
 * marker.
 */
#include "firmware/serial_transfer.h"

#include <algorithm>
#include <memory>
#include <string>

#include "firmware/crc16.h"
#include "firmware/transfer_texts.h"
#include "platform/base/collections.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

// A wait of one time-out unit lasts this many milliseconds.
constexpr uint64_t kMsPerTimeoutUnit = 4;
// With time-out 0: the port is asked again this often whether it can still receive.
constexpr DWORD kEndlessWaitStepMs = 60000;
constexpr DWORD kFlushTimeout = 1;
constexpr DWORD kPauseAfterChunkMs = 100;
constexpr DWORD kPauseBeforeMoreLineMs = 500;
constexpr size_t kMaxLineAfterMarker = 100;

// XMODEM over the serial line.
constexpr int kStartTries = 16;
// Each start try pauses 1 s and then reads for up to 4 s, so 16 silent tries take about 80 s.
constexpr DWORD kStartPauseMs = 1000;
// In time-out units: 1000 * 4 ms = 4 s.
constexpr DWORD kReplyTimeout = 1000;
constexpr DWORD kSecondCanTimeout = 1;
constexpr int kBlockSends = 25;
constexpr DWORD kPauseAfterSendMs = 50;
constexpr DWORD kPauseFirstBlocksMs = 1000;  // more, after blocks 1 and 2
constexpr DWORD kPauseAfterBadReplyMs = 500;
constexpr DWORD kPauseBeforeResendMs = 50;
// Compared with the zero-based send index, so the label first shows a retry after the fifth failed
// send, as number 4.
constexpr int kRetryLabelFromSend = 4;
constexpr int kStepEveryConsoleBlocks = 50;
constexpr int kStepEveryBlocks = 100;
constexpr DWORD kPauseBeforeEndMs = 1000;
constexpr DWORD kPauseBeforeEndModel39Ms = 2000;
constexpr int kEotSends = 10;
constexpr DWORD kPauseAfterBadEotReplyMs = 200;
constexpr int kCancelBytes = 3;

void Pause(DWORD milliseconds) { GetClock().SleepMs(milliseconds); }

// Takes a chunk that is already queued without waiting. Null means that the time ran out or, with
// time-out 0, that the port can no longer receive.
std::unique_ptr<CByteArray> NextChunk(CSerialPort& port, DWORD timeout) {
    if (std::unique_ptr<CByteArray> chunk = port.PopReceived()) return chunk;
    if (timeout == 0) {
        while (port.CanReceive())
            if (port.WaitReceived(kEndlessWaitStepMs)) return port.PopReceived();
        return nullptr;
    }
    // Computed in 64 bits because a large time-out would wrap: 0x40000000 * 4 is 0 in a DWORD. The
    // cap keeps the result within one.
    const uint64_t wait = std::min<uint64_t>(uint64_t{timeout} * kMsPerTimeoutUnit, 0xFFFFFFFEu);
    if (!port.WaitReceived(static_cast<DWORD>(wait))) return nullptr;
    return port.PopReceived();
}

// The characters seen last, at most `length` of them.
class CTextWindow {
public:
    // A length of at least 1 keeps Push from erasing in an empty window and a negative value from
    // turning into a huge size.
    CTextWindow(const char* text, int length) : m_text(text ? text : ""), m_length(std::max(length, 1)) {}
    // TRUE when the window now equals the text.
    bool Push(BYTE byte) {
        if (m_window.size() >= m_length) m_window.erase(m_window.begin());
        m_window.push_back(static_cast<char>(byte));
        // The whole window is compared, so a length equal to the text's finds it at any position:
        // for "ab" and length 2 the input "xab" gives "x", "xa", "ab". A shorter window can never
        // match.
        return m_window == m_text;
    }

private:
    std::string m_text;
    size_t m_length;
    std::string m_window;
};

// Watches chunks for the text. On kTextFound `rest` holds the bytes after it in its chunk.
int FindText(CSerialPort& port, DWORD timeout, const char* text, int windowLength, bool pauseWhenFound,
             std::vector<BYTE>& rest) {
    // Silence before the first chunk is reported apart from input that ends without the text. The
    // time-out applies to each chunk, not to the whole search.
    std::unique_ptr<CByteArray> chunk = NextChunk(port, timeout);
    if (!chunk) return kTextSilence;
    // Lives across chunks, so a text split between two of them is still found.
    CTextWindow window(text, windowLength);
    for (;;) {
        const std::vector<BYTE>& bytes = chunk->vec();
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (!window.Push(bytes[i])) continue;
            rest.assign(bytes.begin() + static_cast<std::ptrdiff_t>(i) + 1, bytes.end());
            if (pauseWhenFound) Pause(kPauseAfterChunkMs);
            return kTextFound;
        }
        Pause(kPauseAfterChunkMs);
        chunk = NextChunk(port, timeout);
        if (!chunk) return kTextNotFound;
    }
}

void SendCancel(CSerialPort& port) {
    for (int i = 0; i < kCancelBytes; ++i) SerialSendByte(port, kXmodemCan);
}

// After a CAN: a second one within the short wait ends the transfer (answered with ACK).
// Answers the byte read after the first CAN.
std::optional<BYTE> CheckCancel(CSerialPort& port, bool& cancelled) {
    const std::optional<BYTE> second = SerialReadByte(port, kSecondCanTimeout);
    // An empty optional equals no byte, so silence after the first CAN does not cancel.
    cancelled = second == kXmodemCan;
    if (cancelled) {
        SerialSendByte(port, kXmodemAck);
        SerialFlushInput(port);
    }
    return second;
}

// The 64-bit product does not overflow for large images. The size must not be 0, which
// XmodemTransmit rules out at its start.
int Percent(uint64_t position, DWORD size) { return static_cast<int>(position * 100 / size); }

}  // namespace

// Builds header, data field and check field. With a CRC the block has 133 bytes for 128 data bytes
// and 1029 for 1024; with a checksum it is one byte shorter.
std::vector<BYTE> XmodemBlock(const BYTE* data, size_t count, size_t blockSize, WORD counter, bool crc) {
    // The caller passes all that remains of the image, so the count is cut to one block here.
    count = std::min(count, blockSize);
    std::vector<BYTE> block;
    block.reserve(3 + blockSize + 2);
    // The number wraps at 256: counter 256 goes out as 0 with the complement 0xFF.
    const BYTE number = static_cast<BYTE>(counter & 0xFF);
    block.push_back(blockSize == 1024 ? kXmodemStx : kXmodemSoh);
    block.push_back(number);
    block.push_back(static_cast<BYTE>(~number));
    block.insert(block.end(), data, data + count);
    // One pad byte, then zeros: 100 bytes in a 128-byte block get the pad and 27 zeros. A full
    // block gets neither.
    if (count < blockSize) block.push_back(kXmodemPad);
    block.resize(3 + blockSize, 0);
    // Taken after the resize, which sets the field's final extent; CRC and checksum cover the data
    // field only, not the header.
    const BYTE* field = block.data() + 3;
    if (crc) {
        const WORD value = Crc16(field, blockSize);
        block.push_back(static_cast<BYTE>(value >> 8));
        block.push_back(static_cast<BYTE>(value & 0xFF));
    } else {
        BYTE sum = 0;
        for (size_t i = 0; i < blockSize; ++i) sum = static_cast<BYTE>(sum + field[i]);
        block.push_back(sum);
    }
    return block;
}

bool XmodemWaitsForReceiver(int modelCode) { return modelCode == 39 || modelCode == 46 || modelCode == 48; }

// Model 39 waits for the receiver like 46 and 48 but keeps the 128-byte blocks.
size_t XmodemBlockSize(int modelCode) { return modelCode == 46 || modelCode == 48 ? 1024 : 128; }

void SerialSendByte(CSerialPort& port, BYTE byte) {
    auto bytes = std::make_unique<CByteArray>();
    bytes->Add(byte);
    port.Write(std::move(bytes));
}

// Answers the first byte of the next chunk; the chunk is consumed as a whole.
std::optional<BYTE> SerialReadByte(CSerialPort& port, DWORD timeout) {
    const std::unique_ptr<CByteArray> chunk = NextChunk(port, timeout);
    if (!chunk || chunk->IsEmpty()) return std::nullopt;
    return chunk->GetAt(0);
}

void SerialFlushInput(CSerialPort& port) {
    while (NextChunk(port, kFlushTimeout)) {
    }
}

int SerialWaitForText(CSerialPort& port, DWORD timeout, const char* text, int windowLength) {
    std::vector<BYTE> rest;
    return FindText(port, timeout, text, windowLength, true, rest);
}

// `text` carries the marker in and the line out. It is overwritten only on success.
int SerialReadTextAfter(CSerialPort& port, int modelCode, DWORD timeout, CString& text, int windowLength) {
    std::vector<BYTE> bytes;
    const int found = FindText(port, timeout, text, windowLength, false, bytes);
    if (found != kTextFound) return found;
    std::string line;
    bool ended = false;
    for (;;) {
        for (BYTE b : bytes) {
            if (b == '\r' || b == '\n' || line.size() == kMaxLineAfterMarker) {
                ended = true;
                break;
            }
            line.push_back(static_cast<char>(b));
        }
        // The second test catches a line that reaches 100 characters exactly at the end of a
        // chunk; without it the loop would wait for more input.
        if (ended || line.size() == kMaxLineAfterMarker) break;
        Pause(kPauseBeforeMoreLineMs);
        const std::unique_ptr<CByteArray> chunk = NextChunk(port, timeout);
        // Silence in the middle of a line drops what was collected and leaves `text` unchanged.
        if (!chunk) return kTextSilence;
        bytes = chunk->vec();
    }
    // The console ends its version lines with two characters that are not part of the text.
    if (modelCode != 39 && line.size() >= 2) line.resize(line.size() - 2);
    text = CString(line);
    return kTextFound;
}

// Answers the bytes in acknowledged blocks, so 300 bytes in 128-byte blocks give 384, or one of
// the kXmodem codes. `progress` may be null.
int XmodemTransmit(CSerialPort& port, int modelCode, CUpgradeProgressDlg* progress, const BYTE* source, DWORD size) {
    if (size == 0 || source == nullptr) return kXmodemNoData;
    const bool console = XmodemWaitsForReceiver(modelCode);
    const size_t blockSize = XmodemBlockSize(modelCode);

    // Stays true for models that do not wait for the receiver; for the others the start byte
    // decides, 'C' for CRC and NAK for the checksum.
    bool crc = true;
    if (console) {
        bool started = false;
        for (int attempt = 0; attempt < kStartTries && !started; ++attempt) {
            Pause(kStartPauseMs);
            const std::optional<BYTE> request = SerialReadByte(port, kReplyTimeout);
            if (request == kXmodemCrcRequest || request == kXmodemNak) {
                crc = request == kXmodemCrcRequest;
                started = true;
            } else if (request == kXmodemCan) {
                bool cancelled = false;
                // The byte after a lone CAN is not used as a start request; the loop goes on with
                // its next try.
                CheckCancel(port, cancelled);
                if (cancelled) return kXmodemCancelled;
            }
        }
        if (!started) {
            SendCancel(port);
            SerialFlushInput(port);
            return kXmodemNoStart;
        }
    }

    const CString label = CString::FromId(kIdsUpdatingCableModem);
    const int stepEvery = console ? kStepEveryConsoleBlocks : kStepEveryBlocks;
    uint64_t position = 0;
    WORD counter = 1;
    while (position < size) {
        const std::vector<BYTE> block =
            XmodemBlock(source + position, static_cast<size_t>(size - position), blockSize, counter, crc);
        bool acked = false;
        for (int send = 0; send < kBlockSends && !acked; ++send) {
            if (console) {
                auto bytes = std::make_unique<CByteArray>();
                bytes->vec() = block;
                port.Write(std::move(bytes));
            } else {
                for (BYTE b : block) SerialSendByte(port, b);
            }
            Pause(kPauseAfterSendMs);
            if (counter == 1 || counter == 2) Pause(kPauseFirstBlocksMs);
            std::optional<BYTE> reply = SerialReadByte(port, kReplyTimeout);
            if (reply == kXmodemAck) {
                acked = true;
                break;
            }
            if (reply == kXmodemCan) {
                bool cancelled = false;
                // After a lone CAN the byte that followed it becomes the reply and decides on the
                // resend pause below.
                reply = CheckCancel(port, cancelled);
                if (cancelled) return kXmodemCancelled;
            } else {
                Pause(kPauseAfterBadReplyMs);
            }
            if (send >= kRetryLabelFromSend && progress) {
                CString text;
                text.Format("%s... %d%% - retry number: %d", label.GetString(), Percent(position, size), send);
                progress->SetFunctionLabel(text);
            }
            if (reply != kXmodemNak) Pause(kPauseBeforeResendMs);
        }
        if (!acked) {
            SendCancel(port);
            SerialFlushInput(port);
            return kXmodemBlockFailed;
        }
        ++counter;
        position += blockSize;
        // The counter already names the next block, so with a step of 50 the first update comes
        // after block 49.
        if (counter % stepEvery == 0 && progress) {
            progress->Step();
            CString text;
            text.Format("%s... %d%%", label.GetString(), Percent(position, size));
            progress->SetFunctionLabel(text);
        }
    }

    Pause(modelCode == 39 ? kPauseBeforeEndModel39Ms : kPauseBeforeEndMs);
    bool ended = false;
    for (int send = 0; send < kEotSends && !ended; ++send) {
        SerialSendByte(port, kXmodemEot);
        // Silence and any byte other than ACK lead to another EOT, ten at most.
        ended = SerialReadByte(port, kReplyTimeout) == kXmodemAck;
        if (!ended) Pause(kPauseAfterBadEotReplyMs);
    }
    SerialFlushInput(port);
    // Without an acknowledged EOT the transfer counts as failed, even though every block was
    // accepted.
    return ended ? static_cast<int>(position) : kXmodemEndFailed;
}
