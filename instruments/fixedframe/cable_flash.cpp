// The cable meters' own images. Model 39 programs like the first serial branch: its image in
// 'P' packets and its language files in 'Q' packets on the boot loader's raw line. Models 46
// and 48 take two roads by their revisions: the newer meters erase their external flash, take
// the packet path, restart (the port found again by its USB ids), and receive their language
// files in 0x93 blocks through the command link; the older meters take every image in 0x93
// blocks. Model 48 first programs its display in 'p' packets. Both end with the cable modem.
//
// Every stream is sent whole: its last block or packet goes out filled, and its first one goes
// last, once the checksum agrees, so that a meter whose transfer broke off never holds an image
// that looks complete.
#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "instruments/fixedframe/firmware_package.h"
#include "instruments/fixedframe/models.h"
#include "instruments/fixedframe/serial_packets.h"
#include "link/connection.h"
#include "platform/base/byte_order.h"
#include "plan/app_state.h"
#include "platform/base/messagebox.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

using namespace fixedframe;

namespace {

// Writes a cable meter's images from their work files into its flash and reports failures in
// message boxes. ProgramFlashImages of models 46 and 48 picks the road: packets pass through
// SendPacketWaitAck, blocks through SendBlocks and WriteImageBlock, and a step that fails ends the
// sequence. An area has to be erased before its blocks are written, and after the packet road's
// restart the port has to be opened and the meter identified before any command frame is sent. The
// image senders read a work file into memory and delete it before sending.
constexpr BYTE kBootL = 'L';
constexpr BYTE kStart = 'G';
constexpr BYTE kReset = 'c';
constexpr BYTE kEraseExternal = 'E';
constexpr BYTE kDisplayPacket = 'p';
constexpr DWORD kByteReplyTimeoutMs = 3000;
constexpr DWORD kPacketReplyTimeoutMs = 10000;
constexpr size_t kDisplaySlice = 2048;
// One kind byte, two index bytes and the slice, 3 + 2048 = 2051 bytes. SendPacketWaitAck refuses a
// 'p' packet of another length, so this must stay in step with how ProgramDisplayFlash fills its
// packets.
constexpr size_t kDisplayPacketLength = 3 + kDisplaySlice;
constexpr size_t kDisplaySkipped = 4;  // read and summed at the start of each packet, not sent
constexpr BYTE kStreamEnd = 0xFF;
constexpr BYTE kFill = 0xFF;

constexpr BYTE kCommandImage = 0x93;
constexpr BYTE kCommandSecondRevision = 0xC2;
constexpr WORD kEraseAnswerMode = 2;
constexpr BYTE kErased = 0x08;
constexpr WORD kBlockAnswerMode = 257;
constexpr size_t kBlock = 256;
constexpr BYTE kBlockTaken = 0x06;
constexpr BYTE kLastArea = 4;
constexpr WORD kSecondRevisionMode = 0xFFFF;
constexpr int kBlockAttempts = 4;
constexpr WORD kRetryPauseMs = 100;

// BootCommandL records these two for a model 46 whose loader answered. They lie just above the
// limits in ProgramFlashImages, 103 > 102 and 200 > 199, so that meter takes the packet road; the
// base value 100 passes neither test.
constexpr WORD kNewerRevision = 103;
constexpr WORD kNewerSecondRevision = 200;
constexpr WORD kBaseRevision = 100;
constexpr DWORD kExternalFlashAddress = 0xF0000;
// Ten waits of 2000 ms give the erase 20 s before its answer is looked for; kEraseAnswerMs then
// allows up to 20 s more.
constexpr int kEraseSteps = 10;
constexpr WORD kEraseStepMs = 2000;
constexpr DWORD kEraseAnswerMs = 20000;
constexpr WORD kEraseLookAgainMs = 2000;
constexpr int kRestartSteps = 7;
constexpr WORD kRestartStepMs = 3000;
constexpr int kReopenTries = 10;
constexpr WORD kReopenPauseMs = 1000;
constexpr WORD kSettleMs = 3000;
constexpr WORD kAfterResetMs = 2000;
constexpr WORD kBeforeLanguagesMs = 100;
constexpr BYTE kFpgaMark[4] = {0x78, 0x56, 0x34, 0x12};
constexpr BYTE kMainIncrement = 3;
constexpr BYTE kDisplayIncrement = 4;
constexpr BYTE kAreaImageIncrement = 2;

// These values go out as the area byte of the erase frame. kLastArea has to follow the largest
// one, because EraseFlashArea sends 0 in place of any higher value.
enum Area : BYTE { kAreaSecondFw = 1, kAreaQam = 2, kAreaLanguages = 3, kAreaFpga = 4 };

constexpr UINT IDS_NO_ANSWER = 21705;
constexpr UINT IDS_MICRO_FLASH_FAILURE = 21754;
constexpr UINT IDS_ERASING_EXTERNAL = 21809;
constexpr UINT IDS_PROGRAMMING_MICRO_FLASH = 21810;
constexpr UINT IDS_UPDATING_LANGUAGES = 21618;
constexpr UINT IDS_UPDATING_FPGA = 21620;
constexpr UINT IDS_FPGA_FAILURE = 21904;
constexpr UINT IDS_EXTERNAL_ERASE_FAILURE = 22155;
constexpr UINT IDS_LANGUAGES_FAILURE = 22171;
constexpr UINT IDS_QAM_FAILURE = 22200;
constexpr UINT IDS_UPDATING_QAM = 22201;
constexpr UINT IDS_SECOND_FW_FAILURE = 22202;
constexpr UINT IDS_UPDATING_SECOND_FW = 22203;
constexpr UINT IDS_DISPLAY_FAILURE = 22255;
constexpr UINT IDS_PROGRAMMING_DISPLAY = 22256;
constexpr UINT IDS_METER_RESTART = 22257;

// The application's instrument takes precedence over the object that runs the upgrade, so
// revisions are stored and read on the same instrument in BootCommandL and ProgramFlashImages.
// Without an application state or instrument it is the object itself.
CInstrument* CurrentInstrument(CInstrument* self) {
    const CAppState* app = GetAppState();
    return app && app->m_pInstrument ? app->m_pInstrument : self;
}

// A model code of 0 in the application state counts as not set, and the instrument's own code is
// used.
int CurrentModel(CInstrument* self) {
    const CAppState* app = GetAppState();
    return app && app->m_nModelCode ? app->m_nModelCode : self->m_nModelCode;
}

void SetConnected(int connected) {
    if (CAppState* app = GetAppState()) app->m_bConnected = connected;
}

// The progress window is optional: without one, Step and SetFunction do nothing and the
// programming runs the same.
void Step(CInstrument_X_7& meter) {
    if (CUpgradeProgressDlg* window = meter.m_pUpgradeProgress.get()) window->Step();
}

void SetFunction(CInstrument_X_7& meter, UINT title, int steps) {
    if (CUpgradeProgressDlg* window = meter.m_pUpgradeProgress.get()) window->SetFunction(title, steps);
}

// Returning FALSE lets callers write "work || Fail(id)", where the message appears only if the
// work failed and the whole expression is still the result.
BOOL Fail(UINT message) {
    AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

// Block i of the stream, filled with 0xFF past its end.
std::vector<BYTE> BlockOf(const std::vector<BYTE>& stream, size_t i) {
    // The block starts as 256 fill bytes and the stream is copied over them. For a 600-byte
    // stream, block 2 starts at 512 and gets the last 88 bytes, followed by 168 bytes of 0xFF.
    std::vector<BYTE> block(kBlock, kFill);
    const size_t at = i * kBlock;
    if (at < stream.size())
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), std::min(kBlock, stream.size() - at), block.begin());
    return block;
}

