// The memory-file generation tool's read of the length-framed meters: with no meter connected the
// list readers take the selected plans from the running plan database, and the folders they
// fill become a new memory-plan document that is saved and closed.
#include <cstdint>

#include "instruments/lengthframed/frames.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT kIdReadingDatabase = 22172;
constexpr int kProgressRange = 100;
constexpr size_t kSelection = 200;
constexpr int16_t kNoDefaultValue = -1;
constexpr uint16_t kEntryBytes = 200;

struct FolderShape {
    uint8_t entries;
    uint16_t capacity;
};
constexpr FolderShape kChannelPlans = {99, 99 * kEntryBytes};
constexpr FolderShape kMemoryPlans = {199, 199 * kEntryBytes};
constexpr FolderShape kOemFiles = {1, 1};

void Shape(CDirectoryNodeInfo& info, CMemoryDoc& document, FolderShape shape) {
    info.m_pNode = &document.m_Root;
    info.m_nDefaultValue = kNoDefaultValue;
    info.m_byPositions = shape.entries;
    info.m_nCapacity = shape.capacity;
    info.m_nReserved = 0;
}

// The selection's plan numbers (entries of 0 and more) in order; answers how many.
int AppendSelection(CByteArray& list, const int32_t* selection) {
    int appended = 0;
    for (size_t i = 0; selection && i < kSelection; ++i) {
        if (selection[i] < 0) continue;
        list.Add(static_cast<BYTE>(selection[i]));
        ++appended;
    }
    return appended;
}

}  // namespace

int CInstrument_ZV38::ReadStandardPlans(const int32_t* masterSelection, const int32_t* customSelection) {
    CProgressDlg progress;
    progress.Show(kIdReadingDatabase);
    progress.SetRange(kProgressRange);
    progress.Step();
    m_pProgress = &progress;

    CMemoryDoc* document = StartStandardPlanDocument(m_strModelName);

    // Only the plans selected now: a second run for the same model must not repeat the first's.
    CByteArray& channelPlans = m_lists[kListKind1];
    CByteArray& memoryPlans = m_lists[kListKind2];
    channelPlans.RemoveAll();
    memoryPlans.RemoveAll();
    const int appended = AppendSelection(channelPlans, masterSelection) + AppendSelection(memoryPlans, customSelection);
    progress.SetGlobalRange(appended + 1);
    progress.StepGlobal();

    CDirectoryNodeInfo info;
    Shape(info, *document, kChannelPlans);
    // Every folder decides the answer: one that was not filled whole makes it 0.
    const bool channelPlansRead = AddMemPlanStdDirectory(&info) && ReadMasterList(&info);
    // The memory plans refer to the channel plans' folder.
    info.m_strText = info.m_strPath;

    Shape(info, *document, kMemoryPlans);
    const bool memoryPlansRead = AddCustomInfoDirectory(&info) && ReadCustomList(&info);

    Shape(info, *document, kOemFiles);
    const int result = AddOemDirectory(&info) && ReadOemItems(&info) && channelPlansRead && memoryPlansRead ? 1 : 0;

    FinishStandardPlanDocument(document, LfCurrentModelCode());

    progress.Close();
    m_pProgress = nullptr;
    return result;
}
