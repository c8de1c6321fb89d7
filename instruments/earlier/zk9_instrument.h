// CInstrument_ZK9: the instrument class of model code 5 and the root of the ZK9 line
// (CInstrument_ZK3, model code 7, derives from it). The line talks over the serial port only:
// each command is one six-byte frame 'r', letter, four parameters, answered with the
// control-byte framing of control_byte_engine.h (four acknowledgements, end byte 11 required).
//
// The instrument keeps two memories that the commands address with 16-bit addresses: the
// channel-table memory ('}' block reads, 'i' byte reads, 'j' byte writes), which holds the four
// channel tables, and the standard-plan memory ('w' block reads, 'e' byte reads, 'f' byte
// writes, 'g' range erases), which holds up to 50 standard plans of 800 bytes. Where the tables
// and plans lie the instrument tells through the area command 'k'; 0xFFFF is "not available".
//
// Files: the exchange (zk9_exchange.cpp), the commands (zk9_commands.cpp), the channel tables
// (zk9_tables.cpp), the standard plans (zk9_plans.cpp), reading the instrument into a memory
// document (zk9_reading.cpp), the classes and their rows (zk9_models.cpp), and the boot-mode
// flash steps of a firmware upgrade (zk9_boot.cpp).
//
// The upgrade loads the kernel through the root, then a micro loader and five routines into the
// instrument's RAM, which erase, program and read back the micro flash and the external flash.
// Those six images are the instrument maker's firmware: installed data files, found and checked
// like the kernel (firmware/boot_kernel.h) before anything is sent.
#pragma once

#include <array>
#include <functional>
#include <initializer_list>
#include <vector>

#include "instruments/earlier/model_rows.h"
#include "link/instrument.h"

struct BootKernelFile;
struct Zk9Command;

class CInstrument_ZK9 : public CInstrument {
public:
    static constexpr DWORD kScreenSize = 2048;
    static constexpr DWORD kFastBaudRate = 38400;
    static constexpr BYTE kTransferMode = 244;  // the 'd' value sent before memory transfers
    static constexpr BYTE kRefreshKey = 14;
    static constexpr WORD kNoArea = 0xFFFF;     // ReadParameter: the instrument did not tell

    CInstrument_ZK9();
    explicit CInstrument_ZK9(CSerialPortEx* port);
    ~CInstrument_ZK9() override;

    // ---- Interface operations the line overrides, in the interface's order ------------------
    void SetPlanName(int writingHeader) override;
    int SetFastBaud() override;
    int RestoreBaud() override;
    int SendHCommand() override;
    [[nodiscard]] int ReadInstrumentFiles(int mode, CMemoryDoc* doc) override;
    [[nodiscard]] int CaptureScreen() override;
    int ReadConfigByte(WORD* result) override;
    int ReadParameterByIndex(BYTE index, WORD* result) override;
    WORD ReadParameter(WORD code) override;
    int SendHomeKey() override;
    int SendKey(BYTE key) override;
    int WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name) override;
    int WriteTerStdPlanD(BYTE file, BYTE* entries, const CString& name) override;
    int ReadTerStdPlan(BYTE file, BYTE* entries) override;
    int WriteChPlanHeaderA(BYTE file, BYTE* header) override;
    int ReadChPlanHeader(BYTE file, BYTE* header) override;
    int EraseChPlanItem(BYTE file, const CString& name) override;
    int ReadDirTVAnalog(WORD* address, BYTE* entries) override;
    int WriteDirTVAnalog(WORD* address, BYTE* entries) override;
    int ReadDirTVDigital(WORD* address, BYTE* entries) override;
    int WriteDirTVDigital(WORD* address, BYTE* entries) override;
    int ReadDirSATDigital(WORD* address, BYTE* entries) override;
    int WriteDirSATDigital(WORD* address, BYTE* entries) override;
    BOOL UpgradeMpegDecoder() override;
    int ReadDirSATAnalog(WORD* address, BYTE* entries) override;
    int WriteDirSATAnalog(WORD* address, BYTE* entries) override;
    int RestartAfterMicroFlash() override;
    int CheckExternalFlash(CByteArray& record) override;
    int VerifyExternalFlash(CByteArray& record, int repeat) override;
    int EraseExternalFlash() override;
    int BootBeginWrite(int send) override;
    int BootEndWrite(int failed) override;
    int BootBeginVerify(int send) override;
    int BootEndVerify(int failed) override;
    int ProgramFlashImages() override;
    int SendProgExtMapA() override;
    int SendProgExtMapB() override;
    int SendProgramMap() override;
    int SyncMicroBoot() override;
    int SyncInstrumentBoot() override;
    int ReadMemory(DWORD address, DWORD length) override;
    BOOL Identify() override;
    int ReadVersion(int option) override;
    int ReadFirmwareRevision() override;
    BOOL Connect() override;
    double GetTerrMaxFreqMHz() override;
    double GetTerrMinFreqMHz() override;
    double GetSatMinFreqMHz() override;
    [[nodiscard]] int ReadMasterList(CDirectoryNodeInfo* info) override;
    CByteArray* Transact(CByteArray* frame, WORD answerMode, int showProgress, int flag, BYTE kind) override;
    BOOL ReadUpgradeRoutines() override;

    // ---- The line's own operations, in this order ---------------------------------------------
    virtual BOOL IsLastStandardFile(BYTE file);
    virtual int SendDCommand(BYTE value);
    // A block of the standard-plan memory into the read buffer.
    virtual int SendWCommand(WORD address, WORD length);
    virtual int ReadValueE(WORD address, BYTE* value);
    virtual int BootSequenceA();
    virtual int BootSequenceB();
    virtual int BootSendData(const BYTE* bytes, WORD length);
    virtual CByteArray* BootReceive(WORD count);
    virtual int BootCommandD(DWORD size, DWORD address);
    virtual int ForEachItem(CDirectoryNodeInfo* info);
    virtual int ReadCustomInfoItemsA(CDirectoryNodeInfo* info);
    virtual int ReadCustomInfoItemsB(CDirectoryNodeInfo* info);
    virtual int ReadCustomInfoItemsC(CDirectoryNodeInfo* info);
    virtual int SendGCommand(WORD start, WORD length);
    virtual int SendFCommand(WORD address, BYTE value);
    virtual int SendJCommand(WORD address, BYTE value);

    // ---- The boot-mode steps behind the interface's upgrade steps --------------------------------
    int EraseMicroFlash();
    int ProgramMicroFlash();
    int VerifyMicroFlash();
    int ProgramExternalFlash();
    int VerifyExternalFlashMap();

    // The images the upgrade loads into the instrument's RAM after the kernel, in the order of
    // kRoutineFiles.
    enum Routine { kMicroLoader, kMicroErase, kMicroProgram, kFlashRead, kExternalErase, kExternalProgram, kRoutines };
    static const BootKernelFile kRoutineFiles[kRoutines];

    // ---- The read buffer ----------------------------------------------------------------------
    // The data of the last block read ('}' or 'w'), length + 1 bytes; a new read replaces it.
    const std::vector<BYTE>& ReadBuffer() const { return m_readBuffer; }
    void FreeReadBuffer();

    // ---- State ----------------------------------------------------------------------------------
    // SetPlanName's value: while non-zero, WriteChPlanHeaderA writes without erasing the slot.
    int32_t m_nHeaderWriteMode = 0;

