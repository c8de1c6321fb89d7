// CChannel_Custom_ZV32Y (type code 30): the memory plans and autoscan lists of the ZV32Y family.
// 36 standard codes in nine kinds, codes 34 and 35 read by the connected instrument's model and
// written by the application's, frequencies on the 25 kHz raster or, for satellite programmes,
// as intermediate frequencies on the 100 kHz raster with a C band, an ISI column on plans of
// model 38 and a Tilt Channel column on the tilt models, the read-only flag and category, the
// Sat Finder marks, the dialog IDD 238 and the form 239. The engine (custom_plan.h) does the
// work; the class keeps the family's differences.
//
// The model sets and the standard codec are public: the family's measurement table uses them.
#pragma once

#include "channels/custom/sat_finder_plan.h"

bool IsZv32yFamilyModel(int model);
bool IsZv32yTiltModel(int model);  // 51 to 54, 60
inline constexpr int kZv32yIsiModel = 38;

// The family's standard codec. Decoding reads codes 34 to 37 by the connected instrument's model
// and fails for 12 to 16 and above 37; encoding writes them by the application's model (a COFDM
// sub-index 6 on a model without such a code keeps the code).
BOOL DecodeZv32yStandard(BYTE code, int instrumentModel, int& kind, int& subIndex);
BYTE EncodeZv32yStandard(BYTE code, int kind, int subIndex, BYTE colourStandard, int applicationModel);

class CChannel_Custom_ZV32Y : public CSatFinderPlan {
    DECLARE_SERIAL(CChannel_Custom_ZV32Y)
public:
    CChannel_Custom_ZV32Y();
    explicit CChannel_Custom_ZV32Y(WORD capacity);
    // Takes the property record (a CPropriety_Custom); count and capacity from it.
    explicit CChannel_Custom_ZV32Y(CPropriety* propriety);

    BOOL DecodeStandard(const BYTE* program, int& kind, int& subIndex) override;
    void EncodeStandard(BYTE* program, int kind, int subIndex) override;
    // On instruments 47 and 50 codes 34 and 35 exchange their texts.
    CString GetStandardText(const BYTE* program) override;
    // An analogue satellite programme's subcarrier shows on plans of models 47 and 50 only.
    CString GetParameterText(const BYTE* program) override;
    // With "BON" and "BOFF" on plans of models 31, 52 and 54.
    CString GetDiseqcText(const BYTE* program) override;
    // The ISI of QPSK programmes too, when the plan and the application are of model 38.
    BOOL IsSameProgram(WORD i, WORD j) override;
    CString GetIsiText(const BYTE* program);
    CString GetTiltText(const BYTE* program);

protected:
    // On a plan of a family model the analogue standard follows a changed main audio carrier.
    bool FollowsAudioCarrier() override;
    std::span<const CustomColumn> Columns() override;
    bool CellAbsent(const BYTE* program, int column) override;
    CString FamilyCell(BYTE* program, int column, bool forRow) override;
    void FillFamilyValues(BYTE* work, CModifyProgramData& data, bool inserting) override;
    void CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool inserting) override;
    int NumberItems() override;
    void FillFamilyForm(CWnd* form) override;

private:
    bool IsTiltPlan() const { return IsZv32yTiltModel(m_nModelCode); }
    std::span<const UINT> DiseqcTexts() const;
};
