// The ZK9K's table transfers: the status byte and the keys that bring the meter to a table's
// screen, the slow write that sends a table one acknowledged byte at a time, the verified table
// writers, the resets written with 'j', and the erases of files and of the standard-plan memory.
#include <algorithm>
#include <iterator>
#include <memory>

#include "instruments/earlier/control_byte_engine.h"
#include "instruments/earlier/zk9k_instrument.h"
#include "platform/base/wait_cursor.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/base/messagebox.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr BYTE kStatusLetter = 'm';
constexpr BYTE kSLetter = 's';
constexpr BYTE kLastS = 99;
constexpr BYTE kSlowWriteLetter = '|';
constexpr BYTE kEraseFileCode = 0x83;
constexpr BYTE kComma = ',';
constexpr int kSharedWindowKind = 500;  // the slow write steps the instrument's shared window
constexpr size_t kStatusAt = 6;         // 08 06 06 06 06 13, then the status byte
constexpr BYTE kHeadAccepted[] = {kCbStart, kCbAck, kCbAck, kCbAck, kCbAck, kCbMarker, kCbEnd};
constexpr size_t kHeadAnswer = std::size(kHeadAccepted);
constexpr BYTE kByteAck = 0x06;
constexpr BYTE kByteAckAlt = 0x08;
constexpr BYTE kLastByteAnswer = 0x13;
constexpr WORD kHeadTimeoutMs = 4000;
constexpr WORD kByteTimeoutMs = 3000;
constexpr WORD kKeyPauseMs = 150;
constexpr WORD kSettleMs = 1000;
constexpr WORD kHCommandPauseMs = 500;
constexpr WORD kStandardPlanArea = 29;
constexpr WORD kStandardMemorySize = 40000;
constexpr WORD kWaitingConnectionId = 21456;  // "Waiting connection"

constexpr BYTE kTableKey = 3;
constexpr BYTE kAnalogDigitalKey = 9;
constexpr BYTE kTvSatKey = 16;
constexpr BYTE kTableScreen = 1;  // the status's low nibble on the table screen
constexpr BYTE kAnalogBit = 0x10;
constexpr BYTE kLastTvHigh = 2;   // high nibble: up to this TV, above it SAT

constexpr char kDownloadText[] = "Download TV/SAT AN/DIG Plan";
constexpr char kDeletingTitle[] = "Deleting Selected File... Wait";
constexpr char kWritingTitle[] = "Writing selected file... Wait";
constexpr char kVerifyingTitle[] = "Verifying loaded plan...";
constexpr char kVerificationFail[] = "Verification Fail!";

// A table mode: the screen the keys bring the meter to, and the pauses before the two checks.
struct TableMode {
    bool analog;
    bool sat;
    WORD firstWaitMs;
    WORD secondWaitMs;
};
constexpr TableMode kModes[] = {
    {.analog = true, .sat = false, .firstWaitMs = 150, .secondWaitMs = 150},   // TV analog
    {.analog = false, .sat = false, .firstWaitMs = 250, .secondWaitMs = 350},  // TV digital
    {.analog = true, .sat = true, .firstWaitMs = 150, .secondWaitMs = 150},    // SAT analog
    {.analog = false, .sat = true, .firstWaitMs = 250, .secondWaitMs = 150},   // SAT digital
};

// The modes that follow mode 0 and 's' before a TV table is written: the meter must have shown
// both TV tables and then left them for the write to take.
constexpr BYTE kTvAnalogSequence[] = {0, 1, 0, 1, 2};
constexpr BYTE kTvDigitalSequence[] = {1, 0, 1, 0, 2};
constexpr int kSelectionSteps = 150;
constexpr int kStartSteps = 100;

// Progress ranges of the verified writers.
constexpr int kTvAnalogVerifiedRange = 5380;
constexpr int kTableVerifiedRange = 3840;
constexpr int kSatDigitalVerifiedRange = 4480;
constexpr int kTvHeaderRange = 7620;

// The reset contents: free records (0xFF) after a first record where the table needs one. The
// SAT records carry 950000 kHz and 9750 in their frequency fields.
constexpr BYTE kSatAnalogFirst[] = {0x00, 0x00, 0x00, 0x0E, 0x7E, 0xF0, 0x26, 0x16, 0x00, 0x01, 0x00, 0x00};
constexpr BYTE kSatDigitalFirst[] = {0x00, 0x00, 0x00, 0x0E, 0x7E, 0xF0, 0x26, 0x16,
                                     0x00, 0x9F, 0x6B, 0x6C, 0x00, 0x2C};
