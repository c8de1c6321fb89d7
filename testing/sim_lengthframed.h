// A simulated instrument of the length-framed family, written from the instrument's side, on the
// serial line (the pseudo-terminal or the fake serial backend).
//
// Frames: 'r', N (16-bit big-endian), then N bytes: the sub-command and its parameters. The line
// shows no boundaries: frames are cut by N however the writes split or join them. A byte other
// than 'r' where a frame should begin is logged as an error and dropped.
//
// Answers: 08, L (16-bit big-endian), L data bytes; 08 00 00 is the plain acknowledgement.
//
// Stateful mode (unless a script is set):
//   'r' identify reply      's' version word (2)     't' revision (1)     'e' serial number (4)
//   '~' long parameter (3)  'n', 'a', 'd', 0xDB, 0x8B acknowledged, their parameters logged
//   '{' the directory: kind and index of each file in the order stored, kinds 4 and 20 followed
//       by their two directory bytes (second byte, owner; 00 00 when none were given)
//   '|' kind, index[, 0]: the file; 08 00 00 for a missing one
//   '}' kind, index, ',': 01 erased, 00 no such file
//   0x80 offset (16-bit), ',', bytes: into the pending image, answers the offset
//   0x81 stores the pending image under its bytes 0 and 1, answers them      0xF0 drops it
//   0xA4 01 04, a paged image begins      0xA5 offset (16-bit), 256 bytes: a page, answers 06
//   0xA6 the image's own length (its length field, bytes 2-3 low byte first, + 16), big-endian;
//        the image is stored cut to it under its bytes 0 and 1
//   0x83 op: 01 (op 55 empties the store)      0x85 a, b, c, d: the cell; 08 00 00 for none
//   'i' address (24-bit)[, n]: n (else 1) bytes of the byte memory, unwritten bytes 0
//   'j' address (24-bit), ',', bytes: into the byte memory, answers the count (16-bit)
//   0xB2 the statistics: the marker and 16 counters, big-endian     0x82, 0xAD: 06
//   0xD2 the capture kind      0x86 1/2/0: the screen's header, palette or a line part
//   0xD3 08 00 00, then the whole-screen bitmap in chunks of at most 2048 bytes
//   0xAD 06, and the instrument restarts into its boot loader
// Any other sub-command is logged as an error and not answered.
//
// Boot-loader mode (switched by the test, or by 0xAD): raw bytes, no frames. The main
// processor's boot loader listens, or (after 'C', or from the start when the identity says so)
// the second processor's:
//   '?' the banner (19 bytes; 26 on the VY line)      'L' 'B' and a byte; the second's: 'B'
//   'l' the second's: 'B'; the main one does not know it and stays silent
//   'V' the second processor's boot-loader version, major x 100 + minor, 2 bytes big-endian
//   'C' 06: the second processor's boot loader listens from now on
//   'S' (VY line) or 'G' (the others): 06 after the start delay, and the new firmware runs
//       (frames again); 'S' to the second processor: 06 after the start delay, then the main
//       boot loader waits for its start byte on 1001 and 44, and the firmware runs on the others
//   'E' and a 32-bit little-endian value: 06 after the erase time; the main flash is erased
//       (and the main boot loader listens again)
//   any other byte begins a record, taken to the length of the model's row; answered 06, kept
//   'P' records on the main processor: bytes 1-4 the address (little-endian), then the data,
//       into the main flash, each address once since the erase (before any erase they go nowhere)
//   'P' or 'p' records of 2053 bytes on the second processor: bytes 1-4 the address, then 2048
//       data bytes, into the second flash; the first record may come again (blanked first, whole
//       last), and on the VY line the main boot loader listens again once it has
//   'Q' records fill the language area: the start record (number 0x4123) empties it, then each
//       record puts its 256 data bytes at 256 x its number (before a start record they go nowhere)
//   'F' records fill the FPGA flash: number 0x4123 erases the sector in byte 5 (sector s holds
//       the pages s x 256 to s x 256 + 255), any other number is a page that must lie in an
//       erased sector and be written once since (before any erase the pages go nowhere)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "testing/sim_device.h"
#include "testing/sim_item_store.h"
#include "testing/sim_lengthframed_screen.h"

constexpr BYTE kLfStart = 'r';
constexpr BYTE kLfAnswerStart = 0x08;
constexpr BYTE kLfAck = 0x06;
constexpr BYTE kLfRefused = 0x15;
constexpr size_t kLfPageSize = 256;
constexpr size_t kLfWholeScreenChunk = 2048;
// The bytes of a file image's header that its length field does not count.
constexpr size_t kLfImageUncounted = 16;
constexpr size_t kLfStatisticsCounters = 16;

