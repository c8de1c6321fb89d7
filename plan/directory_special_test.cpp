/*
 * Runs the special folders against a fake instrument, fake channel records and a scripted message
 * box. The instrument and the records log the calls they receive and give answers that a test can
 * set to 0, so the tests can compare both the results and the order of the steps. The fixture
 * makes the fake instrument the current one and hangs the folders under one root node. The tests
 * cover the master directory, the list readings, the accepted record types, the folders that the
 * instrument fills, and the class data used by the archive.
 */
#include "plan/directory_special.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "plan/propriety.h"
#include "plan/propriety_directory.h"
#include "plan/propriety_plans.h"
#include "platform/ui/progress_dlg.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"

namespace {

using ::testing::ElementsAre;

// The members are public because the lambdas in the list reading cases reach MakeFolder through a
// SpecialDirectoryTest reference, which protected access would not allow from a derived test
// class.
class SpecialDirectoryTest : public ::testing::Test {
public:
    SpecialDirectoryTest() {
        for (int code : {9, 10, 11, 13}) CFakeChannelRecord::UseFor(code);
        // The log is reached through a static function and outlives a single test, so entries left
        // by an earlier test have to go first.
        CFakeChannelRecord::Log().clear();
        m_app.m_pInstrument = &m_instrument;
        m_root.MakeDirectory("Instrument Files");
    }
    // Takes the instrument out of the application state before the members are destroyed.
    ~SpecialDirectoryTest() override { m_app.m_pInstrument = nullptr; }

    // Hangs a new folder under the root and gives it a property record with the number of
    // positions. AddNewPlan reads its limit from there, so a folder without this record would
    // count as full. Callers only borrow the returned pointer.
    template <class Directory>
    Directory* MakeFolder(const char* name, int positions, const char* text = "") {
        auto* folder = new Directory;
        folder->SetText(text);
        m_root.AddChild(name, folder);
        auto* properties = new CPropriety_Directory;
        properties->SetPositions(static_cast<BYTE>(positions));
        folder->SetProperties(properties);
        return folder;
    }

    // The file number decides the place in the position table, not the order of the calls. Tests
    // that write to the instrument call RebuildPositions after adding plans, since the list for
    // the erase comes from that table. It is static so that the reader callback can use it without
    // the fixture.
    static CFakeChannelRecord* AddPlan(CDirectory& folder, const char* name, int fileNumber) {
        auto* record = new CFakeChannelRecord(11);
        auto* propriety = new CPropriety;
        propriety->SetFileNumber(static_cast<BYTE>(fileNumber));
        record->SetPropriety(propriety);
        folder.InsertChild(name, record);
        return record;
    }

