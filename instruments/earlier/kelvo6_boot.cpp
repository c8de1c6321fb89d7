// The KELVO6's boot-mode upgrade. Its firmware runs a console that takes short texts: it tells
// whether the boot loader listens ("SDIbooti"), enters programming mode ("SDIbootu"), erases
// ('c'), takes Program.map's pages as 'P' frames, verifies ('z') and restarts ("SDIbootr"). No
// kernel is sent. Afterwards the cable modem's own console takes the modem's image by XMODEM.
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "firmware/firmware_header.h"
#include "firmware/serial_transfer.h"
#include "instruments/earlier/kelvo2_models.h"
#include "link/exchange.h"
#include "plan/app_state.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/base/upgrade_work_folder.h"
#include "platform/base/wait_cursor.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

enum : UINT {
    IDS_PROGRAM_MAP_ERROR = 21752,
    IDS_MICRO_UPGRADING_FAILURE = 21754,
    IDS_MICRO_VERIFY_FAILURE = 21759,
    IDS_VERIFY_CONNECTION = 21761,
    IDS_MICRO_ERASE_FAILURE = 21791,
    IDS_PROGRAMMING_MICRO_FLASH = 21810,
    IDS_VERIFYING_MICRO_FLASH = 21811,
    IDS_ERASING_MICRO_FLASH = 21814,
    IDS_CABLE_MODEM_FILE_ERROR = 21923,
    IDS_CABLE_MODEM_NO_CONSOLE = 21932,
    IDS_UPDATING_CABLE_MODEM = 21933,
};

constexpr BYTE kAck = 0x06;

// The console commands and how long the console takes before it answers.
struct ConsoleCommand {
    const char* text;
    WORD delayMs;
};
constexpr ConsoleCommand kBootState{"SDIbooti", 200};
constexpr ConsoleCommand kProgrammingMode{"SDIbootu", 10};
constexpr ConsoleCommand kErase{"c", 3000};
constexpr ConsoleCommand kVerify{"z", 10};
constexpr ConsoleCommand kRestart{"SDIbootr", 1000};
constexpr BYTE kBootLoaderListens = 'B';

constexpr int kConsoleBaud = 115200;
constexpr int kSecondConsoleBaud = 57600;
constexpr WORD kConsoleTimeoutMs = 1500;
constexpr size_t kConsoleAllBytes = 300;
constexpr WORD kRestartAfterVerifyMs = 1500;

// Program.map: a page line is 'P', eight hex digits of address, two per page byte.
constexpr size_t kMaxMapLine = 1024;
constexpr size_t kAddressDigits = 8;
constexpr DWORD kFirstPageAddress = 0x2000;
constexpr DWORD kLastPageAddress = 0x3FFFF;
constexpr int kPageTries = 5;
constexpr BYTE kPageCommand = 'P';
constexpr BYTE kMapEnd = 'X';

// The cable modem: keys that open its console, and its answers.
constexpr int kModemStepBytes = 12800;
constexpr int kModemExtraSteps = 5;
constexpr WORD kBeforeKeysMs = 4000;
constexpr WORD kBetweenKeysMs = 1000;
constexpr BYTE kModemKeys[] = {2, 33};
constexpr int kModemPolls = 10;
constexpr WORD kModemPollPauseMs = 2000;
constexpr BYTE kModemReady = 'y';
constexpr WORD kAfterConsoleLineMs = 1000;
constexpr DWORD kTextWaitUnit = 1;
constexpr size_t kXmodemBlock = 128;

// The 'P' frame of a map line: 'P', the address (4 bytes, high first), the page, zeros to
// 2 x page + 10 bytes. FALSE for a line too short for its page or not hex.
bool PageFrame(CInstrument& instrument, const std::string& line, WORD pageSize, DWORD& address, CByteArray& frame,
               bool& blank) {
    if (line.size() < 1 + kAddressDigits + 2 * size_t{pageSize}) return false;
    for (size_t i = 1; i < 1 + kAddressDigits + 2 * size_t{pageSize}; ++i)
        if (HexDigitValue(line[i]) > 15) return false;
    frame.SetSize(0);
    frame.Add(kPageCommand);
    address = 0;
    for (size_t i = 0; i < kAddressDigits / 2; ++i) {
        const BYTE b = instrument.HexPairValue(line.c_str() + 1 + 2 * i);
        address = address << 8 | b;
        frame.Add(b);
    }
    blank = true;
    for (size_t k = 0; k < pageSize; ++k) {
        const BYTE b = instrument.HexPairValue(line.c_str() + 1 + kAddressDigits + 2 * k);
        if (b != 0xFF) blank = false;
        frame.Add(b);
    }
    while (frame.GetSize() < 2 * INT_PTR{pageSize} + 10) frame.Add(0);
    return true;
}

