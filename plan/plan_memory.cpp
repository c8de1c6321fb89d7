/*
 * Keeps a memory plan as a tree whose nodes are empty, directories or leaves, and saves, edits and
 * transfers that tree. A directory owns its children through a shared list, and the last node to
 * release the list deletes them. Path functions expect the first segment to be the node's own name
 * and hand the rest down to the children. Loading refuses leaves that are not records. Transfers
 * recurse through subdirectories and leave the work on a single record to CProgram.
 */
#include "plan/plan_memory.h"

#include <algorithm>
#include <iterator>

#include "link/instrument.h"
#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/program.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/base/messagebox.h"
#include "platform/ui/progress_dlg.h"

IMPLEMENT_SERIAL(CPlan_Memory, CObject, 3)

namespace {

// The text under this id is compared with node names: InsertChild treats the matching folder
// specially, and ExportToDatabase skips the matching child.
constexpr UINT kIdOemFile = 21284;
constexpr UINT kIdWritingMemory = 21828;

// Real plans are a root, its directories and their records; anything far deeper is a crafted
// file that would only exhaust the stack.
constexpr int kMaxLoadDepth = 64;
// Counts the LoadChildren calls now active on this thread, so loads on different threads do not
// use up each other's depth.
thread_local int t_loadDepth = 0;

// Models whose third directory of a memory plan is written without erasing unlisted files.
constexpr int kThirdDirectoryKeepsUnlisted[] = {
    37, 39, 42, 43, 44, 46, 48, 49, 55, 58, 59, 62, 63, 64, 65, 67, 68, 69, 70, 71, 72, 73, 75,
    78, 79, 80, 81, 83, 84, 85, 86, 87, 88, 89, 90, 91, 92, 93, 94, 95, 96, 97, 98, 99, 100,
    101, 102, 103, 104, 105, 1001,
};
// The model whose third directory holds autoscan results.
constexpr int kThirdDirectoryIsAutoscanModel = 34;

// The index counts from 0, so 2 is the third directory. There model 34 gives 1, model 43 gives 2
// and a model in neither group, such as 28, gives 0; other directories give 0 for whatever model.
int DirectoryWriteMode(INT_PTR index, int modelCode) {
    if (index != 2) return 0;
    if (modelCode == kThirdDirectoryIsAutoscanModel) return 1;
    if (std::find(std::begin(kThirdDirectoryKeepsUnlisted), std::end(kThirdDirectoryKeepsUnlisted),
                  modelCode) != std::end(kThirdDirectoryKeepsUnlisted))
        return 2;
    return 0;
}

// Tells records from plain nodes by their real type and not by m_nKind. The result is null for a
// plain node.
CProgram* AsRecord(CPlan_Memory* node) { return dynamic_cast<CProgram*>(node); }

// The array holds bare pointers, so the children have to be deleted here. It runs when the last
// node sharing the list lets go, and deleting a child frees that child's own subtree in turn.
struct ChildListDeleter {
    void operator()(CObArray* list) const {
        for (CObject* child : list->vec()) delete child;
        delete list;
    }
};

// Child lists must be made here: a shared pointer built without this deleter would free the array
// and leak its children.
std::shared_ptr<CObArray> NewChildList() { return std::shared_ptr<CObArray>(new CObArray, ChildListDeleter{}); }

// Splits a path at its first backslash; false when it has none.
bool SplitPath(const CString& path, CString& head, CString& rest) {
    // "A\B\C" gives head "A" and rest "B\C". A trailing backslash leaves rest empty, which the
    // adding and removing callers refuse. Without a backslash both outputs stay as they were.
    int slash = path.Find('\\');
    if (slash < 0) return false;
    head = path.Left(slash);
    rest = path.Mid(slash + 1);
    return true;
}

[[noreturn]] void ThrowArchive(CArchive& ar, int cause) {
    CFile* file = ar.GetFile();
    throw CArchiveException(cause, file ? file->GetFilePath() : CString());
}

// Lowers the count even when an exception leaves LoadChildren; otherwise a few broken files would
// use up the depth for later loads on the same thread.
struct LoadDepthGuard {
    LoadDepthGuard() { ++t_loadDepth; }
    ~LoadDepthGuard() { --t_loadDepth; }
};

}  // namespace

CPlan_Memory::~CPlan_Memory() {
    // Those who keep this node without owning it let go before it is gone.
    CNodeLinkBase::AnnounceDeletion(this);
    FreeContents();
}

