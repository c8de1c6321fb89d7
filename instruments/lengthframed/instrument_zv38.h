// CInstrument_ZV38: the family class of the length-framed instruments and the model class of
// code 37. Every command travels as 'r', a 16-bit length and the sub-command with its
// parameters, and comes back as 08, a 16-bit length L and L data bytes (frames.cpp); the
// identification and link commands are in link_commands.cpp; the 47 model classes that derive
// from this one are rows of data in models.cpp, which fix the code, the display name, the
// identify replies, the frequency limits and the boot-loader banner.
//
// The family overrides much of the instrument interface and appends its own operations, all
// declared in their fixed order. Operations whose bodies are not built yet answer
// failure until they are.
#pragma once

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "instruments/lengthframed/block_buffer.h"
#include "instruments/lengthframed/frames.h"
#include "link/instrument.h"

class CChannel_Bin_ZV38;
class CLfCaptureFile;
class CPropriety;
struct LfBanner;
struct LfFrequencyLimits;
struct LfModelRow;
struct LoggerMeasurement;

class CInstrument_ZV38 : public CInstrument {
public:
    static constexpr int kModelCode = 37;
    // The directory lists: one per file kind, in this order, then the snapshot of the last
    // directory answer.
    enum DirectoryList {
        kListKind1, kListKind2, kListKind3, kListKind4, kListKind19, kListKind20, kListKind24, kListKind10,
        kListKind9, kListKind0, kListKind11, kListKind18, kListKind15, kListKind16, kListSnapshot, kListCount,
    };
    static constexpr int kWorkFileCount = 106;  // 0 to 99 language files, 100 to 105 the others

    // Without a port; the model classes build on this one and keep the port themselves.
    CInstrument_ZV38();
    // Keeps the application's port. Nothing is sent and no modem line moves.
    explicit CInstrument_ZV38(CSerialPortEx* port);

