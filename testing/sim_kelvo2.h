// A simulated instrument of the KELVO2 family (models 11, 12, 25) or a KELVO4 (model 13), on the
// control-byte framing of sim_controlbyte.h, with 0x84 announcing the frame length.
//
// KELVO2 family, stateful mode (unless a script is set); answers until-end unless said:
//   'k' the identify reply (byte 2 = 13: the extended reply, when there is one)
//   'e' word stream: the serial number, 2 or 4 bytes big-endian
//   0x83 the version word (major × 100 + minor)      '~' the long parameter, 4 bytes
//   0x88 the file's 24-bit address (3 bytes; nothing for a file without one)
//   0x84, 'g' acknowledged                            'n' key, 'd' logged
//   'u' exact: the screen, 2048 bytes
//   0x7F exact: the memory at the 16-bit address (bytes 2-3), bytes 4-5 bytes
//   'i' exact: the memory byte at the 16-bit address
//   'j' bytes from byte 5 into the memory at the 16-bit address (byte 4 ',')
//   '{' word stream: (category, number) per item, in the order stored, after the directory delay
//   '|' counted: the item's image (none: empty)
//   '}' erases the item (byte 4 ','); the 0x85 blocks that follow build it anew
//   0x85 bytes from byte 5 at the offset in bytes 2-3 (byte 4 ',') of the item last erased;
//        answers the count written, 2 bytes big-endian
//   0x82 exact 10 bytes: the logger's point field (logger, point, field), zeros when not set
// KELVO4 (identity.kelvo4): only 'r' (the identify reply) and 'e' (word stream, the serial
// number). Any other command is logged as an error and not answered.
//
// With the fake serial backend watched, the state of the RTS line is noted at each frame.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "testing/fake_serial_backend.h"
#include "testing/sim_boot.h"
#include "testing/sim_controlbyte.h"
#include "testing/sim_item_store.h"
#include "testing/sim_xmodem.h"

constexpr BYTE kKelvo2LengthCommand = 0x84;
constexpr size_t kKelvo2ScreenSize = 2048;
constexpr size_t kKelvo2PointFieldSize = 10;
constexpr DWORD kKelvo2DirectoryDelayMs = 2500;

struct CSimKelvo2Identity {
    std::string identifyReply = "KO6292";
    std::string extendedReply;  // 'k' with 13 in byte 2; empty: the identify reply
    bool kelvo4 = false;        // speaks the KELVO4's two commands only
    DWORD serialNumber = 1234;
    size_t serialBytes = 2;
    WORD versionWord = 300;
    DWORD longParameter = 0x01020304;
    SimBytes screen = SimBytes(kKelvo2ScreenSize, 0);
};

// The identity of one model: 11 "KO6292", 12 "TRV6293", 25 "TRV6293RT" with a 4-byte serial
// number, 13 the KELVO4 "TRV".
CSimKelvo2Identity Kelvo2IdentityOf(int modelCode);

// A channel plan item (category 1) as the meter stores it, 40 + 11 n bytes: the header with the
// name (at most 8 characters) and the entry count, then per entry its label ('A', 'B', ...), its
// frequency (big-endian, 474 MHz on in steps of 8) and its standard; fields by group.
SimBytes Kelvo2PlanImage(BYTE number, const std::string& name, const std::vector<BYTE>& standards);

// The RTS line when a frame came: the last change the program made to it, if any.
struct CSimRtsAtFrame {
    uint64_t frameAtMs = 0;
    std::optional<CFakeSerialBackend::TimedLineChange> lastChange;
};

class CSimKelvo2 : public CSimControlByte {
public:
    explicit CSimKelvo2(CSimKelvo2Identity identity = {});
    ~CSimKelvo2() override;

    // ---- stateful mode ----
    void SetIdentity(CSimKelvo2Identity identity);
    CSimItemStore& Items() { return m_items; }
    void SetMemory(DWORD address, const SimBytes& bytes);
    SimBytes Memory(DWORD address, size_t count) const;
    void SetFileAddress(BYTE file, DWORD address);
    void SetPointField(BYTE logger, BYTE point, BYTE field, const std::string& text);
    void SetDirectoryDelay(DWORD milliseconds);

