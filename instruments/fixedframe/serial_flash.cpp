// The first serial branch's firmware upgrade: after the upgrade command the meter's boot loader
// takes raw packets on the serial line, each answered by one byte. The micro-controller image
// goes in 2053-byte 'P' packets, the language stream and the data file in 261-byte 'Q' and 'D'
// packets.
//
// Each stream's first packet is held back and sent last (for the image only once its checksum
// agrees with the package's): a meter whose transfer broke off never holds a first packet that
// would make a half image look whole. Every packet of a stream is sent, the last one padded: a
// tail left out would stay unprogrammed in the meter's flash.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "instruments/fixedframe/firmware_package.h"
#include "instruments/fixedframe/models.h"
#include "instruments/fixedframe/serial_packets.h"
#include "link/exchange.h"
#include "platform/base/messagebox.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

using namespace fixedframe;

namespace {

constexpr BYTE kCommandUpgrade = 0x99;
constexpr WORD kUpgradeAnswerMode = 3;
constexpr BYTE kUpgradeAnswer[2] = {'H', 'I'};

constexpr BYTE kBootL = 'L';
constexpr BYTE kStart = 'G';
constexpr DWORD kByteReplyTimeoutMs = 3000;
constexpr DWORD kPacketReplyTimeoutMs = 10000;
constexpr int kPacketAttempts = 4;
constexpr WORD kRetryPauseMs = 100;

constexpr BYTE kDataPacket = 'D';
constexpr size_t kImageHeaderBytes = 5;  // of the first slice, in the packet that opens the image
constexpr BYTE kImageEnd = 0xFF;         // the reader's end-of-file value, the stream's last byte
constexpr BYTE kImagePad = 0x00;         // as the family pads its main image
constexpr BYTE kChecksumConstant = 3;
constexpr uint32_t kOpeningIndex = 0x4123;
constexpr size_t kStreamCapacity = 60000;
constexpr BYTE kLanguageStreamMark[] = {0x12, 0x34, 0x56, 0x78, 0x55};
constexpr size_t kLanguageRecordExtra = 16;  // a language file is its length field + 16 bytes

constexpr UINT IDS_MICRO_FLASH_FAILURE = 21754;
constexpr UINT IDS_PROGRAMMING_MICRO_FLASH = 21810;
constexpr UINT IDS_UPDATING_LANGUAGES = 21618;
constexpr UINT IDS_UPDATING_DATA = 22110;
constexpr UINT IDS_LANGUAGES_FAILURE = 22171;
constexpr UINT IDS_DATA_FAILURE = 22241;
constexpr UINT IDS_NO_ANSWER = 21705;

std::vector<BYTE> PiecePacket(BYTE kind, uint32_t index, const std::vector<BYTE>& stream, size_t piece) {
    std::vector<BYTE> packet(kPiecePacketLength, 0);
    packet[0] = kind;
    for (int i = 0; i < 4; ++i) packet[1 + i] = static_cast<BYTE>(index >> (8 * i));
    const size_t at = piece * kPiece;
    if (at < stream.size())
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), std::min(kPiece, stream.size() - at),
                    packet.begin() + 5);
    return packet;
}

std::vector<BYTE> ImagePacket(const std::vector<BYTE>& stream, size_t slice) {
    std::vector<BYTE> packet(kImagePacketLength, kImagePad);
    packet[0] = kImagePacket;
    const size_t at = slice * kImageSlice;
    std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), std::min(kImageSlice, stream.size() - at),
                packet.begin() + 1);
    return packet;
}

void SetFunction(CInstrument_X_7& meter, UINT title, int steps) {
    if (CUpgradeProgressDlg* window = meter.m_pUpgradeProgress.get()) {
        window->SetFunction(title, steps);
        window->Step();
    }
}

}  // namespace

