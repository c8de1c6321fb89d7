// The satellite memory plans: CChannel_sat_analog (type code 12, plan kind 2, 12-byte image
// records) and CChannel_sat_digital (type code 7, plan kind 3, 14-byte image records). A
// programme keeps its intermediate frequency (IF, kHz) and its LNB oscillator (LO, MHz) apart;
// the list shows IF + LO. Unlike the terrestrial plans they have no channel tables.
//
// Satellite plans are numbered without holes: plans from 0 upward and programmes from 0 upward
// inside each plan, and plan 0, programme 0 (shown as Prog 01 of Memory 01) always exists and
// keeps its numbers. Edits that would open a hole are refused; a plan with a hole is not sent.
#pragma once

#include <span>

#include "channels/broadcast/broadcast_dialogs.h"
#include "channels/broadcast/memory_image.h"

// What the two satellite plans share.
class CSatMemoryPlan : public CMemoryImagePlan {
public:
    // After the part of CPlan_Memory: count, stored path, plan number, property flag, name,
    // satellite limits, model code, the property record (a plain CPropriety when loading), the
    // image. Loading decodes; a count above 160 is a damaged file.
    void Serialize(CArchive& ar) override;
    int EditRecord(WORD index) override;
    // Copies entry index out (1). Past the count: clears the class's entry bytes in the
    // destination (only there) and answers 0.
    int GetRecord(WORD index, BYTE* destination) override;
    // From the image; empty (0) from row 160 on.
    int GetCellText(WORD row, int column, CString& text) override;
    // From the entries, each column padded to its header's width; empty (0) from row 160 on.
    int GetRowText(WORD row, CString& text) override;
    // There is no capacity word: the capacity stays 160.
    int SetCapacity(WORD count) override { return 1; }
    int AppendRecord() override { return InsertRecord(m_wCount); }
    // The add dialog on the row (the last one past the count). 0 with 160 records.
    int InsertRecord(WORD index) override;
    // Row 0 holding plan 0, programme 0 is refused with a message.
    int DeleteRecord(WORD index) override;
    // Through the parent's UploadAll.
    [[nodiscard]] int UploadFromInstrument() override;

    // ---- Numbering (plans and programmes counted from 0) ----
    // The programme of the last entry of the plan; -1 when no entry has it.
    int GetLastProgram(int plan);
    // Plan -1 always exists; otherwise whether an entry has the plan.
    BOOL PlanExists(int plan);
    // Whether programme (plan, program) may take the numbers (newPlan, newProgram): only the
    // last programme of a plan changes its numbers, within its plan or onto the end of another
    // plan whose plan before it exists.
    BOOL CheckSatEdit(int plan, int program, int newPlan, int newProgram);
    // The first missing (plan, program) in entry order; FALSE when there is none.
    BOOL FindSatHole(int& plan, int& program);

    // The MHz shown for an image record: the IF rounded down to 100 kHz, plus the LO.
    static double ShownFrequency(const BYTE* record);

protected:
    // headers: the list's columns (their widths are the row text's); textWidth: the width the
    // code texts are centred in; cleared: the entry bytes GetRecord clears past the count.
    CSatMemoryPlan(BYTE kind, std::span<const char* const> headers, int textWidth, BYTE typeCode,
                   std::span<const ImageEntryRange> cleared);

    // The hole check: a hole is shown and nothing is sent.
    int CheckBeforeSending() override;
    // Cells of the columns from 5 on, from an image record.
    virtual CString CellText(const BYTE* record, int column) = 0;
    // Row-text cells of columns 1 and 4 on, from an entry.
    virtual CString RowCell(const BYTE* entry, int column) = 0;
    // Runs the class's dialog on the row (adding: the proposed next programme; row -1 for an
    // empty plan) and places the answer. 1 when the plan changed.
    virtual int RunPlacingDialog(int row, bool adding) = 0;

    // The values both dialogs share, from the row's record.
    void StartDialog(CModifyChannelSatValues& values, int row, bool adding);
    // The numbering rules after OK, with their messages. The digital plan checks Prog 01 before
    // the hole rule, the analog plan after it. Then the plan and program must lie within the
    // image's numbers.
    bool MayPlace(const CModifyChannelSatValues& values, int row, bool adding, bool prog01First);
    // The IF in MHz of the answer: the frequency less the LO. A frequency returned as it was shown
    // stands for the programme's own, whose kHz the display had rounded down.
    double AnsweredIfMHz(const CModifyChannelSatValues& values, int row);
    static int Target(int row, bool adding) { return adding ? kAddTarget + (row < 0 ? 0 : row) : row; }
    CString Centred(const CString& text) const { return CentredText(text, m_nTextWidth); }

private:
    int m_nTextWidth;
    std::span<const ImageEntryRange> m_cleared;
};

class CChannel_sat_analog : public CSatMemoryPlan {
    DECLARE_SERIAL(CChannel_sat_analog)
public:
    CChannel_sat_analog();

    // Writes image record n: plan and program indexes stored plus 1, IF in MHz (to the nearest
    // kHz), LO in MHz, LNB polarisation, byte 9, video polarity, sound pair. 1; 0 past the image.
    int SetImageRecord(WORD n, int planIndex, int programIndex, double ifMHz, int loMHz, BYTE lnbPol, BYTE byte9,
                       BYTE videoPol, BYTE sound);
    // Places a record with the dialog's values: target the edited row, or kAddTarget + the
    // selected row when adding; byte 9 comes from that row. 1 when the plan changed. Decodes.
    int PlaceImageRecord(int target, int planIndex, int programIndex, double ifMHz, int loMHz, BYTE lnbPol,
                         BYTE videoPol, BYTE sound);

protected:
    int WriteEntryToImage(WORD index, const BYTE* entry) override;
    CString CellText(const BYTE* record, int column) override;
    CString RowCell(const BYTE* entry, int column) override;
    int RunPlacingDialog(int row, bool adding) override;
};

class CChannel_sat_digital : public CSatMemoryPlan {
    DECLARE_SERIAL(CChannel_sat_digital)
public:
    CChannel_sat_digital();

    // Writes image record n: plan and program indexes stored plus 1, IF in MHz (to the nearest
    // kHz), LO in MHz, LNB polarisation, byte 9, symbol rate in kS/s, standard, byte 13. 1; 0
    // past the image.
    int SetImageRecord(WORD n, int planIndex, int programIndex, double ifMHz, int loMHz, BYTE lnbPol, BYTE byte9,
                       WORD symbolRate, BYTE standard, BYTE byte13);
    // As the analog plan's, with symbol rate (kS/s) and standard; bytes 9 and 13 from the row.
    int PlaceImageRecord(int target, int planIndex, int programIndex, double ifMHz, int loMHz, BYTE lnbPol,
                         WORD symbolRate, BYTE standard);

protected:
    int WriteEntryToImage(WORD index, const BYTE* entry) override;
    CString CellText(const BYTE* record, int column) override;
    CString RowCell(const BYTE* entry, int column) override;
    int RunPlacingDialog(int row, bool adding) override;
};
