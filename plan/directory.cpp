/*
 * Manages a folder of channel records as two views of the same children: the child list, and a
 * position table indexed by each record's file number, with a parallel array of erase marks. The
 * table only points at records and is rebuilt from the children after loading or inserting. New
 * records are chosen by model and type code, filled through an archive copy and then inserted.
 * Transfers walk the child list; writing to the instrument then erases marked positions and plans
 * the folder does not list, so positions and marks must be right before a download.
 */
#include "plan/directory.h"

#include <algorithm>
#include <memory>
#include <span>
#include <vector>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/model_ranges.h"
#include "plan/program.h"
#include "plan/propriety_directory.h"
#include "platform/base/archive.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/ui/progress_dlg.h"

IMPLEMENT_SERIAL(CDirectory, CObject, 2)

namespace {

constexpr UINT kIdDirectoryFull = 21740;
constexpr UINT kIdUnsupportedFile = 21741;
constexpr UINT kIdEmptyDirectory = 21247;
constexpr UINT kIdDownloadAborted = 21265;

constexpr int kMaxNameLength = 17;
const char kCustomizeName[] = "Customize";
// On these models DownloadDirectory sends a record named Customize through DownloadCustomized.
constexpr int kCustomizedModels[] = {39, 46, 48};

// The model whose memory keeps four image plans, one per plan kind.
constexpr int kImagePlanModel = 10;
constexpr int kImagePlanCount = 4;

// Null for a subfolder, which is how the loops below tell records from folders.
CProgram* AsRecord(CPlan_Memory* node) { return dynamic_cast<CProgram*>(node); }

// ---- Record class by model and type code --------------------------------------------------

enum class Make { freeSlot, imagePlan, typeCode };
// The type code counts only with Make::typeCode; the other two ways carry 0.
struct Choice {
    Make make;
    BYTE typeCode;
};
constexpr Choice kSlot{Make::freeSlot, 0};
constexpr Choice kImage{Make::imagePlan, 0};
constexpr Choice Class(BYTE typeCode) { return {Make::typeCode, typeCode}; }

constexpr BYTE kPlanKELVO = 17;
constexpr BYTE kCustomZX = 21;
constexpr BYTE kCustomZW = 23;
constexpr BYTE kCustomZXW = 25;
constexpr BYTE kCustomK7 = 27;
constexpr BYTE kCustomZV32Y = 30;
constexpr BYTE kCustomZV38 = 32;

constexpr ModelRange kModels10[] = {{10, 10}};
constexpr ModelRange kModelsKELVO[] = {{11, 12}, {25, 25}};
constexpr ModelRange kModelsZX[] = {{18, 18}, {26, 27}, {57, 57}, {61, 61}, {1000, 1000}};
constexpr ModelRange kModelsZW[] = {{19, 19}, {23, 23}};
constexpr ModelRange kModelsZXW[] = {{20, 21}, {24, 24}, {45, 45}};
constexpr ModelRange kModelsZV32Y[] = {{28, 28}, {31, 35}, {38, 38}, {40, 41}, {47, 47}, {50, 54}, {60, 60}};
constexpr ModelRange kModelsZV38[] = {{37, 37}, {42, 44}, {49, 49}, {55, 55}, {58, 59}, {62, 65}, {67, 73},
                                      {75, 75}, {78, 81}, {83, 105}, {1001, 1001}};
constexpr ModelRange kModelsK7[] = {{22, 22}, {30, 30}, {36, 36}, {39, 39}, {46, 46}, {48, 48}, {56, 56},
                                    {66, 66}, {74, 74}, {76, 77}, {82, 82}};

// One row per group of models, with the choice made by the type of the source record. For model 19
// a source of type 11 or 29 keeps its type, and any other becomes type 23.
struct CreateRow {
    std::span<const ModelRange> models;
    Choice forStd;     // source type 11
    Choice forStdNew;  // source type 29
    Choice forOther;
};

const CreateRow kCreateRows[] = {
    {kModels10, kSlot, kImage, kImage},
    {kModelsKELVO, kSlot, Class(kPlanKELVO), Class(kPlanKELVO)},
    {kModelsZX, Class(kCustomZX), Class(kCustomZX), Class(kCustomZX)},
    {kModelsZW, Class(kTypeTerStd), Class(kTypeTerStdNew), Class(kCustomZW)},
    {kModelsZXW, Class(kTypeTerStd), Class(kTypeTerStdNew), Class(kCustomZXW)},
    {kModelsZV32Y, Class(kTypeTerStd), Class(kTypeTerStdNew), Class(kCustomZV32Y)},
    {kModelsZV38, Class(kTypeTerStd), Class(kTypeTerStdNew), Class(kCustomZV38)},
    {kModelsK7, Class(kTypeTerStd), Class(kTypeTerStdNew), Class(kCustomK7)},
};
// Used when no row above holds the model. Its model list stays empty because it is never searched.
constexpr CreateRow kCreateOtherModels = {{}, kSlot, kSlot, Class(kCustomZW)};

// The first row that holds the model wins, so a model belongs in one row only. Model 12 with
// source type 29 gives a record of type 17; with source type 11 it gives whatever free slot the
// folder offers.
Choice ChooseRecord(int model, int typeCode) {
    const CreateRow* row = &kCreateOtherModels;
    for (const CreateRow& candidate : kCreateRows)
        if (InRanges(candidate.models, model)) {
            row = &candidate;
            break;
        }
    if (typeCode == kTypeTerStd) return row->forStd;
    if (typeCode == kTypeTerStdNew) return row->forStdNew;
    return row->forOther;
}

// The image plans by plan kind (the file number).
struct ImagePlanRow {
    BYTE typeCode;
    const char* name;
};
// The index is the plan kind, so the order is part of the meaning: kind 2 creates a record of type
// 12 named "SAT analog Plan".
const ImagePlanRow kImagePlans[kImagePlanCount] = {
    {9, "TV analog Plan"},
    {10, "TV digital Plan"},
    {12, "SAT analog Plan"},
    {7, "SAT digital Plan"},
};

// The text's last occurrence of the old number (from its second character on) and everything
// after it become the new number; a text without it stays as it is.
CString Renumbered(const CString& text, int oldNumber, int newNumber) {
    // With old number 3 and new number 12, "File 3 (3)" becomes "File 3 (12": the last 3 is at
    // index 8, the eight characters before it stay and the closing bracket goes.
    CString oldText, newText;
    oldText.Format("%d", oldNumber);
    newText.Format("%d", newNumber);
    int last = -1;
    for (int at = text.Find(oldText, 1); at >= 0; at = text.Find(oldText, at + 1)) last = at;
    if (last < 0) return text;
    return text.Left(last) + newText;
}

void ShowWarning(UINT id) { AfxMessageBox(id, MB_OK | MB_ICONWARNING); }

}  // namespace

