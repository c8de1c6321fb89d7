// CInstrument_X_7: the class of model 18 and the root of the fixed-frame family. Every model
// class of the family derives from it (models.h). It holds the family's state (item lists of the
// last directory read, the block buffer, the frame length, the firmware and plan transfer state),
// talks over USB HID with its own transaction and adds the family's operations after those of
// CInstrument.
//
// What sets one model apart from another (code, display name, identify replies, USB product
// ids, limits) is its row of the model table (models.h); identification, the opening of the USB
// link and the constant answers read the object's row.
//
// Which link an exchange takes is decided per exchange: the serial line when the application's
// current instrument is not USB-capable or this object's force-serial field is 1, USB HID
// otherwise. The two serial branches replace Transact by SerialTransact with their row of
// differences (frames.h).
//
// Command operations follow one pattern (Command): reception on the serial line is resumed
// before the exchange and suspended again afterwards, also after a failure.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "instruments/fixedframe/firmware_package.h"
#include "instruments/fixedframe/frames.h"
#include "link/instrument.h"

class CDirectoryNodeInfo;
class CPropriety;
struct FfModelRow;
struct FfLineRow;

class CInstrument_X_7 : public CInstrument {
public:
    // The vendor id of every USB model of the family.
    static constexpr WORD kVendorId = 0x0483;
    // The screen image that CaptureScreen takes.
    static constexpr INT_PTR kScreenSize = 1024;

    // Indices of the root's m_hardwareVariant: the hardware-revision flags of models 18, 21, 24
    // and 34 (1: the second hardware generation).
    enum HwRevision { HwRevision18 = 0, HwRevision21 = 1, HwRevision24 = 2, HwRevision34 = 3 };

    // Neither sends anything nor moves a modem line: the root is built with its default
    // constructor and the port is only kept.
    CInstrument_X_7();
    explicit CInstrument_X_7(CSerialPortEx* port);
    // Closes the USB HID device, whichever link was used.
    ~CInstrument_X_7() override;

    // ---- CInstrument: constant answers ------------------------------------------------------
    int GetMaxMemories() override;
    WORD ReadParameter(WORD code) override;
    BOOL LoadKernel() override;
    int SendProgramMap() override;
    int SyncMicroBoot() override;
    int PromptEnterBootMode() override;
    int PromptExitBootMode() override;
    int SyncInstrumentBoot() override;
    double GetTerrMaxFreqMHz() override;
    double GetTerrMinFreqMHz() override;
    double GetSatMaxFreqMHz() override;
    double GetSatMinFreqMHz() override;
    int ResetViaModemLines() override;
    BOOL IsUsbCapable() override;
    BYTE HasScreenCapture() override;
    // The family's pauses sleep on the program's clock for the time given: the root's count-down
    // thread would wait the same time in steps of its own.
    BOOL WaitMs(WORD milliseconds) override;

