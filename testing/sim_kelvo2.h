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
#include "testing/sim_controlbyte.h"
#include "testing/sim_item_store.h"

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

private:
    struct Command {
        BYTE code;
        const char* name;
        CSimCbReply (CSimKelvo2::*answer)(const SimBytes& frame);
    };
    static const Command kFamilyCommands[];
    static const Command kKelvo4Commands[];

    std::optional<CSimCbReply> Reply(const SimBytes& frame) override;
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
