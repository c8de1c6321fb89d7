/*
 * Edits the threshold sets of four digital kinds and one analogue kind through a single grid of
 * sixteen value lists. Two tables drive it: kKinds says which set and ranges belong to a kind,
 * kRows which label, entries and field belong to a list. ShowKind lays the grid out for the chosen
 * kind and selects the stored values; ValueChanged goes the other way, writing each choice
 * straight into the set and moving the coupled limit when minimum and maximum cross. The sets are
 * therefore current at any moment, which lets OnPcToInstrument hand over the dialog as it stands.
 */
#include "views/dialogs/modify_threshold_zv38_dlg.h"

#include <iterator>

#include "views/dialogs/dialog_controls.h"
#include "views/dialogs/dialog_values.h"
#include "views/dialogs/settings_lists.h"

namespace {

using namespace settings_lists;
using T = CModify_Threshold_ZV38;
using Set = T::ThresholdSet;
using AnalogSet = T::AnalogThresholdSet;

constexpr int kIdcKind = 1092;
constexpr int kIdcGroup = 1419;
constexpr int kIdcPcToInstrument = 1103;
constexpr UINT kIdsOff = 22057;

// The entries a value list offers; every list starts with "Off".
enum class Entries { kNone, kPower, kTolerance, kMargin, kBber, kAber, kCn, kAv };

// Rates: mantissas 1 to 9 of whole decades from 10^exponent, then the mantissas of tail in the
// decade after them.
struct RateList {
    int exponent;
    int decades;
    int tail[2];
    int tailCount;
};
// Gives 1e-6 to 9e-3, then 1e-2 from the tail, whose decade is -6 + 4 = -2. The second tail slot
// is filler that tailCount keeps from being read.
constexpr RateList kBberRates = {.exponent = -6, .decades = 4, .tail = {1, 0}, .tailCount = 1};
constexpr RateList kAberRates = {.exponent = -8, .decades = 4, .tail = {1, 2}, .tailCount = 2};
// One decade only: 1e-8 to 9e-8, then 1e-7.
constexpr RateList kAberRatesS2 = {.exponent = -8, .decades = 1, .tail = {1, 0}, .tailCount = 1};
constexpr RateList kAberRatesQam = {.exponent = -8, .decades = 4, .tail = {1, 0}, .tailCount = 1};

struct Kind {
    UINT name;
    // Points to a member of the dialog, so one table serves every dialog object; ShownSet applies
    // it to the current one.
    Set T::*set;  // null for "TV ANALOG"
    // Last entry of the kMargin lists, which start at 0.
    int marginLast;
    const RateList* aber;
};
// The order is that of the kind list, and kindIndex is used directly as an index here. The
// analogue row can leave marginLast and aber empty because no analogue column in kRows uses
// kMargin or kAber.
constexpr Kind kKinds[] = {
    {.name = 22146, .set = &T::dvbsSet, .marginLast = 25, .aber = &kAberRates},
    {.name = 22147, .set = &T::dvbs2Set, .marginLast = 25, .aber = &kAberRatesS2},
    {.name = 22148, .set = &T::cofdmSet, .marginLast = 40, .aber = &kAberRates},
    {.name = 22149, .set = &T::qamSet, .marginLast = 40, .aber = &kAberRatesQam},
    {.name = 22150, .set = nullptr, .marginLast = 0, .aber = nullptr},
};
// Must stay the index of the row whose set is null, since IsAnalog() is what keeps that null
// pointer from being applied.
constexpr int kAnalogKind = 4;

// One value list, in the four-by-four order of the form: its label, texts and fields for the
// digital kinds (D) and "TV ANALOG" (A), and the list it is coupled with as minimum or maximum.
struct Row {
    int list;
    int label;
    const char* labelD;
    // Null hides the list together with its label in "TV ANALOG".
    const char* labelA;
    // For the digital kinds a row has a word, a rate or neither, but not both; with neither, a
    // choice has nowhere to be stored.
    short Set::*word;
    double Set::*rate;
    short AnalogSet::*analog;
    Entries entriesD;
    Entries entriesA;
    // Control id of the other list of the pair, 0 for none. The two rows must name each other, one
    // with isMin set and one without, and need the same entries and the same sort of field,
    // because a value is copied across by number and by text.
    int partner;
    bool isMin;
    bool coupledInAnalogOnly;
};
// Rows with kNone for a kind but with a label stay visible and disabled, so the grid keeps its
// shape.
constexpr Row kRows[] = {
    {.list = 1094, .label = 1420, .labelD = "Min Pow Thr [dBµV]:", .labelA = "Min Lev Thr [dBµV]:",
     .word = &Set::minPowThr, .rate = nullptr, .analog = &AnalogSet::minLevThr, .entriesD = Entries::kPower,
     .entriesA = Entries::kPower, .partner = 1422, .isMin = true, .coupledInAnalogOnly = false},
    {.list = 1422, .label = 1421, .labelD = "Max Pow Thr [dBµV]:", .labelA = "Max Lev Thr [dBµV]:",
     .word = &Set::maxPowThr, .rate = nullptr, .analog = &AnalogSet::maxLevThr, .entriesD = Entries::kPower,
     .entriesA = Entries::kPower, .partner = 1094, .isMin = false, .coupledInAnalogOnly = false},
    {.list = 1424, .label = 1423, .labelD = "Min Pow Tol [dB]:", .labelA = "Min Lev Tol [dB]:",
     .word = &Set::minPowTol, .rate = nullptr, .analog = &AnalogSet::minLevTol, .entriesD = Entries::kTolerance,
     .entriesA = Entries::kTolerance, .partner = 1425, .isMin = true, .coupledInAnalogOnly = false},
    {.list = 1425, .label = 1450, .labelD = "Max Pow Tol [dB]:", .labelA = "Max Lev Tol [dB]:",
     .word = &Set::maxPowTol, .rate = nullptr, .analog = &AnalogSet::maxLevTol, .entriesD = Entries::kTolerance,
     .entriesA = Entries::kTolerance, .partner = 1424, .isMin = false, .coupledInAnalogOnly = false},
    {.list = 1438, .label = 1426, .labelD = "Min Nma Thr [dB]:", .labelA = "Min C/N Thr [dB]:",
     .word = &Set::minNmaThr, .rate = nullptr, .analog = &AnalogSet::minCnThr, .entriesD = Entries::kMargin,
     .entriesA = Entries::kCn, .partner = 1439, .isMin = true, .coupledInAnalogOnly = false},
    {.list = 1439, .label = 1427, .labelD = "Max Nma Thr [dB]:", .labelA = "Max C/N Thr [dB]:",
     .word = &Set::maxNmaThr, .rate = nullptr, .analog = &AnalogSet::maxCnThr, .entriesD = Entries::kMargin,
     .entriesA = Entries::kCn, .partner = 1438, .isMin = false, .coupledInAnalogOnly = false},
    {.list = 1440, .label = 1428, .labelD = "Min Nma Tol [dB]:", .labelA = "Min C/N Tol [dB]:",
     .word = &Set::minNmaTol, .rate = nullptr, .analog = &AnalogSet::minCnTol, .entriesD = Entries::kTolerance,
     .entriesA = Entries::kTolerance, .partner = 1441, .isMin = true, .coupledInAnalogOnly = false},
    {.list = 1441, .label = 1429, .labelD = "Max Nma Tol [dB]:", .labelA = "Max C/N Tol [dB]:",
     .word = &Set::maxNmaTol, .rate = nullptr, .analog = &AnalogSet::maxCnTol, .entriesD = Entries::kTolerance,
     .entriesA = Entries::kTolerance, .partner = 1440, .isMin = false, .coupledInAnalogOnly = false},
    {.list = 1442, .label = 1430, .labelD = "Min bBer Thr:", .labelA = "Min A/V Thr [dB]:", .word = nullptr,
     .rate = &Set::minBberThr, .analog = &AnalogSet::minAvThr, .entriesD = Entries::kBber, .entriesA = Entries::kAv,
     .partner = 1443, .isMin = true, .coupledInAnalogOnly = true},
    {.list = 1443, .label = 1431, .labelD = "Max bBer Thr:", .labelA = "Max A/V Thr [dB]:", .word = nullptr,
     .rate = nullptr, .analog = &AnalogSet::maxAvThr, .entriesD = Entries::kNone, .entriesA = Entries::kAv,
     .partner = 1442, .isMin = false, .coupledInAnalogOnly = true},
    {.list = 1444, .label = 1432, .labelD = "Min bBer Tol:", .labelA = "Min A/V Tol [dB]:", .word = nullptr,
     .rate = nullptr, .analog = nullptr, .entriesD = Entries::kNone, .entriesA = Entries::kNone, .partner = 0,
     .isMin = false, .coupledInAnalogOnly = false},
    {.list = 1445, .label = 1433, .labelD = "Max bBer Tol:", .labelA = "Max A/V Tol [dB]:", .word = nullptr,
     .rate = nullptr, .analog = nullptr, .entriesD = Entries::kNone, .entriesA = Entries::kNone, .partner = 0,
     .isMin = false, .coupledInAnalogOnly = false},
    {.list = 1446, .label = 1434, .labelD = "Min aBer Thr:", .labelA = nullptr, .word = nullptr,
     .rate = &Set::minAberThr, .analog = nullptr, .entriesD = Entries::kAber, .entriesA = Entries::kNone,
     .partner = 0, .isMin = false, .coupledInAnalogOnly = false},
    {.list = 1447, .label = 1435, .labelD = "Max aBer Thr:", .labelA = nullptr, .word = nullptr, .rate = nullptr,
     .analog = nullptr, .entriesD = Entries::kNone, .entriesA = Entries::kNone, .partner = 0, .isMin = false,
     .coupledInAnalogOnly = false},
    {.list = 1448, .label = 1436, .labelD = "Min aBer Tol:", .labelA = nullptr, .word = nullptr, .rate = nullptr,
     .analog = nullptr, .entriesD = Entries::kNone, .entriesA = Entries::kNone, .partner = 0, .isMin = false,
     .coupledInAnalogOnly = false},
    {.list = 1449, .label = 1437, .labelD = "Max aBer Tol:", .labelA = nullptr, .word = nullptr, .rate = nullptr,
     .analog = nullptr, .entriesD = Entries::kNone, .entriesA = Entries::kNone, .partner = 0, .isMin = false,
     .coupledInAnalogOnly = false},
};

// Null when no row has this list id, which ValueChanged takes as nothing to do.
const Row* FindRow(int list) {
    for (const Row& row : kRows)
        if (row.list == list) return &row;
    return nullptr;
}

// Filled once per run: the same entries for every kind.
bool IsFixed(const Row& row) { return row.entriesD == row.entriesA && row.entriesD != Entries::kNone; }

// Fill adds this text and ValueChanged compares against it, so both must take it from the same
// resource string.
CString OffText() { return CString::FromId(kIdsOff); }

// Writes entries such as "3e-5". SelectRate looks for exactly the text that RateText gives, so the
// two notations have to agree.
void AddRates(CComboBox& list, const RateList& rates) {
    auto add = [&list](int mantissa, int exponent) {
        CString text;
        text.Format("%de%d", mantissa, exponent);
        list.AddString(text);
    };
    for (int decade = 0; decade < rates.decades; ++decade)
        for (int mantissa = 1; mantissa <= 9; ++mantissa) add(mantissa, rates.exponent + decade);
    for (int i = 0; i < rates.tailCount; ++i) add(rates.tail[i], rates.exponent + rates.decades);
}

void Fill(CComboBox& list, Entries entries, const Kind& kind) {
    list.ResetContent();
    // The list stays wholly empty, without even "Off"; SelectValues recognises such lists by their
    // count of 0 and skips them.
    if (entries == Entries::kNone) return;
    // Must come first: SelectValue and SelectRate pick "Off" by index 0.
    list.AddString(OffText());
    switch (entries) {
        case Entries::kPower: AddNumbers(list, 30, 120, 5); break;
        case Entries::kTolerance: AddNumbers(list, 0, 10, 1); break;
        case Entries::kMargin: AddNumbers(list, 0, kind.marginLast, 1); break;
        case Entries::kCn: AddNumbers(list, 35, 60, 1); break;
        case Entries::kAv: AddNumbers(list, 5, 20, 1); break;
        case Entries::kBber: AddRates(list, kBberRates); break;
        case Entries::kAber: AddRates(list, *kind.aber); break;
        case Entries::kNone: break;
    }
}

// -1 selects "Off"; a value its entry of exactly that text, or nothing.
void SelectValue(CComboBox& list, short value) {
    // A power threshold of 32 has no entry in a list that runs in steps of 5, so nothing is
    // selected; the stored 32 stays until an entry is chosen.
    if (value == -1) list.SetCurSel(0);
    else SelectExact(list, NumberText(value));
}
void SelectRate(CComboBox& list, double value) {
    if (value == -1.0) list.SetCurSel(0);
    else SelectExact(list, RateText(value));
}

}  // namespace

