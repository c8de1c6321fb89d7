// CChannel_Custom_K7 (type code 27): the custom plan of the K7 family's terrestrial and cable
// meters. Its own code table (37 codes and 63, the disabled programme, with the DOCSIS kind),
// the frequency on the 25 kHz raster, a tilt-channel flag per programme with its column on the
// tilt models, codes numbered one lower above 4 under some application models, the read-only
// and category bytes carried between the instrument and the file, the "Modify Program" dialog
// IDD 235 and the form 236. The engine (custom_plan.h) does the rest from the description.
#pragma once

#include "channels/custom/custom_plan.h"

class CChannel_Custom_K7 : public CCustomPlanRecord {
    DECLARE_SERIAL(CChannel_Custom_K7)
public:
    CChannel_Custom_K7();
    explicit CChannel_Custom_K7(WORD capacity);
    // Takes the property record (a CPropriety_Custom); count and capacity from it.
    explicit CChannel_Custom_K7(CPropriety* propriety);

    // Column 6 is "Tilt Channel" on the tilt models and untitled on other plans.
    int GetColumnHeader(int column, CString& text) override;
    // Starts a new count of the tilt channels shown.
    void ClearSelection() override { m_byTiltCount = 0; }

    // Code 35 is COFDM only while the current instrument is model 74.
    BOOL DecodeStandard(const BYTE* program, int& kind, int& subIndex) override;
    // Analogue TV on the tilt models from the three-entry list; COFDM index 6 is code 35 under
    // application model 74.
    void EncodeStandard(BYTE* program, int kind, int subIndex) override;
    // The standard text of the programme's kind and index; empty for a code without a kind.
    CString GetStandardText(const BYTE* program) override;

    // Tilt channels shown "ENABLE" since the last ClearSelection (counted on models 74, 76, 77).
    BYTE GetTiltCount() const { return m_byTiltCount; }

protected:
    CString FamilyCell(BYTE* program, int column, bool forRow) override;
    bool InRows(int column) override;
    void FillFamilyValues(BYTE* work, CModifyProgramData& data, bool inserting) override;
    void CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool inserting) override;
    BYTE TableCode(BYTE stored) override;
    BYTE StoredCode(BYTE table) override;

private:
    bool IsTiltPlan() const;
    CString StandardText(int kind, int index);
    CString TypeText(const BYTE* program, bool forRow);
    CString ParameterCell(const BYTE* program, bool forRow);
    CString TiltText(const BYTE* program);

    BYTE m_byTiltCount = 0;
};
