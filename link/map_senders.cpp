// The root's page senders: the work maps of a firmware package streamed page by page to the
// flash kernel, written and verified, for the processor's flash and the external flash.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "firmware/boot_texts.h"
#include "firmware/firmware_header.h"
#include "link/instrument.h"
#include "link/map_walk.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/base/upgrade_work_folder.h"
#include "platform/base/wait_cursor.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

using namespace boot_texts;

constexpr BYTE kAck = 0x06;
constexpr BYTE kPageCommand = 'P';
constexpr BYTE kVerifyCommand = 'V';
constexpr BYTE kEndCommand = 'X';
constexpr int kPageSends = 5;
constexpr int kExternalVerifyTries = 2;
constexpr size_t kMaxMapLine = 1023;
constexpr size_t kAddressDigits = 8;

int HexDigit(char c) {
    const uint8_t value = HexDigitValue(c);
    return value > 15 ? -1 : value;
}

// FALSE for a line too short for its page or with a character that is not a hex digit.
bool ParsePage(const std::string& line, WORD pageSize, MapPage& page) {
    if (line.size() < 1 + kAddressDigits + 2 * size_t{pageSize}) return false;
    DWORD address = 0;
    for (size_t i = 1; i <= kAddressDigits; ++i) {
        const int d = HexDigit(line[i]);
        if (d < 0) return false;
        address = address << 4 | static_cast<DWORD>(d);
    }
    page.address = address;
    page.blank = true;
    page.frame.SetSize(0);
    page.frame.Add(kPageCommand);
    for (int shift = 24; shift >= 0; shift -= 8) page.frame.Add(static_cast<BYTE>(address >> shift));
    for (size_t k = 0; k < pageSize; ++k) {
        const int high = HexDigit(line[1 + kAddressDigits + 2 * k]);
        const int low = HexDigit(line[2 + kAddressDigits + 2 * k]);
        if (high < 0 || low < 0) return false;
        const BYTE b = static_cast<BYTE>(high << 4 | low);
        if (b != 0xFF) page.blank = false;
        page.frame.Add(b);
    }
    for (size_t k = 0; k < size_t{pageSize} + 5; ++k) page.frame.Add(0);
    return true;
}

// A pass of pages over the line: while it runs, an answer read before its frame can have reached
// the meter is dropped (it answered an earlier frame), and that byte, or one found waiting before
// a frame, where no answer was due, is a line fault: the answers the pass took cannot be trusted.
// Counting starts once the pass is open.
class CPagePassLine {
public:
    explicit CPagePassLine(CInstrument& instrument)
        : m_instrument(instrument), m_wasJudging(instrument.m_bAnswersAfterWire) {
        m_instrument.m_bAnswersAfterWire = TRUE;
    }
    ~CPagePassLine() { m_instrument.m_bAnswersAfterWire = m_wasJudging; }
    CPagePassLine(const CPagePassLine&) = delete;
    CPagePassLine& operator=(const CPagePassLine&) = delete;

    void Opened() { m_strays = m_instrument.m_dwStrayBytes; }
    bool Faulted() const { return m_instrument.m_dwStrayBytes != m_strays; }
    // Nothing waits that no frame asked for, now or before: checked before each frame (no frame
    // goes after a fault) and once the pass's end was acknowledged (nothing came behind it).
    bool Clear() { return m_instrument.TakeStrayBytes() == m_strays; }

private:
    CInstrument& m_instrument;
    const BOOL m_wasJudging;
    DWORD m_strays = 0;
};

std::unique_ptr<CByteArray> Copy(const CByteArray& bytes) {
    auto copy = std::make_unique<CByteArray>();
    copy->Copy(bytes);
    return copy;
}

// A page's frame, sent up to five times while the line stays clear: after each refusal
// `announce` puts the kernel back in its mode (FALSE from it sets the skip flag, and the next send
// is skipped). TRUE once the frame was acknowledged, with one progress step.
template <typename Announce>
bool SendPageFrame(CInstrument& instrument, CPagePassLine& line, const MapPage& page, int& skip,
                   const Announce& announce) {
    for (int i = 0; i < kPageSends && line.Clear(); ++i) {
        const BYTE ack = kAck;
        if (instrument.SendAndWaitAck(Copy(page.frame).release(), &ack, skip) && !line.Faulted()) {
            if (instrument.m_pUpgradeProgress) instrument.m_pUpgradeProgress->Step();
            return true;
        }
        if (line.Faulted()) break;
        skip = announce() ? 0 : 1;
    }
    return false;
}

}  // namespace

