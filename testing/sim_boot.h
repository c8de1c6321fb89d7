// An instrument that has left its normal firmware, as the firmware upgrade meets it: the flash
// kernel loaded into its RAM (the classic road) or its resident boot loader (the boot-loader
// road). Nothing here belongs to one family: the application's own requests (identify, the
// restart into the boot loader) are byte sequences the test gives, record lengths come by
// their first byte, baud codes by a table.
//
// Classic road, byte by byte:
//   0x00 -> 0x00 (after the silent tries asked for), then 0x55 -> 0xAA;
//   the kernel length (high, low) and every kernel byte echoed, then the erase answer (0xAA,
//   0xFF or nothing) after the erase time;
//   the kernel then answers 'S', '1', 'N' and 0x06 with 0x06 and takes the byte after 'N' as
//   its new speed; 0x00 gets the sync answer;
//   'P' and 'V' announce write and verify mode, 'X' ends it (each 0x06); page frames
//   ('P', the address big-endian in 4 bytes, the page, page + 5 zeros: 2 x page + 10 bytes)
//   fill the flash in write mode and are compared with it in verify mode (0x06 or 0x15). In
//   write mode a 'P' is a frame after an acknowledged announce or frame, and an announce after
//   a page that went unacknowledged.
//
// Boot-loader road: the application answers its identify request, its restart request and the
// further requests given (the boot loader takes the identify request whole and stays silent);
// after the restart it is gone for the restart delay (opens refused, and the number of further
// refusals asked for), then its boot loader listens:
//   'L' -> the 'L' answer (one chunk, 'B' 0x00 unless set), 'l' -> 'B', 'V' -> the version
//   (2 bytes, major x 100 + minor, big-endian), 'C', 'S', 'G' -> 0x06 after their delays,
//   'E' + 4-byte size (little-endian) -> 0x06 after the erase delay; any other byte starts a
//   record of the length its first byte gives, answered 0x06 (or 0x15 when scripted). Records
//   are kept in the order they came, each with the 8-bit sum of its data bytes; those with an
//   address also fill a boot image that a test reads back.
//
// The line: on the fake serial backend (AttachLine) every open, close, baud change and RTS/DTR
// change is logged with its virtual time beside the bytes; Timeline() gives them in order. The
// line must not outlive the persona. While the kernel listens, bytes that come at another speed
// than its own (the line's baud known, that is on the fake line) are garbage to it: they are
// dropped and logged as errors.
//
// A family whose loaded kernel speaks its own protocol derives from it and takes the kernel's
// bytes itself (TakeFamilyKernelByte).
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/sim_device.h"

constexpr BYTE kSimBootAck = 0x06;
constexpr BYTE kSimBootNak = 0x15;
constexpr BYTE kSimBootGarbage = 0x3F;  // a byte that is neither acknowledgement nor refusal
constexpr DWORD kSimBootLateMs = 1500;

// The check byte of an image whose data bytes sum (8 bits) to `sum`: -(sum + 3).
BYTE SimBootImageCheck(BYTE sum);

class CSimBoot;

// The fake serial backend that tells the persona of every open, close, speed and line change,
// and lets it refuse opens while the instrument restarts.
class CSimBootLine : public CFakeSerialBackend {
public:
    explicit CSimBootLine(CSimBoot& owner) : m_owner(owner) {}

    BOOL Open(const CString& device, SerialOpenError& error) override;
    void Close() override;
    BOOL ApplyLineSettings(const DCB& dcb, CString& error) override;
    BOOL SetRts(BOOL on) override;
    BOOL SetDtr(BOOL on) override;

private:
    CSimBoot& m_owner;
};

struct CSimBootEvent {
    enum class Kind { Received, Sent, Open, OpenRefused, Close, Baud, Rts, Dtr, Speed, Restart };
    Kind kind;
    uint64_t atMs;
    SimBytes bytes;      // Received, Sent
    uint32_t value = 0;  // Baud, Speed: the rate; Rts, Dtr: 1 or 0
    size_t logIndex = 0; // came after this many entries of the frame log
};

struct CSimBootRecord {
    SimBytes bytes;
    BYTE sum = 0;       // 8-bit sum of the bytes from the data offset on
    bool acked = false;
};

class CSimBoot : public CSimDevice {
public:
    enum class Mode { Application, Sync, Kernel, BootLoader, Gone };

    CSimBoot();
    ~CSimBoot() override;

    // Attaches the persona to a new fake line of its own; the program (or the test) opens it.
    std::shared_ptr<CSimBootLine> AttachLine();

    void StartIn(Mode mode);
    Mode CurrentMode() const;