// What one image in 0x93 blocks needs besides its stream.
struct CBlockImage {
    size_t summedFrom{};                  // the image header before it is not summed
    BYTE increment{};
    // Without a value the blocks go out untested, as with the language stream or a package that
    // has no firmware header.
    std::optional<BYTE> expected{};       // none: no checksum test
    std::optional<std::vector<BYTE>> firstBlock{};  // sent in place of the stream's block 0
};

// Blocks 1 onwards in order, the checksum test, then block 0.
BOOL SendBlocks(CInstrument_KELVO1& meter, const std::vector<BYTE>& stream, const CBlockImage& image) {
    // A block gets up to four tries with 100 ms before each repeat. The index travels with the
    // data, so a repeat names the same block again.
    const auto send = [&meter](WORD index, const std::vector<BYTE>& block) {
        for (int attempt = 0; attempt < kBlockAttempts; ++attempt) {
            if (attempt > 0) meter.WaitMs(kRetryPauseMs);
            if (meter.WriteImageBlock(index, block.data())) return TRUE;
        }
        return FALSE;
    };
    const size_t blocks = PiecesOf(stream.size(), kBlock);
    for (size_t i = 1; i < blocks; ++i) {
        if (!send(static_cast<WORD>(i), BlockOf(stream, i))) return FALSE;
        Step(meter);
    }
    // The sum is taken over the stream in memory, not over data read back from the meter; each
    // block's transfer was already checked by its echo. On a mismatch block 0 is withheld.
    if (image.expected && ImageCheckByte(stream, image.summedFrom, false, image.increment) != *image.expected)
        return FALSE;
    return send(0, image.firstBlock ? *image.firstBlock : BlockOf(stream, 0));
}

