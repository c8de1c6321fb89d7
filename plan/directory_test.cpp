/*
 * Exercises a directory of plan records, which keeps its records both as child nodes and in a
 * table indexed by file number. A test gives the directory a position count, adds records, calls
 * RebuildPositions so that the table follows the children, and then moves, creates, writes, reads
 * or archives. Results are read back as position names and erase marks, and the outside effects as
 * instrument calls, the fake records' log and message box texts. That log is static and the
 * instrument and boxes belong to the fixture, so entries pile up within a test and loops over
 * cases clear what they compare.
 */
#include "plan/directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "plan/app_state.h"
#include "plan/channel_types.h"
#include "plan/program.h"
#include "plan/propriety.h"
#include "plan/propriety_directory.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "platform/ui/progress_dlg.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"

// A record whose stored form is only the node part: no record class can be loaded from it.
class CDirTestBareRecord : public CProgram {
public:
    // Sets the type code directly, so the record claims a kind that CreateItem knows although its
    // stored form will not fit that kind.
    explicit CDirTestBareRecord(BYTE typeCode) { m_byTypeCode = typeCode; }
    // The qualified call goes past CProgram's own Serialize. The archive therefore ends after the
    // node part, and a record class that reads on from there fails, which is how the tests provoke
    // a failed copy.
    void Serialize(CArchive& ar) override { CPlan_Memory::Serialize(ar); }
};

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using Bytes = std::vector<BYTE>;

// Every type code the tests create records of.
void UseFakeRecordClasses() {
    // The list goes beyond the codes given to records here (9 to 13 and 29), because CreateItem
    // builds records too and a test casts its result to CFakeChannelRecord.
    for (int code : {7, 9, 10, 11, 12, 13, 17, 21, 23, 25, 27, 29, 30, 32}) CFakeChannelRecord::UseFor(code);
}

// A directory that takes records of every kind, so that CreateItem's choice of class shows.
class OpenDirectory : public CDirectory {
public:
    using CDirectory::CDirectory;
    // A plain CDirectory("Plans") turns away type 13 with a message box, so without this override
    // most cases of the class table would end before a class is chosen.
    int AcceptsType(int, int) override { return 1; }
};

// The caller owns the record until it is inserted in a directory, so tests that only use it as a
// source hold it in a unique_ptr. The name goes both to the node and to the propriety because
// MakeUniqueName is expected to change the two together.
CFakeChannelRecord* NewRecord(int typeCode, const char* name, int fileNumber, const char* text = "") {
    auto* record = new CFakeChannelRecord(typeCode);
    auto* propriety = new CPropriety;
    propriety->SetName(name);
    propriety->SetText(text);
    // File numbers are one byte wide: the cast would wrap a number above 255, so test data has to
    // stay within 0 to 255.
    propriety->SetFileNumber(static_cast<BYTE>(fileNumber));
    record->SetPropriety(propriety);
    record->SetName(name);
    return record;
}

// The returned pointer is for later changes and checks and must not be deleted, since the
// directory holds the record from here on. Positions are not rebuilt here; a caller does that once
// after its last record.
CFakeChannelRecord* AddRecord(CDirectory& directory, int typeCode, const char* name, int fileNumber) {
    CFakeChannelRecord* record = NewRecord(typeCode, name, fileNumber);
    directory.InsertChild(name, record);
    return record;
}

// New properties empty the position table, so this comes before RebuildPositions. The directory
// keeps the pointer it is given, and the count is cut to one byte.
void GivePositions(CDirectory& directory, int positions) {
    auto* properties = new CPropriety_Directory;
    properties->SetPositions(static_cast<BYTE>(positions));
    directory.SetProperties(properties);
}

// Shows an empty position as "-", so one list comparison checks the order, the gaps and the
// table's length at once. Do not name a test record "-", as it would look like a gap.
std::vector<CString> PositionNames(CDirectory& directory) {
    std::vector<CString> names;
    for (INT_PTR p = 0; p < directory.GetPositionCount(); ++p) {
        CProgram* record = directory.GetAtPosition(p);
        names.push_back(record ? record->GetName() : CString("-"));
    }
    return names;
}

// The erase marks run parallel to the positions, so the position count bounds this loop too. A
// mark belongs to the position and is separate from a record's own MarkForErase state.
Bytes Marks(CDirectory& directory) {
    Bytes marks;
    for (INT_PTR p = 0; p < directory.GetPositionCount(); ++p) marks.push_back(directory.GetEraseMark(p));
    return marks;
}

// Connects the directory code to the fakes: the instrument is reached through the application
// state, and the message boxes are captured so that their texts can be compared.
class DirectoryTest : public ::testing::Test {
protected:
    DirectoryTest() {
        UseFakeRecordClasses();
        // The log is static, so without this a test would still see the transfers of the one
        // before it.
        CFakeChannelRecord::Log().clear();
        m_app.m_pInstrument = &m_instrument;
    }
    // Members are destroyed in reverse order, so m_instrument goes before m_app. Clearing the
    // pointer first keeps m_app from holding the address of a destroyed instrument.
    ~DirectoryTest() override { m_app.m_pInstrument = nullptr; }

    CAppState m_app;
    CFakeInstrument m_instrument;
    CScriptedMessageBox m_boxes;
};

// ---- Positions ------------------------------------------------------------------------------

TEST_F(DirectoryTest, RecordsTakeThePositionOfTheirFileNumber) {
    // Four positions accept file numbers 0 to 3. A and B land at 0 and 1, while 7 has no entry, so
    // that record is left out of the table without making the rebuild fail.
    CDirectory directory("Plans");
    GivePositions(directory, 4);
    AddRecord(directory, 11, "A", 0);
    AddRecord(directory, 11, "B", 1);
    AddRecord(directory, 11, "Far", 7);
    EXPECT_EQ(directory.RebuildPositions(), 1);
    EXPECT_THAT(PositionNames(directory), ElementsAre("A", "B", "-", "-"));
    EXPECT_EQ(directory.GetCount(), 3);  // the record past the positions stays a child
}