    // Members are destroyed in reverse order, so the root and its folders go first, while the
    // application state, the instrument and the message box still exist.
    CAppState m_app;
    CFakeInstrument m_instrument;
    CScriptedMessageBox m_boxes;
    CPlan_Memory m_root;
};

TEST(ProgramsPerPlan, TwoHundredForTheNewerModelsAndOneHundredFiftyForTheOthers) {
    // The values sit on the edges of the ranges, such as 30 and 35 or 62 and 105.
    for (int model : {28, 30, 35, 37, 44, 46, 56, 58, 60, 62, 105, 1001})
        EXPECT_EQ(ProgramsPerPlan(model), 200) << model;
    // Most of these fall right beside a range: 29, 36, 45, 57 and 61 lie in the gaps, 106 follows
    // 105, and 1000 comes just before 1001. Model 0 is what the callers pass without an
    // instrument.
    for (int model : {0, 10, 18, 27, 29, 36, 45, 57, 61, 106, 1000})
        EXPECT_EQ(ProgramsPerPlan(model), 150) << model;
}

// ---- Master directory -----------------------------------------------------------------------

TEST_F(SpecialDirectoryTest, ANewPlanIsTheNextBroadcastPlanWithTheModelsCapacity) {
    // One model from each side: 37 lies in a range and gives 200 programmes, 18 lies in none and
    // gives 150. The two folders stay under the same root, hence their different names.
    for (int model : {37, 18}) {
        SCOPED_TRACE(model);
        m_instrument.m_nModelCode = model;
        auto* master = MakeFolder<CDirectory_Master>(model == 37 ? "Ch.Plan" : "Country", 3);
        AddPlan(*master, "Broadcast 1", 0);
        AddPlan(*master, "Broadcast 2", 1);
        CProgram* plan = master->AddNewPlan();
        ASSERT_NE(plan, nullptr);
        EXPECT_STREQ(plan->GetRuntimeClass()->m_lpszClassName, "CChannel_ter_std");
        EXPECT_EQ(plan->GetName(), "Broadcast 3");
        auto* propriety = dynamic_cast<CPropriety_Broad*>(plan->GetPropriety());
        ASSERT_NE(propriety, nullptr);
        EXPECT_EQ(propriety->GetName(), "Broadcast 3");
        EXPECT_EQ(propriety->GetText(), "Broadcast 3");
        // Two plans exist already, so the new one has file number 2, counted from 0, but 3
        // positions, counted from 1.
        EXPECT_EQ(propriety->GetFileNumber(), 2);
        EXPECT_EQ(propriety->GetPositions(), 3);
        EXPECT_EQ(propriety->GetDefaultValue(), -1);
        EXPECT_EQ(propriety->GetCapacity(), model == 37 ? 200 : 150);
        EXPECT_EQ(plan->GetCapacity(), propriety->GetCapacity());
        // Holds only because AddNewPlan rebuilds the position table after the insertion.
        EXPECT_EQ(master->GetAtPosition(2), plan);
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(SpecialDirectoryTest, AFullMasterDirectoryAddsNoPlan) {
    // Three positions and three plans: the limit is reached as soon as the count equals the
    // positions.
    auto* master = MakeFolder<CDirectory_Master>("Ch.Plan", 3);
    for (int i = 0; i < 3; ++i) AddPlan(*master, ("Broadcast " + std::to_string(i + 1)).c_str(), i);
    EXPECT_EQ(master->AddNewPlan(), nullptr);
    EXPECT_EQ(master->GetCount(), 3);
    // An assertion that ends the test on failure, since the next line reads the first box and
    // needs it to exist.
    ASSERT_THAT(m_boxes.Texts(), ElementsAre("Master directory is full!!"));
    EXPECT_EQ(m_boxes.Boxes()[0].type, static_cast<UINT>(MB_OK));
}

TEST_F(SpecialDirectoryTest, NumberingByOrderCountsEveryChildSubfoldersIncluded) {
    auto* master = MakeFolder<CDirectory_Master>("Ch.Plan", 5);
    // Inserted first, so it takes index 0 and pushes the plans to 1 and 2.
    master->InsertChild("Sub", new CDirectory("Sub"));
    // The starting numbers 4 and 0 are in the opposite order to the children, so the results can
    // only come from the renumbering.
    CFakeChannelRecord* first = AddPlan(*master, "First", 4);
    CFakeChannelRecord* second = AddPlan(*master, "Second", 0);
    master->NumberByOrder();
    EXPECT_EQ(first->GetPropriety()->GetFileNumber(), 1);
    EXPECT_EQ(second->GetPropriety()->GetFileNumber(), 2);
    // The subfolder uses up the index but gets no entry in the table.
    EXPECT_EQ(master->GetAtPosition(0), nullptr);
    EXPECT_EQ(master->GetAtPosition(1), first);
    EXPECT_EQ(master->GetAtPosition(2), second);
}

TEST_F(SpecialDirectoryTest, WritingTheMasterSendsThePlansThenErasesUnlistedPlans) {
    auto* master = MakeFolder<CDirectory_Master>("Ch.Plan", 3);
    AddPlan(*master, "A", 0);
    // File number 2 leaves place 1 empty, to show that the erase list follows the places and not
    // the number of plans.
    AddPlan(*master, "B", 2);
    master->RebuildPositions();
    EXPECT_EQ(master->DownloadDirectory(0), 1);
    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("EraseStandardMemory", "EraseUnlistedChPlans"));
    // Places 0 and 2 are taken and place 1 is free. The byte list belongs to the second call, the
    // erase of the unlisted plans.
    EXPECT_THAT(m_instrument.Calls()[1].bytes, ElementsAre(1, 0, 1));
    EXPECT_THAT(CFakeChannelRecord::Log(), ElementsAre("DownloadToInstrumentAlt A", "DownloadToInstrumentAlt B"));

    // Both logs are emptied so that the checks below see only what DownloadAll does. It writes the
    // same plans but does not erase the standard memory first.
    m_instrument.ClearCalls();
    CFakeChannelRecord::Log().clear();
    EXPECT_EQ(master->DownloadAll(), 1);
    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("EraseUnlistedChPlans"));
    EXPECT_EQ(CFakeChannelRecord::Log().size(), 2u);
}

// Every plan written, but the plans the table does not list are still on the meter: the write
// did not do what was asked, whichever way the folder was written.
TEST_F(SpecialDirectoryTest, AFailedEraseOfUnlistedPlansFailsTheMasterWrite) {
    auto* master = MakeFolder<CDirectory_Master>("Ch.Plan", 3);
    AddPlan(*master, "A", 0);
    master->RebuildPositions();
    m_instrument.SetAnswer("EraseUnlistedChPlans", 0);
    EXPECT_EQ(master->DownloadAll(), 0);
    EXPECT_EQ(master->DownloadDirectory(0), 0);
    // The calls of both downloads add up in one log: the first name comes from DownloadAll, the
    // other two from DownloadDirectory.
    EXPECT_THAT(m_instrument.CallNames(),
                ElementsAre("EraseUnlistedChPlans", "EraseStandardMemory", "EraseUnlistedChPlans"));
    EXPECT_THAT(CFakeChannelRecord::Log(), ElementsAre("DownloadToInstrumentAlt A", "DownloadToInstrumentAlt A"));
}

TEST_F(SpecialDirectoryTest, WhenTheStandardMemoryCannotBeErasedNoPlanIsWritten) {
    auto* master = MakeFolder<CDirectory_Master>("Ch.Plan", 2);
    AddPlan(*master, "A", 0);
    master->RebuildPositions();
    m_instrument.SetAnswer("EraseStandardMemory", 0);
    EXPECT_EQ(master->DownloadDirectory(0), 0);
    EXPECT_THAT(m_boxes.Texts(), ElementsAre("Error erasing standard memory!"));
    EXPECT_TRUE(CFakeChannelRecord::Log().empty());
    // The erase of the unlisted plans still runs after the first erase has failed; only the
    // writing of the plans is left out.
    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("EraseStandardMemory", "EraseUnlistedChPlans"));
    // Plan A is still listed at place 0 of two, although it was not written in this run.
    EXPECT_THAT(m_instrument.Calls()[1].bytes, ElementsAre(1, 0));
}

