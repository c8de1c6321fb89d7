// The ZK9 line's boot-mode flash programming: the steps that the interface's classic upgrade
// calls once the root has loaded the kernel. A micro loader and five routines go into the
// instrument's RAM one byte per write, each after the pause the boot loader needs; the routines
// then erase, program and read back the micro flash and the external flash page by page, the
// pages coming from the package's work maps.
#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include "firmware/boot_kernel.h"
#include "firmware/boot_texts.h"
#include "instruments/earlier/zk9_instrument.h"
#include "link/exchange.h"
#include "link/map_walk.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

using namespace boot_texts;

constexpr const char* kRoutineKind = "flash routine";

// Micro synchronisation: 'D' 0x01 (answered 0x40, which decides nothing), the baud code, then
// 0xAA echoed at the new speed.
constexpr BYTE kMicroWake[] = {0x44, 0x01};
constexpr BYTE kMicroWakeAnswer = 0x40;
constexpr BYTE kBootBaudCode = 10;
constexpr WORD kBootBaudRate = 57600;
constexpr WORD kBaudCodeSettleMs = 400;
constexpr WORD kRtsSettleMs = 100;
constexpr BYTE kLoaderSync = 0xAA;
constexpr int kLoaderSyncTries = 5;
constexpr BYTE kSequenceA[] = {0x18, 0x08, 0x08, 0x00, 0x08, 0x00, 0x08, 0x00, 0x08, 0x00, 0x10, 0x00, 0x00, 0x20};
constexpr BYTE kSequenceB[] = {0x1C, 0x18, 0x0A, 0x08, 0x00, 0x08, 0x00, 0x08, 0x00,
                               0x08, 0x00, 0x08, 0x00, 0x10, 0x00, 0x00, 0x20};

// The loader's frames.
constexpr BYTE kRoutineLoad = 0x08;
constexpr BYTE kExternalPrefix = 0x1C;  // the frame is for the external flash's side
constexpr BYTE kBlockErase = 0x03;
constexpr BYTE kBlockErased = '$';
constexpr BYTE kMicroWriteStart[] = {0x62, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
constexpr BYTE kDump = 0x64;
constexpr BYTE kExternalEraseStart[] = {0x1C, 0x16, 0x20, 0x00, 0x00, 0xE0};
constexpr BYTE kExternalErased = '$';
constexpr BYTE kExternalWrite[] = {0x1C, 0x62};
constexpr BYTE kPageTaken = 0x00;  // the instrument's answer to a page it has programmed
constexpr BYTE kNextPage = 0x00;   // ours: the page was taken, the next one may come
constexpr BYTE kExternalVerifyEnd[] = {0x0B, 0x00};

constexpr WORD kPage = 32;
constexpr DWORD kMicroDumpSize = 0x20000;  // the micro write start and the dump announce it
constexpr WORD kReceiveBaseMs = 9000;
constexpr WORD kReceiveWindowMs = 2500;
constexpr int kDumpAckTries = 10;
constexpr int kPageAttempts = 5;
constexpr int kExternalEraseSteps = 7;
constexpr int kExternalEraseWaits = 5;
constexpr WORD kExternalEraseWaitMs = 1250;
constexpr WORD kExternalEraseLastWaitMs = 200;

// The micro flash's erase blocks, in the order they are erased.
struct EraseBlock {
    WORD mask;
    DWORD start;
    DWORD end;
};
constexpr EraseBlock kEraseBlocks[] = {
    {.mask = 0x0001, .start = 0x0, .end = 0x3FF},         {.mask = 0x0002, .start = 0x400, .end = 0x7FF},
    {.mask = 0x0004, .start = 0x800, .end = 0xBFF},       {.mask = 0x0008, .start = 0xC00, .end = 0xFFF},
    {.mask = 0x0010, .start = 0x1000, .end = 0x7FFF},     {.mask = 0x0020, .start = 0x8000, .end = 0xBFFF},
    {.mask = 0x0040, .start = 0xC000, .end = 0xDFFF},     {.mask = 0x0080, .start = 0xE000, .end = 0xFFFF},
    {.mask = 0x0100, .start = 0x10000, .end = 0x17FFF},   {.mask = 0x0200, .start = 0x18000, .end = 0x1FFFF},
};

void Add24(CByteArray& bytes, DWORD value) {
    for (int shift = 16; shift >= 0; shift -= 8) bytes.Add(static_cast<BYTE>(value >> shift));
}

CByteArray Bytes(std::initializer_list<BYTE> head) {
    CByteArray bytes;
    for (BYTE b : head) bytes.Add(b);
    return bytes;
}

const BYTE* PageData(const MapPage& page) { return page.frame.GetData() + kMapPageDataAt; }

}  // namespace