    // ---- CInstrument: the USB HID link ------------------------------------------------------
    BOOL OpenUsbLink() override;
    void CloseUsbLink() override;
    CByteArray* Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                         BYTE timeoutClass) override;

    // ---- CInstrument: identification and session --------------------------------------------
    int ReadLongParameter() override;
    int SetFastBaud() override;
    int RestoreBaud() override;
    int SendHomeKey() override;
    int SendKey(BYTE key) override;
    BOOL QueryReady() override;
    void EndSession() override;
    BOOL Identify() override;
    int ReadVersion(int interactive) override;
    int ReadFirmwareRevision() override;
    BOOL Connect() override;
    int GetFileAddress(BYTE file, DWORD* address) override;

    // ---- CInstrument: items, blocks, screen, flash and boot-loader steps ----------------------
    void ResetRxBuffer() override;
    [[nodiscard]] int CaptureScreen() override;
    int ExecFlashOp(BYTE operation) override;
    int WriteMemoryBlock(DWORD address, const BYTE* data, DWORD length) override;
    int ReadBlock(BYTE p1, BYTE p2) override;
    int RestartAfterMicroFlash() override;
    int RestartAfterExternalFlash() override;
    int CheckExternalFlash(CByteArray& record) override;
    int VerifyExternalFlash(CByteArray& record, int repeat) override;
    int BootBeginWrite(int send) override;
    int BootEndWrite(int failed) override;
    int BootBeginVerify(int send) override;
    int BootEndVerify(int skip) override;
    int ReadDirectory() override;
    int ParseDirectory() override;

    // ---- CInstrument: directory listing and clean-up of unlisted items -------------------------
    int ListDirectoryEntries(BYTE* destination, int size) override;
    [[nodiscard]] int EraseUnlistedChPlans(std::span<const BYTE> occupied) override;
    [[nodiscard]] int EraseUnlistedMemPlans(std::span<const BYTE> occupied) override;
    // Only the ZV32Y line erases its unlisted autoscan lists.
    [[nodiscard]] int EraseUnlistedAutoscans(std::span<const BYTE> occupied) override;

    // ---- CInstrument: memory plans (custom programme lists) -----------------------------------
    // `header` is the 23-byte header data, `records` count programme records of 28 bytes.
    int ReadMemPlanHeader(BYTE file, BYTE* header) override;
    int ReadMemPlan(BYTE file, BYTE* records, WORD count) override;
    int WriteMemPlanHeader(BYTE file, BYTE* header) override;
    int WriteCustomHeader(BYTE file, BYTE* header) override;
    int WriteMemPlanA(BYTE file, BYTE* records, WORD count, const CString& name) override;
    int WriteMemPlanB(BYTE file, BYTE* records, WORD count, const CString& name, BYTE* header) override;
    int WriteMemPlanC(BYTE file, BYTE* records, WORD count, const CString& name, BYTE* header) override;
    int WriteMemPlanE(BYTE file, BYTE* records, WORD count, const CString& name, BYTE* header, int kind) override;
    [[nodiscard]] int EraseMemPlanItem(BYTE file) override;
    [[nodiscard]] int EraseMemPlanItemEx(BYTE file) override;
    void SetReadOnlyFlag(BYTE flag) override;

    // ---- CInstrument: standard channel plans (category 1) -------------------------------------
    // `header` is the 22-byte header data; classic records are 16 bytes, new-format ones 20; the
    // readers fill the model's slot count, the packet writers read 150 records, the image
    // writers 200, and every writer n extended blocks besides (n at most 200).
    int ReadChPlanHeader(BYTE file, BYTE* header) override;
    int ReadTerStdPlan(BYTE file, BYTE* records) override;
    int ReadTerStdNewPlan(BYTE file, BYTE* records) override;
    int WriteChPlanHeaderA(BYTE file, BYTE* header) override;
    int WriteChPlanHeaderB(BYTE file, BYTE* header) override;
    int WriteTerStdPlanA(BYTE file, BYTE* records, const CString& name) override;
    int WriteTerStdPlanC(BYTE file, BYTE* records, const CString& name, BYTE* header) override;
    int WriteTerStdNewPlanA(BYTE file, BYTE* records, const CString& name, WORD n) override;
    int WriteTerStdNewPlanC(BYTE file, BYTE* records, const CString& name, WORD n, BYTE* header) override;
    int WriteTerStdPlanB(BYTE file, BYTE* records, const CString& name, BYTE* header) override;
    int WriteTerStdPlanE(BYTE file, BYTE* records, const CString& name, BYTE* header) override;
    int WriteTerStdNewPlanB(BYTE file, BYTE* records, const CString& name, WORD n, BYTE* header) override;
    int WriteTerStdNewPlanE(BYTE file, BYTE* records, const CString& name, WORD n, BYTE* header) override;
    int EraseChPlanItem(BYTE file, const CString& name) override;

    // ---- CInstrument: user data (item 0 of the line's user-data category) ---------------------
    // FALSE when the item could not be read: the name is then "UserData", the lines untouched.
    int ReadUserData(CString& name, CString* lines) override;
    int WriteUserData(const CString& name, const CString* lines) override;
    int EraseUserData(BYTE file) override;
    // Sends the refresh key only; the texts stay as they are.
    BOOL GetPrintHeader(CString& titleLine, CString& modelLine) override;

    // ---- CInstrument: plan lists and the plan database's packets ------------------------------
    // The lists read the items of the last directory read (categories 1 and 2) in ascending
    // order and put the order back; connected from the instrument, otherwise as packets that
    // the plan database hands over through SetDataBuffer. FALSE after a failed read, which
    // message 21889 has reported.
    [[nodiscard]] int ReadMasterList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadCustomList(CDirectoryNodeInfo* info) override;
    // A memory-plan document of the selected plans (entries below 0: none), saved under the
    // name the user gives and closed; the custom list's result.
    int ReadStandardPlans(const int32_t* masterSelection, const int32_t* customSelection) override;
    // The block buffer becomes a copy of the bytes.
    void SetDataBuffer(const BYTE* data, WORD length) override;

    // ---- CInstrument: ".mem2" export and import -----------------------------------------------
    // One data-file element each into the open ".mem2" writer: the plan's image as the
    // instrument stores it (the classic standard plan of 200 slots without its last frequency,
    // the new one as long as the header's count says, the memory plan with its polarisation as
    // recorded). TRUE, or FALSE when the header or the entries are missing.
    int SaveTerStdPlanDat(BYTE file, BYTE* records, const CString& name, BYTE* header) override;
    int SaveTerStdNewPlanDat(BYTE file, BYTE* records, const CString& name, WORD count, BYTE* header) override;
    int SaveCustomPlanDat(BYTE file, BYTE* records, WORD count, const CString& name, BYTE* header, int flag) override;
    // The application's memory file read as the memory reader reads a meter: the pairs of the
    // imported directory, each plan's image loaded from its element (the element of its type at
    // the plan's place in the imported list). The result is the OEM list's, FALSE but on the
    // cable meters.
    [[nodiscard]] int ReadInstrumentFilesForImport(int refreshOnly, CMemoryDoc* doc) override;
    [[nodiscard]] int ReadMasterListForImport(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadCustomListForImport(CDirectoryNodeInfo* info) override;

    // ---- CInstrument: loggers and measurement tables -----------------------------------------
    // The logger list of the last directory read, in ascending order, into the folder as
    // measurement tables; FALSE after a failed logger, which message 21889 has reported.
    [[nodiscard]] int ReadBinList(CDirectoryNodeInfo* info) override;
    // The 22-byte header of a logger (the block held, or read); FALSE when it could not be read.
    int ReadBinProperty(BYTE file, BYTE* header) override;
    // The first serial branch's 98-byte header.
    int ReadBinPropertyAlt2(BYTE file, BYTE* header) override;
    // The rows of a logger: cell by cell over USB, from the block's records on the first serial
    // branch. FALSE when the header or a row could not be read; the rows read so far are kept.
    int ReadLogger(BYTE file, BYTE* rows, WORD count) override;
    int EraseLoggerItem(BYTE file) override;

    // ---- CInstrument: the whole memory ------------------------------------------------------
    // refreshOnly: the loaded tree's file numbers looked up again, nothing sent. Otherwise the
    // meter identified, its items above the line's limits erased, and its folders read into the
    // document under "Instrument Files"; the result is the line's.
    [[nodiscard]] int ReadInstrumentFiles(int refreshOnly, CMemoryDoc* doc) override;
    // The file manager's tree: the line's folders (or the loggers alone), stopping at the first
    // reader that fails.
    [[nodiscard]] int ReadPlansAndLoggers(CPlan_Memory* root) override;
    [[nodiscard]] int ReadLoggers(CPlan_Memory* root) override;
    // TRUE when the directory read now lists exactly the pairs of the one before.
    BOOL IsMemoryUnchanged() override;

    // ---- CInstrument: spectra and the Rpl list ------------------------------------------------
    // The first `length` bytes of the spectrum item and its name; FALSE when the item could not
    // be read or holds fewer bytes.
    int ReadSpectrum(CString& name, BYTE file, BYTE* destination, WORD length) override;
    int EraseSpectrumItem(BYTE file) override;
    int EraseRplItem(BYTE file, const CString& name) override;

    // ---- CInstrument: firmware upgrade ------------------------------------------------------
    // The ".vrn" package split into work files in the documents folder (firmware_package.cpp);
    // 1 when they were written. The headers are read and checked only when checkHeader is 1.
    int ExtractFirmwarePackage(const CString& path, int checkHeader) override;
    // The images this class programs from an extraction, each with the check byte the package
    // gives it; the extraction compares them all before anything reaches the meter.
    virtual std::vector<fixedframe::CImageCheck> ImageChecks();
    // The offset just behind the marker's line, 0 when the file has none.
    DWORD FindSectionMarker(CFile* file, const char* marker, int markerLength) override;
    // No map files: removes whatever work files the upgrade left, and answers 1.
    int RemoveWorkFiles(const char* path) override;
    // Main image, language files, data file, FPGA and OFDM images into the instrument's flash
    // (flash_programming.cpp); the USB link is closed afterwards.
    int ProgramFlashImages() override;
    BOOL ReportsFlashOutcome() override { return TRUE; }
    // The MPEG decoder module brought up to date through the module tunnel, on model 38 the
    // multistream board and its FPGA, then the micro flash prepared (module_upgrade.cpp). Model
    // 38 may answer 5 or 10: its board gave no usable answer and was left as it was.
    BOOL UpgradeMpegDecoder() override;
    int EraseExternalFlash() override;
    BOOL UpgradeNidBoard() override;
    [[nodiscard]] BOOL CanWriteMemory() override;

    // ---- CInstrument: the module tunnel (module_upgrade.cpp) -----------------------------------
    // Frames padded with zeros to frameLength. ModuleReceive and ModuleTransact answer 1 with
    // count + 1 characters in `answer` (the instrument's byte, then the module's), 0xFF when the
    // first two are both 0xFF, 0 without such an answer (`answer` left as it was).
    int ModuleSend(const BYTE* data, BYTE length, WORD frameLength) override;
    BYTE ModuleReceive(WORD waitMs, WORD frameLength, BYTE count, CString& answer) override;
    BYTE ModuleTransact(WORD target, WORD frameLength, const BYTE* data, WORD length, WORD waitMs, BYTE count,
                        CString& answer) override;

    // ---- The family's own operations, in their order ----------------------------------------
    virtual BOOL ReadRplItems(CDirectoryNodeInfo& node);
    virtual BOOL SetFrequency(DWORD kHz);
    virtual int ReservedFamilyOperation();
    virtual BOOL SendDataBlock(const BYTE* bytes, BYTE length, CByteArray& answer);
    virtual BOOL EraseFlashStep();
    virtual BOOL ProgramFlashFile();
    virtual BOOL UpgradeFpgaFlash();
    virtual BOOL UpgradeOfdmFlash();
    virtual BOOL SendDCommand(BYTE parameter);
    virtual BOOL AbortTransfer();
    [[nodiscard]] virtual int EraseUnlistedLoggers(std::span<const BYTE> occupied);
    virtual BOOL ReadSpectrumItems(CDirectoryNodeInfo& node);
    virtual BOOL GetDefaultUserData(CString& name, CString* lines);
    virtual BOOL EraseFlashArea(BYTE area);
    virtual BOOL WriteFlashBlock(WORD block, const BYTE* data, BYTE type);
    virtual WORD GetFlashCommandBase();
    // The serial exchange with a per-byte acknowledgement: 08, one 06 per frame byte after the
    // second, 13, the expected length, 11, then the data. Over USB nothing is sent and the
    // exchange ends by its time-out.
    virtual CByteArray* TransactEcho(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                                     BYTE expectedLength);
    virtual BOOL CommitTransfer();
    virtual BOOL BeginWrite(BYTE announcedLength, WORD frameLength);
    virtual BOOL WriteByte(WORD address, BYTE value);
    virtual BOOL WriteBlock(WORD address, const BYTE* bytes, WORD count);
    virtual BOOL ReadByte(DWORD address, BYTE* value);
    virtual BOOL ReadBlockAt(DWORD address, WORD length, BYTE* destination);
    virtual BOOL SendCommand8B();
    virtual BOOL ReadBlock2(BYTE category, BYTE number);
    virtual BOOL EraseItem(BYTE category, BYTE number);
    virtual BOOL ReadMeasureBlock(BYTE a, BYTE b, BYTE c, BYTE* destination);
    virtual int ForEachItem();
    virtual DWORD GetMeasureKindMask(const char* kind);
    // The ZV32Y line's autoscan items (category 11) as its custom plans; the other lines have
    // none and answer FALSE.
    virtual BOOL ReadAutoscanItems(CDirectoryNodeInfo& node);

    // The autoscan lists (category 11) of the W-7, XW-7 and K-7 lines as their custom plans;
    // FALSE on the other lines and after a failed read (message 21889).
    [[nodiscard]] BOOL ReadAutoscanList(CDirectoryNodeInfo& node);
    // The file manager's tree: every folder of the line, or the loggers alone.
    int ReadTree(CPlan_Memory* root, bool loggersOnly);
    // The autoscan items below `limit` into the folder as the line's custom plans.
    BOOL ReadAutoscanFolder(CDirectoryNodeInfo& node, BYTE limit);

    // ---- Flash programming (flash_programming.cpp) ------------------------------------------
    // The upgrade initialisation: TRUE when the instrument answers the block frame length 260.
    BOOL InitUpgrade();
    BOOL SendLanguageFiles();
    BOOL SendDataFile();
    // The NID board's commands and records: nothing goes to the board in this family.
    BOOL NidCommand(int command);
    void ResetNidBoard();
    BOOL WriteNidRecords();

    // ---- The multistream board and the MPEG decoder module (module_upgrade.cpp) -----------------
    // Selector 0 the board's image, 0xFF its FPGA; `file` the whole work file (version digits at
    // 288, 290, 291, the data from 320). 1 upgraded, 0x55 declined, 5 (selector 0) or 10 (0xFF)
    // no usable answer to the start, 0 failure (shown).
    BYTE UpgradeMultistreamBoard(BYTE selector, const std::vector<BYTE>& file);
    BYTE StartBoardUpgrade(BYTE selector, BYTE version);
    BOOL QueryBoardTunnel(BYTE action, WORD& size, WORD frameLength);
    BOOL SendBoardImage(BYTE selector, const std::vector<BYTE>& file);
    // The board's acknowledgement byte, 0 when none.
    BYTE SendBoardBlock(WORD block, WORD frameLength, const BYTE* data);
    // The module's type and version text; false when 8 bytes or fewer came.
    bool ReadMpegVersion(BYTE& type, CString& version);
    // d.dd.dd: the digits at 0, 2, 3, 5 and 6 as one number.
    static bool ParseMpegVersion(const CString& text, DWORD& number);
    // Opens (actions 1, 2) or closes (0) the tunnel to the module; the tunnel's frame length in
    // `frameLength`.
    bool TunnelControl(BYTE action, WORD& frameLength, BYTE moduleType);
    // One command of the module's boot-loader console (steps 1 to 5 of the dialogue).
    bool MpegConsoleCommand(WORD frameLength, const char* command, BYTE answerLength, CString& answer, int step,
                            const char* echo);

    // ---- Non-virtual ------------------------------------------------------------------------
    // The text the instrument gives for a parameter (2: the hardware model text); TRUE when more
    // than one byte came, and only then is the text set.
    BOOL ReadInfoText(WORD parameter, CString& text);
    // The flash block exchange over USB: 08 13, 256 data bytes, 06 11 back; the answer holds the
    // 256 bytes and 06 11. The last three arguments are not used.
    CByteArray* UsbTransactBlock(CByteArray* frame, WORD answerMode, int unused1, int unused2, int unused3);
    // TRUE when this object's exchanges go over the serial line.
    BOOL IsSerialPath();
    // The command-operation pattern: one exchange through this object's Transact, with the
    // serial reception resumed around it on the serial line. Null when the exchange failed.
    std::unique_ptr<CByteArray> Command(std::unique_ptr<CByteArray> frame, const fixedframe::CExchange& exchange);
    // Sorts ascending in place, every value kept.
    static BOOL SortByteArrayAscending(CByteArray& list);
    // The paged image transfer: the image in pages of 256 bytes between a begin and an end
    // whose answer must be the length sent.
    BOOL SendImage(const BYTE* data, WORD length);
    BOOL BeginImageTransfer();
    BOOL SendImagePage(WORD offset, const BYTE* data, WORD count);
    BOOL EndImageTransfer(WORD length);
    // The object's row of the model table.
    const FfModelRow& Model() const { return *m_pModel; }

    // ---- State ------------------------------------------------------------------------------
    // Item lists of the last directory read. The root's m_directoryAnswer is the directory
    // imported from a data file, which ParseDirectory takes apart.
    CByteArray m_directoryPairs;    // every (category, number) pair, in answer order
    CByteArray m_channelPlanList;   // category 1
    CByteArray m_memoryPlanList;    // category 2
    CByteArray m_loggerList;        // category 3, and 16 and 18 from imported directories
    CByteArray m_autoscanList;      // category 11
    CByteArray m_userDataPairs;     // (9, number) pairs
    CByteArray m_spectrumList;      // category 8
    CByteArray m_furtherItemList;   // filled by the directory readers of two model lines
    CByteArray m_category0Pairs;    // (0, number) pairs
    // The length to which the tuning and data-block frames are padded.
    int32_t m_nFrameLength = fixedframe::kFrameLength;
    int32_t m_nPackageState = 0;
    DWORD m_imageWords[7] = {};     // sizes and positions of a firmware package's sections
    BYTE m_byPlanReadOnly = 0;
    DWORD m_dwLongParameter = 0;
    BYTE m_byFlashOperation = 0;
    // The last block read (or handed over), owned while the held flag is set.
    int32_t m_bBlockBufferHeld = 0;
    std::unique_ptr<BYTE[]> m_pBlockBuffer;
    DWORD m_dwBlockBufferLength = 0;  // the answer's length; two zero bytes follow it
    // What the last package extraction recorded.
    fixedframe::CPackageState m_package;
    // The decoder module's type as it reported it (1 until it did).
    BYTE m_byModuleType = 1;
    // The running sum of the multistream board image being sent.
    BYTE m_byBoardSum = 0;
    // 1 while the instrument echoes the blocks it programs.
    BYTE m_byVerifiedMode = 0;
    BYTE m_byProgramChecksum = 0;
    // The last screen captured; the root's m_pScreenData points here once one was.
    BYTE m_screenImage[kScreenSize] = {};

protected:
    // The row of a model class, laid over what its base's constructor set.
    void ApplyModelRow(int modelCode);
    // The serial transaction of both serial branches, told apart by their row.
    CByteArray* SerialTransact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                               BYTE timeoutClass, const fixedframe::CSerialBranch& branch);
    // The logger's block: the one held, or item (3, file) read.
    BOOL HoldLoggerBlock(BYTE file);
    void ReleaseBlock();
    // `count` header bytes from offset 16 of the logger's block into `header` (none when null);
    // FALSE, the block released, when it could not be read or is too short for them.
    BOOL CopyLoggerHeader(BYTE file, BYTE* header, size_t count);
    // One exchange through this object's Transact; null when it failed.
    std::unique_ptr<CByteArray> Exchange(std::unique_ptr<CByteArray> frame, const fixedframe::CExchange& exchange);

    // Resumes the serial receive thread on the serial path and suspends it again when it ends.
    class CReception {
    public:
        explicit CReception(CInstrument_X_7& instrument);
        ~CReception();
        CReception(const CReception&) = delete;
        CReception& operator=(const CReception&) = delete;

    private:
        CSerialPortEx* m_pPort = nullptr;
    };

