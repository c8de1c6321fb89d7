// Write File: the record of a channel-plan window into the connected meter as one instrument
// file, once the same meter has answered again, the user has agreed and the plan's model fits.
#include <algorithm>
#include <initializer_list>

#include "channels/custom/custom_plan.h"
#include "link/instrument.h"
#include "link/reidentify.h"
#include "link/write_compatibility.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/cmd_target.h"
#include "views/plans/program_view.h"

namespace {

constexpr UINT kIdsAskWrite = 21706;
constexpr UINT kIdsAskOverwrite = 21707;
constexpr UINT kIdsWriteRetry = 21708;       // "Error downloading File! Retry"
constexpr UINT kIdsCannotDownload = 21798;
constexpr UINT kIdsFileOn = 21803;
constexpr UINT kIdsInstrument = 21800;
constexpr UINT kIdsNoInstrument = 21890;

// The model whose meter takes any plan type (its files are of its own kind).
constexpr int kAnyPlanTypeModel = 4;
// After a write the meter of this model gets the home key, the end of the session and key 100.
constexpr int kKeyAfterWriteModel = 99;
constexpr BYTE kKeyAfterWrite = 100;

bool IsOneOf(int value, std::initializer_list<int> values) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

bool InRange(int value, int first, int last) { return value >= first && value <= last; }

// Plan types without an instrument file of their own that Write File could replace.
bool IsUnwrittenPlanType(int planType) { return IsOneOf(planType, {1, 2, 14}); }

// The plan models whose custom lists read from an autoscan file are looked for as one.
bool HasAutoscanFiles(int planModel) {
    return InRange(planModel, 19, 24) || planModel == 28 || InRange(planModel, 30, 56) || InRange(planModel, 58, 60) ||
           InRange(planModel, 62, 105) || planModel == 1001;
}

// The Sat Finder step: per row, the current models (or the plan model) under which a list of the
// row's channel type code brings its Sat Finder programmes up to date before it is written.
struct SatFinderStep {
    std::initializer_list<int> currentModels;
    int planModel;  // also when the plan was made for this model (0: no such rule)
    BYTE listType;
};

const SatFinderStep kSatFinderSteps[] = {
    {.currentModels = {18, 26, 27, 57, 61, 1000}, .planModel = 0, .listType = 21},
    {.currentModels = {20, 21, 45}, .planModel = 24, .listType = 25},
    {.currentModels = {28, 31, 32, 33, 34, 35, 38, 40, 41, 47, 50, 51, 52, 53, 54, 60}, .planModel = 0, .listType = 30},
    {.currentModels = {37, 42, 43, 44, 55, 58, 59, 62, 63, 64, 65, 67, 68, 69, 70, 71, 72, 73, 75, 78, 79, 80, 81,
                       83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104,
                       105, 1001},
     .planModel = 0,
     .listType = 32},
};

void UpdateSatFinderBeforeWrite(CProgram* record, int currentModel, int planModel) {
    for (const SatFinderStep& step : kSatFinderSteps) {
        const bool model = IsOneOf(currentModel, step.currentModels) || (step.planModel != 0 && planModel == step.planModel);
        if (model && record->GetTypeCode() == step.listType) record->UpdateSatFinderPrograms();
    }
}

void ShowIncompatible(int planModel, int connectedModel) {
    const CString parts[] = {CString::FromId(kIdsCannotDownload), WriteCheckModelName(planModel),
                             CString::FromId(kIdsFileOn), WriteCheckModelName(connectedModel),
                             CString::FromId(kIdsInstrument)};
    CString text;
    text.Format("%s %s %s %s %s", parts[0].GetString(), parts[1].GetString(), parts[2].GetString(),
                parts[3].GetString(), parts[4].GetString());
    AfxMessageBox(text, MB_OK);
}

// Custom lists read from one of the meter's autoscan files are looked for as autoscan files.
BOOL LooksForAutoscanFile(CProgram* record, int planType, int planModel) {
    if (IsStandardPlanType(planType) || !HasAutoscanFiles(planModel)) return FALSE;
    const auto* list = dynamic_cast<const CCustomPlanRecord*>(record);
    return list != nullptr && list->GetCategory() == kAutoscanCategory;
}

}  // namespace

