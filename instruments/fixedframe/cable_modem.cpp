// The cable meters' modem: the meter hands its serial line to the modem's console ("rldebu"),
// the program asks the modem's version, sends a newer image with XMODEM after "xdownload" and
// hands the console back with the release text. Also the meter's tunnel for the link view and
// its upgrade-mode check.
//
// The console's keys are the instruments' own; they are read from the profile with built-in
// defaults and never written to any log, message or output.
#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "firmware/serial_transfer.h"
#include "instruments/fixedframe/firmware_package.h"
#include "instruments/fixedframe/models.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

using namespace fixedframe;

namespace fixedframe {

// Held for the lifetime of the program so that ModemVariant() can hand out references to it; some
// code tells the variants apart by address, so a copy would not match. With an overall timer the
// console loops give up after ten seconds even while the modem keeps talking.
const CModemVariant kModemVariant39 = {.versionMarker = "Software - ",
                                       .waitBeforeStartMs = 10,
                                       .overallTimer = true,
                                       .stepBytes = 6400,
                                       .afterSentSteps = 10,
                                       .afterSentMs = 0,
                                       .releaseKey = kModemRelease39Key};
// Without the overall timer a console loop ends on the wanted text or on silence, so a modem that
// keeps sending other text keeps it waiting. The wait before the receiver's ready sign is ten
// seconds here against 10 ms for the other variant.
const CModemVariant kModemVariant46 = {.versionMarker = "VERSION = ",
                                       .waitBeforeStartMs = 10000,
                                       .overallTimer = false,
                                       .stepBytes = 51200,
                                       .afterSentSteps = 0,
                                       .afterSentMs = 3000,
                                       .releaseKey = kModemRelease46Key};

namespace {

struct CKeyDefault {
    const char* key;
    const char* value;
};
// Serves both as the fallback values and as the list of keys that ModemConsoleKey accepts; a new
// console key needs a row here or its lookup returns an empty string.
constexpr CKeyDefault kKeyDefaults[] = {
    {kModemOpenKey, "rldebu"},
    {kModemRelease39Key, "Pybu_9v_Qentmexr_..._Yxjwuyz_Bhgmfkxdqmn_Papep_OP"},
    {kModemRelease46Key, "Lelm_5m_Pkihmrfr_.._Asgiqfy_Kbhqmlnnfgc_Gjapatery"},
};

// A NUL stands for the start or end of the text, where there is no neighbouring character. The
// cast matters because isspace is undefined for negative char values.
bool IsFieldEdge(char c) { return c == '\0' || std::isspace(static_cast<unsigned char>(c)); }

}  // namespace

// The profile value wins over the built-in one. A name without a row in the table gives an empty
// string and the profile is not asked.
CString ModemConsoleKey(const char* key) {
    for (const CKeyDefault& row : kKeyDefaults)
        if (std::string(row.key) == key) return CProfile::Instance().GetProfileString(kModemConsoleSection, key, row.value);
    return CString();
}

// Looks for the modem's trimmed version as a whole blank-separated word in the package text. With
// version "1.2" and text "1.20 1.2", the hit at 0 is followed by '0' and rejected, the hit at 5
// ends the text and is accepted.
bool ModemRunsVersion(const CString& modemVersion, const std::array<BYTE, 50>& packageText) {
    std::string version = modemVersion.str();
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!version.empty() && blank(version.back())) version.pop_back();
    version.erase(version.begin(), std::find_if_not(version.begin(), version.end(), blank));
    // An empty string would be found at position 0 of any text, so a blank answer has to count as
    // "not this version" before the search starts.
    if (version.empty()) return false;
    // The array need not be terminated: without a zero byte the full 50 bytes are the text.
    const auto end = std::find(packageText.begin(), packageText.end(), BYTE{0});
    const std::string text(packageText.begin(), end);
    // Searching on from one past the last hit, not past its end, also finds overlapping
    // occurrences.
    for (size_t at = text.find(version); at != std::string::npos; at = text.find(version, at + 1)) {
        const char before = at == 0 ? '\0' : text[at - 1];
        const size_t after = at + version.size();
        if (IsFieldEdge(before) && IsFieldEdge(after < text.size() ? text[after] : '\0')) return true;
    }
    return false;
}

}  // namespace fixedframe