CDirectory::CDirectory(CString name) {
    BecomeDirectory();
    m_strName = name;
}

// The records in the table are not deleted through it, because it only points at them.
CDirectory::~CDirectory() {
    delete m_pPropriety;
    m_pPropriety = nullptr;
    m_positions.RemoveAll();
    m_eraseMarks.RemoveAll();
}

// ---- Helpers --------------------------------------------------------------------------------

CInstrument* CDirectory::CurrentInstrument() {
    // Null both before a state exists and while no instrument is set; the downloads then skip
    // their erase passes.
    CAppState* app = GetAppState();
    return app ? app->m_pInstrument : nullptr;
}

void CDirectory::ShowDownloadAborted(CProgram* record) {
    AfxMessageBox(record->GetName() + CString::FromId(kIdDownloadAborted), MB_OK | MB_ICONERROR);
}

void CDirectory::StepInstrumentProgress() {
    CInstrument* instrument = CurrentInstrument();
    if (instrument && instrument->m_pProgress) instrument->m_pProgress->StepGlobal();
}

// A position outside the table reads as an empty one, so callers may pass the -1 of a full folder.
// PlaceAt stores the pointers as CProgram*, which makes the cast back exact.
CProgram* CDirectory::GetAtPosition(INT_PTR position) const {
    if (position < 0 || position >= m_positions.GetSize()) return nullptr;
    return static_cast<CProgram*>(m_positions.GetAt(position));
}

// A mark of 1 asks the next download to erase that position in the instrument.
BYTE CDirectory::GetEraseMark(INT_PTR position) const {
    if (position < 0 || position >= m_eraseMarks.GetSize()) return 0;
    return m_eraseMarks.GetAt(position);
}

