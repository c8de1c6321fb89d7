/*
 * Builds small plan trees in memory, runs the node operations on them and compares the whole tree,
 * the stored bytes or the call log with an expected value. Trees are compared as text through
 * Dump, which also exposes wrong parent pointers, so one string checks shape, order, names and
 * back links. Archive tests use hex strings, both golden bytes and crafted broken input. Transfer
 * tests replace records, directories and the instrument with logging doubles whose answers are set
 * per test. Most tables run each row on a fresh tree, because an operation may delete nodes that
 * the fixture's plain pointers refer to.
 */
#include "testing/archive_bytes.h"
#include "plan/plan_memory.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "plan/program.h"
#include "plan/propriety.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/ui/progress_dlg.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"

// A record whose transfer answers the test sets, logging every call.
class CTreeTestRecord : public CProgram {
    // The archive creates children by their stored class name, so the double needs its own serial
    // registration to come back from a stored tree as the same class.
    DECLARE_SERIAL(CTreeTestRecord)
public:
    // Used when the archive creates a record on loading. Such a record has no log, and its
    // transfers then only answer.
    CTreeTestRecord() = default;
    // The name given here lasts only until InsertChild, which renames the record after the last
    // part of the path. That is why many callers pass an empty name.
    CTreeTestRecord(const char* name, BYTE typeCode, std::vector<std::string>* log = nullptr)
        : m_log(log) {
        m_strName = name;
        m_byTypeCode = typeCode;
    }

    int RefreshFileNumber() override { return Log("refresh", m_refresh); }
    int DownloadToInstrument() override { return Log("download", m_download); }
    int UploadFromInstrument() override { return Log("upload", m_upload); }
    // Both exports answer m_export, so a test sets one value and picks the walk by the method it
    // calls on the root.
    int ExportToDatabase() override { return Log("database", m_export); }
    int ExportToMemFile() override { return Log("memfile", m_export); }

    int m_refresh = 1;
    int m_download = 1;
    // Unlike the other answers, this one starts at 0, so an upload test has to set every record it
    // expects to succeed.
    int m_upload = 0;
    int m_export = 1;

private:
    // The name is read at the time of the call, so the log shows the name the tree gave. A
    // download of record a adds "download a".
    int Log(const char* what, int answer) {
        if (m_log) m_log->push_back(std::string(what) + " " + GetName().GetString());
        return answer;
    }
    // Not owned. The vector must live as long as transfers are run on the record.
    std::vector<std::string>* m_log = nullptr;
};
IMPLEMENT_SERIAL(CTreeTestRecord, CObject, 4)

// A directory that counts position rebuilds and logs the mode of each memory-plan write.
class CTreeTestDirectory : public CPlan_Memory {
public:
    // The node is a directory before it joins a tree, so AddChild has no conversion to do and the
    // object keeps its overrides.
    explicit CTreeTestDirectory(const char* name, std::vector<std::string>* log = nullptr) : m_log(log) {
        MakeDirectory(name);
    }
    // Answers the running count, so the first rebuild gives 1 and the second gives 2. The erase
    // tests read m_rebuilds directly.
    int RebuildPositions() override { return ++m_rebuilds; }
    // Stands in for the whole write of one directory. It does not visit its children, so records
    // inside such a directory do not show up in the log.
    int DownloadDirectory(int mode) override {
        if (m_log) m_log->push_back("directory " + std::string(GetName().GetString()) + " mode " + std::to_string(mode));
        return m_answer;
    }
    int m_rebuilds = 0;
    int m_answer = 1;

private:
    std::vector<std::string>* m_log;
};

namespace {

// The shared fake instrument, answering CanWriteMemory as the test says and noting what the
// progress window looked like when it was asked.
class CTreeTestInstrument : public CFakeInstrument {
public:
    int HomeKeys() const { return CountCalls("SendHomeKey"); }
    // The window's state is copied here, in the middle of the write, because m_pProgress is null
    // again once DownloadDirectory returns. Each call overwrites the values of the one before.
    BOOL CanWriteMemory() override {
        if (m_pProgress) {
            m_seenTitle = m_pProgress->GetOperationText();
            m_seenTotal = m_pProgress->GetTotal();
            m_seenPosition = m_pProgress->GetPosition();
            m_seenGlobalTotal = m_pProgress->GetGlobalTotal();
            m_seenGlobalPosition = m_pProgress->GetGlobalPosition();
        }
        return m_canWrite;
    }

