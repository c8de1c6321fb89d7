/*
 * Plays the instrument's side of a firmware upgrade as a state machine fed one byte at a time,
 * with m_step deciding what the next byte means. Wake-up, baud code, sync and loader upload lead
 * to the Frame step. There TakeFrameByte gathers bytes in m_unit until FrameLength finds the frame
 * whole, and Execute acts on it. Page writes and dumps then leave Frame for page and release steps
 * that share m_streamAddress and m_streamLeft. Erase, program and read frames are obeyed only
 * after a routine of the matching length has been loaded.
 */
#include "testing/sim_zk9_boot.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "testing/sim_frame_bytes.h"
#include "testing/sim_serial_link.h"

using namespace simframe;

namespace {

constexpr BYTE kWake = 0x44;
constexpr BYTE kWakeParameter = 0x01;
constexpr BYTE kWakeAnswer = 0x40;
constexpr BYTE kBaudCode = 10;
constexpr uint32_t kLoaderBaud = 57600;
constexpr BYTE kSync = 0xAA;
constexpr BYTE kRelease = 0x00;
constexpr BYTE kTaken = 0x00;
constexpr BYTE kDone = '$';
// The largest size_t, so it cannot be confused with a real frame length or with the 0 that means
// undecided.
constexpr size_t kUnknown = std::numeric_limits<size_t>::max();

const SimBytes kSequenceA = SimFromHex("18 08 08 00 08 00 08 00 08 00 10 00 00 20");
const SimBytes kSequenceB = SimFromHex("1C 18 0A 08 00 08 00 08 00 08 00 08 00 10 00 00 20");
const SimBytes kExternalEraseStart = SimFromHex("1C 16 20 00 00 E0");
const SimBytes kVerifyEnd = SimFromHex("0B 00");

// Body lengths without the frame head; Requires compares them exactly with the length of the
// routine loaded last.
constexpr size_t kMicroErase = 518, kMicroProgram = 718, kFlashRead = 142;
constexpr size_t kExternalErase = 940, kExternalProgram = 622;

// The length of the frame that begins so; 0 while more bytes are needed to tell, kUnknown for
// a frame the loader does not know.
size_t FrameLength(const SimBytes& frame) {
    // Runs again after each byte, so a case may read only bytes already present. The frame must
    // hold at least one byte.
    switch (frame[0]) {
    case 0x18: return kSequenceA.size();
    case 0x03: return 9;
    case 0x62:
    case 0x64: return 7;
    // Both length bytes must be in before the total is known: 08 02 06 gives 5 + 518 = 523 bytes.
    case 0x08: return frame.size() < 3 ? 0 : 5 + Word(frame, 1);
    case 0x0B: return kVerifyEnd.size();
    case 0x1C:
        if (frame.size() < 2) return 0;
        switch (frame[1]) {
        case 0x18: return kSequenceB.size();
        case 0x16: return kExternalEraseStart.size();
        case 0x62: return 8 + CSimZk9Boot::kPage;
        case 0x08: return frame.size() < 4 ? 0 : 6 + Word(frame, 2);
        default: return kUnknown;
        }
    default: return kUnknown;
    }
}

SimAnswer Now(SimBytes bytes, DWORD gapMs = 0) { return {{std::move(bytes), gapMs}}; }

SimBytes Join(SimBytes head, const SimBytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

}  // namespace

CSimZk9Boot::CSimZk9Boot(size_t microFlashSize) {
    StartIn(Mode::Sync);
    SetBaudCodes({{kBaudCode, kLoaderBaud}});
    SetFlash(microFlashSize, kExternalStart, kExternalEnd, kPage);
}

CSimZk9Boot::~CSimZk9Boot() { Shutdown(); }

void CSimZk9Boot::StartInLoader() {
    // Skips wake-up, sync and upload, so a fresh object reports an empty MicroLoader() here and
    // still needs its routines loaded before it takes an erase, write or dump.
    StartIn(Mode::Kernel);
    auto lock = Lock();
    SwitchSpeed(kBaudCode);
    m_step = Step::Frame;
}

SimBytes CSimZk9Boot::MicroLoader() const { return Locked(m_loader); }
std::vector<CSimZk9Routine> CSimZk9Boot::Routines() const { return Locked(m_routines); }
std::string CSimZk9Boot::Sequences() const { return Locked(m_sequences); }
std::vector<CSimZk9Erase> CSimZk9Boot::MicroErases() const { return Locked(m_erases); }
int CSimZk9Boot::ExternalErases() const { return Locked(m_externalErases); }
std::vector<CSimZk9Dump> CSimZk9Boot::Dumps() const { return Locked(m_dumps); }
std::vector<uint32_t> CSimZk9Boot::Programmed() const { return Locked(m_programmed); }
std::vector<SimBytes> CSimZk9Boot::Units() const { return Locked(m_units); }

void CSimZk9Boot::SilenceLoaderSync() { SetLocked(m_bSyncSilent, true); }
void CSimZk9Boot::SilenceBlockErase(uint32_t start) { SetLocked(m_silentErase, std::optional<uint32_t>(start)); }

void CSimZk9Boot::SetExternalEraseAnswer(std::optional<BYTE> answer, DWORD delayMs) {
    // Both values are set in one call, so an erase does not meet the new answer with the old
    // delay.
    SetLocked(std::tie(m_externalEraseAnswer, m_externalEraseMs), std::tuple(answer, delayMs));
}

void CSimZk9Boot::SendDumpAtOnce() { SetLocked(m_bDumpAtOnce, true); }

void CSimZk9Boot::CutNextDumpOf(uint32_t address, size_t keepBytes) {
    // Used up by the first dump that starts at this address; later dumps of it are whole again.
    SetLocked(m_cutDump, std::optional<std::pair<uint32_t, size_t>>(std::pair(address, keepBytes)));
}

void CSimZk9Boot::Unit(SimBytes bytes) { m_units.push_back(std::move(bytes)); }

bool CSimZk9Boot::TakeFamilyKernelByte(BYTE b) {
    const SimBytes one{b};
    switch (m_step) {
    case Step::Wake:
        if (b == kWake) {
            m_step = Step::WakeParameter;
        } else {
            Log().AddError("not the kernel's wake-up", one);
            Answer(one, {});
        }
        return true;
    case Step::WakeParameter: {
        // The pair is consumed together even when its second byte is wrong: after 44 44 01 the
        // second 44 is spent as a bad parameter and the 01 is refused as a wake-up.
        const SimBytes wake{kWake, b};
        Unit(wake);
        if (b != kWakeParameter) {
            Log().AddError("not the kernel's wake-up", wake);
            m_step = Step::Wake;
            Answer(wake, {});
            return true;
        }
        m_step = Step::BaudCode;
        Answer(wake, Now({kWakeAnswer}));
        return true;
    }
    case Step::BaudCode:
        Unit(one);
        SwitchSpeed(b);
        m_step = Step::Sync;
        Answer(one, {});
        return true;
    case Step::Sync:
        Unit(one);
        // The step stays at Sync after 0xAA, so the program may repeat it. The first other byte is
        // already the high half of the loader's length.
        if (b == kSync) {
            Answer(one, m_bSyncSilent ? SimAnswer{} : Now({kSync}));
        } else {
            m_loaderLength = static_cast<size_t>(b) << 8;
            m_step = Step::LengthLow;
            Answer(one, {});
        }
        return true;
    case Step::LengthLow:
        m_loaderLength |= b;
        // The high byte was recorded as a unit of its own in the Sync step; appending here makes
        // the length one two-byte unit. For example, 01 then 2C gives 0x0100 | 0x2C = 300.
        m_units.back().push_back(b);
        // A zero length must skip the Loader step, which tests the size after adding a byte and so
        // would never match 0.
        m_step = m_loaderLength > 0 ? Step::Loader : Step::Frame;
        Answer(one, {});
        return true;
    case Step::Loader:
        m_loader.push_back(b);
        if (m_loader.size() == m_loaderLength) {
            Unit(m_loader);
            m_step = Step::Frame;
            Answer(m_loader, {});
        }
        return true;
    case Step::WritePage:
        m_unit.push_back(b);
        // The exchange empties m_unit before the page is handled, so the next page or frame starts
        // clean.
        if (m_unit.size() == kPage) ProgramPage(std::exchange(m_unit, {}));
        return true;
    case Step::WriteRelease:
    case Step::DumpRelease:
    case Step::ExternalRelease:
        // No known frame begins with 0x00, so the release cannot be mistaken for one; any other
        // byte is kept as the first byte of the next frame.
        if (b != kRelease) {
            // A frame in place of the release: the stream is over.
            m_step = Step::Frame;
            TakeFrameByte(b);
            return true;
        }
        Unit(one);
        if (m_step == Step::ExternalRelease) {
            m_step = Step::Frame;
            Answer(one, Now({kDone}));
        } else if (m_streamLeft == 0) {
            m_step = Step::Frame;
            Answer(one, {});
        } else if (m_step == Step::WriteRelease) {
            m_step = Step::WritePage;
            Answer(one, {});
        } else {
            // Execute already sent the first page, so the address moves on before reading. A
            // 96-byte dump at 0x100 answers 0x100 at once, then 0x120 and 0x140 on two releases;
            // the third release finds nothing left and gets no answer.
            m_streamAddress += kPage;
            m_streamLeft -= kPage;
            Answer(one, Now(ReadPage(m_streamAddress)));
        }
        return true;
    case Step::Frame: TakeFrameByte(b); return true;
    }
    return true;
}

void CSimZk9Boot::TakeFrameByte(BYTE b) {
    m_unit.push_back(b);
    const size_t length = FrameLength(m_unit);
    // The whole prefix is dropped, including the byte that made it unknown, and collection starts
    // afresh with the next byte.
    if (length == kUnknown) {
        Log().AddError("not a frame of the micro loader", m_unit);
        Answer(std::exchange(m_unit, {}), {});
        return;
    }
    if (length != 0 && m_unit.size() == length) Execute(std::exchange(m_unit, {}));
}

// A length of 0 means that side is not needed. On failure this logs and gives the empty answer
// itself, so the caller must return without answering again.
bool CSimZk9Boot::Requires(size_t microRoutine, size_t externalRoutine, const SimBytes& frame) {
    if ((microRoutine == 0 || m_microRoutine == microRoutine) &&
        (externalRoutine == 0 || m_externalRoutine == externalRoutine))
        return true;
    Log().AddError("no routine loaded for this frame", frame);
    Answer(frame, {});
    return false;
}

void CSimZk9Boot::Execute(const SimBytes& frame) {
    // Recorded before any check, so Units() also holds frames that are then refused.
    Unit(frame);
    const BYTE first = frame[0];
    const BYTE second = At(frame, 1);
    if (first == 0x18 || (first == 0x1C && second == 0x18)) {
        const bool a = first == 0x18;
        // FrameLength chose the length from the first bytes alone, so the contents are compared
        // here; a sequence with a wrong byte is logged and left out of m_sequences.
        if (frame != (a ? kSequenceA : kSequenceB)) Log().AddError("a wrong micro sequence", frame);
        else m_sequences += a ? "A" : "B";
        Answer(frame, {});
    } else if (first == 0x08 || (first == 0x1C && second == 0x08)) {
        const bool external = first == 0x1C;
        const size_t head = external ? 6 : 5;
        // A wrong head is only logged; the routine still counts as loaded.
        if (At(frame, head - 2) != 0x08 || At(frame, head - 1) != 0x00) Log().AddError("a wrong routine head", frame);
        m_routines.push_back({external, Tail(frame, head)});
        (external ? m_externalRoutine : m_microRoutine) = frame.size() - head;
        Answer(frame, {});
    } else if (first == 0x03) {
        if (!Requires(kMicroErase, 0, frame)) return;
        const CSimZk9Erase erase{SimFromBigEndian(frame, 1, 3), SimFromBigEndian(frame, 4, 3), Word(frame, 7)};
        m_erases.push_back(erase);
        // The end address is inclusive: 0x1000 to 0x1FFF clears 4096 bytes. The second condition
        // stops at the end of the micro flash.
        for (uint32_t at = erase.start; at <= erase.end && at < InternalFlashSize(); ++at) *FlashAt(at, 1) = 0xFF;
        // The silence hides only the answer, since the flash is already erased, and it stays set
        // for later erases from the same start.
        Answer(frame, m_silentErase == erase.start ? SimAnswer{} : Now({kDone}));
    } else if (first == 0x62) {
        if (!Requires(kMicroProgram, 0, frame)) return;
        m_streamAddress = SimFromBigEndian(frame, 4, 3);
        // Tested before subtracting, because the unsigned difference would wrap for an address
        // past the flash. At 0x1FFE0 in a flash of 0x20000, 32 bytes are left, so a size of 0x100
        // is cut to one page.
        const size_t flashLeft = m_streamAddress < InternalFlashSize() ? InternalFlashSize() - m_streamAddress : 0;
        m_streamLeft = std::min<size_t>(SimFromBigEndian(frame, 1, 3), flashLeft);
        m_step = m_streamLeft >= kPage ? Step::WritePage : Step::Frame;
        Answer(frame, {});
    } else if (first == 0x64) {
        if (!Requires(kFlashRead, 0, frame)) return;
        const CSimZk9Dump dump{SimFromBigEndian(frame, 1, 3), SimFromBigEndian(frame, 4, 3)};
        m_dumps.push_back(dump);
        m_streamAddress = dump.address;
        // A dump longer than a page streams the micro flash; one page may come from anywhere.
        const size_t flashLeft = InternalFlashSize() - std::min<size_t>(dump.address, InternalFlashSize());
        // A size of 32 or less gets one full page without the micro flash limit, which lets a page
        // at 0x250000 be read back.
        m_streamLeft = dump.size > kPage ? std::min<size_t>(dump.size, flashLeft) : kPage;
        if (m_streamLeft < kPage) {
            Answer(frame, {});
            return;
        }
        m_streamLeft -= kPage;
        m_step = Step::DumpRelease;
        SimBytes page = ReadPage(dump.address);
        if (m_cutDump && m_cutDump->first == dump.address) {
            // Only the first page is cut; the minimum keeps a larger keepBytes from padding it.
            page.resize(std::min(page.size(), m_cutDump->second));
            m_cutDump.reset();
        }
        if (dump.size <= kPage) Answer(frame, Now(std::move(page)));
        else if (m_bDumpAtOnce) Answer(frame, Now(Join({kTaken}, page)));
        else Answer(frame, {{{kTaken}, 0}, {std::move(page), kReadGapMs}});
    } else if (first == 0x1C && second == 0x16) {
        if (!Requires(0, kExternalErase, frame)) return;
        // A frame with wrong trailing bytes is logged, yet the erase still runs and is counted.
        if (frame != kExternalEraseStart) Log().AddError("a wrong external erase", frame);
        ++m_externalErases;
        // kExternalEnd is exclusive here, unlike the end address in a micro erase frame.
        for (uint32_t at = kExternalStart; at < kExternalEnd; ++at) *FlashAt(at, 1) = 0xFF;
        Answer(frame, m_externalEraseAnswer ? Now({*m_externalEraseAnswer}, m_externalEraseMs) : SimAnswer{});
    } else if (first == 0x1C && second == 0x62) {
        if (!Requires(0, kExternalProgram, frame)) return;
        const uint32_t address = SimFromBigEndian(frame, 5, 3);
        BYTE* flash = FlashAt(address, kPage);
        // The lower bound is needed besides the null check, because FlashAt also finds pages in
        // the micro flash, which this frame must not program.
        if (SimFromBigEndian(frame, 2, 3) != kPage || !flash || address < kExternalStart) {
            Log().AddError("an external page the flash cannot take", frame);
            Answer(frame, {});
            return;
        }
        std::memcpy(flash, frame.data() + 8, kPage);
        m_programmed.push_back(address);
        m_step = Step::ExternalRelease;
        Answer(frame, Now({kTaken}));
    } else if (frame == kVerifyEnd) {
        Answer(frame, {});
    } else {
        Log().AddError("not a frame of the micro loader", frame);
        Answer(frame, {});
    }
}

void CSimZk9Boot::ProgramPage(const SimBytes& page) {
    Unit(page);
    std::memcpy(FlashAt(m_streamAddress, kPage), page.data(), kPage);
    // The address is recorded before it advances, so Programmed() lists where each page begins and
    // the next page needs no further step on release.
    m_programmed.push_back(m_streamAddress);
    m_streamAddress += kPage;
    m_streamLeft -= kPage;
    m_step = Step::WriteRelease;
    Answer(page, Now({kTaken}));
}

SimBytes CSimZk9Boot::ReadPage(uint32_t address) const {
    const BYTE* flash = FlashAt(address, kPage);
    // A page that FlashAt cannot supply reads as erased flash, so a dump still gets its full 32
    // bytes.
    return flash ? SimBytes(flash, flash + kPage) : SimBytes(kPage, 0xFF);
}