// Positions outside the table are ignored, so CreateItem can clear a mark without checking the
// range first.
void CDirectory::SetEraseMark(INT_PTR position, BYTE mark) {
    if (position < 0 || position >= m_eraseMarks.GetSize()) return;
    m_eraseMarks.SetAt(position, mark);
}

// Changes the table alone: the record's file number and the record that stood here before are the
// caller's business.
void CDirectory::PlaceAt(INT_PTR position, CProgram* record) {
    if (position < 0 || position >= m_positions.GetSize()) return;
    m_positions.SetAt(position, record);
}

// The propriety's number of positions rules; only when it is missing or 0 does the number of
// children stand in for it.
int CDirectory::CountPositions() const {
    int n = m_pPropriety ? m_pPropriety->GetPositions() : 0;
    if (n == 0) n = static_cast<int>(GetCount());
    return n;
}

void CDirectory::ResetPositions(INT_PTR count) {
    // Emptied first, since resizing alone would keep the old pointers of the positions that
    // remain.
    m_positions.RemoveAll();
    m_positions.SetSize(count);
    // The marks follow the table's size; marks of positions that remain are kept.
    if (m_eraseMarks.GetSize() != count) m_eraseMarks.SetSize(count);
}

// One byte per position, 1 where a record stands. The erase of unlisted plans takes this list as
// what must stay.
CByteArray CDirectory::OccupiedList() const {
    CByteArray list;
    list.SetSize(m_positions.GetSize());
    for (INT_PTR i = 0; i < m_positions.GetSize(); ++i) list.SetAt(i, GetAtPosition(i) ? 1 : 0);
    for (INT_PTR i = 0; i < GetCount(); ++i) {
        CProgram* record = AsRecord(GetAt(i));
        CPropriety* propriety = record ? record->GetPropriety() : nullptr;
        if (!propriety) continue;
        const INT_PTR file = propriety->GetFileNumber();
        // Positions inside the table were settled by the first loop. A child beyond it makes the
        // list grow: with 3 positions and a record of file number 5 the list becomes 6 long, with
        // entry 5 set.
        if (file < m_positions.GetSize()) continue;
        if (file >= list.GetSize()) list.SetSize(file + 1);
        list.SetAt(file, 1);
    }
    return list;
}

void CDirectory::DeleteAllChildren() {
    // The table goes first, because its pointers would dangle once the children are deleted.
    m_positions.RemoveAll();
    m_eraseMarks.RemoveAll();
    CObArray* list = GetChildList();
    if (!list) return;
    std::vector<CObject*> children;
    // The swap leaves the child list empty before the first delete, so code that runs during a
    // child's destruction cannot meet an already deleted entry.
    children.swap(list->vec());
    for (CObject* child : children) delete child;
}

// ---- Archive --------------------------------------------------------------------------------

void CDirectory::Serialize(CArchive& ar) {
    // The archive order is base data, propriety flag, text, then the propriety if the flag is 1.
    // Loading below must read the same order.
    CPlan_Memory::Serialize(ar);
    if (ar.IsStoring()) {
        // Taken afresh from the pointer, so the flag in the archive agrees with whether a
        // propriety follows.
        m_bHasPropriety = m_pPropriety ? 1 : 0;
        ar << m_bHasPropriety << m_strText;
        if (m_pPropriety) m_pPropriety->Serialize(ar);
        return;
    }
    int hasPropriety = 0;
    ar >> hasPropriety >> m_strText;
    delete m_pPropriety;
    m_pPropriety = nullptr;
    // A flag other than 1 means no propriety, and none is read from the archive.
    m_bHasPropriety = hasPropriety == 1 ? 1 : 0;
    // The children were replaced: nothing of the old table may survive.
    ResetPositions(0);
    if (m_bHasPropriety) {
        m_pPropriety = new CPropriety_Directory;
        // Must be read before the rebuild below, which takes the number of positions from it.
        m_pPropriety->Serialize(ar);
    }
    RebuildPositions();
    // A loaded folder starts with one mark per position and no erase pending.
    m_eraseMarks.RemoveAll();
    m_eraseMarks.SetSize(m_positions.GetSize());
}

// ---- Positions ------------------------------------------------------------------------------