    BOOL m_canWrite = 1;
    CString m_seenTitle;
    // Starting at -1 tells a question that was never asked with a window open apart from a real
    // zero.
    int m_seenTotal = -1, m_seenPosition = -1, m_seenGlobalTotal = -1, m_seenGlobalPosition = -1;
};

// Low byte first, as the archive stores words: 3 becomes "0300" and 12 becomes "0c00". Only the
// low 16 bits of the value survive.
std::string WordHex(int value) { return ToHex({static_cast<BYTE>(value & 0xFF), static_cast<BYTE>(value >> 8)}); }

// A short string in archive form: its length byte and its characters.
std::string StringHex(const std::string& text) {
    // "X" becomes "0158". The length is cut to one byte, so this suits short names only.
    return ToHex({static_cast<BYTE>(text.size())}) + ToHex(std::vector<BYTE>(text.begin(), text.end()));
}

// The reference that introduces a class: new-class tag, schema, name.
std::string NewClassHex(int schema, const std::string& name) {
    // Here the name length is a word, not the single byte of StringHex. Schema 3 with
    // "CPlan_Memory" gives "ffff", "0300", "0c00" and then the twelve characters.
    return "ffff" + WordHex(schema) + WordHex(static_cast<int>(name.size())) +
           ToHex(std::vector<BYTE>(name.begin(), name.end()));
}

// A fresh CPropriety's own bytes: empty name and text, zero date, default value -1.
const std::string kBlankProprietyHex = "00" "00" "00000000" "0000000000000000" "0000" "0000" "00" "ffff" "00";

// Directories as Name{children}, empty nodes as Name(), leaves as Name; a child whose parent
// pointer is wrong is marked with "!".
std::string Dump(CPlan_Memory* node) {
    // Recurses depth first in list order. A leaf adds nothing to its name, so a directory Plans
    // with a record and an empty folder reads "Plans{Rec,Sub{}}".
    std::string text = node->GetName().GetString();
    if (node->IsDirectory()) {
        text += "{";
        for (INT_PTR i = 0; i < node->GetCount(); ++i) {
            CPlan_Memory* child = node->GetAt(i);
            CPlan_Memory* parent = nullptr;
            if (i) text += ",";
            text += Dump(child);
            // The mark follows the child's full text, so a misparented Sub would read "Sub{}!".
            // Since expected strings hold no "!", every comparison also checks the parent
            // pointers.
            if (child->GetParent(parent) != node) text += "!";
        }
        text += "}";
    } else if (node->GetKind() == CPlan_Memory::kindEmpty) {
        // Brackets of another shape keep an empty node apart from a directory without children,
        // which prints as "{}".
        text += "()";
    }
    return text;
}

// Root{Plans{Rec,Sub{}},OEM File{Old}}
struct Tree {
    // The paths here do not start with the node's own name, so they are taken as relative to it:
    // "Plans" lands directly below Root.
    Tree() : root(new CPlan_Memory) {
        root->MakeDirectory("Root");
        plans = new CPlan_Memory;
        root->AddChild("Plans", plans);
        plans->InsertChild("Rec", new CTreeTestRecord("", 200));
        plans->AddChild("Sub", new CPlan_Memory);
        oem = new CPlan_Memory;
        root->AddChild("OEM File", oem);
        oem->InsertChild("Old", new CTreeTestRecord("", 36));
        // Index 0 is Rec because children keep the order in which they were added, and Rec went in
        // before Sub.
        rec = plans->GetAt(0);
    }
    // Owns the whole tree through the child lists.
    std::unique_ptr<CPlan_Memory> root;
    // Plain pointers into the tree. They dangle as soon as an operation deletes the node, so a
    // case that removes or replaces one must not use it afterwards.
    CPlan_Memory* plans;
    CPlan_Memory* oem;
    CPlan_Memory* rec;
};
const char* const kTreeDump = "Root{Plans{Rec,Sub{}},OEM File{Old}}";

// Adds a new node, deleting it again when the tree refuses it.
int AddNew(CPlan_Memory* at, const char* path) {
    auto* node = new CPlan_Memory;
    int result = at->AddChild(path, node);
    // Ownership passes to the tree only when AddChild answers nonzero. Deleting after a success
    // would free the node twice, and not deleting after a refusal would leak it.
    if (!result) delete node;
    return result;
}

// Same ownership rule as AddNew, but the new node is a record and ends as a leaf.
int InsertNew(CPlan_Memory* at, const char* path) {
    auto* record = new CTreeTestRecord("", 200);
    int result = at->InsertChild(path, record);
    if (!result) delete record;
    return result;
}

// The refusal cases compare with this same string to show that nothing changed, so they mean
// something only while the fixture really has this shape.
TEST(PlanTree, FixtureHasTheExpectedShape) {
    Tree tree;
    EXPECT_EQ(Dump(tree.root.get()), kTreeDump);
}

// One operation with its answer and the complete tree afterwards. A path may start with the node's
// own name or below it: from Root, both "Root\Ter\Analog" and "Ter\Analog" make Ter and put Analog
// inside. When the whole path names an existing directory, AddChild adds a node of that name
// inside it, so "Root\Plans" gives Plans{...,Plans{}}, while InsertChild refuses.
struct PathCase {
    const char* name;
    std::function<int(Tree&)> operation;
    int result;
    // A refused operation need not leave the tree untouched: with "Ter\Analog\X\" the answer is 0,
    // yet Ter and Analog stay.
    const char* after;
};

const PathCase kPathCases[] = {
    {"AddChildMakesTheMissingDirectoryUnderTheRoot", [](Tree& t) { return AddNew(t.root.get(), "Root\\Sat"); }, 1,
     "Root{Plans{Rec,Sub{}},OEM File{Old},Sat{}}"},
    {"AddChildIntoAnExistingDirectoryAddsBelowIt", [](Tree& t) { return AddNew(t.root.get(), "Root\\Plans"); }, 1,
     "Root{Plans{Rec,Sub{},Plans{}},OEM File{Old}}"},
    {"AddChildCreatesTheMiddleFolder", [](Tree& t) { return AddNew(t.root.get(), "Root\\Ter\\Analog"); }, 1,
     "Root{Plans{Rec,Sub{}},OEM File{Old},Ter{Analog{}}}"},
    {"AddChildWithAForeignHeadBuildsBelowThisNode", [](Tree& t) { return AddNew(t.root.get(), "Ter\\Analog"); }, 1,
     "Root{Plans{Rec,Sub{}},OEM File{Old},Ter{Analog{}}}"},
    {"AddChildKeepsFoldersMadeBeforeAFailure", [](Tree& t) { return AddNew(t.root.get(), "Ter\\Analog\\X\\"); },
     0, "Root{Plans{Rec,Sub{}},OEM File{Old},Ter{Analog{}}}"},
    {"AddChildRefusesAnEmptyPath", [](Tree& t) { return AddNew(t.root.get(), ""); }, 0, kTreeDump},
    {"AddChildRefusesAnEmptyRest", [](Tree& t) { return AddNew(t.root.get(), "Root\\"); }, 0, kTreeDump},
    {"AddChildRefusesALeaf", [](Tree& t) { return AddNew(t.rec, "X"); }, 0, kTreeDump},
    {"AddNewChildAddsAnEmptyDirectory", [](Tree& t) { return t.root->AddNewChild("Root\\Sat"); }, 1,
     "Root{Plans{Rec,Sub{}},OEM File{Old},Sat{}}"},
    {"AddNewChildRefusedLeavesNothing", [](Tree& t) { return t.root->AddNewChild(""); }, 0, kTreeDump},
    {"InsertChildAddsALeafUnderThePath", [](Tree& t) { return InsertNew(t.root.get(), "Root\\Plans\\New"); }, 1,
     "Root{Plans{Rec,Sub{},New},OEM File{Old}}"},
    {"InsertChildRefusesAPathThatNamesAnExistingFolder",
     [](Tree& t) { return InsertNew(t.root.get(), "Root\\Plans\\Sub"); }, 0, kTreeDump},
    {"InsertChildMakesTheMissingFolder", [](Tree& t) { return InsertNew(t.root.get(), "Root\\Sat\\New"); }, 1,
     "Root{Plans{Rec,Sub{}},OEM File{Old},Sat{New}}"},
    {"InsertChildLeavesLeafNameClashesToTheDirectory",
     [](Tree& t) { return InsertNew(t.root.get(), "Root\\Plans\\Rec"); }, 1,
     "Root{Plans{Rec,Sub{},Rec},OEM File{Old}}"},
    {"InsertChildIntoOemFileReplacesItsFile", [](Tree& t) { return InsertNew(t.oem, "New"); }, 1,
     "Root{Plans{Rec,Sub{}},OEM File{New}}"},
    {"InsertChildRefusesALeaf", [](Tree& t) { return InsertNew(t.rec, "X"); }, 0, kTreeDump},
    {"RemoveDirectoryTakesTheFolderAndItsSubtree", [](Tree& t) { return t.root->RemoveDirectory("Root\\Plans"); }, 1,
     "Root{OEM File{Old}}"},
    {"RemoveDirectoryOfAnUnknownPath", [](Tree& t) { return t.root->RemoveDirectory("Root\\Nope"); }, 0, kTreeDump},
    {"RemoveDirectoryOfItsOwnNameEmptiesTheNode", [](Tree& t) { return t.root->RemoveDirectory("Root"); }, 1,
     "Root()"},
    {"RemoveDirectoryThreeLevelsKeepsTheFolderOnTheWay",
     [](Tree& t) { return t.root->RemoveDirectory("Root\\Plans\\Sub"); }, 1, "Root{Plans{Rec},OEM File{Old}}"},
    {"RemoveDirectoryRefusesARecordPath", [](Tree& t) { return t.root->RemoveDirectory("Root\\Plans\\Rec"); }, 0,
     kTreeDump},
    {"RemoveDirectoryRefusesAnEmptyPath", [](Tree& t) { return t.root->RemoveDirectory(""); }, 0, kTreeDump},
    {"RemoveLinkTakesTheRecordAndKeepsItsFolder", [](Tree& t) { return t.root->RemoveLink("Root\\Plans\\Rec"); }, 1,
     "Root{Plans{Sub{}},OEM File{Old}}"},
    {"RemoveLinkFromTheDirectory", [](Tree& t) { return t.plans->RemoveLink("Plans\\Rec"); }, 1,
     "Root{Plans{Sub{}},OEM File{Old}}"},
    {"RemoveLinkRefusesAFolder", [](Tree& t) { return t.root->RemoveLink("Root\\Plans"); }, 0, kTreeDump},
    {"RemoveLinkOfAnUnknownRecord", [](Tree& t) { return t.root->RemoveLink("Root\\Plans\\Nope"); }, 0, kTreeDump},
    {"RemoveLinkComparesNamesExactly", [](Tree& t) { return t.root->RemoveLink("Root\\Plans\\rec"); }, 0, kTreeDump},
};

TEST(PlanTree, PathOperationsChangeTheTreeAsExpected) {
    for (const PathCase& c : kPathCases) {
        SCOPED_TRACE(c.name);
        // Built anew for each row, since rows remove folders and replace records that later rows
        // rely on.
        Tree tree;
        EXPECT_EQ(c.operation(tree), c.result);
        EXPECT_EQ(Dump(tree.root.get()), c.after);
    }
}

// Holds the expected answer and out node for both searches on one path. For "Root\Plans\Rec"
// FindChild answers 0 but leaves Plans in the out node, while FindByPath answers the record
// itself.
struct FindCase {
    const char* path;
    int childResult;
    const char* childOut;  // null: left as it was
    BOOL pathResult;
    const char* pathOut;
};

// FindChild finds folders and empty nodes (and reports the deepest folder reached);
// FindByPath finds records only.
const FindCase kFindCases[] = {
    {"Root", 1, "Root", FALSE, nullptr},
    {"Root\\Plans", 1, "Plans", FALSE, nullptr},
    {"Root\\Plans\\Sub", 1, "Sub", FALSE, nullptr},
    {"Root\\Plans\\Rec", 0, "Plans", TRUE, "Rec"},
    {"Root\\Nope", 0, "Root", FALSE, nullptr},
    {"root\\plans", 0, nullptr, FALSE, nullptr},
    {"Root\\OEM File\\Old", 0, "OEM File", TRUE, "Old"},
    {"", 0, nullptr, FALSE, nullptr},
};

TEST(PlanTree, FindChildFindsFoldersWhereFindByPathFindsRecords) {
    Tree tree;
    for (const FindCase& c : kFindCases) {
        SCOPED_TRACE(c.path);
        // FindChild takes the node as in-out, so it is cleared before each search. Otherwise a
        // search that matches nothing would show the node of the previous row.
        CPlan_Memory* out = nullptr;
        EXPECT_EQ(tree.root->FindChild(c.path, out), c.childResult);
        // A null pointer and a null expectation both become an empty string. This is unambiguous
        // because no node of the fixture has an empty name.
        EXPECT_EQ(std::string(out ? out->GetName().GetString() : ""), std::string(c.childOut ? c.childOut : ""))
            << "FindChild out";
        out = nullptr;
        EXPECT_EQ(tree.root->FindByPath(c.path, out), c.pathResult);
        if (c.pathOut) {
            ASSERT_NE(out, nullptr);
            EXPECT_EQ(out->GetName(), c.pathOut);
        } else {
            // A failed FindByPath leaves the pointer null, with no deepest match as FindChild
            // gives.
            EXPECT_EQ(out, nullptr);
        }
    }
}

// The search starts at the leaf and the path is just its own name. Only the leaf search may match
// the starting node here.
TEST(PlanTree, ALeafIsFoundByItsPathButNotAsAFolder) {
    Tree tree;
    CPlan_Memory* out = nullptr;
    EXPECT_EQ(tree.rec->FindChild("Rec", out), 0);
    EXPECT_EQ(out, nullptr);
    EXPECT_TRUE(tree.rec->FindByPath("Rec", out));
    EXPECT_EQ(out, tree.rec);
}

TEST(PlanTree, ALeafHasNoChildrenAndAnIndexOutsideTheListRaises) {
    Tree tree;
    // The qualified call runs the node's own GetCount, whatever a record class declares under that
    // name.
    EXPECT_EQ(tree.rec->CPlan_Memory::GetCount(), 0);
    // A node without a child list answers null for an index, whereas a directory raises for one
    // outside its list.
    EXPECT_EQ(tree.rec->GetAt(0), nullptr);
    EXPECT_EQ(tree.plans->GetCount(), 2);
    // Plans has two children, so 0 and 1 are the valid indexes, and 2 is the first one past the
    // end.
    EXPECT_THROW(tree.plans->GetAt(2), CInvalidArgException);
    EXPECT_THROW(tree.plans->GetAt(-1), CInvalidArgException);
}

TEST(PlanTree, ClearingAndRemakingNodesChangesOnlyTheirOwnKind) {
    Tree tree;
    // Each clear works only on its own kind: a leaf refuses ClearDirectory and a directory refuses
    // ClearLink, both with 0 and without a change.
    EXPECT_EQ(tree.rec->ClearDirectory(), 0);
    EXPECT_EQ(tree.plans->ClearLink(), 0);
    EXPECT_EQ(tree.oem->ClearDirectory(), 1);
    EXPECT_EQ(tree.rec->ClearLink(), 1);
    // A cleared node stays in its parent's list as an empty node and loses its name, hence "()".
    // RemoveDirectory on a node's own name differs: it keeps the name and gives "Root()".
    EXPECT_EQ(Dump(tree.root.get()), "Root{Plans{(),Sub{}},()}");
    // Remaking a filled directory drops its children and takes the new name, so tree.rec must not
    // be used after this.
    EXPECT_EQ(tree.plans->MakeDirectory("Fresh"), 1);
    EXPECT_EQ(Dump(tree.root.get()), "Root{Fresh{},()}");
}

TEST(PlanTree, CopiedDirectoryHeaderSharesTheChildrenSafely) {
    // Held by pointer so that the source can be destroyed in the middle of the test while the copy
    // lives on.
    auto tree = std::make_unique<Tree>();
    auto copy = std::make_unique<CPlan_Memory>();
    copy->CopyNodeHeader(copy.get(), tree->plans);
    EXPECT_EQ(copy->GetName(), "Plans");
    EXPECT_TRUE(copy->IsDirectory());
    EXPECT_EQ(copy->GetCount(), 2);
    // The same pointer, not a duplicate: the two nodes share one child list, and the children are
    // deleted only when the last sharer lets go.
    EXPECT_EQ(copy->GetAt(0), tree->rec);
    CPlan_Memory* parent = nullptr;
    // The copy takes over the source's parent pointer, although Root does not list the copy among
    // its children.
    EXPECT_EQ(copy->GetParent(parent), tree->root.get());

    // The source goes first: the copy keeps the children, which no longer point at the source.
    tree.reset();
    ASSERT_EQ(copy->GetCount(), 2);
    EXPECT_EQ(copy->GetAt(0)->GetName(), "Rec");
    // The variable still holds the old root from the earlier call, so a null answer shows that
    // GetParent really wrote to it.
    EXPECT_EQ(copy->GetAt(0)->GetParent(parent), nullptr);

    CProgram record;
    record.SetName("R");
    // Copying a leaf's header over a directory makes the copy give up the child list. It is the
    // last holder by now, so this also releases Rec and Sub.
    copy->CopyNodeHeader(copy.get(), &record);
    EXPECT_EQ(copy->GetKind(), CPlan_Memory::kindLeaf);
    EXPECT_EQ(copy->GetName(), "R");
    EXPECT_EQ(copy->CPlan_Memory::GetCount(), 0);
}

// ---- Archive -------------------------------------------------------------------------------

// Root{Plans{A,B}}: A with a property record, B with a stored path.
std::unique_ptr<CPlan_Memory> SmallTree() {
    // The values set here appear in the golden bytes, so changing a setter, a name or the
    // insertion order means the hex has to change too.
    auto root = std::make_unique<CPlan_Memory>();
    root->MakeDirectory("Root");
    auto* a = new CProgram;
    // Stored as a four-byte float, low byte first: 862 is "00805744" and 45 is "00003442".
    a->SetTerrMaxFreq(862.0f);
    a->SetTerrMinFreq(45.0f);
    a->SetPlanNumber(3);
    auto* properties = new CPropriety;
    properties->SetName("A");
    properties->SetText("Info");
    properties->SetCapacity(16);
    properties->SetCount(2);
    properties->SetFileNumber(1);
    properties->SetPositions(4);
    a->SetPropriety(properties);
    auto* b = new CProgram;
    // These two fields end the golden bytes: "05622e63686e" is the length and text, and "01000000"
    // is the flag.
    b->m_strStoredPath = "b.chn";
    b->m_bHasStoredPath = 1;
    // Plans does not exist yet, so this call creates it as a plain node. The next call finds it
    // and adds B after A.
    root->InsertChild("Root\\Plans\\A", a);
    root->InsertChild("Root\\Plans\\B", b);
    return root;
}

const char* const kSmallTreeGolden =
    "0100000004526f6f740100ffff03000c0043506c616e5f4d656d6f7279010000"
    "0005506c616e730200ffff040008004350726f6772616d020000000141008057"
    "440000344203000000010000000000000000014104496e666f00000000000000"
    "00000000001000020001ffff0403800200000001420000000000000000000000"
    "000000000005622e63686e01000000";

// The bytes start with Root's kind "01000000", its name "04526f6f74" and its child count "0100",
// with no class reference for the root itself. Each class is spelled out once: A introduces
// CProgram, and B refers back with "0380", entry 3 after the class CPlan_Memory, the node Plans
// and the class CProgram. Changing this format breaks plans already stored in it.
TEST(PlanTreeArchive, SmallTreeIsStoredAsTheGoldenBytes) {
    auto root = SmallTree();
    EXPECT_EQ(ToHex(Store(*root)), kSmallTreeGolden);
}

TEST(PlanTreeArchive, LoadingTheGoldenBytesRebuildsTheTreeAndStoresItIdentically) {
    CPlan_Memory root;
    Load(root, FromHex(kSmallTreeGolden));
    EXPECT_EQ(Dump(&root), "Root{Plans{A,B}}");

    CPlan_Memory* found = nullptr;
    ASSERT_TRUE(root.FindByPath("Root\\Plans\\A", found));
    // Checks that the loader created a real record and not a plain node of the leaf kind.
    auto* a = dynamic_cast<CProgram*>(found);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetTerrMaxFreq(), 862.0f);
    EXPECT_EQ(a->GetPlanNumber(), 3);
    ASSERT_NE(a->GetPropriety(), nullptr);
    EXPECT_EQ(a->GetPropriety()->GetText(), "Info");
    // The stored value is the word "ffff", which has to be read as a signed number to come back as
    // -1.
    EXPECT_EQ(a->GetPropriety()->GetDefaultValue(), -1);
    ASSERT_TRUE(root.FindByPath("Root\\Plans\\B", found));
    EXPECT_EQ(static_cast<CProgram*>(found)->m_strStoredPath, "b.chn");
    EXPECT_EQ(static_cast<CProgram*>(found)->GetPropriety(), nullptr);