// The model codes 55 to 105.
bool SimLfIsVyLine(WORD modelCode);
// What the model's instrument answers to the identify command; empty for a code outside the family.
std::string SimLfIdentifyReply(WORD modelCode);
// The boot loader's banner length, and the length of a boot record that begins with `first`.
size_t SimLfBannerLength(WORD modelCode);
size_t SimLfBootRecordLength(WORD modelCode, BYTE first);

// A frame: 'r', the length, the sub-command, the parameters.
SimBytes LfFrame(BYTE command, const SimBytes& parameters = {});
// An answer: 08, the length, the data.
SimBytes LfAnswerFrame(const SimBytes& data);
// The length of the file an image holds: its length field (bytes 2-3, low byte first) + 16.
size_t LfImageLength(const SimBytes& image);

// The instrument's identity; the constructor fills every field from the model code.
struct CSimLfIdentity {
    explicit CSimLfIdentity(WORD modelCode = 37);

    WORD modelCode;
    std::string identifyReply;
    WORD versionWord = 123;  // major × 100 + minor
    BYTE revision = 0;
    DWORD serialNumber = 305;
    DWORD longParameter = 0;  // 24 bits
    WORD statisticsMarker = 0x5555;
    std::array<DWORD, kLfStatisticsCounters> statistics{};
    BYTE captureKind;           // 2 where the model has a whole-screen transfer, else 1
    bool screenTrueColour = false;
    uint32_t screenSizeField = 0;  // the header's size field; 0: the layout's
    std::string bootBanner;        // padded with blanks to the model's banner length
    BYTE bootSecondByte = 0;       // after the 'B' that answers 'L'
    DWORD bootStartDelayMs = 3000;
    DWORD eraseMs;  // 80 s on the VY line, 30 s on the others
    WORD secondBootVersion = 101;     // major x 100 + minor
    bool secondBootListening = false; // the second processor's boot loader listens when the mode begins
    bool mainWaitsAfterSecond;        // after the second processor's 'S': 1001 and 44
};

class CSimLengthFramed : public CSimDevice {
public:
    explicit CSimLengthFramed(CSimLfIdentity identity = CSimLfIdentity());
    ~CSimLengthFramed() override;

    // ---- stateful mode ----
    void SetIdentity(CSimLfIdentity identity);
    CSimLfIdentity Identity() const;
    CSimItemStore& Files() { return m_files; }
    void SetCell(BYTE a, BYTE b, BYTE c, BYTE d, const SimBytes& data);
    CSimByteMemory& Memory() { return m_memory; }
    CSimLfScreen Screen() const;

    // What the frames said, in order.
    SimBytes Keys() const;                  // 'n'
    std::vector<WORD> Frequencies() const;  // 'a'
    SimBytes DBytes() const;                // 'd'
    std::vector<SimBytes> RawCommands() const;  // the four bytes of each 0xDB
    SimBytes FlashOperations() const;       // 0x83

    // ---- boot-loader mode ----
    // Bytes not yet taken when the mode changes are an error.
    void SetBootMode(bool on);
    bool InBootMode() const;
    std::vector<SimBytes> BootRecords() const;  // acknowledged, in order
    std::vector<DWORD> EraseValues() const;     // of each 'E'
    // The language area since the last start record: the pages 0 to the highest written, in
    // order (a page missing is an error); empty when none came.
    SimBytes LanguageArea();
    // `count` bytes of the FPGA flash from the page on; 0xFF where nothing was written.
    SimBytes FpgaFlash(DWORD firstPage, size_t count) const;
    std::vector<BYTE> FpgaErasedSectors() const;  // in the order they were erased
    // `count` bytes of the main processor's and of the second processor's flash from the
    // address on; 0xFF where nothing was written since the last erase.
    SimBytes MainFlash(DWORD address, size_t count) const;
    SimBytes SecondFlash(DWORD address, size_t count) const;
    // How far each area is written: from address 0 (the FPGA's from its first page) to the end of
    // the highest record or page written; 0 when nothing was.
    size_t MainFlashLength() const;
    size_t SecondFlashLength() const;
    size_t FpgaFlashLength(DWORD firstPage) const;
    bool SecondListening() const;
    // The single-byte commands of boot-loader mode, in order ('?', 'L', 'l', 'V', 'C', 'S', 'G').
    SimBytes BootCommands() const;
    // How often the new firmware was started.
    int Starts() const;