int CDirectory::RebuildPositions() {
    // Derives the table from the children: each record goes to the index of its file number. A
    // record without a propriety, or with a number past the last position, gets no place, and of
    // two with the same number the later child wins. Answers 0 for a node that is no directory or
    // has no positions.
    if (!IsDirectory()) return 0;
    int n = CountPositions();
    if (n == 0) {
        ResetPositions(0);
        return 0;
    }
    ResetPositions(n);
    for (INT_PTR i = 0; i < GetCount(); ++i) {
        CProgram* record = AsRecord(GetAt(i));
        if (!record || !record->GetPropriety()) continue;
        int f = record->GetPropriety()->GetFileNumber();
        if (f < n) PlaceAt(f, record);
    }
    return 1;
}

// Takes ownership of the propriety; passing the one already held does not delete it. The table
// comes out sized but empty, with all marks cleared, so the children have no position until
// RebuildPositions runs.
int CDirectory::SetProperties(CPropriety_Directory* propriety) {
    if (propriety != m_pPropriety) delete m_pPropriety;
    m_pPropriety = propriety;
    m_bHasPropriety = propriety ? 1 : 0;
    int n = propriety ? propriety->GetPositions() : 0;
    m_positions.RemoveAll();
    m_positions.SetSize(n);
    m_eraseMarks.RemoveAll();
    m_eraseMarks.SetSize(n);
    return n;
}

// Finds the n-th occupied position, counted from 0 over the gaps: with records at positions 0 and
// 2, n = 1 gives the one at position 2. A refused n leaves the caller's record untouched.
int CDirectory::GetOccupied(int n, CProgram*& record) {
    if (n < 0 || n > m_positions.GetSize()) return 0;
    record = nullptr;
    int before = 0;
    for (INT_PTR i = 0; i < m_positions.GetSize(); ++i) {
        record = GetAtPosition(i);
        if (!record) continue;
        if (before == n) return 1;
        ++before;
    }
    return 1;
}

// A position whose record is marked for erase counts as free, because GetFreeSlot can reuse it: 5
// positions with 3 records, one of them marked, give 3.
int CDirectory::GetFreeCount() {
    int live = 0;
    for (INT_PTR i = 0; i < m_positions.GetSize(); ++i) {
        CProgram* record = GetAtPosition(i);
        if (record && !record->IsMarkedForErase()) ++live;
    }
    return static_cast<int>(m_positions.GetSize()) - live;
}

// Prefers an empty position and returns a new record for it, which the caller owns and must insert
// or delete. Otherwise it returns the first erase-marked record, which still belongs to the
// folder. Callers tell the two apart by comparing the result with GetAtPosition(position). A full
// folder gives null and position -1.
CProgram* CDirectory::GetFreeSlot(int& position) {
    position = -1;
    for (INT_PTR i = 0; i < m_positions.GetSize(); ++i)
        if (!GetAtPosition(i)) {
            position = static_cast<int>(i);
            return NewEmptyItem();
        }
    // No position is empty once the first loop has ended, so the record can be used without a null
    // check.
    for (INT_PTR i = 0; i < m_positions.GetSize(); ++i)
        if (GetAtPosition(i)->IsMarkedForErase()) {
            position = static_cast<int>(i);
            return GetAtPosition(i);
        }
    return nullptr;
}

CProgram* CDirectory::NewEmptyItem() { return CreateChannelRecord(kTypeTerStd); }

// The model plays no part in this answer: only the two standard plan types pass, and CreateItem
// refuses a source that does not.
int CDirectory::AcceptsType(int typeCode, int modelCode) { return IsStandardPlanType(typeCode) ? 1 : 0; }

// Swaps with the record at the new position, if there is one, and gives that record the old file
// number. The moved record's own file number is left to the caller, and RebuildPositions goes by
// that number.
void CDirectory::MoveItem(BYTE newPosition, BYTE oldPosition) {
    CProgram* moved = GetAtPosition(oldPosition);
    if (!moved || newPosition == oldPosition || newPosition >= m_positions.GetSize()) return;
    if (CProgram* holder = GetAtPosition(newPosition)) {
        if (holder->GetPropriety()) holder->GetPropriety()->SetFileNumber(oldPosition);
        PlaceAt(oldPosition, holder);
    } else {
        PlaceAt(oldPosition, nullptr);
        // Nothing took the old position, so the next download has to erase it in the instrument.
        SetEraseMark(oldPosition, 1);
    }
    PlaceAt(newPosition, moved);
    // A mark left here would erase the moved record right after it was written.
    SetEraseMark(newPosition, 0);
}