constexpr std::span<const BYTE> kResetFirst[CInstrument_ZK9K::kTables] = {{}, {}, kSatAnalogFirst, kSatDigitalFirst};

BYTE High(WORD value) { return static_cast<BYTE>(value >> 8); }
BYTE Low(WORD value) { return static_cast<BYTE>(value & 0xFF); }

void Steps(CProgressDlg* progress, int steps) {
    if (!progress) return;
    for (int i = 0; i < steps; ++i) progress->Step();
}

// The own window of a table writer, the instrument's shared one while it lives.
class CSharedWindow {
public:
    CSharedWindow(CInstrument& instrument, const char* title) : m_instrument(instrument) {
        m_window.Show(title);
        m_window.SetText(title);
        m_instrument.m_pProgress = &m_window;
    }
    ~CSharedWindow() {
        m_window.Close();
        m_instrument.m_pProgress = nullptr;
    }
    CProgressDlg* operator->() { return &m_window; }
    CProgressDlg* Get() { return &m_window; }

private:
    CInstrument& m_instrument;
    CProgressDlg m_window;
};

}  // namespace

// ---- status, keys and letters --------------------------------------------------------------------

int CInstrument_ZK9K::ReadStatusByte(BYTE* status) {
    std::unique_ptr<CByteArray> answer = Exchange(kStatusLetter, {}, kAnswerUntilEnd, kStatusLetter, true);
    if (!answer || answer->GetSize() < static_cast<INT_PTR>(kHeadAnswer)) return 0;
    if (status) *status = answer->GetAt(kStatusAt);
    return 1;
}

int CInstrument_ZK9K::SelectTableMode(BYTE mode) {
    WaitMs(kKeyPauseMs);
    if (mode >= std::size(kModes)) return 0;
    const TableMode& wanted = kModes[mode];
    const auto press = [this](BYTE key) {
        const int pressed = SendKey(key);
        WaitMs(kKeyPauseMs);
        return pressed;
    };
    BYTE status = 0;
    int result = press(kTableKey);
    if (result) result = ReadStatusByte(&status);
    if (result && (status & 0x0F) != kTableScreen) {
        WaitMs(kKeyPauseMs);
        result = press(kTableKey);
    }
    if (result) {
        WaitMs(wanted.firstWaitMs);
        result = ReadStatusByte(&status);
        if (result && ((status & kAnalogBit) != 0) != wanted.analog) result = press(kAnalogDigitalKey);
    }
    if (result) {
        WaitMs(wanted.secondWaitMs);
        result = ReadStatusByte(&status);
        if (result && ((status >> 4) > kLastTvHigh) != wanted.sat) result = press(kTvSatKey);
    }
    return result;
}

int CInstrument_ZK9K::SendLetterCommand(BYTE letter) {
    if (letter != kSLetter) return Exchange(letter, {}, kAnswerUntilEnd) ? 1 : 0;
    for (BYTE i = 1; i <= kLastS; ++i)
        if (!Exchange(letter, {i}, kAnswerUntilEnd)) return 0;
    return 1;
}

// ---- the slow write --------------------------------------------------------------------------------