// Drops the children and the attached object but leaves the kind, name and parent alone, so
// callers that empty a node must set m_nKind themselves.
void CPlan_Memory::FreeContents() {
    if (m_pChildren) {
        // A list still shared with another node stays with it; its children must not keep
        // pointing at this node.
        if (m_pChildren.use_count() > 1) {
            for (CObject* child : m_pChildren->vec()) {
                auto* node = static_cast<CPlan_Memory*>(child);
                if (node->m_pParent == this) node->m_pParent = nullptr;
            }
        }
        m_pChildren.reset();
    }
    delete m_pObject;
    m_pObject = nullptr;
}

void CPlan_Memory::BecomeDirectory() {
    FreeContents();
    m_pChildren = NewChildList();
    m_nKind = kindDirectory;
}

// Needs an existing child list and takes ownership of the node. It does not remove the node from a
// list that already holds it; the caller must see to that.
void CPlan_Memory::AppendChild(CPlan_Memory* node) {
    node->m_pParent = this;
    m_pChildren->Add(node);
}

// ---- Archive -------------------------------------------------------------------------------

void CPlan_Memory::Serialize(CArchive& ar) {
    if (ar.IsStoring()) {
        ar << m_nKind << m_strName;
        // A leaf's own object is not part of the file; the node keeps it.
        if (m_nKind == kindDirectory) {
            // Deletions come before StoreChildren writes the count, so the count and the stored
            // children agree.
            OfferMarkedRecordsForDeletion();
            StoreChildren(ar);
        }
        return;
    }
    int kind = 0;
    CString name;
    // Read into locals, so a record with a forbidden kind is refused before the node changes. The
    // order, kind then name then children, must mirror the storing branch.
    ar >> kind >> name;
    if (AsRecord(this)) {
        // A record is always a leaf: whatever kind its file gives, the node stays one, or a
        // document that reads the kind onto its node could no longer find the record in the
        // file it saves. A record with a child list is no record the program wrote.
        if (kind == kindDirectory) ThrowArchive(ar, CArchiveException::badClass);
        kind = kindLeaf;
    }
    m_nKind = kind;
    m_strName = name;
    if (kind == kindEmpty || kind == kindLeaf) {
        FreeContents();
    } else if (kind == kindDirectory) {
        FreeContents();
        // The list is attached before loading starts. If a later child throws, those already read
        // belong to this node and are freed with it.
        m_pChildren = NewChildList();
        LoadChildren(ar);
    }
}

// Asks about each record marked for erasing before the directory is saved. A record the user
// declines to delete stays in the list and is written like the others.
void CPlan_Memory::OfferMarkedRecordsForDeletion() {
    CObArray* list = GetChildList();
    if (!list) return;
    INT_PTR i = 0;
    INT_PTR n = list->GetSize();
    while (i < n) {
        CProgram* record = AsRecord(static_cast<CPlan_Memory*>(list->GetAt(i)));
        if (!record || !record->IsMarkedForErase()) {
            ++i;
            continue;
        }
        CString question = "Do you really want delete Plan Memory " + record->GetName() + " in " + m_strName;
        if (AfxMessageBox(question, MB_YESNO) != IDYES) {
            ++i;
            continue;
        }
        // The last remaining entry may not be deleted when it is a standard plan. n is the number
        // of children still left, so with two marked standard plans the first can go and the
        // second is kept.
        if (n == 1 && IsStandardPlanType(record->GetTypeCode())) {
            AfxMessageBox("Cannot delete last standard program !!", MB_OK | MB_ICONERROR);
            ++i;
            continue;
        }
        // The index does not advance after a removal, because the next child has slid into the
        // same place; n shrinks instead.
        list->RemoveAt(i);
        delete record;
        RebuildPositions();
        --n;
    }
}

void CPlan_Memory::StoreChildren(CArchive& ar) {
    CObArray* list = GetChildList();
    // A directory without a list is stored with a count of 0, so it reads back as an empty
    // directory.
    if (!list) {
        ar.WriteCount(0);
        return;
    }
    ar.WriteCount(static_cast<DWORD_PTR>(list->GetSize()));
    for (CObject* child : list->vec()) ar.WriteObject(child);
}

void CPlan_Memory::LoadChildren(CArchive& ar) {
    // Checked before the guard raises the count, so 64 nested directories load and the next level
    // throws with the count unchanged.
    if (t_loadDepth >= kMaxLoadDepth) ThrowArchive(ar, CArchiveException::genericException);
    LoadDepthGuard depth;

    DWORD_PTR count = ar.ReadCount();
    ar.EnsureAvailable(count, sizeof(WORD));  // every reference takes at least a word
    for (DWORD_PTR i = 0; i < count; ++i) {
        CPlan_Memory* child = ar.ReadObjectAs<CPlan_Memory>();
        if (!child) ThrowArchive(ar, CArchiveException::badClass);
        // Other code takes a leaf to be a record, so a plain node that claims to be one is
        // refused. It is in no list yet and must be deleted here before the throw.
        if (child->m_nKind == kindLeaf && !AsRecord(child)) {
            delete child;
            ThrowArchive(ar, CArchiveException::badClass);
        }
        AppendChild(child);
    }
}