std::unique_ptr<CByteArray> Copy(const CByteArray& bytes) {
    auto copy = std::make_unique<CByteArray>();
    copy->Copy(bytes);
    return copy;
}

void Step(CUpgradeProgressDlg* progress) {
    if (progress) progress->Step();
}

}  // namespace

// ---- the console -----------------------------------------------------------------------------------

int CInstrument_KELVO6::TransactConsole(std::span<const BYTE> command, CByteArray& answer, WORD expected,
                                        WORD delayMs) {
    if (!m_pPort) return 0;
    // The frame commands before may have left reception suspended.
    m_pPort->ResumeRx();
    m_pPort->Purge();
    auto bytes = std::make_unique<CByteArray>();
    bytes->vec().assign(command.begin(), command.end());
    m_pPort->Write(std::move(bytes));
    if (delayMs != 0) WaitMs(delayMs);
    const size_t wanted = expected != 0 ? expected : kConsoleAllBytes;
    std::vector<BYTE> received;
    StartTimerThread(kConsoleTimeoutMs, &m_bExchangeExpired);
    for (bool expired = false; received.size() < wanted;) {
        while (std::unique_ptr<CByteArray> chunk = m_pPort->PopReceived())
            received.insert(received.end(), chunk->vec().begin(), chunk->vec().end());
        if (received.size() >= wanted || expired || !m_pPort->CanReceive()) break;
        // One more look at the queue once the time is up.
        expired = m_bExchangeExpired.load() != 0;
        if (!expired) m_pPort->WaitReceived(kAckPollSliceMs);
    }
    int result = 0;
    if (expected == 0) {
        answer.vec() = std::move(received);
        result = 1;
    } else if (received.size() == expected && answer.GetSize() == expected) {
        answer.vec() = std::move(received);
        result = 1;
    }
    m_pPort->Purge();
    return result;
}

std::optional<BYTE> CInstrument_KELVO6::ConsoleByte(const char* command, WORD delayMs) {
    const std::string text(command);
    CByteArray answer;
    answer.SetSize(1);
    if (!TransactConsole(std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()), answer, 1, delayMs))
        return std::nullopt;
    return answer.GetAt(0);
}

BOOL CInstrument_KELVO6::SendAndWaitAck(CByteArray* bytes, const BYTE* expected, int skip) {
    const BOOL acknowledged = CInstrument::SendAndWaitAck(bytes, expected, skip);
    // What the boot loader says after its acknowledgement is not for the next exchange.
    if (!skip && m_pPort) m_pPort->PopReceived();
    return acknowledged;
}

// ---- the upgrade's steps ---------------------------------------------------------------------------

BOOL CInstrument_KELVO6::LoadKernel() {
    CWaitCursor wait;
    if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_ERASING_MICRO_FLASH, m_wKernelLength);
    bool ok = false;
    if (m_pPort) {
        m_pPort->ChangeBaudRate(kConsoleBaud);
        if (Identify()) SendWCommand();
        ok = ConsoleByte(kBootState.text, kBootState.delayMs) == kBootLoaderListens;
        if (!ok) {
            m_pPort->ChangeBaudRate(kSecondConsoleBaud);
            ok = ConsoleByte(kBootState.text, kBootState.delayMs) == kBootLoaderListens;
        }
        if (ok) ok = ConsoleByte(kProgrammingMode.text, kProgrammingMode.delayMs) == kAck;
    }
    if (!ok) AfxMessageBox(IDS_VERIFY_CONNECTION, MB_OK | MB_ICONEXCLAMATION);
    return ok ? TRUE : FALSE;
}

int CInstrument_KELVO6::SyncInstrumentBoot() { return 1; }

// After the verify the console restarts the meter into its firmware, which takes no page frames,
// and the family's external-flash steps send nothing.
BOOL CInstrument_KELVO6::WritesExternalFlash() { return FALSE; }

int CInstrument_KELVO6::SyncMicroBoot() { return 1; }

int CInstrument_KELVO6::PromptEnterBootMode() { return 0; }

int CInstrument_KELVO6::PromptExitBootMode() { return 0; }

