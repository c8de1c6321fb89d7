// Write Mem: the whole memory plan of the window into the connected meter, replacing its plans.
// The tree pane and the list pane run the same operation; only the list pane asks first.
#include <algorithm>
#include <iterator>

#include "link/instrument.h"
#include "link/reidentify.h"
#include "link/write_compatibility.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/program.h"
#include "platform/base/link_loss.h"
#include "platform/base/messagebox.h"
#include "platform/base/profile.h"
#include "platform/ui/cmd_target.h"
#include "platform/ui/frame.h"
#include "platform/ui/win_app.h"
#include "views/plans/mem_views_common.h"

namespace {

constexpr UINT kCmdConnectInstrument = 2801;
constexpr UINT kIdsDeletesStoredPlans = 2796;
constexpr UINT kIdsNotSupported = 21795;  // "instrument doesn't support this operation"
constexpr UINT kIdsThe = 21796;
constexpr UINT kIdsCannotDownload = 21798;
constexpr UINT kIdsMemOn = 21799;
constexpr UINT kIdsInstrument = 21800;
constexpr char kInstrumentSection[] = "Instrument Settings";
constexpr char kInstrumentEntry[] = "Instrument";

// The models that keep no memory plan.
const int kModelsWithoutMemory[] = {1, 2, 3, 4, 5, 7};

const char* Text(UINT id, CString& holder) {
    holder = CString::FromId(id);
    return holder.GetString();
}

void ShowNotSupported(int modelCode) {
    CString the, name = WriteCheckModelName(modelCode), tail, text;
    text.Format("%s %s %s", Text(kIdsThe, the), name.GetString(), Text(kIdsNotSupported, tail));
    AfxMessageBox(text, MB_OK);
}

void ShowIncompatible(int planModelCode, int connectedModelCode) {
    CString head, on, tail, text;
    const CString planName = WriteCheckModelName(planModelCode);
    const CString meterName = WriteCheckModelName(connectedModelCode);
    text.Format("%s %s %s %s %s!", Text(kIdsCannotDownload, head), planName.GetString(), Text(kIdsMemOn, on),
                meterName.GetString(), Text(kIdsInstrument, tail));
    AfxMessageBox(text, MB_OK);
}

// The status panes follow the connection state: let them take the new one now.
void RefreshStatusPanes() {
    if (auto* frame = dynamic_cast<CFrameWnd*>(AfxGetMainWnd())) frame->OnIdleUpdateCmdUI();
}

}  // namespace

void WriteMemToInstrument(CMemoryDoc* doc, CPlan_Memory* planNode, BOOL askFirst) {
    CAppState* app = GetAppState();
    if (app == nullptr) return;
    if (askFirst && AfxMessageBox(kIdsDeletesStoredPlans, MB_OKCANCEL | MB_ICONINFORMATION) != IDOK) return;

    // One message ends the write: a lost link and what the steps said are told in it, with what
    // they mean for the meter.
    CLinkLossScope oneMessage(EMeterCommand::kWriteMem);
    SendToMainFrame(kCmdConnectInstrument);
    if (std::find(std::begin(kModelsWithoutMemory), std::end(kModelsWithoutMemory), app->m_nModelCode) !=
        std::end(kModelsWithoutMemory)) {
        ShowNotSupported(app->m_nModelCode);
        return;
    }
    if (!app->m_bConnected || app->m_pInstrument == nullptr) return;
    RefreshStatusPanes();

    // The pane's node is used only while it still belongs to the document's plan.
    int result = 0;
    bool started = false;
    if (doc != nullptr && IsNodeInPlan(&doc->m_Root, planNode)) {
        if (IsWriteMemCompatible(doc->m_nModelCode, app->m_nModelCode)) {
            started = true;
            result = planNode->DownloadDirectory(0);
        } else {
            ShowIncompatible(doc->m_nModelCode, app->m_nModelCode);
        }
    }

    // The write may have replaced the instrument object: the current one is asked.
    CInstrument* instrument = app->m_pInstrument;
    if (instrument != nullptr) {
        instrument->SendHomeKey();
        instrument->EndSession();
    }
    // Every step decides, the closing key included: after a lost link nothing is called done.
    if (result && !oneMessage.LinkLost()) {
        oneMessage.Succeeded();
        CProfile::Instance().WriteProfileInt(kInstrumentSection, kInstrumentEntry, app->m_nModelCode);
    } else {
        // Once anything was sent, the meter holds what came before the failure.
        oneMessage.Failed(started ? TRUE : FALSE);
    }
    // A serial link is closed so that the next instrument command connects afresh.
    if (instrument != nullptr && instrument->IsUsbCapable() != 1) CloseInstrumentLink(*app);
}

BOOL DownLoadNode(CPlan_Memory* node) {
    // One box ends it: a lost line first, then the command's own failure text and what the meter
    // may now hold; nothing after a loss is called done.
    if (CProgram* record = AsRecord(node)) {
        CLinkLossScope oneMessage(EMeterCommand::kDownLoad);
        const BOOL written = record->DownloadToInstrument() && !oneMessage.LinkLost() ? TRUE : FALSE;
        if (written)
            oneMessage.Succeeded();
        else
            oneMessage.Failed(TRUE);
        return written;
    }
    // A folder that did not go is reported as a record that did not go. An empty one is refused
    // before anything is sent.
    auto* folder = dynamic_cast<CDirectory*>(node);
    const BOOL sends = folder == nullptr || (!folder->ReadFailed() && folder->GetFreeCount() != folder->GetPositionCount());
    CLinkLossScope oneMessage(EMeterCommand::kDownLoadFolder);
    const BOOL written = node->DownloadAll() && !oneMessage.LinkLost() ? TRUE : FALSE;
    if (written)
        oneMessage.Succeeded();
    else
        oneMessage.Failed(sends);
    return written;
}

BOOL UpLoadNode(CPlan_Memory* node) {
    CLinkLossScope oneMessage(EMeterCommand::kUpLoad);
    CProgram* record = AsRecord(node);
    const BOOL read = (record != nullptr ? record->UploadFromInstrument() : node->UploadAll()) && !oneMessage.LinkLost();
    if (read)
        oneMessage.Succeeded(FALSE);
    else
        oneMessage.Failed(FALSE);
    return read;
}

void UpdateWriteMem(CCmdUI* cmdUI) {
    const CAppState* app = GetAppState();
    cmdUI->Enable(app == nullptr || !app->m_bPrintingReception);
}