IMPLEMENT_DYNAMIC(CModify_Threshold_ZV38, CDialog)

BEGIN_MESSAGE_MAP(CModify_Threshold_ZV38, CDialog)
    ON_CBN_SELCHANGE(kIdcKind, &CModify_Threshold_ZV38::OnKindChange)
    ON_CBN_SELCHANGE(1094, &CModify_Threshold_ZV38::OnMinPowThrChange)
    ON_CBN_SELCHANGE(1422, &CModify_Threshold_ZV38::OnMaxPowThrChange)
    ON_CBN_SELCHANGE(1424, &CModify_Threshold_ZV38::OnMinPowTolChange)
    ON_CBN_SELCHANGE(1425, &CModify_Threshold_ZV38::OnMaxPowTolChange)
    ON_CBN_SELCHANGE(1438, &CModify_Threshold_ZV38::OnMinNmaThrChange)
    ON_CBN_SELCHANGE(1439, &CModify_Threshold_ZV38::OnMaxNmaThrChange)
    ON_CBN_SELCHANGE(1440, &CModify_Threshold_ZV38::OnMinNmaTolChange)
    ON_CBN_SELCHANGE(1441, &CModify_Threshold_ZV38::OnMaxNmaTolChange)
    ON_CBN_SELCHANGE(1442, &CModify_Threshold_ZV38::OnMinBberThrChange)
    ON_CBN_SELCHANGE(1443, &CModify_Threshold_ZV38::OnMaxBberThrChange)
    ON_CBN_SELCHANGE(1446, &CModify_Threshold_ZV38::OnMinAberThrChange)
    ON_BN_CLICKED(kIdcPcToInstrument, &CModify_Threshold_ZV38::OnPcToInstrument)
    ON_BN_CLICKED(IDCANCEL, &CModify_Threshold_ZV38::OnCancelButton)
