// CInstrument_GZE2_3: the instrument class of model code 1 and the root of the GZE2_3 family
// (CInstrument_GZE5, model code 2, derives from it). The family talks over the serial port only:
// each command is one six-byte frame 'r', letter, four parameters, answered with the
// control-byte framing of control_byte_engine.h (an optional 08, four acknowledgements, the
// marker 13, the data, the end byte 11).
//
// The instrument has one memory with 16-bit addresses: '|' block reads, 'i' byte reads, 'j' byte
// writes. The areas that hold the four standard channel plans and the analog and digital
// terrestrial tables are told by the area command 'k'; 0xFFFF is "not available". Memory items
// (autoscan results and loggers) are chained from 0x8000.
//
// Files: the exchanges (gze_exchange.cpp), the commands (gze_commands.cpp), the plans and tables
// (gze_plans.cpp), the memory-item walk (gze_walk.cpp), the classes (gze_models.cpp). The boot
// kernel is not part of the program: the upgrade reads it from its installed file; the family
// gives the flash kernel's pass commands (kernel_passes.h) and has no external flash.
#pragma once

#include <functional>
#include <span>
#include <vector>

#include "link/instrument.h"

class CPlan_Memory;

// Where a memory item lies (ReadItemBlock): in, the header's address; out, what the header said,
// the address of the item's data and of the next header.
struct CGzeItemPosition {
    WORD address = 0;
    BYTE kind = 0;
    BYTE number = 0;
    WORD length = 0;  // of the data after the 16-byte header
    WORD next = 0;
};

struct GzeItemReader;

class CInstrument_GZE2_3 : public CInstrument {
public:
    static constexpr DWORD kScreenSize = 2048;
    static constexpr int kFastBaudRate = 38400;
    static constexpr BYTE kTransferMode = 244;  // the 'd' value sent before memory transfers
    static constexpr BYTE kRefreshKey = 14;      // the key sent after them
    static constexpr WORD kNoArea = 0xFFFF;      // ReadParameter: the instrument did not tell
    static constexpr WORD kFirstItem = 0x8000;
    static constexpr size_t kItemHeaderSize = 16;

    CInstrument_GZE2_3();
    explicit CInstrument_GZE2_3(CSerialPortEx* port);
    ~CInstrument_GZE2_3() override;

    // ---- Root operations the family overrides, in the interface's order ---------------------
    int SetFastBaud() override;
    int RestoreBaud() override;
    [[nodiscard]] int ReadInstrumentFiles(int mode, CMemoryDoc* doc) override;
    [[nodiscard]] int CaptureScreen() override;
    int ReadConfigByte(WORD* result) override;
    int ReadParameterByIndex(BYTE index, WORD* result) override;
    WORD ReadParameter(WORD code) override;
    int SendHomeKey() override;
    int SendKey(BYTE key) override;
    int WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name) override;
    int ReadTerStdPlan(BYTE file, BYTE* entries) override;
    int WriteChPlanHeaderA(BYTE file, BYTE* header) override;
    int ReadChPlanHeader(BYTE file, BYTE* header) override;
    int EraseChPlanItem(BYTE file, const CString& name) override;
    int ReadDirTVAnalog(WORD* address, BYTE* entries) override;
    int WriteDirTVAnalog(WORD* address, BYTE* entries) override;
    int ReadDirTVDigital(WORD* address, BYTE* entries) override;
    int WriteDirTVDigital(WORD* address, BYTE* entries) override;
    int RestartAfterMicroFlash() override;
    int CheckExternalFlash(CByteArray& record) override;
    int VerifyExternalFlash(CByteArray& record, int repeat) override;
    int EraseExternalFlash() override;
    int BootBeginWrite(int processor) override;
    int BootEndWrite(int skip) override;
    int BootBeginVerify(int processor) override;
    int BootEndVerify(int skip) override;
    int PromptExitBootMode() override;
    // The data stays in the read buffer (ReadBuffer), length + 1 bytes, until the next read.
    int ReadMemory(DWORD address, DWORD length) override;
    BOOL Identify() override;
    // The family has no decoder board: the upgrade's decoder step has nothing to do.
    BOOL UpgradeMpegDecoder() override;
    int ReadVersion(int option) override;
    int ReadFirmwareRevision() override;
    BOOL Connect() override;
    [[nodiscard]] int ReadMasterList(CDirectoryNodeInfo* info) override;
    CByteArray* Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportErrors,
                         BYTE kind) override;

    // ---- The family's own operations, in this order -------------------------------------------
    virtual int SendDCommand(BYTE code);
    virtual int StubTrueA(int);
    virtual int StubTrueB(int);
    // Sends the frame one byte at a time, each answered by something within a second.
    virtual int TransactNoLength(CByteArray* frame, int showProgress, int reportErrors);
    virtual int SendJCommand(WORD address, BYTE value);
    virtual int ReadByte(WORD address, BYTE* value);
    virtual int ReadItemBlock(CGzeItemPosition* position);
    virtual void RefreshDirectoryFileNumbers(CDirectoryNodeInfo* info);
    // The chain from 0x8000 into the table's folders (indexed by item kind, 5 to 9; null entries
    // skip their kind). Always 1.
    virtual int ReadMemoryTree(std::span<CPlan_Memory* const> folders);
    virtual int ReadAutoscanItemsA(CDirectoryNodeInfo* info, CGzeItemPosition* position);
    virtual int ReadAutoscanItemsB(CDirectoryNodeInfo* info, CGzeItemPosition* position);
    virtual int ReadLoggerItemsA(CDirectoryNodeInfo* info, CGzeItemPosition* position);
    virtual int ReadLoggerItemsB(CDirectoryNodeInfo* info, CGzeItemPosition* position);
    virtual int ReadLoggerItemsC(CDirectoryNodeInfo* info, CGzeItemPosition* position);

    // ---- The read buffer ----------------------------------------------------------------------
    const std::vector<BYTE>& ReadBuffer() const { return m_readBuffer; }
    void FreeReadBuffer();

protected:
    // What the family's classes differ by.
    struct Row {
        int code;
        UINT nameId;    // the display name
        UINT replyId;   // the identify answer, exact and case-sensitive
        const char* title;  // the memory document's title
        BYTE lastKind;      // the walk reads the kinds 5 to this one
    };
    static const Row kRows[];  // GZE2_3, GZE5
    CInstrument_GZE2_3(const Row& row, CSerialPortEx* port);

    int ReadItems(const GzeItemReader& reader, CDirectoryNodeInfo* info, CGzeItemPosition* position);

private:
    int TakeBlock(WORD address, WORD length);
    // The address of a plan's area (index 0 to 3); kNoArea for any other index or a failure.
    WORD PlanArea(BYTE file);
    // The 22 header bytes one by one: each written, read or erased.
    int HeaderPass(BYTE file, const std::function<bool(WORD address, int i)>& step);

    const Row* m_pRow;
    std::vector<BYTE> m_readBuffer;
    std::vector<BYTE> m_screen;
};

// Model code 2: the family with its own identity, document title and walk.
class CInstrument_GZE5 : public CInstrument_GZE2_3 {
public:
    CInstrument_GZE5();
    explicit CInstrument_GZE5(CSerialPortEx* port);
    ~CInstrument_GZE5() override;

    virtual int ReadLoggerItemsD(CDirectoryNodeInfo* info, CGzeItemPosition* position);
};
