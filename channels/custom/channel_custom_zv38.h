// CChannel_Custom_ZV38 (type code 32): the memory plans and autoscan lists of the ZV38 family.
// 40-byte programmes (CustomProgramEx) of 38 standard codes in ten kinds, frequencies on the
// instrument's tuning raster with satellite intermediate frequencies and a C band, ISDB-T
// layers on the layer models, a Tilt Channel column, the read-only flag and category, the Sat
// Finder marks (six on model 99, whose plans the PC may not edit), the dialog IDD 256 and the
// form 257. The engine (custom_plan.h) does the work; the class keeps the family's differences.
//
// The model sets and the standard codec are public: the family's measurement table uses them.
#pragma once

#include "channels/custom/sat_finder_plan.h"

// The family's model sets.
bool IsZv38FamilyModel(int model);
std::span<const ModelRange> Zv38FamilyModels();
bool IsZv38AnalogueModel(int model);       // the family without 64, 100, 102, 105
bool IsZv38SatelliteOnlyModel(int model);  // 64, 99, 100, 102, 105
bool IsZv38LayerModel(int model);          // 79 to 81: ISDB-T layers
inline constexpr int kZv38LockedModel = 99;  // no editing on the PC, six Sat Finder marks

// The family's standard codec: DecodeStandard fails for 12 to 16 and above 37; kind 0 encodes
// by the plan's colour standard (0 NTSC; else PAL, or SECAM for a sub-index other than 0).
BOOL DecodeZv38Standard(BYTE code, int& kind, int& subIndex);
BYTE EncodeZv38Standard(BYTE code, int kind, int subIndex, BYTE colourStandard);

class CChannel_Custom_ZV38 : public CSatFinderPlan {
    DECLARE_SERIAL(CChannel_Custom_ZV38)
public:
    CChannel_Custom_ZV38();
    explicit CChannel_Custom_ZV38(WORD capacity);
    // Takes the property record (a CPropriety_Custom); count and capacity from it.
    explicit CChannel_Custom_ZV38(CPropriety* propriety);

    BYTE GetColumnCount() override;  // no Tilt Channel column on a read-only plan
    int InsertRecord(WORD index) override;
    int EditRecord(WORD index) override;
    int DeleteRecord(WORD index) override;

    CString GetStandardText(const BYTE* program) override;
    CString GetLayerText(const BYTE* program);
    CString GetTiltText(const BYTE* program);

protected:
    // Under an analogue model, a changed main audio carrier sets the analogue standard.
    bool FollowsAudioCarrier() override;
    std::span<const CustomColumn> Columns() override;
    bool CellAbsent(const BYTE* program, int column) override;
    CString FamilyCell(BYTE* program, int column, bool forRow) override;
    void FillFamilyValues(BYTE* work, CModifyProgramData& data, bool inserting) override;
    void CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool inserting) override;
    void FillFamilyForm(CWnd* form) override;
    void AdjustModelCode(bool loading) override;
    CString LineText(CustomLine line, bool exporting) override;

private:
    bool Locked() const { return m_nModelCode == kZv38LockedModel; }
};