END_MESSAGE_MAP()

CModify_Threshold_ZV38::CModify_Threshold_ZV38(CWnd* parent) : CDialog(IDD, parent) {}

// Only the kind list is exchanged. The value lists are looked up by id from kRows and their
// choices stored by ValueChanged.
void CModify_Threshold_ZV38::DoDataExchange(CDataExchange* dx) {
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, kIdcKind, m_kindList);
    DDX_CBIndexKeep(dx, kIdcKind, kindIndex);
}

BOOL CModify_Threshold_ZV38::OnInitDialog() {
    CDialog::OnInitDialog();
    for (const Kind& kind : kKinds) m_kindList.AddString(CString::FromId(kind.name));
    // The dialog opens on the first kind, whatever index it was given.
    kindIndex = 0;
    // Lists with the same entries for all kinds are filled here and left alone by ShowKind.
    // Passing the first kind is harmless only because none of them uses kMargin or kAber, the
    // entries that depend on the kind.
    for (const Row& row : kRows)
        if (IsFixed(row))
            if (CComboBox* list = ComboOf(this, row.list)) Fill(*list, row.entriesD, kKinds[0]);
    ShowKind();
    // Selects the kind in its list, which had no entries yet during the exchange made by the base
    // class.
    UpdateData(FALSE);
    return TRUE;
}

