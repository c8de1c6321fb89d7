// The terrestrial memory plans: CChannel_ter_analog (type code 9, plan kind 0, 14-byte image
// records) and CChannel_ter_digital (type code 10, plan kind 1, 12-byte image records). Each
// programme points into a channel table (a standard plan) among the occupied children of a
// linked directory, which gives its channel name and default frequency. They also serve the
// terrestrial band folders of the earlier instruments, whose tables they split and gather.
#pragma once

#include <vector>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/memory_image.h"
#include "plan/directory_bands.h"
#include "plan/node_link.h"

class CDirectory;
class CStdPlanRecord;

// MHz from a channel table's frequency to the digital centre of the channel, by the spacing to
// the next channel (the last one: to the one before): 6 MHz 1.75, 7 MHz 2.25, 8 MHz 2.75; other
// spacings by the table's colour system (0: 1.75) and sound-1 code (at most 1: 2.25, else 2.75).
float CentreOffsetMHz(CStdPlanRecord& table, int channel);
// The same decided by a new-format channel's own bandwidth (6, 7 or 8 MHz), the table's
// standard for any other.
float CentreOffsetByBandwidthMHz(CStdPlanRecord& table, int channel);
// The offset of a channel width in MHz: 6, 7, 8 exactly, else the table's standard.
float CentreOffsetForWidth(CStdPlanRecord& table, float widthMHz);

// What the two terrestrial plans share: the linked channel tables, the parent, the reference
// texts and capacity word, the first three columns, and the dialog flows of adding and editing.
class CTerMemoryPlan : public CMemoryImagePlan, public CBandReference {
public:
    // Remembers the parent and links the directory of the reference path (found from the
    // root); answers whether the path was found.
    int RefreshFileNumber() override;
    int EditRecord(WORD index) override;
    // Lowers the capacity word to count + 1 when count is below it. 1.
    int SetCapacity(WORD count) override;
    // 0 with 160 records; else InsertRecord at the count.
    int AppendRecord() override;
    // The add dialog on the row (the last one past the count). 0 with 160 records.
    int InsertRecord(WORD index) override;
    [[nodiscard]] int UploadFromInstrument() override;
    // Columns 0 to 2 here, the others by the class; 0 (empty) for a row not below the count.
    int GetCellText(WORD row, int column, CString& text) override;
    void SetReferenceName(CString name) override { m_strReferenceName = name; }
    void SetReferencePath(CString path) override { m_strReferencePath = path; }

    // MHz of image record n; 0 when n is not below the count.
    double GetImageFrequency(WORD n);
    // MHz x 1000, truncated, into an entry's frequency.
    static void SetEntryFrequency(BYTE* entry, double mhz);

    // The channel table at a position among the linked directory's occupied children; null
    // without a linked directory, past the occupied positions or when it is no standard plan.
    CStdPlanRecord* GetChannelTable(int index);
    // The tables in order, as far as they are tables.
    std::vector<CStdPlanRecord*> GetChannelTables();
    CDirectory* GetLinkedDirectory() const { return m_linkedDirectory.get(); }
    WORD GetCapacityWord() const { return m_wCapacityWord; }
    CString GetReferencePath() const { return m_strReferencePath; }
    CString GetReferenceName() const { return m_strReferenceName; }

protected:
    CTerMemoryPlan(BYTE kind, std::span<const char* const> headers, int columnWidth, BYTE typeCode);

    // The cells of the columns from 3 on.
    virtual CString CellText(const BYTE* record, int column) = 0;
    // Runs the class's dialog from the row's values (adding: the proposed next programme; row
    // -1 for an empty plan) and places the result. 1 when the plan changed.
    virtual int RunPlacingDialog(int row, bool adding) = 0;

    // The dialog values both plans share, from the row's record.
    void StartDialog(CModifyTerrestrialValues& values, int row, bool adding);
    // The dialog's plan and program lie within the image's numbers.
    static bool ValidKey(const CModifyTerrestrialValues& values);
    // The table's frequency for its channel in MHz; 0 without a table.
    static double TableFrequency(CStdPlanRecord* table, int channel);
    // A table's frequency in whole kHz: truncated, as the instrument's own tables are.
    static DWORD TableKilohertz(double mhz);
    // The target of PlaceImageRecord for a dialog on the row.
    static int Target(int row, bool adding) { return adding ? kAddTarget + (row < 0 ? 0 : row) : row; }

    WORD m_wCapacityWord = 0;
    CString m_strReferencePath;
    CString m_strReferenceName;

private:
    CNodeLink<CDirectory> m_linkedDirectory;
    CNodeLink<CPlan_Memory> m_parent;
};

class CChannel_ter_analog : public CTerMemoryPlan {
    DECLARE_SERIAL(CChannel_ter_analog)
public:
    CChannel_ter_analog();
    explicit CChannel_ter_analog(WORD capacity);

    void Serialize(CArchive& ar) override;

    // Writes image record n: plan index stored plus 1, frequency in MHz, sound 1 into the low
    // and sound 2 into the high nibble of byte 11. 1; 0 for n past the image.
    virtual int SetImageRecord(WORD n, BYTE table, int planIndex, BYTE program, BYTE channel, double mhz, BYTE byte8,
                               BYTE byte9, BYTE byte10, BYTE sound1, BYTE sound2, BYTE colour, BYTE byte13);
    // Places a record with the dialog's values: target the edited row, or kAddTarget + the
    // selected row when adding; the carried bytes and the colour come from that row. 1 when the
    // plan changed. Decodes.
    int PlaceImageRecord(int target, BYTE table, int planIndex, BYTE program, BYTE channel, double mhz, BYTE sound1,
                         BYTE sound2);

protected:
    int WriteEntryToImage(WORD index, const BYTE* entry) override;
    CString CellText(const BYTE* record, int column) override;
    int RunPlacingDialog(int row, bool adding) override;
    // Image record bytes from an entry, whatever SetImageRecord does in a derived class.
    static void EncodeEntry(BYTE* record, const BYTE* entry);
};

class CChannel_ter_digital : public CTerMemoryPlan {
    DECLARE_SERIAL(CChannel_ter_digital)
public:
    CChannel_ter_digital();
    explicit CChannel_ter_digital(WORD capacity);

    void Serialize(CArchive& ar) override;

    // Writes image record n: plan index stored plus 1, frequency in MHz; bytes 10-11 the symbol
    // rate in kS/s for modulation codes 0 to 13, else byte 11 the reception mode (byte 10
    // stays). 1; 0 for n past the image.
    virtual int SetImageRecord(WORD n, BYTE table, int planIndex, BYTE program, BYTE channel, double mhz,
                               BYTE modulation, BYTE byte9, double symbolRateMSs, BYTE reception);
    // As the analog plan's, with modulation code, symbol rate (MS/s) and reception mode.
    int PlaceImageRecord(int target, BYTE table, int planIndex, BYTE program, BYTE channel, double mhz,
                         BYTE modulation, double symbolRateMSs, BYTE reception);
    CString GetNameText() const { return GetFileName(); }

protected:
    int WriteEntryToImage(WORD index, const BYTE* entry) override;
    CString CellText(const BYTE* record, int column) override;
    int RunPlacingDialog(int row, bool adding) override;
    static void EncodeEntry(BYTE* record, const BYTE* entry);
};