    // ---- faults of this protocol (see CSimDevice for silence, cut answers and stale chunks) ----
    // The next answers begin with this byte instead of 08.
    void WrongStartNext(int frames = 1, BYTE start = kLfAck);
    // The next answer's first chunk is cut after `firstBytes` (1: the start byte alone, 2: with
    // one length byte); the rest follows gapMs later.
    void SplitNextAnswer(size_t firstBytes, DWORD gapMs = 0);
    // The next answers carry these bytes after their L data bytes.
    void ExtraBytesNext(SimBytes extra, int frames = 1);
    // The next reads ('|') of a stored file go unanswered, or (empty) are answered 08 00 00.
    void FailFileReadsNext(int times, bool empty = false);
    // The next pages (0xA5), after the first `takenFirst` are taken, are answered 15 and not placed.
    void RefusePagesNext(int times, int takenFirst = 0);
    // The next reads of a stored file answer it with one byte inverted: its last, or the one at
    // `at` (when the file holds it).
    void ChangeReadBacksNext(int times, size_t at = SIZE_MAX);
    // The next writes (0x80) of at least `leastBytes` data bytes, after the first `takenFirst` of
    // them are taken, are answered 08 00 00 and not placed; shorter writes are taken meanwhile.
    void RefuseWritesNext(int times, int takenFirst = 0, size_t leastBytes = 0);
    // The next directories carry this byte after their entries: an odd length.
    void OddDirectoryNext(int times = 1, BYTE extra = 0x03);
    // The next directories lose their last bytes: a four-byte entry cut short.
    void CutDirectoryNext(int times = 1, size_t bytes = 2);
    // The next line parts (0x86) come one byte short.
    void ShortScreenLinesNext(int times = 1);
    // The next banners are this long (cut, or padded with blanks).
    void WrongBannerNext(int times, size_t length);
    // The next boot records (of those beginning with `letter`, when given) are answered 15 and
    // not kept.
    void RefuseBootRecordsNext(int times, std::optional<BYTE> letter = std::nullopt);
    // The next single-byte command or erase that begins with `command` gets this answer instead
    // (none: silence), and does nothing else.
    void AnswerBootCommandNext(BYTE command, std::optional<SimBytes> answer);
    // Called, on the thread that handed the bytes over, with each single-byte command and erase
    // as it arrives: a test acts on the line at that moment.
    void OnBootCommand(std::function<void(BYTE command)> hook);
    // The same for each boot record as it arrives, before it is answered: its arrival number
    // (from 0, every record counting).
    void OnBootRecord(std::function<void(size_t arrival)> hook);
    // The records that arrive as number k (from 0, every record counting, refused or not) get
    // this answer instead (none: silence); only a record answered 06 alone is kept.
    void AnswerBootRecordsAt(std::map<size_t, std::optional<SimBytes>> answers);
    // The `occurrence`-th record (from 1) that begins with `letter` is answered by these chunks,
    // timed from its arrival, instead of 06 alone: an acknowledgement doubled at once or later, one
    // held back past the program's time-out, a NAK or a garbage byte. It is kept when `kept` (the
    // meter took it and only its answer went wrong).
    void AnswerBootRecordWith(BYTE letter, int occurrence, SimAnswer answer, bool kept);

private:
    using AnswerFn = SimAnswer (CSimLengthFramed::*)(const SimBytes& frame);
    struct Command {
        BYTE code;
        const char* name;
        AnswerFn answer;
    };
    static const Command kCommands[];
    static const Command kBootCommands[];

    void OnBytes(const SimBytes& bytes, SimBoundary boundary) override;
    SimAnswer AnswerFrame(const SimBytes& frame) override;
    void ShapeAnswer(const SimBytes& frame, SimAnswer& answer) override;
    void OnVerify() override;

    // The length of the next unit in the pending bytes; 0 while it cannot be told yet.
    size_t NextFrameLength();
    size_t NextBootUnitLength() const;
    void PutImage(const SimBytes& image);
    SimBytes DirectoryEntries();