    // Storing again covers the fields that no expectation above names: one that is lost or altered
    // in loading changes the bytes.
    EXPECT_EQ(ToHex(Store(root)), kSmallTreeGolden);
}

TEST(PlanTreeArchive, ABuiltTreeSurvivesStoreLoadStoreByteForByte) {
    Tree tree;
    // Puts a leaf after the directory Sub, so records and folders alternate in the list and the
    // order between the two kinds is checked as well.
    tree.plans->InsertChild("Deep", new CTreeTestRecord("", 11));
    std::vector<BYTE> first = Store(*tree.root);
    CPlan_Memory loaded;
    Load(loaded, first);
    EXPECT_EQ(Dump(&loaded), "Root{Plans{Rec,Sub{},Deep},OEM File{Old}}");
    EXPECT_EQ(Store(loaded), first);
}

TEST(PlanTreeArchive, LoadingIntoAFilledNodeReplacesItsChildren) {
    Tree tree;
    // Loading replaces the node's name as well as its children, so Plans becomes Root inside Root.
    // The node keeps its place and parent, and tree.rec is gone afterwards.
    Load(*tree.plans, FromHex(kSmallTreeGolden));
    EXPECT_EQ(Dump(tree.root.get()), "Root{Root{Plans{A,B}},OEM File{Old}}");
}