// Appends 2, 3 and so on until no live record in the table has the name. After each change the
// search starts again from the first position, since the new name may clash with one already
// passed: "Plan" beside "Plan" and "Plan2" ends as "Plan3". The suffix only counts up, so no name
// is tried twice with the same number.
int CDirectory::MakeUniqueName(CProgram* record) {
    if (!record) return 1;
    CString name = record->GetName();
    const int length = name.GetLength();
    int k = 2;
    bool clash = true;
    while (clash) {
        clash = false;
        for (INT_PTR i = 0; i < m_positions.GetSize(); ++i) {
            CProgram* other = GetAtPosition(i);
            // The record itself may already sit in the table; it is no clash with itself.
            if (!other || other == record || other->IsMarkedForErase() || other->GetName() != name) continue;
            CString suffix;
            suffix.Format("%d", k++);
            // Cuts the original name just enough for the suffix to fit in 17 characters: a name of
            // 17 keeps 16 before "2" and 15 before "10". The original length is used so that
            // suffixes replace one another and do not pile up.
            const int keep = length + suffix.GetLength() <= kMaxNameLength
                                 ? length
                                 : std::max(0, kMaxNameLength - suffix.GetLength());
            name = name.Left(keep) + suffix;
            record->SetName(name);
            if (record->GetPropriety()) record->GetPropriety()->SetName(name);
            clash = true;
            break;
        }
    }
    return 1;
}

// ---- Record copy and creation ---------------------------------------------------------------

int CDirectory::CopyItemThroughArchive(CProgram* destination, CProgram* source) {
    return CopyRecordThroughArchive(destination, source);
}

// Copies a source record into a position of this folder. The checks and the archive copy come
// before any change to the child list, so a refusal there inserts nothing. Every failure but a
// null source and a failed insertion shows a warning. On success the answer is that of
// RebuildPositions.
int CDirectory::CreateItem(CProgram* source, int modelCode) {
    if (!source) return 0;
    if (GetFreeCount() == 0) {
        ShowWarning(kIdDirectoryFull);
        return 0;
    }
    if (!AcceptsType(source->GetTypeCode(), modelCode)) {
        ShowWarning(kIdUnsupportedFile);
        return 0;
    }

    const Choice choice = ChooseRecord(modelCode, source->GetTypeCode());
    const bool imagePlan = choice.make == Make::imagePlan;
    CProgram* record = nullptr;    // receives the copy
    bool created = false;          // record is new and ours until it is inserted
    CProgram* replaced = nullptr;  // an erase-marked record that a record of another class replaces
    const char* fixedName = nullptr;
    int position = -1;

    // An image plan has no free choice of position: the source's file number is its kind and its
    // place. A record already there is filled again in place, and only an empty place gets a new
    // record with the fixed name.
    if (imagePlan) {
        CPropriety* propriety = source->GetPropriety();
        const int kind = propriety ? propriety->GetFileNumber() : -1;
        if (kind < 0 || kind >= kImagePlanCount) {
            // Only the four plan kinds have an image in the instrument.
            ShowWarning(kIdUnsupportedFile);
            return 0;
        }
        position = kind;
        record = GetAtPosition(kind);
        if (!record) {
            record = CreateChannelRecord(kImagePlans[kind].typeCode);
            created = record != nullptr;
            fixedName = kImagePlans[kind].name;
        }
    } else {
        CProgram* slot = GetFreeSlot(position);
        CProgram* existing = GetAtPosition(position);
        if (choice.make == Make::freeSlot) {
            record = slot;
            // A slot that is not the record in the table was newly made, so it must be inserted on
            // success and deleted on failure.
            created = slot && slot != existing;
        } else if (position >= 0) {
            // A new empty slot is not needed, as a record of the chosen class takes its place. An
            // erase-marked record is still in the folder and is only remembered as the one to
            // replace.
            if (slot != existing) delete slot;
            record = CreateChannelRecord(choice.typeCode);
            created = record != nullptr;
            replaced = existing;
        }
    }
    if (!record) {
        ShowWarning(kIdDirectoryFull);
        return 0;
    }

    if (!CopyItemThroughArchive(record, source)) {
        // The forms of the two classes do not agree: nothing is inserted.
        if (created) delete record;
        ShowWarning(kIdUnsupportedFile);
        return 0;
    }

    if (CPropriety* propriety = record->GetPropriety()) {
        // The copy still carries the source's file number, so read it before it is overwritten.
        // File numbers count from 0 and the text from 1: a source with number 4 placed at position
        // 6 has the 5 in its text turned into 7.
        const int oldNumber = imagePlan ? propriety->GetFileNumber() : propriety->GetFileNumber() + 1;
        if (!imagePlan) propriety->SetFileNumber(static_cast<BYTE>(position));
        propriety->SetText(Renumbered(propriety->GetText(), oldNumber, position + 1));
    }
    // Runs once the number is set and before insertion; records marked for erase, such as the one
    // being replaced, do not count as clashes.
    if (!imagePlan) MakeUniqueName(record);

    if (created) {
        CObArray* children = GetChildList();
        // The old record leaves the list before the new one enters, but is deleted only after the
        // insertion succeeded, so that a failure can put it back.
        if (replaced && children) {
            auto& list = children->vec();
            list.erase(std::remove(list.begin(), list.end(), replaced), list.end());
            PlaceAt(position, nullptr);
        }
        if (!InsertChild(fixedName ? CString(fixedName) : record->GetName(), record)) {
            delete record;
            // Goes back at the end of the list; the rebuild then finds its position again from its
            // file number.
            if (replaced && (children = GetChildList())) children->Add(replaced);
            RebuildPositions();
            return 0;
        }
        delete replaced;
    } else if (record->IsMarkedForErase()) {
        // A marked record that was filled again is live, so its own mark goes as well as the
        // position's.
        record->ClearEraseMark();
    }
    // The position holds a live file again: it must not be erased after the record is written.
    SetEraseMark(position, 0);

    // The first rebuild gives the record its place before its file number is refreshed; the second
    // follows the number as that call leaves it.
    RebuildPositions();
    record->RefreshFileNumber();
    return RebuildPositions();
}