namespace fixedframe {

size_t PiecesOf(size_t bytes, size_t piece) { return (bytes + piece - 1) / piece; }

BOOL ExchangeForByte(CSerialPortEx* port, const std::vector<BYTE>& bytes, DWORD timeoutMs, BYTE expected) {
    if (!port) return FALSE;
    port->ResumeRx();
    // Only this packet's own answer may decide it: a doubled or late byte of an earlier one,
    // queued or still in the device while reception was suspended, goes. Nothing of ours is
    // left to send: every earlier packet was answered or waited out.
    port->Purge();
    auto out = std::make_unique<CByteArray>();
    out->vec() = bytes;
    std::unique_ptr<CByteArray> chunk;
    if (port->Write(std::move(out))) {
        // A byte read before the packet can have reached the meter is a late copy of an earlier
        // answer, never this packet's: it goes, and the packet's own is waited for.
        const uint64_t onLineUs = port->WrittenOnLineAtUs();
        const auto take = [&] { return PopAnswerChunk(*port, onLineUs); };
        const uint64_t deadlineMs = GetClock().NowMs() + timeoutMs;
        for (;;) {
            if ((chunk = take()) || !port->CanReceive()) break;
            const uint64_t now = GetClock().NowMs();
            if (now >= deadlineMs) {
                chunk = take();
                break;
            }
            port->WaitReceived(static_cast<DWORD>(deadlineMs - now));
        }
    }
    port->SuspendRx();
    return chunk && chunk->GetSize() == 1 && chunk->GetAt(0) == expected;
}

BOOL SendWithRetries(CInstrument_X_7& meter, const PacketSender& send, const std::vector<BYTE>& packet) {
    for (int attempt = 0; attempt < kPacketAttempts; ++attempt) {
        if (attempt > 0) meter.WaitMs(kRetryPauseMs);
        if (send(packet)) return TRUE;
    }
    return FALSE;
}

BOOL SendPieces(CInstrument_X_7& meter, const PacketSender& send, BYTE kind, const std::vector<BYTE>& stream) {
    CUpgradeProgressDlg* window = meter.m_pUpgradeProgress.get();
    const auto step = [window] {
        if (window) window->Step();
    };
    if (!SendWithRetries(meter, send, PiecePacket(kind, kOpeningIndex, {}, 0))) return FALSE;
    step();
    const size_t pieces = PiecesOf(stream.size(), kPiece);
    for (size_t i = 1; i < pieces; ++i) {
        step();
        if (!SendWithRetries(meter, send, PiecePacket(kind, static_cast<uint32_t>(i), stream, i))) return FALSE;
        step();
    }
    if (!SendWithRetries(meter, send, PiecePacket(kind, 0, stream, 0))) return FALSE;
    step();
    return TRUE;
}

BOOL SendImageStream(CInstrument_X_7& meter, const PacketSender& send, std::vector<BYTE> stream, bool withOpening) {
    CUpgradeProgressDlg* window = meter.m_pUpgradeProgress.get();
    if (window)
        window->SetFunction(IDS_PROGRAMMING_MICRO_FLASH,
                            static_cast<int>(meter.m_package.mainImageBlocks * 256 / 2048));
    const BYTE checksum = ImageCheckByte(stream, 0, true, kChecksumConstant);
    stream.push_back(kImageEnd);

    if (window) window->Step();
    if (withOpening) {
        std::vector<BYTE> opening(kImagePacketLength, 0);
        opening[0] = kImagePacket;
        std::copy_n(stream.begin(), std::min(kImageHeaderBytes, stream.size()), opening.begin() + 1);
        if (!SendWithRetries(meter, send, opening)) return FALSE;
    }
    const size_t slices = PiecesOf(stream.size(), kImageSlice);
    for (size_t i = 1; i < slices; ++i) {
        if (window) window->Step();
        if (!SendWithRetries(meter, send, ImagePacket(stream, i))) return FALSE;
    }
    if (meter.m_bHasFirmwareHeader && checksum != meter.m_firmwareHeader.checksum) return FALSE;
    return SendWithRetries(meter, send, ImagePacket(stream, 0));
}

bool BuildLanguageStream(int count, bool lowFirst, std::vector<BYTE>& stream) {
    stream.assign(std::begin(kLanguageStreamMark), std::end(kLanguageStreamMark));
    stream.push_back(static_cast<BYTE>(count));
    bool whole = true;
    for (int n = 0; n < count; ++n) {
        CString name;
        name.Format(kLanguageFileFormat, n);
        std::vector<BYTE> file;
        const bool read = ReadWorkFile(name, file);
        RemoveWorkFile(name);
        // A file shorter than its length field says is damaged: none of it goes out.
        const size_t field = file.size() >= 4 ? (lowFirst ? file[2] | file[3] << 8 : file[2] << 8 | file[3]) : 0;
        const size_t length = file.size() >= 4 ? field + kLanguageRecordExtra : 0;
        if (!read || length == 0 || file.size() < length) {
            whole = false;
            continue;
        }
        stream.insert(stream.end(), file.begin(), file.begin() + static_cast<std::ptrdiff_t>(length));
    }
    return whole && stream.size() <= kStreamCapacity;
}

}  // namespace fixedframe