// Bytes of a directory "D" whose one child is the given object reference.
std::vector<BYTE> DirectoryWithChild(const std::string& childHex) {
    // Kind 1, the one-character name "D" and a child count of 1. Whatever follows is read as that
    // one child.
    return FromHex("01000000" "0144" "0100" + childHex);
}

// A child that must be refused and the cause expected for it. The strings are built from
// kBlankProprietyHex during static initialization, so that constant has to stay defined above the
// table.
struct RefusedCase {
    const char* name;
    std::string childHex;
    // Tells apart refusals that would otherwise look alike: a wrong or missing object is badClass,
    // a known class with another schema number is badSchema, and bytes that stop inside a record
    // are endOfFile.
    int cause;
};

const RefusedCase kRefusedCases[] = {
    {"PropertyRecordUnderADirectory", NewClassHex(3, "CPropriety") + kBlankProprietyHex,
     CArchiveException::badClass},
    {"DirectoryPropertyRecordUnderADirectory",
     NewClassHex(2, "CPropriety_Directory") + kBlankProprietyHex + "0000", CArchiveException::badClass},
    // A plain node of kind 2: a leaf that is not a record.
    {"PlainLeafUnderADirectory", NewClassHex(3, "CPlan_Memory") + "02000000" + StringHex("X"),
     CArchiveException::badClass},
    {"NoObjectUnderADirectory", "0000", CArchiveException::badClass},
    {"NodeOfAnotherSchema", NewClassHex(2, "CPlan_Memory") + "00000000" + StringHex(""),
     CArchiveException::badSchema},
    {"UnknownClass", NewClassHex(3, "CMystery"), CArchiveException::badClass},
    {"TruncatedRecord", NewClassHex(4, "CProgram") + "02000000" + StringHex("A") + "0000",
     CArchiveException::endOfFile},
};

