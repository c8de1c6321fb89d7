// CChannel_rpl_zk8j (type code 18): an instrument's "Rpl" file, a named list of spectrum display
// presets. A preset entry (56 bytes, handed to the instrument operations unchanged):
//
//   0-9   name, single-byte characters, zero-padded, not terminated when 10 long
//   16    start frequency, MHz     24 stop frequency, MHz      (doubles, little-endian)
//   32    reference level, dBuV    40 reference line, dBuV
//   48    dB-per-division code: 0 = 1 dB, 1 = 2 dB, 2 = 5 dB, 3 = 10 dB
//   49    spare byte, carried to and from the instrument      10-15, 50-55 not interpreted
//
// The list header goes to and from the instrument as six bytes: the count byte at 0, the 16-bit
// word at 2 (little-endian), the further byte at 4; bytes 1 and 5 are 0. The count byte is the
// number of presets, so a list holds at most 255.
//
// Invariants: count <= capacity, and the array holds at least the count's presets (the capacity
// of a loaded list is a number until presets are added); the count byte equals the count after
// every insertion and deletion.
#pragma once

#include "channels/broadcast/entry_list_record.h"

class CChannel_rpl_zk8j : public CEntryListRecord {
    DECLARE_SERIAL(CChannel_rpl_zk8j)
public:
    static constexpr int kEntrySize = 56;
    static constexpr int kNameBytes = 10;
    static constexpr int kStartOffset = 16;
    static constexpr int kStopOffset = 24;
    static constexpr int kLevelOffset = 32;
    static constexpr int kLineOffset = 40;
    static constexpr int kDbCodeOffset = 48;
    static constexpr int kSpareOffset = 49;
    static constexpr int kListHeaderSize = 6;
    static constexpr int kHeaderCount = 0;
    static constexpr int kHeaderWord = 2;
    static constexpr int kHeaderFurther = 4;
    // All that the count byte can say: the room a read from the instrument gets.
    static constexpr WORD kMaxPresets = 255;

    // No presets, no property record.
    CChannel_rpl_zk8j();
    // Keeps the property record (a CPropriety_Broad); the standard bytes and the count from it,
    // the capacity its capacity + 1.
    explicit CChannel_rpl_zk8j(CPropriety* propriety);
    ~CChannel_rpl_zk8j() override = default;

    // Loading reserves the stored capacity (at least the stored count).
    void Serialize(CArchive& ar) override;

    // ---- Channel interface ----
    // The preset dialog (IDD 222) on one preset.
    int EditRecord(WORD index) override;
    // Grows the capacity to the count when it must (the property record keeps the count).
    void SetCount(WORD count) override;
    int SetRecord(WORD index, const BYTE* source) override;
    BYTE GetColumnCount() override { return 7; }
    int GetInfoLine(CString& text) override;
    // Capacity max(n, count) + 1; 0 when the memory cannot be had (the presets stay).
    int SetCapacity(WORD count) override;
    int AppendRecord() override { return InsertRecord(m_wCount); }
    // Through the preset dialog, offering "New Rpl" on the selected preset; the new preset goes
    // after it (at 0 in an empty list). 0 on cancel and when the list holds 255.
    int InsertRecord(WORD index) override;
    // Keeps the count byte.
    int DeleteRecord(WORD index) override;
    // Erase-marked: EraseRplItem; otherwise WriteRplList. 0 without property record or instrument.
    [[nodiscard]] int DownloadToInstrument() override;
    // ReadRplList with room for 255 presets; the list grows to what arrives. A failed read keeps
    // the presets; the property record takes the name the instrument gave either way. 0 without
    // property record or instrument.
    [[nodiscard]] int UploadFromInstrument() override;
    void LoadFromPropriety() override;
    // The property record's part of an ".dat" text file (opened read-only); "Error in File" when
    // it cannot be opened.
    int ImportFromTextFile(CString path) override;
    int ReadEntriesFromTextFile(CStdioFile* file) override { return 1; }
    int GetPropertiesDialogId() override { return 221; }
    int FillPropertiesForm(CWnd* form) override;
    void ReadPropertiesForm(CWnd* form) override;
    CString GetExportText() override;
    int SetFileNumber(int number) override;

    // ---- Own operations ----
    const BYTE* GetListHeader() const { return m_listHeader; }
    BYTE GetStandardByte(int index) const { return m_standard[index]; }

private:
    void TakeStandardBytes(CPropriety& propriety);
    // The count byte := the count.
    void UpdateCountByte();
    // Runs the preset dialog on the work entry with the name; 1 when the user confirmed (the
    // entry then holds the values).
    int RunPresetDialog(BYTE* work, const CString& name);
    CString CellText(const BYTE* entry, int column) override;
    // The name without its trailing blanks.
    CString RowCell(const BYTE* entry, int column) override;

    BYTE m_listHeader[kListHeaderSize] = {};
    BYTE m_standard[3] = {};
};