// ---- Node operations -----------------------------------------------------------------------

int CPlan_Memory::MakeDirectory(CString name) {
    BecomeDirectory();
    m_strName = name;
    return 1;
}

// Turns a directory into an unnamed empty node that keeps its place under its parent. ClearLink
// does the same for a leaf, and both answer 0 for another kind.
int CPlan_Memory::ClearDirectory() {
    if (m_nKind != kindDirectory) return 0;
    FreeContents();
    m_strName.Empty();
    m_nKind = kindEmpty;
    return 1;
}

int CPlan_Memory::ClearLink() {
    if (m_nKind != kindLeaf) return 0;
    FreeContents();
    m_strName.Empty();
    m_nKind = kindEmpty;
    return 1;
}

// AddChild takes ownership only when it answers 1, so a refused node is deleted here.
int CPlan_Memory::AddNewChild(CString path) {
    auto* node = new CPlan_Memory;
    if (AddChild(path, node)) return 1;
    delete node;
    return 0;
}

// Adds a directory, creating the missing ones on the way. With "Root\A\B" on Root, FindChild fails
// but leaves target at A, the deepest match; A then sees its own name as the head and appends B.
// If A is missing too, target stays Root, the head no longer matches, and A is created below it
// first.
int CPlan_Memory::AddChild(CString path, CPlan_Memory* node) {
    if (!node || m_nKind == kindLeaf || path.IsEmpty()) return 0;
    CString head, rest;
    if (!SplitPath(path, head, rest)) {
        // Only an empty node or a directory can take children.
        if (m_nKind != kindEmpty && !(IsDirectory() && m_pChildren)) return 0;
        // A node that is already a directory keeps its name and children. Another kind is emptied
        // and takes its name from the path.
        if (!node->IsDirectory()) {
            node->BecomeDirectory();
            node->m_strName = path;
        }
        if (m_nKind == kindEmpty) BecomeDirectory();
        AppendChild(node);
        return 1;
    }
    if (rest.IsEmpty()) return 0;
    if (head == m_strName) {
        CPlan_Memory* target = this;
        if (IsDirectory() && m_pChildren) {
            for (CObject* child : m_pChildren->vec())
                if (static_cast<CPlan_Memory*>(child)->FindChild(rest, target)) break;
        } else {
            BecomeDirectory();
        }
        return target->AddChild(rest, node);
    }
    // Once AddChild succeeds the new directory belongs to the tree, so it stays there even if
    // adding the rest below it fails.
    auto* created = new CPlan_Memory;
    if (!AddChild(head, created)) {
        delete created;
        return 0;
    }
    return created->AddChild(rest, node);
}

// Unlike AddChild, this names the node but keeps its kind and contents, so a record stays a leaf.
// It answers 0 when an empty node or directory already has the full path.
int CPlan_Memory::InsertChild(CString path, CPlan_Memory* node) {
    if (!node || m_nKind == kindLeaf) return 0;
    if (m_strName == CString::FromId(kIdOemFile)) {
        // The OEM folder holds exactly one file: the new one replaces whatever was there.
        if (m_pChildren) {
            // The node may already be in this folder. It has to leave the list before
            // BecomeDirectory deletes the children, or it would be destroyed just before it is
            // appended again.
            auto& children = m_pChildren->vec();
            children.erase(std::remove(children.begin(), children.end(), node), children.end());
        }
        node->m_strName = path;
        BecomeDirectory();
        AppendChild(node);
        return 1;
    }
    CString head, rest;
    if (!SplitPath(path, head, rest)) {
        if (m_nKind != kindEmpty && !(IsDirectory() && m_pChildren)) return 0;
        node->m_strName = path;
        if (m_nKind == kindEmpty) BecomeDirectory();
        AppendChild(node);
        return 1;
    }
    if (head == m_strName) {
        CPlan_Memory* deepest = this;
        if (m_pChildren) {
            for (CObject* child : m_pChildren->vec())
                if (static_cast<CPlan_Memory*>(child)->FindChild(rest, deepest)) return 0;
        }
        return deepest->InsertChild(rest, node);
    }
    auto* created = new CPlan_Memory;
    if (!AddChild(head, created)) {
        delete created;
        return 0;
    }
    return created->InsertChild(rest, node);
}