// Children are placed in the order they were added, so the second record with number 1 overwrites
// the first one's entry. Nothing moves to position 0, which stays empty.
TEST_F(DirectoryTest, OfTwoRecordsWithOneFileNumberTheLaterChildHoldsThePosition) {
    CDirectory directory("Plans");
    GivePositions(directory, 2);
    AddRecord(directory, 11, "First", 1);
    AddRecord(directory, 11, "Later", 1);
    directory.RebuildPositions();
    EXPECT_THAT(PositionNames(directory), ElementsAre("-", "Later"));
}

// When no properties give a count, the number of children sets the table size: two children give
// positions 0 and 1, filled by file number and not by insertion order. With neither properties nor
// children the rebuild answers 0.
TEST_F(DirectoryTest, WithoutPositionsTheChildrenCountAndWithoutChildrenThereIsNoTable) {
    CDirectory directory("Plans");
    EXPECT_EQ(directory.RebuildPositions(), 0);
    EXPECT_EQ(directory.GetPositionCount(), 0);
    AddRecord(directory, 11, "B", 1);
    AddRecord(directory, 11, "A", 0);
    EXPECT_EQ(directory.RebuildPositions(), 1);
    EXPECT_THAT(PositionNames(directory), ElementsAre("A", "B"));
    EXPECT_EQ(CDirectory().RebuildPositions(), 0);  // not a directory
}

// SetProperties answers the new position count and keeps the same object, not a copy. Record A has
// file number 0 and is already a child, yet position 0 stays empty: the table has to be rebuilt
// after the properties change.
TEST_F(DirectoryTest, SetPropertiesSizesTheTablesEmpty) {
    CDirectory directory("Plans");
    AddRecord(directory, 11, "A", 0);
    auto* properties = new CPropriety_Directory;
    properties->SetPositions(3);
    EXPECT_EQ(directory.SetProperties(properties), 3);
    EXPECT_EQ(directory.GetProperties(), properties);
    EXPECT_THAT(PositionNames(directory), ElementsAre("-", "-", "-"));
    EXPECT_THAT(Marks(directory), ElementsAre(0, 0, 0));
}

struct OccupiedCase {
    const char* name;
    // Zero-based rank among the occupied entries, not a position: with the table A, -, B, - rank 1
    // is B at position 2.
    int n;
    int answer;
    const char* record;  // "-": none
};

// An answer of 1 does not promise a record. For ranks 2 and 4 the walk runs to the end of the
// table, whose last entry is empty, so the answer is 1 with a null record. Only rank 5, above the
// four positions, gives 0 and leaves the caller's pointer alone. Callers must test the pointer as
// well as the answer.
TEST_F(DirectoryTest, GetOccupiedCountsOccupiedPositionsAndHandsBackTheLastWalkedEntry) {
    CDirectory directory("Plans");
    GivePositions(directory, 4);
    AddRecord(directory, 11, "A", 0);
    AddRecord(directory, 11, "B", 2);
    directory.RebuildPositions();
    const OccupiedCase cases[] = {
        {"FirstRecord", 0, 1, "A"},
        {"SecondRecordSkipsTheEmptyEntry", 1, 1, "B"},
        {"PastTheRecordsTheLastEntryWalked", 2, 1, "-"},
        {"AsManyAsPositions", 4, 1, "-"},
        {"MoreThanPositions", 5, 0, "untouched"},
    };
    for (const OccupiedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A record of its own as the starting value tells "not written" apart from "set to null".
        CFakeChannelRecord untouched(11);
        untouched.SetName("untouched");
        CProgram* record = &untouched;
        EXPECT_EQ(directory.GetOccupied(c.n, record), c.answer);
        EXPECT_EQ(record ? record->GetName() : CString("-"), CString(c.record));
    }
}

// Ownership of the returned record depends on the case. For an empty position it is a new record
// that belongs to the caller; for an erase-marked one it is the child still held by the directory,
// which the caller must not delete.
TEST_F(DirectoryTest, FreeSlotsAreEmptyPositionsFirstThenEraseMarkedRecords) {
    CDirectory directory("Plans");
    GivePositions(directory, 2);
    CFakeChannelRecord* a = AddRecord(directory, 11, "A", 0);
    directory.RebuildPositions();

    EXPECT_EQ(directory.GetFreeCount(), 1);
    int position = -1;
    // Two positions with one record leave position 1 free. The spare is not inserted by the call,
    // so the unique_ptr has to release it.
    std::unique_ptr<CProgram> spare(directory.GetFreeSlot(position));
    EXPECT_EQ(position, 1);
    ASSERT_TRUE(spare);
    EXPECT_STREQ(spare->GetRuntimeClass()->m_lpszClassName, "CChannel_ter_std");

    AddRecord(directory, 11, "B", 1);
    directory.RebuildPositions();
    EXPECT_EQ(directory.GetFreeCount(), 0);
    // With no free slot the position is reset to -1, so the 1 left from the earlier call cannot be
    // mistaken for a result.
    EXPECT_EQ(directory.GetFreeSlot(position), nullptr);
    EXPECT_EQ(position, -1);

    // Marking makes the record's place reusable at once, without a rebuild, while the record
    // remains in the table at position 0.
    a->MarkForErase();
    EXPECT_EQ(directory.GetFreeCount(), 1);
    EXPECT_EQ(directory.GetFreeSlot(position), a);
    EXPECT_EQ(position, 0);
}

// ---- Moving records -------------------------------------------------------------------------

TEST_F(DirectoryTest, MovingToAnEmptyPositionMarksTheOldOneForErasing) {
    CDirectory directory("Plans");
    GivePositions(directory, 6);
    CFakeChannelRecord* moved = AddRecord(directory, 11, "Moved", 2);
    directory.RebuildPositions();
    // The order matters: the caller gives the record its new file number first, and MoveItem,
    // which takes the new position and then the old one, brings the table in line with it.
    moved->GetPropriety()->SetFileNumber(5);
    directory.MoveItem(5, 2);
    EXPECT_THAT(PositionNames(directory), ElementsAre("-", "-", "-", "-", "-", "Moved"));
    // The mark at 2 remembers that the instrument may still hold a file there; the next write uses
    // it to erase that file.
    EXPECT_THAT(Marks(directory), ElementsAre(0, 0, 1, 0, 0, 0));
}

