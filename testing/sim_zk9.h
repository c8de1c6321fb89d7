// A memory-map meter on the control-byte framing of sim_controlbyte.h (6-byte frames, answers
// [08] 06 06 06 06 13 [length] data 11): the simulated instrument of the ZK9 line (models 5 and
// 7), and of any other line that reaches its instrument through the same memories.
//
// Two memories with 16-bit addresses; unwritten bytes read 0:
//   channel-table memory   '}' block (address, length: exact; '|' on the GZE2_3 family),
//                          'i' byte (exact 1),
//                          'j' write (address, ',', value: until-end, empty)
//   standard-plan memory   'w' block, 'e' byte, 'f' write as above, and
//                          'g' range erase (start, end inclusive): 0xFF, exact 2 bytes (the end),
//                          answered after the erase delay
// 'k' area: the address of an area code from the area table, exact 2 bytes; a code without an
// entry stays silent. 'r' identify reply, 'z' version word, 'y' revision (until-end);
// 'u' the screen, exact 2048 bytes. 'h', 'd' (byte 2) and 'n' (byte 2) are logged and answered
// empty. Any other letter is logged as an error and not answered.
//
// Model 10 (ZK9K) adds: 0x84 the directory, (kind, number) pairs (until-end); 0x85 the memory
// stamp (exact 3 bytes, as the test sets it); 0x82 a file block (kind, number: counted; a file
// not held stays silent); 0x83 an erase (kind, number: exact 1 byte, 01, the file leaves the
// directory); 's' (byte 2: 1..99) logged and answered empty; 'm' the status byte of the screen
// (until-end): low nibble 1 on the table screen, high nibble 1 TV analog, 2 TV digital, 3 SAT
// analog, 4 SAT digital (so bit 4 is set for the analog tables); key 3 goes to the table screen,
// key 9 toggles analog and digital, key 16 TV and SAT, any other key leaves the table screen.
// '|' the slow write into the channel-table memory: the head (address, length) is answered
// 08 06 06 06 06 13 11; then each data byte comes alone and is stored and answered 06, the last
// one 13. Writing one TV table disturbs the other (every byte complemented): the first slow write
// of a whole TV table after the 's' commands that prepare it does; a write with no preparation
// before it (the other table written back) leaves the table just written alone.
//
// Faults, besides CSimDevice's (silence, cut answers, stale chunks) and CSimControlByte's (no
// end byte, lost start, broken acknowledgement): a wrong end byte, a late erase, changed
// read-backs, a refused write, the silence of one letter.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "testing/sim_controlbyte.h"
#include "testing/sim_item_store.h"

constexpr size_t kZk9ScreenSize = 2048;

// Which slow TV-table writes disturb the other TV table.
enum class Zk9TvDisturbance {
    None,
    AfterPreparation,  // the meter's own way: the first write after the 's' commands
    Every,             // a fault: every one, so that writing one table back undoes the other
};

struct CSimZk9Identity {
    std::string identifyReply = "ZK9";
    WORD versionWord = 300;
    WORD revision = 0x0102;
    SimBytes screen = SimBytes(kZk9ScreenSize, 0);
    // A ZK9K takes '|' as its byte-paced table write; the GZE2_3 family reads table blocks with it.
    bool slowTableWrites = false;
};

// The areas a ZK9 instrument tells by default: code → address.
std::map<BYTE, WORD> Zk9DefaultAreas();

class CSimZk9 : public CSimControlByte {
public:
    explicit CSimZk9(CSimZk9Identity identity = {});
    ~CSimZk9() override;

    // ---- the instrument ----
    void SetIdentity(CSimZk9Identity identity);
    // The area table; a code taken out stays silent.
    void SetArea(BYTE code, WORD address);
    void RemoveArea(BYTE code);
    WORD Area(BYTE code) const;
    void SetTableMemory(WORD address, const SimBytes& bytes);
    SimBytes TableMemory(WORD address, size_t count) const;
    void SetPlanMemory(WORD address, const SimBytes& bytes);
    SimBytes PlanMemory(WORD address, size_t count) const;

    // What the logged commands carried: byte 2 of each 'n' and 'd'; how many 'h'; each 'g' as
    // (start, end); the letters of every frame, in order.
    SimBytes Keys() const;
    SimBytes DCommands() const;
    int HCommands() const;
    std::vector<std::pair<WORD, WORD>> Erases() const;
    std::string Letters() const;
    // How many 'j' and 'f' writes were stored.
    int TableWrites() const;
    int PlanWrites() const;

    // ---- faults ----
    // The 'g' answer comes this long after its frame.
    void SetEraseDelayMs(DWORD delayMs);
    // The end byte of the next answers is this byte instead of 11.
    void WrongEndByteNext(int answers = 1, BYTE instead = 0x12);
    // The next block read ('}' or 'w') answers its byte at `offset` changed (complemented).
    void ChangeNextReadBack(size_t offset);
    // After `writes` more writes ('j' or 'f'), the next one is neither stored nor answered.
    void RefuseWriteAfter(int writes);
    // The next frames of this letter are not answered (nor acted on).
    void SilenceNextOf(BYTE letter, int frames = 1);