// A work file as an image stream (its bytes and the end byte) in 0x93 blocks; the file is
// deleted afterwards. FALSE also when it cannot be read.
BOOL SendBlockFile(CInstrument_KELVO1& meter, const char* file, const CBlockImage& image) {
    std::vector<BYTE> stream;
    // The file is deleted whether or not it could be read and before anything is sent, so a second
    // attempt needs the file to be written anew.
    const bool read = ReadWorkFile(file, stream);
    RemoveWorkFile(file);
    if (!read) return FALSE;
    stream.push_back(kStreamEnd);
    return SendBlocks(meter, stream, image);
}

bool WorkFileExists(const char* file) {
    // An existing file that cannot be read counts as missing, so its area is not erased for an
    // image that could not be sent.
    std::vector<BYTE> bytes;
    return ReadWorkFile(file, bytes);
}

}  // namespace

// ---- model 39, and the packet path of the newer 46 and 48 -----------------------------------------

int CInstrument_KELVO5::BootCommandL(BYTE expected) {
    const BOOL ok = ExchangeForByte(m_pPort, {kBootL}, kByteReplyTimeoutMs, expected);
    CInstrument* current = CurrentInstrument(this);
    // Only an answered 'L' on a model 46 marks the newer revision. In every other case, a failed
    // exchange included, both revisions are set to 100, which overwrites what was known before.
    const bool newer = ok && current->m_nModelCode == 46;
    current->m_wFirmwareRevision = newer ? kNewerRevision : kBaseRevision;
    current->m_wSecondRevision = newer ? kNewerSecondRevision : kBaseRevision;
    return ok;
}

BOOL CInstrument_KELVO5::SendByteWaitAck(BYTE expected) {
    return ExchangeForByte(m_pPort, {kStart}, kByteReplyTimeoutMs, expected);
}

BOOL CInstrument_KELVO5::SendPacketWaitAck(const std::vector<BYTE>& packet, BYTE expected) {
    // The first byte decides which length is right: image packets and display packets have their
    // own, and any other kind is measured as a piece packet. A packet of the wrong length is
    // refused before a byte reaches the port.
    const BYTE kind = packet.empty() ? 0 : packet[0];
    const size_t length = kind == kImagePacket      ? kImagePacketLength
                          : kind == kDisplayPacket ? kDisplayPacketLength
                                                   : kPiecePacketLength;
    if (packet.size() != length) return FALSE;
    return ExchangeForByte(m_pPort, packet, kPacketReplyTimeoutMs, expected);
}

namespace {

PacketSender Sender(CInstrument_KELVO5& meter) {
    return [&meter](const std::vector<BYTE>& packet) { return meter.SendPacketWaitAck(packet, kBootAck); };
}

}  // namespace