// A node cannot take itself out of its parent's list, so it empties itself and answers 1, and the
// parent removes and deletes it. With "Root\A\B", B is emptied, A deletes it, and Root just passes
// the 1 on. Called with its own name, the starting node is emptied but keeps its name.
int CPlan_Memory::RemoveDirectory(CString path) {
    if (path.IsEmpty() || !IsDirectory() || !m_pChildren) return 0;
    CString head, rest;
    if (SplitPath(path, head, rest)) {
        if (rest.IsEmpty() || head != m_strName) return 0;
        bool childItself = rest.Find('\\') < 0;
        for (INT_PTR i = 0; i < m_pChildren->GetSize(); ++i) {
            auto* child = static_cast<CPlan_Memory*>(m_pChildren->GetAt(i));
            if (!child->RemoveDirectory(rest)) continue;
            // Only the node that was removed leaves the list, not the directories on its way.
            if (childItself) {
                m_pChildren->RemoveAt(i);
                delete child;
            }
            return 1;
        }
        return 0;
    }
    if (path != m_strName) return 0;
    FreeContents();
    m_nKind = kindEmpty;
    return 1;
}

// Works like RemoveDirectory but ends at a leaf, so a directory with the same name is passed over.
int CPlan_Memory::RemoveLink(CString path) {
    CString head, rest;
    if (SplitPath(path, head, rest)) {
        if (!IsDirectory() || !m_pChildren || rest.IsEmpty() || head != m_strName) return 0;
        bool childItself = rest.Find('\\') < 0;
        for (INT_PTR i = 0; i < m_pChildren->GetSize(); ++i) {
            auto* child = static_cast<CPlan_Memory*>(m_pChildren->GetAt(i));
            if (!child->RemoveLink(rest)) continue;
            if (childItself) {
                m_pChildren->RemoveAt(i);
                delete child;
            }
            return 1;
        }
        return 0;
    }
    if (m_nKind != kindLeaf || path.IsEmpty() || path != m_strName) return 0;
    FreeContents();
    m_nKind = kindEmpty;
    return 1;
}

// Finds empty nodes and directories, not leaves. Even when it answers 0, node may have moved to
// the deepest directory that matched, which AddChild and InsertChild use as their starting point.
// It stays untouched if the first segment does not match.
int CPlan_Memory::FindChild(CString path, CPlan_Memory*& node) {
    if ((m_nKind == kindEmpty || IsDirectory()) && m_strName == path) {
        node = this;
        return 1;
    }
    CString head, rest;
    if (!IsDirectory() || !m_pChildren || !SplitPath(path, head, rest) || head != m_strName) return 0;
    node = this;
    for (CObject* child : m_pChildren->vec())
        if (static_cast<CPlan_Memory*>(child)->FindChild(rest, node)) return 1;
    return 0;
}

// The counterpart of FindChild for leaves: node is set on success alone, so a caller's value
// survives a failed search.
BOOL CPlan_Memory::FindByPath(CString path, CPlan_Memory*& node) {
    if (m_nKind == kindLeaf) {
        if (m_strName != path) return FALSE;
        node = this;
        return TRUE;
    }
    CString head, rest;
    if (!IsDirectory() || !m_pChildren || !SplitPath(path, head, rest) || head != m_strName) return FALSE;
    for (CObject* child : m_pChildren->vec())
        if (static_cast<CPlan_Memory*>(child)->FindByPath(rest, node)) return TRUE;
    return FALSE;
}

// Shares the source's child list instead of copying it, and the children still name the source as
// their parent. The attached object is not copied. Copying a node onto itself is refused because
// the first step would free what is to be copied.
void CPlan_Memory::CopyNodeHeader(CPlan_Memory* destination, CPlan_Memory* source) {
    if (!destination || !source || destination == source) return;
    destination->FreeContents();
    switch (source->m_nKind) {
    case kindDirectory:
        destination->m_pChildren = source->m_pChildren;
        [[fallthrough]];
    case kindEmpty:
    case kindLeaf:
        destination->m_strName = source->m_strName;
        destination->m_nKind = source->m_nKind;
        destination->m_pParent = source->m_pParent;
        break;
    default:
        destination->m_strName.Empty();
        destination->m_nKind = kindEmpty;
        destination->m_pParent = nullptr;
        break;
    }
}

// A node without a list answers for the node attached as m_pObject, if there is one. GetAt follows
// the same order, so an index below this count refers to the same children.
INT_PTR CPlan_Memory::GetCount() const {
    if (m_pChildren) return m_pChildren->GetSize();
    if (auto* linked = dynamic_cast<const CPlan_Memory*>(m_pObject)) return linked->GetCount();
    return 0;
}

