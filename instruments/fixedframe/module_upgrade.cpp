// The boards behind the instrument: the module tunnel (frames that the instrument passes on to
// a board and the board's answer read back), the multistream board of model 38 with its FPGA,
// and the MPEG decoder module, upgraded by the type it reports: its boot-loader console and a
// Kermit download, the flash upload, XMODEM-1K, or the instrument's own flash commands.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "firmware/kermit_send.h"
#include "firmware/module_tunnel.h"
#include "instruments/fixedframe/firmware_package.h"
#include "instruments/fixedframe/instrument_x_7.h"
#include "link/usb_link.h"
#include "plan/app_state.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/io/clock.h"
#include "platform/ui/upgrade_progress_dlg.h"

using namespace fixedframe;

namespace {

// The command codes are the second byte of a frame, after kFrameStart. The two kTimeoutClass
// values below repeat the codes of the commands they are used with.
constexpr BYTE kCommandModuleSend = 0x9E;
constexpr BYTE kCommandModuleReceive = 0x9F;
constexpr BYTE kCommandModuleTransact = 0xA0;
constexpr BYTE kCommandTunnel = 0x9D;
constexpr BYTE kCommandModuleVersion = 0xA1;
constexpr BYTE kCommandBoardStart = 0xAA;
constexpr BYTE kCommandBoardBlock = 0xAB;
constexpr BYTE kTimeoutClassTransact = 0xA0;
constexpr BYTE kTimeoutClassBoardBlock = 0xAB;

constexpr WORD kUsbReadTimeoutMs = 1800;
constexpr WORD kUsbExtraWaitMs = 100;
// Passed as the target of ModuleTransact for console text and the download command; it travels as
// two 0xFF bytes.
constexpr WORD kPlainData = 0xFFFF;

// The multistream board.
constexpr size_t kBoardVersionAt = 288;
constexpr size_t kBoardBlockSize = 261;
// Frame start, command and the two bytes of the block number make 4, and 4 + 261 data bytes give
// 265. The two constants have to change together.
constexpr WORD kBoardFrameLength = 265;
constexpr WORD kBoardTunnelOpen = 100;
constexpr BYTE kBoardAccepted = 8;
constexpr BYTE kBoardDeclined = 0x55;
constexpr BYTE kBoardAck = 6;
// Counted over the whole image and not for each block: the 21st refusal ends the transfer.
constexpr int kBoardRetries = 20;
// Compared with the same counter as kBoardRetries, so refusals of the earlier blocks count here
// too. With five already used, one more refusal of block 0 ends the transfer.
constexpr int kBoardFirstBlockRetries = 5;
constexpr WORD kBoardBlockTimeoutMs = 100;
constexpr WORD kBoardEndTimeoutMs = 1500;
// The two "no answer" codes differ from 0, the general failure, because UpgradeMpegDecoder still
// goes on to the micro flash after them.
constexpr BYTE kBoardNoAnswerImage = 5;
constexpr BYTE kBoardNoAnswerFpga = 10;

// The decoder module.
constexpr BYTE kModuleNotReady = 0xFF;
constexpr int kVersionReads = 3;
// With kNotReadyWaitMs before each read, a module that reports itself not ready gets up to 30
// seconds.
constexpr int kNotReadyReads = 10;
constexpr WORD kNotReadyWaitMs = 3000;
constexpr WORD kTunnelShort = 264;
constexpr WORD kTunnelLong = 1038;
constexpr BYTE kConsoleMode = 0x6D;
constexpr WORD kConsoleFrameLength = 109;
constexpr BYTE kNormalMode = 6;
constexpr WORD kBlockFrameLength = 260;
constexpr BYTE kRestartKey = 100;
constexpr WORD kConsoleWaitMs = 3000;
constexpr WORD kCharacterWaitMs = 1000;
constexpr DWORD kDotsTimerMs = 60000;
constexpr DWORD kPromptTimerMs = 3000;
constexpr DWORD kVerifyTimerMs = 30000;
constexpr WORD kDrainReadMs = 100;
constexpr DWORD kDrainTimerMs = 3000;
constexpr WORD kDownloadWaitLong = 25000;
constexpr WORD kDownloadWaitShort = 3000;
constexpr BYTE kDownloadAnswerLength = 22;
constexpr WORD kOkReadMs = 2000;
// Each miss takes up to 2000 ms of reading and a 300 ms pause, so 21 misses come to about 48
// seconds.
constexpr int kOkMisses = 21;
constexpr WORD kOkMissPauseMs = 300;
constexpr int kOkStepEvery = 100;
constexpr int kConsoleRangeExtra = 50000;
constexpr DWORD kUploadTotalExtra = 300000;
constexpr int kUploadRangeExtra = 3000;
constexpr int kXmodemRangeExtra = 5000;

constexpr UINT IDS_ERROR_DOWNLOADING_MPEG = 133;
constexpr UINT IDS_UPDATING_MPEG = 21619;
constexpr UINT IDS_UPDATING_MSB = 21629;
constexpr UINT IDS_UPDATING_MSB_FPGA = 21630;
constexpr UINT IDS_UPGRADE_INIT_FAULT = 21699;
constexpr UINT IDS_MICRO_ERASE_FAILURE = 21791;
constexpr UINT IDS_ERASING_MICRO_FLASH = 21814;
constexpr UINT IDS_MPEG_FAILURE = 21901;
constexpr UINT IDS_MSB_FAILURE = 21920;
constexpr UINT IDS_MPEG_VERSION_WRONG = 22004;
constexpr UINT IDS_PROGRAMMING_MPEG = 22005;
constexpr UINT IDS_GLOBAL_DONT_TURN_OFF = 22006;
constexpr UINT IDS_MPEG_UPDATED = 22007;
constexpr UINT IDS_GLOBAL_PROGRESS = 22008;
constexpr UINT IDS_DOWNLOAD_MODE_FAILURE = 22009;
constexpr UINT IDS_TUNNEL_FAILURE = 22010;
constexpr UINT IDS_ERASING_MPEG_FLASH = 22016;

// One step of the boot loader's console dialogue. A step succeeds only on its own good word and
// without any error word: the prompt comes back after an error as after success, so it proves
// nothing.
struct CConsoleStep {
    // Ends in a carriage return, which the length taken by strlen includes: "prot off all" and its
    // return make the 13 in the first row.
    const char* command;
    const char* echo;
    // It travels as one byte, so the sum must stay below 256. The longest here is 15 + 68 + 4 =
    // 87.
    BYTE answerLength;  // the command's length, the echo's, and a constant
    UINT functionId;
    int steps;          // 0: the PELDAN image's steps
    UINT failureId;
    // Accepted in place of the echo when that did not arrive whole; a single one of the three is
    // enough.
    const char* keywords[3];
    // Null is possible only for the Kermit step, which returns before the good word is looked up.
    const char* goodWord;  // null: any answer that shows the echo or a keyword
};

// Sent from top to bottom, each step relying on the one before: unprotect, erase, load into
// memory, copy to flash, check. The step constants below are positions counted from 1, so
// inserting or moving a row means adjusting them.
const CConsoleStep kConsoleSteps[] = {
    {"prot off all\r", "Un-Protect Flash Bank # 1", 13 + 25 + 5, 22049, 200, 22050,
     {"Un-Protect", "Flash Bank", "# 1"}, "done"},
    {"era 1:30-127\r", "Erase Flash Sectors 30-127 in Bank # 1", 13 + 38 + 5, 22016, 200, 22012,
     {"Erase Flash Sectors", "30-127", "Bank # 1"}, "done"},
    {"loadb a4000000\r", "## Ready for binary (kermit) download to 0xA4000000 at 115200 bps...", 15 + 68 + 4, 21619,
     0, 21901, {"## Ready", "binary (kermit) download", "115200 bps"}, nullptr},
    {"cp.b a4000000 a01e0000 $filesize\r", "Copy to Flash...", 33 + 16 + 2, 22005, 1500, 22013,
     {"Copy", " to ", "Flash"}, "done"},
    {"iminfo a01e0000\r", "## Checking Image at a01e0000 ...", 16 + 33 + 4, 22017, 500, 22014,
     {"## Checking", "Image", "a01e0000"}, "OK"},
};
constexpr int kKermitAfterStep = 3;
constexpr int kDrainBeforeStep = 4;
constexpr int kVerifyStep = 5;
constexpr int kRearmingStep = 4;
// Upper and lower case are distinguished by the search, hence both spellings of the same word.
const char* const kConsoleErrorWords[] = {"Bad", "CRC", "Number", "Error", "ERROR"};

// Find gives 0 for a match at the very start and -1 for none, so the test has to be >= 0.
bool Contains(const CString& text, const char* word) { return text.Find(word) >= 0; }

// The prompt is recognised by its last two characters, "> ", whatever precedes them. The size
// check protects the access to the last but one.
bool EndsWithPrompt(const std::string& reply) {
    return reply.size() >= 2 && reply[reply.size() - 2] == '>' && reply.back() == ' ';
}

// A frame {'r', command} with its fields and data, padded with zeros to the frame length.
std::unique_ptr<CByteArray> TunnelFrame(BYTE command, std::initializer_list<BYTE> fields, const BYTE* data,
                                        size_t length, WORD frameLength) {
    auto frame = std::make_unique<CByteArray>();
    frame->vec() = {kFrameStart, command};
    frame->vec().insert(frame->vec().end(), fields);
    if (data) frame->vec().insert(frame->vec().end(), data, data + length);
    // Fills up but does not cut: a frame whose data already exceeds frameLength goes out at its
    // full size.
    if (frame->GetSize() < frameLength) frame->SetSize(frameLength);
    return frame;
}

// count + 1 answer bytes as characters: 1, or 0xFF when the first two are both 0xFF; 0 (the
// text left as it was) without them.
BYTE TakeModuleAnswer(const CByteArray* bytes, BYTE count, CString& answer) {
    // One byte more than count is needed, because the instrument puts a byte of its own in front.
    // A count of 22 requires 23 bytes; a null answer is handled here too.
    if (!bytes || bytes->GetSize() < static_cast<INT_PTR>(count) + 1) return kModuleNoAnswer;
    answer = CString(std::string(bytes->vec().begin(), bytes->vec().begin() + count + 1));
    // The text has been stored by now, so a caller that gets kModuleAllOnes finds the bytes in its
    // answer all the same.
    return bytes->GetAt(0) == 0xFF && bytes->GetAt(1) == 0xFF ? kModuleAllOnes : kModuleAnswered;
}

// The object's tunnel as the file senders take it.
class CInstrumentTunnel : public CModuleTunnel {
public:
    // Keeps only a reference, so the tunnel must not outlive the instrument. Both users below
    // create it locally for a single transfer.
    explicit CInstrumentTunnel(CInstrument_X_7& x7) : m_x7(x7) {}
    int ModuleSend(const BYTE* data, BYTE length, WORD frameLength) override {
        return m_x7.ModuleSend(data, length, frameLength);
    }
    BYTE ModuleReceive(WORD timeoutMs, WORD frameLength, BYTE count, CString& answer) override {
        return m_x7.ModuleReceive(timeoutMs, frameLength, count, answer);
    }
    BYTE ModuleTransact(WORD command, WORD frameLength, const BYTE* data, WORD length, WORD timeoutMs, BYTE count,
                        CString& answer) override {
        return m_x7.ModuleTransact(command, frameLength, data, length, timeoutMs, count, answer);
    }
    // Lends the window without giving it away; the pointer is null when no progress window exists.
    CUpgradeProgressDlg* UpgradeProgress() override { return m_x7.m_pUpgradeProgress.get(); }

private:
    CInstrument_X_7& m_x7;
};

// The board's character after the instrument's byte, or none.
std::optional<char> ReadCharacter(CInstrument_X_7& x7, WORD waitMs, WORD frameLength) {
    CString answer;
    // A count of 1 brings two bytes: index 0 is the instrument's, index 1 the board's character.
    // An answer of two 0xFF bytes is treated as no character.
    if (x7.ModuleReceive(waitMs, frameLength, 1, answer) != kModuleAnswered || answer.GetLength() < 2)
        return std::nullopt;
    return answer[1];
}

// Fixes its end when constructed and counts as passed from that very millisecond on. It uses
// GetClock, like the rest of the timing, so a substituted clock governs it as well.
class CDeadline {
public:
    explicit CDeadline(DWORD ms) : m_end(GetClock().NowMs() + ms) {}
    bool Passed() const { return GetClock().NowMs() >= m_end; }

private:
    uint64_t m_end;
};

}  // namespace