TEST_F(SpecialDirectoryTest, APlanThatFailsStopsTheMasterWriteWithItsName) {
    // A local object that the fixture's instrument outlives, so the pointer to it has to be
    // cleared before the test ends.
    CProgressDlg progress;
    progress.SetGlobalRange(10);
    m_instrument.m_pProgress = &progress;
    auto* master = MakeFolder<CDirectory_Master>("Ch.Plan", 3);
    // An answer of 0 makes this record's download fail. B comes after it and must not appear in
    // the log.
    AddPlan(*master, "A", 0)->m_nAnswer = 0;
    AddPlan(*master, "B", 1);
    master->RebuildPositions();
    EXPECT_EQ(master->DownloadAll(), 0);
    // The text is compared exactly, including the two spaces before "is".
    EXPECT_THAT(m_boxes.Texts(), ElementsAre("A download  is aborted"));
    EXPECT_THAT(CFakeChannelRecord::Log(), ElementsAre("DownloadToInstrumentAlt A"));
    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("EraseUnlistedChPlans"));
    // One step: the plan that failed is counted, and B is never reached.
    EXPECT_EQ(progress.GetGlobalPosition(), 1);
    m_instrument.m_pProgress = nullptr;
}

TEST_F(SpecialDirectoryTest, TheMasterAndCustomExportsStopAtTheFirstRecordThatFails) {
    auto* master = MakeFolder<CDirectory_Master>("Ch.Plan", 3);
    master->InsertChild("OEM File", new CDirectory("OEM File"));  // not skipped here
    AddPlan(*master, "A", 0)->m_nAnswer = 0;
    AddPlan(*master, "B", 1);
    EXPECT_EQ(master->ExportToDatabase(), 0);
    // The subfolder comes first and does not end the loop; A's 0 does, so B is missing from the
    // log.
    EXPECT_THAT(CFakeChannelRecord::Log(), ElementsAre("ExportToDatabase A"));

    CFakeChannelRecord::Log().clear();
    auto* custom = MakeFolder<CDirectory_Custom>("Mem. Plan", 3);
    auto* failing = new CDirectory("Failing");
    custom->InsertChild("Failing", failing);
    // The subfolder does export this record, as the log shows, but ExportChildren ignores what the
    // subfolder answers. C is therefore still exported and the result is 1.
    AddPlan(*failing, "Bad", 0)->m_nAnswer = 0;  // a folder's answer does not count
    AddPlan(*custom, "C", 0);
    EXPECT_EQ(custom->ExportToDatabase(), 1);
    EXPECT_THAT(CFakeChannelRecord::Log(), ElementsAre("ExportToDatabase Bad", "ExportToDatabase C"));
}