bool CModify_Threshold_ZV38::IsAnalog() const { return kindIndex == kAnalogKind; }

// Returns the member itself, so assignments through it change the dialog's set. For "TV ANALOG" it
// falls back to the first kind rather than apply a null member pointer; callers use analogSet in
// that case.
CModify_Threshold_ZV38::ThresholdSet& CModify_Threshold_ZV38::ShownSet() {
    const Kind& kind = kKinds[IsAnalog() ? 0 : kindIndex];
    return this->*kind.set;
}

// Needs kindIndex to be a valid index into kKinds: OnInitDialog sets 0 and OnKindChange rejects a
// negative selection.
void CModify_Threshold_ZV38::ShowKind() {
    const Kind& kind = kKinds[kindIndex];
    SetDlgItemText(kIdcGroup, CString::FromId(kind.name));
    const bool analog = IsAnalog();
    for (const Row& row : kRows) {
        CComboBox* list = ComboOf(this, row.list);
        CWnd* label = GetDlgItem(row.label);
        // A row whose list or label is not on the form is passed over.
        if (!list || !label) continue;
        const char* text = analog ? row.labelA : row.labelD;
        const Entries entries = analog ? row.entriesA : row.entriesD;
        // The aBer row has no analogue meaning: it goes with its labels.
        list->ShowWindow(text ? SW_SHOW : SW_HIDE);
        label->ShowWindow(text ? SW_SHOW : SW_HIDE);
        if (text) label->SetWindowText(W1252(text));
        list->EnableWindow(entries != Entries::kNone);
        // Refilled on each change of kind, since the range can differ: the noise margin list ends
        // at 25 for the first two kinds and at 40 for the next two.
        if (!IsFixed(row)) Fill(*list, entries, kind);
    }
    // Comes after the loop because refilling drops the selection. The fixed lists need it too:
    // their entries stay, but the values now come from another set.
    SelectValues();
}

