// CInstrument_KELVO2: the instrument class of model code 11 and the root of the KELVO2 family
// (CInstrument_KELVO3 and CInstrument_KELVO6 of kelvo2_models.h derive from it). The family talks
// over the serial port only: each command is one frame 'r', code, four parameters (6 bytes, or
// the length a 0x84 command announced for data blocks), answered with the control-byte framing
// of control_byte_engine.h.
//
// Here: the class, its state, the exchanges (kelvo2_exchange.cpp), the command set
// (kelvo2_commands.cpp), the memory items and plan transfers (kelvo2_items.cpp), loggers and
// spectra (kelvo2_loggers.cpp) and the document trees built from them (kelvo2_trees.cpp).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "link/instrument.h"

struct Kelvo2Model;

// One 0x85 block of an item being written: where it goes in the item and how long it is.
struct ItemBlockRange {
    size_t offset;
    size_t length;
};

// Where an item lies in the instrument's memory (ReadItemBlock): the header's address, and
// what the header said.
struct CKelvo2ItemPosition {
    WORD address = 0;
    BYTE kind = 0;
    BYTE number = 0;
    WORD length = 0;  // of the item after its 16-byte header
    WORD next = 0;    // the address of the header after this item
};

class CInstrument_KELVO2 : public CInstrument {
public:
    static constexpr BYTE kFrameLength = 6;
    static constexpr DWORD kScreenSize = 2048;
    static constexpr int kFastBaudRate = 38400;
    // A data block's frame ('r', command, offset, ',', data) gives its length in one byte.
    static constexpr DWORD kLongestBlock = 250;
    static constexpr size_t kItemHeaderSize = 16;

    CInstrument_KELVO2();
    explicit CInstrument_KELVO2(CSerialPortEx* port);
    ~CInstrument_KELVO2() override;

    // ---- Root operations the family overrides, in the interface's order ---------------------
    void ResetRxBuffer() override;
    int ReadLongParameter() override;
    int SetFastBaud() override;
    int RestoreBaud() override;
    [[nodiscard]] int CaptureScreen() override;
    int SendHomeKey() override;
    int SendKey(BYTE key) override;
    BOOL QueryReady() override;
    int WriteMemoryBlock(DWORD address, const BYTE* data, DWORD length) override;
    // The answer stays in the read buffer (ReadBuffer) until the next read or FreeReadBuffer.
    int ReadMemory(DWORD address, DWORD length) override;
    BOOL Identify() override;
    // The family has no decoder board: the upgrade's decoder step has nothing to do.
    BOOL UpgradeMpegDecoder() override;
    int ReadVersion(int option) override;
    int ReadFirmwareRevision() override;
    BOOL Connect() override;
    int GetFileAddress(BYTE fileId, DWORD* result) override;
    double GetTerrMaxFreqMHz() override;
    double GetTerrMinFreqMHz() override;
    double GetSatMaxFreqMHz() override;
    double GetSatMinFreqMHz() override;
    // The display name in the first line; the second stays empty.
    BOOL GetPrintHeader(CString& titleLine, CString& modelLine) override;
    CByteArray* Transact(CByteArray* frame, WORD answerMode, int showProgress, int reportSilence,
                         BYTE kind) override;

    // ---- Boot-mode upgrade (kelvo2_boot.cpp) ------------------------------------------------------
    // The flash kernel's modes: 'P' write and 'V' verify (up to five tries each), 'X' their end
    // (one try, none when an earlier step failed).
    int BootBeginWrite(int send) override;
    int BootEndWrite(int failed) override;
    int BootBeginVerify(int send) override;
    int BootEndVerify(int failed) override;
    int PromptExitBootMode() override;
    // No external flash: nothing to restart, erase, write or compare.
    int RestartAfterMicroFlash() override;
    int CheckExternalFlash(CByteArray& record) override;
    int VerifyExternalFlash(CByteArray& record, int repeat) override;
    int EraseExternalFlash() override;

