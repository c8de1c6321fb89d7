/*
 * Runs a settings form whose public members are the record: they are filled before it opens and
 * read after it closes with IDOK. OnInitDialog fills the lists, pulls stray indices into range and
 * shows the members. Percent values live as list positions while the form is open, and Close turns
 * them back. The leakage members hold the area on show, while usaLeakage and europeLeakage keep a
 * set for each area. An area change therefore runs in a fixed order: save the old set, switch the
 * index, load the new set, lay out the controls.
 */
#include "views/dialogs/modify_oem_zv38_dlg.h"

#include <algorithm>
#include <iterator>

#include "plan/app_state.h"
#include "views/dialogs/dialog_controls.h"
#include "views/dialogs/dialog_values.h"
#include "views/dialogs/settings_lists.h"

namespace {

using namespace settings_lists;

constexpr int kIdcPcToInstrument = 1174, kIdcSave = 1175;
constexpr int kIdcUnit = 1347, kIdcStyle = 1094, kIdcShutdown = 1391, kIdcVolume = 1092, kIdcBeep = 1393;
constexpr int kIdcBuzzer = 1394, kIdcBuzzerTv = 1395, kIdcBuzzerSat = 1473, kIdcStandardTv = 1396;
constexpr int kIdcStandardCbl = 1475, kIdcLanguage = 1353, kIdcAutomemory = 1399, kIdcDiscovery = 1400;
constexpr int kIdcColor = 1402, kIdcContrast = 1403, kIdcBrightness = 1404, kIdcLeakageArea = 1406;
constexpr int kIdcAntennaType = 1408, kIdcThresholdFile = 1413;
constexpr int kIdcFactorLabel = 1414, kIdcDistanceLabel = 1415, kIdcThresholdLabel = 1416;
constexpr int kIdcAntennaFactor = 1417, kIdcDistance = 1093, kIdcThreshold = 1102, kIdcFrequency = 1418;
constexpr int kIdcFrequencySpin = 1453;

// In these tables the position of a string id is the index kept in the record, so reordering one
// changes the meaning of stored values.
constexpr UINT kUnits[] = {22066, 22067, 22068};
constexpr UINT kStyles[] = {22113, 22114, 22111, 22112};
constexpr UINT kShutdowns[] = {22057, 22058, 22059};
constexpr UINT kBeeps[] = {22057, 22138, 22139, 22140};
constexpr UINT kBuzzers[] = {22057, 22137};
constexpr UINT kBuzzerKinds[] = {22130, 22131};
constexpr UINT kLanguages[] = {22060, 22061, 22062, 22063, 22064, 22065};
constexpr UINT kAutomemoryBands[] = {22133, 22132};
constexpr UINT kDiscoveryTypes[] = {22134, 22135, 22136};
constexpr UINT kLeakageAreas[] = {22072, 22073};
constexpr UINT kAntennaTypes[] = {22142, 22143, 22144, 22141};  // "None" only in "Europe"
constexpr int kUsaAntennaTypes = 3;
// Position of the last entry of kAntennaTypes, the one the Usa count of 3 cuts off. Moving that
// entry breaks both constants.
constexpr int kNoAntenna = 3;
constexpr int kVolumeStep = 5, kDisplayStep = 10, kPercentMax = 100;
constexpr int kThresholdFiles = 8;
constexpr int kUsa = 0, kEurope = 1;

// The leakage group of each area: limits, labels and the frequency band of the spin control.
struct LeakageArea {
    int thresholdChars;
    long thresholdMin;
    long thresholdMax;
    int frequencyMin;
    int frequencyMax;
    // How many entries, counted from the front of kAntennaTypes, the area offers.
    int antennaTypes;
    const char* factorLabel;
    const char* distanceLabel;
    const char* thresholdLabel;
    // Also decides whether the antenna type list is enabled.
    bool distanceEditable;
};
// Indexed by leakageAreaIndex, which is the position in the area list, so the rows must keep the
// order of kLeakageAreas. The character counts fit the largest thresholds: five digits for 65000,
// two for 70.
constexpr LeakageArea kAreas[] = {
    {.thresholdChars = 5, .thresholdMin = 0, .thresholdMax = 65000, .frequencyMin = 115000, .frequencyMax = 140000,
     .antennaTypes = kUsaAntennaTypes, .factorLabel = "Leakage ant factory:",
     .distanceLabel = "Leakage distance [feet]:", .thresholdLabel = "Leakage treshold [mV/m]:",
     .distanceEditable = true},
    {.thresholdChars = 2, .thresholdMin = 10, .thresholdMax = 70, .frequencyMin = 470000, .frequencyMax = 490000,
     .antennaTypes = static_cast<int>(std::size(kAntennaTypes)), .factorLabel = "Leakage ant factory [dB/m]:",
     .distanceLabel = "Leakage distance [m]:", .thresholdLabel = "Leakage treshold [dBµV/m]:",
     .distanceEditable = false},
};
constexpr int kFrequencyStep = 25;
constexpr short kEuropeDistance = 3;

constexpr short kFactorMin = 1, kFactorMax = 250;
constexpr short kDistanceMin = 1, kDistanceMax = 999;
// The two characters for the threshold hold only until LayOutLeakage sets the limit of the area.
constexpr TextLimit kTextLimits[] = {
    {.id = kIdcAntennaFactor, .chars = 3}, {.id = kIdcDistance, .chars = 3}, {.id = kIdcThreshold, .chars = 2}};

// Models that have no leakage measurement, threshold files nor standard lists.
constexpr int kReducedModels[] = {64, 100, 102};
constexpr int kReducedHidden[] = {
    1513, 1511, 1512, kIdcBuzzerTv, kIdcStandardTv, kIdcStandardCbl,
    1405, 1507, 1508, kIdcFactorLabel, kIdcDistanceLabel, kIdcThresholdLabel, 1509, kIdcLeakageArea, kIdcAntennaType,
    kIdcAntennaFactor, kIdcDistance, kIdcThreshold, kIdcFrequency, kIdcFrequencySpin,
    1412, 1510, kIdcThresholdFile,
};

// An index outside the list becomes its first entry.
int Listed(int index, int count) { return index >= 0 && index < count ? index : 0; }

// The entries start at 0, so position times step is the percent, which Close relies on. Step 5
// gives 21 entries, step 10 gives 11.
void AddPercents(CComboBox& list, int step) { AddNumbers(list, 0, kPercentMax, step, "%"); }

// The entry of exactly that percent, or none.
int PercentIndex(const CComboBox& list, int percent) { return FindExact(list, NumberText(percent) + "%"); }

}  // namespace

