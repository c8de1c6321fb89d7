// The channel-plan view's handlers of the custom programme-list fields of its properties bar.
// Several follow the list's model code, sorted into the four families whose lists keep the
// read-only flag, the Sat Finder programmes and a quick DiSEqC choice per programme. A family's
// programme layout and standard decoding apply only to a list of that family's class: a list
// of another class under such a model code is left alone.
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <span>
#include <vector>

#include "channels/custom/channel_custom_zv32y.h"
#include "channels/custom/channel_custom_zv38.h"
#include "channels/custom/channel_custom_zx.h"
#include "channels/custom/channel_custom_zxw.h"
#include "plan/model_ranges.h"
#include "plan/program_doc.h"
#include "plan/propriety.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_bar.h"
#include "views/plans/program_view.h"

namespace {

struct ModelGroupRow {
    CustomModelGroup group;
    std::span<const ModelRange> models;
    BYTE programSize;
    BYTE switchOffset;
    // The list as the family's class, or null.
    CSatFinderPlan* (*asFamily)(CProgram* record);
};

constexpr ModelRange kZxModels[] = {{18, 18}, {26, 27}, {57, 57}, {61, 61}, {1000, 1000}};
constexpr ModelRange kZxwModels[] = {{20, 21}, {24, 24}, {45, 45}};
constexpr ModelRange kZv32yModels[] = {{28, 28}, {31, 35}, {38, 38}, {40, 41}, {47, 47},
                                       {50, 54}, {60, 60}};
constexpr ModelRange kZv38Models[] = {{37, 37}, {42, 44}, {55, 55}, {58, 59},   {62, 65},
                                      {67, 73}, {75, 75}, {78, 81}, {83, 105}, {1001, 1001}};

template <class Family>
CSatFinderPlan* As(CProgram* record) {
    return dynamic_cast<Family*>(record);
}

const ModelGroupRow kModelGroups[] = {
    {.group = CustomModelGroup::kZX, .models = kZxModels, .programSize = 28, .switchOffset = 16,
     .asFamily = &As<CChannel_Custom_ZX>},
    {.group = CustomModelGroup::kZXW, .models = kZxwModels, .programSize = 28, .switchOffset = 16,
     .asFamily = &As<CChannel_Custom_ZXW>},
    {.group = CustomModelGroup::kZV32Y, .models = kZv32yModels, .programSize = 28, .switchOffset = 16,
     .asFamily = &As<CChannel_Custom_ZV32Y>},
    {.group = CustomModelGroup::kZV38, .models = kZv38Models, .programSize = 40, .switchOffset = 20,
     .asFamily = &As<CChannel_Custom_ZV38>},
};

// Names of at most six characters: 18 to 105 but these, and 1000, 1001.
constexpr ModelRange kSixCharacterModels[] = {{18, 24}, {26, 28}, {30, 48}, {50, 105}, {1000, 1001}};
// Their quick DiSEqC list has "Not Selected" at index 7; every other list at index 5.
constexpr ModelRange kSevenChoiceModels[] = {{18, 18}, {26, 27}, {31, 31}, {52, 52},
                                             {54, 54}, {57, 57}, {61, 61}};
constexpr int kNotSelectedAfterSeven = 7;
constexpr int kNotSelectedAfterFive = 5;
constexpr int kShortNameChars = 6;

// Kinds whose programme cannot be a Sat Finder programme: analog TV, QAM, COFDM, analog
// satellite, FM radio.
constexpr int kNotSatFinderKinds[] = {0, 1, 2, 3, 5};

const ModelGroupRow* GroupRow(int modelCode) {
    for (const ModelGroupRow& row : kModelGroups)
        if (InRanges(row.models, modelCode)) return &row;
    return nullptr;
}

// The list, when it belongs to its model's group and is of that group's class and layout.
CSatFinderPlan* GroupList(CProgram* record, const ModelGroupRow*& row) {
    row = record ? GroupRow(record->m_nModelCode) : nullptr;
    if (!row) return nullptr;
    CSatFinderPlan* list = row->asFamily(record);
    return list && list->GetRecordSize() == row->programSize ? list : nullptr;
}

}  // namespace

CustomModelGroup CustomModelGroupOf(int modelCode) {
    const ModelGroupRow* row = GroupRow(modelCode);
    return row ? row->group : CustomModelGroup::kNone;
}