namespace {

constexpr BYTE kCommandUpgrade = 0x99;
constexpr WORD kUpgradeAnswerMode = 3;
constexpr BYTE kTunnelClass = 0x99;
constexpr WORD kTunnelAnswerMode = 2;
constexpr INT_PTR kTunnelAnswerLength = 3;
constexpr BYTE kConsoleClass = 'l';
constexpr WORD kConsoleAnswerMode = 4;
constexpr BYTE kConsoleGranted = 'y';
constexpr BYTE kConsoleRefused = 'n';
constexpr const char* kTunnelFrame = "rmodem";

constexpr const char* kPrompt = "MAIN>";
constexpr const char* kFindCommand = "findds 1";
constexpr int kFindTries = 3;
constexpr WORD kBeforeFindMs = 3000;
constexpr const char* kRegistersText = "Initializing Cable Modem DS/US Registers";
constexpr const char* kVersionCommand = "ver";
constexpr const char* kDownloadCommand = "xdownload";
constexpr const char* kReceiverReady = "C";
constexpr const char* kReleased = "y";
constexpr WORD kRegistersWaitMs = 3000;
constexpr WORD kTextWaitMs = 1000;
constexpr WORD kConsoleTimerMs = 10000;
constexpr DWORD kWaitTimeout = 2000;
constexpr DWORD kReleaseTimeout = 50;
constexpr WORD kNextImageWaitMs = 3000;
constexpr WORD kSynchronizeStepMs = 2000;
constexpr BYTE kRefreshKey = 100;
constexpr WORD kFrameLengthAfterBlocks = 260;
constexpr BYTE kSixByteFrames = 6;


// Inside SendCableModemImage, kNotOpened doubles as "nothing sent yet" and is turned into kFailed
// on the way out. Callers therefore see it just when the work file could not be read, before the
// console was touched. kNone means that no work file was found.
enum Outcome : int { kNotOpened = 0, kNone = 1, kUpToDate = 2, kSent = 3, kFailed = 4 };

constexpr UINT IDS_MICRO_FLASH_FAILURE = 21754;
constexpr UINT IDS_CABLE_MODEM_FAILURE = 21925;
constexpr UINT IDS_MODEM_COMMUNICATION = 21932;
constexpr UINT IDS_UPDATING_MODEM = 21933;
constexpr UINT IDS_POWER_CYCLE = 22188;
constexpr UINT IDS_MODEM_FILE = 22215;
constexpr UINT IDS_SYNCHRONIZING_MODEM = 22216;

// Console commands end in a carriage return; the open and release keys are sent without one.
CString CommandLine(const char* command) { return CString(command) + "\r"; }

// Copies the characters one to one, with no terminator or checksum added.
std::unique_ptr<CByteArray> TextFrame(const CString& text) {
    auto frame = std::make_unique<CByteArray>();
    for (char c : text.str()) frame->Add(static_cast<BYTE>(c));
    return frame;
}

// Does nothing when no progress window is shown, so the transfer code can report steps
// unconditionally.
void Step(CInstrument_X_7& meter) {
    if (CUpgradeProgressDlg* window = meter.m_pUpgradeProgress.get()) window->Step();
}

void SetFunction(CInstrument_X_7& meter, UINT title, int steps) {
    if (CUpgradeProgressDlg* window = meter.m_pUpgradeProgress.get()) window->SetFunction(title, steps);
}

// Tests by reading the whole file and dropping the bytes, so the image is read again when it is
// sent.
bool WorkFileOpens(const char* file) {
    std::vector<BYTE> bytes;
    return ReadWorkFile(file, bytes);
}

}  // namespace

// ---- meter commands -------------------------------------------------------------------------------

int CInstrument_KELVO5::UpgradeCommandAD() {
    // Success is exactly the two bytes "HI". The size is checked before the bytes are read, so a
    // missing or short answer gives 0.
    std::unique_ptr<CByteArray> answer =
        Command(MakeCommandFrame(kCommandUpgrade), {.mode = kUpgradeAnswerMode, .timeoutClass = kCommandUpgrade});
    return answer && answer->GetSize() == 2 && answer->GetAt(0) == 'H' && answer->GetAt(1) == 'I';
}

// Sends the tunnel frame and returns 1 when the answer is three bytes long and starts with 'y';
// the other two bytes are not looked at.
int CInstrument_KELVO5::PrintInstrument() {
    std::unique_ptr<CByteArray> answer =
        Command(TextFrame(kTunnelFrame), {.mode = kTunnelAnswerMode, .timeoutClass = kTunnelClass});
    return answer && answer->GetSize() == kTunnelAnswerLength && answer->GetAt(0) == kConsoleGranted;
}

// ---- console primitives ---------------------------------------------------------------------------

