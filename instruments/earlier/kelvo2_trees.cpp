// The KELVO2 family's memory read into document trees: the memory-plan document gets the
// standard plans and plans, the file manager's tree gets those, the loggers and the spectra.
// Each folder is made by the root's folder operation and filled by its list reader; a reader
// that fails has said so, reset the instrument and emptied the item list.
#include <cstring>
#include <memory>

#include "channels/broadcast/channel_plan_kelvo.h"
#include "channels/broadcast/channel_ter_std.h"
#include "instruments/earlier/kelvo2_instrument.h"
#include "instruments/earlier/kelvo2_lists.h"
#include "instruments/earlier/model_rows.h"
#include "link/reading_window.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "plan/propriety_plans.h"
#include "platform/base/time.h"
#include "platform/base/wait_cursor.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr UINT IDS_INSTRUMENT_FILES = 21248;  // "Instrument Files"
constexpr BYTE kStdCategory = 0;
constexpr BYTE kPlanCategory = 1;
constexpr BYTE kPrepareCode = 0xF4;
constexpr size_t kItemName = 4;
constexpr size_t kItemNameSize = 8;
constexpr size_t kPlanCountAt = 33;
constexpr WORD kCapacity = 200;
constexpr BYTE kPlanPositions = 99;
constexpr short kNoDefault = -1;  // 0xFFFF

// A folder of the tree: how it is made, its node info's values, and what fills it.
struct FolderRow {
    BOOL (CInstrument::*add)(CDirectoryNodeInfo*);
    BYTE entries;
    WORD capacityPerEntry;
    int (CInstrument_KELVO2::*read)(CDirectoryNodeInfo*);
};

const FolderRow kFolders[] = {
    {.add = &CInstrument::AddMemPlanStdDirectory, .entries = 4, .capacityPerEntry = 150,
     .read = &CInstrument_KELVO2::ReadMasterList},
    {.add = &CInstrument::AddCustomInfoDirectory, .entries = 20, .capacityPerEntry = 200,
     .read = &CInstrument_KELVO2::ReadCustomList},
    {.add = &CInstrument::AddLoggerDirectory, .entries = 100, .capacityPerEntry = 200,
     .read = &CInstrument_KELVO2::ReadBinList},
    {.add = &CInstrument::AddSpectrumDirectory2, .entries = 10, .capacityPerEntry = 200,
     .read = &CInstrument_KELVO2::ReadZoomList},
    {.add = &CInstrument::AddIngressDirectory, .entries = 10, .capacityPerEntry = 200,
     .read = &CInstrument_KELVO2::ReadIngressList},
};
// The memory-plan document holds the first two.
constexpr size_t kPlanFolders = 2;

// Makes the folder under the root and fills it; the reader's answer (0 when the folder could
// not be made).
[[nodiscard]] int MakeFolder(CInstrument_KELVO2& instrument, CPlan_Memory& root, const FolderRow& folder) {
    CDirectoryNodeInfo info;
    info.m_pNode = &root;
    info.m_nDefaultValue = kNoDefault;
    info.m_byPositions = folder.entries;
    info.m_nCapacity = static_cast<uint16_t>(folder.entries * folder.capacityPerEntry);
    info.m_nReserved = 0;
    if (!(instrument.*folder.add)(&info)) return 0;
    return (instrument.*folder.read)(&info);
}

}  // namespace

int CInstrument_KELVO2::ReadMasterList(CDirectoryNodeInfo* info) {
    CDirectory* folder = Kelvo2Folder(info);
    if (!folder) return 0;
    const std::vector<BYTE> numbers = m_category0Numbers.vec();
    for (const BYTE n : numbers) {
        auto* propriety = new CPropriety_Broad;
        const CString text = Kelvo2Numbered("Broadcast", n);
        propriety->SetFileNumber(n);
        propriety->SetDefaultValue(kNoDefault);
        propriety->SetText(text);
        propriety->SetCapacity(kCapacity);
        propriety->SetPositions(static_cast<BYTE>(numbers.size()));
        bool read = ReadItem(kStdCategory, n) && propriety->ReadFromInstrument();
        if (!read) {
            FreeItemBuffer();
            propriety->SetCapacity(kCapacity);
            propriety->SetName(text);
        }
        auto record = std::make_unique<CChannel_ter_std>(propriety);
        if (read) read = record->UploadFromInstrument() != 0;
        FreeItemBuffer();
        // The plan that failed goes in as far as it was read.
        if (folder->InsertChild(propriety->GetName(), record.get())) record.release();
        folder->RebuildPositions();
        if (!read) return FailUpload();
    }
    return 1;
}