    // What the commands that change nothing carried: byte 2 of each 'n' and 'd'; how many 'g'.
    SimBytes Keys() const;
    SimBytes DCommands() const;
    int ReadyQueries() const;

    // ---- faults of the family ----
    // The data of the next answers come one byte a chunk, gapMs apart.
    void SlowDataNext(int answers, DWORD gapMs);
    // This point field answers with half its bytes.
    void BreakPointField(BYTE logger, BYTE point, BYTE field);
    // The next `reads` item images come with the byte at `offset` inverted (the store keeps it).
    void AlterItemReads(int reads, size_t offset);

    // ---- the RTS line ----
    // The backend under the program's port, whose RTS changes are noted at each frame (null: none).
    void WatchLines(const CFakeSerialBackend* backend);
    std::vector<CSimRtsAtFrame> RtsAtFrames() const;

protected:
    std::optional<CSimCbReply> Reply(const SimBytes& frame) override;
    // Under the device's lock: the line's speed, when the watched backend has one.
    std::optional<uint32_t> LineBaud() const;

private:
    struct Command {
        BYTE code;
        const char* name;
        CSimCbReply (CSimKelvo2::*answer)(const SimBytes& frame);
    };
    static const Command kFamilyCommands[];
    static const Command kKelvo4Commands[];

    void ShapeAnswer(const SimBytes& frame, SimAnswer& answer) override;

    CSimCbReply Identify(const SimBytes& frame);
    CSimCbReply SerialNumber(const SimBytes& frame);
    CSimCbReply Version(const SimBytes& frame);
    CSimCbReply LongParameter(const SimBytes& frame);
    CSimCbReply FileAddress(const SimBytes& frame);
    CSimCbReply Acknowledge(const SimBytes& frame);
    CSimCbReply Ready(const SimBytes& frame);
    CSimCbReply Key(const SimBytes& frame);
    CSimCbReply DCommand(const SimBytes& frame);
    CSimCbReply Screen(const SimBytes& frame);
    CSimCbReply ReadMemory(const SimBytes& frame);
    CSimCbReply ReadByte(const SimBytes& frame);
    CSimCbReply WriteMemory(const SimBytes& frame);
    CSimCbReply Directory(const SimBytes& frame);
    CSimCbReply ReadItem(const SimBytes& frame);
    CSimCbReply Erase(const SimBytes& frame);
    CSimCbReply WriteBlock(const SimBytes& frame);
    CSimCbReply PointField(const SimBytes& frame);
    CSimCbReply Kelvo4Identify(const SimBytes& frame);

    CSimKelvo2Identity m_identity;
    CSimItemStore m_items;
    CSimByteMemory m_memory;
    std::map<BYTE, DWORD> m_fileAddresses;
    std::map<std::tuple<BYTE, BYTE, BYTE>, std::string> m_pointFields;
    std::optional<std::tuple<BYTE, BYTE, BYTE>> m_brokenPointField;
    int m_alteredReads = 0;
    size_t m_alteredOffset = 0;
    DWORD m_directoryDelayMs = kKelvo2DirectoryDelayMs;
    std::optional<CSimItemKey> m_writing;  // the item the 0x85 blocks build

    SimBytes m_keys;
    SimBytes m_dCommands;
    int m_readyQueries = 0;
    int m_slowAnswers = 0;
    DWORD m_slowGapMs = 0;

    const CFakeSerialBackend* m_lines = nullptr;
    std::vector<CSimRtsAtFrame> m_rtsAtFrames;
};