TEST(PlanTreeArchive, WrongOrBrokenChildrenAreRefusedWithAnArchiveError) {
    for (const RefusedCase& c : kRefusedCases) {
        SCOPED_TRACE(c.name);
        // The node is also destroyed after the failed load, so a partly loaded directory must
        // still be in a state its destructor can handle.
        CPlan_Memory node;
        try {
            Load(node, DirectoryWithChild(c.childHex));
            ADD_FAILURE() << "loaded";
        } catch (const CArchiveException& e) {
            EXPECT_EQ(e.m_cause, c.cause);
        }
    }
}

TEST(PlanTreeArchive, TheRefusedPropertyRecordBytesAreWellFormedOnTheirOwn) {
    // The crafted property record above is refused for its place, not for its bytes.
    std::vector<BYTE> bytes = FromHex(NewClassHex(3, "CPropriety") + kBlankProprietyHex);
    // The file reads from the vector and the archive reads from the file, so they are declared in
    // this order and destroyed in reverse.
    CMemFile file(bytes.data(), bytes.size());
    CArchive ar(&file, CArchive::load);
    std::unique_ptr<CPropriety> loaded(ar.ReadObjectAs<CPropriety>());
    ASSERT_NE(loaded, nullptr);
    // This value lies near the end of the bytes, so reading it correctly shows that the fields
    // before it were lined up.
    EXPECT_EQ(loaded->GetDefaultValue(), -1);
}