int CInstrument_KELVO2::ReadCustomList(CDirectoryNodeInfo* info) {
    CDirectory* folder = Kelvo2Folder(info);
    if (!folder) return 0;
    const CByteArray numbers = Ascending(m_category1Numbers);
    for (const BYTE n : numbers.vec()) {
        auto* propriety = new CPropriety_Custom;
        propriety->SetFileNumber(n);
        propriety->SetDefaultValue(kNoDefault);
        propriety->SetText(Kelvo2Numbered("Plans", n));
        propriety->SetCapacity(kCapacity);
        propriety->SetPositions(kPlanPositions);
        propriety->SetDate(COleDateTime::GetCurrentTime());
        if (!ReadItem(kPlanCategory, n)) {
            delete propriety;
            return FailUpload();
        }
        const std::span<const BYTE> item = *HeldItem(kPlanCategory, n);
        if (item.size() <= kPlanCountAt) {
            FreeItemBuffer();
            delete propriety;
            return FailUpload();
        }
        const auto* nameBytes = reinterpret_cast<const char*>(item.data() + kItemName);
        const CString name(nameBytes, static_cast<int>(strnlen(nameBytes, kItemNameSize)));
        const BYTE count = item[kPlanCountAt];
        propriety->SetCapacity(kCapacity);
        propriety->SetName(name);
        auto record = std::make_unique<CChannel_PlanKELVO>(propriety);
        record->SetCount(count);
        const bool read = record->UploadFromInstrument() != 0;
        FreeItemBuffer();
        if (!Kelvo2InsertRecord(*folder, *info, record, name)) return FailUpload();
        if (!read) return FailUpload();
    }
    return 1;
}

int CInstrument_KELVO2::ReadInstrumentFiles(int mode, CMemoryDoc* doc) {
    if (!doc) return 0;
    CReadingWindow reading(*this);
    doc->SetTitle(m_strModelName);
    if (mode != 0) {
        // The document keeps its tree; only the links to its folders are found again.
        doc->m_Root.RefreshFileNumber();
        return 1;
    }
    CWaitCursor cursor;
    doc->SetModelName(m_strModelName);
    doc->m_bFilled = 1;
    doc->m_nModelCode = m_nModelCode;
    SendDCommand(kPrepareCode);
    bool identified = Connect() != 0;
    if (identified) {
        ReadVersion(0);
        ReadFirmwareRevision();
        StoreIdentity(*this, *doc);
    }
    identified = identified && ReadVersion(0) && ReadFirmwareRevision() && ReadLongParameter() && ReadDirectory();
    doc->m_Root.MakeDirectory(CString::FromId(IDS_INSTRUMENT_FILES));
    reading.Window().SetGlobalRange(static_cast<int>(m_category0Numbers.GetSize() + m_category1Numbers.GetSize() + 2));
    reading.Window().StepGlobal();
    // The read is whole only when the meter answered and every folder was read whole: the first
    // step that was not ends it (its reader has said what failed).
    int read = identified ? 1 : 0;
    for (size_t f = 0; read && f < kPlanFolders; ++f) read = MakeFolder(*this, doc->m_Root, kFolders[f]);
    return read;
}

int CInstrument_KELVO2::ReadPlansAndLoggers(CPlan_Memory* root) {
    if (!root) return 0;
    CReadingWindow reading(*this);
    int read = 1;
    {
        CWaitCursor cursor;
        reading.Window().SetGlobalRange(
            static_cast<int>(m_category0Numbers.GetSize() + m_category1Numbers.GetSize() +
                             2 * m_category2Numbers.GetSize() + m_category5Numbers.GetSize() +
                             m_category4Numbers.GetSize() + m_category3Numbers.GetSize() + 1) +
            1);
        reading.Window().StepGlobal();
        root->MakeDirectory(CString::FromId(IDS_INSTRUMENT_FILES));
        for (const FolderRow& folder : kFolders) {
            read = MakeFolder(*this, *root, folder);
            if (!read) break;
        }
    }
    if (read) GetPrintHeader(m_strPrintTitleLine, m_strPrintModelLine);
    return read;
}