private:
    void SetFamilyDefaults();
    // Empties the item lists that a directory read of the line fills.
    void ClearItemLists(const FfLineRow* line);
    // The directory command and its answer, as the line sends it.
    std::unique_ptr<CByteArray> DirectoryExchange(const FfLineRow& line);
    // Memory plans: the 40-byte header of a plan item, and its entries as the instrument
    // stores them.
    void BuildPlanHeader(BYTE category, BYTE number, const BYTE* header, BYTE* image) const;
    BOOL WriteHeaderBytes(const BYTE* image);
    // Up to 4 attempts of a directory read and the 40 header bytes, each failure aborted.
    BOOL WriteHeaderAttempts(const BYTE* image);
    // Writes the entries after a header, steps the window, commits or aborts; the entries
    // written are kept in `written`.
    BOOL WritePlanEntries(const BYTE* records, WORD count, CProgressDlg* progress, std::vector<BYTE>& written);
    // Reads the item back into the block buffer and compares `expected` with it from `offset`;
    // ReadBack::Failed when the item could not be read.
    enum class ReadBack { Same, Different, Failed };
    ReadBack CompareItem(BYTE category, BYTE number, std::span<const BYTE> expected, DWORD offset);
    // The whole image of a plan for the paged transfer; empty when the count cannot be sent.
    std::vector<BYTE> BuildPlanImage(BYTE category, BYTE number, const BYTE* records, WORD count,
                                     const BYTE* header) const;
    BOOL SendImagePageRetrying(WORD offset, const BYTE* data, WORD count);

    // ---- The verified writes' engines (memory plans, standard plans) ----------------------------
    // The item a write reads back, and the message of a failed read.
    struct CReadBack {
        BYTE category;
        BYTE number;
        UINT readFailedId;
    };
    // A whole image: `sent` bytes of it go through the paged transfer, all of it is compared
    // from the item's offset 0.
    struct CImageWrite {
        std::span<const BYTE> image;
        WORD sent;
        CReadBack item;
    };
    // B: its own window, a failed transfer not repeated. E: the progress window, three transfers.
    int WriteImageOwnWindow(const CImageWrite& write, const CString& title);
    int WriteImageInWindow(const CImageWrite& write, const CString& title);
    // Writes the contents after a header and commits or aborts; what it wrote from offset 40 is
    // kept for the read-back.
    using ContentsWrite = std::function<BOOL(std::vector<BYTE>& written)>;
    // After the writers that open their own window: up to three reads, then "Verification
    // Fail!" (also after a failed write); the refresh key on success.
    int VerifyAndRefresh(BOOL written, const CReadBack& item, std::span<const BYTE> expected);
    // The writers under the progress window: failed writes and differing read-backs rewrite the
    // header and the contents, within one budget.
    int WriteRewritingHeader(const ContentsWrite& write, const std::function<BOOL()>& rewriteHeader,
                             const CReadBack& item);

    // ---- Standard channel plans --------------------------------------------------------------
    // A format's description (std_plans.cpp); public for the tables that hold them.