// The test sets only the moved record's number to 3; MoveItem gives the displaced record number 2.
// Both positions end up occupied and will be written again, so neither needs an erase mark.
TEST_F(DirectoryTest, MovingOntoAnotherRecordSwapsThemWithoutMarks) {
    CDirectory directory("Plans");
    GivePositions(directory, 6);
    CFakeChannelRecord* moved = AddRecord(directory, 11, "Moved", 2);
    CFakeChannelRecord* holder = AddRecord(directory, 11, "Holder", 3);
    directory.RebuildPositions();
    moved->GetPropriety()->SetFileNumber(3);
    directory.MoveItem(3, 2);
    EXPECT_THAT(PositionNames(directory), ElementsAre("-", "-", "Holder", "Moved", "-", "-"));
    EXPECT_EQ(holder->GetPropriety()->GetFileNumber(), 2);
    EXPECT_THAT(Marks(directory), ElementsAre(0, 0, 0, 0, 0, 0));
    // The table agrees with the file numbers: a rebuild changes nothing.
    directory.RebuildPositions();
    EXPECT_THAT(PositionNames(directory), ElementsAre("-", "-", "Holder", "Moved", "-", "-"));
}

// The first move, 0 to 2, marks position 0. The second, 2 to 0, clears that mark and sets one at
// 2. If the mark at 0 stayed, the next write would erase the place that the record has just
// returned to.
TEST_F(DirectoryTest, MovingBackToAMarkedPositionClearsItsMark) {
    CDirectory directory("Plans");
    GivePositions(directory, 3);
    CFakeChannelRecord* moved = AddRecord(directory, 11, "Moved", 0);
    directory.RebuildPositions();
    moved->GetPropriety()->SetFileNumber(2);
    directory.MoveItem(2, 0);
    moved->GetPropriety()->SetFileNumber(0);
    directory.MoveItem(0, 2);
    EXPECT_THAT(PositionNames(directory), ElementsAre("Moved", "-", "-"));
    EXPECT_THAT(Marks(directory), ElementsAre(0, 0, 1));
}

// ---- Unique names ---------------------------------------------------------------------------

TEST_F(DirectoryTest, LoadedNamesGetTheNextFreeNumberSuffix) {
    // Inserting does not rename: both records here are called "Plan". Numbering starts at 2, so
    // the third becomes "Plan2", and the fourth finds that taken and becomes "Plan3".
    CDirectory directory("Plans");
    GivePositions(directory, 6);
    AddRecord(directory, 11, "Plan", 0);
    AddRecord(directory, 11, "Plan", 1);
    directory.RebuildPositions();

    CFakeChannelRecord* third = NewRecord(11, "Plan", 2);
    EXPECT_EQ(directory.MakeUniqueName(third), 1);
    EXPECT_EQ(third->GetName(), "Plan2");
    EXPECT_EQ(third->GetPropriety()->GetName(), "Plan2");
    // The renamed record has to be in the directory and its table before the next name is chosen,
    // or "Plan2" would still count as free.
    directory.InsertChild(third->GetName(), third);
    directory.RebuildPositions();

    std::unique_ptr<CFakeChannelRecord> fourth(NewRecord(11, "Plan", 3));
    directory.MakeUniqueName(fourth.get());
    EXPECT_EQ(fourth->GetName(), "Plan3");
}

// The name is cut to make room for the suffix: 17 characters lose the final Q, and 16 plus "2" is
// 17 again. The propriety's copy of the name must be shortened in the same way.
TEST_F(DirectoryTest, ASeventeenCharacterNameKeepsSixteenCharactersAndTheSuffix) {
    CDirectory directory("Plans");
    GivePositions(directory, 3);
    AddRecord(directory, 11, "ABCDEFGHIJKLMNOPQ", 0);
    directory.RebuildPositions();
    std::unique_ptr<CFakeChannelRecord> copy(NewRecord(11, "ABCDEFGHIJKLMNOPQ", 1));
    directory.MakeUniqueName(copy.get());
    EXPECT_EQ(copy->GetName(), "ABCDEFGHIJKLMNOP2");
    EXPECT_EQ(copy->GetPropriety()->GetName(), "ABCDEFGHIJKLMNOP2");
}

// A marked record is about to go, so its name is free for a loaded one. A record that already sits
// in the directory must skip itself in the comparison, or "Other" would be renamed for clashing
// with its own entry.
TEST_F(DirectoryTest, EraseMarkedRecordsAndTheRecordItselfAreNoClash) {
    CDirectory directory("Plans");
    GivePositions(directory, 3);
    AddRecord(directory, 11, "Plan", 0)->MarkForErase();
    CFakeChannelRecord* placed = AddRecord(directory, 11, "Other", 1);
    directory.RebuildPositions();
    std::unique_ptr<CFakeChannelRecord> loaded(NewRecord(11, "Plan", 2));
    directory.MakeUniqueName(loaded.get());
    EXPECT_EQ(loaded->GetName(), "Plan");
    directory.MakeUniqueName(placed);
    EXPECT_EQ(placed->GetName(), "Other");
}

// ---- Record copy ----------------------------------------------------------------------------

TEST_F(DirectoryTest, CopyThroughTheArchiveConvertsBetweenClassesWithOneStoredForm) {
    // The copy is stored from one record and loaded into the other, so it works between two
    // classes that share a stored layout. The destination keeps its own type code, 29 and not 11,
    // and gets a propriety object of its own, so the two records can be deleted independently.
    CFakeChannelRecord source(11);
    auto* propriety = new CPropriety;
    propriety->SetName("Source");
    propriety->SetText("Broadcast 3");
    propriety->SetFileNumber(2);
    source.SetPropriety(propriety);
    source.SetName("Source");
    source.SetCount(2);
    const Bytes entry(20, 0x5A);
    // Fills the second of two entries, so the check also covers the loading of entries after the
    // first.
    source.SetRecord(1, entry.data());

    CFakeChannelRecord destination(29);
    CDirectory directory("Plans");
    EXPECT_EQ(directory.CopyItemThroughArchive(&destination, &source), 1);
    EXPECT_EQ(destination.GetName(), "Source");
    EXPECT_EQ(destination.GetTypeCode(), 29);
    ASSERT_NE(destination.GetPropriety(), nullptr);
    EXPECT_NE(destination.GetPropriety(), propriety);
    EXPECT_EQ(destination.GetPropriety()->GetText(), "Broadcast 3");
    EXPECT_EQ(destination.GetPropriety()->GetFileNumber(), 2);
    EXPECT_EQ(destination.GetCount(), 2);
    EXPECT_THAT(destination.Entry(1), ElementsAreArray(entry));
}