IMPLEMENT_DYNAMIC(CModify_Oem_ZV38, CDialog)

BEGIN_MESSAGE_MAP(CModify_Oem_ZV38, CDialog)
    ON_BN_CLICKED(IDOK, &CModify_Oem_ZV38::OnOkButton)
    ON_BN_CLICKED(kIdcPcToInstrument, &CModify_Oem_ZV38::OnPcToInstrument)
    ON_BN_CLICKED(kIdcSave, &CModify_Oem_ZV38::OnSave)
    ON_CBN_SELCHANGE(kIdcLeakageArea, &CModify_Oem_ZV38::OnLeakageAreaChange)
    ON_EN_KILLFOCUS(kIdcAntennaFactor, &CModify_Oem_ZV38::OnAntennaFactorKillFocus)
    ON_EN_KILLFOCUS(kIdcDistance, &CModify_Oem_ZV38::OnDistanceKillFocus)
    ON_EN_KILLFOCUS(kIdcThreshold, &CModify_Oem_ZV38::OnLeakageThresholdKillFocus)
END_MESSAGE_MAP()

CModify_Oem_ZV38::CModify_Oem_ZV38(CWnd* parent) : CDialog(IDD, parent) {}

// The percent lists exchange their positions (m_volumeIndex and the like), not the public percent
// values, which only OnInitDialog and Close convert.
void CModify_Oem_ZV38::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kIdcUnit, m_unitList);
    DDX_Control(dx, kIdcStyle, m_styleList);
    DDX_Control(dx, kIdcShutdown, m_shutdownList);
    DDX_Control(dx, kIdcVolume, m_volumeList);
    DDX_Control(dx, kIdcBeep, m_beepList);
    DDX_Control(dx, kIdcBuzzer, m_buzzerList);
    DDX_Control(dx, kIdcBuzzerTv, m_buzzerTvList);
    DDX_Control(dx, kIdcBuzzerSat, m_buzzerSatList);
    DDX_Control(dx, kIdcStandardTv, m_standardTvList);
    DDX_Control(dx, kIdcStandardCbl, m_standardCblList);
    DDX_Control(dx, kIdcLanguage, m_languageList);
    DDX_Control(dx, kIdcAutomemory, m_automemoryList);
    DDX_Control(dx, kIdcDiscovery, m_discoveryList);
    DDX_Control(dx, kIdcColor, m_colorList);
    DDX_Control(dx, kIdcContrast, m_contrastList);
    DDX_Control(dx, kIdcBrightness, m_brightnessList);
    DDX_Control(dx, kIdcAntennaType, m_antennaTypeList);
    DDX_Control(dx, kIdcLeakageArea, m_leakageAreaList);
    // A list left without a selection hands back what it was given.
    DDX_CBIndexKeep(dx, kIdcUnit, unitIndex);
    DDX_CBIndexKeep(dx, kIdcStyle, styleIndex);
    DDX_CBIndexKeep(dx, kIdcShutdown, shutdownIndex);
    DDX_CBIndexKeep(dx, kIdcVolume, m_volumeIndex);
    DDX_CBIndexKeep(dx, kIdcBeep, beepIndex);
    DDX_CBIndexKeep(dx, kIdcBuzzer, buzzerIndex);
    DDX_CBIndexKeep(dx, kIdcBuzzerTv, buzzerKindTvIndex);
    DDX_CBIndexKeep(dx, kIdcBuzzerSat, buzzerKindSatIndex);
    DDX_CBIndexKeep(dx, kIdcLanguage, languageIndex);
    DDX_CBIndexKeep(dx, kIdcAutomemory, automemoryBandIndex);
    DDX_CBIndexKeep(dx, kIdcDiscovery, discoveryTypeIndex);
    DDX_CBIndexKeep(dx, kIdcColor, m_colorIndex);
    DDX_CBIndexKeep(dx, kIdcContrast, m_contrastIndex);
    DDX_CBIndexKeep(dx, kIdcBrightness, m_brightnessIndex);
    DDX_CBIndexKeep(dx, kIdcLeakageArea, leakageAreaIndex);
    DDX_CBIndexKeep(dx, kIdcAntennaType, antennaTypeIndex);
    DDX_Text(dx, kIdcAntennaFactor, antennaFactor);
    DDX_Text(dx, kIdcDistance, leakageDistance);
    DDX_Text(dx, kIdcThreshold, leakageThreshold);
    DDX_Text(dx, kIdcFrequency, leakageFrequency);
    DDX_CBIndexKeep(dx, kIdcStandardTv, standardTvIndex);
    DDX_CBIndexKeep(dx, kIdcStandardCbl, standardCblIndex);
    DDX_Control(dx, kIdcThresholdFile, m_thresholdFileList);
    DDX_CBIndexKeep(dx, kIdcThresholdFile, defaultThresholdFile);
    DDX_Control(dx, kIdcFrequencySpin, m_frequencySpin);
}