const CModemVariant& CInstrument_KELVO5::ModemVariant() const { return kModemVariant39; }
// Lets the console and image code inherited from CInstrument_KELVO5 run with this meter's waits,
// timer rule and release key.
const CModemVariant& CInstrument_KELVO1::ModemVariant() const { return kModemVariant46; }

// Sends the command, if there is one, then reads until the text shows, the line falls silent or
// the variant's overall timer runs out. An empty command just listens. Reception is left on, so
// callers that want it off must suspend it themselves.
BOOL CInstrument_KELVO5::ConsoleWaitText(const CString& command, const char* text) {
    if (!m_pPort) return FALSE;
    const CModemVariant& variant = ModemVariant();
    m_pPort->ResumeRx();
    // Old input has to go before the command is written; otherwise a prompt left from an earlier
    // command could be taken for the new answer.
    SerialFlushInput(*m_pPort);
    if (!command.IsEmpty()) m_pPort->Write(TextFrame(command));
    const std::string wanted = text;
    // The wait depends on the text: the variant's own time for the receiver's "C", 3 s for the
    // register message, none for the release answer and 1 s for anything else, such as the prompt.
    if (wanted == kReceiverReady) WaitMs(static_cast<WORD>(variant.waitBeforeStartMs));
    else if (wanted == kRegistersText) WaitMs(kRegistersWaitMs);
    else if (wanted != kReleased) WaitMs(kTextWaitMs);
    // The deadline is taken after the wait above, so a long start wait does not use up the ten
    // seconds.
    const uint64_t deadline = GetClock().NowMs() + kConsoleTimerMs;
    const auto expired = [&] { return variant.overallTimer && GetClock().NowMs() >= deadline; };
    const DWORD timeout = wanted == kReleased ? kReleaseTimeout : kWaitTimeout;
    int found = kTextNotFound;
    do {
        found = SerialWaitForText(*m_pPort, timeout, text, static_cast<int>(wanted.size()));
    } while (found != kTextFound && found != kTextSilence && !expired());
    // Text that arrives once the overall timer has run out still counts as a failure.
    return found == kTextFound && !expired();
}

// The text parameter works both ways: it brings in the marker to look for and takes back what
// follows it. If nothing is found it holds the marker again, so callers must go by the return
// value.
BOOL CInstrument_KELVO5::ConsoleReadAfter(const CString& command, CString& text) {
    if (!m_pPort) return FALSE;
    const CModemVariant& variant = ModemVariant();
    m_pPort->ResumeRx();
    SerialFlushInput(*m_pPort);
    m_pPort->Write(TextFrame(command));
    const uint64_t deadline = GetClock().NowMs() + kConsoleTimerMs;
    const auto expired = [&] { return variant.overallTimer && GetClock().NowMs() >= deadline; };
    const CString marker = text;
    int found = kTextNotFound;
    do {
        // Each try starts from the marker again, since the call below uses the same string for its
        // result.
        text = marker;
        found = SerialReadTextAfter(*m_pPort, m_nModelCode, kWaitTimeout, text, marker.GetLength());
    } while (found != kTextFound && found != kTextSilence && !expired());
    if (found != kTextFound) text = marker;
    return found == kTextFound && !expired();
}

namespace {

// "findds 1" until the modem's main prompt shows, three tries 3 s apart.
BOOL FindMainPrompt(CInstrument_KELVO5& meter) {
    BOOL found = FALSE;
    for (int i = 0; i < kFindTries && !found; ++i) {
        // The pause comes before each try, the first included, to give the modem time before it is
        // asked.
        meter.WaitMs(kBeforeFindMs);
        found = meter.ConsoleWaitText(CommandLine(kFindCommand), kPrompt);
    }
    return found;
}

// The meter asked to hand its line to the modem: its first answer byte, none when it said
// nothing.
std::optional<BYTE> AskForConsole(CInstrument_KELVO5& meter, CSerialPortEx* port) {
    // No port and no answer both give an empty optional, while an answer without bytes becomes 0,
    // which matches neither the granted nor the refused byte.
    if (!port) return std::nullopt;
    SerialFlushInput(*port);
    port->ResumeRx();
    std::unique_ptr<CByteArray> answer(meter.Transact(TextFrame(ModemConsoleKey(kModemOpenKey)).release(),
                                                      kConsoleAnswerMode, 0, 0, kConsoleClass));
    if (!answer) return std::nullopt;
    return answer->IsEmpty() ? BYTE{0} : answer->GetAt(0);
}

}  // namespace