// ---- The tunnel ----------------------------------------------------------------------------------

int CInstrument_X_7::ModuleSend(const BYTE* data, BYTE length, WORD frameLength) {
    std::unique_ptr<CByteArray> answer =
        Command(TunnelFrame(kCommandModuleSend, {length}, data, length, frameLength), {.mode = kModeUntilEnd});
    // A failed command may leave another read timeout in force, so the normal one is restored;
    // after success the timeout stays as it is.
    if (!answer) SetUsbReadTimeout(kUsbReadTimeoutMs);
    return answer ? TRUE : FALSE;
}

BYTE CInstrument_X_7::ModuleReceive(WORD waitMs, WORD frameLength, BYTE count, CString& answer) {
    // The host waits 100 ms longer than the board is given, so that the instrument can still
    // report a timeout of the board. The sum has to fit 16 bits; the longest wait used here gives
    // 25100.
    SetUsbReadTimeout(static_cast<WORD>(waitMs + kUsbExtraWaitMs));
    std::unique_ptr<CByteArray> bytes =
        Command(TunnelFrame(kCommandModuleReceive, {static_cast<BYTE>(waitMs >> 8), static_cast<BYTE>(waitMs), count},
                            nullptr, 0, frameLength),
                {.mode = kModeUntilEnd});
    // Restored before the answer is looked at, so every outcome leaves the normal timeout behind.
    SetUsbReadTimeout(kUsbReadTimeoutMs);
    return TakeModuleAnswer(bytes.get(), count, answer);
}