TEST(PlanTreeArchive, AbsurdlyDeepTreesAreRefused) {
    std::string hex;
    // Only has to lie well beyond the loader's depth limit. Together with the ten-level test it
    // places that limit between the two without fixing the number.
    const int depth = 200;
    // Each level: a directory named "d" holding one directory; the first of them defines the class.
    hex += "01000000" "0164" "0100" + NewClassHex(3, "CPlan_Memory");
    // "0180" refers back to entry 1, the class introduced by the first level, so each further
    // level costs only a few bytes.
    for (int i = 1; i < depth; ++i) hex += "01000000" "0164" "0100" "0180";
    // The innermost directory has a child count of 0, so the input is complete and only its depth
    // can be the reason for the refusal.
    hex += "01000000" "0164" "0000";
    CPlan_Memory root;
    try {
        Load(root, FromHex(hex));
        ADD_FAILURE() << "loaded";
    } catch (const CArchiveException& e) {
        // The cause also shows that the loader stopped by its own check and did not run out of
        // bytes.
        EXPECT_EQ(e.m_cause, CArchiveException::genericException);
    }
}

TEST(PlanTreeArchive, ModeratelyDeepTreesLoad) {
    // The first level and nine more from the loop each hold one child, which makes ten steps down
    // from the root.
    std::string hex = "01000000" "0164" "0100" + NewClassHex(3, "CPlan_Memory");
    for (int i = 1; i < 10; ++i) hex += "01000000" "0164" "0100" "0180";
    hex += "01000000" "0164" "0000";
    CPlan_Memory root;
    Load(root, FromHex(hex));
    CPlan_Memory* node = &root;
    int levels = 0;
    while (node->GetCount()) {
        node = node->GetAt(0);
        ++levels;
    }
    EXPECT_EQ(levels, 10);
}

// ---- Erase-marked records on storing -------------------------------------------------------

struct EraseCase {
    const char* name;
    std::vector<BYTE> marked;    // type codes of the marked records, in order (0: unmarked)
    // Answers to the yes/no questions only. The error box that follows a refused deletion has no
    // entry here.
    std::vector<int> answers;
    std::vector<std::string> boxes;
    std::string stored;          // what the stored file holds
    // In these rows 1 when a record was deleted and 0 when all were kept, also after a yes that
    // was refused.
    int rebuilds;
};

const EraseCase kEraseCases[] = {
    {"NoToTheFirstAsksAboutTheSecondAndKeepsBoth", {200, 200}, {IDNO, IDNO},
     {"Do you really want delete Plan Memory R0 in Dir", "Do you really want delete Plan Memory R1 in Dir"},
     "Dir{R0,R1}", 0},
    {"YesDeletesAndTheNextIsAskedAboutInItsPlace", {200, 200}, {IDYES, IDNO},
     {"Do you really want delete Plan Memory R0 in Dir", "Do you really want delete Plan Memory R1 in Dir"},
     "Dir{R1}", 1},
    {"UnmarkedRecordsAreNotAsked", {0, 200, 0}, {IDYES},
     {"Do you really want delete Plan Memory R1 in Dir"}, "Dir{R0,R2}", 1},
    {"YesOnTheLastStandardPlanKeepsIt", {11}, {IDYES},
     {"Do you really want delete Plan Memory R0 in Dir", "Cannot delete last standard program !!"}, "Dir{R0}", 0},
    {"YesOnTheLastNewStandardPlanKeepsIt", {29}, {IDYES},
     {"Do you really want delete Plan Memory R0 in Dir", "Cannot delete last standard program !!"}, "Dir{R0}", 0},
    {"YesOnBothStandardPlansKeepsTheLastOne", {11, 29}, {IDYES, IDYES},
     {"Do you really want delete Plan Memory R0 in Dir", "Do you really want delete Plan Memory R1 in Dir",
      "Cannot delete last standard program !!"},
     "Dir{R1}", 1},
    {"YesOnTheOnlyOtherRecordDeletesIt", {200}, {IDYES},
     {"Do you really want delete Plan Memory R0 in Dir"}, "Dir{}", 1},
};

TEST(PlanTreeArchive, StoringAsksBeforeDeletingMarkedRecords) {
    for (const EraseCase& c : kEraseCases) {
        SCOPED_TRACE(c.name);
        CScriptedMessageBox boxes;
        for (int answer : c.answers) boxes.Answer(answer);
        CTreeTestDirectory directory("Dir");
        for (size_t i = 0; i < c.marked.size(); ++i) {
            // An unmarked record gets code 200, which is not one of the standard plan codes, so it
            // does not count towards keeping the last one.
            auto* record = new CTreeTestRecord("", c.marked[i] ? c.marked[i] : 200);
            if (c.marked[i]) record->MarkForErase();
            // "R0" is not the directory's own name, so it is taken as a path below Dir and the
            // record is added there under that name.
            directory.InsertChild(("R" + std::to_string(i)).c_str(), record);
        }

        // The questions are asked inside this call, before the children are written, so the
        // scripted answers must be in place by now.
        std::vector<BYTE> bytes = Store(directory);

        std::vector<std::string> texts;
        for (const CString& text : boxes.Texts()) texts.push_back(text.GetString());
        EXPECT_EQ(texts, c.boxes);
        for (size_t i = 0; i < boxes.Boxes().size(); ++i) {
            // Finding the text at position 0 means the message starts with "Cannot", which marks
            // the error box. The others are questions with yes and no.
            bool isError = c.boxes[i].rfind("Cannot", 0) == 0;
            EXPECT_EQ(boxes.Boxes()[i].type, isError ? UINT(MB_OK | MB_ICONERROR) : UINT(MB_YESNO));
        }
        EXPECT_EQ(directory.m_rebuilds, c.rebuilds);
        EXPECT_EQ(Dump(&directory), c.stored);  // the tree itself lost what was deleted
        CPlan_Memory loaded;
        Load(loaded, bytes);
        // The loaded copy has to match as well, which shows that the child count and the children
        // written both come from the list after the deletions.
        EXPECT_EQ(Dump(&loaded), c.stored);
    }
}

