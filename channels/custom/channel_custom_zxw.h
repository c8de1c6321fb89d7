// CChannel_Custom_ZXW (type code 25): the custom plan of the ZXW family's terrestrial, cable and
// satellite meters. The generic 34-code table with its own radio, terrestrial frequencies on the
// 25 kHz raster and the others as intermediate frequencies on the 100 kHz raster with a C band,
// analogue texts by the plan's model, the read-only flag and category, the Sat Finder marks,
// the dialog IDD 233 and the form 234. The engine (custom_plan.h) does the rest.
#pragma once

#include "channels/custom/sat_finder_plan.h"

class CChannel_Custom_ZXW : public CSatFinderPlan {
    DECLARE_SERIAL(CChannel_Custom_ZXW)
public:
    CChannel_Custom_ZXW();
    explicit CChannel_Custom_ZXW(WORD capacity);
    // Takes the property record (a CPropriety_Custom); count and capacity from it.
    explicit CChannel_Custom_ZXW(CPropriety* propriety);

protected:
    // On plans of models 21 and 24 the analogue standard follows a changed main audio carrier.
    bool FollowsAudioCarrier() override;
    bool CellAbsent(const BYTE* program, int column) override;
    CString FamilyCell(BYTE* program, int column, bool forRow) override;
    void CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool inserting) override;
    void FillFamilyForm(CWnd* form) override;
    // The read-only byte follows the application's model code.
    int WriteModel() override;
};