const BootKernelFile CInstrument_ZK9::kRoutineFiles[kRoutines] = {
    {"zk9_micro_loader.routine", 1526, kRoutineKind},   {"zk9_micro_erase.routine", 518, kRoutineKind},
    {"zk9_micro_program.routine", 718, kRoutineKind},   {"zk9_flash_read.routine", 142, kRoutineKind},
    {"zk9_external_erase.routine", 940, kRoutineKind},  {"zk9_external_program.routine", 622, kRoutineKind},
};

// ---- the routines -----------------------------------------------------------------------------

BOOL CInstrument_ZK9::ReadUpgradeRoutines() {
    // Read afresh for every upgrade: the user may have installed other files since the last one.
    for (std::vector<BYTE>& routine : m_routines) routine.clear();
    for (int routine = 0; routine < kRoutines; ++routine)
        if (!RoutineBytes(static_cast<Routine>(routine))) return FALSE;
    return TRUE;
}

const std::vector<BYTE>* CInstrument_ZK9::RoutineBytes(Routine routine) {
    std::vector<BYTE>& bytes = m_routines[routine];
    if (bytes.empty()) {
        CString message;
        if (!ReadBootKernel(kRoutineFiles[routine], bytes, message)) {
            bytes.clear();
            AfxMessageBox(message, MB_OK | MB_ICONEXCLAMATION);
            return nullptr;
        }
    }
    return &bytes;
}

BOOL CInstrument_ZK9::LoadRoutine(Routine routine, bool external) {
    const std::vector<BYTE>* bytes = RoutineBytes(routine);
    if (!bytes) return FALSE;
    if (external && !SendToLoader(&kExternalPrefix, 1)) return FALSE;
    return BootSendData(bytes->data(), static_cast<WORD>(bytes->size()));
}

// ---- bytes to the loader and back --------------------------------------------------------------

// What the loader sent beyond a receive's count answered what came before: once the program
// sends again it is stale.
BOOL CInstrument_ZK9::SendToLoader(const BYTE* bytes, size_t count) {
    m_bootPending.clear();
    return SendBytesSlow(bytes, count);
}

BOOL CInstrument_ZK9::WriteNow(std::initializer_list<BYTE> bytes) {
    m_bootPending.clear();
    if (!m_pPort) return FALSE;
    auto write = std::make_unique<CByteArray>();
    for (BYTE b : bytes) write->Add(b);
    return m_pPort->Write(std::move(write));
}

BOOL CInstrument_ZK9::SendAndExpect(const CByteArray& frame, BYTE answer) {
    m_bootPending.clear();
    return SendBytesSlowAndWait(frame, &answer, 0);
}

// ---- the line's own boot operations ----------------------------------------------------------

int CInstrument_ZK9::BootSequenceA() { return SendToLoader(kSequenceA, sizeof kSequenceA); }

int CInstrument_ZK9::BootSequenceB() { return SendToLoader(kSequenceB, sizeof kSequenceB); }

int CInstrument_ZK9::BootSendData(const BYTE* bytes, WORD length) {
    const BYTE head[] = {kRoutineLoad, static_cast<BYTE>(length >> 8), static_cast<BYTE>(length), kRoutineLoad, 0x00};
    return SendToLoader(head, sizeof head) && SendToLoader(bytes, length);
}

