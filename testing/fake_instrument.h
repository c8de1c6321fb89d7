// A model class for tests of the plan tree, the records and the directories: it records every
// call of the operations below (name, file number, the bytes or name handed over), answers
// what the test scripted (1 when nothing was scripted) and fills the caller's buffers of reads
// from fixture bytes. Every other operation keeps the root's default.
//
// The custom-plan and logger operations (the block "Plans and loggers of subsystems 5 and 6")
// keep more in each Call: the count, the programmes as sent (count x 28 bytes, 40 for the Ex
// forms, unless SetWriteSize says otherwise), the 19-byte header block, and the read-only byte
// (SetReadOnlyFlag) and m_bRplMode that the instrument held at the call. Their reads copy the
// scripted bytes, at most count rows of the operation's row size (programmes 28 or 40, headers
// 19, measurement rows 300, KOJ rows 328 and their four loss results 16, Kelvo rows 108).
//
// CFakeChannelRecord stands in for the record classes of later subsystems in tests of the
// directories: it takes the class name and schema of a channel type code and keeps its entries
// as plain bytes.
#pragma once

#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "link/instrument.h"
#include "plan/directory_bands.h"
#include "plan/program.h"

class CFakeInstrument : public CInstrument {
public:
    struct Call {
        std::string op;
        int file = -1;             // -1: the operation has no file number
        std::vector<BYTE> bytes;   // what a write handed over (SetWriteSize bytes of it; lists whole)
        CString name;
        int value = -1;            // a flag or count that the operation took (SetPlanName, new-format writers)
        int count = -1;            // the programme or row count of a plan or logger operation
        std::vector<BYTE> header{};  // the 19-byte header block a plan operation was handed
        BYTE readOnly = 0;         // the read-only byte when the call came
        BYTE rplMode = 0;          // m_bRplMode (the category flag) when the call came
    };

    // Sizes of what the plan and logger operations hand over.
    static constexpr size_t kProgramSize = 28;
    static constexpr size_t kProgramExSize = 40;
    static constexpr size_t kHeaderBlockSize = 19;
    static constexpr size_t kMeasureRowSize = 300;
    static constexpr size_t kKojRowSize = 328;
    static constexpr size_t kKojLossSize = 16;
    static constexpr size_t kKelvoRowSize = 108;

    explicit CFakeInstrument(int modelCode = 0);

    void SetAnswer(const std::string& op, int answer) { m_answers[op] = answer; }
    // The bytes that a read of this operation and file number copies into the caller's buffer.
    void SetReadData(const std::string& op, int file, std::vector<BYTE> bytes);
    // How many bytes of a write's buffer to record (0 when not set).
    void SetWriteSize(const std::string& op, size_t size) { m_writeSizes[op] = size; }

    const std::vector<Call>& Calls() const { return m_calls; }
    std::vector<std::string> CallNames() const;
    int CountCalls(const std::string& op) const;
    void ClearCalls() { m_calls.clear(); }

    // ---- KELVO plan lists and user data ----
    // Each call is also in Calls(): file, name and, for the plan lists, the count as the value.
    // The reads fill the caller's buffers whatever they answer, as a read that fails halfway does.
    struct PlanListCall {
        std::string op;
        int file = -1;
        int count = 0;
        std::vector<BYTE> entries;  // count entries of 24 bytes
        std::vector<BYTE> header;   // plan header positions 0 to 23
        std::vector<BYTE> block;    // the 2240-byte block
        CString name;
    };
    struct UserDataCall {
        CString name;
        std::vector<CString> lines;  // the 13 lines
    };
    static constexpr size_t kPlanEntrySize = 24;
    static constexpr size_t kPlanHeaderSize = 24;
    static constexpr size_t kPlanBlockSize = 2240;
    const std::vector<PlanListCall>& PlanListCalls() const { return m_planListCalls; }
    const std::vector<UserDataCall>& UserDataWrites() const { return m_userDataWrites; }
    // What ReadPlanList of the file copies: the header (at most 24 bytes) and at most count
    // entries.
    void SetPlanList(int file, std::vector<BYTE> header, std::vector<BYTE> entries);
    int WriteMemPlanList(BYTE file, BYTE* entries, BYTE count, BYTE* header, BYTE* block2240,
                         const CString& name) override;
    int WritePlanList(BYTE file, BYTE* entries, BYTE count, BYTE* header, BYTE* block2240,
                      const CString& name) override;
    [[nodiscard]] int ReadPlanList(BYTE file, BYTE* header, BYTE* entries, WORD count) override;
    int WriteUserData(const CString& name, const CString* lines) override;
    // Hands back m_strUserDataName and m_userDataLines.
    int ReadUserData(CString& name, CString* lines) override;
    CString m_strUserDataName;
    std::vector<CString> m_userDataLines;