protected:
    // A table write whose head the meter did not accept, or whose bytes it did not all take:
    // the meter may still be counting the table's bytes and would take any frame for them, so
    // nothing more is sent on this link.
    bool m_bLineHeld = false;

    // What the line's classes differ by.
    struct Row {
        int code;
        const char* className;
        UINT nameId;   // the display name
        UINT replyId;  // the identify answer, exact and case-sensitive
    };
    static const Row kRows[];  // ZK9, ZK3
    CInstrument_ZK9(const Row& row, CSerialPortEx* port);

private:
    int Run(const Zk9Command& command, std::vector<BYTE> parameters,
            const std::function<bool(CByteArray& answer)>& judge);
    int TakeBlock(const Zk9Command& command, WORD address, WORD length);
    // A plan writer: the channel bytes of plan `file`, then the verification read, reporting in
    // `progress` (its own window, or the caller's). FALSE at the first failure; slotKnown tells
    // whether the instrument gave the plan's slot (nothing is sent without it).
    int WriteStdPlan(BYTE file, const BYTE* entries, const CString& name, CProgressDlg* progress, bool ownWindow,
                     bool& slotKnown);
    WORD PlanAddress(WORD base, BYTE file) const;
    // The routine's bytes, read from its installed file the first time; null (the user told
    // which file is missing) when it cannot be read.
    const std::vector<BYTE>* RoutineBytes(Routine routine);
    // Loads a routine into the instrument's RAM with the micro or the external routine-load frame.
    BOOL LoadRoutine(Routine routine, bool external = false);
    // BootReceive's answer compared with the page; FALSE when nothing came or a byte differs.
    BOOL ReceivePageEqual(const BYTE* page);
    // Program.map's pages, each given to `take` (one progress step each), then erased pages up to
    // the whole micro flash; TRUE when the map ended and every page was taken.
    BOOL WalkWholeMicroFlash(const std::function<bool()>& opened, const std::function<bool(const BYTE* page)>& take);
    // Bytes to the loader: one a write after the pause; in a single write; one a write and the
    // answer awaited. Each lets go of what the loader sent before.
    BOOL SendToLoader(const BYTE* bytes, size_t count);
    BOOL WriteNow(std::initializer_list<BYTE> bytes);
    BOOL SendAndExpect(const CByteArray& frame, BYTE answer);

    const Row* m_pRow;
    std::vector<BYTE> m_readBuffer;
    std::vector<BYTE> m_screen;  // the last screen captured; m_pScreenData points into it
    std::array<std::vector<BYTE>, kRoutines> m_routines;  // empty until read
    std::vector<BYTE> m_bootPending;  // received beyond BootReceive's count, until the next send
};

// Model code 7: the ZK9 line with its own identity and the alternative screen layout.
class CInstrument_ZK3 : public CInstrument_ZK9 {
public:
    CInstrument_ZK3();
    explicit CInstrument_ZK3(CSerialPortEx* port);
    ~CInstrument_ZK3() override;

    BOOL UsesAltScreenLayout() override;
};
