// CInstrument_KELVO2: the instrument class of model code 11 and the root of the KELVO2 family
// (CInstrument_KELVO3 and CInstrument_KELVO6 of kelvo2_models.h derive from it). The family talks
// over the serial port only: each command is one frame 'r', code, four parameters (6 bytes, or
// the length a 0x84 command announced for data blocks), answered with the control-byte framing
// of control_byte_engine.h.
//
// Here: the class, its state, the exchanges (kelvo2_exchange.cpp) and the command set
// (kelvo2_commands.cpp). The item transfers, loggers, spectra and document readers come with
// their own files; until then those operations answer the root's default.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "link/instrument.h"

struct Kelvo2Model;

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
    int CaptureScreen() override;
    int SendHomeKey() override;
    int SendKey(BYTE key) override;
    BOOL QueryReady() override;
    int WriteMemoryBlock(DWORD address, const BYTE* data, DWORD length) override;
    // The answer stays in the read buffer (ReadBuffer) until the next read or FreeReadBuffer.
    int ReadMemory(DWORD address, DWORD length) override;
    BOOL Identify() override;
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

    const Kelvo2Model* m_pModel;
    std::unique_ptr<CByteArray> m_readBuffer;
    std::vector<BYTE> m_screen;  // the last screen captured; m_pScreenData points into it
};
