// A simulated instrument of the fixed-frame family, written from the instrument's side.
//
// Frames: 'r', the command byte, four parameters: 6 bytes, or the length the last 0x60 frame
// announced (its byte 2), or 260 bytes from 0xA4 until 0xA6; shorter contents are padded with
// zeros to that length. A 0x8F frame carries its data length in byte 2: 3 bytes and the data,
// when that is longer. On the serial line the frame length is the only way to cut frames; over
// USB each command comes whole, and one whose length differs from the announced one is logged
// as an error (so is a serial write that ends inside a frame, and a frame that does not begin
// with 'r').
//
// Answers: the acknowledgement 08 13, the data, the end byte 11 (a fixed count N of the program
// is N - 1 data bytes and the end byte); for '|' 08 13, the length big-endian, the data and a
// trailing byte; for 0x8F the echo header 08, one 06 per frame byte after the second, 13, the
// length, 11, then the data.
//
// Stateful mode (unless a script is set):
//   'r' identify reply       's' version word          't' revision         'e' serial number
//   '~' long parameter       'o' file address (3 bytes; none for an unknown file)
//   'g', 'd', 0x8B, 0x60, 0xF0 acknowledged with no data      'n' key and 'a' frequency logged
//   0x83 the flash operation in byte 2 carried out (kept in order), acknowledged with no data
//   '{' the item list, two bytes (category, number) per item, in the order stored
//   '|' the item's image (none: length 0), the frame's byte 4 logged    '}' 01 erased, 00 no such item
//   0x80 bytes at the offset in bytes 2-3 into the staged image (answers the offset)
//   0x81 stores the staged image under its bytes 0 and 1 (answers them)      0xF0 drops it
//   0xA4 01 04, then 260-byte frames      0xA5 256 bytes at the offset in bytes 2-3, answers 06
//   0xA6 the image's length (its bytes 2-3 little-endian + 16) big-endian; stores the image cut to
//        it under its bytes 0 and 1; 6-byte frames again
//   0x85 logger, row (from 1), cell: the cell's text padded with zeros to 12 bytes (none when
//        the logger holds no such cell)
//   0x86 the 1024-byte screen       0x97 with parameter 2: the hardware model text, else nothing
//   'i' the memory at the 24-bit address, as many bytes as byte 5 says (0: one); unwritten bytes read 0
//   'j' bytes from offset 6 into the memory at the 24-bit address (answers the count big-endian)
//   0x8F the echo header, the data bytes of the frame, 06 11
//   0x92 01 04 (the flash block frame length), then 260-byte frames until a 0x60 frame
//   0x93, 0x94, 0x99 (the flash areas; always 260-byte frames): 'r', the area, the two erase
//        confirmation bytes and 256 zero bytes erase the area and answer 6, or, when the area
//        echoes, 8 (0x93, 0x99) or 10 (0x94). Any other frame programs block bytes 2-3 (big-
//        endian) with its 256 bytes and answers the echo 08 13, the block, 06 11 when the area
//        echoes; otherwise 0x94 answers the block read back and 06, the others 06 alone. A block
//        programmed twice without an erase between is logged as an error.
//   0x9D, 0x9E, 0x9F, 0xA0, 0xA1, 0xAA, 0xAB the boards behind the instrument (see
//        sim_fixedframe_modules.h); 0x9D sets the tunnel's frame length, 0x60 0x6D opens the
//        decoder module's console
// Any other command is logged as an error and not answered.
#pragma once

#include <functional>
#include <optional>
#include <map>
#include <string>
#include <vector>

#include "testing/sim_device.h"
#include "testing/sim_fixedframe_modules.h"
#include "testing/sim_item_store.h"

constexpr BYTE kFfStart = 'r';
constexpr BYTE kFfAckFirst = 0x08;
constexpr BYTE kFfAckSecond = 0x13;
constexpr BYTE kFfEnd = 0x11;
constexpr size_t kFfFrameLength = 6;
constexpr size_t kFfPageFrameLength = 260;
constexpr size_t kFfScreenSize = 1024;
constexpr size_t kFfCellSize = 12;
// The bytes of an item image's header that its length field does not count.
constexpr size_t kFfItemHeaderUncounted = 16;