BOOL IsSixCharacterNameModel(int modelCode) { return InRanges(kSixCharacterModels, modelCode); }

void LimitShortListName(CWnd* form, int modelCode) {
    if (!form || !IsSixCharacterNameModel(modelCode)) return;
    if (auto* name = dynamic_cast<CEdit*>(form->GetDlgItem(IDC_BAR_MEM_NAME)))
        name->LimitText(kShortNameChars);
}

int QuickDiseqcNotSelected(int modelCode) {
    return InRanges(kSevenChoiceModels, modelCode) ? kNotSelectedAfterSeven : kNotSelectedAfterFive;
}

void CProgramView::OnChangeMemPlanName() {
    CProgram* record = GetRecord();
    if (!record) return;
    CString text = BarText(IDC_BAR_MEM_NAME);
    if (IsSixCharacterNameModel(record->m_nModelCode) && text.GetLength() > kShortNameChars) {
        text = text.Left(kShortNameChars);
        m_pPropertiesBar->SetDlgItemText(IDC_BAR_MEM_NAME, text);
    }
    NameToRecord(text);
}

void CProgramView::OnSelMemPlanNumber() { OnSelPropertyFileNumber(IDC_BAR_MEM_NUMBER); }

void CProgramView::OnReadOnlyFile() {
    const ModelGroupRow* row = nullptr;
    CSatFinderPlan* list = GroupList(GetRecord(), row);
    if (!list) return;
    list->SetReadOnly(m_pPropertiesBar->IsDlgButtonChecked(IDC_BAR_READ_ONLY) == BST_CHECKED ? 1 : 0);
    MarkModified();
}

void CProgramView::OnChangeSatFinderProgram(int id) {
    // The list writes its own numbers into the form while the rows are rebuilt.
    if (m_bRecordWritesForm) return;
    const ModelGroupRow* row = nullptr;
    CSatFinderPlan* list = GroupList(GetRecord(), row);
    if (!list) return;
    const int typed = std::atoi(BarText(id).GetString());
    const unsigned count = list->GetCount();
    int number = typed;
    if (static_cast<unsigned>(number) < 1) number = 1;
    if (static_cast<unsigned>(number) > count) number = static_cast<int>(count);
    if (count == 0) {
        number = 1;  // no programme to point to
    } else {
        std::vector<BYTE> program(row->programSize);
        int kind = -1, subIndex = 0;
        if (list->GetRecord(static_cast<WORD>(number - 1), program.data()) &&
            list->DecodeStandard(program.data(), kind, subIndex) &&
            std::find(std::begin(kNotSatFinderKinds), std::end(kNotSatFinderKinds), kind) != std::end(kNotSatFinderKinds))
            number = list->FindFirstSatProgram() + 1;
    }
    if (number != typed) {
        CString text;
        text.Format("%d", number);
        m_pPropertiesBar->SetDlgItemText(id, text);
    }
    MarkModified();
}

void CProgramView::OnChangeSatFinderProgram1() { OnChangeSatFinderProgram(IDC_BAR_SAT_FINDER1); }
void CProgramView::OnChangeSatFinderProgram2() { OnChangeSatFinderProgram(IDC_BAR_SAT_FINDER2); }
void CProgramView::OnChangeSatFinderProgram3() { OnChangeSatFinderProgram(IDC_BAR_SAT_FINDER3); }

void CProgramView::OnSelQuickDiseqc() {
    CProgram* record = GetRecord();
    if (!record) return;
    const int choice = BarSelection(IDC_BAR_QUICK_DISEQC);
    if (choice == QuickDiseqcNotSelected(record->m_nModelCode)) return;
    const ModelGroupRow* row = nullptr;
    CSatFinderPlan* list = GroupList(record, row);
    if (!list) return;
    std::vector<BYTE> program(row->programSize);
    for (WORD i = 0; i < list->GetCount(); ++i) {
        if (!list->GetRecord(i, program.data())) continue;
        BYTE& switchByte = program[row->switchOffset];
        switchByte = static_cast<BYTE>((switchByte & 0xE0) | (choice & 0x1F));
        list->SetRecord(i, program.data());
    }
    FillList();
    MarkModified();
}
