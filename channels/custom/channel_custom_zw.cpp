/*
 * Gives the engine the description of type 23 plans and answers for the cells that the description
 * alone cannot fill. kZwFamily joins the shared radio tables with this family's columns, label
 * ranges and model sets, and the constructors pass it to CCustomPlanRecord. The engine comes back
 * through FamilyCell for the Type and supply cells and through WriteModel for the model of a
 * write.
 */
#include "channels/custom/channel_custom_zw.h"

#include "channels/custom/custom_tables.h"
#include "plan/channel_types.h"

IMPLEMENT_SERIAL(CChannel_Custom_ZW, CObject, 4)

namespace {

const CChannelClassRegistrar kRegister(23, RUNTIME_CLASS(CChannel_Custom_ZW));

using namespace custom_tables;
using enum CustomCell;

// Radio, DAB and every code below 25 show the label.
constexpr CodeRange kLabelledCodes[] = {{0, 24}, {33, 33}};

// Positions in kColumns, counted from zero. Both entries are kFamily cells that FamilyCell tells
// apart only by these numbers, so moving a column means changing them too.
enum : int { kTypeColumn = 4, kSupplyColumn = 6 };
constexpr CustomColumn kColumns[] = {
    kNumberColumn,
    kModeColumn,
    kChannelColumn,
    kFrequencyColumn,
    {.title = "    Type     ", .cell = kFamily, .before = {.width = 13}},
    {.title = "   Audio/B.W.   ", .cell = kParameterText, .before = {.width = 15, .fixed = 1}},
    {.title = "", .cell = kFamily, .inRows = false},
    {.title = "", .cell = kDiseqcText, .inRows = false},
    {.title = "", .cell = kLocalOscillator, .inRows = false},
    {.title = "", .cell = kName, .inRows = false},
};

constexpr ModelRange kReadOnlyModels[] = {{19, 19}, {23, 23}};

const CustomFamily kZwFamily = {
    .typeCode = 23,
    .layout = &kCustomProgramLayout,
    .storedFields = kStoredWithFlags,
    .storesReadOnly = true,
    .storesCategory = true,
    .standards = kRadioStandards,
    .kinds = kRadioKinds,
    .analogCode = CustomAnalogCode::kColourStandard,
    .labelledCodes = kLabelledCodes,
    .terrestrial = kRasterRule,
    .satellite = kRasterRule,
    .lnbTexts = kLnbTexts,
    .diseqcTexts = kDiseqcTexts,
    .columns = kColumns,
    .infoLines = kPlanLines,
    .exportLines = kPlanLines,
    .formId = 231,
    .numberItems = 99,
    .autoscanNumberItems = 30,
    .formControlsOff = kAnalogueFormControls,
    .dialogId = IDD_MODIFY_PROGRAM_TER,
    .defaultName = "PR%d",
    .duplicateFields = kDuplicateFields,
    .readOnlyModels = kReadOnlyModels,
    .writers = kCategoryWriters,
    .read = &CInstrument::ReadMemPlan,
};

// Kinds and codes that the Type column names.
constexpr int kAnalogue = 0, kCofdm = 2, kAnalogueSatellite = 3, kRadio = 5;
constexpr int kNtsc = 0, kPal = 3, kSecam = 4;
constexpr int kThreeSupplyModel = 6;
constexpr BYTE kThreeSupplies = 3;

}  // namespace

CChannel_Custom_ZW::CChannel_Custom_ZW() : CCustomPlanRecord(kZwFamily) {}
CChannel_Custom_ZW::CChannel_Custom_ZW(WORD capacity) : CCustomPlanRecord(kZwFamily, capacity) {}
CChannel_Custom_ZW::CChannel_Custom_ZW(CPropriety* propriety) : CCustomPlanRecord(kZwFamily, propriety) {}

int CChannel_Custom_ZW::WriteModel() { return ApplicationModel(); }

CString CChannel_Custom_ZW::FamilyCell(BYTE* program, int column, bool) {
    if (column == kSupplyColumn) {
        // Model 6 feeds three supplies; a stored index past them names none.
        if (!IsSatellite(program) && m_nModelCode == kThreeSupplyModel && Fields(program).Supply() >= kThreeSupplies)
            return CString();
        // Reached by satellite programmes whatever their index, by plans of other models, and on
        // model 6 by the indexes 0 to 2.
        return GetOptionText(program);
    }
    if (column != kTypeColumn) return CString();
    // A code without a kind has no standard to name.
    int kind = -1, index = -1;
    if (!DecodeStandard(program, kind, index)) return CString();
    if (kind == kAnalogue) {
        // Analogue television shows its modulation in place of the standard's name. Sub-indexes
        // other than 0, 3 and 4 fall through to the standard text at the end.
        if (index == kNtsc || index == kPal) return "FM";
        if (index == kSecam) return "AM";
    }
    // These kinds leave the Type cell empty on purpose; the kinds that remain show their standard.
    if (kind == kCofdm || kind == kAnalogueSatellite || kind == kRadio) return CString();
    return GetStandardText(program);
}