CByteArray* CInstrument_ZK9::BootReceive(WORD count) {
    if (!m_pPort) return nullptr;
    auto answer = std::make_unique<CByteArray>();
    answer->SetSize(count);
    // Bytes that came beyond the last receive's count, in the same read, come first: the loader
    // may send its acknowledgement and the first page at once, and a USB-serial bridge or a
    // pseudo-terminal hands them over together.
    INT_PTR got = 0;
    const auto take = [&](const BYTE* bytes, size_t size) {
        size_t used = 0;
        for (; used < size && got < count; ++used) answer->SetAt(got++, bytes[used]);
        m_bootPending.insert(m_bootPending.end(), bytes + used, bytes + size);
    };
    std::vector<BYTE> pending;
    pending.swap(m_bootPending);
    take(pending.data(), pending.size());
    if (got == count) return answer.release();
    StartTimerThread(static_cast<WORD>(count / 2 + kReceiveBaseMs), &m_bExchangeExpired);
    for (;;) {
        StartTimer2Thread(kReceiveWindowMs, &m_bWaitExpired);
        while (got < count && !m_bWaitExpired.load()) {
            if (std::unique_ptr<CByteArray> chunk = m_pPort->PopReceived()) {
                take(chunk->GetData(), static_cast<size_t>(chunk->GetSize()));
                continue;
            }
            // A port that can no longer receive would end every wait at once.
            if (!m_pPort->CanReceive()) break;
            m_pPort->WaitReceived(kAckPollSliceMs);
        }
        if (got > 0) return answer.release();
        if (m_bExchangeExpired.load() || !m_pPort->CanReceive()) return nullptr;
    }
}

int CInstrument_ZK9::BootCommandD(DWORD size, DWORD address) {
    CByteArray frame = Bytes({kDump});
    Add24(frame, size);
    Add24(frame, address);
    return SendToLoader(frame.GetData(), static_cast<size_t>(frame.GetSize()));
}

BOOL CInstrument_ZK9::ReceivePageEqual(const BYTE* page) {
    std::unique_ptr<CByteArray> got(BootReceive(kPage));
    return got && std::equal(page, page + kPage, got->GetData());
}

// ---- the interface's upgrade steps -------------------------------------------------------------

int CInstrument_ZK9::SyncInstrumentBoot() { return TRUE; }

int CInstrument_ZK9::RestartAfterMicroFlash() { return TRUE; }

int CInstrument_ZK9::SyncMicroBoot() {
    if (m_wBootBaudRate == kDefaultBootBaudRate) return TRUE;
    const std::vector<BYTE>* loader = RoutineBytes(kMicroLoader);
    if (!m_pPort || !loader) return FALSE;
    auto wake = std::make_unique<CByteArray>();
    for (BYTE b : kMicroWake) wake->Add(b);
    SendAndWaitAck(wake.release(), &kMicroWakeAnswer, 0);
    m_byBootBaudCode = kBootBaudCode;
    WriteNow({m_byBootBaudCode});
    WaitMs(kBaudCodeSettleMs);
    m_wBootBaudRate = kBootBaudRate;
    m_pPort->ChangeBaudRate(m_wBootBaudRate);
    m_pPort->SetRts(TRUE);
    WaitMs(kRtsSettleMs);
    BOOL synced = FALSE;
    for (int i = 0; i < kLoaderSyncTries && !synced; ++i) {
        auto sync = std::make_unique<CByteArray>();
        sync->Add(kLoaderSync);
        synced = SendAndWaitAck(sync.release(), &kLoaderSync, 0);
    }
    if (!synced) return FALSE;
    const WORD length = static_cast<WORD>(loader->size());
    return WriteNow({static_cast<BYTE>(length >> 8), static_cast<BYTE>(length)}) &&
           SendToLoader(loader->data(), loader->size()) && BootSequenceA() && BootSequenceB();
}

BOOL CInstrument_ZK9::UpgradeMpegDecoder() { return EraseMicroFlash(); }

int CInstrument_ZK9::ProgramFlashImages() { return ProgramMicroFlash(); }

int CInstrument_ZK9::SendProgramMap() { return VerifyMicroFlash(); }

int CInstrument_ZK9::SendProgExtMapA() { return ProgramExternalFlash(); }

int CInstrument_ZK9::SendProgExtMapB() { return VerifyExternalFlashMap(); }

int CInstrument_ZK9::BootBeginWrite(int) {
    return LoadRoutine(kMicroProgram) && SendToLoader(kMicroWriteStart, sizeof kMicroWriteStart);
}

// ---- micro flash -------------------------------------------------------------------------------