// ---- List reading ---------------------------------------------------------------------------

struct ListCase {
    const char* name;
    // A function rather than a ready folder, because each folder has to be made inside the loop,
    // under the root of the running test.
    std::function<CDirectory*(SpecialDirectoryTest&)> make;
    const char* reader;
    int model;
    // 99 positions times the programmes per file. Only the master depends on the model here: 19800
    // for model 37 and 14850 for model 18, while the other two folders use 200 even for model 18.
    int capacity;
    const char* text;  // what the reader receives as the node's text
};

// Adds nothing to the fixture; it groups the reading tests under a suite name of their own.
class ListReadingTest : public SpecialDirectoryTest {};

TEST_F(ListReadingTest, AReadingReplacesTheRecordsWithTheInstrumentsList) {
    // Every folder has the text "own", but the master cases expect an empty one: the master reads
    // its list without passing the text on.
    const ListCase cases[] = {
        {"Master", [](SpecialDirectoryTest& t) { return t.MakeFolder<CDirectory_Master>("Ch.Plan", 3, "own"); },
         "ReadMasterList", 37, 99 * 200, ""},
        {"MasterOldModel",
         [](SpecialDirectoryTest& t) { return t.MakeFolder<CDirectory_Master>("Standard", 3, "own"); },
         "ReadMasterList", 18, 99 * 150, ""},
        {"Bin", [](SpecialDirectoryTest& t) { return t.MakeFolder<CDirectory_Bin>("Logger", 3, "own"); },
         "ReadBinList", 18, 99 * 200, "own"},
        {"Custom", [](SpecialDirectoryTest& t) { return t.MakeFolder<CDirectory_Custom>("Mem. Plan", 3, "own"); },
         "ReadCustomList", 18, 99 * 200, "own"},
    };
    for (const ListCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_instrument.ClearCalls();
        m_instrument.m_nModelCode = c.model;
        CDirectory* folder = c.make(*this);
        // One record and one subfolder, to show that a reading removes both kinds of children. The
        // count of 1 further down is the new record alone.
        AddPlan(*folder, "Old", 0);
        folder->InsertChild("Old folder", new CDirectory("Old folder"));
        CDirectoryNodeInfo seen;
        // Plays the part of the instrument's reader: it keeps a copy of the node info and inserts
        // a record into the folder named there. The callback refers to a variable of this pass of
        // the loop, so each pass has to set it again before reading.
        m_instrument.m_onListRead = [&seen](const std::string&, CDirectoryNodeInfo& info) {
            seen = info;
            AddPlan(*static_cast<CDirectory*>(info.m_pNode), "New", 1);
        };

        EXPECT_EQ(folder->UploadAll(), 1);
        // The home key follows both the directory reading and the list reading.
        EXPECT_THAT(m_instrument.CallNames(), ElementsAre("ReadDirectory", "SendHomeKey", c.reader, "SendHomeKey"));
        EXPECT_EQ(seen.m_pNode, folder);
        EXPECT_EQ(seen.m_strPath, folder->GetName());
        EXPECT_EQ(seen.m_strText, c.text);
        EXPECT_EQ(seen.m_nDefaultValue, -1);
        EXPECT_EQ(seen.m_byPositions, 99);
        EXPECT_EQ(seen.m_nCapacity, c.capacity);
        EXPECT_EQ(seen.m_nReserved, 0);
        ASSERT_EQ(folder->GetCount(), 1);
        EXPECT_EQ(folder->GetAt(0)->GetName(), "New");
        // The record arrived with file number 1, so it stands at place 1 even though it is the
        // only child. This needs the table to be rebuilt after the reader has finished.
        EXPECT_EQ(folder->GetAtPosition(1), folder->GetAt(0));
    }
}