CPlan_Memory* CPlan_Memory::GetAt(INT_PTR index) const {
    if (m_pChildren) return static_cast<CPlan_Memory*>(m_pChildren->GetAt(index));
    if (auto* linked = dynamic_cast<const CPlan_Memory*>(m_pObject)) return linked->GetAt(index);
    return nullptr;
}

// ---- Transfers -----------------------------------------------------------------------------

int CPlan_Memory::RefreshFileNumber() {
    if (!IsDirectory()) return 0;
    // The first record that answers 0 ends the numbering in this directory, yet the result is
    // still 1. Results from subdirectories are ignored.
    for (INT_PTR i = 0; i < GetCount(); ++i) {
        CPlan_Memory* child = GetAt(i);
        if (AsRecord(child)) {
            if (!child->RefreshFileNumber()) break;
        } else if (child->IsDirectory()) {
            child->RefreshFileNumber();
        }
    }
    return 1;
}

int CPlan_Memory::UploadAll() {
    if (!IsDirectory()) return 0;
    // Every child is read; the answer says whether all of them were.
    int answer = 1;
    for (INT_PTR i = 0; i < GetCount(); ++i) {
        CPlan_Memory* child = GetAt(i);
        if (CProgram* record = AsRecord(child)) {
            if (!record->UploadFromInstrument()) answer = 0;
        } else if (child->IsDirectory() && !child->UploadAll()) {
            answer = 0;
        }
    }
    return answer;
}

// Stops at the first failure, unlike UploadAll; what was written before it stays on the
// instrument. Empty nodes count as successes.
int CPlan_Memory::DownloadAll() {
    if (!IsDirectory()) return 0;
    for (INT_PTR i = 0; i < GetCount(); ++i) {
        CPlan_Memory* child = GetAt(i);
        int answer = 1;
        if (CProgram* record = AsRecord(child))
            answer = record->DownloadToInstrument();
        else if (child->IsDirectory())
            answer = child->DownloadAll();
        if (!answer) return 0;
    }
    return 1;
}

int CPlan_Memory::DownloadDirectory(int mode) {
    if (!IsDirectory()) return 0;
    CAppState* app = GetAppState();
    CInstrument* instrument = app ? app->m_pInstrument : nullptr;
    if (!instrument) return 0;

    int total = 0;
    // The total counts the entries one level down: directories of 4, 5 and 6 files give 15, and
    // the global range becomes 17.
    for (INT_PTR i = 0; i < GetCount(); ++i) total += static_cast<int>(GetAt(i)->GetCount());

    auto progress = std::make_unique<CProgressDlg>(nullptr);
    instrument->m_pProgress = progress.get();
    progress->Show(kIdWritingMemory);
    progress->SetRange(120);
    progress->Step();
    progress->SetGlobalRange(total + 2);
    progress->StepGlobal();

    // A refusal skips the loop but not the closing steps, so the dialog is closed and the home key
    // sent on that path as well.
    int answer = instrument->CanWriteMemory();
    for (INT_PTR i = 0; answer && i < GetCount(); ++i) {
        CPlan_Memory* child = GetAt(i);
        if (CProgram* record = AsRecord(child))
            answer = record->DownloadToInstrument();
        else if (child->IsDirectory())
            answer = child->DownloadDirectory(DirectoryWriteMode(i, app->m_nModelCode));
    }

    // The dialog is gone and the instrument's pointer to it cleared before the home key is sent,
    // so that call finds no progress dialog attached.
    progress.reset();
    instrument->m_pProgress = nullptr;
    instrument->SendHomeKey();
    return answer ? 1 : 0;
}

// Stops at the first child that fails. A node without a child list answers 1, whereas
// ExportToMemFile answers 0 for a node that is not a directory.
int CPlan_Memory::ExportToDatabase() {
    const CString oemFile = CString::FromId(kIdOemFile);
    for (INT_PTR i = 0; m_pChildren && i < m_pChildren->GetSize(); ++i) {
        auto* child = static_cast<CPlan_Memory*>(m_pChildren->GetAt(i));
        if (child->GetName() == oemFile) continue;
        if (!child->ExportToDatabase()) return 0;
    }
    return 1;
}

int CPlan_Memory::ExportToMemFile() {
    if (!IsDirectory()) return 0;
    for (INT_PTR i = 0; i < GetCount(); ++i)
        if (!GetAt(i)->ExportToMemFile()) return 0;
    return 1;
}