BOOL CModify_Oem_ZV38::OnInitDialog() {
    // The base call runs the first exchange, which attaches the list members used below. The lists
    // are filled only afterwards, so the selections need the second exchange at the end.
    CDialog::OnInitDialog();
    LimitTexts(this, kTextLimits);

    const struct {
        CComboBox* list;
        std::span<const UINT> entries;
        // Points at the member itself, so a corrected index is also what the caller gets back
        // after OK: unit 3 in a list of three becomes 0.
        int* index;
    } stringLists[] = {
        {&m_unitList, kUnits, &unitIndex},
        {&m_styleList, kStyles, &styleIndex},
        {&m_shutdownList, kShutdowns, &shutdownIndex},
        {&m_beepList, kBeeps, &beepIndex},
        {&m_buzzerList, kBuzzers, &buzzerIndex},
        {&m_buzzerTvList, kBuzzerKinds, &buzzerKindTvIndex},
        {&m_buzzerSatList, kBuzzerKinds, &buzzerKindSatIndex},
        {&m_languageList, kLanguages, &languageIndex},
        {&m_automemoryList, kAutomemoryBands, &automemoryBandIndex},
        {&m_discoveryList, kDiscoveryTypes, &discoveryTypeIndex},
        {&m_leakageAreaList, kLeakageAreas, &leakageAreaIndex},
    };
    for (const auto& entry : stringLists) {
        AddStringIds(entry.list, entry.entries);
        *entry.index = Listed(*entry.index, static_cast<int>(entry.entries.size()));
    }
    AddPercents(m_volumeList, kVolumeStep);
    // 50 gives position 10. A value such as 52 has no entry, so the list opens without a
    // selection.
    m_volumeIndex = PercentIndex(m_volumeList, volume);
    const struct {
        CComboBox* list;
        int percent;
        int* index;
    } displayLists[] = {
        {&m_colorList, color, &m_colorIndex},
        {&m_contrastList, contrast, &m_contrastIndex},
        {&m_brightnessList, brightness, &m_brightnessIndex},
    };
    for (const auto& entry : displayLists) {
        AddPercents(*entry.list, kDisplayStep);
        *entry.index = PercentIndex(*entry.list, entry.percent);
    }
    // Stops at the shorter of the vector and the count handed in. Both lists take the same names,
    // so a position means the same in each.
    for (int i = 0; i < static_cast<int>(standardNames.size()) && i < standardNameCount; ++i) {
        m_standardTvList.AddString(standardNames[static_cast<size_t>(i)]);
        m_standardCblList.AddString(standardNames[static_cast<size_t>(i)]);
    }
    // With no names the count is 0 and the index becomes 0.
    standardTvIndex = Listed(standardTvIndex, m_standardTvList.GetCount());
    standardCblIndex = Listed(standardCblIndex, m_standardCblList.GetCount());
    AddNumbers(m_thresholdFileList, 0, kThresholdFiles - 1, 1);
    defaultThresholdFile = Listed(defaultThresholdFile, kThresholdFiles);

    // Both sets start from the values handed in, whichever area the record is on. This has to come
    // before LayOutLeakage, which may change the frequency, antenna type and distance to suit the
    // area.
    SaveLeakage(usaLeakage);
    europeLeakage = usaLeakage;
    LayOutLeakage();

    // Without an application state nothing is hidden.
    const CAppState* app = GetAppState();
    if (app && std::ranges::find(kReducedModels, app->m_nModelCode) != std::end(kReducedModels))
        for (int id : kReducedHidden) ShowControl(this, id, false);
    UpdateData(FALSE);
    return TRUE;
}