// ---- Transfers ------------------------------------------------------------------------------

// A subfolder goes with its folder and its failure is the folder's; an empty one has nothing to
// send and is no failure.
int CDirectory::DownloadSubfolder(CPlan_Memory* child) {
    // An empty folder answers 1 here because its DownloadAll would show the empty-folder message
    // and fail. One whose reading failed goes on to DownloadAll, which answers 0 and so fails the
    // parent.
    auto* folder = dynamic_cast<CDirectory*>(child);
    if (folder && !folder->ReadFailed() && folder->GetFreeCount() == folder->GetPositionCount()) return 1;
    return child->DownloadAll();
}

void CDirectory::MarkReadFailed(CPlan_Memory* node) {
    if (auto* folder = dynamic_cast<CDirectory*>(node)) folder->SetReadFailed(true);
}

// Reads the records from the instrument, subfolders included, and stops at the first failure. A
// child that is neither record nor folder counts as done.
int CDirectory::UploadAll() {
    if (!IsDirectory()) return 0;
    for (INT_PTR i = 0; i < GetCount(); ++i) {
        CPlan_Memory* child = GetAt(i);
        int answer = 1;
        if (CProgram* record = AsRecord(child))
            answer = record->UploadFromInstrument();
        else if (child->IsDirectory())
            answer = child->UploadAll();
        if (!answer) return 0;
    }
    return 1;
}

int CDirectory::DownloadAll() {
    // A folder whose reading failed may lack records the instrument holds, and the erase passes
    // would take those for removed ones.
    if (!IsDirectory() || ReadFailed()) return 0;
    // As many free positions as positions means no live record is left.
    if (GetFreeCount() == GetPositionCount()) {
        AfxMessageBox(kIdEmptyDirectory, MB_OK | MB_ICONERROR);
        return 0;
    }
    int answer = 1;
    for (INT_PTR i = 0; answer && i < GetCount(); ++i) {
        CPlan_Memory* child = GetAt(i);
        if (CProgram* record = AsRecord(child)) {
            answer = record->DownloadToInstrument();
            if (!answer) ShowDownloadAborted(record);
        } else if (child->IsDirectory()) {
            answer = DownloadSubfolder(child);
        }
    }
    // The erase passes run after a failed record too (they remove what the user took out), and
    // each one decides the result as much as the records do.
    // A failed erase ends the passes: the next ones would meet the same meter.
    if (CInstrument* instrument = CurrentInstrument()) {
        bool erasing = true;
        for (INT_PTR p = 0; erasing && p < m_positions.GetSize(); ++p)
            if (GetEraseMark(p) == 1) erasing = instrument->EraseMemPlanItem(static_cast<BYTE>(p)) != 0;
        CByteArray occupied = OccupiedList();
        if (erasing) erasing = instrument->EraseUnlistedMemPlans(occupied.vec()) != 0;
        if (!erasing) answer = 0;
    }
    return answer;
}