// Goes from the stored values to the lists and changes no set, so a value without an entry
// survives being shown.
void CModify_Threshold_ZV38::SelectValues() {
    const bool analog = IsAnalog();
    for (const Row& row : kRows) {
        CComboBox* list = ComboOf(this, row.list);
        if (!list || list->GetCount() == 0) continue;
        if (analog) {
            if (row.analog) SelectValue(*list, analogSet.*row.analog);
        } else if (row.word) {
            SelectValue(*list, ShownSet().*row.word);
        } else if (row.rate) {
            SelectRate(*list, ShownSet().*row.rate);
        }
    }
}

// Nothing has to be saved from the kind being left, as ValueChanged has already stored each
// choice.
void CModify_Threshold_ZV38::OnKindChange() {
    const int selected = m_kindList.GetCurSel();
    if (selected < 0) return;
    kindIndex = selected;
    ShowKind();
}

// Common handler of all value lists: stores the selected entry in the shown set, then keeps the
// pair in order by moving the other limit, not by refusing the choice.
void CModify_Threshold_ZV38::ValueChanged(int id) {
    const Row* row = FindRow(id);
    CComboBox* list = ComboOf(this, id);
    if (!row || !list || list->GetCurSel() < 0) return;
    CString text;
    list->GetLBText(list->GetCurSel(), text);
    const bool off = text == OffText();
    // "Off" is stored as -1, so this start value is already right for it and only other entries
    // are parsed.
    double value = -1;
    if (!off && !SelectedNumber(*list, value)) return;
    const bool analog = IsAnalog();
    // Rates are doubles and have no coupled maximum, so they are done once stored.
    if (!analog && row->rate) {
        ShownSet().*row->rate = value;
        return;
    }
    // Null where the row has no field for the current kind, as with the maximum bBer of the
    // digital kinds.
    short* field = analog ? (row->analog ? &(analogSet.*row->analog) : nullptr)
                          : (row->word ? &(ShownSet().*row->word) : nullptr);
    if (!field) return;
    *field = static_cast<short>(value);
    const Row* partner = row->partner && (analog || !row->coupledInAnalogOnly) ? FindRow(row->partner) : nullptr;
    if (!partner) return;
    // The partner's pointer is not tested: in kRows both rows of a coupled pair have a word, an
    // analogue field or both wherever this point is reached.
    short* other = analog ? &(analogSet.*partner->analog) : &(ShownSet().*partner->word);
    // A limit that is "Off" (-1) is never below the other.
    const bool crossed = row->isMin ? (*other != -1 && *other < *field) : (*field != -1 && *field < *other);
    // Choosing a minimum of 80 with the maximum at 60 lifts the maximum to 80; choosing a maximum
    // of 40 with the minimum at 50 lowers the minimum to 40. Equal limits are not crossed.
    if (!crossed) return;
    *other = *field;
    // The partner list holds the same entries, so the same text is found there. Its field was set
    // above because a combo box sends no notification for a selection made by code.
    if (CComboBox* partnerList = ComboOf(this, partner->list)) SelectExact(*partnerList, text);
}

// Message map handlers receive no control id, so each passes its own; the id must match both the
// map entry and a list in kRows. Lists without entries in either column have no handler.
void CModify_Threshold_ZV38::OnMinPowThrChange() { ValueChanged(1094); }
void CModify_Threshold_ZV38::OnMaxPowThrChange() { ValueChanged(1422); }
void CModify_Threshold_ZV38::OnMinPowTolChange() { ValueChanged(1424); }
void CModify_Threshold_ZV38::OnMaxPowTolChange() { ValueChanged(1425); }
void CModify_Threshold_ZV38::OnMinNmaThrChange() { ValueChanged(1438); }
void CModify_Threshold_ZV38::OnMaxNmaThrChange() { ValueChanged(1439); }
void CModify_Threshold_ZV38::OnMinNmaTolChange() { ValueChanged(1440); }
void CModify_Threshold_ZV38::OnMaxNmaTolChange() { ValueChanged(1441); }
void CModify_Threshold_ZV38::OnMinBberThrChange() { ValueChanged(1442); }
void CModify_Threshold_ZV38::OnMaxBberThrChange() { ValueChanged(1443); }
void CModify_Threshold_ZV38::OnMinAberThrChange() { ValueChanged(1446); }

// Sends only after confirmation and leaves the dialog open. send receives the dialog itself, so it
// can read the sets with the latest choices.
void CModify_Threshold_ZV38::OnPcToInstrument() {
    if (!ConfirmInstrumentDownload()) return;
    // Without its record the dialog has nowhere to send through.
    ReportDownload(send ? send(*this) : 0);
}

// Ends the dialog without touching the sets; the opener learns of the cancel from the return code
// alone.
void CModify_Threshold_ZV38::OnCancelButton() { EndDialog(IDCANCEL); }