public:
    struct CStdFormat;

private:
    BOOL WriteChPlanHeader(BYTE file, const BYTE* header, WORD length);
    BOOL WriteStdPackets(const CStdFormat& format, const BYTE* records, WORD n, CProgressDlg* dialog,
                         std::vector<BYTE>& written);
    int WriteStdPacketsOwnWindow(const CStdFormat& format, BYTE file, const BYTE* records, const CString& name,
                                 WORD n);
    int WriteStdPacketsInWindow(const CStdFormat& format, BYTE file, const BYTE* records, const CString& name,
                                WORD n, BYTE* header);
    int WriteStdImage(const CStdFormat& format, bool inWindow, BYTE file, const BYTE* records, const CString& name,
                      WORD n, const BYTE* header);
    // The held image, or item (1, file) read into the block buffer; FALSE when there is none.
    BOOL HoldChPlanImage(BYTE file);
    // ---- Loggers ---------------------------------------------------------------------------------
    // Cell `cell` of row `row` (from 0) into a 14-byte field; FALSE when it could not be read.
    BOOL ReadLoggerCell(BYTE file, WORD row, int cell, char* destination);
    // The USB meters' kind pass and cell pass.
    BOOL ReadLoggerCells(BYTE file, BYTE* rows, WORD count);
    // The first serial branch: the rows built from the held block's records.
    BOOL ReadLoggerRows(BYTE* rows, WORD count, BOOL quiet);
    // ---- Plan lists ----------------------------------------------------------------------------
    // Where the plans of a list come from: the connected instrument, the plan database, or the
    // imported memory file.
    enum class PlanSource { Instrument, Database, DataFile };
    // A list of the last directory read into the folder: the standard plans, the memory plans.
    int ReadMasterPlans(CDirectoryNodeInfo* info, PlanSource source);
    int ReadCustomPlans(CDirectoryNodeInfo* info, PlanSource source);
    // Plan d of a list into the block buffer as file `file`: read from the connected instrument,
    // built by the plan database, or loaded from the element at `place` among the memory file's
    // elements of the category. The property record takes the file number, the default value
    // and the numbered text. FALSE when no plan came; `skipped` when the database has none for
    // this position.
    BOOL ReadListedPlan(BYTE category, BYTE d, BYTE file, BYTE place, PlanSource source, CPropriety& propriety,
                        UINT textId, bool& skipped);
    // A standard plan's data-file image (200 slots) in the block buffer laid out for the model's
    // slots.
    void FitDataFileImage();
    // Erases the item; after the last of a batch also reads the directory and refreshes the
    // instrument's display.
    int ErasePlanItem(BYTE category, BYTE number);
    // Erases the category's items numbered below `shownBelow` that the occupancy table does not
    // hold.
    int EraseUnlisted(BYTE category, const CByteArray& list, std::span<const BYTE> occupied, BYTE shownBelow);
    // Replaces the block buffer by a zero-filled copy of the answer with two more zero bytes.
    void HoldBlock(const CByteArray& answer);
    // The tries of ReadBlock2 and ReadBlock: the first answer of at least one byte is held.
    BOOL ReadItemBlock(BYTE p1, BYTE p2, BYTE p3, const fixedframe::CExchange& exchange);
    // Announces the frame length, sends the frame, and announces 6-byte frames again.
    std::unique_ptr<CByteArray> SendAnnounced(std::unique_ptr<CByteArray> frame, const fixedframe::CExchange& exchange,
                                              DWORD pauseMs);
    // A boot-loader byte through SendAndWaitAck, expecting 0x06; up to `tries` times.
    BOOL SendBootByte(BYTE byte, int tries, int skip);
    // The modem-line restart after a flash programming; microFlash adds the flow-control steps.
    int RestartAfterFlash(bool microFlash);

    const FfModelRow* m_pModel = nullptr;
};