    // ---- model 10 ----
    void SetDirectory(const SimBytes& pairs);
    SimBytes Directory() const;
    void SetStamp(const SimBytes& stamp);
    void SetFile(BYTE kind, BYTE number, const SimBytes& block);
    // The erase answers this byte (01 by default); another leaves the file.
    void SetEraseAnswer(BYTE answer);
    // The screen: table 0 TV analog, 1 TV digital, 2 SAT analog, 3 SAT digital.
    void SetScreen(BYTE table, bool onTableScreen);
    BYTE Status() const;
    // The status reads this byte whatever the keys did (stuck); none: the screen's again.
    void StickStatus(std::optional<BYTE> status);
    // Key 3 reaches the table screen only at its n-th press in a row.
    void SetTableKeyPresses(int presses);
    // Byte 2 of each 's'.
    SimBytes SCommands() const;
    // Each slow write's head as (address, length), and how many data bytes it took.
    std::vector<std::pair<WORD, WORD>> SlowWrites() const;
    int SlowBytes() const;
    // The data byte at this index of the next slow write is stored but not acknowledged.
    void LoseSlowAckAt(size_t index);
    // The last data byte is answered with this byte instead of 13.
    void SetSlowFinalAnswer(BYTE answer);
    // Which slow writes of a whole TV table disturb the other (AfterPreparation unless told).
    void SetTvDisturbance(Zk9TvDisturbance disturbance);

protected:
    void OnBytes(const SimBytes& bytes, SimBoundary boundary) override;
    SimAnswer AnswerFrame(const SimBytes& frame) override;

private:
    struct Command {
        BYTE letter;
        const char* name;
        std::optional<CSimCbReply> (CSimZk9::*answer)(const SimBytes& frame);
    };
    static const Command kCommands[];

    std::optional<CSimCbReply> Reply(const SimBytes& frame) override;
    void ShapeAnswer(const SimBytes& frame, SimAnswer& answer) override;

    std::optional<CSimCbReply> Identify(const SimBytes& frame);
    std::optional<CSimCbReply> Version(const SimBytes& frame);
    std::optional<CSimCbReply> Revision(const SimBytes& frame);
    std::optional<CSimCbReply> AreaOf(const SimBytes& frame);
    std::optional<CSimCbReply> TableBlock(const SimBytes& frame);
    std::optional<CSimCbReply> TableByte(const SimBytes& frame);
    std::optional<CSimCbReply> TableWrite(const SimBytes& frame);
    std::optional<CSimCbReply> PlanBlock(const SimBytes& frame);
    std::optional<CSimCbReply> PlanByte(const SimBytes& frame);
    std::optional<CSimCbReply> PlanWrite(const SimBytes& frame);
    std::optional<CSimCbReply> Erase(const SimBytes& frame);
    std::optional<CSimCbReply> Key(const SimBytes& frame);
    std::optional<CSimCbReply> DCommand(const SimBytes& frame);
    std::optional<CSimCbReply> HCommand(const SimBytes& frame);
    std::optional<CSimCbReply> Screen(const SimBytes& frame);
    std::optional<CSimCbReply> DirectoryOf(const SimBytes& frame);
    std::optional<CSimCbReply> StampOf(const SimBytes& frame);
    std::optional<CSimCbReply> FileBlock(const SimBytes& frame);
    std::optional<CSimCbReply> FileErase(const SimBytes& frame);
    std::optional<CSimCbReply> SCommand(const SimBytes& frame);
    std::optional<CSimCbReply> StatusOf(const SimBytes& frame);
    SimAnswer SlowHead(const SimBytes& frame);
    SimAnswer SlowByte(BYTE value);
    void ScrambleOtherTvTable(WORD address, WORD length);

    std::optional<CSimCbReply> Block(const CSimByteMemory& memory, const SimBytes& frame);
    std::optional<CSimCbReply> Write(CSimByteMemory& memory, int& stored, const SimBytes& frame);

    CSimZk9Identity m_identity;
    std::map<BYTE, WORD> m_areas;
    CSimByteMemory m_tableMemory;
    CSimByteMemory m_planMemory;

    SimBytes m_keys;
    SimBytes m_dCommands;
    int m_hCommands = 0;
    std::vector<std::pair<WORD, WORD>> m_erases;
    std::string m_letters;
    int m_tableWrites = 0;
    int m_planWrites = 0;

    DWORD m_eraseDelayMs = 0;
    int m_wrongEnds = 0;
    BYTE m_wrongEnd = 0;
    std::optional<size_t> m_changedReadBack;
    int m_writesBeforeRefusal = -1;
    std::map<BYTE, int> m_silentLetters;

    SimBytes m_directory;
    SimBytes m_stamp = {0x00, 0x00, 0x01};
    std::map<std::pair<BYTE, BYTE>, SimBytes> m_files;
    BYTE m_eraseAnswer = 0x01;
    BYTE m_table = 0;
    bool m_onTableScreen = false;
    std::optional<BYTE> m_stuckStatus;
    int m_tableKeyPresses = 1;
    int m_tableKeysInARow = 0;
    SimBytes m_sCommands;
    std::vector<std::pair<WORD, WORD>> m_slowWrites;
    int m_slowBytes = 0;
    size_t m_slowLeft = 0;   // data bytes of the running slow write still to come
    size_t m_slowIndex = 0;
    std::optional<size_t> m_lostSlowAck;
    BYTE m_slowFinal = 0x13;
    Zk9TvDisturbance m_tvDisturbance = Zk9TvDisturbance::AfterPreparation;
    bool m_tvWritePrepared = false;  // 's' came since the last TV-table write
};
