// CChannel_Custom_ZW (type code 23): the custom plan of the ZW family's terrestrial meters. The
// generic 34-code table with its own radio, the frequency on the 25 kHz raster, six titled
// columns (four more whose cells still give the supply or polarisation, DiSEqC, oscillator and
// name), the read-only and category bytes carried between the instrument and the file, the
// flags byte cleared by every edit, the "Modify Program" dialog IDD 232 and the form 231. The
// engine (custom_plan.h) does the rest from the description.
#pragma once

#include "channels/custom/custom_plan.h"

class CChannel_Custom_ZW : public CCustomPlanRecord {
    DECLARE_SERIAL(CChannel_Custom_ZW)
public:
    CChannel_Custom_ZW();
    explicit CChannel_Custom_ZW(WORD capacity);
    // Takes the property record (a CPropriety_Custom); count and capacity from it.
    explicit CChannel_Custom_ZW(CPropriety* propriety);

protected:
    CString FamilyCell(BYTE* program, int column, bool forRow) override;
    // The read-only byte follows the application's model code.
    int WriteModel() override;
};