    // ---- Overrides, in the order of the instrument interface ---------------------------------
    void ResetRxBuffer() override;
    int EraseRplItem(BYTE file, const CString& name) override;
    int ReadLongParameter() override;
    int SetFastBaud() override;
    int RestoreBaud() override;
    int GetMaxMemories() override;
    [[nodiscard]] int ReadInstrumentFiles(int mode, CMemoryDoc* doc) override;
    [[nodiscard]] int CaptureScreen() override;
    WORD ReadParameter(WORD code) override;
    BOOL UpgradeMpegDecoder() override;
    int SendHomeKey() override;
    int SendKey(BYTE key) override;
    int ExecFlashOp(BYTE operation) override;
    int WriteMemoryBlock(DWORD address, const BYTE* data, DWORD length) override;
    int WriteCustomHeader(BYTE file, BYTE* header) override;
    int WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name) override;
    int WriteTerStdPlanB(BYTE file, BYTE* entries, const CString& name, BYTE* header) override;
    int WriteTerStdNewPlanA(BYTE file, BYTE* entries, const CString& name, WORD count) override;
    int WriteTerStdNewPlanB(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) override;
    int WriteTerStdPlanC(BYTE file, BYTE* entries, const CString& name, BYTE* header) override;
    int WriteTerStdPlanD(BYTE file, BYTE* entries, const CString& name) override;
    int WriteTerStdPlanE(BYTE file, BYTE* entries, const CString& name, BYTE* header) override;
    int WriteTerStdNewPlanC(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) override;
    int WriteTerStdNewPlanD(BYTE file, BYTE* entries, const CString& name, WORD count) override;
    int WriteTerStdNewPlanE(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) override;
    int ReadTerStdPlan(BYTE file, BYTE* entries) override;
    int ReadTerStdNewPlan(BYTE file, BYTE* entries) override;
    int WriteChPlanHeaderA(BYTE file, BYTE* header) override;
    int WriteChPlanHeaderB(BYTE file, BYTE* header) override;
    int ReadChPlanHeader(BYTE file, BYTE* header) override;
    int EraseChPlanItem(BYTE file, const CString& name) override;
    int WriteMemPlanExA(BYTE file, BYTE* entries, WORD count, const CString& name) override;
    int WriteMemPlanExB(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header) override;
    int WriteMemPlanExC(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header) override;
    int WriteMemPlanExD(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header) override;
    int ReadMemPlanEx(BYTE file, BYTE* entries, WORD count) override;
    int WriteMemPlanHeader(BYTE file, BYTE* header) override;
    int ReadMemPlanHeader(BYTE file, BYTE* header) override;
    [[nodiscard]] int EraseMemPlanItem(BYTE file) override;
    [[nodiscard]] int EraseMemPlanItemEx(BYTE file) override;
    int EraseUserData(BYTE file) override;
    int ReadLogger(BYTE file, BYTE* entries, WORD count) override;
    int ReadLoggerEx(BYTE file, BYTE kind, BYTE* entries, WORD count) override;
    int ReadKojLogger(BYTE file, BYTE* entries, WORD count, BYTE* second) override;
    int ReadBinPropertyExA(BYTE file, BYTE* header) override;
    int ReadBinPropertyExB(BYTE file, BYTE* header) override;
    int EraseLoggerItem(BYTE file) override;
    int EraseKojLoggerItem(BYTE file) override;
    int ReadBlock(BYTE p1, BYTE p2) override;
    int ReadSpectrum(CString& name, BYTE file, BYTE* destination, WORD length) override;
    int EraseSpectrumItem(BYTE file) override;
    int RestartAfterMicroFlash() override;
    int CheckExternalFlash(CByteArray& record) override;
    int VerifyExternalFlash(CByteArray& record, int repeat) override;
    int EraseExternalFlash() override;
    int ListDirectoryEntries(BYTE* destination, int size) override;
    [[nodiscard]] int ReadPlansAndLoggers(CPlan_Memory* root) override;
    [[nodiscard]] int ReadLoggers(CPlan_Memory* root) override;
    BOOL IsMemoryUnchanged() override;
    BOOL LoadKernel() override;
    int ExtractFirmwarePackage(const CString& path, int packed) override;
    int RemoveWorkFiles(const char* path) override;
    // The family's image sender of the boot-loader road: UpgradeFirmware.
    int ProgramFlashImages() override;
    BOOL ReportsFlashOutcome() override;
    int SendProgramMap() override;
    int SyncMicroBoot() override;
    int PromptEnterBootMode() override;
    int PromptExitBootMode() override;
    void EndSession() override;
    int SyncInstrumentBoot() override;
    DWORD FindSectionMarker(CFile* file, const char* marker, int markerLength) override;
    BOOL Identify() override;
    int ReadVersion(int option) override;
    BOOL DetectBootMode() override;
    int ReadFirmwareRevision() override;
    BOOL Connect() override;
    double GetTerrMaxFreqMHz() override;
    double GetTerrMinFreqMHz() override;
    double GetSatMaxFreqMHz() override;
    double GetSatMinFreqMHz() override;
    [[nodiscard]] int EraseUnlistedChPlans(std::span<const BYTE> occupied) override;
    [[nodiscard]] int EraseUnlistedMemPlans(std::span<const BYTE> occupied) override;
    BYTE HasScreenCapture() override;
    int ReadDirectory() override;
    [[nodiscard]] int ReadMasterList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadCustomList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadBinList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadUserDataList(CDirectoryNodeInfo* info) override;
    int ResetViaModemLines() override;
    int WriteUserData(const CString& name, const CString* lines) override;
    int ReadUserData(CString& name, CString* lines) override;
    BOOL GetPrintHeader(CString& titleLine, CString& modelLine) override;
    [[nodiscard]] BOOL CanWriteMemory() override;
    int ReadOemName(BYTE file, BYTE* header) override;
    int ReadOemFile(BYTE file, BYTE* block) override;
    int WriteOemFile(BYTE file, BYTE* block, BYTE* header) override;
    int ExportOemData(BYTE file, BYTE* block, BYTE* header) override;
    int EraseOemItem(BYTE file, const CString& name) override;
    int ReadThresholdName(BYTE file, BYTE* header) override;
    int ReadThresholdFile(BYTE file, BYTE* table) override;
    int WriteThresholdFile(BYTE file, BYTE* table, BYTE* header) override;
    int EraseThresholdItem(BYTE file, const CString& name) override;
    int ReadOemRefFile(BYTE file, BYTE* reference) override;
    int WriteOemRefFile(BYTE file, BYTE reference) override;
    int ExportOemRefData(BYTE file, BYTE reference) override;
    int EraseOemRefItem(BYTE file, const CString& name) override;
    int ReadStandardPlans(const int32_t* masterSelection, const int32_t* customSelection) override;
    void SetDataBuffer(const BYTE* data, WORD length) override;
    int ReadStatisticsBlock() override;
    int ReadInstrumentStatistics(BYTE* destination) override;
    int DefragMemory() override;
    int SaveTerStdPlanDat(BYTE file, BYTE* entries, const CString& name, BYTE* header) override;
    int SaveTerStdNewPlanDat(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) override;
    int SaveCustomPlanDatEx(BYTE file, BYTE* entries, WORD count, const CString& name, BYTE* header,
                            int flag) override;
    int SaveOemDatEx(BYTE file, BYTE* block, BYTE* header) override;
    int SaveOemRefDat(BYTE file, BYTE reference) override;
    [[nodiscard]] int ReadInstrumentFilesForImport(int mode, CMemoryDoc* doc) override;
    int ParseDirectory() override;
    [[nodiscard]] int ReadMasterListForImport(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadCustomListForImport(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadOemListForImport(CDirectoryNodeInfo* info) override;
    ~CInstrument_ZV38() override;
    int UpgradeCommandAD() override;
    int BootCommandL(BYTE parameter) override;
    int BootCommandE(DWORD address, DWORD count) override;
    int BootCommandC(BYTE parameter) override;
    int DownloadKojPlans(const CString& text) override;
    // The record's bytes 20 to 23 with sub-command 0xDB; a record shorter than 24 bytes is refused.
    int SendRawCommand(std::span<const BYTE> record) override;
    // The family's commands go through TransactSerial: this one answers null.
    CByteArray* Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                         BYTE timeoutClass) override;
    // Byte 12 of the memory-plan and autoscan-list headers written next.
    void SetReadOnlyFlag(BYTE flag) override;

    // ---- The family's own operations, in order -------------------------------------------------
    virtual int ReadRplItems(CDirectoryNodeInfo* info);
    virtual int SetFrequency(const DWORD* frequency);
    // The FPGA image in "fpga.hex" to the boot loader: the five sectors erased, then its pages.
    virtual int DownloadFirmwareFile();
    virtual int UpgradeOfdmFlash();
    virtual int SendDCommand(BYTE value);
    virtual int AbortTransfer();
    [[nodiscard]] virtual int EraseUnlistedLoggers(std::span<const BYTE> occupied);
    virtual int ReadSpectrumItems(CDirectoryNodeInfo* info);
    virtual int ReadAutoscanItems(CDirectoryNodeInfo* info);
    virtual int ReadOemItems(CDirectoryNodeInfo* info);
    virtual int ReadThresholdItems(CDirectoryNodeInfo* info);
    virtual int GetDefaultUserData(CString& name, CString* lines);
    // The language files the package extraction left ("lingua%d.dat") to the boot loader, and
    // then taken away; TRUE also when there are none.
    virtual int SendLanguageFiles();
    virtual int GetFlashCommandBase();
    // The exchanges: take the frame over; *length (0xFFFF before the call) receives L, or stays
    // 0xFFFF when no length came; answer the data bytes (the caller's) or null.
    virtual CByteArray* TransactUsb(CByteArray* frame, WORD* length, int unused, BYTE selector);
    virtual CByteArray* TransactSerial(CByteArray* frame, WORD* length, int unused, BYTE selector);
    virtual int CommitTransfer();
    virtual int WriteByte(WORD address, BYTE value);
    virtual int WriteBlock(WORD address, const BYTE* data, WORD count);
    virtual int ReadByte(DWORD address, BYTE* value);
    virtual int ReadBlockAt(DWORD address, BYTE count, BYTE* buffer);
    virtual int SendCommand8B();
    virtual int ReadBlock2(BYTE kind, BYTE index);
    virtual int EraseItem(BYTE kind, BYTE index);
    virtual void ForEachItem(CDirectoryNodeInfo* info);
    virtual DWORD GetMeasureKindMask(const CString& name);

    // ---- Logger records (logger_decode.cpp): the logger file in block buffer 1 to text rows -----
    // Rows of 300 bytes; TRUE when the file held every record.
    int DecodeLoggerRows(BYTE* rows, WORD count);
    // Rows of 328 bytes from both sets, then the trailer; TRUE when the file held all of it.
    int DecodeKojLoggerRows(BYTE* rows, WORD count, int32_t* trailer);
    // Record i (1-based) of set 0 or 1; TRUE when it lies within the file.
    int DecodeLoggerRecord(int set, WORD count, WORD i, LoggerMeasurement& measurement);
    static int GetMeasureKind(BYTE code);
    // The cell's first 12 bytes into text (14 bytes), for the current model.
    void FormatLoggerField(BYTE row, int cell, const LoggerMeasurement& measurement, int kind, char* text);
    // Tenths of dB; none when the code, rate or constellation lies outside the tables.
    static std::optional<short> ComputeNoiseMargin(short value, BYTE code, BYTE codeRate, BYTE constellation);
    static std::optional<short> ComputeNoiseMarginT2(short value, BYTE codeRate, BYTE constellation);
    int ReadKojLoggerTrailer(WORD count, int32_t* trailer);
    static void StripNonPrintable(char* text);
    DWORD GetKojMeasureKindMask(const CString& name);

    // ---- Further commands of the family ----------------------------------------------------------
    // The block into block buffer 2; *length (may be null) receives its length.
    int ReadDetailBlock(BYTE kind, BYTE index, DWORD* length);
    // The answer's bytes, however many came, into buffer.
    int SendCommand85(BYTE a, BYTE b, BYTE c, BYTE d, std::vector<BYTE>& buffer);
    // A whole image in pages of 256 bytes: the start, each page (tried up to 11 times), the end
    // with the length. TRUE when the instrument took all of it.
    int DownloadBlock(const BYTE* data, WORD length);
    int StartBlockDownload();
    // count bytes (1 to 256) at the offset, the rest of the page 0xFF.
    int SendDownloadPage(WORD offset, const BYTE* page, WORD count);
    int EndBlockDownload(WORD length);
    // The screen capture's parts, each written to the capture file as it comes: the header (type
    // 1, its file-size field added to *captureSize) or the palette (type 2); one part of a line;
    // the kind of capture the firmware offers (1 block-wise, 2 whole screen); the whole screen.
    int ReadScreenPart(BYTE type, DWORD* captureSize);
    int ReadScreenLine(WORD line, BYTE part);
    int QueryScreenMode(BYTE* kind);
    int ReadWholeScreen();
    // The boot loader's start byte ('S' on the VY line, 'G' on the others).
    int SendBootStartByte(BYTE expected);
    // 'S': the second processor starts.
    int SendBootByteS(BYTE expected);
    // 'V': the second processor's boot-loader version, two bytes, into m_secondBootVersion.
    int ReadSecondBootVersion();
    // 'C': the second processor is to take its image.
    int SendBootByteC(BYTE expected);
    // One record of the second processor's image ('P' or 'p' and 2052 bytes); nothing is sent
    // for a record of another letter or a shorter one.
    int SendSecondProcessorRecord(std::span<const BYTE> record, BYTE expected);

    // ---- The upgrade (upgrade_driver.cpp, second_processor.cpp) ---------------------------------
    // What became of the second processor in an upgrade.
    enum : BYTE { kSecondFailed = 0, kSecondProgrammed = 1, kSecondNotNeeded = 0xFF };
    // Programs the parts the model has from the work files the package extraction left (second
    // processor, main flash, languages, FPGA), starts the new firmware and tells the user the
    // outcome. 1 when the upgrade is to be reported as done.
    int UpgradeFirmware();
    // Brings the second processor to the package's version: left alone when it runs it already
    // (outcome kSecondNotNeeded), else the image sent after a reconnect. 1 on success.
    int UpgradeSecondProcessor(BYTE& outcome);
    // "fwCortex.hex" in records, record 0 first blanked and last whole; the file is taken away.
    int SendSecondProcessorImage();
    // One record, as long as its first byte and the model say; never more than the record holds.
    int SendBootRecord(std::span<const BYTE> record, BYTE expected);

    // ---- Folder readers (list_readers.cpp) -------------------------------------------------------
    // The loggers attached to logger `owner`, into the group folder in info->m_pNode.
    int ReadSubLoggers(CDirectoryNodeInfo* info, BYTE owner);

    // ---- Files in block buffer 1 (single_reads.cpp, user_files.cpp, oem_files.cpp) -------------
    // The file held, whatever its number (the header read before a body read leaves it), else
    // file `index` of `kind` fetched; FALSE when none is there. A statistics block is no file.
    BOOL TakeFile(BYTE kind, BYTE index);
    // Ascending byte values, repeated values kept; 1.
    static int SortKindIndexes(CByteArray& list);
    // Three-byte entries (index, second byte, owner) by their index, each moved whole and in
    // their order among equal indexes; a trailing part of fewer than three bytes stays last; 1.
    static int SortKindTriples(CByteArray& list);

    // ---- State ------------------------------------------------------------------------------
    CByteArray m_lists[kListCount];
    std::FILE* m_pPackageFile = nullptr;
    std::FILE* m_pPackageWorkFile = nullptr;
    std::FILE* m_workFiles[kWorkFileCount] = {};
    std::FILE* m_pPlansFile = nullptr;
    BYTE m_byLanguageFileCount = 0;
    DWORD m_packageCounters[2] = {};
    BYTE m_byReadOnly = 0;           // of the last memory-plan header read, or as a record set it
    // The last plan header written byte by byte (kind at 0, file number at 1) and whether all 40
    // bytes went out: the packet writer that follows sends its body only after such a header, and
    // checks the header too when it reads the file back. Taken by that writer's commit or abort.
    struct WrittenHeader {
        bool complete = false;
        std::array<BYTE, 40> bytes{};
    };
    WrittenHeader m_writtenHeader;
    DWORD m_dwLongParameter = 0;     // 24 bits
    CLfBlockBuffer m_block1;  // the last file read whole, or an image handed in
    CLfBlockBuffer m_block2;  // the last detail block read
    BYTE m_byModuleAnswer = 0;
    // The second processor's boot-loader version (major, minor); 0xFF 0xFF while none was read.
    std::array<BYTE, 2> m_secondBootVersion{0xFF, 0xFF};
    // The last single-chunk exchange got no answer at all: the meter fell silent, as against one
    // that refused.
    bool m_bBootSilent = false;
    DWORD m_dwLanguageByteTotal = 0;  // the package totals the language senders use
    // What the package extraction leaves for the part senders, besides the language count and
    // total above: sizes, check bytes and image words of the parts the package carried.
    struct PackageValues {
        FirmwareHeader secondHeader;  // of the second processor's image
        DWORD mainBytes = 0;          // the images' bytes, without the 0xFF that ends their files
        DWORD secondBytes = 0;
        DWORD mpegSize = 0;  // header and data
        DWORD mpeg4Size[2] = {};  // data only
        DWORD fpgaSize = 0;  // header and data
        DWORD ofdmSize = 0;  // header and data
        DWORD memoryPlanSize = 0;
        BYTE mpegCheck = 0;
        BYTE mpeg4Check[2] = {};
        BYTE fpgaCheck = 0;
        BYTE ofdmCheck = 0;
        DWORD mpegWord = 0;
        DWORD mpeg4Word[2] = {};
    };
    PackageValues m_package;
    CString m_strLoggerName;
    CString m_strLoggerGroup;
    std::unique_ptr<CLfCaptureFile> m_pCaptureFile;  // while a capture runs

protected:
    // One framed exchange of 'r', N, the sub-command and the parameters, reception left as it is
    // (the USB exchange on a USB link). *length is L, or 0xFFFF.
    std::unique_ptr<CByteArray> Exchange(BYTE subCommand, std::span<const BYTE> parameters, BYTE selector,
                                         WORD* length);
    // A command of a table: its attempts, each a new frame, with reception running throughout.
    // TRUE when an answer passed the row's judgement; its data then go to *data (may be null).
    // fromCaller stands for the row's size or value where the row says kLfFromCaller.
    // sizes: what a kSizeIn row accepts.
    BOOL RunCommand(const LfCommandRow& row, std::span<const BYTE> parameters, std::vector<BYTE>* data,
                    int fromCaller = 0, std::span<const WORD> sizes = {});
    // A command that answers data: TRUE when exactly L bytes came (and L is expectedSize, unless
    // that is kAnySize); the data go to *data.
    static constexpr int kAnySize = -1;
    BOOL CommandData(BYTE subCommand, std::span<const BYTE> parameters, BYTE selector, int expectedSize,
                     std::vector<BYTE>* data);
    // A command that answers the plain acknowledgement: TRUE for L = 0 and no data.
    BOOL CommandAck(BYTE subCommand, std::span<const BYTE> parameters, BYTE selector);
    // Raw bytes out and the first chunk back within the time-out (the single-chunk exchange);
    // null when none came (m_bBootSilent then set). The time-out runs from the end of
    // beforeWaiting (a fixed wait); with pollPauseMs the queue is looked at that far apart
    // instead of waited on. Reception runs only meanwhile. With answersAfterWire, a chunk read
    // before the bytes could have been through the wire cannot be their answer: it is dropped and
    // the wait goes on.
    std::unique_ptr<CByteArray> ExchangeSingleChunk(const std::vector<BYTE>& bytes, DWORD timeoutMs,
                                                    DWORD pollPauseMs = 0,
                                                    const std::function<void()>& beforeWaiting = nullptr,
                                                    bool answersAfterWire = false);
    // The language files of the package to the boot loader (the KEDOTALP line's form when
    // kedotalp is set: an image of at most 60,000 bytes, and its own progress steps).
    int SendLanguageFilesAs(bool kedotalp);
    // The start byte's exchange: the letter, a pause, then the answer looked for every 2 s.
    int SendStartingByte(BYTE letter, BYTE expected);
    // The port closed and opened again across a restart of the instrument: waitBeforeMs after
    // the close, then up to ten opens a second apart, then waitAfterMs. The connected state
    // follows; a port that does not come back is left closed.
    BOOL Reconnect(WORD waitBeforeMs, WORD waitAfterMs);
    // The VY line's capture (CInstrument_VY_PRELK's): the whole screen in one transfer where the
    // firmware offers it, else the family's.
    int CaptureVyScreen();
    // The code's row over what the base class left: code, display name and replies always,
    // limits and banner when the row gives them.
    void ApplyModelRow(int modelCode);

private:
    // The name and the five header bytes from 33 of a channel or memory plan; the five bytes go
    // to header + tailAt.
    int ReadPlanHeader(BYTE kind, BYTE file, BYTE* header, size_t tailAt);
    int ReadLoggerHeader(BYTE kind, BYTE file, BYTE* header);
    // The logger file through decode; the buffer freed and the global bar stepped whatever came.
    int ReadLoggerFile(BYTE kind, BYTE file, const std::function<BOOL()>& decode);
    int EraseUnlisted(BYTE kind, DirectoryList list, std::span<const BYTE> occupied, BOOL sendKey);

    // One memory plan or autoscan list whose file was fetched (or not) into block buffer 1: its
    // record decoded as far as it goes and inserted (with linkFirst inserted and linked before
    // its body is read); TRUE when all of it was read.
    BOOL ReadCustomFile(const CDirectoryNodeInfo& info, CPlan_Memory& folder, std::unique_ptr<CPropriety> propriety,
                        bool fetched, bool autoscan, bool linkFirst = false);
    // The channel plan in block buffer 1, whose header was read: its record (old or new layout by
    // the byte at formatAt) decoded and inserted; FALSE, and no record, when the file ends first.
    BOOL ReadChannelPlanFile(CPlan_Memory& folder, std::unique_ptr<CPropriety> propriety, size_t formatAt);
    // One logger (kind 3) or attached logger (kind 4) with its detail block into a new record;
    // TRUE when file, header and rows were read.
    BOOL ReadLoggerRecord(BYTE kind, BYTE index, BYTE second, BYTE owner,
                          std::unique_ptr<CChannel_Bin_ZV38>& record);
    void SetLoggerFields(CChannel_Bin_ZV38& record, const CDirectoryNodeInfo& info);
    // The user picks a file in place of a missing OEM file (or its reference): its first `count`
    // bytes (0xFF past its end) held in block buffer 1. `chosen` FALSE on Cancel; FALSE when the
    // chosen file cannot be read.
    BOOL TakeChosenOemFile(const char* fileName, size_t count, CPropriety& propriety, BYTE flagType, bool& chosen);

    // The block-wise capture into the open capture file; the work file is made first, and put in
    // place of "Display.hex" only when complete (else taken away).
    BOOL CaptureBlockwise();
    BOOL OpenCaptureFile();
    BOOL FinishCapture(BOOL complete);
    // The family's exchanges ask the current instrument whether the link is USB.
    BOOL UsesUsbLink() const;

    const LfModelRow* m_pModelRow = nullptr;
    const LfFrequencyLimits* m_pLimits = nullptr;
    const LfBanner* m_pBanner = nullptr;
};