    int SendHomeKey() override;
    int SendKey(BYTE key) override;
    CByteArray* Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                         BYTE timeoutClass) override;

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
    int SaveTerStdPlanDat(BYTE file, BYTE* entries, const CString& name, BYTE* header) override;
    int SaveTerStdNewPlanDat(BYTE file, BYTE* entries, const CString& name, WORD count, BYTE* header) override;
    // Recorded with the flag as the value.
    void SetPlanName(int writingHeader) override;
    int ReadTerStdPlan(BYTE file, BYTE* entries) override;
    int ReadTerStdNewPlan(BYTE file, BYTE* entries) override;
    int WriteChPlanHeaderA(BYTE file, BYTE* header) override;
    int WriteChPlanHeaderB(BYTE file, BYTE* header) override;
    int ReadChPlanHeader(BYTE file, BYTE* header) override;
    int EraseChPlanItem(BYTE file, const CString& name) override;
    int ReadDirTVAnalog(WORD* address, BYTE* entries) override;
    int WriteDirTVAnalog(WORD* address, BYTE* entries) override;
    int ReadDirTVDigital(WORD* address, BYTE* entries) override;
    int WriteDirTVDigital(WORD* address, BYTE* entries) override;
    int ReadDirSATDigital(WORD* address, BYTE* entries) override;
    int WriteDirSATDigital(WORD* address, BYTE* entries) override;
    int ReadDirSATAnalog(WORD* address, BYTE* entries) override;
    int WriteDirSATAnalog(WORD* address, BYTE* entries) override;
    // ---- Plans and loggers of subsystems 5 and 6 ----
    int WriteMemPlanA(BYTE file, BYTE* programs, WORD count, const CString& name) override;
    int WriteMemPlanExA(BYTE file, BYTE* programs, WORD count, const CString& name) override;
    int WriteMemPlanB(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header) override;
    int WriteMemPlanExB(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header) override;
    int WriteMemPlanC(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header) override;
    int WriteMemPlanD(BYTE file, BYTE* programs, WORD count, const CString& name) override;
    int WriteMemPlanExC(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header) override;
    // Recorded with the category as the value.
    int WriteMemPlanE(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header, int flag) override;
    int WriteMemPlanExD(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header) override;
    int ReadMemPlan(BYTE file, BYTE* programs, WORD count) override;
    int ReadMemPlanEx(BYTE file, BYTE* programs, WORD count) override;
    // Both header writes also keep SetWriteSize bytes of the block in bytes.
    int WriteMemPlanHeader(BYTE file, BYTE* header) override;
    int WriteCustomHeader(BYTE file, BYTE* header) override;
    int ReadMemPlanHeader(BYTE file, BYTE* header) override;
    [[nodiscard]] int EraseMemPlanItem(BYTE file) override;
    [[nodiscard]] int EraseMemPlanItemEx(BYTE file) override;
    // Recorded with the flag as the value.
    int SaveCustomPlanDat(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header,
                          int flag) override;
    int SaveCustomPlanDatEx(BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header,
                            int flag) override;
    int ReadLogger(BYTE file, BYTE* rows, WORD count) override;
    // Recorded with the mode as the value.
    int ReadLoggerEx(BYTE file, BYTE kind, BYTE* rows, WORD count) override;
    // The loss results come from the bytes scripted for "ReadKojLogger.loss".
    int ReadKojLogger(BYTE file, BYTE* rows, WORD count, BYTE* loss) override;
    // Recorded with the measure flags as the value.
    int ReadLoggerRecords(BYTE file, BYTE* rows, BYTE* table, WORD rowCount, BYTE options) override;
    int ReadBlock2Items(BYTE file, BYTE* rows, WORD count) override;
    int ReadBinPropertyAlt1(BYTE file, BYTE* header) override;
    int ReadBinPropertyAlt2(BYTE file, BYTE* header) override;
    int ReadBinProperty(BYTE file, BYTE* header) override;
    int ReadBinPropertyExA(BYTE file, BYTE* header) override;
    int ReadBinPropertyExB(BYTE file, BYTE* header) override;
    int EraseLoggerItem(BYTE file) override;
    int EraseKojLoggerItem(BYTE file) override;
    // Kept for the calls that follow; not itself a call.
    void SetReadOnlyFlag(BYTE flag) override { m_byReadOnlyFlag = flag; }

    int EraseUserData(BYTE file) override;
    // ---- Spectra and spectrum display presets ----
    // The reads fill the caller's buffers whatever they answer, as a read that fails halfway does.
    // What ReadSpectrum of the file (kind -1) or ReadSpectrumAlt of the kind and file copies, at
    // most the block length it is given; the name it hands back is m_strSpectrumName.
    void SetSpectrum(int file, std::vector<BYTE> block, int kind = -1);
    // Recorded with the block length as the count (and the kind as the value).
    int ReadSpectrum(CString& name, BYTE file, BYTE* destination, WORD length) override;
    int ReadSpectrumAlt(CString& name, BYTE kind, BYTE file, BYTE* destination, WORD length) override;
    int EraseSpectrumItem(BYTE file) override;
    // Recorded with the kind as the value.
    int EraseSpectrumItemAlt(BYTE kind, BYTE file) override;
    CString m_strSpectrumName;

    static constexpr size_t kRplEntrySize = 56;
    static constexpr size_t kRplHeaderSize = 6;
    struct RplListCall {
        int file = -1;
        int count = 0;
        std::vector<BYTE> header;   // the 6 bytes handed over
        std::vector<BYTE> entries;  // count entries of 56 bytes
        CString name;
    };
    const std::vector<RplListCall>& RplWrites() const { return m_rplWrites; }
    // What ReadRplList hands back: the name, the list header (at most 6 bytes), the presets (at
    // most as many as the count it is handed says there is room for) and the count it reports,
    // which may say more than it delivers.
    void SetRplList(CString name, std::vector<BYTE> header, std::vector<BYTE> entries, WORD count);
    // Recorded with the count as the count and the name.
    int WriteRplList(BYTE file, WORD count, const BYTE* listHeader6, BYTE* entries, const CString& name) override;
    int EraseRplItem(BYTE file, const CString& name) override;
    // Recorded with the room it was given as the count.
    [[nodiscard]] int ReadRplList(CString& name, BYTE* listHeader, BYTE* entries, WORD* count) override;

    int ReadOemFile(BYTE file, BYTE* block) override;
    int WriteOemFile(BYTE file, BYTE* block, BYTE* header) override;
    int ReadThresholdFile(BYTE file, BYTE* table) override;
    int WriteThresholdFile(BYTE file, BYTE* table, BYTE* header) override;
    [[nodiscard]] int WritePlanByKind(BYTE kind) override;
    [[nodiscard]] BOOL EraseStandardMemory() override;
    // The table writers record the entry count as the file number.
    int WriteSatAnalogTable(WORD count, std::span<const BYTE> positions) override;
    int WriteSatDigitalTable(WORD count, std::span<const BYTE> positions) override;
    // The lists handed over are recorded whole.
    [[nodiscard]] int EraseUnlistedChPlans(std::span<const BYTE> occupied) override;
    [[nodiscard]] int EraseUnlistedMemPlans(std::span<const BYTE> occupied) override;
    [[nodiscard]] int EraseUnlistedAutoscans(std::span<const BYTE> occupied) override;
    int ReadDirectory() override;
    // The list readers record the node record's path as the name and run m_onListRead.
    [[nodiscard]] int ReadMasterList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadCustomList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadBinList(CDirectoryNodeInfo* info) override;

    // The read-only byte of the next plan write (SetReadOnlyFlag).
    BYTE m_byReadOnlyFlag = 0;

    // ---- Memory-image plans and autoscan results ----
    // Records the byte (the kind as the file number, the position as the value, the byte as the
    // bytes) and stores it at its position of the kind's outgoing image. 0 for a kind above 3
    // or a position past its image (2240, 1920, 1920, 2240 bytes).
    int SetPositionState(BYTE kind, WORD position, BYTE state) override;
    // Recorded with the kind's outgoing image as the bytes (WriteMemPlanHeader too, when it is
    // given a kind 0 to 3 and no header).
    int WritePlanByKindVerified(BYTE kind, BYTE value) override;
    // Recorded with the autoscan kind as the file number and the position as the value.
    BOOL EraseItemByKind(BYTE kind, BYTE position) override;
    // Recorded like EraseItemByKind; on success copies the bytes set for ("ReadAutoscanBlock",
    // position) to the destination.
    int ReadAutoscanBlock(BYTE kind, BYTE position, BYTE* destination) override;
    // What SetPositionState assembled (all 0 before); empty for a kind above 3.
    const std::vector<BYTE>& OutgoingImage(BYTE kind) const;

    // ---- The XZV7 satellite-channel list (fake_instrument_xzv7.cpp) ----
    // Every call is recorded; nothing here waits. OpenSatChannelList sets the table's count to
    // the count served; ReadSatChannel copies the served entries into the table (at most its
    // 100 and the count). SetSatChannelCount keeps the root's rule (at most 98, the value is the
    // count asked for); WriteSatChannel records the two texts and the table's first count
    // entries, and answers what was scripted for it.
    struct SatChannelWrite {
        CString text1;
        CString text2;
        std::vector<BYTE> entries;  // count entries of 12 bytes
    };
    void ServeSatChannels(BYTE count, std::vector<BYTE> entries);
    const std::vector<SatChannelWrite>& SatChannelWrites() const { return m_satChannelWrites; }
    int SetFastBaud() override;
    int RestoreBaud() override;
    int OpenSatChannelList() override;
    int ReadSatChannel() override;
    int WriteSatChannel(const CString& text1, const CString& text2) override;
    WORD GetSatChannelCount() override;
    BOOL SetSatChannelCount(BYTE count) override;

    // ---- OEM settings, OEM reference and threshold files (fake_instrument_oem.cpp) ----
    // Reads copy the bytes scripted for (op, file; -1 for the file-17 block); the reference
    // reads copy the first scripted byte. Writes record SetWriteSize bytes of the block, the
    // reference byte as the value, erases the name.
    int ReadOemRecord(BYTE* block) override;
    int ReadOemRecordAlt(BYTE* block) override;
    int WriteOemRecord(BYTE* block) override;
    int SaveOemDat(BYTE* block) override;
    int ExportOemData(BYTE file, BYTE* block, BYTE* header) override;
    int SaveOemDatEx(BYTE file, BYTE* block, BYTE* header) override;
    int EraseOemItem(BYTE file, const CString& name) override;
    int ReadOemRefFile(BYTE file, BYTE* reference) override;
    int WriteOemRefFile(BYTE file, BYTE reference) override;
    int ExportOemRefData(BYTE file, BYTE reference) override;
    int SaveOemRefDat(BYTE file, BYTE reference) override;
    int EraseOemRefItem(BYTE file, const CString& name) override;
    int EraseThresholdItem(BYTE file, const CString& name) override;
    int ReadOemName(BYTE file, BYTE* header) override;
    int ReadThresholdName(BYTE file, BYTE* header) override;

    // ---- Identity, screen capture and printout (fake_instrument_screen.cpp) ----
    // Identify, Connect, ReadVersion, OpenUsbLink, PrintInstrument and CaptureScreen are
    // recorded and answer what was scripted (1 when nothing was); the identity the program reads
    // afterwards is the root's members (m_strModelName, m_dwSerialNumber, the version bytes). A
    // capture that answers 1 serves m_screenCapture as the capture buffer
    // (m_pScreenData, its length), and, when m_displayHexFile is not empty, writes it as
    // the work file kDisplayDumpFile with m_dwCaptureReported as the reported size.
    BOOL Identify() override;
    BOOL Connect() override;
    int ReadVersion(int option) override;
    BOOL OpenUsbLink() override;
    int PrintInstrument() override;
    [[nodiscard]] int CaptureScreen() override;
    BYTE HasScreenCapture() override { return m_byHasScreenCapture; }
    BOOL UsesAltScreenLayout() override { return m_bAltScreenLayout; }
    BOOL IsUsbCapable() override { return m_bUsbCapable; }
    BYTE m_byHasScreenCapture = FALSE;
    BOOL m_bAltScreenLayout = FALSE;
    BOOL m_bUsbCapable = FALSE;
    std::vector<BYTE> m_screenCapture;
    std::vector<BYTE> m_displayHexFile;
    DWORD m_dwCaptureReported = 0;

    // The address that a band-table read reports when it was 0xFFFF.
    WORD m_wBandTableAddress = 0x1000;
    // What a list reader does with the node record (the operation's name, the record).
    std::function<void(const std::string&, CDirectoryNodeInfo&)> m_onListRead;