int CDirectory::DownloadDirectory(int mode) {
    // A folder of the memory plan that holds nothing has nothing to send: its erase passes still
    // empty the meter's places of its kind, as the user asked by emptying it.
    if (!IsDirectory() || ReadFailed()) return 0;
    CAppState* app = GetAppState();
    // Without a state the model is 0, which is neither the image-plan model nor a customized one.
    const int model = app ? app->m_nModelCode : 0;
    const bool images = model == kImagePlanModel;
    const bool customized = std::find(std::begin(kCustomizedModels), std::end(kCustomizedModels), model) !=
                            std::end(kCustomizedModels);
    BYTE used[kImagePlanCount] = {};
    // Sets the byte of the record's plan kind; a record without a propriety or with a number above
    // 3 is left out.
    auto noteUsed = [&used](CProgram* record) {
        CPropriety* propriety = record ? record->GetPropriety() : nullptr;
        if (propriety && propriety->GetFileNumber() < kImagePlanCount) used[propriety->GetFileNumber()] = 1;
    };

    // Every table the folder lists is in use, also one a failed write stopped short of: only
    // the tables the folder does not list are emptied.
    if (images)
        for (INT_PTR i = 0; i < GetCount(); ++i) noteUsed(AsRecord(GetAt(i)));

    int answer = 1;
    for (INT_PTR i = 0; answer && i < GetCount(); ++i) {
        CPlan_Memory* child = GetAt(i);
        if (CProgram* record = AsRecord(child)) {
            if (customized && record->GetName() == kCustomizeName) {
                // A failure on this path stops the loop without the aborted message that the
                // ordinary write shows.
                answer = record->DownloadCustomized();
            } else {
                answer = record->DownloadToInstrumentAlt();
                if (!answer) ShowDownloadAborted(record);
            }
        } else if (child->IsDirectory()) {
            answer = DownloadSubfolder(child);
        }
        // Steps for each child handled, also for one that failed, so the bar counts children and
        // not successes.
        StepInstrumentProgress();
    }

    // Every erase below decides the result as much as the records do: a write whose erase
    // failed leaves plans in the meter that the user took out.
    CInstrument* instrument = CurrentInstrument();
    // With no instrument there is nothing to erase, and the records alone decide.
    if (!instrument) return answer;
    // A failed erase ends the passes: the next ones would meet the same meter.
    bool erasing = true;
    for (INT_PTR p = 0; erasing && p < m_positions.GetSize(); ++p) {
        if (GetEraseMark(p) != 1) continue;
        // For the image-plan model a marked position is a plan kind and goes through
        // WritePlanByKind.
        erasing = (images ? instrument->WritePlanByKind(static_cast<BYTE>(p))
                          : instrument->EraseMemPlanItem(static_cast<BYTE>(p))) != 0;
    }
    CByteArray occupied;
    if (images) {
        // Four bytes, one per plan kind: a folder with kinds 0 and 2 gives 1, 0, 1, 0.
        for (BYTE u : used) occupied.Add(u);
    } else {
        occupied = OccupiedList();
    }
    // The mode picks what the last pass clears: 0 the unlisted memory plans, 1 the unlisted
    // autoscans. Any other value skips this pass, and only the marked positions are handled.
    if (erasing && mode == 0)
        erasing = instrument->EraseUnlistedMemPlans(occupied.vec()) != 0;
    else if (erasing && mode == 1)
        erasing = instrument->EraseUnlistedAutoscans(occupied.vec()) != 0;
    return answer && erasing ? 1 : 0;
}