// Sends data and collects the answer in one command, where ModuleSend and ModuleReceive need two.
// It depends on m_byModuleType, which UpgradeMpegDecoder sets before it opens a tunnel or starts
// the console.
BYTE CInstrument_X_7::ModuleTransact(WORD target, WORD frameLength, const BYTE* data, WORD length, WORD waitMs,
                                     BYTE count, CString& answer) {
    // Modules of these types answer exactly their count; the others end their answer.
    const bool counted = m_byModuleType == 2 || m_byModuleType == 4 || m_byModuleType == 5;
    SetUsbReadTimeout(static_cast<WORD>(waitMs + kUsbExtraWaitMs));
    std::unique_ptr<CByteArray> bytes = Command(
        TunnelFrame(kCommandModuleTransact,
                    {static_cast<BYTE>(target >> 8), static_cast<BYTE>(target), static_cast<BYTE>(length >> 8),
                     static_cast<BYTE>(length), static_cast<BYTE>(waitMs >> 8), static_cast<BYTE>(waitMs), count},
                    data, length, frameLength),
        {.mode = counted ? static_cast<WORD>(count + 2) : kModeUntilEnd, .timeoutClass = kTimeoutClassTransact});
    SetUsbReadTimeout(kUsbReadTimeoutMs);
    return TakeModuleAnswer(bytes.get(), count, answer);
}

// ---- The multistream board -----------------------------------------------------------------------

BYTE CInstrument_X_7::StartBoardUpgrade(BYTE selector, BYTE version) {
    // Reduces the answer to three results: 1 when accepted, kBoardDeclined when the board refuses
    // the image, and 0 for no answer or an unexpected one.
    std::unique_ptr<CByteArray> answer = Command(MakeCommandFrame(kCommandBoardStart, selector, version), {.mode = 2});
    if (!answer || answer->GetSize() < 1) return 0;
    if (answer->GetAt(0) == kBoardAccepted) return 1;
    return answer->GetAt(0) == kBoardDeclined ? kBoardDeclined : 0;
}

BOOL CInstrument_X_7::QueryBoardTunnel(BYTE action, WORD& size, WORD frameLength) {
    std::unique_ptr<CByteArray> answer =
        Command(MakeCommandFrame(kCommandTunnel, action, 0, 0, 0, frameLength), {.mode = 3});
    if (!answer || answer->GetSize() < 2) return FALSE;
    // High byte first, so 0x01, 0x09 is 265. The caller's size is overwritten even when the check
    // below then fails.
    size = static_cast<WORD>(answer->GetAt(0) << 8 | answer->GetAt(1));
    // Opening succeeds only when the board reports exactly the frame length that the blocks are
    // built for; for other actions an answer of two bytes is enough.
    return action != kBoardTunnelOpen || size == kBoardFrameLength;
}

// Gives back the board's single answer byte, which the caller compares with kBoardAck. The pointer
// must have kBoardBlockSize bytes behind it, since that many are copied whatever the image held.
BYTE CInstrument_X_7::SendBoardBlock(WORD block, WORD frameLength, const BYTE* data) {
    std::unique_ptr<CByteArray> answer =
        Command(TunnelFrame(kCommandBoardBlock, {static_cast<BYTE>(block >> 8), static_cast<BYTE>(block)}, data,
                            kBoardBlockSize, frameLength),
                {.mode = 2, .timeoutClass = kTimeoutClassBoardBlock});
    if (answer && answer->GetSize() == 1) return answer->GetAt(0);
    SetUsbReadTimeout(kUsbReadTimeoutMs);
    // No answer, or one of another length, becomes 0. That is not kBoardAck, so the caller sends
    // the block again.
    return 0;
}