BOOL CProgramView::ReidentifyInstrument() {
    CWaitCursor wait;
    CAppState* app = GetAppState();
    return app != nullptr && ReidentifyConnectedInstrument(*app, kPlanWriteCheck) != 0;
}

void CProgramView::OnUpdateWriteFile(CCmdUI* cmdUI) {
    const CAppState* app = GetAppState();
    const CPlanRecordDoc* doc = GetDocument();
    if (app == nullptr || doc == nullptr || app->m_bPrintingReception) {
        cmdUI->Enable(FALSE);
        return;
    }
    const BOOL linked = app->m_bConnected && app->m_pInstrument != nullptr;
    cmdUI->Enable(linked && (!IsUnwrittenPlanType(doc->m_byPlanType) ||
                             app->m_pInstrument->m_nModelCode == kAnyPlanTypeModel));
}

void CProgramView::OnWriteFile() {
    CAppState* app = GetAppState();
    CPlanRecordDoc* doc = GetDocument();
    if (app == nullptr || doc == nullptr) return;
    // One box ends it, also when the check of the meter met a lost line: the loss first, then the
    // command's own failure text and what the meter may now hold; nothing after it is called done.
    if (!app->m_bConnected || app->m_bPrintingReception) {
        AfxMessageBox(kIdsNoInstrument, MB_OK);
        return;
    }
    CLinkLossScope oneMessage(EMeterCommand::kWriteFile);
    CProgram* record = GetRecord();
    if (app->m_pInstrument == nullptr || !ReidentifyInstrument()) {
        AfxMessageBox(kIdsWriteRetry, MB_OK);
        // Nothing was sent: a meter that is gone is the message, else the request to retry.
        if (oneMessage.LinkLost())
            oneMessage.Failed(FALSE, record != nullptr ? record->GetName().GetString() : "");
        else
            oneMessage.Close("", MB_OK, FALSE);
        return;
    }
    if (record == nullptr) return;

    const int planType = doc->m_byPlanType;
    const int planModel = doc->m_nModelCode;
    auto* programDoc = dynamic_cast<CProgramDoc*>(doc);
    const BOOL present =
        programDoc != nullptr && programDoc->IsOnInstrument(LooksForAutoscanFile(record, planType, planModel)) == 1;
    // A meter whose line went while it was asked for its files is asked nothing more.
    if (oneMessage.LinkLost()) {
        oneMessage.Failed(FALSE, record->GetName());
        return;
    }
    if (AfxMessageBox(present ? kIdsAskOverwrite : kIdsAskWrite, MB_OKCANCEL) != IDOK) return;

    CInstrument* instrument = app->m_pInstrument;
    if (instrument == nullptr) return;
    if (!IsWriteFileCompatible(planModel, instrument->m_nModelCode, static_cast<BYTE>(planType))) {
        ShowIncompatible(planModel, instrument->m_nModelCode);
        oneMessage.Failed(FALSE, record->GetName());
        return;
    }
    if (!IsStandardPlanType(planType)) UpdateSatFinderBeforeWrite(record, app->m_nModelCode, planModel);

    if (record->DownloadToInstrument() && !oneMessage.LinkLost()) {
        doc->m_bDownloaded = 1;
        oneMessage.Succeeded();
    } else {
        // The text follows the record's name, as in every other write of a record.
        oneMessage.Failed(TRUE, record->GetName());
    }
    Invalidate();

    if (app->m_nModelCode != kKeyAfterWriteModel || app->m_pInstrument == nullptr) return;
    instrument = app->m_pInstrument;
    instrument->SendHomeKey();
    instrument->EndSession();
    instrument->SendKey(kKeyAfterWrite);
    if (instrument->IsUsbCapable() != 1) CloseInstrumentLink(*app);
}