// Antenna type and frequency are read from their controls, because no handler here copies them to
// the members when they change. Factor, distance and threshold come from the members, which the
// focus handlers keep current.
void CModify_Oem_ZV38::SaveLeakage(LeakageMemory& memory) {
    const int type = m_antennaTypeList.GetCurSel();
    if (type >= 0) antennaTypeIndex = type;
    CString text;
    GetDlgItemText(kIdcFrequency, text);
    unsigned long frequency = 0;
    // Text that ReadDigits refuses leaves the last frequency in place.
    if (ReadDigits(text, frequency)) leakageFrequency = static_cast<int>(frequency);
    // An accepted factor is at most 250 and so fits the byte.
    memory.antennaFactor = static_cast<BYTE>(antennaFactor);
    memory.antennaType = static_cast<BYTE>(antennaTypeIndex);
    memory.distance = leakageDistance;
    memory.threshold = leakageThreshold;
    memory.frequency = leakageFrequency;
}

// Changes members only. LayOutLeakage must follow to fit them to the area, then UpdateData(FALSE)
// to show them.
void CModify_Oem_ZV38::LoadLeakage(const LeakageMemory& memory) {
    antennaFactor = memory.antennaFactor;
    antennaTypeIndex = memory.antennaType;
    leakageDistance = memory.distance;
    leakageFrequency = memory.frequency;
    leakageThreshold = memory.threshold;
}

void CModify_Oem_ZV38::SaveUsaLeakage() { SaveLeakage(usaLeakage); }
void CModify_Oem_ZV38::SaveEuropeLeakage() { SaveLeakage(europeLeakage); }
void CModify_Oem_ZV38::LoadUsaLeakage() { LoadLeakage(usaLeakage); }
void CModify_Oem_ZV38::LoadEuropeLeakage() { LoadLeakage(europeLeakage); }

