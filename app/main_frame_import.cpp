// The main frame's import command (2786): files that meters and other installations made,
// brought in without a meter. The first chosen file's ending decides what they are: ".bin"
// loggers, the ".xzv" satellite channel list of model 4, or XML (".mem2" memory plans, ".chn2"
// loggers, and any other ending read as XML). Every file is read and checked whole before
// anything changes, so a broken or hostile file leaves the program as it was: the current
// model, the link, the instrument's directory answer, the import index, the memory document,
// the default memory name and version, and the instrument file tree.
#include <algorithm>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/export_folder.h"
#include "app/main_frame.h"
#include "link/datfile_entry.h"
#include "link/import_document.h"
#include "link/import_pieces.h"
#include "link/instrument.h"
#include "link/model_table.h"
#include "link/plan_model.h"
#include "plan/app_state.h"
#include "plan/directory_special.h"
#include "plan/instrument_file_tree.h"
#include "plan/memory_doc.h"
#include "plan/plan_memory.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/ui/file_dialog.h"

namespace {

enum : UINT {
    IDS_END_OF_LIST = 21711,
    IDS_TWO_MEMORY_FILES = 21737,
    IDS_XZV_IMPORT_FAILED = 21777,
    IDS_XZV_READ_FAILED = 21778,
    IDS_INVALID_FILE_FORMAT = 22264,
    IDS_TOO_MANY_IMPORT_FILES = 61140,
};

constexpr DWORD kImportFlags =
    OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST | OFN_EXPLORER;
constexpr char kImportFilter[] =
    "Log2 Files (*.chn2)|*.chn2|Mem2 Files (*.mem2)|*.mem2|Xzv7 Chn Files (*.xzv)|*.xzv|Bin Files (*.bin)|*.bin||";
constexpr size_t kMaxImportFiles = 100;

// The satellite channel list file: a signed entry count, the entries, the two presentation texts.
constexpr int kSatelliteListModel = 4;
constexpr int kMaxSatelliteEntries = 95;
constexpr int kSatelliteEntryBytes = 12;
constexpr int kPresentationText1Bytes = 12;
constexpr int kPresentationText2Bytes = 16;

// The models whose loggers the ".chn2" import takes.
constexpr int kLoggerFileModels[] = {46, 48};

CAppState& State() { return *GetAppState(); }

// Exactly count bytes from the file; FALSE when it ends (or fails) first.
BOOL ReadExactly(CFile& file, BYTE* buffer, int count) {
    int done = 0;
    try {
        while (done < count) {
            const UINT got = file.Read(buffer + done, static_cast<UINT>(count - done));
            if (got == 0) return FALSE;
            done += static_cast<int>(got);
        }
    } catch (const CFileException&) {
        return FALSE;
    }
    return TRUE;
}

// "Invalid file format", with the file and what is wrong with it.
void ShowInvalidFileFormat(const CString& path, const char* fault) {
    CString text = CString::FromId(IDS_INVALID_FILE_FORMAT);
    text.AppendFormat("\n%s: %s.", path.GetString(), fault);
    AfxMessageBox(text, MB_OK | MB_ICONERROR);
}

constexpr char kNotAMeterFile[] =
    "it does not hold the parts of a meter's memory or logger file (it is cut, zero-filled, damaged or "
    "another kind of file)";


// ---- Plans of a memory file that its import leaves out ----

// A plan is found in the file by its place among the plans of its kind, and the place is
// counted in one byte: a kind's plans after the 256th cannot be read.
constexpr size_t kPlacesOfOneKind = 256;
// What a meter keeps, as its memory reads show it: standard plans 0 to 99 (taken from a memory
// file in the order of their numbers), memory plans numbered 0 to 99.
constexpr size_t kKeptStandardPlans = 100;
constexpr BYTE kFirstMemoryPlanNotTaken = 100;

enum class LeftOutWhy { kFileLimit, kModelCapacity, kNotRead };

struct PlanKind {
    BYTE type;
    const char* plural;
    bool (*lists)(const CPlan_Memory&);
};
template <class Folder>
bool Lists(const CPlan_Memory& node) {
    return dynamic_cast<const Folder*>(&node) != nullptr;
}
constexpr PlanKind kPlanKinds[] = {
    {.type = 1, .plural = "standard plans", .lists = Lists<CDirectory_Master>},
    {.type = 2, .plural = "memory plans", .lists = Lists<CDirectory_Custom>},
};

const PlanKind* KindOf(BYTE type) {
    for (const PlanKind& kind : kPlanKinds)
        if (kind.type == type) return &kind;
    return nullptr;
}

// The first folder below node that lists the kind's plans.
const CPlan_Memory* ListingFolder(const CPlan_Memory& node, const PlanKind& kind) {
    if (kind.lists(node)) return &node;
    for (INT_PTR i = 0; node.IsDirectory() && i < node.GetCount(); ++i)
        if (const CPlan_Memory* found = ListingFolder(*node.GetAt(i), kind)) return found;
    return nullptr;
}

// An element as the user knows it: its name, else its kind and number.
CString PlanName(const ImportDataFile& element) {
    if (!element.name.IsEmpty()) return element.name;
    CString name;
    name.Format("number %d", element.number);
    return name;
}

struct LeftOutPlans {
    size_t plans = 0;  // the file's plans of every kind
    std::map<std::pair<LeftOutWhy, BYTE>, std::vector<CString>> names;
    bool Any() const { return !names.empty(); }
};

// The plans of the file past the 256th of their kind; the others, in file order.
LeftOutPlans PlansPastTheFilesLimit(const std::vector<ImportDataFile>& elements,
                                    std::vector<ImportDataFile>& readable) {
    LeftOutPlans leftOut;
    std::map<BYTE, size_t> places;
    for (const ImportDataFile& element : elements) {
        if (KindOf(element.type) == nullptr) {
            readable.push_back(element);
            continue;
        }
        ++leftOut.plans;
        if (places[element.type]++ < kPlacesOfOneKind)
            readable.push_back(element);
        else
            leftOut.names[{LeftOutWhy::kFileLimit, element.type}].push_back(PlanName(element));
    }
    return leftOut;
}

// The readable plans that the document does not list, each under its reason.
void PlansTheDocumentLacks(const std::vector<ImportDataFile>& readable, const CMemoryDoc& doc,
                           LeftOutPlans& leftOut) {
    for (const PlanKind& kind : kPlanKinds) {
        std::multiset<CString> listed;
        const CPlan_Memory* folder = ListingFolder(doc.m_Root, kind);
        for (INT_PTR i = 0; folder != nullptr && i < folder->GetCount(); ++i) listed.insert(folder->GetAt(i)->GetName());
        const size_t kept = listed.size();
        for (const ImportDataFile& element : readable) {
            if (element.type != kind.type) continue;
            if (auto at = listed.find(element.name); at != listed.end()) {
                listed.erase(at);
                continue;
            }
            const bool beyondCapacity = kind.type == 1 ? kept == kKeptStandardPlans
                                                       : element.number >= kFirstMemoryPlanNotTaken;
            leftOut.names[{beyondCapacity ? LeftOutWhy::kModelCapacity : LeftOutWhy::kNotRead, kind.type}].push_back(
                PlanName(element));
        }
    }
}

// One message: how many plans are left out, then for each reason and kind why, and their names.
CString LeftOutText(const LeftOutPlans& leftOut, const CString& path, const CString& model) {
    size_t count = 0;
    for (const auto& [key, names] : leftOut.names) count += names.size();
    CString text;
    text.Format("Not every plan of %s was imported: %d of its %d plans are left out.", ImportedFileName(path).GetString(),
                static_cast<int>(count), static_cast<int>(leftOut.plans));
    for (const auto& [key, names] : leftOut.names) {
        const auto [why, type] = key;
        const char* plural = KindOf(type)->plural;
        CString reason;
        switch (why) {
        case LeftOutWhy::kFileLimit:
            reason.Format("The file's limit: a memory file's plans of one kind are found by their place, which counts "
                          "to 256 only. These %s come after the 256th",
                          plural);
            break;
        case LeftOutWhy::kModelCapacity:
            if (type == 1)
                reason.Format("The %s's capacity: it keeps 100 standard plans. These come after the first 100 in "
                              "the order of their numbers",
                              model.GetString());
            else
                reason.Format("The %s's capacity: it takes memory plans numbered 0 to 99 from a memory file. These "
                              "are numbered 100 or above",
                              model.GetString());
            break;
        case LeftOutWhy::kNotRead: reason.Format("These %s could not be read from the file", plural); break;
        }
        CString list;
        for (const CString& name : names) list += (list.IsEmpty() ? "" : ", ") + name;
        text.AppendFormat("\n\n%s (%d): %s.", reason.GetString(), static_cast<int>(names.size()), list.GetString());
    }
    return text;
}

}  // namespace

