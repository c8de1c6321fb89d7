// A simulated instrument of the ZK4J line (models 6, 9, 8, 16, 17, 29, 14, 15), on the
// control-byte framing of sim_controlbyte.h, with 0x60 announcing the frame length.
//
// Stateful mode (unless a script is set); answers until-end unless said:
//   'r' the model's identify reply      's' version word (major × 100 + minor)   't' revision
//   'e' serial number, exact 2 bytes    '~' long parameter, 4 bytes
//   'g', 0x60 acknowledged              'n' key, 'a' frequency, 'd', 0x8B, 0x8E, 0x83 logged
//   '{' word stream: (category, number) per item, in the order stored
//   '|' counted: the item's image (none: empty); "reads failing" answers empty, "reads
//       changed" the image with its last byte inverted
//   '}' erases the item (byte 4 ',')
//   0x80 bytes from byte 5 staged at the offset in bytes 2-3 (byte 4 ',')
//   0x81 stores the staged image under its bytes 0 and 1
//   0x85 logger, row (from 1), column: the cell's text, exact 12 bytes padded with zeros
//   0x86 byte 2 = 1: the screen, exact 41078 bytes
//   'i' exact: the memory at the 24-bit address, byte 5 bytes (0: one); unwritten bytes read 0
//   'j' bytes from byte 6 into the memory at the 24-bit address (byte 5 ','); answers the
//       count, 2 bytes big-endian
//   0x8F echo of byte 2, then the reply: the NID board's when one is fitted (sim_nid_board.h),
//       else the text bytes unless set
//   0x83 7 then 0x83 8 erase the external flash: 0x20000 bytes from 0x6E001 read 0xFF
// Between frames a lone 'X' (the flash kernel's end command, which the restarted firmware still
// takes) is answered 0x06.
// Any other command is logged as an error and not answered.
#pragma once

#include <map>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "testing/sim_controlbyte.h"
#include "testing/sim_item_store.h"
#include "testing/sim_nid_board.h"

constexpr BYTE kZk4jLengthCommand = 0x60;
constexpr size_t kZk4jScreenSize = 41078;
constexpr size_t kZk4jCellSize = 12;
constexpr DWORD kZk4jExternalWindow = 0x6E001;
constexpr size_t kZk4jExternalSize = 0x20000;

struct CSimZk4jIdentity {
    std::string identifyReply = "ZK4";
    WORD versionWord = 503;
    WORD revision = 0x0102;
    WORD serialNumber = 1234;
    DWORD longParameter = 0x01020304;
    SimBytes screen = SimBytes(kZk4jScreenSize, 0);
};

// The identity of one model of the line: its identify reply.
CSimZk4jIdentity Zk4jIdentityOf(int modelCode);

class CSimZk4j : public CSimControlByte {
public:
    explicit CSimZk4j(CSimZk4jIdentity identity = {});
    ~CSimZk4j() override;

    // ---- stateful mode ----
    void SetIdentity(CSimZk4jIdentity identity);
    CSimItemStore& Items() { return m_items; }
    // Rows of a logger, each up to 21 cells of text.
    void SetLoggerCells(BYTE logger, std::vector<std::vector<std::string>> rows);
    void SetMemory(DWORD address, const SimBytes& bytes);
    SimBytes Memory(DWORD address, size_t count) const;
    // What follows the echo of the next 0x8F frames.
    void SetEchoReply(SimBytes reply);
    // From now on the 0x8F texts go to this board.
    void FitNidBoard(CSimNidBoard board);
    // The board as it is now; none when none is fitted.
    std::optional<CSimNidBoard> NidBoard() const;

    // What the commands that change nothing carried: byte 2 of each 'n' and 'd', bytes 2-3 of
    // each 'a' (big-endian), byte 2 of each 0x83; how many 0x8B and 0x8E came.
    SimBytes Keys() const;
    SimBytes DCommands() const;
    std::vector<WORD> Frequencies() const;
    SimBytes FlashOperations() const;
    int Commands8B() const;
    int Commands8E() const;

    // ---- faults of the line ----
    // The next item reads answer an empty file.
    void FailReadsNext(int reads);
    // The next item reads answer the file with its last byte changed.
    void ChangeReadsNext(int reads);
    // The next item read answers the file with the byte at the offset replaced (when it holds it).
    void PatchNextRead(size_t offset, BYTE value);
    // The frames of the command after its next `answered` ones get no answer.
    void SilenceCommandAfter(BYTE code, int answered);
    // A memory cell that keeps this value whatever is written to it.
    void StickMemoryByte(DWORD address, BYTE value);
    // The next 'i' reads of more than one byte get no answer.
    void FailBlockReadsNext(int reads);

protected:
    void OnBytes(const SimBytes& bytes, SimBoundary boundary) override;
    SimAnswer AnswerFrame(const SimBytes& frame) override;

private:
    struct Command {
        BYTE code;
        const char* name;
        CSimCbReply (CSimZk4j::*answer)(const SimBytes& frame);
    };
    static const Command kCommands[];

    std::optional<CSimCbReply> Reply(const SimBytes& frame) override;

    CSimCbReply Identify(const SimBytes& frame);
    CSimCbReply Version(const SimBytes& frame);
    CSimCbReply Revision(const SimBytes& frame);
    CSimCbReply SerialNumber(const SimBytes& frame);
    CSimCbReply LongParameter(const SimBytes& frame);
    CSimCbReply Acknowledge(const SimBytes& frame);
    CSimCbReply Key(const SimBytes& frame);
    CSimCbReply DCommand(const SimBytes& frame);
    CSimCbReply Frequency(const SimBytes& frame);
    CSimCbReply FlashOperation(const SimBytes& frame);
    CSimCbReply Command8B(const SimBytes& frame);
    CSimCbReply Command8E(const SimBytes& frame);
    CSimCbReply Directory(const SimBytes& frame);
    CSimCbReply ReadItem(const SimBytes& frame);
    CSimCbReply Erase(const SimBytes& frame);
    CSimCbReply Write(const SimBytes& frame);
    CSimCbReply Commit(const SimBytes& frame);
    CSimCbReply Cell(const SimBytes& frame);
    CSimCbReply Screen(const SimBytes& frame);
    CSimCbReply ReadMemory(const SimBytes& frame);
    CSimCbReply WriteMemory(const SimBytes& frame);
    CSimCbReply DataBlock(const SimBytes& frame);

    CSimZk4jIdentity m_identity;
    CSimItemStore m_items;
    std::map<BYTE, std::vector<std::vector<std::string>>> m_loggers;
    CSimByteMemory m_memory;
    std::optional<SimBytes> m_echoReply;
    std::optional<CSimNidBoard> m_nid;

    SimBytes m_keys;
    SimBytes m_dCommands;
    std::vector<WORD> m_frequencies;
    SimBytes m_flashOperations;
    int m_commands8B = 0;
    int m_commands8E = 0;
    int m_failedReads = 0;
    int m_changedReads = 0;
    std::optional<std::pair<size_t, BYTE>> m_readPatch;
    std::map<DWORD, BYTE> m_stuck;
    int m_failedBlockReads = 0;
    std::optional<BYTE> m_silencedCode;
    int m_answeredBeforeSilence = 0;
};