// The source's archive is too short for a channel record, so the load fails, and the destination
// must come out with its old name and count instead of a half-loaded mix. A null source or
// destination gives 0 as well.
TEST_F(DirectoryTest, ACopyThatCannotBeMadeLeavesTheDestinationAsItWas) {
    CDirTestBareRecord source(11);
    source.SetName("Short");
    CFakeChannelRecord destination(11);
    destination.SetName("Kept");
    destination.SetCount(1);
    CDirectory directory("Plans");
    EXPECT_EQ(directory.CopyItemThroughArchive(&destination, &source), 0);
    EXPECT_EQ(destination.GetName(), "Kept");
    EXPECT_EQ(destination.GetCount(), 1);
    EXPECT_EQ(directory.CopyItemThroughArchive(nullptr, &source), 0);
    EXPECT_EQ(directory.CopyItemThroughArchive(&destination, nullptr), 0);
}

// ---- Record creation ------------------------------------------------------------------------

struct CreateCase {
    int model;
    int sourceType;
    const char* className;
};

// Some models choose by the source's type and others do not. Model 23 gives CChannel_ter_std_new
// for type 29 but CChannel_Custom_ZW for type 13, while model 18 gives CChannel_Custom_ZX even for
// type 11. A model without a rule of its own, such as 5, takes a free slot of the directory's
// kind.
TEST_F(DirectoryTest, CreateItemPicksTheRecordClassByModelAndTypeCode) {
    const CreateCase cases[] = {
        {10, 11, "CChannel_ter_std"},        // a free slot of the directory's kind
        {11, 11, "CChannel_ter_std"},
        {12, 29, "CChannel_PlanKELVO"},
        {25, 13, "CChannel_PlanKELVO"},
        {18, 11, "CChannel_Custom_ZX"},
        {61, 29, "CChannel_Custom_ZX"},
        {1000, 13, "CChannel_Custom_ZX"},
        {19, 11, "CChannel_ter_std"},
        {23, 29, "CChannel_ter_std_new"},
        {23, 13, "CChannel_Custom_ZW"},
        {20, 29, "CChannel_ter_std_new"},
        {45, 13, "CChannel_Custom_ZXW"},
        {28, 11, "CChannel_ter_std"},
        {60, 13, "CChannel_Custom_ZV32Y"},
        {37, 29, "CChannel_ter_std_new"},
        {105, 13, "CChannel_Custom_ZV38"},
        {1001, 13, "CChannel_Custom_ZV38"},
        {66, 13, "CChannel_Custom_K7"},
        {22, 11, "CChannel_ter_std"},
        {5, 11, "CChannel_ter_std"},         // any other model: a free slot
        {29, 29, "CChannel_ter_std"},
        {0, 13, "CChannel_Custom_ZW"},
    };
    for (const CreateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.model << " type " << c.sourceType);
        OpenDirectory directory("Plans");
        GivePositions(directory, 3);
        AddRecord(directory, 11, "Held", 0);
        directory.RebuildPositions();
        // File number 4 lies outside the three positions, so the 1 expected below can only come
        // from the free position and not from the source.
        std::unique_ptr<CFakeChannelRecord> source(NewRecord(c.sourceType, "Loaded", 4));
        EXPECT_EQ(directory.CreateItem(source.get(), c.model), 1);
        CProgram* created = directory.GetAtPosition(1);
        ASSERT_NE(created, nullptr);
        EXPECT_STREQ(created->GetRuntimeClass()->m_lpszClassName, c.className);
        EXPECT_EQ(created->GetName(), "Loaded");
        EXPECT_EQ(created->GetPropriety()->GetFileNumber(), 1);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// For this model the source's file number names the kind, and the kind fixes the position, the
// class and the name. The four sources share type code 9, so the type cannot be what tells them
// apart, and the name "From file" is discarded.
TEST_F(DirectoryTest, ImagePlansOfModelTenGoToThePositionOfTheirKind) {
    struct ImageCase {
        int kind;
        const char* className;
        const char* name;
    };
    const ImageCase cases[] = {
        {0, "CChannel_ter_analog", "TV analog Plan"},
        {1, "CChannel_ter_digital", "TV digital Plan"},
        {2, "CChannel_sat_analog", "SAT analog Plan"},
        {3, "CChannel_sat_digital", "SAT digital Plan"},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.name);
        OpenDirectory directory("Memory");
        GivePositions(directory, 4);
        std::unique_ptr<CFakeChannelRecord> source(NewRecord(9, "From file", c.kind, "Plan 7"));
        EXPECT_EQ(directory.CreateItem(source.get(), 10), 1);
        CProgram* created = directory.GetAtPosition(c.kind);
        ASSERT_NE(created, nullptr);
        EXPECT_STREQ(created->GetRuntimeClass()->m_lpszClassName, c.className);
        EXPECT_EQ(created->GetName(), c.name);
        EXPECT_EQ(created->GetPropriety()->GetFileNumber(), c.kind);
    }
}

// The kind's position is already taken, so the copy goes into the record that is there: same
// pointer, still one child, now with three entries. The erase mark must be cleared, or the new
// content would count as free. Position 1 appears in the text as 2, since texts number from one.
TEST_F(DirectoryTest, AnImagePlanOverwritesTheRecordOfItsKind) {
    OpenDirectory directory("Memory");
    GivePositions(directory, 4);
    CFakeChannelRecord* held = AddRecord(directory, 10, "TV digital Plan", 1);
    directory.RebuildPositions();
    held->MarkForErase();  // a free position for the full check; the record stays
    std::unique_ptr<CFakeChannelRecord> source(NewRecord(10, "From file", 1, "Digital 1"));
    source->SetCount(3);
    EXPECT_EQ(directory.CreateItem(source.get(), 10), 1);
    EXPECT_EQ(directory.GetCount(), 1);
    EXPECT_EQ(directory.GetAtPosition(1), held);
    EXPECT_EQ(held->GetCount(), 3);
    EXPECT_FALSE(held->IsMarkedForErase());
    EXPECT_EQ(held->GetPropriety()->GetText(), "Digital 2");
}