// ---- Transfers -----------------------------------------------------------------------------

// Root{Dir{a,Sub{b}},c}
struct TransferTree {
    // A depth-first walk meets the records as a, b, c, so a log shows both how far a walk got and
    // whether it went into Sub.
    TransferTree() {
        root.MakeDirectory("Root");
        auto* dir = new CPlan_Memory;
        root.AddChild("Dir", dir);
        a = new CTreeTestRecord("a", 200, &log);
        dir->InsertChild("a", a);
        auto* sub = new CPlan_Memory;
        dir->AddChild("Sub", sub);
        b = new CTreeTestRecord("b", 200, &log);
        sub->InsertChild("b", b);
        c = new CTreeTestRecord("c", 200, &log);
        root.InsertChild("c", c);
    }
    // Declared before root so that it is destroyed after the records that point at it. The records
    // hold its address, so the struct must stay where it was built.
    std::vector<std::string> log;
    CPlan_Memory root;
    CTreeTestRecord* a;
    CTreeTestRecord* b;
    CTreeTestRecord* c;
};

TEST(PlanTreeTransfers, DownloadAllStopsAtTheFirstFailure) {
    TransferTree tree;
    // b lies two directories down, so its zero has to pass through Sub and Dir before it keeps the
    // walk from reaching c.
    tree.b->m_download = 0;
    EXPECT_EQ(tree.root.DownloadAll(), 0);
    EXPECT_EQ(tree.log, (std::vector<std::string>{"download a", "download b"}));

    TransferTree ok;
    EXPECT_EQ(ok.root.DownloadAll(), 1);
    EXPECT_EQ(ok.log, (std::vector<std::string>{"download a", "download b", "download c"}));
}