    // ---- Memory items and plan transfers (kelvo2_items.cpp) -------------------------------------
    // The listing: FALSE on an odd answer, the lists kept.
    int ReadDirectory() override;
    BOOL IsMemoryUnchanged() override;
    // Erases every listed item, last to first, so that the memory then holds only what is written.
    [[nodiscard]] BOOL CanWriteMemory() override;
    [[nodiscard]] BOOL EraseStandardMemory() override;
    [[nodiscard]] int EraseUnlistedMemPlans(std::span<const BYTE> occupied) override;
    int EraseChPlanItem(BYTE file, const CString& name) override;
    [[nodiscard]] int EraseMemPlanItem(BYTE file) override;
    int WriteChPlanHeaderA(BYTE file, BYTE* header) override;
    int WriteTerStdPlanA(BYTE file, BYTE* entries, const CString& name) override;
    int WriteTerStdPlanD(BYTE file, BYTE* entries, const CString& name) override;
    int ReadChPlanHeader(BYTE file, BYTE* header) override;
    int ReadTerStdPlan(BYTE file, BYTE* entries) override;
    int WritePlanList(BYTE file, BYTE* entries, BYTE count, BYTE* header, BYTE* block2240,
                      const CString& name) override;
    int WriteMemPlanList(BYTE file, BYTE* entries, BYTE count, BYTE* header, BYTE* block2240,
                         const CString& name) override;
    [[nodiscard]] int ReadPlanList(BYTE file, BYTE* header, BYTE* entries, WORD count) override;

    // ---- Loggers and spectra (kelvo2_loggers.cpp) ---------------------------------------------
    [[nodiscard]] int ReadBinList(CDirectoryNodeInfo* info) override;
    int ReadLoggerRecords(BYTE file, BYTE* rows, BYTE* table, WORD rowCount, BYTE options) override;
    int EraseLoggerItem(BYTE file) override;
    int ReadSpectrumAlt(CString& name, BYTE kind, BYTE file, BYTE* destination, WORD length) override;
    int EraseSpectrumItemAlt(BYTE kind, BYTE file) override;

    // ---- Document trees (kelvo2_trees.cpp) -----------------------------------------------------
    [[nodiscard]] int ReadMasterList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadCustomList(CDirectoryNodeInfo* info) override;
    [[nodiscard]] int ReadInstrumentFiles(int mode, CMemoryDoc* doc) override;
    // Over the listing of the last ReadDirectory, into the document's root.
    [[nodiscard]] int ReadPlansAndLoggers(CPlan_Memory* root) override;

    // ---- The family's own operations, in this order -------------------------------------------
    virtual int SendDCommand(BYTE code);
    // Sends the frame one byte at a time, each answered by something within a second.
    virtual int TransactNoLength(CByteArray* frame, int showProgress, int reportErrors);
    virtual int ReadByte(WORD address, BYTE& value);
    virtual int ReadItemBlock(CKelvo2ItemPosition& position);
    virtual void RefreshDirectoryFileNumbers(CDirectoryNodeInfo* info);

    // ---- Frame length and data blocks -----------------------------------------------------------
    // Tells the instrument that the next frames are newLength bytes long; this frame has the
    // currentLength bytes the instrument takes now. Its answer does not matter: always 1.
    int SetFrameLength(BYTE newLength, BYTE currentLength);
    // At most kLongestBlock bytes at the offset within the item being written; TRUE when the
    // instrument counts them all.
    int WriteBlockVerified(WORD offset, const BYTE* data, DWORD count);