int CInstrument_KELVO5::SendLanguagePackets() {
    // The results are 1 for sent or nothing to send, and 2 for a stream that could not be built or
    // sent. Callers must compare with 1, since both values are true as a BOOL.
    const int count = m_package.languageFiles;
    if (count == 0) return 1;
    std::vector<BYTE> stream;
    if (!BuildLanguageStream(count, false, stream)) return 2;
    SetFunction(*this, IDS_UPDATING_LANGUAGES, m_package.SectionSteps(m_package.Size(SectionSize::Languages)) + 100);
    return SendPieces(*this, Sender(*this), kLanguagePacket, stream) ? 1 : 2;
}

BOOL CInstrument_KELVO5::ProgramPacketImages() {
    // Model 39 gets its languages here, while its loader still listens. Models 46 and 48 also run
    // this method, but receive theirs only after the restart, from ProgramFlashImages.
    const bool model39 = CurrentModel(this) == 39;
    std::vector<BYTE> image;
    const bool read = ReadWorkFile(kMainImageFile, image);
    RemoveWorkFile(kMainImageFile);
    BOOL ok = read && !image.empty() && SendImageStream(*this, Sender(*this), std::move(image), model39);
    // A language failure is reported but leaves the meter's image in place: it still starts.
    if (ok && model39 && SendLanguagePackets() != 1) AfxMessageBox(IDS_LANGUAGES_FAILURE, MB_OK);
    if (ok) {
        // The start byte goes last because it ends the loader session: the image and the language
        // packets must be through by then. Its answer does not enter the result.
        SendByteWaitAck(kBootAck);
        Step(*this);
    } else {
        Fail(IDS_MICRO_FLASH_FAILURE);
    }
    CloseUsbLink();
    return ok;
}

int CInstrument_KELVO5::ProgramFlashImages() { return ProgramPacketImages(); }

std::vector<CImageCheck> CInstrument_KELVO5::ImageChecks() {
    return MainImageCheck(m_bHasFirmwareHeader, m_firmwareHeader.checksum);
}

// ---- models 46 and 48 -------------------------------------------------------------------------------

BOOL CInstrument_KELVO1::SendResetByteWaitAck(BYTE expected) {
    return ExchangeForByte(m_pPort, {kReset}, kByteReplyTimeoutMs, expected);
}

// Erases the external flash from the given address through the boot loader. The command is the
// letter 'E' and the address with its lowest byte first, so 0xF0000 goes out as 00 00 0F 00. The
// receiver is resumed for the answer and suspended again before returning.
int CInstrument_KELVO1::BootCommandE(DWORD address, DWORD expected) {
    SetFunction(*this, IDS_ERASING_EXTERNAL, kEraseSteps);
    if (!m_pPort) return FALSE;
    m_pPort->ResumeRx();
    auto command = std::make_unique<CByteArray>();
    command->Add(kEraseExternal);
    for (int i = 0; i < 4; ++i) command->Add(static_cast<BYTE>(address >> (8 * i)));
    const BOOL written = m_pPort->Write(std::move(command));
    // The fixed wait keeps the progress moving while the meter is busy; an answer that arrives
    // meanwhile stays with the port until PopReceived fetches it below.
    for (int i = 0; i < kEraseSteps; ++i) {
        WaitMs(kEraseStepMs);
        Step(*this);
    }
    std::unique_ptr<CByteArray> chunk;
    const uint64_t deadline = GetClock().NowMs() + kEraseAnswerMs;
    // Looks for the answer until the deadline, waiting at most 2 s at a time and never past the
    // time that is left. It ends early when a chunk has come or the port can no longer receive,
    // and is skipped when the command was not written.
    while (written && !(chunk = m_pPort->PopReceived()) && m_pPort->CanReceive() && GetClock().NowMs() < deadline)
        m_pPort->WaitReceived(static_cast<DWORD>(std::min<uint64_t>(kEraseLookAgainMs, deadline - GetClock().NowMs())));
    m_pPort->SuspendRx();
    // The first chunk has to be exactly the one expected byte; a longer chunk is a failure even if
    // it begins with that byte.
    return chunk && chunk->GetSize() == 1 && chunk->GetAt(0) == expected;
}