private:
    int Answer(const std::string& op) const;
    // A call with the instrument's read-only byte and category flag of now.
    Call NewCall(const std::string& op, int file, const CString& name, int value) const;
    int Record(const std::string& op, int file, const BYTE* written = nullptr, const CString& name = CString(),
               int value = -1);
    int RecordList(const std::string& op, int file, std::span<const BYTE> list);
    int Read(const std::string& op, int file, BYTE* destination);
    // The plan and logger operations: count, programmes or rows and header block as handed.
    int PlanCall(const std::string& op, int file, int count, const BYTE* programs, size_t programSize,
                 const CString& name = CString(), const BYTE* header = nullptr, int value = -1);
    // Copies at most limit scripted bytes, then records the call.
    int PlanRead(const std::string& op, int file, BYTE* destination, size_t limit, int count = -1, int value = -1);
    int BandTable(const std::string& op, WORD* address, BYTE* entries, bool write);
    int ListRead(const std::string& op, CDirectoryNodeInfo* info);

    std::vector<Call> m_calls;
    std::map<std::string, int> m_answers;
    std::map<std::string, size_t> m_writeSizes;
    std::map<std::pair<std::string, int>, std::vector<BYTE>> m_readData;
    std::vector<std::vector<BYTE>> m_images{std::vector<BYTE>(2240), std::vector<BYTE>(1920),
                                            std::vector<BYTE>(1920), std::vector<BYTE>(2240)};
    // KELVO plan lists and user data.
    int PlanListWrite(const std::string& op, BYTE file, const BYTE* entries, BYTE count, const BYTE* header,
                      const BYTE* block, const CString& name);
    std::vector<PlanListCall> m_planListCalls;
    std::vector<UserDataCall> m_userDataWrites;
    std::map<int, std::pair<std::vector<BYTE>, std::vector<BYTE>>> m_planLists;
    // The XZV7 satellite-channel list.
    BYTE m_bySatChannelsServed = 0;
    std::vector<BYTE> m_satChannelsServed;
    std::vector<SatChannelWrite> m_satChannelWrites;
    // Spectra and preset lists.
    std::map<std::pair<int, int>, std::vector<BYTE>> m_spectra;  // (kind, file)
    int ReadSpectrumBlock(const std::string& op, int kind, BYTE file, BYTE* destination, WORD length);
    std::vector<RplListCall> m_rplWrites;
    struct RplList {
        CString name;
        std::vector<BYTE> header;
        std::vector<BYTE> entries;
        WORD count = 0;
    } m_rplList;
};