    // ---- Items -------------------------------------------------------------------------------------
    // Up to 5 tries, 200 ms apart; on success the item buffer holds the item (header included).
    int ReadItem(BYTE category, BYTE number);
    int EraseItem(BYTE category, BYTE number);
    static void SortItemNumbers(CByteArray& numbers);
    // The item buffer's bytes when it holds that item; none otherwise.
    std::optional<std::span<const BYTE>> HeldItem(BYTE category, BYTE number) const;
    void FreeItemBuffer();
    // A point field of a logger: exactly 10 bytes into text.
    int ReadLoggerPoint(BYTE logger, BYTE entry, BYTE field, BYTE* text);
    [[nodiscard]] int ReadZoomList(CDirectoryNodeInfo* info);
    [[nodiscard]] int ReadIngressList(CDirectoryNodeInfo* info);

    // ---- The read buffer of ReadMemory ----------------------------------------------------------
    const CByteArray* ReadBuffer() const { return m_readBuffer.get(); }
    void FreeReadBuffer();

    // ---- State, in the order of the family's class ----------------------------------------------
    int32_t m_bItemBufferOwned = 0;
    std::unique_ptr<CByteArray> m_itemBuffer;
    CByteArray m_category0Numbers;  // standard plans ("Broadcast")
    CByteArray m_category1Numbers;  // plans
    CByteArray m_category2Numbers;  // loggers
    CByteArray m_category4Numbers;  // zoom spectra
    CByteArray m_category3Numbers;  // ingress spectra
    CByteArray m_category6Pairs;    // (category, number) pairs
    CByteArray m_itemPairs;         // every pair of the listing, in the instrument's order
    CByteArray m_otherPairs;        // pairs of the categories above 6
    CByteArray m_category5Numbers;
    uint32_t m_longParameter = 0;
    std::vector<BYTE> m_stdPlanHeader;     // 16 bytes once prepared
    std::vector<BYTE> m_stdPlanNameBlock;  // 24 bytes once prepared

protected:
    // The constructors of the family's model classes: the model's row gives code, name,
    // identification, limits and boot data.
    explicit CInstrument_KELVO2(const Kelvo2Model& model, CSerialPortEx* port = nullptr);
    const Kelvo2Model& Model() const { return *m_pModel; }

private:
    // A data block: the frame length switched to the block's, the block, the length back to 6.
    int WriteDataBlock(BYTE code, WORD offset, std::span<const BYTE> data, int reportSilence,
                       const std::function<bool(CByteArray& answer)>& judge);

    // The list readers' failure: the message, the modem-line reset, the item list emptied.
    int FailUpload();
    // The plan writers on their own window (none given) or the caller's.
    int WritePlan(BYTE file, BYTE* entries, BYTE count, const BYTE* nameBlock, const CString& name,
                  CProgressDlg* callerWindow);
    int WriteStdPlan(BYTE file, BYTE* entries, const CString& name, CProgressDlg* callerWindow);
    // The item erased, then its blocks in order, one step each; FALSE at the first that fails.
    bool WriteItemBlocks(BYTE category, BYTE file, const std::vector<BYTE>& image,
                         std::span<const ItemBlockRange> blocks, CProgressDlg& progress);
    // The item read back starts with exactly the image; the item buffer freed.
    bool ReadBackEquals(BYTE category, BYTE file, const std::vector<BYTE>& image);
    // A write step that failed tells why (TellFailedStep, by what its exchange heard); FALSE.
    int FailWriteStep();
    // One item erased on its own (a delete): 1, or the step's reason told and FALSE.
    int EraseOneItem(BYTE category, BYTE file);
    [[nodiscard]] int ReadSpectrumList(CDirectoryNodeInfo* info, BYTE category, const char* text);
    // A list reader's walk: the numbers in ascending order, the list itself left as it is.
    static CByteArray Ascending(const CByteArray& numbers);

    const Kelvo2Model* m_pModel;
    std::unique_ptr<CByteArray> m_readBuffer;
    // Which item the item buffer holds, and its length as it came.
    BYTE m_itemCategory = 0;
    BYTE m_itemNumber = 0;
    size_t m_itemLength = 0;
    std::vector<BYTE> m_screen;  // the last screen captured; m_pScreenData points into it
};