BOOL CInstrument_KELVO1::DetectBootMode() {
    std::unique_ptr<CByteArray> answer =
        Command(MakeCommandFrame(kCommandSecondRevision), {.mode = kSecondRevisionMode, .timeoutClass = 0});
    if (!answer) return FALSE;
    m_wSecondRevision = 0;
    if (answer->GetSize() > 2) return FALSE;
    // The bytes are joined with the high one first: 01 2C gives 0x012C = 300, and a single C8
    // gives 200. An empty answer leaves 0 and still succeeds, while one of more than two bytes
    // leaves 0 and fails.
    for (BYTE b : answer->vec()) m_wSecondRevision = static_cast<WORD>(m_wSecondRevision << 8 | b);
    return TRUE;
}

BOOL CInstrument_KELVO1::EraseFlashArea(BYTE area) {
    const std::array<BYTE, 2> confirmation = EraseConfirmation();
    auto frame = std::make_unique<CByteArray>();
    // The erase uses the same command byte as the image blocks, but carries the two confirmation
    // bytes where a block carries its index, followed by the area.
    frame->vec() = JoinBytes(
        {kFrameStart, kCommandImage, confirmation[0], confirmation[1], area <= kLastArea ? area : BYTE{0}}, nullptr, 0,
        kBlock);
    std::unique_ptr<CByteArray> answer =
        Command(std::move(frame), {.mode = kEraseAnswerMode, .timeoutClass = kCommandImage});
    return answer && answer->GetSize() >= 1 && answer->GetAt(0) == kErased;
}

BOOL CInstrument_KELVO1::WriteImageBlock(WORD index, const BYTE* data) {
    if (!data) return FALSE;
    auto frame = std::make_unique<CByteArray>();
    // The index goes out high byte first, so block 300 is sent as 01 2C. Exactly 256 bytes are
    // read from data, which the caller must provide; BlockOf fills short blocks up to that size.
    frame->vec() =
        JoinBytes({kFrameStart, kCommandImage, static_cast<BYTE>(index >> 8), static_cast<BYTE>(index)}, data, kBlock);
    std::unique_ptr<CByteArray> answer =
        Command(std::move(frame), {.mode = kBlockAnswerMode, .timeoutClass = kCommandImage});
    // The meter echoes the 256 data bytes and adds one status byte, 257 in all. Length, echo and
    // status must all match; otherwise SendBlocks sends the block again.
    return answer && answer->GetSize() == static_cast<INT_PTR>(kBlock + 1) &&
           std::equal(data, data + kBlock, answer->vec().begin()) && answer->GetAt(kBlock) == kBlockTaken;
}

BOOL CInstrument_KELVO1::ProgramSecondFirmware() {
    SetFunction(*this, IDS_UPDATING_SECOND_FW, static_cast<int>(m_package.secondImageBytes / kBlock));
    // The expected sum is byte 24 of the second header. Without a firmware header there is nothing
    // to compare, and the image is sent without the test.
    const std::optional<BYTE> expected =
        m_bHasFirmwareHeader ? std::optional<BYTE>(m_secondFirmwareHeader[24]) : std::nullopt;
    return SendBlockFile(*this, kSecondImageFile, {.summedFrom = 0, .increment = kMainIncrement, .expected = expected}) ||
           Fail(IDS_SECOND_FW_FAILURE);
}

BOOL CInstrument_KELVO1::ProgramQamFlash() {
    SetFunction(*this, IDS_UPDATING_QAM, m_package.SectionSteps(m_package.Size(SectionSize::Qam)));
    return SendBlockFile(*this, kQamFile,
                         {.summedFrom = kBlock, .increment = kAreaImageIncrement, .expected = m_package.Checksum(Section::Qam)}) ||
           Fail(IDS_QAM_FAILURE);
}

BOOL CInstrument_KELVO1::UpgradeFpgaFlash() {
    const DWORD size = m_package.Size(SectionSize::Fpga);
    SetFunction(*this, IDS_UPDATING_FPGA, m_package.SectionSteps(size));
    // This block replaces the file's first 256 bytes: the mark, the size with its lowest byte
    // first, then 0xFF. A size of 0x00012345 is written as 45 23 01 00. The checksum starts at
    // byte 256, so the replacement does not affect it.
    std::vector<BYTE> header(kBlock, kFill);
    std::copy(std::begin(kFpgaMark), std::end(kFpgaMark), header.begin());
    for (int i = 0; i < 4; ++i) header[4 + i] = static_cast<BYTE>(size >> (8 * i));
    return SendBlockFile(*this, kFpgaFile,
                         {.summedFrom = kBlock,
                          .increment = kAreaImageIncrement,
                          .expected = m_package.Checksum(Section::Fpga),
                          .firstBlock = header}) ||
           Fail(IDS_FPGA_FAILURE);
}