// Cuts the file from kBoardDataAt on into blocks and sends them from number 1 up, with block 0
// last of all. 600 data bytes give blocks of 261, 261 and 78, the last one padded to 261, sent in
// the order 1, 2, 0.
BOOL CInstrument_X_7::SendBoardImage(BYTE selector, const std::vector<BYTE>& file) {
    CUpgradeProgressDlg* window = m_pUpgradeProgress.get();
    SetUsbReadTimeout(kBoardBlockTimeoutMs);
    int retries = 0;
    m_byBoardSum = 0;
    // The bytes after the last whole block go too, in a block padded with zeros as its frame
    // is: a board image is never sent short.
    std::vector<std::vector<BYTE>> blocks;
    for (size_t at = kBoardDataAt; at < file.size(); at += kBoardBlockSize) {
        const size_t end = std::min(at + kBoardBlockSize, file.size());
        std::vector<BYTE> block(file.begin() + static_cast<std::ptrdiff_t>(at),
                                file.begin() + static_cast<std::ptrdiff_t>(end));
        // Sums just the bytes of the file, modulo 256; the zeros added next would not change the
        // result.
        for (BYTE b : block) m_byBoardSum = static_cast<BYTE>(m_byBoardSum + b);
        block.resize(kBoardBlockSize, 0);
        blocks.push_back(std::move(block));
    }
    // Without any data there is no block 0 to send, so an empty image counts as a failure.
    bool ok = !blocks.empty();
    for (size_t n = 1; ok && n < blocks.size(); ++n) {
        if (window) window->Step();
        // Repeats the same block until it is acknowledged; the next number is not tried while this
        // one is refused.
        while (SendBoardBlock(static_cast<WORD>(n), kBoardFrameLength, blocks[n].data()) != kBoardAck) {
            if (++retries > kBoardRetries) {
                ok = false;
                break;
            }
        }
    }
    if (ok) {
        SetUsbReadTimeout(kBoardEndTimeoutMs);
        // The image of selector 0 is summed with 1 added. A byte sum of 0x2F becomes 0x30, and the
        // check value is 0x100 - 0x30 = 0xD0.
        const BYTE sum = static_cast<BYTE>(m_byBoardSum + (selector == 0 ? 1 : 0));
        const BYTE check = static_cast<BYTE>(0x100 - sum);
        const BYTE expected = m_package.Checksum(selector == 0 ? Section::Ecc : Section::MsbFpga);
        // Decided before block 0 goes out, so an image that does not match the package's checksum
        // is not completed on the board.
        ok = check == expected;
    }
    // Reached only with the other blocks acknowledged and the checksum right.
    while (ok && SendBoardBlock(0, kBoardFrameLength, blocks[0].data()) != kBoardAck) {
        if (++retries > kBoardFirstBlockRetries) ok = false;
    }
    SetUsbReadTimeout(kBoardEndTimeoutMs);
    if (!ok) AfxMessageBox(IDS_MSB_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    return ok ? TRUE : FALSE;
}

// Runs start, tunnel open, image and tunnel close in that order. The result is 1 when sent,
// kBoardDeclined when refused, 5 or 10 when the start got no answer, and 0 for a failure, whose
// message has been shown for the two known selectors.
BYTE CInstrument_X_7::UpgradeMultistreamBoard(BYTE selector, const std::vector<BYTE>& file) {
    // An empty vector ends here as well, before the version digits are read from it.
    if (file.size() <= kBoardDataAt) {
        AfxMessageBox(IDS_MSB_FAILURE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const auto digit = [&](size_t at) { return static_cast<int>(file[at]) - '0'; };
    // Takes three digits and skips the character after the first: "1.23" gives 100 + 20 + 3 = 123,
    // which is sent as one byte.
    const int version = 100 * digit(kBoardVersionAt) + 10 * digit(kBoardVersionAt + 2) + digit(kBoardVersionAt + 3);
    // Just the selectors 0 and 0xFF announce themselves with a start command; another one goes
    // straight to the tunnel.
    const BYTE start = selector == 0 || selector == 0xFF ? StartBoardUpgrade(selector, static_cast<BYTE>(version)) : 1;
    if (start == kBoardDeclined) return kBoardDeclined;
    if (start == 0) return selector == 0 ? kBoardNoAnswerImage : selector == 0xFF ? kBoardNoAnswerFpga : 0;
    WORD size = 0;
    // Asked for in a frame of the ordinary length, because the long frames apply only once the
    // tunnel is open. The closing below goes out at the long length for the same reason.
    if (!QueryBoardTunnel(kBoardTunnelOpen, size, kFrameLength)) {
        AfxMessageBox(IDS_TUNNEL_FAILURE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    const BOOL sent = SendBoardImage(selector, file);
    // The tunnel is closed after a failed image too. Its own message appears only if the image
    // went through, since SendBoardImage has already reported its failure.
    if (!QueryBoardTunnel(0, size, kBoardFrameLength)) {
        if (sent) AfxMessageBox(IDS_TUNNEL_FAILURE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return sent ? 1 : 0;
}

// ---- The decoder module ---------------------------------------------------------------------------

bool CInstrument_X_7::ReadMpegVersion(BYTE& type, CString& version) {
    std::unique_ptr<CByteArray> answer = Command(MakeCommandFrame(kCommandModuleVersion), {.mode = 10});
    // The type byte and at least eight characters must have come. On failure neither reference is
    // written, so the caller keeps its defaults.
    if (!answer || answer->GetSize() <= 8) return false;
    type = answer->GetAt(0);
    version = CString(std::string(answer->vec().begin() + 1, answer->vec().end()));
    return true;
}

// Reads the digits at 0, 2, 3, 5 and 6 and ignores what stands between them: "7.12.34" gives
// 71234. The number is written only when all five are digits.
bool CInstrument_X_7::ParseMpegVersion(const CString& text, DWORD& number) {
    DWORD value = 0;
    for (int at : {0, 2, 3, 5, 6}) {
        if (text.GetLength() <= at || text[at] < '0' || text[at] > '9') return false;
        value = value * 10 + static_cast<DWORD>(text[at] - '0');
    }
    number = value;
    return true;
}

// frameLength goes both ways: the command is sent at the length passed in, and the length the
// instrument reports comes back in it, even if the result is false.
bool CInstrument_X_7::TunnelControl(BYTE action, WORD& frameLength, BYTE moduleType) {
    std::unique_ptr<CByteArray> answer =
        Command(MakeCommandFrame(kCommandTunnel, action, 0, 0, 0, frameLength), {.mode = 3});
    if (!answer || answer->GetSize() < 2) return false;
    frameLength = static_cast<WORD>(answer->GetAt(0) << 8 | answer->GetAt(1));
    if (action == 0) return true;
    // Opening is accepted only with the length that belongs to the module type: 264 for 2 and 5,
    // 1038 for 3. Other types cannot open the tunnel.
    if (moduleType == 2 || moduleType == 5) return frameLength == kTunnelShort;
    return moduleType == 3 && frameLength == kTunnelLong;
}

// Carries one console step through: send the command, recognise its echo, let the progress dots
// pass, read up to the prompt and judge the reply by its words. step counts from 1 and must belong
// to the same row as command and echo.
bool CInstrument_X_7::MpegConsoleCommand(WORD frameLength, const char* command, BYTE answerLength, CString& answer,
                                         int step, const char* echo) {
    const CConsoleStep& row = kConsoleSteps[step - 1];
    const WORD length = static_cast<WORD>(std::strlen(command));
    // The second read is made only if the first brought no valid answer, which gives a slow boot
    // loader another three seconds.
    if (ModuleTransact(kPlainData, frameLength, reinterpret_cast<const BYTE*>(command), length, kConsoleWaitMs,
                       answerLength, answer) != kModuleAnswered &&
        ModuleReceive(kConsoleWaitMs, frameLength, answerLength, answer) != kModuleAnswered)
        return false;
    if (!Contains(answer, echo) && std::none_of(std::begin(row.keywords), std::end(row.keywords),
                                                [&](const char* word) { return Contains(answer, word); }))
        return false;
    // After this command the boot loader waits for the Kermit transfer and shows no prompt, so
    // there is nothing more to read. The row has no good word to look for either.
    if (step == kKermitAfterStep) return true;

    CUpgradeProgressDlg* window = m_pUpgradeProgress.get();
    std::string reply;
    // Adds to what reply already holds, because the dots loop may have put its first character
    // there. The timer is checked between reads, so the last read can run past it.
    const auto readUntilPrompt = [&](DWORD timerMs, WORD readMs) {
        const CDeadline timer(timerMs);
        while (!EndsWithPrompt(reply)) {
            if (timer.Passed()) return false;
            if (const std::optional<char> c = ReadCharacter(*this, readMs, frameLength)) {
                reply.push_back(*c);
                if (window && step == kVerifyStep) window->Step();
            }
        }
        return true;
    };
    // The check of the image prints no dots, so its whole reply is read under one timer of 30
    // seconds, with a progress step for each character.
    if (step == kVerifyStep) {
        if (!readUntilPrompt(kVerifyTimerMs, kCharacterWaitMs)) return false;
    } else {
        // The boot loader's progress dots, then its reply up to the prompt.
        std::optional<CDeadline> timer(std::in_place, kDotsTimerMs);
        // Starts as true for all steps but the copy to flash, which may thus start its 60 second
        // timer a second time and take up to about 120 seconds.
        bool rearmed = step != kRearmingStep;
        for (;;) {
            if (timer->Passed()) {
                if (rearmed) return false;
                rearmed = true;
                timer.emplace(kDotsTimerMs);
            }
            const std::optional<char> c = ReadCharacter(*this, kCharacterWaitMs, frameLength);
            // A dot or blank is progress and keeps the loop going. Any other character is the
            // beginning of the reply and is kept; a second without a character ends the loop as
            // well.
            if (c && (*c == '.' || *c == ' ')) {
                if (window) window->Step();
                continue;
            }
            if (c) reply.push_back(*c);
            break;
        }
        WaitMs(100);
        if (!readUntilPrompt(kPromptTimerMs, kCharacterWaitMs)) return false;
    }
    const CString text(reply);
    // Error words are looked for before the good word, so a reply that holds both counts as
    // failed.
    if (std::any_of(std::begin(kConsoleErrorWords), std::end(kConsoleErrorWords),
                    [&](const char* word) { return Contains(text, word); }))
        return false;
    return Contains(text, row.goodWord);
}

namespace {

// The upgrade's bookkeeping of the decoder images: sizes taken off the progress total.
class CModuleUpgrade {
public:
    // The window is taken as a plain pointer once and may be null, which the methods below check
    // before using it.
    explicit CModuleUpgrade(CInstrument_X_7& x7) : m_x7(x7), m_window(x7.m_pUpgradeProgress.get()) {}

    void TakeOff(SectionSize which) {
        // Limited by min because the total is unsigned: taking 300 off a total of 100 gives 0
        // instead of wrapping round to a huge number.
        DWORD& total = m_x7.m_package.progressTotal;
        total -= std::min(total, m_x7.m_package.Size(which));
    }
    // Computed afresh from the package, so it belongs after the TakeOff calls that it should
    // reflect.
    void SetRange(int extra = 0) {
        if (m_window) m_window->SetGlobalRange(m_x7.m_package.GlobalRange() + extra);
    }
    void SetFunction(UINT textId, int steps) {
        if (m_window) m_window->SetFunction(textId, steps);
    }
    void ShowUpdated() {
        if (m_window) m_window->SetFunctionLabel(CString::FromId(IDS_MPEG_UPDATED));
    }
    void SetGlobalLabel(UINT textId) {
        if (m_window) m_window->SetGlobalLabel(CString::FromId(textId));
    }
    void Step(int steps = 1) {
        if (m_window) m_window->StepBy(steps);
    }
    // The upgrade's initialisation, its failure shown.
    BOOL Init() {
        const BOOL ok = m_x7.InitUpgrade();
        if (!ok) AfxMessageBox(IDS_UPGRADE_INIT_FAULT, MB_OK | MB_ICONEXCLAMATION);
        return ok;
    }

    CInstrument_X_7& m_x7;
    CUpgradeProgressDlg* m_window;
};

// Tests by reading, so a file that is there but cannot be read counts as missing.
bool WorkFileExists(const char* name) {
    std::vector<BYTE> bytes;
    return ReadWorkFile(name, bytes);
}

// The console dialogue of module types 0 and 4, the Kermit download inside it; false when a
// step failed (its message shown).
bool RunConsole(CModuleUpgrade& run) {
    CInstrument_X_7& x7 = run.m_x7;
    const WORD frameLength = kConsoleFrameLength;
    // Switches the instrument to console mode with an ordinary frame; the way back at the end goes
    // out at the console's frame length. No path returns in between, so a failed step also ends in
    // normal mode.
    x7.BeginWrite(kConsoleMode, kFrameLength);
    bool ok = true;
    for (int step = 1; ok && step <= static_cast<int>(std::size(kConsoleSteps)); ++step) {
        const CConsoleStep& row = kConsoleSteps[step - 1];
        run.SetFunction(row.functionId,
                        row.steps ? row.steps : x7.m_package.SectionSteps(x7.m_package.Size(SectionSize::Mpeg4Peldan)));
        if (step == kDrainBeforeStep) {
            // What the boot loader still says after the download.
            x7.WaitMs(500);
            const CDeadline timer(kDrainTimerMs);
            // Ends at the first 100 ms without a character, or after three seconds. Text left over
            // from the download would otherwise be taken for the answer to the copy command.
            while (!timer.Passed() && ReadCharacter(x7, kDrainReadMs, frameLength)) {
            }
            x7.WaitMs(500);
        }
        CString answer;
        ok = x7.MpegConsoleCommand(frameLength, row.command, row.answerLength, answer, step, row.echo);
        // The transfer belongs to step 3: the boot loader has said it is ready, and the copy that
        // follows uses what was loaded.
        if (ok && step == kKermitAfterStep) {
            CInstrumentTunnel tunnel(x7);
            try {
                CFile file(WorkFilePath(kPeldanFile), CFile::modeRead | CFile::typeBinary);
                ok = KermitSendFile(tunnel, frameLength, file,
                                    static_cast<DWORD>(file.GetLength())) == 1;
            } catch (const CFileException&) {
                ok = false;
            }
        }
        // A Kermit transfer that fails, or a file that cannot be opened, shows the message of step
        // 3.
        if (!ok) AfxMessageBox(row.failureId, MB_OK | MB_ICONEXCLAMATION);
    }
    if (ok) run.ShowUpdated();
    x7.WaitMs(1000);
    UsbFlush();
    run.SetGlobalLabel(IDS_GLOBAL_PROGRESS);
    x7.BeginWrite(kNormalMode, frameLength);
    return ok;
}

// The download of module types 2, 3 and 5 through the tunnel; false when it failed (shown).
bool RunDownload(CModuleUpgrade& run, BYTE type) {
    CInstrument_X_7& x7 = run.m_x7;
    // Types 2 and 5 take the PELDAN file by the flash upload, type 3 the PALVEK file by XMODEM-1K.
    const bool upload = type == 2 || type == 5;
    WORD frameLength = kFrameLength;
    UINT failure = 0;
    // Sent at the ordinary frame length; afterwards frameLength holds the tunnel's, and the
    // transfer below uses that.
    if (!x7.TunnelControl(upload ? 2 : 1, frameLength, type)) {
        failure = IDS_TUNNEL_FAILURE;
    } else {
        CString answer;
        const BYTE command[] = {'d', '\r'};
        BYTE result = x7.ModuleTransact(kPlainData, frameLength, command, 2,
                                        upload ? kDownloadWaitLong : kDownloadWaitShort, kDownloadAnswerLength, answer);
        if (upload) x7.WaitMs(1000);
        if (result != kModuleAnswered)
            result = x7.ModuleReceive(kDownloadWaitShort, frameLength, kDownloadAnswerLength, answer);
        // Nothing is sent to the module until it has confirmed its download mode in words.
        if (result != kModuleAnswered || !Contains(answer, "Mode DOWNLOAD")) {
            failure = IDS_DOWNLOAD_MODE_FAILURE;
        } else {
            CInstrumentTunnel tunnel(x7);
            try {
                CFile file(WorkFilePath(upload ? kPeldanFile : kPalvekFile), CFile::modeRead | CFile::typeBinary);
                const DWORD size = static_cast<DWORD>(file.GetLength());
                if (upload) {
                    run.SetFunction(IDS_ERASING_MPEG_FLASH, 30);
                    if (!MpegUploadSucceeded(UploadMpegFlash(tunnel, file, size, frameLength), size))
                        failure = IDS_ERROR_DOWNLOADING_MPEG;
                    else
                        run.ShowUpdated();
                } else {
                    run.SetFunction(IDS_UPDATING_MPEG, x7.m_package.SectionSteps(x7.m_package.Size(SectionSize::Mpeg4Palvek)));
                    // Any result below 1 is a failure.
                    if (Xmodem1kSendFile(tunnel, file, size, frameLength) < 1) failure = IDS_ERROR_DOWNLOADING_MPEG;
                }
            } catch (const CFileException&) {
                failure = IDS_ERROR_DOWNLOADING_MPEG;
            }
            if (!upload && !failure) {
                // The module programs its flash and says "OK" when done.
                run.SetFunction(IDS_PROGRAMMING_MPEG, 50);
                run.SetGlobalLabel(IDS_GLOBAL_DONT_TURN_OFF);
                int misses = 0;
                int received = 0;
                // Characters arrive one at a time, so the last one is remembered: an 'O' is stored
                // here and a 'K' received next ends the loop.
                char previous = 0;
                for (;;) {
                    const std::optional<char> c = ReadCharacter(x7, kOkReadMs, frameLength);
                    if (c) {
                        if (previous == 'O' && *c == 'K') break;
                        previous = *c;
                        if (++received % kOkStepEvery == 0) run.Step();
                        continue;
                    }
                    x7.WaitMs(kOkMissPauseMs);
                    // Misses add up over the whole wait and are not reset by a character that
                    // arrives.
                    if (++misses == kOkMisses) {
                        failure = IDS_MPEG_FAILURE;
                        break;
                    }
                }
                if (!failure) run.ShowUpdated();
            }
        }
        x7.WaitMs(1000);
        UsbFlush();
        run.SetGlobalLabel(IDS_GLOBAL_PROGRESS);
    }
    WORD inForce = frameLength;
    // Closing is tried even after a failed opening or transfer. It works on a copy of the length,
    // and an earlier failure keeps its own message.
    if (!x7.TunnelControl(0, inForce, type) && !failure) failure = IDS_TUNNEL_FAILURE;
    if (failure) {
        AfxMessageBox(failure, MB_OK | MB_ICONEXCLAMATION);
        // Modules of types 2 and 5 are restarted by a key after a failure; type 3 is left as it
        // is.
        if (upload) x7.SendKey(kRestartKey);
        return false;
    }
    return true;
}

}  // namespace

// Works in three stages: the decoder module by its type, then on model 38 the board image and its
// FPGA, and at the end the erasing of the micro flash, which a failure earlier on prevents.
// Returns FALSE or TRUE, or 5 or 10 when a board did not answer, so a caller must not compare with
// TRUE.
BOOL CInstrument_X_7::UpgradeMpegDecoder() {
    CModuleUpgrade run(*this);
    const DWORD mpegSize = m_package.Size(SectionSize::Mpeg);
    const DWORD palvekSize = m_package.Size(SectionSize::Mpeg4Palvek);
    const DWORD peldanSize = m_package.Size(SectionSize::Mpeg4Peldan);
    const CAppState* app = GetAppState();
    const CInstrument* current = app && app->m_pInstrument ? app->m_pInstrument : this;
    // Both this object and the program's current instrument must be model 38. Without a current
    // instrument this object stands in for it.
    const bool boardCase = (m_package.Size(SectionSize::Ecc) != 0 || m_package.Size(SectionSize::MsbFpga) != 0) &&
                           current->m_nModelCode == 38 && m_nModelCode == 38;
    const auto removeDecoderFiles = [] {
        for (const char* name : {kMpegFile, kPalvekFile, kPeldanFile}) RemoveWorkFile(name);
    };

    BOOL ok = FALSE;
    bool nothingSent = false;
    if (mpegSize == 0 && palvekSize == 0 && peldanSize == 0) {
        // With boards still to come the initialisation is put off until after them; it is done
        // once, at the end of the board stage.
        ok = boardCase ? TRUE : run.Init();
    } else {
        const bool hasMpeg = WorkFileExists(kMpegFile);
        const bool hasPalvek = WorkFileExists(kPalvekFile);
        const bool hasPeldan = WorkFileExists(kPeldanFile);
        // Stays in force when the version cannot be read, so such a module is handled with the
        // instrument's own flash commands.
        m_byModuleType = 1;
        CString version;
        BYTE type = 1;
        bool read = false;
        for (int i = 0; i < kVersionReads && !read; ++i) read = ReadMpegVersion(type, version);
        // Stops as soon as the module reports another type or a read fails. If 0xFF is still
        // reported after ten reads, the default case below skips the module.
        for (int i = 0; i < kNotReadyReads && read && type == kModuleNotReady; ++i) {
            WaitMs(kNotReadyWaitMs);
            read = ReadMpegVersion(type, version);
        }
        if (read) m_byModuleType = type;
        DWORD number = 0;
        // Types 0 and 4 are exempt, as their images are not compared by version. For the others an
        // unreadable number ends the upgrade before anything is sent.
        if (read && m_byModuleType != 0 && m_byModuleType != 4 && !ParseMpegVersion(version, number)) {
            removeDecoderFiles();
            AfxMessageBox(IDS_MPEG_VERSION_WRONG, MB_OK | MB_ICONEXCLAMATION);
            return FALSE;
        }
        const char first = version.IsEmpty() ? '\0' : version[0];
        // For a module that gets no image from this package: all three sizes leave the progress
        // total, and nothingSent leads to the common ending below.
        const auto skip = [&] {
            run.TakeOff(SectionSize::Mpeg);
            run.TakeOff(SectionSize::Mpeg4Palvek);
            run.TakeOff(SectionSize::Mpeg4Peldan);
            nothingSent = true;
        };
        switch (m_byModuleType) {
        case 0:
        case 4:
            if (!hasPeldan) {
                skip();
                break;
            }
            run.TakeOff(SectionSize::Mpeg);
            run.TakeOff(SectionSize::Mpeg4Palvek);
            run.SetRange(kConsoleRangeExtra);
            ok = RunConsole(run);
            // A failed console dialogue may leave the module in its boot loader, so the restart
            // key is sent.
            if (!ok) SendKey(kRestartKey);
            else if (!boardCase) ok = run.Init();
            break;
        case 1:
            if (!hasMpeg) {
                skip();
                break;
            }
            run.TakeOff(SectionSize::Mpeg4Palvek);
            run.TakeOff(SectionSize::Mpeg4Peldan);
            run.SetRange();
            // An unread version leaves number at 0, which must not pass for up to date.
            if (number != 0 && first == '7' && number == m_package.mpegVersion) {
                run.TakeOff(SectionSize::Mpeg);
                nothingSent = true;
                break;
            }
            // Initialised before erasing here, unlike the other types, since this path goes
            // through the instrument's own flash commands.
            ok = run.Init();
            if (ok) ok = EraseFlashStep();
            if (ok) ok = ProgramFlashFile();
            if (ok && boardCase) BeginWrite(kNormalMode, kBlockFrameLength);
            break;
        case 2:
        case 5:
            if (!hasPeldan) {
                skip();
                break;
            }
            run.TakeOff(SectionSize::Mpeg);
            run.TakeOff(SectionSize::Mpeg4Palvek);
            // Added only while the range is worked out and taken off again straight away, so the
            // stored total keeps its value for later ranges.
            m_package.progressTotal += kUploadTotalExtra;
            run.SetRange(kUploadRangeExtra);
            m_package.progressTotal -= kUploadTotalExtra;
            if ((first == '0' || first == '2') && number == m_package.peldanVersion) {
                run.TakeOff(SectionSize::Mpeg4Peldan);
                nothingSent = true;
                break;
            }
            ok = RunDownload(run, m_byModuleType);
            if (ok && !boardCase) ok = run.Init();
            break;
        case 3:
            if (!hasPalvek) {
                skip();
                break;
            }
            run.TakeOff(SectionSize::Mpeg);
            run.TakeOff(SectionSize::Mpeg4Peldan);
            run.SetRange(kXmodemRangeExtra);
            if (first == '1' && number == m_package.palvekVersion) {
                run.TakeOff(SectionSize::Mpeg4Palvek);
                nothingSent = true;
                break;
            }
            ok = RunDownload(run, m_byModuleType);
            if (ok && !boardCase) ok = run.Init();
            break;
        default:
            skip();
            break;
        }
        // Done whether the module was upgraded, skipped or failed.
        removeDecoderFiles();
        if (nothingSent) {
            run.SetRange();
            // A module that is up to date (or takes no image) leaves nothing to do: the board
            // case goes on to its boards.
            ok = boardCase ? TRUE : run.Init();
        }
    }

    // Stays 1 when there is no board image, so that the ending does not take it for a board
    // without an answer.
    BYTE status = 1;
    if (boardCase && ok) {
        bool boardTakenOff = false;
        const DWORD eccSize = m_package.Size(SectionSize::Ecc);
        if (eccSize != 0) {
            // Blocks of 261 bytes plus 50: an image of 26100 bytes gets 150 steps. The waiting
            // loop after a sent image uses 25 of them.
            run.SetFunction(IDS_UPDATING_MSB, static_cast<int>(eccSize / kBoardBlockSize + 50));
            std::vector<BYTE> file;
            ReadWorkFile(kEccFile, file);
            status = UpgradeMultistreamBoard(0, file);
            // A declined image keeps ok true, so the FPGA still gets its turn. No answer clears
            // it, which skips the FPGA but not the initialisation below.
            ok = status != 0 && status != kBoardNoAnswerImage;
            RemoveWorkFile(kEccFile);
            if (status == 1) {
                // Gives the board ten seconds after its new image, in five parts so that the
                // progress keeps moving.
                for (int i = 0; i < 5; ++i) {
                    run.Step(5);
                    WaitMs(2000);
                }
            } else {
                // The range is reduced only if no decoder image was sent either, so that it does
                // not change under progress already shown.
                if (nothingSent && (status == kBoardNoAnswerImage || status == kBoardDeclined)) {
                    run.TakeOff(SectionSize::Ecc);
                    run.SetRange();
                    boardTakenOff = true;
                }
                WaitMs(1000);
            }
            UsbFlush();
        }
        const DWORD fpgaSize = m_package.Size(SectionSize::MsbFpga);
        if (ok && fpgaSize != 0) {
            run.SetFunction(IDS_UPDATING_MSB_FPGA, static_cast<int>(fpgaSize / kBoardBlockSize + 15));
            std::vector<BYTE> file;
            ReadWorkFile(kMsbFpgaFile, file);
            status = UpgradeMultistreamBoard(0xFF, file);
            ok = status != 0 && status != kBoardNoAnswerFpga;
            RemoveWorkFile(kMsbFpgaFile);
            if (nothingSent && boardTakenOff && (status == kBoardNoAnswerFpga || status == kBoardDeclined)) {
                run.TakeOff(SectionSize::MsbFpga);
                run.SetRange();
            }
            UsbFlush();
        }
        // After a board without an answer the upgrade still goes on. A result of 0 does not, and
        // ok stays FALSE.
        if (ok || status == kBoardNoAnswerImage || status == kBoardNoAnswerFpga) ok = run.Init();
    }
    // Also clears away files that were not used, as on other models or after a failure.
    for (const char* name : {kEccFile, kMsbFpgaFile}) RemoveWorkFile(name);

    const bool boardLeft = boardCase && (status == kBoardNoAnswerImage || status == kBoardNoAnswerFpga);
    if (ok || boardLeft) {
        run.SetFunction(IDS_ERASING_MICRO_FLASH, 2);
        run.Step();
        WaitMs(1000);
        // The last action, and only after success or a board that did not answer, so after any
        // other failure the micro flash is not erased here.
        ok = EraseFlashArea(0);
        if (!ok) AfxMessageBox(IDS_MICRO_ERASE_FAILURE, MB_OK | MB_ICONEXCLAMATION);
        else run.Step();
    }
    // A board left as it was is told to the caller, but only over a micro flash ready for the
    // main image.
    if (boardLeft && ok) return status;
    return ok;
}