MapWalk WalkMap(const char* mapName, UINT openErrorId, WORD pageSize, const std::function<bool(MapPage&)>& send,
                const std::function<void()>& atEnd, const std::function<bool()>& opened) {
    CFileInStream map(UpgradeWorkFilePath(mapName));
    if (!map) {
        AfxMessageBox(openErrorId, MB_OK | MB_ICONEXCLAMATION);
        return MapWalk::Failed;
    }
    if (opened && !opened()) return MapWalk::Stopped;
    std::string line;
    MapPage page;
    while (std::getline(map, line)) {
        if (line.size() > kMaxMapLine) line.resize(kMaxMapLine);
        if (line.empty()) continue;
        if (line[0] == 'X') {
            atEnd();
            return MapWalk::Ended;
        }
        if (line[0] != 'P') continue;
        if (!ParsePage(line, pageSize, page)) {
            AfxMessageBox(openErrorId, MB_OK | MB_ICONEXCLAMATION);
            return MapWalk::Failed;
        }
        if (!send(page)) return MapWalk::Stopped;
    }
    return MapWalk::Unended;
}

// The root's senders tell every failure of their passes themselves.
BOOL CInstrument::ReportsFlashOutcome() { return TRUE; }

BOOL CInstrument::WritesExternalFlash() { return TRUE; }

void CInstrument::ReportPassFailure(UINT messageId) {
    // A line that went has closed the port and said so: one event, one message.
    if (m_pPort && !m_pPort->IsOpen()) return;
    AfxMessageBox(messageId, MB_OK | MB_ICONEXCLAMATION);
}

int CInstrument::ProgramFlashImages() {
    CWaitCursor wait;
    CPagePassLine line(*this);
    if (!BootBeginWrite(1)) {
        AfxMessageBox(IDS_MICRO_WRITE_REFUSED, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    line.Opened();
    if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_PROGRAMMING_MICRO_FLASH, m_dwProgramDataPages);
    int skip = 0;
    BOOL result = FALSE;
    const auto send = [&](MapPage& page) {
        if (page.blank) return true;
        if (SendPageFrame(*this, line, page, skip, [&] { return SendByteAndWait(kPageCommand, kAck); })) return true;
        ReportPassFailure(IDS_MICRO_UPGRADING_FAILURE);
        return false;
    };
    const MapWalk walk = WalkMap("Program.map", IDS_PROGRAM_MAP_ERROR, m_wFlashPageSize, send, [&] {
        result = line.Clear() && SendByteAndWait(kEndCommand, kAck, skip) && line.Clear();
    });
    // The kernel that did not take the end, or a map that never reached it, leaves the pass
    // unfinished however many pages were acknowledged.
    if (!result && (walk == MapWalk::Ended || walk == MapWalk::Unended)) ReportPassFailure(IDS_MICRO_UPGRADING_FAILURE);
    return result ? 1 : 0;
}

int CInstrument::SendProgramMap() {
    CWaitCursor wait;
    CPagePassLine line(*this);
    // A byte no frame asked for puts the pass's answers in doubt: one that was taken may have been
    // a copy of an earlier answer, and the meter's own refusal the byte that came too soon or too
    // late. Comparing pages changes nothing in the flash, so such a pass is run once more from its
    // start, as long as the kernel has not taken its end; a pass in doubt again fails.
    enum class End { Verified, Failed, InDoubt };
    const auto runPass = [&](bool mayRunAgain) {
        if (!BootBeginVerify(1)) {
            AfxMessageBox(IDS_MICRO_VERIFY_REFUSED, MB_OK | MB_ICONEXCLAMATION);
            return End::Failed;
        }
        line.Opened();
        if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_VERIFYING_MICRO_FLASH, m_dwProgramDataPages);
        // These models verify their first page last, just before the end.
        const bool firstPageLast = m_nModelCode == 13 || m_nModelCode == 4;
        std::optional<CByteArray> setAside;
        int skip = 0;
        BOOL result = FALSE;
        bool inDoubt = false;
        const auto send = [&](MapPage& page) {
            if (firstPageLast && !setAside) {
                setAside.emplace();
                setAside->Copy(page.frame);
                return true;
            }
            if (SendPageFrame(*this, line, page, skip, [&] { return SendByteAndWait(kVerifyCommand, kAck); }))
                return true;
            if (mayRunAgain && line.Faulted()) {
                inDoubt = true;
                return false;
            }
            ReportPassFailure(IDS_MICRO_VERIFY_FAILURE);
            return false;
        };
        const MapWalk walk = WalkMap("Program.map", IDS_PROGRAM_MAP_ERROR, m_wFlashPageSize, send, [&] {
            result = line.Clear();
            if (result && setAside) {
                const BYTE ack = kAck;
                result = SendAndWaitAck(Copy(*setAside).release(), &ack, skip) && line.Clear();
            }
            if (!result) {
                // The end not sent: the kernel is still comparing.
                inDoubt = mayRunAgain && line.Faulted();
                return;
            }
            // Once the end is taken the kernel leaves the pass: it cannot be run again.
            result = SendByteAndWait(kEndCommand, kAck, skip);
            if (result) result = line.Clear();
        });
        if (inDoubt) return End::InDoubt;
        // The set-aside page or the end not acknowledged, or no end in the map: not verified.
        if (!result && (walk == MapWalk::Ended || walk == MapWalk::Unended)) ReportPassFailure(IDS_MICRO_VERIFY_FAILURE);
        return result ? End::Verified : End::Failed;
    };
    End end = runPass(true);
    if (end == End::InDoubt) end = runPass(false);
    return end == End::Verified ? 1 : 0;
}