TEST_F(ListReadingTest, AFailedDirectoryReadLeavesTheFolderAsItWas) {
    auto* folder = MakeFolder<CDirectory_Bin>("Logger", 3);
    AddPlan(*folder, "Old", 0);
    m_instrument.SetAnswer("ReadDirectory", 0);
    EXPECT_EQ(folder->UploadAll(), 0);
    // The list reader is not called, and the home key is still sent once.
    EXPECT_THAT(m_instrument.CallNames(), ElementsAre("ReadDirectory", "SendHomeKey"));
    ASSERT_EQ(folder->GetCount(), 1);
    // The children are deleted only after the directory has been read, so the old record survives
    // this failure.
    EXPECT_EQ(folder->GetAt(0)->GetName(), "Old");
}

TEST_F(ListReadingTest, AFailedListReadLeavesTheFolderEmpty) {
    auto* folder = MakeFolder<CDirectory_Custom>("Mem. Plan", 3);
    AddPlan(*folder, "Old", 0);
    m_instrument.SetAnswer("ReadCustomList", 0);
    EXPECT_EQ(folder->UploadAll(), 0);
    EXPECT_EQ(folder->GetCount(), 0);
    // The table is rebuilt after a failed list reading as well, so it keeps no pointer to the
    // deleted record.
    EXPECT_EQ(folder->GetAtPosition(0), nullptr);
}

// ---- Kinds ----------------------------------------------------------------------------------

struct CustomKindCase {
    int type;
    int model;
    int accepted;
};

TEST_F(SpecialDirectoryTest, TheCustomFolderTakesTheKindOfTheModel) {
    // Neighbouring models show where one type gives way to another: model 36 takes 27 but not 32,
    // and model 37 the reverse. Model 10 takes four types. Model 7 lies between the ranges {6, 6}
    // and {8, 9}, so type 13 is refused there. Types 11 and 29 stand in no row. Type 0 with model
    // 10 must be refused even though other rows contain zeros as filling.
    const CustomKindCase cases[] = {
        {27, 36, 1}, {27, 37, 0}, {32, 37, 1}, {32, 36, 0},  {7, 10, 1},   {9, 10, 1},  {10, 10, 1},
        {12, 10, 1}, {12, 11, 0}, {13, 6, 1},  {13, 29, 1},  {13, 7, 0},   {17, 25, 1}, {17, 10, 0},
        {21, 1000, 1}, {21, 19, 0}, {23, 23, 1}, {25, 45, 1}, {30, 60, 1}, {30, 59, 0}, {32, 1001, 1},
        {11, 37, 0}, {29, 37, 0}, {0, 10, 0},
    };
    // AcceptsType depends only on its two arguments, so the folder needs no root, properties or
    // instrument.
    CDirectory_Custom custom;
    for (const CustomKindCase& c : cases)
        EXPECT_EQ(custom.AcceptsType(c.type, c.model), c.accepted) << "type " << c.type << " model " << c.model;
}

TEST_F(SpecialDirectoryTest, TheLoggerFolderTakesItsThreeKindsFromEveryModel) {
    CDirectory_Bin bin;
    for (int model : {0, 10, 37, 1001}) {
        std::vector<int> accepted;
        // Tries every code from 0 to 41, so a type added to the table by mistake in that range
        // would show up too.
        for (int type = 0; type <= 41; ++type)
            if (bin.AcceptsType(type, model)) accepted.push_back(type);
        EXPECT_THAT(accepted, ElementsAre(14, 22, 24)) << model;
    }
}

TEST_F(SpecialDirectoryTest, ListFoldersMakeCustomRecordsAndTheOthersKeepTheBaseKind) {
    CDirectory_Bin bin;
    CDirectory_Custom custom;
    CDirectory_Master master;
    CDirectory_Oem oem;
    CDirectory_Thres thres;
    for (CDirectory* folder : std::initializer_list<CDirectory*>{&bin, &custom, &master, &oem, &thres}) {
        // The new record is not inserted into any folder, so the caller has to delete it.
        std::unique_ptr<CProgram> empty(folder->NewEmptyItem());
        ASSERT_TRUE(empty);
        const bool customKind = folder == &bin || folder == &custom;
        EXPECT_STREQ(empty->GetRuntimeClass()->m_lpszClassName, customKind ? "CChannel_Custom" : "CChannel_ter_std");
    }
    // Neither of these two classes overrides AcceptsType, so these lines pin down the inherited
    // rule: 11 is taken and 13 is not.
    EXPECT_EQ(oem.AcceptsType(11, 37), 1);
    EXPECT_EQ(thres.AcceptsType(13, 37), 0);
}

// ---- Folders the instrument fills -----------------------------------------------------------