// All four positions are empty, so the refusal is due to the kind alone: 4 is one past the last
// known kind, 3.
TEST_F(DirectoryTest, AnImagePlanOfAnUnknownKindIsRefused) {
    OpenDirectory directory("Memory");
    GivePositions(directory, 4);
    std::unique_ptr<CFakeChannelRecord> source(NewRecord(9, "From file", 4));
    EXPECT_EQ(directory.CreateItem(source.get(), 10), 0);
    EXPECT_THAT(m_boxes.Texts(), ElementsAre("This Directory doesn't support this file"));
    EXPECT_EQ(directory.GetCount(), 0);
}

struct RenumberCase {
    const char* text;
    const char* expected;
};

// Texts count from one and file numbers from zero. File number 6 is looked up as "7", and the new
// position 1 is written as "2", so "Broadcast 7" becomes "Broadcast 2". In "Plan 7 of 7x" the text
// is cut at the last 7, which drops the x, and "2" is added. The name clashes with the held
// "Plan", hence "Plan2".
TEST_F(DirectoryTest, TheCreatedRecordTakesItsPositionInFileNumberAndText) {
    const RenumberCase cases[] = {
        {"Broadcast 7", "Broadcast 2"},
        {"Plan 7 of 7x", "Plan 7 of 2"},  // the last occurrence and all after it
        {"7", "7"},                       // the first character is not searched
        {"Custom", "Custom"},
    };
    for (const RenumberCase& c : cases) {
        SCOPED_TRACE(c.text);
        CDirectory directory("Plans");
        GivePositions(directory, 3);
        AddRecord(directory, 11, "Plan", 0);
        directory.RebuildPositions();
        std::unique_ptr<CFakeChannelRecord> source(NewRecord(11, "Plan", 6, c.text));
        EXPECT_EQ(directory.CreateItem(source.get(), 5), 1);
        auto* created = dynamic_cast<CFakeChannelRecord*>(directory.GetAtPosition(1));
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->GetPropriety()->GetFileNumber(), 1);
        EXPECT_EQ(created->GetPropriety()->GetText(), c.expected);
        EXPECT_EQ(created->GetName(), "Plan2");
        EXPECT_EQ(created->m_nRefreshCalls, 1);
    }
}

// Two separate refusals: the first directory takes type 11 but has no free position, the second
// has room but does not take type 13. Both boxes are collected in one list, so their order follows
// the two calls.
TEST_F(DirectoryTest, AFullDirectoryOrAForeignKindIsRefusedWithAWarning) {
    CDirectory directory("Plans");
    GivePositions(directory, 1);
    AddRecord(directory, 11, "Held", 0);
    directory.RebuildPositions();
    CFakeChannelRecord standard(11);
    EXPECT_EQ(directory.CreateItem(&standard, 37), 0);
    EXPECT_EQ(directory.GetCount(), 1);

    CDirectory roomy("Plans");
    GivePositions(roomy, 2);
    CFakeChannelRecord custom(13);
    EXPECT_EQ(roomy.CreateItem(&custom, 37), 0);
    EXPECT_EQ(roomy.GetCount(), 0);
    EXPECT_THAT(m_boxes.Texts(), ElementsAre("Directory is full", "This Directory doesn't support this file"));
    // The mask picks out the icon bits, so the check does not depend on the button flags in the
    // same value.
    EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
}

// The directory accepts type 13 and has room, so CreateItem gets as far as the copy before it
// fails. The record made for the copy must then appear neither among the children nor in the
// table.
TEST_F(DirectoryTest, ARecordThatCannotBeCopiedIsNotInserted) {
    OpenDirectory directory("Plans");
    GivePositions(directory, 2);
    CDirTestBareRecord source(13);
    source.SetName("Foreign");
    EXPECT_EQ(directory.CreateItem(&source, 37), 0);
    EXPECT_EQ(directory.GetCount(), 0);
    EXPECT_THAT(PositionNames(directory), ElementsAre("-", "-"));
    EXPECT_THAT(m_boxes.Texts(), ElementsAre("This Directory doesn't support this file"));
}

// The only position is occupied, but a marked record counts as free. It is of the class wanted, so
// it is reused: the pointer stays valid, the content changes and the mark is removed.
TEST_F(DirectoryTest, AnEraseMarkedRecordOfTheDirectorysKindIsOverwrittenInPlace) {
    CDirectory directory("Plans");
    GivePositions(directory, 1);
    CFakeChannelRecord* marked = AddRecord(directory, 11, "Old", 0);
    directory.RebuildPositions();
    marked->MarkForErase();
    std::unique_ptr<CFakeChannelRecord> source(NewRecord(11, "New", 4));
    EXPECT_EQ(directory.CreateItem(source.get(), 5), 1);
    EXPECT_EQ(directory.GetCount(), 1);
    EXPECT_EQ(directory.GetAtPosition(0), marked);
    EXPECT_EQ(marked->GetName(), "New");
    EXPECT_FALSE(marked->IsMarkedForErase());
}

// Here the free slot's class does not fit: model 37 with type 13 asks for CChannel_Custom_ZV38.
// The marked record is removed and the new one takes position 0, so the child count stays at 1. No
// pointer to the old record is kept, as it would not outlive the call.
TEST_F(DirectoryTest, ARecordOfAnotherClassReplacesAnEraseMarkedRecord) {
    OpenDirectory directory("Plans");
    GivePositions(directory, 1);
    AddRecord(directory, 11, "Old", 0)->MarkForErase();
    directory.RebuildPositions();
    std::unique_ptr<CFakeChannelRecord> source(NewRecord(13, "Custom list", 4));
    EXPECT_EQ(directory.CreateItem(source.get(), 37), 1);
    ASSERT_EQ(directory.GetCount(), 1);
    EXPECT_EQ(directory.GetAt(0)->GetName(), "Custom list");
    EXPECT_STREQ(directory.GetAtPosition(0)->GetRuntimeClass()->m_lpszClassName, "CChannel_Custom_ZV38");
}