BOOL CInstrument_KELVO1::SendLanguageBlocks() {
    const int count = m_package.languageFiles;
    if (count == 0) return TRUE;
    SetFunction(*this, IDS_UPDATING_LANGUAGES, m_package.SectionSteps(m_package.Size(SectionSize::Languages)) + 100);
    std::vector<BYTE> stream;
    // The flag is set for model 48 only, so the stream is built by model; the packet path of model
    // 39 passes false.
    const bool built = BuildLanguageStream(count, CurrentModel(this) == 48, stream);
    return (built && SendBlocks(*this, stream, {.summedFrom = 0, .increment = 0, .expected = std::nullopt})) ||
           Fail(IDS_LANGUAGES_FAILURE);
}

BOOL CInstrument_KELVO1::ProgramDisplayFlash() {
    // Without its image the display is not reset into its loader at all.
    std::vector<BYTE> stream;
    const bool read = ReadWorkFile(kSecondImageFile, stream);
    RemoveWorkFile(kSecondImageFile);
    if (!read) {
        CloseUsbLink();
        return Fail(IDS_DISPLAY_FAILURE);
    }
    const BOOL reset = SendResetByteWaitAck(kBootAck);
    WaitMs(kAfterResetMs);
    if (!reset) {
        // One failure, one message: the silent display and what it means for the upgrade.
        CString failure;
        CString aborted;
        failure.LoadString(IDS_NO_ANSWER);
        aborted.LoadString(IDS_DISPLAY_FAILURE);
        AfxMessageBox(failure + "\n" + aborted, MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    // The expected number of packets follows from the 256-byte blocks: 800 blocks are 204800
    // bytes, or 100 slices of 2048. It only sets the progress range; the loop below goes by the
    // stream's real length.
    SetFunction(*this, IDS_PROGRAMMING_DISPLAY, static_cast<int>(m_package.mainImageBlocks * kBlock / kDisplaySlice));
    stream.push_back(kStreamEnd);
    // Each packet: four bytes read and summed but not sent, then up to 2048 bytes.
    std::vector<std::vector<BYTE>> packets;
    // A 5000-byte stream gives slices at 4, 2056 and 4108. The last one holds 892 bytes and the
    // rest of its packet stays 0xFF. A stream of four bytes or fewer gives no packet.
    for (size_t at = kDisplaySkipped; at < stream.size(); at += kDisplaySkipped + kDisplaySlice) {
        std::vector<BYTE> packet(kDisplayPacketLength, kFill);
        packet[0] = kDisplayPacket;
        packet[1] = static_cast<BYTE>(packets.size() >> 8);
        packet[2] = static_cast<BYTE>(packets.size());
        std::copy_n(stream.begin() + static_cast<std::ptrdiff_t>(at), std::min(kDisplaySlice, stream.size() - at),
                    packet.begin() + 3);
        packets.push_back(std::move(packet));
    }
    const PacketSender send = Sender(*this);
    BOOL ok = TRUE;
    // Packet 0 is sent first as a placeholder, with its real kind and index but only fill as data.
    // The loader thus sees the indexes begin at 0, while the real start of the image is still held
    // back.
    if (!packets.empty()) {
        std::vector<BYTE> blank(kDisplayPacketLength, kFill);
        std::copy_n(packets[0].begin(), 3, blank.begin());
        ok = SendWithRetries(*this, send, blank);
    }
    for (size_t i = 1; ok && i < packets.size(); ++i) {
        ok = SendWithRetries(*this, send, packets[i]);
        Step(*this);
    }
    // The whole stream is summed, with the skipped bytes and the end byte, since the expected
    // value covers them too. A mismatch stops the real packet 0, so the display keeps the blank
    // one.
    if (ok && m_bHasFirmwareHeader && ImageCheckByte(stream, 0, false, kDisplayIncrement) != m_secondFirmwareHeader[24])
        ok = FALSE;
    if (ok && !packets.empty()) ok = SendWithRetries(*this, send, packets[0]);
    Step(*this);
    CloseUsbLink();
    return ok || Fail(IDS_DISPLAY_FAILURE);
}

namespace {

// After the restart: the port found again by the model's USB ids (the same name when the bridge
// is not listed) and opened, ten tries a second apart.
BOOL ReopenAfterRestart(CInstrument_KELVO1& meter, CSerialPortEx* port) {
    if (!port) return FALSE;
    if (CAppState* app = GetAppState()) {
        // The port may come back under another name after the restart, so it is looked up by USB
        // ids before opening. An empty result keeps the old name.
        const CString device = CConnection(*app).FindBridge(meter.GetUsbIdIndex());
        if (!device.IsEmpty()) port->SetPortName(device);
    }
    BOOL opened = FALSE;
    // The pause follows every try, the successful one too, so a port that opens at once is still
    // given a second before use.
    for (int i = 0; i < kReopenTries && !opened; ++i) {
        opened = port->Open() == 1;
        meter.WaitMs(kReopenPauseMs);
    }
    return opened;
}

}  // namespace

// Each image of either road that the package brought: the older meters' second firmware and the
// newer model 48's display image both come from "secondFw.hex", checked against the second header.
std::vector<CImageCheck> CInstrument_KELVO1::ImageChecks() {
    std::vector<CImageCheck> checks = MainImageCheck(m_bHasFirmwareHeader, m_firmwareHeader.checksum);
    const bool display = CurrentModel(this) == 48;
    // The second image has an expected sum only when the package has a firmware header. The
    // increment follows the model, 4 for the display image and 3 for the second firmware, and must
    // match the one used when the image is sent.
    if (m_bHasFirmwareHeader)
        checks.push_back({kSecondImageFile, 0, true, display ? kDisplayIncrement : kMainIncrement,
                          m_secondFirmwareHeader[24], display ? IDS_DISPLAY_FAILURE : IDS_SECOND_FW_FAILURE});
    checks.push_back({kQamFile, kBlock, true, kAreaImageIncrement, m_package.Checksum(Section::Qam), IDS_QAM_FAILURE});
    checks.push_back({kFpgaFile, kBlock, true, kAreaImageIncrement, m_package.Checksum(Section::Fpga), IDS_FPGA_FAILURE});
    return checks;
}

int CInstrument_KELVO1::ProgramFlashImages() {
    const int model = CurrentModel(this);
    CInstrument* current = CurrentInstrument(this);
    // Model 48 always takes the packet road. For model 46 one revision above its limit is enough:
    // 103 with 100 qualifies, 102 with 199 does not.
    const bool newer = model == 48 || (model == 46 && (current->GetFirmwareRevision() > 102 ||
                                                       current->GetSecondRevision() > 199));
    BOOL ok = FALSE;
    if (newer) {
        const DWORD modem = m_package.Size(SectionSize::CableModem) + m_package.Size(SectionSize::SecondCm);
        CUpgradeProgressDlg* window = m_pUpgradeProgress.get();
        // With modem images in the package the overall range is computed anew. Their bytes are
        // taken out of the remaining total and counted at one step per 51200 bytes, so 5120000
        // bytes add 100 steps. The divisor is tested first because it may be 0.
        if (window && modem != 0) {
            int64_t range = m_package.pageCountTerm;
            if (m_package.progressDivisor != 0)
                range += (static_cast<int64_t>(m_package.progressTotal) - m_package.progressDone - modem) * 10 /
                         m_package.progressDivisor;
            range += m_package.kernelSizeTerm + 2 * m_package.externalFlash + m_package.mainImageBlocks + modem / 51200;
            window->SetGlobalRange(static_cast<int>(range));
        }
        // The display's result is known before the external flash is erased: after its failure,
        // told as aborting the programming, nothing more goes to the meter.
        if (model == 48 && !ProgramDisplayFlash()) {
            CloseUsbLink();
            return FALSE;
        }
        // The loader must confirm the erase before the main image is sent; without that
        // confirmation the image is not started and the erase failure is reported.
        ok = BootCommandE(kExternalFlashAddress, kBootAck);
        ok = ok ? ProgramPacketImages() : Fail(IDS_EXTERNAL_ERASE_FAILURE);
        if (ok) {
            SetFunction(*this, IDS_METER_RESTART, 9);
            Step(*this);
            // The application counts as disconnected from here until the port is open again, and
            // stays so if it cannot be reopened.
            SetConnected(0);
            if (m_pPort) {
                m_pPort->ResumeRx();
                m_pPort->Close();
            }
            for (int i = 0; i < kRestartSteps; ++i) {
                WaitMs(kRestartStepMs);
                Step(*this);
            }
            const BOOL opened = ReopenAfterRestart(*this, m_pPort);
            BOOL identified = FALSE;
            if (opened) {
                SetConnected(1);
                m_pPort->SuspendRx();
                m_pPort->SetReceiverWindow(0);
                WaitMs(kSettleMs);
                Step(*this);
                // The restarted meter has to identify itself before the command link is used. A
                // port that did not open and a meter that did not identify itself end in the same
                // "no answer" message.
                identified = Identify();
            }
            if (identified) {
                ok = BeginImageTransfer();
                Step(*this);
                // The area is erased only when the package has language files, so a package
                // without them leaves the meter's languages as they are.
                if (ok && m_package.languageFiles > 0) {
                    Step(*this);
                    ok = EraseFlashArea(kAreaLanguages);
                    Step(*this);
                    WaitMs(kBeforeLanguagesMs);
                    ok = ok ? SendLanguageBlocks() : Fail(IDS_LANGUAGES_FAILURE);
                }
                // The modem upgrade gets the address of the result and can therefore still turn a
                // success into a failure.
                if (ok) UpgradeCableModems(&ok);
            } else {
                ok = Fail(IDS_NO_ANSWER);
            }
        }
        CloseUsbLink();
        return ok;
    }

    // The older meters: the main image, then each further image on its erased area.
    SetFunction(*this, IDS_PROGRAMMING_MICRO_FLASH, static_cast<int>(m_package.mainImageBlocks));
    const std::optional<BYTE> expected = m_bHasFirmwareHeader ? std::optional<BYTE>(m_firmwareHeader.checksum) : std::nullopt;
    ok = SendBlockFile(*this, kMainImageFile, {.summedFrom = 0, .increment = kMainIncrement, .expected = expected}) ||
         Fail(IDS_MICRO_FLASH_FAILURE);
    struct CFurther {
        const char* file;
        BYTE area;
        BOOL (CInstrument_KELVO1::*program)();
        UINT failure;
    };
    // The rows are worked in this order, and each ties a file to its area and its method. The
    // failure id here serves a refused erase; once the method runs, it reports its own failure.
    const CFurther further[] = {
        {kSecondImageFile, kAreaSecondFw, &CInstrument_KELVO1::ProgramSecondFirmware, IDS_SECOND_FW_FAILURE},
        {kQamFile, kAreaQam, &CInstrument_KELVO1::ProgramQamFlash, IDS_QAM_FAILURE},
        {kFpgaFile, kAreaFpga, &CInstrument_KELVO1::UpgradeFpgaFlash, IDS_FPGA_FAILURE},
    };
    for (const CFurther& image : further) {
        // After the first failure the remaining images are passed over. An image that the package
        // did not bring is skipped before the erase, so its area keeps its content.
        if (!ok || !WorkFileExists(image.file)) continue;
        Step(*this);
        ok = EraseFlashArea(image.area);
        Step(*this);
        ok = ok ? (this->*image.program)() : Fail(image.failure);
        // The method has normally deleted the file already; this removes it when the erase failed
        // and the method never ran.
        RemoveWorkFile(image.file);
    }
    if (ok && m_package.languageFiles > 0)
        ok = EraseFlashArea(kAreaLanguages) ? SendLanguageBlocks() : Fail(IDS_LANGUAGES_FAILURE);
    if (ok) UpgradeCableModems(&ok);
    CloseUsbLink();
    return ok;
}