CByteArray* CInstrument_ZK9K::TransactSlowWrite(CByteArray* frame, WORD length, int showProgress, int kind) {
    std::unique_ptr<CByteArray> owned(frame);
    if (!owned || owned->GetSize() < 6 || !m_pPort || m_bLineHeld) return nullptr;
    CbProgressWindow own;
    CProgressDlg* progress = nullptr;
    if (showProgress && kind != kSharedWindowKind) {
        own.reset(new CProgressDlg());
        if (kind == kSlowWriteLetter)
            own->Show(kWritingTitle);
        else
            own->Show(kWaitingConnectionId);
        own->SetRange(length == kAnswerUntilEnd ? 0x7FFF : length);
        progress = own.get();
    } else if (kind == kSharedWindowKind) {
        progress = m_pProgress;
    }

    const std::vector<BYTE>& bytes = owned->vec();
    const auto fail = [this]() -> CByteArray* {
        m_bExchangeExpired = 1;
        return nullptr;
    };
    m_bExchangeExpired = 0;
    m_bAnswerComplete = 0;

    // The head, answered 08 06 06 06 06 13 11 and nothing else. A head not answered so (silence,
    // a refusal) may still have reached the meter, which then counts every byte that follows as
    // the table's: nothing more goes out on this link, the table's data least of all.
    std::vector<BYTE> headAnswer;
    const auto refused = [this, &fail, &headAnswer]() -> CByteArray* {
        m_bLineHeld = true;
        m_bLastHeard = !headAnswer.empty();
        return fail();
    };
    auto head = std::make_unique<CByteArray>();
    head->vec().assign(bytes.begin(), bytes.begin() + 6);
    m_pPort->Write(std::move(head));
    const uint64_t headDeadline =
        GetClock().NowMs() + kHeadTimeoutMs + (length == kAnswerUntilEnd ? 0 : length / 2);
    while (headAnswer.size() < kHeadAnswer) {
        std::unique_ptr<CByteArray> chunk = NextChunkBefore(*m_pPort, headDeadline);
        if (!chunk) return refused();
        headAnswer.insert(headAnswer.end(), chunk->vec().begin(), chunk->vec().end());
    }
    if (!std::equal(std::begin(kHeadAccepted), std::end(kHeadAccepted), headAnswer.begin())) return refused();

    // The data: each byte alone, acknowledged by a chunk of one 06 (or 08); the last one by a
    // chunk opening with 13 once as many bytes came as were sent. A table that did not end so
    // leaves the meter's count unknown: it may still be counting the table's bytes and would
    // take the bytes of any later frame for them, so the line is held as after a head.
    const auto unfinished = [this, &fail]() -> CByteArray* {
        m_bLineHeld = true;
        return fail();
    };
    const size_t dataBytes = bytes.size() - 6;
    size_t received = 0;
    bool ended = false;
    for (size_t i = 6; i < bytes.size() && !ended; ++i) {
        auto one = std::make_unique<CByteArray>();
        one->Add(bytes[i]);
        m_pPort->Write(std::move(one));
        const uint64_t deadline = GetClock().NowMs() + kByteTimeoutMs;
        m_bLastHeard = false;
        for (;;) {
            std::unique_ptr<CByteArray> chunk = NextChunkBefore(*m_pPort, deadline);
            if (!chunk) return unfinished();
            m_bLastHeard = true;
            received += static_cast<size_t>(chunk->GetSize());
            if (progress) progress->Step();
            if (chunk->GetSize() == 1 && (chunk->GetAt(0) == kByteAck || chunk->GetAt(0) == kByteAckAlt)) break;
            if (chunk->GetSize() > 0 && chunk->GetAt(0) == kLastByteAnswer && received == dataBytes) {
                ended = true;
                break;
            }
        }
    }
    own.reset();
    m_pPort->PopReceived();
    if (!ended) return unfinished();
    m_bAnswerComplete = 1;
    return new CByteArray();
}

int CInstrument_ZK9K::WriteMemorySlow(WORD address, const BYTE* data, WORD length, int kind) {
    m_bLastHeard = false;
    const int written = SlowWrite(address, data, length, kind);
    if (!written && !m_slowWriteFailHeard) m_slowWriteFailHeard = m_bLastHeard;
    return written;
}

int CInstrument_ZK9K::SlowWrite(WORD address, const BYTE* data, WORD length, int kind) {
    if (!m_pPort || (!data && length > 0) || length > 0xFFFF - 6) return 0;
    auto frame = std::make_unique<CByteArray>();
    frame->vec().reserve(6 + size_t{length});
    frame->vec() = {'r', kSlowWriteLetter, High(address), Low(address), High(length), Low(length)};
    frame->vec().insert(frame->vec().end(), data, data + length);
    m_pPort->Purge();
    m_pPort->ResumeRx();
    std::unique_ptr<CByteArray> answer(
        TransactSlowWrite(frame.release(), static_cast<WORD>(length + 6), 1, kind));
    // After a write the receive thread stays running; the next exchange drains the queue.
    if (!answer) {
        m_pPort->SuspendRx();
        return 0;
    }
    return 1;
}

// ---- staging, resets and erases ----------------------------------------------------------------------

int CInstrument_ZK9K::SetPositionState(BYTE kind, WORD position, BYTE state) {
    if (kind >= kTables || position >= m_images[kind].size()) return 0;
    m_images[kind][position] = state;
    m_sorted[kind][position] = state;
    return 1;
}