// Where the OEM record of the cable meters lies unless a test says otherwise.
constexpr DWORD kFfOemAddress = 0x01F400;

// The answers as the instrument sends them.
SimBytes FfAnswer(const SimBytes& data);
SimBytes FfBlockAnswer(const SimBytes& data, BYTE trailing);
SimBytes FfEchoHeader(size_t frameLength, BYTE length);
// A 6-byte frame.
SimBytes FfFrame(BYTE command, BYTE p1 = 0, BYTE p2 = 0, BYTE p3 = 0, BYTE p4 = 0);
// The length of the item an image holds: its length field (bytes 2-3, little-endian) + 16.
size_t FfItemLength(const SimBytes& image);

// What the instrument of a model code answers to the identify command, and its USB product id
// (0 for the serial models), as the family's model table gives them.
struct CSimFfModel {
    int code;
    const char* reply;
    WORD productId;
};
std::vector<CSimFfModel> FfModels();

struct CSimFfIdentity {
    std::string identifyReply = "X7-L";
    WORD versionWord = 300;  // major × 100 + minor
    WORD revision = 0;
    DWORD serialNumber = 123456;
    DWORD longParameter = 0;
    std::string hardwareModelText;
    SimBytes screen = SimBytes(kFfScreenSize, 0);
};

// Items as the instrument stores them, to put into its store. A spectrum of `length` bytes (678
// on the root's models, 444 on the ZV32Y line): the category and number, the length field, the
// name in bytes 4-11 (zeros after a shorter one), then the bytes i & 0xFF. A memory plan
// (category 2, or 11 for an autoscan result): the 40-byte header with the name, the read-only
// byte, the mark 0x37, the name again, the count and four settings, then the 32-byte entries.
constexpr size_t kFfSpectrumLength = 678;
constexpr size_t kFfSpectrumLengthZv32y = 444;
SimBytes FfSpectrumImage(BYTE category, BYTE number, const std::string& name, size_t length);
SimBytes FfPlanImage(BYTE category, BYTE number, const std::string& name, BYTE readOnly,
                     const std::vector<SimBytes>& entries);
// A memory plan's 32-byte entry of the cable meters: label at 4, frequency in 1/10000 MHz
// (little-endian) at 8, name at 22.
SimBytes FfCableEntry(const char* label, uint32_t frequency, const char* name);
// A logger (category 3): the header bytes from offset 16 (the USB meters' row count is header
// byte 23, offset 39), and the first serial branch's 50-byte measurement records from offset 132.
constexpr size_t kFfLoggerHeaderAt = 16;
constexpr size_t kFfLoggerRecordsAt = 132;
constexpr size_t kFfLoggerRecordSize = 50;
// The cable meters keep 50-byte entries too, from 132 (model 39) or 160 (models 46, 48).
SimBytes FfLoggerImage(BYTE number, const SimBytes& header, const std::vector<SimBytes>& records = {},
                       size_t recordsAt = kFfLoggerRecordsAt);
constexpr size_t kFfKelvo5EntriesAt = 132;
constexpr size_t kFfKelvo1EntriesAt = 160;
// The cable meters' category-5 item: its byte 510 is the unit of the levels (0 dBuV, 1 dBmV,
// 2 dBm). Model 48's display dump is its 160 x 120 screen as a 20278-byte bitmap file of 256
// colours: eight colour bars, 20 pixels wide, shaded in steps of 15 rows.
constexpr size_t kFfCategory5Length = 512;
constexpr size_t kFfUnitAt = 510;
constexpr size_t kFfDisplayDumpSize = 20278;
constexpr int kFfDisplayWidth = 160;
constexpr int kFfDisplayHeight = 120;
constexpr size_t kFfDisplayHeaderSize = 54;
constexpr size_t kFfDisplayPaletteSize = 1024;
SimBytes FfCategory5Image(BYTE number, BYTE unit, size_t length = kFfCategory5Length);
// The dump, cut or padded with zeros to size.
SimBytes FfDisplayDump(size_t size = kFfDisplayDumpSize);
// The colour index of the screen's pixel (x, y), y from the top, and a colour's 0x00RRGGBB.
BYTE FfDisplayPixel(int x, int y);
uint32_t FfDisplayColour(BYTE index);