int CInstrument::SendProgExtMapA() {
    CWaitCursor wait;
    if (!BootBeginWrite(0)) return 0;
    if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_PROGRAMMING_EXTERNAL_FLASH, m_dwExternalDataPages);
    int lastFailed = 0;
    int result = 0;
    const auto send = [&](MapPage& page) {
        if (page.blank) return true;
        for (int i = 0; i < kPageSends; ++i) {
            if (CheckExternalFlash(page.frame)) {
                lastFailed = 0;
                if (m_pUpgradeProgress) m_pUpgradeProgress->Step();
                return true;
            }
            lastFailed = 1;
        }
        AfxMessageBox(IDS_EXTERNAL_UPGRADING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
        return false;
    };
    WalkMap("Prog_ext.map", IDS_PROG_EXT_MAP_ERROR, m_wFlashPageSize, send,
            [&] { result = BootEndWrite(lastFailed); });
    return result ? 1 : 0;
}

int CInstrument::SendProgExtMapB() {
    if (m_dwExternalFlashStart >= m_dwExternalFlashEnd) return 1;
    CWaitCursor wait;
    if (!BootBeginVerify(0)) return 0;
    if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_VERIFYING_EXTERNAL_FLASH, m_dwExternalDataPages);
    int skip = 0;
    int lastFailed = 0;
    int result = 0;
    const auto send = [&](MapPage& page) {
        if (page.address < m_dwExternalFlashStart || page.blank) return true;
        for (int i = 0; i < kExternalVerifyTries; ++i) {
            if (VerifyExternalFlash(page.frame, skip)) {
                lastFailed = 0;
                if (m_pUpgradeProgress) m_pUpgradeProgress->Step();
                return true;
            }
            lastFailed = 1;
            if (!BootBeginVerify(0)) return false;
            skip = 1;
        }
        AfxMessageBox(page.address > m_dwInternalFlashSize ? IDS_EXTERNAL_VERIFY_FAILURE : IDS_MICRO_VERIFY_FAILURE,
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    };
    WalkMap("Prog_ext.map", IDS_PROG_EXT_MAP_ERROR, m_wFlashPageSize, send,
            [&] { result = BootEndVerify(lastFailed); });
    return result ? 1 : 0;
}