void CMainFrame::OnImport() {
    CFileDialog dialog(TRUE, nullptr, "", kImportFlags, kImportFilter, this);
    if (dialog.DoModal() != IDOK) return;
    std::vector<CString> paths;
    for (POSITION pos = dialog.GetStartPosition(); pos != nullptr;) paths.push_back(dialog.GetNextPathName(pos));
    if (paths.empty()) return;
    if (paths.size() > kMaxImportFiles) {
        AfxMessageBox(IDS_TOO_MANY_IMPORT_FILES, MB_OK);
        return;
    }

    // The first path decides, by its exact ending.
    const CString& first = paths.front();
    if (first.Right(3) == "bin") {
        ImportBinaryLoggerFiles(paths.data(), static_cast<int>(paths.size()));
    } else if (first.Right(3) == "xzv") {
        ImportSatelliteList(first);
    } else {
        const CString kind = first.Right(4);
        ImportXmlFiles(paths, kind == "mem2", kind == "chn2");
    }
}

void CMainFrame::OnUpdateImport(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

void CMainFrame::ImportSatelliteList(const CString& path) {
    CFile file;
    CFileException error;
    // Named with what happened: a folder or a pipe is no list that failed to open.
    if (!file.Open(path, CFile::modeRead | CFile::typeBinary, &error)) {
        AfxMessageBox(ImportFileNotOpened(path, error), MB_OK | MB_ICONERROR);
        return;
    }
    // The whole file is read, and its count checked, before model 4 is made current.
    BYTE count = 0;
    BOOL read = ReadExactly(file, &count, 1);
    const int entries = static_cast<int8_t>(count);
    read = read && entries >= 0 && entries <= kMaxSatelliteEntries;
    std::vector<BYTE> programmes(static_cast<size_t>(std::max(entries, 0) * kSatelliteEntryBytes));
    BYTE text1[kPresentationText1Bytes] = {};
    BYTE text2[kPresentationText2Bytes] = {};
    read = read && ReadExactly(file, programmes.data(), static_cast<int>(programmes.size())) &&
           ReadExactly(file, text1, kPresentationText1Bytes) && ReadExactly(file, text2, kPresentationText2Bytes);
    file.Abort();
    if (!read) {
        AfxMessageBox(IDS_XZV_READ_FAILED, MB_OK);
        return;
    }

    CAppState& app = State();
    // The list becomes the file tree only when it was imported: every failure keeps the old tree.
    auto root = std::make_unique<CPlan_Memory>();
    const PlanModelChange change = MakePlanModelCurrent(app, kSatelliteListModel);
    if (change == PlanModelChange::kDeclined) return;
    if (change != PlanModelChange::kCurrent ||
        !app.m_pInstrument->ImportChannelSatellite(root.get(), programmes.data(), static_cast<int>(programmes.size()),
                                                   text1, kPresentationText1Bytes, text2, kPresentationText2Bytes,
                                                   ImportedFileName(path))) {
        AfxMessageBox(IDS_XZV_IMPORT_FAILED, MB_OK);
        return;
    }
    if (root->GetCount() == 0) {
        AfxMessageBox(IDS_END_OF_LIST, MB_OK);
        return;
    }
    if (!CPlan_Memory::IsProgram(root->GetAt(0))) return;
    ReplaceInstrumentFileTree(app, root.release());
    OpenReadProgram();
}

void CMainFrame::ImportXmlFiles(const std::vector<CString>& paths, BOOL memoryFile, BOOL loggerFiles) {
    CAppState& app = State();
    // One memory document at a time, a read one too.
    if (memoryFile && (app.m_bMemoryFileOpen || m_pMemoryView != nullptr || paths.size() > 1)) {
        AfxMessageBox(IDS_TWO_MEMORY_FILES, MB_OK);
        return;
    }

    std::vector<ImportPieces> files(paths.size());
    std::string bytes;
    for (size_t i = 0; i < paths.size(); ++i) {
        CString problem;
        // A file that cannot be read says so; "Invalid file format" is for what its bytes hold.
        if (!LoadImportFile(paths[i], bytes, &problem)) {
            AfxMessageBox(problem, MB_OK | MB_ICONERROR);
            return;
        }
        if (!ReadImportPieces(bytes, memoryFile, files[i], loggerFiles)) {
            ShowInvalidFileFormat(paths[i], kNotAMeterFile);
            return;
        }
    }
    // The last file's model decodes them all.
    const int model = ImportModelCode(files.back().instrument);
    if (model == 0) {
        ShowInvalidFileFormat(paths.back(), "it names no meter model that KAVLO knows");
        return;
    }
    if (loggerFiles && std::ranges::find(kLoggerFileModels, model) == std::end(kLoggerFileModels)) {
        ShowInvalidFileFormat(paths.back(), "the meter model it names keeps no loggers");
        return;
    }
    const PlanModelChange change = MakePlanModelCurrent(app, model);
    if (change == PlanModelChange::kDeclined) return;
    if (change != PlanModelChange::kCurrent) {
        ShowInvalidFileFormat(paths.back(), "KAVLO cannot work with the meter model it names");
        return;
    }

    // The index: each file's model (the files that name one), then every file's (type,
    // number) pairs, which also become the instrument's own directory.
    CInstrument& instrument = *app.m_pInstrument;
    app.m_ImportBuffer.RemoveAll();
    for (const ImportPieces& file : files)
        if (const int code = ImportModelCode(file.instrument)) app.m_ImportBuffer.Add(static_cast<BYTE>(code));
    instrument.m_directoryAnswer.RemoveAll();
    for (const ImportPieces& file : files)
        for (const ImportDataFile& element : file.dataFiles)
            for (BYTE value : {element.type, element.number}) app.m_ImportBuffer.Add(value);
    // A memory file's plans that cannot be read are not offered to the readers, so that none
    // of them stands in for another; the instrument reads the rest as its own directory.
    std::vector<ImportDataFile> readable;
    LeftOutPlans leftOut;
    for (const ImportPieces& file : files) {
        if (memoryFile)
            leftOut = PlansPastTheFilesLimit(file.dataFiles, readable);
        else
            readable.insert(readable.end(), file.dataFiles.begin(), file.dataFiles.end());
    }
    for (const ImportDataFile& element : readable)
        for (BYTE value : {element.type, element.number}) instrument.m_directoryAnswer.Add(value);
    // The instrument's readers load the elements from the file named here, from the bytes
    // checked above (the last file's), not read again.
    app.m_strMemoryFileName = paths.back();
    {
        const CDatFileReads checkedBytes(paths.back(), std::move(bytes));
        if (memoryFile)
            OpenMemoryDocForImport();
        else if (loggerFiles)
            ImportLoggerFiles(paths.data(), static_cast<int>(paths.size()));
    }

    // Every plan the memory plan does not list is named, with why.
    if (const CMemoryDoc* doc = m_pMemoryView ? dynamic_cast<CMemoryDoc*>(m_pMemoryView->GetDocument()) : nullptr;
        memoryFile && doc != nullptr) {
        PlansTheDocumentLacks(readable, *doc, leftOut);
        if (leftOut.Any()) AfxMessageBox(LeftOutText(leftOut, paths.back(), ModelDisplayName(model)), MB_OK | MB_ICONWARNING);
    }

    app.m_strMemoryFileName.Empty();
    app.m_byMemoryVersion = 0;
    if (!memoryFile) return;
    // The file's name is shown and proposed, never used as a path.
    app.m_strMemoryFileName = MakeFileNameSafe(files.front().fileName);
    app.m_byMemoryVersion = files.front().version;
    if (m_pMemoryView != nullptr) app.m_bMemoryFileOpen = 1;
}