// The identity of a model's instrument: its reply, and for the models with two hardware
// generations told by their text (21, 24) the text of the first.
CSimFfIdentity FfIdentityOf(int code);
WORD FfProductIdOf(int code);

class CSimFixedFrame : public CSimDevice {
public:
    explicit CSimFixedFrame(CSimFfIdentity identity = {});
    ~CSimFixedFrame() override;

    // ---- stateful mode ----
    void SetIdentity(CSimFfIdentity identity);
    CSimItemStore& Items() { return m_items; }
    // Rows of a logger, each up to 21 cells of text.
    void SetLoggerCells(BYTE logger, std::vector<std::vector<std::string>> rows);
    void SetMemory(DWORD address, const SimBytes& bytes);
    SimBytes Memory(DWORD address, size_t count) const;
    void SetFileAddress(BYTE file, DWORD address);
    // The cable meters' OEM record: file 17 at the address, its image there.
    void SetOemImage(const SimBytes& image, DWORD address = kFfOemAddress);
    // The flash areas: whether an area echoes the blocks it programs (0x99 does unless told
    // otherwise), the confirmation bytes an erase carries, and what the areas hold.
    void SetFlashEchoes(BYTE area, bool echoes);
    void SetEraseConfirmation(BYTE first, BYTE second);
    // The area's blocks from 0 to the highest programmed, unprogrammed bytes 0xFF.
    SimBytes FlashArea(BYTE area, WORD firstBlock = 0) const;
    // The block numbers programmed since the area's last erase, in order.
    std::vector<WORD> FlashBlocks(BYTE area) const;
    int FlashErases(BYTE area) const;
    // The byte after a '|' answer's data (0x11 unless set).
    void SetBlockTrailer(BYTE trailer);

    SimBytes Keys() const;
    // The decoder module and the multistream board: set up before a run, read back after it.
    CSimFfModules& Modules() { return m_modules; }
    // The flash operations carried out, in order.
    SimBytes FlashOperations() const;
    std::vector<WORD> Frequencies() const;
    SimBytes ReadFlags() const;  // byte 4 of each '|' frame
    size_t FrameLength() const;

    // ---- faults of this protocol (see CSimDevice for the others) ----
    // The next answers are these two bytes instead of the acknowledgement and the rest.
    void WrongAckNext(int frames = 1, SimBytes ack = {0x08, 0x15});
    // The next answers stop after the acknowledgement.
    void SilenceAfterHeaderNext(int frames = 1);
    // The next directory answers carry this byte after their records: an odd count.
    void OddDirectoryNext(int times = 1, BYTE extra = 0x03);
    // The next reads of a stored item answer it with its last byte inverted.
    void ChangeItemReads(int times);
    // The next `times` frames that `which` picks are taken as usual but answered by a wrong
    // acknowledgement.
    void WrongAckFor(std::function<bool(const SimBytes& frame)> which, int times);
    // The next `times` frames that `which` picks are taken as usual and not answered.
    void SilenceFor(std::function<bool(const SimBytes& frame)> which, int times);
    // From now on every answer is sent in pieces that end at each byte 0x11 of its data, each
    // next piece `gapMs` later (a serial bridge that passes a chunk on at a data byte 0x11).
    void BreakAtEndBytes(DWORD gapMs);

private:
    struct Command {
        BYTE code;
        const char* name;
        SimBytes (CSimFixedFrame::*answer)(const SimBytes& frame);
    };
    static const Command kCommands[];