int CInstrument_ZK9K::WriteResetContent(BYTE kind, CProgressDlg* progress) {
    if (kind >= kTables) return 0;
    const Table& table = kTableRows[kind];
    const WORD address = ReadParameter(table.area);
    // Without the table's place nothing is written (the addresses would wrap round).
    if (address == kNoArea || address + table.size - 1 > 0xFFFF) return 0;
    if (progress) progress->SetRange(table.size);
    std::vector<BYTE> content(table.size, 0xFF);
    std::copy(kResetFirst[kind].begin(), kResetFirst[kind].end(), content.begin());
    int result = 1;
    for (WORD p = 0; p < table.size; ++p) {
        // Every byte is tried, also after one failed.
        if (SendJCommand(static_cast<WORD>(address + p), content[p])) {
            if (progress) progress->Step();
        } else {
            result = 0;
        }
    }
    return result;
}

int CInstrument_ZK9K::WritePlanByKind(BYTE kind) {
    if (kind >= kTables) return 0;
    if (m_pProgress) m_pProgress->SetText(kDownloadText);
    return WriteResetContent(kind, m_pProgress);
}

int CInstrument_ZK9K::EraseMemPlanItem(BYTE file) {
    if (file >= kTables) return 0;
    int result = 0;
    {
        CSharedWindow window(*this, kDeletingTitle);
        result = WriteResetContent(file, window.Get());
        if (result) ReadDirectory();
    }
    SendHomeKey();
    return result;
}

int CInstrument_ZK9K::EraseUnlistedMemPlans(std::span<const BYTE> occupied) {
    const CWaitCursor cursor;
    for (size_t k = 0; k < occupied.size(); ++k) {
        if (occupied[k] != 0) continue;
        if (!WritePlanByKind(static_cast<BYTE>(k))) return 0;
        if (m_pProgress) m_pProgress->StepGlobal();
    }
    return 1;
}

BOOL CInstrument_ZK9K::EraseStandardMemory() {
    const WORD base = ReadParameter(kStandardPlanArea);
    if (base == kNoArea) return FALSE;
    SendHCommand();
    WaitMs(kHCommandPauseMs);
    const int erased = SendGCommand(base, kStandardMemorySize);
    SendHomeKey();
    return erased;
}

BOOL CInstrument_ZK9K::EraseItemByKind(BYTE kind, BYTE position) { return EraseFileByKind(kind, position); }

int CInstrument_ZK9K::EraseFileByKind(BYTE kind, BYTE index) {
    std::unique_ptr<CByteArray> answer = Exchange(kEraseFileCode, {kind, index, kComma, 0}, 1, 0, true);
    if (!answer) return 0;
    return answer->GetSize() == 1 && answer->GetAt(0) == 1 ? 1 : 0;
}

// ---- verified writers ----------------------------------------------------------------------------------

bool CInstrument_ZK9K::SelectForTvWrite(std::span<const BYTE> sequence, CProgressDlg* progress) {
    if (!SelectTableMode(0) || !SendLetterCommand(kSLetter)) return false;
    for (const BYTE mode : sequence) {
        if (!SelectTableMode(mode)) return false;
        Steps(progress, kSelectionSteps);
    }
    return true;
}

bool CInstrument_ZK9K::WriteAndVerify(BYTE kind, WORD address, int slowKind, CProgressDlg* progress, bool stepBytes,
                                      WORD pauseMs) {
    const std::vector<BYTE>& image = m_images[kind];
    const WORD size = static_cast<WORD>(image.size());
    if (!WriteMemorySlow(address, image.data(), size, slowKind)) return false;
    if (pauseMs) {
        Steps(progress, 1);
        WaitMs(pauseMs);
    } else {
        ReadLongParameter();
    }
    if (!ReadMemory(address, size)) return false;
    bool same = true;
    for (WORD p = 0; p < size && same; ++p) {
        same = ReadBuffer()[p] == image[p];
        if (same && stepBytes) Steps(progress, 1);
    }
    FreeReadBuffer();
    return same;
}

bool CInstrument_ZK9K::MemoryHolds(WORD address, std::span<const BYTE> bytes) {
    const bool same = ReadMemory(address, static_cast<DWORD>(bytes.size())) && ReadBuffer().size() >= bytes.size() &&
                      std::equal(bytes.begin(), bytes.end(), ReadBuffer().begin());
    FreeReadBuffer();
    return same;
}