// Silence is not taken as a refusal: the modem may already hold the line, so the prompt is tried
// anyway. After a grant the register message is waited for, but its result is ignored, because the
// prompt alone decides. A refusal or any other byte leaves the console closed. Reception is
// suspended at the end on each path.
BOOL CInstrument_KELVO5::OpenModemConsole() {
    const std::optional<BYTE> granted = AskForConsole(*this, m_pPort);
    BOOL open = FALSE;
    if (!granted) {
        open = FindMainPrompt(*this);
        Step(*this);
    } else if (*granted == kConsoleRefused) {
        Step(*this);
    } else if (*granted == kConsoleGranted) {
        ConsoleWaitText(CString(), kRegistersText);
        Step(*this);
        open = FindMainPrompt(*this);
    }
    if (m_pPort) m_pPort->SuspendRx();
    return open;
}

BOOL CInstrument_KELVO1::OpenModemConsole() {
    const std::optional<BYTE> granted = AskForConsole(*this, m_pPort);
    // An empty optional compares unequal to the granted byte, so here silence fails at once. After
    // a grant the prompt is awaited without sending a command.
    const BOOL open = granted == kConsoleGranted && ConsoleWaitText(CString(), kPrompt);
    if (m_pPort) m_pPort->SuspendRx();
    return open;
}

// Sends the variant's release text and waits briefly for the modem's 'y'. Reception must be on for
// the answer and is switched off again whatever the result.
BOOL CInstrument_KELVO5::CloseModemConsole() {
    if (!m_pPort) return FALSE;
    m_pPort->ResumeRx();
    const BOOL released = ConsoleWaitText(ModemConsoleKey(ModemVariant().releaseKey), kReleased);
    m_pPort->SuspendRx();
    return released;
}

// ---- images ---------------------------------------------------------------------------------------

int CInstrument_KELVO5::SendCableModemImage(BOOL first, const std::array<BYTE, 50>& version, const char* file) {
    // Steps through reading the file, reaching the prompt, comparing versions for the first image,
    // and the XMODEM transfer. The console stays open on return; the caller releases it after its
    // last image.
    const CModemVariant& variant = ModemVariant();
    SetFunction(*this, IDS_SYNCHRONIZING_MODEM, 5);
    std::vector<BYTE> image;
    if (!ReadWorkFile(file, image)) {
        AfxMessageBox(IDS_MODEM_FILE, MB_OK | MB_ICONEXCLAMATION);
        return kNotOpened;
    }
    const DWORD size = static_cast<DWORD>(image.size());
    Step(*this);

    BOOL ok = FALSE;
    if (first) {
        ok = OpenModemConsole();
    } else {
        // For a further image the console is still open from the one before, so the code waits for
        // the prompt to come back instead of asking the meter for the line again.
        WaitMs(kNextImageWaitMs);
        ok = ConsoleWaitText(CString(), kPrompt);
    }
    Step(*this);
    int outcome = kNotOpened;
    if (ok && first) {
        // The marker goes in through the same string that brings back the version.
        CString modemVersion = variant.versionMarker;
        ok = ConsoleReadAfter(CommandLine(kVersionCommand), modemVersion);
        Step(*this);
        if (ok && ModemRunsVersion(modemVersion, version)) outcome = kUpToDate;
    }
    // Remembers whether the modem answered before ok is reused for the download. The communication
    // message below thus covers console and version trouble, while a failed transfer is reported
    // by the caller through kFailed.
    const BOOL reached = ok;
    if (ok && outcome != kUpToDate) {
        CUpgradeProgressDlg* window = m_pUpgradeProgress.get();
        const bool debugImage = file == std::string(kSecondModemFile) && version == m_package.secondCableModemText;
        // The variant is recognised by its address, which works because ModemVariant() returns the
        // global object itself.
        if (window && debugImage && &variant == &kModemVariant46) {
            const std::string text(version.begin(), std::find(version.begin(), version.end(), BYTE{0}));
            CString label;
            label.Format("%s (debug fw)", text.c_str());
            window->SetFunction(label, static_cast<int>(m_package.Size(SectionSize::SecondCm) / variant.stepBytes));
        } else {
            // One step stands for stepBytes of the image: 64000 bytes at 6400 per step give 10
            // steps.
            SetFunction(*this, IDS_UPDATING_MODEM, static_cast<int>(size / variant.stepBytes));
        }
        ok = ConsoleWaitText(CommandLine(kDownloadCommand), kReceiverReady);
        if (ok && m_pPort) {
            m_pPort->ResumeRx();
            const int sent = XmodemTransmit(*m_pPort, m_nModelCode, window, image.data(), size);
            const size_t block = XmodemBlockSize(m_nModelCode);
            // XMODEM sends whole blocks, so the sent count is compared with the size rounded up:
            // 1000 bytes in 128-byte blocks must come back as 1024. A negative or smaller count is
            // a failure.
            const DWORD padded = static_cast<DWORD>((size + block - 1) / block * block);
            outcome = sent >= 0 && static_cast<DWORD>(sent) == padded ? kSent : kNotOpened;
        }
    }
    if (!reached) AfxMessageBox(IDS_MODEM_COMMUNICATION, MB_OK | MB_ICONEXCLAMATION);
    return outcome == kNotOpened ? kFailed : outcome;
}