    void OnBytes(const SimBytes& bytes, SimBoundary boundary) override;
    SimAnswer AnswerFrame(const SimBytes& frame) override;
    void ShapeAnswer(const SimBytes& frame, SimAnswer& answer) override;
    static void SplitAtEndBytes(SimAnswer& answer, DWORD gapMs);
    void OnVerify() override;

    void TakeFrame(const SimBytes& frame);
    // The length of the frame that begins the bytes (at least the frame length).
    size_t FrameLengthOf(const SimBytes& head) const;
    void FollowFrameLength(const SimBytes& frame);
    void PutImage(const SimBytes& image);

    SimBytes Identify(const SimBytes& frame);
    SimBytes Version(const SimBytes& frame);
    SimBytes Revision(const SimBytes& frame);
    SimBytes SerialNumber(const SimBytes& frame);
    SimBytes FileAddress(const SimBytes& frame);
    SimBytes LongParameter(const SimBytes& frame);
    SimBytes Acknowledge(const SimBytes& frame);
    SimBytes Key(const SimBytes& frame);
    SimBytes Directory(const SimBytes& frame);
    SimBytes Erase(const SimBytes& frame);
    SimBytes ReadItem(const SimBytes& frame);
    SimBytes Cell(const SimBytes& frame);
    SimBytes Screen(const SimBytes& frame);
    SimBytes Write(const SimBytes& frame);
    SimBytes Commit(const SimBytes& frame);
    SimBytes Abort(const SimBytes& frame);
    SimBytes ReadMemory(const SimBytes& frame);
    SimBytes WriteMemory(const SimBytes& frame);
    SimBytes Frequency(const SimBytes& frame);
    SimBytes FlashOperation(const SimBytes& frame);
    SimBytes DataBlock(const SimBytes& frame);
    SimBytes InfoText(const SimBytes& frame);
    SimBytes BeginImage(const SimBytes& frame);
    SimBytes ImagePage(const SimBytes& frame);
    SimBytes EndImage(const SimBytes& frame);
    SimBytes InitUpgrade(const SimBytes& frame);
    SimBytes FlashFrame(const SimBytes& frame);
    SimBytes FrameLengthCommand(const SimBytes& frame);
    SimBytes ModuleVersion(const SimBytes& frame);
    SimBytes ModuleTunnel(const SimBytes& frame);
    SimBytes ModuleSend(const SimBytes& frame);
    SimBytes ModuleReceive(const SimBytes& frame);
    SimBytes ModuleTransact(const SimBytes& frame);
    SimBytes BoardStart(const SimBytes& frame);
    SimBytes BoardBlock(const SimBytes& frame);

    CSimFfModules m_modules;
    // An answer in timed pieces that a module command made, in place of its bytes.
    std::optional<SimAnswer> m_moduleAnswer;

    struct CFlashArea {
        bool echoes = false;
        int erases = 0;
        std::map<WORD, SimBytes> blocks;
        std::vector<WORD> order;
    };
    std::map<BYTE, CFlashArea> m_flash;
    BYTE m_eraseConfirmation[2] = {0x55, 0xAA};

    CSimFfIdentity m_identity;
    CSimItemStore m_items;
    std::map<BYTE, std::vector<std::vector<std::string>>> m_loggers;
    CSimByteMemory m_memory;
    std::map<BYTE, DWORD> m_fileAddresses;
    BYTE m_blockTrailer = kFfEnd;

    SimBytes m_keys;
    SimBytes m_flashOperations;
    std::vector<WORD> m_frequencies;
    SimBytes m_readFlags;

    size_t m_frameLength = kFfFrameLength;
    SimBytes m_partial;  // serial bytes of a frame not complete yet

    int m_wrongAcks = 0;
    SimBytes m_wrongAck;
    int m_headerOnly = 0;
    std::optional<DWORD> m_endByteBreakMs;
    int m_oddDirectories = 0;
    BYTE m_oddExtra = 0;
    int m_changedReads = 0;
    std::function<bool(const SimBytes&)> m_wrongAckWhich;
    int m_wrongAckPicked = 0;
    std::function<bool(const SimBytes&)> m_silenceWhich;
    int m_silencePicked = 0;
};