    // ---- classic road ----
    void SetSilentSyncTries(int tries);
    // The answer after the last kernel byte (none: silence), sent delayMs after it.
    void SetKernelEnd(std::optional<BYTE> end, DWORD delayMs = 0);
    void SetKernelSyncAnswer(SimBytes answer);
    void SetBaudCodes(std::map<BYTE, uint32_t> rates);
    // Internal flash from address 0, external flash [externalStart, externalEnd); all 0xFF.
    void SetFlash(size_t internalSize, uint32_t externalStart, uint32_t externalEnd, size_t pageSize);
    // The next `times` frames of the page at this address get this answer (none: silence).
    void ScriptPageAnswer(uint32_t address, std::optional<BYTE> answer = kSimBootNak, int times = 1);
    // The answer to the nth unit from now (1: the next) of this length that begins with these
    // bytes: a page frame or a single-byte command such as the end 'X' of the loaded kernel, or a
    // record of the boot loader. Nak, Garbage (kSimBootGarbage), Silence and LineDropped answer
    // instead of the unit, which is not taken; the unit is taken as ever with Doubled (its
    // answer comes again in a chunk of its own, `at` ms after the first), Late (its answer comes
    // `at` ms after it, or kSimBootLateMs, past the root's acknowledgement time-out, when `at` is
    // 0), FlipBit (the line flips bit 0 of the unit's byte `at` before the instrument takes it;
    // the frame log keeps what the program sent) and AckGlued (an 0x06 that answers nothing comes
    // first, in the same chunk as the answer: two bytes in one read).
    enum class UnitFault { Nak, Garbage, Silence, LineDropped, Doubled, Late, FlipBit, AckGlued };
    void ScriptUnitFault(SimBytes begins, size_t length, int nth, UnitFault fault, size_t at = 0);
    SimBytes Flash(uint32_t address, size_t count) const;
    SimBytes Kernel() const;
    uint32_t Speed() const;
    std::vector<uint32_t> PagesWritten() const;
    // Addresses of the verified pages that differed from the flash.
    std::vector<uint32_t> VerifyMismatches() const;
    // Once the kernel has ended a verify pass, the meter is reset into its firmware, which
    // `application` plays: the line goes to it from the first frame byte 'r' on (a pseudo-terminal
    // shows no modem-line pulse, so the frame tells). `application` is declared before this.
    void RestartInto(CSimDevice& application);

    // ---- boot-loader road ----
    void SetIdentify(SimBytes request, SimBytes answer);
    // A further request the application answers (a version or serial number read on connecting).
    void AnswerInApplication(SimBytes request, SimBytes answer);
    // The application's restart request and its answer; after it the port is gone for delayMs
    // and then refuses `refusedOpens` more opens. StayGone: it never comes back.
    void SetRestart(SimBytes request, SimBytes answer, DWORD delayMs, int refusedOpens);
    void StayGone();
    void SetAnswerToL(SimBytes answer);
    void SetVersion(BYTE major, BYTE minor);
    void SetDelays(DWORD commandCMs, DWORD startMs, DWORD eraseMs);
    // Record length by first byte, else `otherwise`; the sum starts at byte dataOffset.
    void SetRecordLengths(std::map<BYTE, size_t> byFirstByte, size_t otherwise, size_t dataOffset);
    // The record that comes as number k (from 0, a repeated record counting anew) gets this
    // answer (none: silence).
    void ScriptRecordAnswer(size_t k, std::optional<BYTE> answer = kSimBootNak);
    // After n records the boot loader answers nothing more.
    void SilentAfterRecords(size_t n);
    // Records beginning with one of these bytes carry a flash address in bytes 1-4
    // (little-endian); their data bytes (from the data offset on) fill BootImage when
    // acknowledged, the last one for an address counting.
    void SetAddressedRecords(std::vector<BYTE> firstBytes);
    SimBytes BootImage(uint32_t address, size_t count) const;
    // The serial meters' boot loader (record lengths 'P' 2053, 'Q' and 'D' 261). Its micro
    // flash takes the acknowledged 'P' packets: the first opens the image (its first five data
    // bytes announce it, zeros after them), the next ones fill it from slice 1 on (2052 bytes a
    // slice), and the last one is slice 0, the one that makes the image bootable, which must
    // begin with the announced bytes. None: no bootable image. 'Q' and 'D' packets carry an index
    // (bytes 1-4, little-endian) and 256 bytes: index 0x4123 opens the stream anew, any other
    // puts its bytes at index x 256; pieces never sent read 0xFF.
    std::optional<SimBytes> MeterMicroFlash() const;
    SimBytes MeterStream(BYTE kind) const;
    std::vector<CSimBootRecord> Records() const;
    std::vector<uint32_t> EraseSizes() const;
    int RefusedOpens() const;

    // ---- faults for the next answer ----
    void WrongByteNext(BYTE instead);
    // The next answer goes out as two chunks, the second gapMs after the first.
    void SplitNextAnswer(size_t firstBytes, DWORD gapMs = 0);

