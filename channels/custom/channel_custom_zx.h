// CChannel_Custom_ZX (type code 21): the custom plan of the ZX family's satellite meters. The
// generic 34-code table, every frequency an intermediate frequency on the 100 kHz raster with
// the oscillator (a C band of 2000 to 6000 MHz), an untitled label column left out of rows, a
// constellation-and-FEC column in place of the DiSEqC one while the instrument is model 61, the
// read-only flag (cleared under application model 61), the Sat Finder marks, the dialog IDD 226
// and the form 205. The engine (custom_plan.h) does the rest.
#pragma once

#include "channels/custom/sat_finder_plan.h"

bool IsZxFamilyModel(int model);  // 18, 26, 27, 57, 61, 1000
inline constexpr int kZxFecModel = 61;

class CChannel_Custom_ZX : public CSatFinderPlan {
    DECLARE_SERIAL(CChannel_Custom_ZX)
public:
    CChannel_Custom_ZX();
    explicit CChannel_Custom_ZX(WORD capacity);
    // Takes the property record (a CPropriety_Custom); count and capacity from it.
    explicit CChannel_Custom_ZX(CPropriety* propriety);

    // Under application model 61 the read-only byte is stored and loaded as 0.
    void Serialize(CArchive& ar) override;
    // Column 2 has no title.
    int GetColumnHeader(int column, CString& text) override;
    // An analogue satellite programme has no Type text.
    CString GetStandardText(const BYTE* program) override;
    // The constellation and FEC of a QPSK index (0 DVB, else DSS) and byte 1.
    static CString GetFecText(int qpskIndex, BYTE fec);

protected:
    std::span<const CustomColumn> Columns() override;
    bool CellAbsent(const BYTE* program, int column) override;
    CString FamilyCell(BYTE* program, int column, bool forRow) override;
    void FillFamilyValues(BYTE* work, CModifyProgramData& data, bool inserting) override;
    void TakeDialogValues(CModifyProgramData& data) override;
    void CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool inserting) override;
    int NumberItems() override;
    bool NumberLocked() override;
    void FillFamilyForm(CWnd* form) override;
    void AdjustModelCode(bool loading) override;
    // The write paths and the read-only byte follow the application's model code.
    int WriteModel() override;

private:
    BYTE m_byDiseqcBefore = 0;  // of the programme in the dialog
};
