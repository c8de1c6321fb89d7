// CChannel_PlanKELVO (type code 17): a numbered channel plan of the older KELVO models. A 25-byte
// plan header (sound carriers, colour standard, the CCN and HUM programmes) and programmes of
// 24 bytes kept in ascending frequency order, each with a 3-character name, the frequency as a
// double, a programme type and a symbol rate or offset level:
//
//   0-2 name, zero-padded   3 carried    8-15 MHz, double (little-endian)
//   16 type: low 7 bits the code, bit 7 carried
//   18-19 type byte 11..62: symbol rate in kS/s, big-endian; code 3: offset level in signed
//         tenths of a dB in 18, 19 its sign extension
//
// The entry array goes to the instrument unchanged. A 2240-byte block is kept and handed to the
// writes, never read.
//
// Invariants: the entry array holds at least max(capacity, count) entries; the CCN and HUM
// programmes are below the count (0 in an empty plan) after every SetCount, load and upload.
#pragma once

#include <span>
#include <vector>

#include "channels/broadcast/entry_list_record.h"
#include "plan/node_link.h"
#include "platform/ui/wnd.h"

class CInstrument;

// A programme type: its code and the string id of its text (0: the plan's colour standard).
// The rows in order are the programme dialog's list.
struct KelvoProgrammeType {
    BYTE code;
    UINT textId;
};
extern const std::span<const KelvoProgrammeType> KelvoProgrammeTypes;
// The row of the code in KelvoProgrammeTypes, or -1.
int KelvoTypeIndex(BYTE code);

class CChannel_PlanKELVO : public CEntryListRecord {
    DECLARE_SERIAL(CChannel_PlanKELVO)
public:
    static constexpr int kEntrySize = 24;
    static constexpr int kHeaderSize = 25;
    static constexpr int kBlockSize = 2240;
    // Plan header positions.
    static constexpr int kHeaderCount = 17;
    static constexpr int kHeaderSound1 = 18;
    static constexpr int kHeaderSound2 = 19;
    static constexpr int kHeaderColour = 20;
    static constexpr int kHeaderCcn = 21;
    static constexpr int kHeaderHum = 22;

    // Empty: no entries, no property record, header all zero.
    CChannel_PlanKELVO();
    // Keeps the property record; count and capacity from it.
    explicit CChannel_PlanKELVO(CPropriety* propriety);
    ~CChannel_PlanKELVO() override = default;

    void Serialize(CArchive& ar) override;
    // Links the directory at the reference path (from the root of the record's tree) and hands
    // it to the property record as its value 3. The answer of the look-up.
    int RefreshFileNumber() override;

    // ---- Channel interface ----
    int EditRecord(WORD index) override;
    // Grows the capacity to n, sets header position 17 and keeps CCN and HUM within the count
    // (on the remembered form too).
    void SetCount(WORD count) override;
    // Stores the entry and moves it to its place in frequency order.
    int SetRecord(WORD index, const BYTE* source) override;
    BYTE GetColumnCount() override { return 6; }
    int GetInfoLine(CString& text) override;
    // Below the capacity: capacity n + 1, nothing reserved. Otherwise n + 1 entries reserved
    // and capacity n. 0 when the memory cannot be had (the entries stay).
    int SetCapacity(WORD count) override;
    int AppendRecord() override;
    // Through the programme dialog; the new programme goes to its place by frequency.
    int InsertRecord(WORD index) override;
    [[nodiscard]] int DownloadToInstrument() override;
    [[nodiscard]] int DownloadToInstrumentAlt() override;
    // All or nothing: a failed read leaves the entries and the header as they were.
    [[nodiscard]] int UploadFromInstrument() override;
    int GetPropertiesDialogId() override { return 218; }
    int FillPropertiesForm(CWnd* form) override;
    void ReadPropertiesForm(CWnd* form) override;
    CString GetExportText() override;

    // ---- Own operations ----
    virtual void SetReferenceName(CString name) { m_strReferenceName = name; }
    virtual void SetReferencePath(CString path) { m_strReferencePath = path; }

    // The programme type text of the entry.
    void GetStandardText(const BYTE* entry, CString& text);

    // The header and the block as the instrument exchanges them; the view's form handlers
    // write the sound, colour, CCN and HUM bytes here.
    BYTE* GetPlanHeader() { return m_header; }
    const BYTE* GetBlock() const { return m_block; }
    CString GetReferenceName() const { return m_strReferenceName; }
    CString GetReferencePath() const { return m_strReferencePath; }
    CPlan_Memory* GetLinkedDirectory() const { return m_linkedDirectory.get(); }

private:
    // CCN and HUM below the count; 0 in an empty plan.
    void KeepProgrammesWithinCount();
    // Runs the programme dialog on the work entry; 1 when the user confirmed (the entry then
    // holds the values).
    int RunProgramDialog(BYTE* work);
    CString CellText(const BYTE* entry, int column) override;
    // The name column shows its three characters.
    CString RowCell(const BYTE* entry, int column) override;
    int Download(int (CInstrument::*write)(BYTE, BYTE*, BYTE, BYTE*, BYTE*, const CString&));

    BYTE m_header[kHeaderSize] = {};
    BYTE m_block[kBlockSize] = {};
    CString m_strReferencePath;
    CNodeLink<CPlan_Memory> m_linkedDirectory;
    CString m_strReferenceName;
    CWndGuard m_form;  // the properties form last filled
    int m_nQuickIndex = 0;
};