    // ---- the log ----
    std::vector<CSimBootEvent> Timeline();
    // One line an event: "<ms> <kind> <hex or value>", e.g. "20000 open-refused".
    std::vector<std::string> TimelineText();

protected:
    // A family's own kernel protocol: takes each byte that reaches the loaded kernel before the
    // commands above do (under the device's lock); true when it took the byte.
    virtual bool TakeFamilyKernelByte(BYTE b) { return false; }
    // Under the lock: an instrument built on this one takes the byte first (in the application
    // and the boot loader, between units); TRUE when it did.
    virtual bool TakeOwnByte(BYTE b) { return false; }
    // Under the lock: logs the frame and answers it.
    void Answer(const SimBytes& frame, SimAnswer answer);
    // For a family's kernel, under the device's lock: moves the kernel to the speed of a baud
    // code (SetBaudCodes); the flash at an address, null outside it.
    void SwitchSpeed(BYTE code);
    BYTE* FlashAt(uint32_t address, size_t count);
    const BYTE* FlashAt(uint32_t address, size_t count) const;
    size_t InternalFlashSize() const { return m_internal.size(); }
    Mode ModeLocked() const { return m_mode; }
    // Under the lock: the instrument restarts; it is gone for delayMs, then comes back as `back`.
    void GoAway(Mode back, DWORD delayMs);

private:
    friend class CSimBootLine;

    void OnBytes(const SimBytes& bytes, SimBoundary boundary) override;
    SimAnswer AnswerFrame(const SimBytes& frame) override;
    void ShapeAnswer(const SimBytes& frame, SimAnswer& answer) override;

    // From the line, unlocked.
    bool LineOpens();
    void LineEvent(CSimBootEvent::Kind kind, uint32_t value);

    void AddEvent(CSimBootEvent::Kind kind, uint32_t value = 0);
    void TakeByte(BYTE b);
    void TakeUnit(const SimBytes& unit);
    bool Silent() const;
    void TakeApplication(BYTE b);
    void TakeSync(BYTE b);
    void TakeKernel(BYTE b);
    void TakeBootLoader(BYTE b);
    void PageFrame(const SimBytes& frame);
    void Record(const SimBytes& record);
    // A scripted fault for the unit, applied when one is due: true when it answered the unit
    // instead; a fault that shapes the unit's answer or flips its bit applies to `unit` and the
    // answer to come, and the unit is taken as ever.
    bool TakeUnitFault(SimBytes& unit);

    enum class SyncStep { Zero, Key, LengthHigh, LengthLow, Data };
    enum class PageMode { None, Write, Verify };

    Mode m_mode = Mode::Sync;
    std::vector<CSimBootEvent> m_events;  // all but the bytes, which the frame log keeps
    SimAnswer m_next;  // what AnswerFrame hands to the frame being dispatched

    // classic road
    SyncStep m_syncStep = SyncStep::Zero;
    int m_silentTries = 0;
    std::optional<BYTE> m_kernelEnd = BYTE{0xAA};
    DWORD m_kernelEndDelayMs = 0;
    size_t m_kernelLength = 0;
    SimBytes m_kernel;
    SimBytes m_kernelSyncAnswer;
    bool m_bBaudNext = false;
    std::map<BYTE, uint32_t> m_baudRates;
    uint32_t m_speed = 9600;
    SimBytes m_internal, m_external;
    uint32_t m_externalStart = 0;
    size_t m_pageSize = 0;
    PageMode m_pageMode = PageMode::None;
    bool m_bFrameNext = false;
    std::map<uint32_t, std::vector<std::optional<BYTE>>> m_pageAnswers;
    struct ScriptedUnitFault {
        SimBytes begins;
        size_t length;
        int remaining;
        UnitFault fault;
        size_t at;
    };
    // Doubled or Late (with its delay), for the answer being made
    std::optional<std::pair<UnitFault, DWORD>> m_shapeNext;
    std::vector<ScriptedUnitFault> m_unitFaults;
    std::vector<uint32_t> m_pagesWritten, m_verifyMismatches;
    CSimDevice* m_restartInto = nullptr;
    bool m_bVerifyEnded = false;

    // boot-loader road
    SimBytes m_pending;  // application bytes since the last request
    SimBytes m_identifyRequest, m_identifyAnswer, m_restartRequest, m_restartAnswer;
    std::vector<std::pair<SimBytes, SimBytes>> m_applicationAnswers;
    DWORD m_restartDelayMs = 0;
    int m_refuseOpens = 0;
    bool m_bStayGone = false;
    Mode m_backAs = Mode::BootLoader;
    uint64_t m_goneAtMs = 0;
    int m_refusedOpens = 0;
    int m_refusedAfterDelay = 0;
    uint32_t m_lineBaud = 0;
    SimBytes m_answerToL{'B', 0x00};
    WORD m_version = 0;
    DWORD m_commandCMs = 0, m_startMs = 0, m_eraseMs = 0;
    std::map<BYTE, size_t> m_recordLengths;
    size_t m_recordLength = 261, m_dataOffset = 5;
    std::map<size_t, std::optional<BYTE>> m_recordAnswers;
    std::optional<size_t> m_silentAfter;
    std::vector<CSimBootRecord> m_records;
    std::vector<BYTE> m_addressed;
    std::map<uint32_t, SimBytes> m_bootImage;  // by record address
    std::vector<uint32_t> m_eraseSizes;

    // a unit of several bytes being collected: a page frame, an 'E' command, a record
    SimBytes m_unit;
    size_t m_unitLength = 0;
    bool m_bUnitIsIdentify = false;

    std::optional<BYTE> m_wrongByte;
    std::optional<std::pair<size_t, DWORD>> m_split;
};
