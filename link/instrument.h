// CInstrument: the abstract root of every instrument model class. Every instrument operation of
// the program is a virtual call on the application's current instrument object; a family
// overrides what its models support and the root answers everything else with its default
// (0, FALSE, null or nothing). The operations are declared in their fixed slot order; the
// families append their own operations after these.
//
// Besides the interface the root keeps the state that the families and the firmware upgrade
// share: the identity of the connected instrument, the serial port it talks through, the two
// count-down timers with their expired flags, the progress window of the running operation and
// the per-model boot data.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "firmware/firmware_header.h"
#include "firmware/firmware_tag_check.h"
#include "platform/base/collections.h"
#include "platform/base/cstring.h"
#include "platform/base/messages.h"
#include "platform/base/types.h"

class CDirectoryNodeInfo;
struct BootKernelFile;
class CFile;
class CIntelHexImage;
class CMemoryDoc;
class CPlan_Memory;
class CProgressDlg;
class CSerialPortEx;
class CTimerThread;
class CUpgradeProgressDlg;
struct CSRecord;

// Something the instrument may hold on to between operations and must give back.
class CAuxObject {
public:
    virtual ~CAuxObject() = default;
    virtual void Release() = 0;
};

// Answers that model classes give in place of the root's defaults (which classes give which is
// each family's business).
struct CModelAnswers {
    static constexpr int kMaxMemories = 100;         // GetMaxMemories of the newer models
    static constexpr WORD kNoParameter = 0xFFFF;     // ReadParameter without a read
    static constexpr double kTerrMaxFreqMHz = 878.0;
    static constexpr double kTerrMaxFreqWideMHz = 1010.0;
    static constexpr double kTerrMinFreqMHz = 4.0;
    static constexpr double kTerrMinFreqHighMHz = 47.0;
    static constexpr double kSatMaxFreqMHz = 2250.0;
    static constexpr double kSatMaxFreqLowMHz = 878.0;
    static constexpr double kSatMinFreqMHz = 930.0;
};

class CInstrument {
public:
    // Memory records: 15 images of 3232 bytes (count, 22-byte header, 200 entries of 16 bytes).
    static constexpr int kMemoryRecordCount = 15;
    static constexpr int kMemoryRecordSize = 3232;
    static constexpr int kMemoryEntryCount = 200;
    static constexpr int kMemoryEntrySize = 16;
    static constexpr int kMemoryEntriesOffset = 24;
    static constexpr int kMemoryFlagOffset = 19;
    static constexpr WORD kDefaultBootBaudRate = 9600;
    static constexpr int kMaxSatChannels = 98;
    // The satellite-channel table of the XZV7 (model 4): entries of 12 bytes in the layout of
    // the programme entries of CChannel_sat_xzv7, little-endian.
    static constexpr int kSatChannelTableSize = 100;
    static constexpr int kSatChannelEntrySize = 12;
    static constexpr int kUserDataLines = 13;

    CInstrument();
    // Binds the port; when it is given, pulses the modem lines (DTR on, 100 ms, RTS off, DTR off).
    explicit CInstrument(CSerialPortEx* port);
    CInstrument(const CInstrument&) = delete;
    CInstrument& operator=(const CInstrument&) = delete;