// Picks the row of kAreas and adjusts the members to it; any index other than 1 gets the Usa row.
// The edit fields and list selections show the result only after the caller's UpdateData(FALSE).
void CModify_Oem_ZV38::LayOutLeakage() {
    const bool europe = leakageAreaIndex == kEurope;
    const LeakageArea& area = kAreas[europe ? kEurope : kUsa];
    if (auto* edit = dynamic_cast<CEdit*>(GetDlgItem(kIdcThreshold))) edit->LimitText(area.thresholdChars);
    // Moving from Usa to Europe with 120000 lands here: it is outside 470000 to 490000 and becomes
    // 470000. Done before the spin control gets its position, so that lies within the range set
    // for it.
    if (leakageFrequency < area.frequencyMin || leakageFrequency > area.frequencyMax)
        leakageFrequency = area.frequencyMin;
    m_antennaTypeList.ResetContent();
    AddStringIds(&m_antennaTypeList, std::span<const UINT>(kAntennaTypes, static_cast<size_t>(area.antennaTypes)));
    // Europe is fixed to "None" at position 3. In Usa that position is outside the three entries
    // and falls back to 0.
    antennaTypeIndex = europe ? kNoAntenna : Listed(antennaTypeIndex, area.antennaTypes);
    SetDlgItemText(kIdcFactorLabel, W1252(area.factorLabel));
    SetDlgItemText(kIdcDistanceLabel, W1252(area.distanceLabel));
    SetDlgItemText(kIdcThresholdLabel, W1252(area.thresholdLabel));
    m_antennaTypeList.EnableWindow(area.distanceEditable);
    GetDlgItem(kIdcDistance)->EnableWindow(area.distanceEditable);
    // Replaces whatever distance was loaded, since the field is disabled for this area.
    if (europe) leakageDistance = kEuropeDistance;
    m_frequencySpin.SetDecimals(-1);
    m_frequencySpin.SetTrimTrailingZeros(FALSE);
    m_frequencySpin.SetRangeAndDelta(area.frequencyMin, area.frequencyMax, kFrequencyStep);
    m_frequencySpin.SetPos(leakageFrequency);
}

// On entry leakageAreaIndex still names the area being left, so the save must come before the new
// selection is taken over. Otherwise the old values would land in the set of the new area.
void CModify_Oem_ZV38::OnLeakageAreaChange() {
    if (leakageAreaIndex == kEurope) SaveEuropeLeakage();
    else SaveUsaLeakage();
    const int selected = m_leakageAreaList.GetCurSel();
    if (selected >= 0) leakageAreaIndex = selected;
    m_antennaTypeList.ResetContent();
    // Reads the whole form, so that choices made in the other lists survive the write at the end.
    // The leakage values read here belong to the old area and are replaced by the load that
    // follows.
    UpdateData(TRUE);
    if (leakageAreaIndex == kEurope) LoadEuropeLeakage();
    else LoadUsaLeakage();
    LayOutLeakage();
    UpdateData(FALSE);
}

// The member is passed along as the last accepted value. A refused entry such as 251 brings the
// range message and the previous text returns.
void CModify_Oem_ZV38::OnAntennaFactorKillFocus() {
    long value = 0;
    if (CheckedNumber(*this, kIdcAntennaFactor, antennaFactor, kFactorMin, kFactorMax, value))
        antennaFactor = static_cast<short>(value);
}

void CModify_Oem_ZV38::OnDistanceKillFocus() {
    long value = 0;
    if (CheckedNumber(*this, kIdcDistance, leakageDistance, kDistanceMin, kDistanceMax, value))
        leakageDistance = static_cast<short>(value);
}

void CModify_Oem_ZV38::OnLeakageThresholdKillFocus() {
    const int area = m_leakageAreaList.GetCurSel();
    // No selection gives -1, which must not index kAreas.
    if (area < 0) return;
    const LeakageArea& limits = kAreas[area];
    long value = 0;
    // The limits follow the area: 65000 passes in Usa, while 71 is refused in Europe, where 70 is
    // the top.
    if (CheckedNumber(*this, kIdcThreshold, leakageThreshold, limits.thresholdMin, limits.thresholdMax, value))
        leakageThreshold = static_cast<int>(value);
}

void CModify_Oem_ZV38::Close(int send, int save) {
    sendToInstrument = send;
    saveToFile = save;
    // If the form cannot be read the dialog stays open; the next closing button sets both requests
    // anew.
    if (!UpdateData(TRUE)) return;
    const struct {
        int index;
        int step;
        int* percent;
    } percents[] = {
        {m_volumeIndex, kVolumeStep, &volume},
        {m_colorIndex, kDisplayStep, &color},
        {m_contrastIndex, kDisplayStep, &contrast},
        {m_brightnessIndex, kDisplayStep, &brightness},
    };
    // Contrast position 7 times 10 gives 70. Position -1 means nothing was chosen, and the percent
    // handed in, say 52, stays untouched.
    for (const auto& entry : percents)
        if (entry.index >= 0) *entry.percent = entry.index * entry.step;
    EndDialog(IDOK);
}

// Plain OK clears both requests, even if they were handed in as 1.
void CModify_Oem_ZV38::OnOkButton() { Close(0, 0); }
void CModify_Oem_ZV38::OnPcToInstrument() { Close(1, 0); }
void CModify_Oem_ZV38::OnSave() { Close(0, 1); }