BOOL CInstrument_KELVO6::UpgradeMpegDecoder() {
    if (ConsoleByte(kErase.text, kErase.delayMs) == kAck) return TRUE;
    AfxMessageBox(IDS_MICRO_ERASE_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

int CInstrument_KELVO6::ProgramFlashImages() {
    CWaitCursor wait;
    if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_PROGRAMMING_MICRO_FLASH, m_wMapPageCount);
    return ProgramMap() ? 1 : 0;
}

bool CInstrument_KELVO6::ProgramMap() {
    CFileInStream map(UpgradeWorkFilePath("Program.map"));
    if (!map) {
        AfxMessageBox(IDS_PROGRAM_MAP_ERROR, MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    std::string line;
    CByteArray frame;
    int skip = 0;
    while (std::getline(map, line)) {
        if (line.size() > kMaxMapLine) line.resize(kMaxMapLine);
        if (line.empty()) continue;
        if (line[0] == kMapEnd) return true;
        if (line[0] != kPageCommand) continue;
        DWORD address = 0;
        bool blank = true;
        if (!PageFrame(*this, line, m_wFlashPageSize, address, frame, blank)) {
            AfxMessageBox(IDS_PROGRAM_MAP_ERROR, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        // The boot loader's own pages and what lies past the flash are not written.
        if (address < kFirstPageAddress || address > kLastPageAddress) {
            Step(m_pUpgradeProgress.get());
            continue;
        }
        if (blank) continue;
        bool sent = false;
        for (int attempt = 0; attempt < kPageTries && !sent; ++attempt) {
            sent = SendAndWaitAck(Copy(frame).release(), &kAck, skip);
            if (sent) break;
            auto announce = std::make_unique<CByteArray>();
            announce->Add(kPageCommand);
            skip = SendAndWaitAck(announce.release(), &kAck, 0) ? 0 : 1;
        }
        if (!sent) {
            AfxMessageBox(IDS_MICRO_UPGRADING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        Step(m_pUpgradeProgress.get());
    }
    // A map cut short before its end line is not a whole image.
    AfxMessageBox(IDS_MICRO_UPGRADING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    return false;
}

int CInstrument_KELVO6::SendProgramMap() {
    CWaitCursor wait;
    if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_VERIFYING_MICRO_FLASH, m_wMapPageCount);
    if (ConsoleByte(kVerify.text, kVerify.delayMs) != kAck) {
        AfxMessageBox(IDS_MICRO_VERIFY_FAILURE, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    WaitMs(kRestartAfterVerifyMs);
    ConsoleByte(kRestart.text, kRestart.delayMs);
    return 1;
}

// ---- the cable modem -------------------------------------------------------------------------------

void CInstrument_KELVO6::ConsoleLineAndWait(const CString& line, const char* text) {
    SerialFlushInput(*m_pPort);
    auto bytes = std::make_unique<CByteArray>();
    bytes->vec().assign(line.GetString(), line.GetString() + line.GetLength());
    m_pPort->Write(std::move(bytes));
    WaitMs(kAfterConsoleLineMs);
    const int length = static_cast<int>(std::char_traits<char>::length(text));
    while (SerialWaitForText(*m_pPort, kTextWaitUnit, text, length) == kTextNotFound) {
    }
}

int CInstrument_KELVO6::UpgradeCableModem() {
    CUpgradeProgressDlg* progress = m_pUpgradeProgress.get();
    if (progress) progress->SetFunction(IDS_UPDATING_CABLE_MODEM, m_nCableModemSize / kModemStepBytes + kModemExtraSteps);
    if (!m_pPort) return 0;
    m_pPort->ChangeBaudRate(kConsoleBaud);
    CFileInStream file(m_strCableModemFile);
    std::vector<BYTE> image;
    if (file) image.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    // The image must be there whole: a shorter one would leave the modem half programmed.
    if (!file || file.bad() || image.empty() || image.size() != static_cast<size_t>(m_nCableModemSize)) {
        AfxMessageBox(IDS_CABLE_MODEM_FILE_ERROR, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }

    Step(progress);
    WaitMs(kBeforeKeysMs);
    SendKey(kModemKeys[0]);
    Step(progress);
    WaitMs(kBetweenKeysMs);
    SendKey(kModemKeys[1]);
    WaitMs(kBetweenKeysMs);
    Step(progress);

    m_pPort->ResumeRx();
    SerialFlushInput(*m_pPort);
    bool ready = false;
    for (int poll = 0; poll < kModemPolls && !ready; ++poll) {
        if (poll > 0) WaitMs(kModemPollPauseMs);
        ready = AskModemConsole() == kModemReady;
        // The frame exchange suspends reception; the console's text must be heard.
        m_pPort->ResumeRx();
        if (ready) ConsoleLineAndWait("\r\n", "MAIN>");
    }
    int result = 0;
    if (!ready) {
        AfxMessageBox(IDS_CABLE_MODEM_NO_CONSOLE, MB_OK | MB_ICONEXCLAMATION);
    } else {
        Step(progress);
        CString name = m_strCableModemFile;
        const int slash = name.ReverseFind('/');
        if (slash >= 0) name = name.Mid(slash + 1);
        ConsoleLineAndWait("xdownload " + name + "\r\n", "Section");
        const int sent = XmodemTransmit(*m_pPort, m_nModelCode, progress, image.data(), static_cast<DWORD>(image.size()));
        const size_t padded = (image.size() + kXmodemBlock - 1) / kXmodemBlock * kXmodemBlock;
        result = sent >= 0 && static_cast<size_t>(sent) == padded ? 1 : 0;
    }
    m_pPort->SuspendRx();
    return result;
}