TEST_F(SpecialDirectoryTest, AutoscanAndDataLoggerFoldersNeverTalkToTheInstrument) {
    // These folders stand outside the root, so the vector owns them.
    std::vector<std::unique_ptr<CDirectory>> folders;
    folders.emplace_back(new CDirectory_AutoscanTVAnalog);
    folders.emplace_back(new CDirectory_AutoscanTVDigital);
    folders.emplace_back(new CDirectory_DataloggerAnalog);
    folders.emplace_back(new CDirectory_DataloggerDigital);
    for (auto& folder : folders) {
        SCOPED_TRACE(folder->GetRuntimeClass()->m_lpszClassName);
        folder->MakeDirectory("Filled");
        auto* properties = new CPropriety_Directory_TVAnalog;
        properties->SetPositions(2);
        folder->SetProperties(properties);
        auto* record = new CFakeChannelRecord(9);
        record->SetPropriety(new CPropriety);
        // Inserted directly, since the folder's own AcceptsType refuses every type.
        folder->InsertChild("Scan", record);
        EXPECT_EQ(folder->UploadAll(), 1);
        EXPECT_EQ(folder->DownloadAll(), 1);
        EXPECT_EQ(folder->NewEmptyItem(), nullptr);
        for (int type : {1, 2, 9, 10, 11}) EXPECT_EQ(folder->AcceptsType(type, 37), 0);
        // Answers 1 without changing the record, whose name is checked next.
        EXPECT_EQ(folder->MakeUniqueName(record), 1);
        EXPECT_EQ(record->GetName(), "Scan");
        // Their positions follow the band's rule.
        EXPECT_EQ(folder->RebuildPositions(), 1);
        // RebuildPositions is not replaced by CFilledBandDirectory, so the table still works as in
        // the band class below it.
        EXPECT_EQ(folder->GetAtPosition(0), record);
    }
    // Checked once after the loop, so it covers all four folders.
    EXPECT_TRUE(m_instrument.Calls().empty());
}

TEST_F(SpecialDirectoryTest, EveryFolderClassKeepsItsNameInTheArchive) {
    const std::pair<std::unique_ptr<CObject>, const char*> folders[] = {
        {std::make_unique<CDirectory_Master>(), "CDirectory_Master"},
        {std::make_unique<CDirectory_Bin>(), "CDirectory_Bin"},
        {std::make_unique<CDirectory_Custom>(), "CDirectory_Custom"},
        {std::make_unique<CDirectory_Oem>(), "CDirectory_Oem"},
        {std::make_unique<CDirectory_Thres>(), "CDirectory_Thres"},
        {std::make_unique<CDirectory_AutoscanTVAnalog>(), "CDirectory_AutoscanTVAnalog"},
        {std::make_unique<CDirectory_AutoscanTVDigital>(), "CDirectory_AutoscanTVDigital"},
        {std::make_unique<CDirectory_DataloggerAnalog>(), "CDirectory_DataloggerAnalog"},
        {std::make_unique<CDirectory_DataloggerDigital>(), "CDirectory_DataloggerDigital"},
        {std::make_unique<CDirectory_TVAnalog>(), "CDirectory_TVAnalog"},
        {std::make_unique<CDirectory_TVDigital>(), "CDirectory_TVDigital"},
        {std::make_unique<CDirectory_SATAnalog>(), "CDirectory_SATAnalog"},
        {std::make_unique<CDirectory_SATDigital>(), "CDirectory_SATDigital"},
        {std::make_unique<CDirectory>(), "CDirectory"},
    };
    for (const auto& [folder, name] : folders) {
        // Called through a CObject pointer: a class without its own serial declaration would
        // report its parent's name here and fail the next check.
        const CRuntimeClass* runtimeClass = folder->GetRuntimeClass();
        EXPECT_STREQ(runtimeClass->m_lpszClassName, name);
        EXPECT_EQ(runtimeClass->m_wSchema, 2u) << name;
        // The C++ parents differ, but each class registers CObject as its serial base.
        EXPECT_EQ(runtimeClass->m_pBaseClass, RUNTIME_CLASS(CObject)) << name;
        // The lookup by name and CreateObject below are what loading an archive relies on: the
        // stored name has to lead to the right class, and that class must be able to make an empty
        // object.
        EXPECT_EQ(CRuntimeClass::FromName(name), runtimeClass) << name;
        std::unique_ptr<CObject> made(runtimeClass->CreateObject());
        EXPECT_EQ(made->GetRuntimeClass(), runtimeClass) << name;
    }
}

}  // namespace