// This mark was left on the position by a move, not on a record. CreateItem fills position 0 and
// has to clear the mark, otherwise the next write would send the new record and then erase its
// place.
TEST_F(DirectoryTest, ARecordPlacedAtAPositionMarkedForErasingIsNotErasedAfterwards) {
    CDirectory directory("Plans");
    GivePositions(directory, 2);
    CFakeChannelRecord* moved = AddRecord(directory, 11, "Moved", 0);
    directory.RebuildPositions();
    moved->GetPropriety()->SetFileNumber(1);
    directory.MoveItem(1, 0);
    ASSERT_EQ(directory.GetEraseMark(0), 1);
    std::unique_ptr<CFakeChannelRecord> source(NewRecord(11, "New", 3));
    EXPECT_EQ(directory.CreateItem(source.get(), 5), 1);
    EXPECT_THAT(PositionNames(directory), ElementsAre("New", "Moved"));
    EXPECT_THAT(Marks(directory), ElementsAre(0, 0));
}

// ---- Transfers ------------------------------------------------------------------------------

// Writing the folder alone refuses an empty one; the memory-plan write sends nothing from it,
// but its erase of the unlisted plans empties the meter's places as the user emptied the folder,
// and that erase decides the result.
TEST_F(DirectoryTest, WritingAnEmptyDirectorySendsNothing) {
    {
        SCOPED_TRACE("DownloadAll");
        CDirectory directory("Plans");
        GivePositions(directory, 3);
        EXPECT_EQ(directory.DownloadAll(), 0);
        EXPECT_THAT(m_boxes.Texts(), ElementsAre("Cannot download empty standard directory !!"));
        EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_TRUE(m_instrument.Calls().empty());
        EXPECT_TRUE(CFakeChannelRecord::Log().empty());
    }
    // Runs with both answers because no record is sent that could decide the result: whatever the
    // erase answers is what the write returns.
    for (const int eraseAnswer : {1, 0}) {
        SCOPED_TRACE(eraseAnswer ? "DownloadDirectory" : "DownloadDirectoryWhoseEraseFails");
        m_boxes.Clear();
        m_instrument.ClearCalls();
        m_instrument.SetAnswer("EraseUnlistedMemPlans", eraseAnswer);
        CDirectory directory("Plans");
        GivePositions(directory, 3);
        EXPECT_EQ(directory.DownloadDirectory(0), eraseAnswer);
        EXPECT_TRUE(m_boxes.Texts().empty());
        EXPECT_THAT(m_instrument.CallNames(), ElementsAre("EraseUnlistedMemPlans"));
        // One byte per position, where 0 means that no record is listed there.
        EXPECT_THAT(m_instrument.Calls()[0].bytes, ElementsAre(0, 0, 0));
        EXPECT_TRUE(CFakeChannelRecord::Log().empty());
    }
    m_instrument.SetAnswer("EraseUnlistedMemPlans", 1);
}

// The move from 0 to 3 leaves a mark at 0. Records go out in child order, so A precedes B although
// it now sits at position 3. The marked file 0 is erased next, and last comes the occupancy table
// 0, 1, 0, 1, with B at 1 and A at 3.
TEST_F(DirectoryTest, WritingSendsTheRecordsThenErasesMarkedAndUnlistedPositions) {
    CDirectory directory("Plans");
    GivePositions(directory, 4);
    CFakeChannelRecord* moved = AddRecord(directory, 11, "A", 0);
    AddRecord(directory, 11, "B", 1);
    directory.RebuildPositions();
    moved->GetPropriety()->SetFileNumber(3);
    directory.MoveItem(3, 0);

    EXPECT_EQ(directory.DownloadAll(), 1);
    EXPECT_THAT(CFakeChannelRecord::Log(), ElementsAre("DownloadToInstrument A", "DownloadToInstrument B"));
    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("EraseMemPlanItem", "EraseUnlistedMemPlans"));
    EXPECT_EQ(m_instrument.Calls()[0].file, 0);
    EXPECT_THAT(m_instrument.Calls()[1].bytes, ElementsAre(0, 1, 0, 1));
}

// A record numbered beyond the positions is shown in the folder: the occupancy table that the
// instrument's unlisted-file erase gets holds it too.
TEST_F(DirectoryTest, TheOccupancyTableCoversRecordsBeyondThePositions) {
    // The table grows to the highest file number plus one: number 4 needs five bytes although
    // there are three positions. With a table of three bytes, the file just written for "Last"
    // would not be listed.
    CDirectory directory("Plans");
    GivePositions(directory, 3);
    AddRecord(directory, 11, "A", 1);
    AddRecord(directory, 11, "Last", 4);
    directory.RebuildPositions();

    EXPECT_EQ(directory.DownloadAll(), 1);
    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("EraseUnlistedMemPlans"));
    EXPECT_THAT(m_instrument.Calls()[0].bytes, ElementsAre(0, 1, 0, 0, 1));
}

// A folder whose read from the instrument failed holds less than the instrument: neither of its
// writes sends or erases anything, until a read fills it again.
TEST_F(DirectoryTest, AFolderWhoseReadFailedIsNeverWrittenBack) {
    CDirectory directory("Plans");
    GivePositions(directory, 3);
    AddRecord(directory, 11, "A", 0);
    directory.RebuildPositions();
    // Stands in for a failed read. The folder still holds record A, so the two refusals below come
    // from this flag and not from an empty folder.
    CDirectory::MarkReadFailed(&directory);

    EXPECT_EQ(directory.DownloadAll(), 0);
    EXPECT_EQ(directory.DownloadDirectory(0), 0);
    EXPECT_TRUE(m_instrument.Calls().empty());
    EXPECT_TRUE(CFakeChannelRecord::Log().empty());

    directory.SetReadFailed(false);
    EXPECT_EQ(directory.DownloadAll(), 1);
    EXPECT_THAT(CFakeChannelRecord::Log(), ElementsAre("DownloadToInstrument A"));
}

