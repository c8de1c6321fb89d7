// CInstrument_ZK9K: model code 10 of the ZK9 line. It keeps the line's exchange, commands,
// standard plans and boot steps, but stores its channel tables as four memory plans, fixed
// tables of 160 records in the channel-table memory (0 TV analog, 1 TV digital, 2 SAT analog,
// 3 SAT digital), beside autoscan files and a directory of its files with a memory stamp.
//
// The tables travel as raw images: they are read whole ('}'), reset byte by byte ('j'), or
// written back by the slow write ('|': a head, then one byte at a time, each acknowledged) once
// keys have brought the meter to the table's screen.
//
// Files: the class, its directory and stamp (zk9k_models.cpp), the table writes, resets and
// erases (zk9k_transfers.cpp), reading into a memory document and the file manager
// (zk9k_reading.cpp).
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "instruments/earlier/zk9_instrument.h"

class CInstrument_ZK9K : public CInstrument_ZK9 {
public:
    static constexpr int kTables = 4;
    static constexpr BYTE kNoTable = 0xFF;
    static constexpr size_t kAutoscanBlockSize = 196;

    // A table kind's place in the channel-table memory.
    struct Table {
        WORD area;
        WORD size;
        WORD recordSize;
        BYTE firstKeyByte;  // the sort keys (SortTableImages)
        BYTE firstKeyLow;
        BYTE firstKeyHigh;
        BYTE secondKeyByte;
        const char* name;   // the memory plan's name in the tree
    };
    static const Table kTableRows[kTables];

    CInstrument_ZK9K();
    explicit CInstrument_ZK9K(CSerialPortEx* port);
    ~CInstrument_ZK9K() override;

    // ---- Interface operations, in the interface's order ---------------------------------------
    void ResetRxBuffer() override;
    int ReadLongParameter() override;
    [[nodiscard]] int WritePlanByKind(BYTE kind) override;
    int SetFastBaud() override;
    [[nodiscard]] BOOL EraseStandardMemory() override;
    int RestoreBaud() override;
    int GetMaxMemories() override;
    int SetPositionState(BYTE kind, WORD position, BYTE state) override;
    BOOL EraseItemByKind(BYTE kind, BYTE position) override;
    [[nodiscard]] int ReadInstrumentFiles(int mode, CMemoryDoc* doc) override;
    int ReadConfigByte(WORD* result) override;
    int ReadParameterByIndex(BYTE index, WORD* result) override;
    int WritePlanByKindVerified(BYTE kind, BYTE value) override;
    int ReadAutoscanBlock(BYTE kind, BYTE position, BYTE* destination) override;
    int ReadDirTVAnalog(WORD* address, BYTE* entries) override;
    int WriteDirTVAnalog(WORD* address, BYTE* entries) override;
    int ReadDirTVDigital(WORD* address, BYTE* entries) override;
    int WriteDirTVDigital(WORD* address, BYTE* entries) override;
    int ReadDirSATDigital(WORD* address, BYTE* entries) override;
    int WriteDirSATDigital(WORD* address, BYTE* entries) override;
    int ReadDirSATAnalog(WORD* address, BYTE* entries) override;
    int WriteDirSATAnalog(WORD* address, BYTE* entries) override;
    int WriteMemPlanD(BYTE file, BYTE* entries, WORD count, const CString& name) override;
    int WriteMemPlanHeader(BYTE file, BYTE* header) override;
    [[nodiscard]] int EraseMemPlanItem(BYTE file) override;
    [[nodiscard]] int ReadPlansAndLoggers(CPlan_Memory* root) override;
    BOOL IsMemoryUnchanged() override;
    double GetTerrMinFreqMHz() override;
    [[nodiscard]] int EraseUnlistedMemPlans(std::span<const BYTE> occupied) override;
    int ReadDirectory() override;
    [[nodiscard]] int ReadMasterList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadCustomList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] BOOL CanWriteMemory() override;

    // ---- The line's operations this model replaces --------------------------------------------
    BOOL IsLastStandardFile(BYTE file) override;
    int SendDCommand(BYTE value) override;
    int ForEachItem(CDirectoryNodeInfo* info) override;
    int ReadCustomInfoItemsA(CDirectoryNodeInfo* info) override;
    int ReadCustomInfoItemsB(CDirectoryNodeInfo* info) override;
    int ReadCustomInfoItemsC(CDirectoryNodeInfo* info) override;

    // ---- The model's own exchanges ----------------------------------------------------------------
    int SendLetterCommand(BYTE letter);
    // The screen's status byte (the raw answer's byte 6).
    int ReadStatusByte(BYTE* status);
    // Keys to the table screen of a mode (0 to 3), checked by the status byte.
    int SelectTableMode(BYTE mode);
    // The slow-write exchange: the frame's head, then its data bytes one at a time. Consumes the
    // frame; an empty answer on success, null on failure.
    CByteArray* TransactSlowWrite(CByteArray* frame, WORD length, int showProgress, int kind);
    int WriteMemorySlow(WORD address, const BYTE* data, WORD length, int kind);
    int EraseFileByKind(BYTE kind, BYTE index);
    // A table image from the instrument (area 9, 11, 13 or 14).
    int LoadTableImage(WORD area, int showProgress);
    int SortTableImages();
    int ReadAnalogAutoscans(CDirectoryNodeInfo* info);
    int ReadDigitalAutoscans(CDirectoryNodeInfo* info);
    int ReadBlockByKind(BYTE kind, BYTE index);

    // ---- State ------------------------------------------------------------------------------------
    std::vector<BYTE> m_standardPlanNumbers;
    std::vector<BYTE> m_miscFileNumbers;
    std::vector<BYTE> m_rawDirectory;
    std::vector<BYTE> m_kindZeroPairs;
    std::vector<BYTE> m_extraKindPairs;
    std::vector<BYTE> m_analogAutoscanNumbers;
    std::vector<BYTE> m_digitalAutoscanNumbers;
    std::array<std::vector<BYTE>, kTables> m_images;  // TV analog, TV digital, SAT analog, SAT digital
    std::array<std::vector<BYTE>, kTables> m_sorted;  // their sorted working copies
    uint32_t m_memoryStamp = 0;
    std::array<uint32_t, kTables> m_sortedCounts{};
    int32_t m_kindBlockHeld = 0;
    std::vector<BYTE> m_kindBlock;
    // Whether anything came back to the first slow write that failed in the current table
    // writer; empty while none failed.
    std::optional<bool> m_slowWriteFailHeard;