int CInstrument_ZK9::EraseMicroFlash() {
    if (!RoutineBytes(kMicroErase)) return FALSE;
    BOOL erased = LoadRoutine(kMicroErase);
    if (m_pUpgradeProgress) m_pUpgradeProgress->Step();
    for (const EraseBlock& block : kEraseBlocks) {
        if (!erased) break;
        CByteArray frame = Bytes({kBlockErase});
        Add24(frame, block.start);
        Add24(frame, block.end);
        frame.Add(static_cast<BYTE>(block.mask >> 8));
        frame.Add(static_cast<BYTE>(block.mask));
        erased = SendAndExpect(frame, kBlockErased);
        if (erased && m_pUpgradeProgress) m_pUpgradeProgress->Step();
    }
    // A block left unerased ends the upgrade: the user is told, not left without a word.
    if (!erased) AfxMessageBox(IDS_MICRO_ERASING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    return erased;
}

int CInstrument_ZK9::ProgramMicroFlash() {
    CWaitCursor wait;
    const auto opened = [&] {
        if (!RoutineBytes(kMicroProgram)) return false;
        if (!BootBeginWrite(1)) {
            AfxMessageBox(IDS_MICRO_WRITE_REFUSED, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_PROGRAMMING_MICRO_FLASH, m_wProgramPageCount);
        return true;
    };
    // Every page goes, erased ones too: the routine takes the flash's pages in order, and the
    // address field is not sent.
    return WalkWholeMicroFlash(opened, [&](const BYTE* bytes) {
        CByteArray data;
        data.SetSize(kPage);
        std::copy(bytes, bytes + kPage, data.GetData());
        if (!SendAndExpect(data, kPageTaken)) {
            AfxMessageBox(IDS_MICRO_UPGRADING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        WriteNow({kNextPage});
        return true;
    });
}

int CInstrument_ZK9::VerifyMicroFlash() {
    CWaitCursor wait;
    const auto opened = [&] {
        if (!RoutineBytes(kFlashRead)) return false;
        const BOOL sent = LoadRoutine(kFlashRead) && BootCommandD(kMicroDumpSize, 0);
        // Any byte acknowledges the dump; the pages follow it.
        std::unique_ptr<CByteArray> acknowledged;
        for (int i = 0; sent && i < kDumpAckTries && !acknowledged; ++i) acknowledged.reset(BootReceive(1));
        if (!acknowledged) {
            AfxMessageBox(IDS_MICRO_VERIFY_REFUSED, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_VERIFYING_MICRO_FLASH, m_wProgramPageCount);
        return true;
    };
    // The instrument sends the next page once told that this one was taken; a page that differs
    // is waited for again, nothing sent.
    return WalkWholeMicroFlash(opened, [&](const BYTE* bytes) {
        for (int attempt = 0; attempt < kPageAttempts; ++attempt) {
            if (!ReceivePageEqual(bytes)) continue;
            WriteNow({kNextPage});
            return true;
        }
        AfxMessageBox(IDS_MICRO_UPGRADING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
        return false;
    });
}

BOOL CInstrument_ZK9::WalkWholeMicroFlash(const std::function<bool()>& opened,
                                          const std::function<bool(const BYTE* page)>& take) {
    DWORD taken = 0;
    BOOL result = FALSE;
    const auto mapPage = [&](MapPage& page) {
        if (!take(PageData(page))) return false;
        ++taken;
        if (m_pUpgradeProgress) m_pUpgradeProgress->Step();
        return true;
    };
    // Both routines were told the whole micro flash and go on until they have had all of it: after
    // a short image, erased pages, or the next routine's frame would be taken as a page (or a page
    // of the dump left for that routine's answer).
    const auto rest = [&] {
        const std::vector<BYTE> erased(kPage, 0xFF);
        bool went = true;
        for (; went && taken < kMicroDumpSize / kPage; ++taken) went = take(erased.data());
        result = went ? TRUE : FALSE;
    };
    WalkMap("Program.map", IDS_PROGRAM_MAP_ERROR, kPage, mapPage, rest, opened);
    return result;
}

// ---- external flash ----------------------------------------------------------------------------

int CInstrument_ZK9::EraseExternalFlash() {
    if (!RoutineBytes(kExternalErase)) return FALSE;
    CWaitCursor wait;
    if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_ERASING_EXTERNAL_FLASH, kExternalEraseSteps);
    BOOL sent = LoadRoutine(kExternalErase, true);
    if (m_pUpgradeProgress) m_pUpgradeProgress->Step();
    sent = sent && SendToLoader(kExternalEraseStart, sizeof kExternalEraseStart);
    for (int i = 0; sent && i < kExternalEraseWaits; ++i) {
        if (m_pUpgradeProgress) m_pUpgradeProgress->Step();
        WaitMs(kExternalEraseWaitMs);
    }
    if (sent) {
        if (m_pUpgradeProgress) m_pUpgradeProgress->Step();
        WaitMs(kExternalEraseLastWaitMs);
    }
    std::unique_ptr<CByteArray> answer(sent ? BootReceive(1) : nullptr);
    if (answer && answer->GetAt(0) == kExternalErased) return TRUE;
    // Silence fails the erase as a wrong answer does, and says so.
    AfxMessageBox(IDS_EXTERNAL_ERASING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
    return FALSE;
}

int CInstrument_ZK9::ProgramExternalFlash() {
    CWaitCursor wait;
    BOOL result = FALSE;
    const auto opened = [&] {
        if (!RoutineBytes(kExternalProgram)) return false;
        if (!LoadRoutine(kExternalProgram, true)) {
            AfxMessageBox(IDS_EXTERNAL_UPGRADING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        if (m_pUpgradeProgress)
            m_pUpgradeProgress->SetFunction(IDS_PROGRAMMING_EXTERNAL_FLASH, m_wMapPageCount - m_wProgramPageCount);
        return true;
    };
    const auto send = [&](MapPage& page) {
        if (page.blank) return true;
        CByteArray frame = Bytes({kExternalWrite[0], kExternalWrite[1]});
        Add24(frame, kPage);
        Add24(frame, page.address);
        for (const BYTE* b = PageData(page); b < PageData(page) + kPage; ++b) frame.Add(*b);
        if (!SendAndExpect(frame, kPageTaken)) {
            AfxMessageBox(IDS_EXTERNAL_UPGRADING_FAILURE, MB_OK | MB_ICONEXCLAMATION);
            return false;
        }
        WriteNow({kNextPage});
        if (m_pUpgradeProgress) m_pUpgradeProgress->Step();
        // The routine's word after the page tells nothing we act on.
        std::unique_ptr<CByteArray> discarded(BootReceive(1));
        return true;
    };
    WalkMap("Prog_ext.map", IDS_PROG_EXT_MAP_ERROR, kPage, send, [&] { result = TRUE; }, opened);
    return result;
}

int CInstrument_ZK9::VerifyExternalFlashMap() {
    CWaitCursor wait;
    BOOL result = FALSE;
    const auto opened = [&] {
        if (!RoutineBytes(kFlashRead)) return false;
        if (m_pUpgradeProgress)
            m_pUpgradeProgress->SetFunction(IDS_VERIFYING_EXTERNAL_FLASH, m_wMapPageCount - m_wProgramPageCount);
        if (LoadRoutine(kFlashRead)) return true;
        AfxMessageBox(IDS_EXTERNAL_VERIFY_FAILURE, MB_OK | MB_ICONEXCLAMATION);
        return false;
    };
    const auto compare = [&](MapPage& page) {
        if (page.blank) return true;
        for (int attempt = 0; attempt < kPageAttempts; ++attempt) {
            if (!BootCommandD(kPage, page.address) || !ReceivePageEqual(PageData(page))) continue;
            WriteNow({kNextPage});
            if (m_pUpgradeProgress) m_pUpgradeProgress->Step();
            return true;
        }
        AfxMessageBox(page.address > m_dwInternalFlashSize ? IDS_EXTERNAL_VERIFY_FAILURE : IDS_MICRO_VERIFY_FAILURE,
                      MB_OK | MB_ICONEXCLAMATION);
        return false;
    };
    const auto atEnd = [&] {
        result = WriteNow({kExternalVerifyEnd[0], kExternalVerifyEnd[1]});
    };
    WalkMap("Prog_ext.map", IDS_PROG_EXT_MAP_ERROR, kPage, compare, atEnd, opened);
    return result;
}