bool CInstrument_ZK9K::ReadTable(BYTE kind, WORD& address, std::vector<BYTE>& bytes) {
    const WORD size = kTableRows[kind].size;
    address = ReadParameter(kTableRows[kind].area);
    const bool read = address != kNoArea && ReadMemory(address, size) && ReadBuffer().size() >= size;
    if (read) bytes.assign(ReadBuffer().begin(), ReadBuffer().begin() + size);
    FreeReadBuffer();
    return read;
}

int CInstrument_ZK9K::WritePlanByKindVerified(BYTE kind, BYTE) {
    if (kind >= kTables) return 0;
    CProgressDlg* progress = m_pProgress;
    if (progress) progress->SetText(kDownloadText);
    if (kind == 0) {
        if (progress) progress->SetRange(kTvAnalogVerifiedRange);
        Steps(progress, kStartSteps);
        // The table is written even when the meter did not reach its screen.
        SelectForTvWrite(kTvAnalogSequence, progress);
    } else if (progress) {
        progress->SetRange(kind == 3 ? kSatDigitalVerifiedRange : kTableVerifiedRange);
    }
    m_slowWriteFailHeard.reset();
    const WORD address = ReadParameter(kTableRows[kind].area);
    // The TV digital table goes after the TV analog one, unprepared, so that the meter leaves the
    // analog table alone; a meter that disturbs it all the same must not pass for written.
    std::vector<BYTE> analogBefore;
    WORD analogAddress = kNoArea;
    bool written = address != kNoArea;
    if (written && kind == 1) written = ReadTable(0, analogAddress, analogBefore);
    written = written && WriteAndVerify(kind, address, kSharedWindowKind, progress, kind <= 2, 0);
    if (written && !analogBefore.empty()) written = MemoryHolds(analogAddress, analogBefore);
    if (address != kNoArea) written = ReadLongParameter() && written;
    if (!written) TellNotWritten();
    return written ? 1 : 0;
}

int CInstrument_ZK9K::WriteMemPlanHeader(BYTE file, BYTE*) {
    if (file >= kTables) return 0;
    const BYTE kind = file;
    m_slowWriteFailHeard.reset();
    const WORD address = ReadParameter(kTableRows[kind].area);
    bool written = address != kNoArea;
    if (kind <= 1) {
        // Writing one TV table disturbs the other: it is saved before and written back after.
        const BYTE other = kind == 0 ? 1 : 0;
        CSharedWindow window(*this, kWritingTitle);
        window->SetRange(kTvHeaderRange);
        Steps(window.Get(), kStartSteps);
        std::vector<BYTE> saved;
        WORD otherAddress = kNoArea;
        written = written && ReadTable(other, otherAddress, saved);
        written = written && SelectForTvWrite(kind == 0 ? std::span<const BYTE>(kTvAnalogSequence)
                                                        : std::span<const BYTE>(kTvDigitalSequence),
                                              window.Get());
        written = written && WriteAndVerify(kind, address, kSharedWindowKind, window.Get(), true, kSettleMs);
        // Not on a held line: a meter still counting the table would take the copy for its bytes.
        if (!saved.empty() && !m_bLineHeld) {
            WriteMemorySlow(otherAddress, saved.data(), static_cast<WORD>(saved.size()), kSharedWindowKind);
            // Writing the copy back may disturb the table just written in its turn: what counts is
            // what both tables hold afterwards.
            written = written && MemoryHolds(address, m_images[kind]) && MemoryHolds(otherAddress, saved);
        }
    } else if (written) {
        const std::vector<BYTE>& image = m_images[kind];
        written = WriteMemorySlow(address, image.data(), static_cast<WORD>(image.size()), kSlowWriteLetter) != 0;
        if (written) {
            CSharedWindow window(*this, kVerifyingTitle);
            window->SetRange(static_cast<int>(image.size()) + 1);
            window->Step();
            WaitMs(kSettleMs);
            written = ReadMemory(address, static_cast<DWORD>(image.size())) != 0;
            for (size_t p = 0; written && p < image.size(); ++p) {
                written = ReadBuffer()[p] == image[p];
                if (written) window->Step();
            }
            FreeReadBuffer();
        }
    }
    SendHomeKey();
    if (!written) TellNotWritten();
    return written ? 1 : 0;
}

void CInstrument_ZK9K::TellNotWritten() {
    if (m_slowWriteFailHeard)
        TellFailedStep(*m_slowWriteFailHeard);
    else
        AfxMessageBox(kVerificationFail, MB_OK);
}