// The KELVO6 (model 25) with its consoles, besides the family's frames:
//   'w' acknowledged; 'l' until-end: 'n' while the cable modem's console is not up yet (the
//       first polls asked), then 'y', and the modem's console takes the line
// Console texts between frames:
//   "SDIbooti" -> 'B' when the boot loader listens at the line's speed (at any speed over a
//               pseudo-terminal, whose speed the meter cannot see), else 'U'
//   "SDIbootu" -> 0x06 and the boot loader takes the line (0x15 when it does not listen)
// The boot loader: 'c' erases the flash (0x06); 'P' frames of 2 x page + 10 bytes ('P', the
// address big-endian in 4 bytes, the page, zeros) write the page (0x06, or a scripted answer);
// a lone 'P' after a page that went unacknowledged is acknowledged; 'z' verifies (0x06, 0x15
// when scripted); "SDIbootr" restarts the firmware (0x06), which takes frames again.
// The cable modem's console: lines ended by LF. An empty line -> "\r\nMAIN>"; "xdownload NAME"
// -> "\r\nReceiving Section", then an XMODEM receiver (sim_xmodem.h) takes the image.
class CSimKelvo6 : public CSimKelvo2 {
public:
    static constexpr size_t kPageSize = 128;
    static constexpr size_t kFlashSize = 0x40000;

    explicit CSimKelvo6(CSimKelvo2Identity identity = Kelvo2IdentityOf(25));
    ~CSimKelvo6() override;

    // ---- set-up ----
    // The speed at which its boot loader listens (default 115200).
    void SetLoaderBaud(uint32_t baud);
    // The first `polls` 'l' frames are answered 'n'; -1: the modem's console never comes up.
    void SetModemNotReadyPolls(int polls);
    // The next `times` frames of the page at this address get this answer (none: silence).
    void ScriptPageAnswer(uint32_t address, std::optional<BYTE> answer = kSimBootNak, int times = 1);
    void FailVerify();

    // ---- what it holds ----
    SimBytes Flash(uint32_t address, size_t count) const;
    std::vector<uint32_t> PagesWritten() const;
    bool Erased() const;
    bool Restarted() const;
    // The console units in order (texts, single bytes, 'P' frames, modem lines), as they came.
    std::vector<SimBytes> ConsoleUnits() const;
    std::string ModemFileName() const;
    // The data the modem's XMODEM receiver kept, padding included; whether EOT came.
    SimBytes ModemImage() const;
    bool ModemTransferEnded() const;
    // How many 'w' and 'l' frames came.
    int WFrames() const;
    int ModemPolls() const;

private:
    enum class Mode { Firmware, Loader, Modem, Xmodem };

    std::optional<CSimCbReply> Reply(const SimBytes& frame) override;
    void OnBytes(const SimBytes& bytes, SimBoundary boundary) override;
    SimAnswer AnswerFrame(const SimBytes& frame) override;

    void TakeConsoleByte(BYTE b);
    void TakeUnit(const SimBytes& unit);
    void Say(const SimBytes& unit, SimBytes answer);
    void PageFrame(const SimBytes& frame);
    void ModemLine(const SimBytes& line);

    Mode m_mode = Mode::Firmware;
    uint32_t m_loaderBaud = 115200;
    int m_notReadyPolls = 0;
    int m_polls = 0;
    int m_wFrames = 0;
    SimBytes m_unit;          // a console unit being collected
    size_t m_unitLength = 0;  // its length when known (texts, page frames); 0: up to LF
    bool m_bLastPageAcked = true;
    std::map<uint32_t, std::vector<std::optional<BYTE>>> m_pageAnswers;
    bool m_bFailVerify = false;
    SimBytes m_flash = SimBytes(kFlashSize, 0xFF);
    std::vector<uint32_t> m_pagesWritten;
    bool m_bErased = false;
    bool m_bRestarted = false;
    std::vector<SimBytes> m_consoleUnits;
    std::string m_modemFile;
    CSimXmodemReceiver m_xmodem;
    size_t m_xmodemErrors = 0;  // of the receiver's, those logged
    std::optional<SimAnswer> m_rawAnswer;  // what AnswerFrame hands to the console unit dispatched
};

// The KELVO2 and KELVO3 in boot mode, on the simulated boot loader core: the flash kernel waits
// for its sync, takes baud code 10 for 57600 baud, and holds 128 KB of processor flash written in
// 32-byte pages; no external flash.
constexpr size_t kKelvo2BootPage = 32;
constexpr size_t kKelvo2BootFlash = 0x20000;
void SetUpKelvo2Boot(CSimBoot& boot);