// B's transfer answers 0, so C never reaches the log and the box names B. The result stays 0
// although the erase that follows succeeds.
TEST_F(DirectoryTest, AFailedRecordStopsTheWriteButTheErasesStillRun) {
    CDirectory directory("Plans");
    GivePositions(directory, 3);
    AddRecord(directory, 11, "A", 0);
    AddRecord(directory, 11, "B", 1)->m_nAnswer = 0;
    AddRecord(directory, 11, "C", 2);
    directory.RebuildPositions();

    EXPECT_EQ(directory.DownloadAll(), 0);
    EXPECT_THAT(CFakeChannelRecord::Log(), ElementsAre("DownloadToInstrument A", "DownloadToInstrument B"));
    EXPECT_THAT(m_boxes.Texts(), ElementsAre("B download  is aborted"));
    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("EraseUnlistedMemPlans"));
}

// Every step of a folder's write decides its result: an erase of a marked position, the erase of
// the unlisted ones, a subfolder that did not go. A failed erase ends the erases.
TEST_F(DirectoryTest, AFailedEraseFailsTheWrite) {
    // The calls member holds what should reach the instrument up to and including the failing
    // step, which shows that no erase follows a failed one.
    struct Case {
        const char* failing;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"EraseMemPlanItem", {"EraseMemPlanItem"}},
        {"EraseUnlistedMemPlans", {"EraseMemPlanItem", "EraseUnlistedMemPlans"}},
    };
    for (const Case& c : cases) {
        for (const bool whole : {true, false}) {
            SCOPED_TRACE(std::string(c.failing) + (whole ? " DownloadDirectory" : " DownloadAll"));
            m_instrument.ClearCalls();
            m_instrument.SetAnswer(c.failing, 0);
            CDirectory directory("Plans");
            GivePositions(directory, 4);
            CFakeChannelRecord* moved = AddRecord(directory, 11, "A", 0);
            directory.RebuildPositions();
            moved->GetPropriety()->SetFileNumber(3);
            // Leaves a mark at position 0, without which EraseMemPlanItem would not be called and
            // its failure could not be tested.
            directory.MoveItem(3, 0);

            EXPECT_EQ(whole ? directory.DownloadDirectory(0) : directory.DownloadAll(), 0);
            EXPECT_EQ(m_instrument.CallNames(), c.calls);
            // The cases share one instrument, so the answer has to be put back. If
            // EraseMemPlanItem still failed in the second case, the write would stop there and
            // never reach EraseUnlistedMemPlans.
            m_instrument.SetAnswer(c.failing, 1);
        }
    }
}

// The folder's own record succeeds, so the 0 can only come from the record in the subfolder. Both
// kinds of write go down into subfolders and pass the failure up.
TEST_F(DirectoryTest, ASubfolderThatDidNotGoFailsItsFolder) {
    CDirectory directory("Plans");
    GivePositions(directory, 3);
    AddRecord(directory, 11, "A", 0);
    directory.RebuildPositions();
    auto* sub = new CDirectory("Sub");
    GivePositions(*sub, 2);
    AddRecord(*sub, 11, "S", 0)->m_nAnswer = 0;
    sub->RebuildPositions();
    directory.InsertChild("Sub", sub);

    EXPECT_EQ(directory.DownloadDirectory(0), 0);
    EXPECT_EQ(directory.DownloadAll(), 0);
}

struct ModeCase {
    int mode;
    std::vector<std::string> calls;
};

// The mode affects only the closing erase: 0 and 1 each call a different one and 2 calls none. The
// record goes out the same way in all three, through DownloadToInstrumentAlt, whereas DownloadAll
// uses DownloadToInstrument.
TEST_F(DirectoryTest, TheMemoryPlanWriteErasesUnlistedFilesByMode) {
    const ModeCase cases[] = {
        {0, {"EraseUnlistedMemPlans"}},
        {1, {"EraseUnlistedAutoscans"}},
        {2, {}},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        m_instrument.ClearCalls();
        CFakeChannelRecord::Log().clear();
        CDirectory directory("Plans");
        GivePositions(directory, 2);
        AddRecord(directory, 11, "A", 0);
        directory.RebuildPositions();
        EXPECT_EQ(directory.DownloadDirectory(c.mode), 1);
        EXPECT_THAT(CFakeChannelRecord::Log(), ElementsAre("DownloadToInstrumentAlt A"));
        EXPECT_EQ(m_instrument.CallNames(), c.calls);
    }
}

// Both the name "Customize" and the model decide the transfer. Models 39, 46 and 48 use
// DownloadCustomized; 37 is the counterexample, where a record of the same name goes out like any
// other.
TEST_F(DirectoryTest, TheCustomizeRecordIsWrittenAsSuchOnlyByItsModels) {
    for (int model : {39, 46, 48, 37}) {
        SCOPED_TRACE(model);
        CFakeChannelRecord::Log().clear();
        m_app.m_nModelCode = model;
        CDirectory directory("Plans");
        GivePositions(directory, 2);
        AddRecord(directory, 11, "Customize", 0);
        directory.RebuildPositions();
        (void)directory.DownloadDirectory(2);  // what it sent is the point here
        const std::string expected =
            model == 37 ? "DownloadToInstrumentAlt Customize" : "DownloadCustomized Customize";
        EXPECT_THAT(CFakeChannelRecord::Log(), ElementsAre(expected));
    }
}

// Two records and one empty subfolder make three steps, so the range set for the bar has to count
// subfolders as well as records.
TEST_F(DirectoryTest, TheMemoryPlanWriteStepsTheGlobalBarOncePerChild) {
    CProgressDlg progress;
    progress.SetGlobalRange(10);
    m_instrument.m_pProgress = &progress;
    CDirectory directory("Plans");
    GivePositions(directory, 3);
    AddRecord(directory, 11, "A", 0);
    AddRecord(directory, 11, "B", 1);
    directory.InsertChild("Sub", new CDirectory("Sub"));
    directory.RebuildPositions();
    (void)directory.DownloadDirectory(2);  // the bar is the point here
    EXPECT_EQ(progress.GetGlobalPosition(), 3);
    // The dialog is a local that ends before the fixture's instrument, so the pointer is cleared
    // while the dialog still exists.
    m_instrument.m_pProgress = nullptr;
}