    SimAnswer Identify(const SimBytes& frame);
    SimAnswer Version(const SimBytes& frame);
    SimAnswer Revision(const SimBytes& frame);
    SimAnswer SerialNumber(const SimBytes& frame);
    SimAnswer LongParameter(const SimBytes& frame);
    SimAnswer Key(const SimBytes& frame);
    SimAnswer Frequency(const SimBytes& frame);
    SimAnswer CommandD(const SimBytes& frame);
    SimAnswer RawCommand(const SimBytes& frame);
    SimAnswer Acknowledge(const SimBytes& frame);
    SimAnswer Ack06(const SimBytes& frame);
    SimAnswer PrepareUpgrade(const SimBytes& frame);
    SimAnswer Directory(const SimBytes& frame);
    SimAnswer ReadFile(const SimBytes& frame);
    SimAnswer EraseFile(const SimBytes& frame);
    SimAnswer Write(const SimBytes& frame);
    SimAnswer Commit(const SimBytes& frame);
    SimAnswer Drop(const SimBytes& frame);
    SimAnswer BeginImage(const SimBytes& frame);
    SimAnswer ImagePage(const SimBytes& frame);
    SimAnswer EndImage(const SimBytes& frame);
    SimAnswer FlashOperation(const SimBytes& frame);
    SimAnswer Cell(const SimBytes& frame);
    SimAnswer ReadMemory(const SimBytes& frame);
    SimAnswer WriteMemory(const SimBytes& frame);
    SimAnswer Statistics(const SimBytes& frame);
    SimAnswer CaptureKind(const SimBytes& frame);
    SimAnswer ScreenPart(const SimBytes& frame);
    SimAnswer WholeScreen(const SimBytes& frame);

    SimAnswer Banner(const SimBytes& unit);
    SimAnswer BootL(const SimBytes& unit);
    SimAnswer BootProbe(const SimBytes& unit);
    SimAnswer BootVersion(const SimBytes& unit);
    SimAnswer BootC(const SimBytes& unit);
    SimAnswer BootStart(const SimBytes& unit);
    SimAnswer BootErase(const SimBytes& unit);
    SimAnswer BootRecord(const SimBytes& unit);
    void KeepBootRecord(const SimBytes& unit);
    void KeepMainRecord(const SimBytes& unit);
    void KeepSecondRecord(const SimBytes& unit);
    void EnterBootMode();

    CSimLfIdentity m_identity;
    CSimItemStore m_files;
    std::map<std::array<BYTE, 4>, SimBytes> m_cells;
    CSimByteMemory m_memory;

    SimBytes m_keys;
    std::vector<WORD> m_frequencies;
    SimBytes m_dBytes;
    std::vector<SimBytes> m_rawCommands;
    SimBytes m_flashOps;
    std::vector<SimBytes> m_bootRecords;
    std::vector<DWORD> m_eraseValues;

    bool m_bBootMode = false;
    SimBytes m_pending;  // bytes of a unit not complete yet

    int m_wrongStarts = 0;
    BYTE m_wrongStart = 0;
    bool m_bSplitNext = false;
    size_t m_splitAfter = 0;
    DWORD m_splitGapMs = 0;
    int m_extraFrames = 0;
    SimBytes m_extraBytes;
    int m_failedReads = 0;
    bool m_bFailedReadsEmpty = false;
    int m_refusedPages = 0;
    int m_takenBeforeRefusals = 0;
    int m_changedReads = 0;
    size_t m_changedAt = SIZE_MAX;
    int m_refusedWrites = 0;
    int m_takenBeforeRefusedWrites = 0;
    size_t m_refusedWriteBytes = 0;
    int m_oddDirectories = 0;
    BYTE m_oddExtra = 0;
    int m_cutDirectories = 0;
    size_t m_directoryCut = 0;
    int m_shortLines = 0;
    int m_wrongBanners = 0;
    size_t m_wrongBannerLength = 0;
    int m_refusedRecords = 0;
    std::optional<BYTE> m_refusedLetter;
    std::map<BYTE, std::optional<SimBytes>> m_commandAnswers;
    std::function<void(BYTE)> m_commandHook;
    std::function<void(size_t)> m_recordHook;
    std::map<size_t, std::optional<SimBytes>> m_recordAnswers;
    struct RecordFault {
        BYTE letter;
        int occurrence;
        SimAnswer answer;
        bool kept;
        int seen = 0;
    };
    std::vector<RecordFault> m_recordFaults;
    size_t m_recordsArrived = 0;
    bool m_bLanguageStarted = false;
    std::map<DWORD, SimBytes> m_languagePages;
    std::map<DWORD, SimBytes> m_fpgaPages;
    std::vector<BYTE> m_fpgaErased;  // in order
    std::set<BYTE> m_fpgaSectorErased;
    bool m_bSecondListening = false;
    bool m_bMainErased = false;
    std::map<DWORD, SimBytes> m_mainFlash;    // by record address
    std::map<DWORD, SimBytes> m_secondFlash;  // by record address
    std::optional<DWORD> m_secondFirstAddress;  // of the first record since the second listens
    SimBytes m_bootCommands;
    int m_starts = 0;
};