int CInstrument_KELVO5::UpgradeCableModem() {
    const DWORD size = m_package.Size(SectionSize::CableModem);
    if (size != 0) {
        if (CUpgradeProgressDlg* window = m_pUpgradeProgress.get()) {
            int64_t range = m_package.pageCountTerm;
            // The product is taken in 64 bits before the division. With a total of 1000, 200 done,
            // an image of 300 and a divisor of 100, this adds 500 * 10 / 100 = 50 steps. A zero
            // divisor skips the term.
            if (m_package.progressDivisor != 0)
                range += (static_cast<int64_t>(m_package.progressTotal) - m_package.progressDone - size) * 10 /
                         m_package.progressDivisor;
            range += m_package.kernelSizeTerm + 2 * m_package.externalFlash + m_package.mainImageBlocks / 8 +
                     size / kModemVariant39.stepBytes;
            window->SetGlobalRange(static_cast<int>(range));
        }
    }
    int outcome = kNone;
    if (WorkFileOpens(kModemFile)) {
        outcome = SendCableModemImage(TRUE, m_package.cableModemText, kModemFile);
        // Removed whatever the outcome, so a later run does not pick up the same image again.
        RemoveWorkFile(kModemFile);
    }
    if (outcome == kFailed) AfxMessageBox(IDS_CABLE_MODEM_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    if (outcome == kSent) {
        SetFunction(*this, IDS_SYNCHRONIZING_MODEM, 11);
        // Ten steps of 2 s give the modem about 20 s after the image before the console is
        // released.
        for (DWORD i = 0; i < kModemVariant39.afterSentSteps; ++i) {
            Step(*this);
            WaitMs(kSynchronizeStepMs);
        }
    }
    // After a failure the release is still tried, since the modem may be holding the line.
    // kNotOpened is left out because the console had not been asked for by then.
    if (outcome == kUpToDate || outcome == kSent || outcome == kFailed) {
        if (!CloseModemConsole()) AfxMessageBox(IDS_POWER_CYCLE, MB_OK | MB_ICONEXCLAMATION);
    } else if (outcome == kNone && size != 0) {
        SendKey(kRefreshKey);
        Step(*this);
    }
    return outcome == kFailed || outcome == kNotOpened ? FALSE : TRUE;
}

// The result is read as well as written: a null pointer or an earlier FALSE skips the modem work
// and leaves the value as it was.
void CInstrument_KELVO1::UpgradeCableModems(BOOL* result) {
    if (!result || !*result) return;
    BeginWrite(kSixByteFrames, kFrameLengthAfterBlocks);
    int outcome = kNone;
    BOOL first = TRUE;
    if (WorkFileOpens(kSecondModemFile)) {
        outcome = SendCableModemImage(first, m_package.secondCableModemText, kSecondModemFile);
        first = FALSE;
        RemoveWorkFile(kSecondModemFile);
    }
    // The main image follows when there was no second image or it was sent. If the modem already
    // runs the second image's version, or sending it failed, the main image is skipped and its
    // work file stays.
    if ((outcome == kNone || outcome == kSent) && WorkFileOpens(kModemFile)) {
        outcome = SendCableModemImage(first, m_package.cableModemText, kModemFile);
        first = FALSE;
        RemoveWorkFile(kModemFile);
    }
    if (outcome == kNotOpened) AfxMessageBox(IDS_MICRO_FLASH_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    if (outcome == kFailed) AfxMessageBox(IDS_CABLE_MODEM_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    if (outcome == kSent) WaitMs(static_cast<WORD>(kModemVariant46.afterSentMs));
    // A cleared flag means that an image was attempted, so the console is released once here,
    // after the last one.
    if (!first) {
        if (!CloseModemConsole()) AfxMessageBox(IDS_POWER_CYCLE, MB_OK | MB_ICONEXCLAMATION);
    } else if (outcome == kNone) {
        SendKey(kRefreshKey);
        Step(*this);
    }
    *result = outcome == kNone || outcome == kUpToDate || outcome == kSent;
}