std::vector<CImageCheck> CInstrument_BOLK_JVReu::ImageChecks() {
    return MainImageCheck(m_bHasFirmwareHeader, m_firmwareHeader.checksum);
}

int CInstrument_BOLK_JVReu::UpgradeCommandAD() {
    std::unique_ptr<CByteArray> answer =
        Command(MakeCommandFrame(kCommandUpgrade), {.mode = kUpgradeAnswerMode, .timeoutClass = kCommandUpgrade});
    return answer && answer->GetSize() == 2 && answer->GetAt(0) == kUpgradeAnswer[0] &&
           answer->GetAt(1) == kUpgradeAnswer[1];
}

int CInstrument_BOLK_JVReu::BootCommandL(BYTE expected) {
    return ExchangeForByte(m_pPort, {kBootL}, kByteReplyTimeoutMs, expected);
}

BOOL CInstrument_BOLK_JVReu::SendByteWaitAck(BYTE expected) {
    return ExchangeForByte(m_pPort, {kStart}, kByteReplyTimeoutMs, expected);
}

BOOL CInstrument_BOLK_JVReu::SendPacketWaitAck(const std::vector<BYTE>& packet, BYTE expected) {
    const size_t length = !packet.empty() && packet[0] == kImagePacket ? kImagePacketLength : kPiecePacketLength;
    if (packet.size() != length) return FALSE;
    return ExchangeForByte(m_pPort, packet, kPacketReplyTimeoutMs, expected);
}

namespace {

PacketSender Sender(CInstrument_BOLK_JVReu& meter) {
    return [&meter](const std::vector<BYTE>& packet) { return meter.SendPacketWaitAck(packet, kBootAck); };
}

}  // namespace

BOOL CInstrument_BOLK_JVReu::SendLanguageFiles() {
    const int count = m_package.languageFiles;
    if (count == 0) return TRUE;
    std::vector<BYTE> stream;
    if (!BuildLanguageStream(count, false, stream)) return FALSE;
    SetFunction(*this, IDS_UPDATING_LANGUAGES, static_cast<int>(2 * PiecesOf(stream.size(), kPiece) + 1));
    return SendPieces(*this, Sender(*this), kLanguagePacket, stream);
}

BOOL CInstrument_BOLK_JVReu::SendDataFile() {
    if (m_package.dataRecords == 0) return TRUE;
    std::vector<BYTE> file;
    const bool read = ReadWorkFile(kDataFile, file);
    RemoveWorkFile(kDataFile);
    // Every record of the package goes, as over the USB link.
    const std::vector<BYTE> stream = DataBlob(file);
    if (!read || stream.empty() || stream.size() > kStreamCapacity) return FALSE;
    SetFunction(*this, IDS_UPDATING_DATA, static_cast<int>(2 * PiecesOf(stream.size(), kPiece) + 1));
    return SendPieces(*this, Sender(*this), kDataPacket, stream);
}

int CInstrument_BOLK_JVReu::ProgramFlashImages() {
    std::vector<BYTE> image;
    const bool read = ReadWorkFile(kMainImageFile, image);
    RemoveWorkFile(kMainImageFile);
    BOOL ok = read && !image.empty() && SendImageStream(*this, Sender(*this), std::move(image), true);
    CString failure;
    if (!ok) {
        failure.LoadString(IDS_MICRO_FLASH_FAILURE);
    } else {
        // The data file goes even after a language failure; the upgrade fails with either, and
        // the one message names each stream that failed.
        const BOOL languages = SendLanguageFiles();
        const BOOL data = SendDataFile();
        ok = languages && data;
        CString text;
        if (!languages && text.LoadString(IDS_LANGUAGES_FAILURE)) failure += text;
        if (!data && text.LoadString(IDS_DATA_FAILURE)) {
            if (!failure.IsEmpty()) failure += "\n";
            failure += text;
        }
    }
    if (ok) {
        // A meter that does not acknowledge its start has not started: that is no success.
        ok = SendByteWaitAck(kBootAck);
        if (!ok) failure.LoadString(IDS_NO_ANSWER);
        if (ok && m_pUpgradeProgress) m_pUpgradeProgress->Step();
    }
    if (!ok) AfxMessageBox(failure, MB_OK | MB_ICONEXCLAMATION);
    CloseUsbLink();
    return ok;
}