    // ---- The interface, in slot order -------------------------------------------------------
    virtual void ResetRxBuffer();
    virtual int ReadLoggerRecords(BYTE file, BYTE* rows, BYTE* table, WORD rowCount, BYTE options);
    virtual int WriteMemPlanList(BYTE file, BYTE* entries, BYTE count, BYTE* header, BYTE* block2240,
                                 const CString& name);
    virtual int EraseRplItem(BYTE file, const CString& name);
    virtual int WriteRplList(BYTE file, WORD count, const BYTE* listHeader6, BYTE* entries, const CString& name);
    [[nodiscard]] virtual BOOL AddRplDirectory(CDirectoryNodeInfo* info);
    virtual int WritePlanList(BYTE file, BYTE* entries, BYTE count, BYTE* header, BYTE* block2240,
                              const CString& name);
    [[nodiscard]] virtual int ReadPlanList(BYTE file, BYTE* header, BYTE* entries, WORD count);
    virtual int ReadLongParameter();
    virtual void SetPlanName(int writingHeader);
    [[nodiscard]] virtual int WritePlanByKind(BYTE kind);
    virtual int SetFastBaud();
    [[nodiscard]] virtual BOOL EraseStandardMemory();
    virtual int RestoreBaud();
    virtual BOOL UpgradeNidBoard();
    virtual int GetMaxMemories();
    // One byte of the outgoing memory-plan image of a kind; images reach 2240 bytes.
    virtual int SetPositionState(BYTE kind, WORD position, BYTE state);
    virtual int SendHCommand();
    virtual BOOL EraseItemByKind(BYTE kind, BYTE position);
    [[nodiscard]] virtual int ReadInstrumentFiles(int mode, CMemoryDoc* doc);
    virtual WORD GetMemoryChannelCount(BYTE record);
    virtual BOOL CloseAuxObject();
    [[nodiscard]] virtual int CaptureScreen();
    // The work file (RunWorkFilePath) a capture of the models that dump their display leaves
    // for the link view, which removes it once read.
    static constexpr const char* kDisplayDumpFile = "Display.hex";
    virtual BOOL UsesAltScreenLayout();
    virtual int ReadConfigByte(WORD* result);
    virtual int ReadParameterByIndex(BYTE index, WORD* result);
    virtual WORD ReadParameter(WORD code);
    virtual BOOL UpgradeMpegDecoder();
    virtual int WritePlanByKindVerified(BYTE kind, BYTE value);
    virtual int SendHomeKey() = 0;
    virtual int SendKey(BYTE key) = 0;
    virtual BOOL OpenUsbLink();
    virtual BOOL QueryReady();
    virtual int ExecFlashOp(BYTE operation);
    virtual int WriteMemoryBlock(DWORD address, const BYTE* data, DWORD length);
    virtual int WriteCustomHeader(BYTE file, BYTE* header);
    virtual int WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name);
    virtual int WriteTerStdPlanB(BYTE file, BYTE* entries, const CString& name, BYTE* header);
    virtual int WriteTerStdNewPlanA(BYTE file, BYTE* entries, const CString& name, WORD count);
    virtual int WriteTerStdNewPlanB(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header);
    virtual int WriteTerStdPlanC(BYTE file, BYTE* entries, const CString& name, BYTE* header);
    virtual int WriteTerStdPlanD(BYTE file, BYTE* entries, const CString& name);
    virtual int WriteTerStdPlanE(BYTE file, BYTE* entries, const CString& name, BYTE* header);
    virtual int WriteTerStdNewPlanC(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header);
    virtual int WriteTerStdNewPlanD(BYTE file, BYTE* entries, const CString& name, WORD count);
    virtual int WriteTerStdNewPlanE(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header);
    virtual int ReadTerStdPlan(BYTE file, BYTE* entries);
    virtual int ReadTerStdNewPlan(BYTE file, BYTE* entries);
    [[nodiscard]] virtual int ReadRplList(CString& name, BYTE* listHeader, BYTE* entries, WORD* count);
    virtual int WriteChPlanHeaderA(BYTE file, BYTE* header);
    virtual int WriteChPlanHeaderB(BYTE file, BYTE* header);
    virtual int ReadChPlanHeader(BYTE file, BYTE* header);
    virtual int EraseChPlanItem(BYTE file, const CString& name);
    virtual int ReadAutoscanBlock(BYTE kind, BYTE position, BYTE* destination);
    // The band-table operations: *address is the table's instrument address, 0xFFFF until known.
    virtual int ReadDirTVAnalog(WORD* address, BYTE* entries);
    virtual int WriteDirTVAnalog(WORD* address, BYTE* entries);
    virtual int ImportChannelSatellite(CPlan_Memory* node, const BYTE* programmes, int programmesLength,
                                       const BYTE* text1, int text1Length, const BYTE* text2, int text2Length,
                                       const CString& name);
    virtual int ReadDirTVDigital(WORD* address, BYTE* entries);
    virtual int WriteDirTVDigital(WORD* address, BYTE* entries);
    virtual int ReadDirSATDigital(WORD* address, BYTE* entries);
    virtual int WriteDirSATDigital(WORD* address, BYTE* entries);
    virtual int ReadDirSATAnalog(WORD* address, BYTE* entries);
    virtual int WriteDirSATAnalog(WORD* address, BYTE* entries);
    virtual int WriteMemPlanA(BYTE file, BYTE* entries, WORD count, const CString& name);
    virtual int WriteMemPlanExA(BYTE file, BYTE* entries, WORD count, const CString& name);
    virtual int WriteMemPlanB(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header);
    virtual int WriteMemPlanExB(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header);
    virtual int WriteMemPlanC(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header);
    virtual int WriteMemPlanD(BYTE file, BYTE* entries, WORD count, const CString& name);
    virtual int WriteMemPlanExC(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header);
    virtual int WriteMemPlanE(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header, int flag);
    virtual int WriteMemPlanExD(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header);
    virtual int ReadMemPlan(BYTE file, BYTE* entries, WORD count);
    virtual int ReadMemPlanEx(BYTE file, BYTE* entries, WORD count);
    // The memory-image plans pass their plan kind as the file number and a null header.
    virtual int WriteMemPlanHeader(BYTE file, BYTE* header);
    virtual int ReadMemPlanHeader(BYTE file, BYTE* header);
    [[nodiscard]] virtual int EraseMemPlanItem(BYTE file);
    [[nodiscard]] virtual int EraseMemPlanItemEx(BYTE file);
    virtual int EraseUserData(BYTE file);
    virtual int Reserved81(int a, int b, int c, int d);
    virtual int ReadLogger(BYTE file, BYTE* entries, WORD count);
    virtual int ReadLoggerEx(BYTE file, BYTE kind, BYTE* entries, WORD count);
    virtual int ReadKojLogger(BYTE file, BYTE* entries, WORD count, BYTE* second);
    virtual int Reserved85(int a, int b);
    virtual int ReadBinPropertyAlt1(BYTE file, BYTE* header);
    virtual int ReadBinPropertyAlt2(BYTE file, BYTE* header);
    virtual int ReadBinPropertyExA(BYTE file, BYTE* header);
    virtual int ReadBinProperty(BYTE file, BYTE* header);
    virtual int ReadBinPropertyExB(BYTE file, BYTE* header);
    virtual int EraseLoggerItem(BYTE file);
    virtual int EraseKojLoggerItem(BYTE file);
    virtual int ReadBlock(BYTE p1, BYTE p2);
    virtual int ReadSpectrum(CString& name, BYTE file, BYTE* destination, WORD length);
    virtual int ReadSpectrumAlt(CString& name, BYTE kind, BYTE file, BYTE* destination, WORD length);
    virtual int EraseSpectrumItem(BYTE file);
    virtual int EraseSpectrumItemAlt(BYTE kind, BYTE file);
    // The satellite table writers: the number of entries written and the folder's occupied
    // positions (one byte per position, 1 = occupied), the list with its length.
    virtual int WriteSatAnalogTable(WORD count, std::span<const BYTE> positions);
    virtual int WriteSatDigitalTable(WORD count, std::span<const BYTE> positions);
    virtual int ReadSatTables();
    virtual int RestartAfterMicroFlash();
    virtual int RestartAfterExternalFlash();
    virtual int CheckExternalFlash(CByteArray& record);
    virtual int VerifyExternalFlash(CByteArray& record, int repeat);
    virtual int EraseExternalFlash();
    virtual int BootBeginWrite(int send);
    virtual int BootEndWrite(int failed);
    virtual int BootBeginVerify(int send);
    virtual int BootEndVerify(int failed);
    virtual int16_t Reserved110();
    virtual int ListDirectoryEntries(BYTE* destination, int size);
    // The file manager's tree: `root` is the new, empty node that it keeps as its tree.
    [[nodiscard]] virtual int ReadPlansAndLoggers(CPlan_Memory* root);
    [[nodiscard]] virtual int ReadLoggers(CPlan_Memory* root);
    virtual BOOL IsMemoryUnchanged();
    virtual BOOL LoadKernel();
    virtual int ExtractFirmwarePackage(const CString& path, int packed);
    // The whole package proven from the file alone, before the port is opened: the extraction
    // run on this model's object and its work files removed. FALSE once the user was told what
    // is wrong. What depends on the meter's own answers (its revision) is checked again by the
    // extraction once it is connected.
    virtual BOOL CheckFirmwarePackage(const CString& path, int packed);
    // Removes the upgrade's work files; path (may be null) is not used.
    virtual int RemoveWorkFiles(const char* path);
    virtual int RunUpgradeSequence();
    virtual int ProgramFlashImages();
    // TRUE when the family's ProgramFlashImages tells the user its outcome itself, so the
    // boot-loader road adds no message of its own.
    virtual BOOL ReportsFlashOutcome();
    // FALSE where no step of the model's upgrade writes its external flash: a package that gives
    // it data is refused before anything is sent.
    virtual BOOL WritesExternalFlash();
    // A write or verify pass's failure text, unless the line went (its loss was the message).
    void ReportPassFailure(UINT messageId);
    virtual int SendProgExtMapA();
    virtual int ReadOemRecord(BYTE* block);
    virtual int WriteOemRecord(BYTE* block);
    virtual int WriteOemRecordAlt(BYTE* block);
    virtual int SaveOemDataText(BYTE* block);
    virtual int SendProgExtMapB();
    virtual int SendProgramMap();
    virtual int SyncMicroBoot();
    virtual int PromptEnterBootMode();
    virtual int PromptExitBootMode();
    virtual void EndSession();
    virtual int SyncInstrumentBoot();
    virtual BOOL CheckFirmwareTag();
    virtual DWORD FindSectionMarker(CFile* file, const char* marker, int markerLength);
    virtual int UpgradeCableModem();
    virtual int ReadMemory(DWORD address, DWORD length);
    virtual BOOL Identify();
    virtual int ReadVersion(int option);
    virtual BOOL DetectBootMode();
    virtual int ReadFirmwareRevision();
    virtual BOOL Connect();
    virtual int GetFileAddress(BYTE fileId, DWORD* result);
    virtual int OpenSatChannelList();
    virtual int ReadSatChannel();
    virtual int Reserved144();
    virtual int WriteSatChannel(const CString& text1, const CString& text2);
    virtual double GetTerrMaxFreqMHz();
    virtual double GetTerrMinFreqMHz();
    virtual double GetSatMaxFreqMHz();
    virtual double GetSatMinFreqMHz();
    // Occupied-position tables: one byte per position, 1 = occupied; the list with its length,
    // which is all the callee may read.
    // 0 when an erase or the listing it needs failed; 1 also when there is nothing to erase.
    [[nodiscard]] virtual int EraseUnlistedChPlans(std::span<const BYTE> occupied);
    [[nodiscard]] virtual int EraseUnlistedMemPlans(std::span<const BYTE> occupied);
    [[nodiscard]] virtual int EraseUnlistedAutoscans(std::span<const BYTE> occupied);
    virtual BYTE HasScreenCapture();
    virtual int ReadDirectory();
    [[nodiscard]] virtual int ReadMasterList(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual int ReadCustomList(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual int ReadBinList(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual int ReadUserDataList(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddUserDataDirectory(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddSpectrumDirectory(CDirectoryNodeInfo* info);
    virtual int ResetViaModemLines();
    // lines: kUserDataLines texts.
    virtual int WriteUserData(const CString& name, const CString* lines);
    virtual int ReadUserData(CString& name, CString* lines);
    virtual BOOL GetPrintHeader(CString& titleLine, CString& modelLine);
    [[nodiscard]] virtual BOOL CanWriteMemory();
    virtual BOOL IsUsbCapable();
    virtual void CloseUsbLink();
    virtual int ModuleSend(const BYTE* data, BYTE length, WORD frameLength);
    virtual BYTE ModuleReceive(WORD timeoutMs, WORD frameLength, BYTE answerLength, CString& answer);
    virtual BYTE ModuleTransact(WORD value, WORD frameLength, const BYTE* packet, WORD packetLength,
                                WORD timeoutMs, BYTE answerLength, CString& answer);
    virtual int PrintInstrument();
    virtual int ReadOemName(BYTE file, BYTE* header);
    virtual int ReadOemFile(BYTE file, BYTE* block);
    virtual int WriteOemFile(BYTE file, BYTE* block, BYTE* header);
    virtual int ExportOemData(BYTE file, BYTE* block, BYTE* header);
    virtual int EraseOemItem(BYTE file, const CString& name);
    virtual int ReadThresholdName(BYTE file, BYTE* header);
    virtual int ReadThresholdFile(BYTE file, BYTE* table);
    virtual int WriteThresholdFile(BYTE file, BYTE* table, BYTE* header);
    virtual int EraseThresholdItem(BYTE file, const CString& name);
    virtual int ReadOemRefFile(BYTE file, BYTE* reference);
    virtual int WriteOemRefFile(BYTE file, BYTE reference);
    virtual int ExportOemRefData(BYTE file, BYTE reference);
    virtual int EraseOemRefItem(BYTE file, const CString& name);
    [[nodiscard]] virtual BOOL AddLoggerDirectory(CDirectoryNodeInfo* info);
    // Each selection: 200 file numbers, -1 = not selected.
    virtual int ReadStandardPlans(const int32_t* masterSelection, const int32_t* customSelection);
    virtual void SetDataBuffer(const BYTE* data, WORD length);
    virtual int ReadStatisticsBlock();
    virtual int ReadInstrumentStatistics(BYTE* destination);
    virtual int DefragMemory();
    virtual int SaveTerStdPlanDat(BYTE file, BYTE* entries, const CString& name, BYTE* header);
    virtual int SaveTerStdNewPlanDat(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header);
    virtual int SaveCustomPlanDatEx(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header,
                                    int flag);
    virtual int SaveCustomPlanDat(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header,
                                  int flag);
    virtual int SaveOemDat(BYTE* block);
    virtual int SaveOemDatEx(BYTE file, BYTE* block, BYTE* header);
    virtual int SaveOemRefDat(BYTE file, BYTE reference);
    [[nodiscard]] virtual int ReadInstrumentFilesForImport(int mode, CMemoryDoc* doc);
    virtual int ParseDirectory();
    [[nodiscard]] virtual int ReadMasterListForImport(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual int ReadCustomListForImport(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual int ReadOemListForImport(CDirectoryNodeInfo* info);
    virtual int ReadOemRecordAlt(BYTE* block);
    virtual BYTE ImportDatFileText(BYTE type, BYTE number, CString& name, DWORD& serialNumber,
                                   BYTE& hardwareVersion, BYTE& softwareMajor, BYTE& softwareMinor,
                                   CString& clientName, CString& comment);
    virtual ~CInstrument();
    virtual BYTE GetMemoryRecordFlag(BYTE record);
    virtual BYTE* GetMemoryRecordPtr(BYTE record);
    virtual BYTE* GetMemoryChannelPtr(BYTE record, BYTE entry);
    virtual WORD GetChannelWord(BYTE record, BYTE entry);
    virtual CString& GetModelName(CString& name);
    virtual BYTE GetVersionMajor();
    virtual BYTE GetVersionMinor();
    virtual WORD GetFirmwareRevision();
    virtual WORD GetSecondRevision();
    virtual DWORD GetSerialNumber();
    virtual WORD GetSatChannelCount();
    virtual BOOL SetSatChannelCount(BYTE count);
    // Directory entries: analog entries of at least 18 bytes, digital ones of at least 20.
    virtual BYTE GetAnalogRecordField(BYTE field, const BYTE* entry);
    virtual void SetAnalogRecordField(BYTE field, BYTE* entry, BYTE value);
    virtual void SetDigitalRecordField(BYTE field, BYTE* entry, BYTE value);
    virtual BYTE GetDigitalRecordField(BYTE field, const BYTE* entry);
    virtual BOOL WaitMs(WORD milliseconds);
    virtual int UpgradeCommandAD();
    virtual int BootCommandL(BYTE parameter);
    virtual int BootCommandE(DWORD address, DWORD count);
    virtual int BootCommandC(BYTE parameter);
    virtual int DownloadKojPlans(const CString& text);
    // The caller's record with its length; its bytes 20 to 23 go to the instrument.
    virtual int SendRawCommand(std::span<const BYTE> record);
    virtual void StopTimer2Thread();
    virtual void StopTimerThread();
    virtual int SyncBootloader();
    virtual int ParseSRecord(const char* line, CSRecord* record);
    virtual BYTE HexPairValue(const char* twoChars);
    virtual BYTE HexCharValue(char ch);
    // Sends the bytes (taking them over) and waits for *expected; 0 at once when skip is set.
    virtual BOOL SendAndWaitAck(CByteArray* bytes, const BYTE* expected, int skip);
    [[nodiscard]] virtual BOOL AddMemPlanStdTerDirectory(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddTerDirectory2(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddTerDirectory3(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddSatDirectory1(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddSatDirectory2(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddAutoscanDirectory1(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddAutoscanDirectory2(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddDataLoggerDirectory1(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddDataLoggerDirectory2(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddDataLoggerDirectory3(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddDataLoggerDirectory4(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddCustomInfoDirectory(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddOemDirectory(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddThresholdDirectory(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddAutoscanListDirectory(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddLoggerDirectory2(CDirectoryNodeInfo* info, const CString& path);
    [[nodiscard]] virtual BOOL AddKojLoggerDirectory(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddMemPlanStdDirectory(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddSpectrumDirectory2(CDirectoryNodeInfo* info);
    [[nodiscard]] virtual BOOL AddIngressDirectory(CDirectoryNodeInfo* info);
    // The family's framed exchange: takes the frame over, answers a new array (the caller's) or null.
    virtual CByteArray* Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                                 BYTE timeoutClass) = 0;

    // ---- After the slots ----------------------------------------------------------------------
    // The read-only flag of the plan file written next: the families that keep one in their plan
    // headers take it here (the custom plans hand theirs over before a write). The root keeps none.
    virtual void SetReadOnlyFlag(BYTE flag) {}
    // The cable meters' measurement rows (count rows of 300 bytes) of a logger file; the root has none.
    virtual int ReadBlock2Items(BYTE file, BYTE* rows, WORD count) { return 0; }
    // The installed data a family's boot-mode steps send besides the kernel, read before the
    // upgrade sends anything: FALSE, once the user was told which file is missing, stops it.
    virtual BOOL ReadUpgradeRoutines() { return TRUE; }
    // Everything of the program's own that the upgrade's road sends besides the package (the
    // installed kernel and routines), read and checked before the port is opened or anything
    // sent: FALSE, once the user was told which file is missing or wrong, refuses the upgrade.
    virtual BOOL PrepareUpgradeFiles();

    // ---- Non-virtual operations of the root ---------------------------------------------------
    // Count-down timers: start, or re-arm when running. FALSE when no timer thread could be
    // started; the flag is then raised at once so that nobody waits for it.
    BOOL StartTimerThread(WORD milliseconds, std::atomic<int>* expired);
    BOOL StartTimer2Thread(WORD milliseconds, std::atomic<int>* expired);
    // As SendAndWaitAck, one byte at a time; the caller keeps the bytes.
    BOOL SendBytesSlowAndWait(const CByteArray& bytes, const BYTE* expected, int skip);
    // Right after a frame was written: clears the exchange's flag, paints an upgrade step due to
    // show while the frame is on the wire, and answers the deadline of the wait for its answer
    // (the link's clock, timeout from now).
    uint64_t StartAnswerWait(WORD timeout);
    // Drops what waits on the port now as stray bytes (no answer is due); answers the count of
    // stray bytes so far (m_dwStrayBytes).
    DWORD TakeStrayBytes();
    // The bytes one write each, every one after the pause a boot loader needs; FALSE when the
    // port could not take one.
    BOOL SendBytesSlow(const BYTE* bytes, size_t count);
    // Row of the USB-serial identification tables for the application's model code; 255 for none.
    BYTE GetUsbIdIndex();
    // Data-file entries of ".mem2" files (defined with the memory-file code).
    BYTE LoadDatFileEntry(BYTE type, BYTE number, BYTE position);
    DWORD FindTextInFile(CFile* file, const char* text, int length, DWORD start, BYTE stopAfterText);
    // The auxiliary board's Intel HEX image (m_pHexImage, made on first use).
    void ClearNidImage();
    BOOL AddNidHexLine(const char* line);  // FALSE when the line is refused
    BOOL IsHexLineValid(const char* line);
    int FinishNidImage();  // the lines to send (data lines and the end record), or 0
    void SetHexLineChecksum(char* line);
    CIntelHexImage& NidImage();
    // Whether the NID board's version (m_strNidVersionB, "%d.%d") is below the package's
    // (m_strNidVersionA).
    bool IsNidBoardOlder() const;

    // ---- State ------------------------------------------------------------------------------
    BYTE m_memoryRecords[kMemoryRecordCount][kMemoryRecordSize] = {};
    BYTE* m_pMemoryData = nullptr;  // released by the family that allocated it
    DWORD m_dwSerialNumber = 0;
    WORD m_wFirmwareRevision = 0;
    WORD m_wSecondRevision = 0;
    BYTE m_byVersionMajor = 0;
    BYTE m_byVersionMinor = 0;
    BYTE m_bySecondVersionMajor = 0;
    BYTE m_bySecondVersionMinor = 0;
    BYTE m_byBootVersionMajor = 0;
    BYTE m_byBootVersionMinor = 0;
    CString m_strModelName;
    int32_t m_nModelCode = 0;
    int32_t m_bIdentificationRead = 0;  // 1 once ReadInstrumentFiles has read the instrument's memory
    int32_t m_bHasFirmwareHeader = 0;
    FirmwareHeader m_firmwareHeader;  // valid while m_bHasFirmwareHeader
    BYTE m_secondFirmwareHeader[28] = {};
    CString m_strPrintModelLine;
    CString m_strPrintTitleLine;
    CString m_strInstallerLines[13];  // replaced by a user-data reading
    CStringArray m_userDataLines;
    CString m_strImportText1;
    CString m_strImportText2;
    int32_t m_nUpgradeState = 0;
    CString m_strNidVersionA;  // also the package's auxiliary-firmware version, "0.0" for none
    CString m_strNidVersionB;
    int32_t m_bForceSerial = 0;  // 1: every exchange over the serial port, even for USB models
    CAuxObject* m_pAuxObject = nullptr;
    int32_t m_bAuxHeld = 0;
    int32_t m_nNidResult = 0;
    CProgressDlg* m_pProgress = nullptr;  // the running operation's window; not owned
    BYTE m_bRplMode = 0;
    BYTE m_bySatChannelCount = 0;
    // Filled by ReadSatChannel, sent by WriteSatChannel (its first m_bySatChannelCount entries).
    BYTE m_satChannelTable[kSatChannelTableSize][kSatChannelEntrySize] = {};
    struct SatChannel {
        WORD field1 = 0, field2 = 0, field3 = 0;
        BYTE byte1 = 0, byte2 = 0;
        WORD field4 = 0;
        BYTE byte3 = 0;
    } m_satChannel;
    BYTE m_byUpgradeParts = 0;
    // Owned; shared_ptr so that this layer can release it without knowing the window's class.
    std::shared_ptr<CUpgradeProgressDlg> m_pUpgradeProgress;
    std::atomic<int> m_bModuleExpired{0};
    CTimerThread* m_pTimer2Thread = nullptr;  // the wait timer; owned
    std::atomic<int> m_bExchangeExpired{0};
    // While set (a pass of flash pages), SendAndWaitAck and SendBytesSlowAndWait drop an answer
    // read before their frame can have reached the meter, count it as a stray byte, and wait on
    // for their own.
    BOOL m_bAnswersAfterWire = FALSE;
    // Bytes where no answer was due: found waiting before a frame went, or read before the frame
    // could have reached the meter. A doubled or late answer, a stray byte: a pass of pages that
    // sees one cannot trust the answers it took (one of them may have been a copy).
    DWORD m_dwStrayBytes = 0;
    // Whether anything came back to the family's last exchange (its last try): a write step that
    // failed tells by it why (TellFailedStep).
    bool m_bLastHeard = false;
    std::atomic<int> m_bAnswerComplete{0};
    CTimerThread* m_pTimerThread = nullptr;  // the exchange timer; owned
    std::atomic<int> m_bWaitExpired{0};      // WaitMs's flag: outlives every count-down
    HWND m_hSavedReceiverWindow = 0;
    int32_t m_nSavedBaudRate = 0;
    CSerialPortEx* m_pPort = nullptr;  // the application's port; never owned
    const BYTE* m_pKernel = nullptr;
    WORD m_wKernelLength = 0;
    // The installed kernel file a family names in place of m_pKernel; read when an upgrade needs
    // it, into m_kernelFileBytes.
    const BootKernelFile* m_pKernelFile = nullptr;
    std::vector<BYTE> m_kernelFileBytes;
    WORD m_wFlashPageSize = 0;
    DWORD m_flashAddress[4] = {};
    WORD m_wBootBaudRate = kDefaultBootBaudRate;
    BYTE m_byMicroBootByte = 0;
    // Upgrade sequence state.
    DWORD m_dwInternalFlashSize = 0;
    DWORD m_dwExternalFlashStart = 0;
    DWORD m_dwExternalFlashEnd = 0;
    // The model's own external flash (start, end), kept by the first package read: a header's
    // "none" and a cable-modem image change the two above for their own upgrade only, and every
    // package is read against the model's. Cleared when the model's layout is set anew.
    std::optional<std::pair<DWORD, DWORD>> m_modelExternalFlash;
    DWORD m_dwExternalEraseDivisor = 0;
    BYTE m_byBootBaudCode = 0;
    WORD m_wMapPageCount = 0;
    WORD m_wProgramPageCount = 0;
    DWORD m_dwProgramDataPages = 0;
    DWORD m_dwExternalDataPages = 0;
    int32_t m_bNidPresent = 0;
    int32_t m_nNidLineCount = 0;
    int32_t m_nCableModemSize = 0;
    BYTE m_byCableModemChecksum = 0;
    CString m_strCableModemFile;  // the extracted cable-modem image, "" when none
    std::shared_ptr<CIntelHexImage> m_pHexImage;  // the auxiliary board's Intel-HEX image
    int32_t m_hardwareVariant[kHardwareVariantCount] = {};  // models 18, 21, 24, 34, 44
    CByteArray m_directoryAnswer;
    BYTE* m_pScreenData = nullptr;  // released by the family that allocated it
    int32_t m_nScreenDataLength = 0;
    DWORD m_dwCaptureSize = 0;  // the file size of the last bitmap captured into kDisplayDumpFile

private:
    // The boot-mode upgrade's pieces.
    int RunClassicUpgrade();
    int RunBootLoaderUpgrade();
    BOOL ReadNamedKernel();
    BOOL SendByteAndWait(BYTE byte, BYTE expected, int skip = 0);
    // Record n of m_memoryRecords, or null for an index outside them.
    BYTE* MemoryRecord(BYTE record);
    BYTE* MemoryEntry(BYTE record, BYTE entry);
};