// The opposite rule to DownloadAll: the answer is 1 only if every record succeeded, but a zero
// does not cut the walk short.
TEST(PlanTreeTransfers, UploadAllVisitsEveryRecordWhateverTheAnswers) {
    // A record that failed is reported, but the records after it (and in sub-directories) are
    // still read.
    struct Case {
        const char* name;
        bool a, b, c;  // which records the meter answers
        int answer;
    };
    const Case cases[] = {
        {"AllAnswer", true, true, true, 1},
        {"NoneAnswers", false, false, false, 0},
        {"FirstFails", false, true, true, 0},
        {"OneInASubDirectoryFails", true, false, true, 0},
        {"LastFails", true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TransferTree tree;
        tree.a->m_upload = c.a;
        tree.b->m_upload = c.b;
        tree.c->m_upload = c.c;
        EXPECT_EQ(tree.root.UploadAll(), c.answer);
        // The same log is expected for every row, because the answers may change the result but
        // not the visits.
        EXPECT_EQ(tree.log, (std::vector<std::string>{"upload a", "upload b", "upload c"}));
    }
    TransferTree tree;
    // Calls the node's version directly. It refuses a leaf with 0, and the empty log shows that
    // the record itself was not read.
    EXPECT_EQ(tree.a->CPlan_Memory::UploadAll(), 0);  // a record is no directory
    EXPECT_TRUE(tree.log.empty());
}

// A record's zero ends the walk of its own directory only. The directory above ignores that and
// goes on, so the root answers 1 in both halves.
TEST(PlanTreeTransfers, RefreshFileNumberStopsAtARecordsZeroButNotAtADirectorys) {
    TransferTree tree;
    tree.b->m_refresh = 0;  // inside Sub: does not stop the walk above
    tree.a->m_refresh = 1;
    EXPECT_EQ(tree.root.RefreshFileNumber(), 1);
    EXPECT_EQ(tree.log, (std::vector<std::string>{"refresh a", "refresh b", "refresh c"}));

    TransferTree stopped;
    // a comes first in Dir, so its zero skips Sub and with it b, while the root still continues to
    // c.
    stopped.a->m_refresh = 0;
    EXPECT_EQ(stopped.root.RefreshFileNumber(), 1);
    EXPECT_EQ(stopped.log, (std::vector<std::string>{"refresh a", "refresh c"}));
}

TEST(PlanTreeTransfers, ExportToDatabaseSkipsTheOemFileAndStopsAtTheFirstZero) {
    TransferTree tree;
    auto* oem = new CPlan_Memory;
    tree.root.AddChild("OEM File", oem);
    // This record would answer 1 like the rest, so only its absence from the log shows that the
    // folder was skipped.
    oem->InsertChild("o", new CTreeTestRecord("o", 36, &tree.log));
    EXPECT_EQ(tree.root.ExportToDatabase(), 1);
    EXPECT_EQ(tree.log, (std::vector<std::string>{"database a", "database b", "database c"}));

    TransferTree failing;
    // The zero from a leaves Dir at once and then the root, so neither b nor c is exported.
    failing.a->m_export = 0;
    EXPECT_EQ(failing.root.ExportToDatabase(), 0);
    EXPECT_EQ(failing.log, (std::vector<std::string>{"database a"}));

    CProgram bare;
    // A plain record without any setup counts as success here, but the same record answers 0 to
    // ExportToMemFile.
    EXPECT_EQ(bare.ExportToDatabase(), 1);
}

TEST(PlanTreeTransfers, ExportToMemFileAsksEveryChildAndStopsAtTheFirstZero) {
    TransferTree tree;
    EXPECT_EQ(tree.root.ExportToMemFile(), 1);
    EXPECT_EQ(tree.log, (std::vector<std::string>{"memfile a", "memfile b", "memfile c"}));

    TransferTree failing;
    failing.b->m_export = 0;
    EXPECT_EQ(failing.root.ExportToMemFile(), 0);
    EXPECT_EQ(failing.log, (std::vector<std::string>{"memfile a", "memfile b"}));

    CPlan_Memory emptyDirectory;
    emptyDirectory.MakeDirectory("E");
    // With no child to refuse, an empty directory succeeds.
    EXPECT_EQ(emptyDirectory.ExportToMemFile(), 1);
    CProgram bare;
    EXPECT_EQ(bare.ExportToMemFile(), 0);
}

// ---- Writing a memory plan -----------------------------------------------------------------

class MemoryPlanWrite : public ::testing::Test {
protected:
    // DownloadDirectory takes no instrument argument and finds it through the application state,
    // so the fake has to be set there before a write.
    MemoryPlanWrite() { app.m_pInstrument = &instrument; }
    // Members are destroyed in reverse order, so the instrument goes before app. Clearing the
    // pointer first keeps app from holding a dead one.
    ~MemoryPlanWrite() override { app.m_pInstrument = nullptr; }

    // Root{D0{x,y},D1{},D2{z},r}
    void Build() {
        // Separate from the constructor, so a test calls it before anything that looks up children
        // by index.
        root.MakeDirectory("Root");
        const char* names[] = {"D0", "D1", "D2"};
        for (const char* name : names) root.AddChild(name, new CTreeTestDirectory(name, &log));
        // The indexes follow the order of the names: 0 is D0 and 2 is D2, while D1 stays empty. x,
        // y and z matter only for the progress total, since the directory doubles do not write
        // them.
        root.GetAt(0)->InsertChild("x", new CTreeTestRecord("x", 200, &log));
        root.GetAt(0)->InsertChild("y", new CTreeTestRecord("y", 200, &log));
        root.GetAt(2)->InsertChild("z", new CTreeTestRecord("z", 200, &log));
        record = new CTreeTestRecord("r", 200, &log);
        root.InsertChild("r", record);
    }

    CAppState app;
    CTreeTestInstrument instrument;
    // Must stay above root, because the directories and records in the tree point to it.
    std::vector<std::string> log;
    CPlan_Memory root;
    CTreeTestRecord* record = nullptr;
};

// The model code decides only the mode given to the third directory; the first two get 0 in every
// row. Rows with mode 0 include direct neighbours of the special codes, such as 38 between 37 and
// 39, so a test for a range of codes would fail.
struct PlanMemoryModeCase {
    int modelCode;
    int thirdMode;
};

const PlanMemoryModeCase kModeCases[] = {
    {34, 1}, {37, 2}, {39, 2}, {67, 2}, {73, 2}, {78, 2}, {83, 2}, {105, 2}, {1001, 2},
    {30, 0}, {38, 0}, {66, 0}, {74, 0}, {82, 0}, {10, 0}, {0, 0},
};

TEST_F(MemoryPlanWrite, EachDirectoryIsWrittenWithItsModeUnderTheProgressWindow) {
    Build();
    for (const PlanMemoryModeCase& c : kModeCases) {
        SCOPED_TRACE(c.modelCode);
        app.m_nModelCode = c.modelCode;
        // One log serves all rows, so it is emptied before each write.
        log.clear();
        EXPECT_EQ(root.DownloadDirectory(0), 1);
        // r lies directly under the root and is written as a record, in its place after the
        // directories and without a mode.
        EXPECT_EQ(log, (std::vector<std::string>{"directory D0 mode 0", "directory D1 mode 0",
                                                 "directory D2 mode " + std::to_string(c.thirdMode), "download r"}));
    }
    // These values were noted during the last row's write, since each CanWriteMemory call replaces
    // them.
    EXPECT_EQ(instrument.m_seenTitle, "Wait while writing file mem on Instrument");
    EXPECT_EQ(instrument.m_seenTotal, 120);
    EXPECT_EQ(instrument.m_seenPosition, 1);
    EXPECT_EQ(instrument.m_seenGlobalTotal, 3 + 2);  // three records in the directories
    EXPECT_EQ(instrument.m_seenGlobalPosition, 1);
    EXPECT_EQ(instrument.m_pProgress, nullptr);
    // One home key per write, so the count equals the number of rows.
    EXPECT_EQ(instrument.HomeKeys(), static_cast<int>(std::size(kModeCases)));
}

TEST_F(MemoryPlanWrite, TheFirstFailureStopsTheWrite) {
    Build();
    // D0 is still written before the failure, while D2 and r are not reached.
    static_cast<CTreeTestDirectory*>(root.GetAt(1))->m_answer = 0;
    EXPECT_EQ(root.DownloadDirectory(0), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"directory D0 mode 0", "directory D1 mode 0"}));
    // The home key is sent after a failed write too, and only once.
    EXPECT_EQ(instrument.HomeKeys(), 1);
}

TEST_F(MemoryPlanWrite, AnInstrumentThatCannotWriteGetsNothingButTheHomeKey) {
    Build();
    instrument.m_canWrite = 0;
    EXPECT_EQ(root.DownloadDirectory(0), 0);
    EXPECT_TRUE(log.empty());
    // The title could be noted only because the window was already open when the instrument was
    // asked.
    EXPECT_EQ(instrument.m_seenTitle, "Wait while writing file mem on Instrument");
    EXPECT_EQ(instrument.m_pProgress, nullptr);
    EXPECT_EQ(instrument.HomeKeys(), 1);
}

TEST_F(MemoryPlanWrite, OnlyDirectoriesWriteAndOnlyWithAnInstrument) {
    Build();
    // A leaf is refused before the instrument is touched, which the home key count at the end
    // confirms.
    EXPECT_EQ(record->CPlan_Memory::DownloadDirectory(0), 0);
    // Without an instrument the write answers 0 and does not reach any directory.
    app.m_pInstrument = nullptr;
    EXPECT_EQ(root.DownloadDirectory(0), 0);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(instrument.HomeKeys(), 0);
}

}  // namespace