private:
    static const Row kRow;

    // One 'r' frame of the model through the line's Transact, reception resumed; with
    // keepRunning the receive thread stays running after an answer. Null without an answer.
    std::unique_ptr<CByteArray> Exchange(BYTE code, std::vector<BYTE> parameters, WORD answerMode, BYTE kind = 0,
                                         bool keepRunning = false);
    // The reset content of a table written byte by byte with 'j' in `progress` (may be null).
    int WriteResetContent(BYTE kind, CProgressDlg* progress);
    // The verified slow write of a table (the read-back stepped in `progress`, one step per byte
    // when stepBytes).
    bool WriteAndVerify(BYTE kind, WORD address, int slowKind, CProgressDlg* progress, bool stepBytes,
                        WORD pauseMs);
    // WriteMemorySlow's frame and exchange.
    int SlowWrite(WORD address, const BYTE* data, WORD length, int kind);
    // A table writer's failure: the reason of its first slow write that failed, or, when every
    // write was taken, the read-back that did not match.
    void TellNotWritten();
    // A table as the meter holds it now, and where it lies. False when it cannot be read.
    bool ReadTable(BYTE kind, WORD& address, std::vector<BYTE>& bytes);
    // Whether the channel-table memory at `address` holds these bytes (read back).
    bool MemoryHolds(WORD address, std::span<const BYTE> bytes);
    // The mode selections of a TV write: mode, 's', then the sequence, stepped in `progress`.
    bool SelectForTvWrite(std::span<const BYTE> sequence, CProgressDlg* progress);
    // A list reader's failure: the message with its reason, the reset over the modem lines, the
    // directory forgotten. 0.
    int FailUpload();
    int ReadAutoscans(CDirectoryNodeInfo* info, bool digital);
};