class CFakeChannelRecord : public CProgram, public CBandReference {
public:
    // Entries of 16 bytes for the satellite codes 7 and 12, of 20 bytes for the others.
    explicit CFakeChannelRecord(int typeCode);

    // The class that CreateChannelRecord makes for a code of the table: the fake one, which is
    // registered for the code unless another class already is.
    static const CRuntimeClass* UseFor(int typeCode);
    // What the transfers of every fake record were asked ("DownloadToInstrument Memory 1").
    static std::vector<std::string>& Log();

    const CRuntimeClass* GetRuntimeClass() const override;
    // The node part, the property record (as a plain CPropriety), count, capacity and entries.
    void Serialize(CArchive& ar) override;
    int GetFileNumber() override;
    void SetCount(WORD count) override;
    WORD GetCount() override { return m_wCount; }
    WORD GetRecordSize() override { return m_wEntrySize; }
    int GetRecord(WORD index, BYTE* destination) override;
    int SetRecord(WORD index, const BYTE* source) override;
    WORD GetCapacity() override { return m_wCapacity; }
    int SetCapacity(WORD count) override;
    void LoadFromPropriety() override;
    int RefreshFileNumber() override;
    [[nodiscard]] int UploadFromInstrument() override { return Logged("UploadFromInstrument"); }
    [[nodiscard]] int DownloadToInstrument() override { return Logged("DownloadToInstrument"); }
    [[nodiscard]] int DownloadToInstrumentAlt() override { return Logged("DownloadToInstrumentAlt"); }
    [[nodiscard]] int DownloadCustomized() override { return Logged("DownloadCustomized"); }
    int ExportToDatabase() override { return Logged("ExportToDatabase"); }
    void SetReferenceName(CString name) override { m_strReferenceName = name; }
    void SetReferencePath(CString path) override { m_strReferencePath = path; }

    // The entry's bytes, or an empty vector past the count.
    std::vector<BYTE> Entry(WORD index) const;

    int m_nAnswer = 1;  // what the transfers answer
    int m_nRefreshCalls = 0;
    CString m_strReferenceName;
    CString m_strReferencePath;

private:
    int Logged(const char* op);

    int m_nTypeCode;
    WORD m_wEntrySize;
    WORD m_wCount = 0;
    WORD m_wCapacity = 0;
    std::vector<BYTE> m_entries;
};