// For this model a marked position is emptied by writing a plan to its kind, so WritePlanByKind
// for 0 takes the place of EraseMemPlanItem. The table then lists kinds: the moved record holds 1
// and the other 2, giving 0, 1, 1, 0.
TEST_F(DirectoryTest, ModelTenWritesEmptyPlansForMarkedPositionsAndListsUsedKinds) {
    m_app.m_nModelCode = 10;
    CDirectory directory("Memory");
    GivePositions(directory, 4);
    CFakeChannelRecord* moved = AddRecord(directory, 9, "TV analog Plan", 0);
    AddRecord(directory, 12, "SAT analog Plan", 2);
    directory.RebuildPositions();
    moved->GetPropriety()->SetFileNumber(1);
    directory.MoveItem(1, 0);  // position 0 is to be erased

    EXPECT_EQ(directory.DownloadDirectory(0), 1);
    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("WritePlanByKind", "EraseUnlistedMemPlans"));
    EXPECT_EQ(m_instrument.Calls()[0].file, 0);
    EXPECT_THAT(m_instrument.Calls()[1].bytes, ElementsAre(0, 1, 1, 0));
}

// A failed write stops the folder's write; the tables it lists after the failed one are still
// its own and are not emptied as unlisted ones.
TEST_F(DirectoryTest, ModelTenEmptiesOnlyUnlistedTablesAfterAFailedWrite) {
    // The plan at 1 fails, so the one at 2 is never sent, yet both are still listed. The bytes 1,
    // 1, 1, 0 leave only kind 3 to be emptied; a table built from the plans actually sent would
    // also have wiped the instrument's plan at 2.
    m_app.m_nModelCode = 10;
    CDirectory directory("Memory");
    GivePositions(directory, 4);
    AddRecord(directory, 9, "TV analog Plan", 0);
    AddRecord(directory, 9, "TV digital Plan", 1)->m_nAnswer = 0;
    AddRecord(directory, 12, "SAT analog Plan", 2);
    directory.RebuildPositions();

    EXPECT_EQ(directory.DownloadDirectory(0), 0);
    EXPECT_THAT(CFakeChannelRecord::Log(),
                ElementsAre("DownloadToInstrumentAlt TV analog Plan", "DownloadToInstrumentAlt TV digital Plan"));
    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("EraseUnlistedMemPlans"));
    EXPECT_THAT(m_instrument.Calls()[0].bytes, ElementsAre(1, 1, 1, 0));
    EXPECT_THAT(m_boxes.Texts(), ElementsAre("TV digital Plan download  is aborted"));
}

// No positions are set up, because reading walks the children. B's failure keeps C from being
// asked, and the node still counts as a directory afterwards.
TEST_F(DirectoryTest, ReadingStopsAtTheFirstRecordThatFails) {
    CDirectory directory("Plans");
    AddRecord(directory, 11, "A", 0);
    AddRecord(directory, 11, "B", 1)->m_nAnswer = 0;
    AddRecord(directory, 11, "C", 2);
    EXPECT_EQ(directory.UploadAll(), 0);
    EXPECT_THAT(CFakeChannelRecord::Log(), ElementsAre("UploadFromInstrument A", "UploadFromInstrument B"));
    EXPECT_EQ(directory.IsDirectoryObject(), 1);
}

// ---- Archive --------------------------------------------------------------------------------

TEST_F(DirectoryTest, StoredDirectoriesComeBackWithTextPropertiesAndPositions) {
    CDirectory stored("Plans");
    auto* properties = new CPropriety_Directory;
    properties->SetPositions(3);
    properties->SetCapacity(19800);
    properties->SetName("Instrument Files\\Plans");
    stored.SetProperties(properties);
    stored.SetText("second");
    // The record with file number 2 goes in first, so the order expected after loading shows that
    // records are placed by number and not by stored order.
    for (auto [name, file] : {std::pair{"Two", 2}, std::pair{"Zero", 0}}) {
        auto* record = new CProgram;
        auto* propriety = new CPropriety;
        propriety->SetFileNumber(static_cast<BYTE>(file));
        record->SetPropriety(propriety);
        // The record gets no SetName call: the name given here is the one that PositionNames
        // reports after loading.
        stored.InsertChild(name, record);
    }
    stored.RebuildPositions();

    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        ar.WriteObject(&stored);
        // Closed before the bytes are taken from the file, so that nothing still buffered in the
        // archive is missing from them.
        ar.Close();
    }
    const std::vector<BYTE> bytes = file.Detach();
    CMemFile source(bytes.data(), bytes.size());
    CArchive ar(&source, CArchive::load);
    // The archive creates the object and the caller has to delete it. Its positions are checked
    // without a RebuildPositions call, so loading must build the table and the empty marks itself.
    std::unique_ptr<CDirectory> loaded(ar.ReadObjectAs<CDirectory>());
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->GetName(), "Plans");
    EXPECT_EQ(loaded->GetText(), "second");
    ASSERT_NE(loaded->GetProperties(), nullptr);
    EXPECT_EQ(loaded->GetProperties()->GetCapacity(), 19800);
    EXPECT_EQ(loaded->GetProperties()->GetName(), "Instrument Files\\Plans");
    EXPECT_THAT(PositionNames(*loaded), ElementsAre("Zero", "-", "Two"));
    EXPECT_THAT(Marks(*loaded), ElementsAre(0, 0, 0));
}

TEST_F(DirectoryTest, ADirectoryStoredWithoutPropertiesLoadsWithoutThem) {
    CDirectory stored("Bare");
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        // Called on the object directly, so no class information is stored and the loading side
        // has to supply a directory of its own.
        stored.Serialize(ar);
        ar.Close();
    }
    const std::vector<BYTE> bytes = file.Detach();
    CMemFile source(bytes.data(), bytes.size());
    CArchive ar(&source, CArchive::load);
    CDirectory loaded;
    // Starts the target with properties and two positions, so the null pointer and zero count
    // below show that loading removes old ones and does not merely leave an empty directory as it
    // was.
    GivePositions(loaded, 2);
    loaded.Serialize(ar);
    EXPECT_EQ(loaded.GetProperties(), nullptr);
    EXPECT_EQ(loaded.GetPositionCount(), 0);
    EXPECT_EQ(loaded.GetName(), "Bare");
}

}  // namespace
