// The main frame's instrument-file commands in the running shell, with a scripted meter made by
// the factory: the tree reads and their reuse, re-identification, the two commands' states,
// erasing one file, model 4's single plan, and records opened in windows or written as files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/instrument_file_manager_dlg.h"
#include "app/resources/commands.h"
#include "exchange/workbook.h"
#include "instruments/lengthframed/models.h"
#include "link/factory.h"
#include "link/reidentify.h"
#include "plan/channel_types.h"
#include "plan/instrument_file_tree.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "plan/propriety.h"
#include "platform/io/serial_port.h"
#include "testing/fake_instrument.h"
#include "testing/pty_peer.h"
#include "views/plans/program_export.h"
#include "views/plans/program_view.h"

namespace {

// What the meter answers and what it was asked.
struct MeterScript {
    BOOL identifies = TRUE;
    int identifiedModel = 0;  // 0: the model the object was made for
    // Copied into the meter when it is made and again by Connect(), so a change during a test
    // stays unseen until the program connects again.
    DWORD serial = 4321;
    BOOL memoryUnchanged = TRUE;
    // Returned only after the folders have been added, so a read that answers 0 still leaves a
    // partly filled tree behind.
    int readAnswer = 1;
    std::vector<std::string> plans{"PLAN1"};
    int fullReads = 0;
    int loggerReads = 0;
    int memoryAsks = 0;
    int rxResets = 0;
    int revisions = 0;
    int homeKeys = 0;
};

// The script of the running test. It must be set before a TreeMeter is made, because the
// constructor already reads the serial through it.
MeterScript* g_script = nullptr;

// The parent takes the new folder into the tree and nothing here deletes it; the returned pointer
// is only for filling it.
CPlan_Memory* AddFolder(CPlan_Memory* parent, const char* name) {
    auto* folder = new CPlan_Memory;
    parent->AddChild(name, folder);
    return folder;
}

// Keeps its answers and counts in the script instead of in itself, so a test can change them after
// the factory has made the meter, and the counts survive a new object for the same test.
class TreeMeter : public CFakeInstrument {
public:
    explicit TreeMeter(int modelCode) : CFakeInstrument(modelCode) {
        m_strModelName = "METER";
        m_dwSerialNumber = g_script->serial;
        m_strPrintTitleLine = "TITLE LINE";
        m_strPrintModelLine = "MODEL LINE";
    }
    BOOL Identify() override {
        if (!g_script->identifies) return FALSE;
        // The new code stays in the object, so a later ReadPlansAndLoggers() also branches on it.
        // With identifiedModel 35, a meter made as 34 is 35 from here on.
        if (g_script->identifiedModel != 0) m_nModelCode = g_script->identifiedModel;
        return TRUE;
    }
    BOOL Connect() override {
        // After construction this is the one place where a changed script serial reaches the
        // meter. That is how a test swaps one meter for another of the same model.
        m_dwSerialNumber = g_script->serial;
        return TRUE;
    }
    // Builds the tree in the order the tests index it. For the default script the root gets
    // "Ch.Plan" at 0, holding PLAN1, and "Logger" at 1; model 4 gets a bare record at 0 and no
    // folders.
    int ReadPlansAndLoggers(CPlan_Memory* root) override {
        ++g_script->fullReads;
        root->MakeDirectory("Instrument Files");
        if (m_nModelCode == 4) {
            // Model 4 keeps one channel list, straight under the root.
            if (g_script->readAnswer) root->InsertChild("SAT LIST", CreateChannelRecord(13));
            return g_script->readAnswer;
        }
        CPlan_Memory* plans = AddFolder(root, "Ch.Plan");
        for (const std::string& name : g_script->plans) plans->InsertChild(name.c_str(), new CFakeChannelRecord(7));
        AddFolder(root, "Logger");
        return g_script->readAnswer;
    }
    // Makes one folder where the full read makes two, so the root's child count tells the two
    // kinds of tree apart.
    int ReadLoggers(CPlan_Memory* root) override {
        ++g_script->loggerReads;
        root->MakeDirectory("Instrument Files");
        AddFolder(root, "Logger");
        return g_script->readAnswer;
    }
    BOOL IsMemoryUnchanged() override {
        ++g_script->memoryAsks;
        return g_script->memoryUnchanged;
    }
    void ResetRxBuffer() override { ++g_script->rxResets; }
    int ReadFirmwareRevision() override { return ++g_script->revisions; }
    int SendHomeKey() override { return ++g_script->homeKeys; }
    // This limit and the next are exact in binary floating point, so they come through the
    // records' float fields without rounding.
    double GetTerrMaxFreqMHz() override { return 862.5; }
    double GetSatMinFreqMHz() override { return 950.25; }
};

// The models whose constructor is swapped for TreeMeter. Connect() casts to TreeMeter, so it may
// be called only with a code from this list.
constexpr int kModels[] = {4, 6, 13, 34, 35, 59};

// Runs the real frame and application with TreeMeter put in the factory's place for the models
// above. Each test drives the meter by changing m_script and then compares the script's counts,
// the application's tree and the recorded message boxes.
class MainFrameFilesTest : public RunningShellTest {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        // Set before the registrations, so that a meter made at any later moment finds its script.
        g_script = &m_script;
        for (int model : kModels)
            m_saved.emplace_back(model, RegisterInstrumentClass(model, [model](CSerialPortEx*) { return new TreeMeter(model); }));
    }
    void TearDown() override {
        // The factory's table outlives the test, so the saved constructors go back before the next
        // test can use it.
        for (auto& [model, constructor] : m_saved) RegisterInstrumentClass(model, constructor);
        RunningShellTest::TearDown();
        // Cleared after the base has torn the shell down, so a meter still called during that time
        // can reach its script.
        g_script = nullptr;
    }

    // The meter of the model is current and connected, as a connection leaves it.
    TreeMeter& Connect(int model) {
        // EXPECT and not ASSERT: an ASSERT returns without a value, which a function returning a
        // reference cannot do.
        EXPECT_TRUE(CreateInstrument(*m_app, model));
        m_app->m_bConnected = 1;
        // The serial recorded at connection is the one a later re-identification is measured
        // against, so it has to equal the script's at this point.
        m_app->m_nSerialNumber = m_script.serial;
        return *static_cast<TreeMeter*>(m_app->m_pInstrument);
    }
    // The port open on a pseudo-terminal, so that closing it shows.
    void OpenPort(CPtyPeer& peer) {
        // A failed ASSERT leaves only this helper, not the test, which is why the callers wrap it
        // in ASSERT_NO_FATAL_FAILURE.
        ASSERT_TRUE(peer.IsOpen());
        CSerialPortEx& port = m_app->m_serialPort;
        port.SetPortName(peer.PortName());
        port.SetBaudSetting(38400);
        port.SetParity(0);
        port.SetDataBits(8);
        port.SetStopBits(0);
        ASSERT_EQ(m_app->m_serialPort.Open(), 1);
    }
    // Sends an update request for the command through the frame, as the menus do, and reads back
    // the state its handler left in the CCmdUI.
    BOOL IsEnabled(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(m_frame, TRUE);
        return ui.m_bEnabled;
    }
    CPlan_Memory* Tree() { return m_app->m_pInstrumentFileTree; }
    // Null if the bar holds a form of another type.
    CInstrumentFileManagerDlg* Form() {
        return dynamic_cast<CInstrumentFileManagerDlg*>(m_app->m_wndFileManagerBar.GetForm());
    }
    // Gives one entry per child window, so a record opened twice is counted twice. Windows whose
    // document is not a plan record are passed over.
    std::vector<CPlanRecordDoc*> RecordWindows() {
        std::vector<CPlanRecordDoc*> docs;
        for (CMDIChildWnd* child : m_frame->GetChildFrames())
            if (auto* doc = dynamic_cast<CPlanRecordDoc*>(child->GetActiveDocument())) docs.push_back(doc);
        return docs;
    }

    // The test framework builds a new fixture for each test, so every test starts with the default
    // answers and zero counts.
    MeterScript m_script;
    std::vector<std::pair<int, InstrumentConstructor>> m_saved;
};

// ---- Reading the tree ----------------------------------------------------------------------

TEST_F(MainFrameFilesTest, FullReadIsReusedWhileTheMemoryIsUnchangedAndReadAgainAfterAChange) {
    Connect(34);
    EXPECT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    CPlan_Memory* first = Tree();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetName(), CString("Instrument Files"));
    EXPECT_EQ(m_script.fullReads, 1);
    // The home key follows a read that succeeded; the failed read further down leaves this count
    // at 0.
    EXPECT_EQ(m_script.homeKeys, 1);
    EXPECT_EQ(m_app->m_bLoggerOnlyTree, 0);

    EXPECT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    EXPECT_EQ(m_script.fullReads, 1) << "memory unchanged: no read";
    EXPECT_EQ(Tree(), first);
    // The count runs over both reads, not over the second alone.
    EXPECT_EQ(m_script.memoryAsks, 2);

    // The meter's content changes along with the flag, so the new tree can be known by its two
    // plans. Comparing pointers would prove nothing, as a new tree may be given the address of a
    // freed one.
    m_script.plans.push_back("PLAN2");
    m_script.memoryUnchanged = FALSE;
    EXPECT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    EXPECT_EQ(m_script.fullReads, 2);
    ASSERT_NE(Tree(), nullptr);
    EXPECT_EQ(Tree()->GetAt(0)->GetCount(), 2);
    EXPECT_EQ(m_script.revisions, 0) << "only models 6, 8 and 9 give their revision";
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// The memory counts as unchanged throughout, so every new read here comes from the kind of tree
// held and not from the meter. A logger-only tree cannot serve a full read, nor a full tree a
// logger read.
TEST_F(MainFrameFilesTest, LoggerReadAndFullReadReplaceEachOther) {
    Connect(34);
    ASSERT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    ASSERT_EQ(m_frame->ReadInstrumentLoggerTree(), 1);
    EXPECT_EQ(m_script.loggerReads, 1);
    EXPECT_EQ(m_app->m_bLoggerOnlyTree, 1);
    ASSERT_NE(Tree(), nullptr);
    EXPECT_EQ(Tree()->GetCount(), 1) << "the logger folder only";

    CPlan_Memory* loggers = Tree();
    EXPECT_EQ(m_frame->ReadInstrumentLoggerTree(), 1);
    EXPECT_EQ(m_script.loggerReads, 1) << "a logger tree is reused";
    EXPECT_EQ(Tree(), loggers);

    EXPECT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    // One full read at the start and one here, because the tree held was logger-only.
    EXPECT_EQ(m_script.fullReads, 2);
    EXPECT_EQ(m_app->m_bLoggerOnlyTree, 0);
    EXPECT_EQ(Tree()->GetCount(), 2);
}

TEST_F(MainFrameFilesTest, LengthFramedFullReadReusesItsTreeWithoutAskingTheLoggerReadAsks) {
    Connect(59);
    ASSERT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    m_script.memoryUnchanged = FALSE;  // never asked
    EXPECT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    EXPECT_EQ(m_script.fullReads, 1);
    EXPECT_EQ(m_script.memoryAsks, 0);

    EXPECT_EQ(m_frame->ReadInstrumentLoggerTree(), 1);
    // The first question of the whole test: neither of the two full reads before it asked, while a
    // model 34 full read does.
    EXPECT_EQ(m_script.memoryAsks, 1);
    EXPECT_EQ(m_script.loggerReads, 1);
}

TEST_F(MainFrameFilesTest, ModelsSixEightAndNineGiveTheirRevisionOnReadsOnly) {
    // Model 6 is run for the three, as 8 and 9 have no scripted constructor in kModels.
    Connect(6);
    ASSERT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    EXPECT_EQ(m_script.revisions, 1);
    EXPECT_EQ(m_frame->ReidentifyInstrument(), 1);
    EXPECT_EQ(m_script.revisions, 1);
}

TEST_F(MainFrameFilesTest, AFailedReadKeepsItsNewTreeForTheFormToDrop) {
    Connect(34);
    m_script.readAnswer = 0;
    EXPECT_EQ(m_frame->ReadInstrumentFileTree(), 0);
    // The scripted read adds its folders before it answers 0, so the new tree is already the
    // application's when the failure is known.
    EXPECT_NE(Tree(), nullptr);
    EXPECT_EQ(m_script.homeKeys, 0);

    ::DropInstrumentFileTree(*m_app);
    // The tree was dropped just before, so the form has to read again. The null tree at the end
    // therefore shows that the form dropped what this second failing read left.
    Form()->OnRefresh();
    EXPECT_EQ(m_script.fullReads, 2);
    EXPECT_EQ(Tree(), nullptr);
}

// ---- Re-identification ---------------------------------------------------------------------

TEST_F(MainFrameFilesTest, SilentMeterOnRefreshReportsOnceClosesTheLinkAndDropsTheTree) {
    Connect(34);
    ASSERT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    CPtyPeer peer;
    ASSERT_NO_FATAL_FAILURE(OpenPort(peer));
    // Silenced only after a good read and with the port open, so that there are a tree and a link
    // to lose.
    m_script.identifies = FALSE;
    Form()->OnRefresh();
    // One box: the files listed are gone, then the command's failure text.
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("Error during upload: possible loss of data!!\n\n"
                                                            "Instrument doesn't respond. Test instrument connection")});
    EXPECT_EQ(m_app->m_bConnected.load(), 0);
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
    EXPECT_EQ(Tree(), nullptr);
}

TEST_F(MainFrameFilesTest, SilentMeterOnReidentificationClosesTheLinkWithoutAMessage) {
    Connect(34);
    ASSERT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    CPtyPeer peer;
    ASSERT_NO_FATAL_FAILURE(OpenPort(peer));
    m_script.identifies = FALSE;
    // The same silence as in the refresh test, but this call answers only 0 and leaves any message
    // to its caller.
    EXPECT_EQ(m_frame->ReidentifyInstrument(), 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_EQ(m_app->m_bConnected.load(), 0);
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
}

TEST_F(MainFrameFilesTest, AnotherMeterClosesTheLinkAndDropsTheTreeWithoutAMessage) {
    // Each case changes one part of the meter's identity after a good read and then runs one of
    // the frame's checks. With serial 9999 the meter still identifies itself, but reconnecting
    // gives 9999 against the recorded 4321; with model 35 the code differs from 34.
    struct Case {
        const char* what;
        std::function<void(MeterScript&)> change;
        std::function<int(CMainFrame&)> check;
    };
    const Case cases[] = {
        {"serial, read", [](MeterScript& s) { s.serial = 9999; }, [](CMainFrame& f) { return f.ReadInstrumentFileTree(); }},
        {"model, read", [](MeterScript& s) { s.identifiedModel = 35; }, [](CMainFrame& f) { return f.ReadInstrumentFileTree(); }},
        {"serial, reidentify", [](MeterScript& s) { s.serial = 9999; }, [](CMainFrame& f) { return f.ReidentifyInstrument(); }},
        {"model, logger read", [](MeterScript& s) { s.identifiedModel = 35; }, [](CMainFrame& f) { return f.ReadInstrumentLoggerTree(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Assigned in place, so g_script stays valid, and the counts begin at zero for each case.
        m_script = MeterScript{};
        Connect(34);
        ASSERT_EQ(m_frame->ReadInstrumentFileTree(), 1);
        // Made inside the loop, so each case opens the port anew and sees it closed by its own
        // check.
        CPtyPeer peer;
        ASSERT_NO_FATAL_FAILURE(OpenPort(peer));
        c.change(m_script);
        EXPECT_EQ(c.check(*m_frame), 0);
        EXPECT_TRUE(m_boxes.Texts().empty());
        EXPECT_EQ(m_app->m_bConnected.load(), 0);
        EXPECT_FALSE(m_app->m_serialPort.IsOpen());
        EXPECT_EQ(Tree(), nullptr);
        // The one read is the case's own first; the other meter's files are never fetched.
        EXPECT_EQ(m_script.fullReads, 1);
        // Puts 34 back as the stored model, so the next case starts from the same setting whatever
        // this one left there.
        m_app->WriteProfileInt(COrvaneApp::kInstrumentSection, COrvaneApp::kInstrumentEntry, 34);
    }
}

TEST_F(MainFrameFilesTest, SameMeterWithChangedMemoryAnswersTwoAndEmptiesTheReceiveBuffer) {
    Connect(34);
    ASSERT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    // The three answers are 0 for a silent or different meter, 1 for the same meter with unchanged
    // memory, and 2 for the same meter with changed memory. Only the last drops the tree while
    // keeping the link.
    EXPECT_EQ(m_frame->ReidentifyInstrument(), 1);
    EXPECT_NE(Tree(), nullptr);
    EXPECT_EQ(m_script.rxResets, 0);

    m_script.memoryUnchanged = FALSE;
    EXPECT_EQ(m_frame->ReidentifyInstrument(), 2);
    EXPECT_EQ(Tree(), nullptr);
    EXPECT_EQ(m_script.rxResets, 1);
    EXPECT_EQ(m_app->m_bConnected.load(), 1);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(MainFrameFilesTest, WithoutALinkNothingIsAsked) {
    Connect(34);
    // The instrument object and its script would still answer; the connected flag alone stops both
    // calls.
    m_app->m_bConnected = 0;
    EXPECT_EQ(m_frame->ReadInstrumentFileTree(), 0);
    EXPECT_EQ(m_frame->ReidentifyInstrument(), 0);
    EXPECT_EQ(m_script.fullReads, 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// The channel-plan write checks the same way: the message when silent, every model's memory.
TEST_F(MainFrameFilesTest, PlanWriteCheckReportsSilenceAndAsksLengthFramedModels) {
    Connect(59);
    ASSERT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    CProgramView view;
    m_script.memoryUnchanged = FALSE;
    // Changed memory is no failure for the writer: it answers TRUE although the tree is dropped.
    // The full read before it asked nothing, so the single memory question counted next is the
    // view's.
    EXPECT_TRUE(view.ReidentifyInstrument());
    EXPECT_EQ(m_script.memoryAsks, 1);
    EXPECT_EQ(Tree(), nullptr);
    m_script.identifies = FALSE;
    EXPECT_FALSE(view.ReidentifyInstrument());
    // One text for two calls, so the first call, which met changed memory, said nothing.
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("Instrument doesn't respond. Test instrument connection")});
}

TEST(FileManagerModelLists, LengthFramedCodesAreTheFamilysModels) {
    int count = 0;
    // The sweep also covers codes that belong to no model, where both lookups have to refuse.
    for (int code = 0; code <= 1100; ++code) {
        EXPECT_EQ(IsLengthFramedFamilyModel(code), FindLengthFramedModel(code) != nullptr) << code;
        count += IsLengthFramedFamilyModel(code) ? 1 : 0;
    }
    // The comparison in the loop would still pass if both lists lost or gained the same code; the
    // fixed total catches that.
    EXPECT_EQ(count, 48);
}

TEST(FileManagerModelLists, EveryCodeButTheEarliestOpensTheManager) {
    // The values sit at the edges of the accepted ranges: 105 opens the manager and 106 does not,
    // 1000 and 1001 do, 999 and 1002 do not. Model 4 is refused here, yet its command is enabled
    // below because it opens its record without the manager.
    for (int code : {1, 2, 3, 4, 5, 7, 13, 0, 106, 999, 1002}) EXPECT_FALSE(IsFileManagerModel(code)) << code;
    for (int code : {6, 8, 12, 14, 59, 105, 1000, 1001}) EXPECT_TRUE(IsFileManagerModel(code)) << code;
}

// ---- The commands --------------------------------------------------------------------------

TEST_F(MainFrameFilesTest, CommandStatesFollowTheLinkTheModelAndPrintReception) {
    // The last two members are the expected states of the file-manager and delete-file commands.
    // Model 13 may erase but has no manager, model 4 is the reverse, and either a missing link or
    // print reception turns off both.
    struct Case {
        int model;
        int connected;
        int printing;
        BOOL manager;
        BOOL erase;
    };
    const Case cases[] = {
        {34, 1, 0, TRUE, TRUE}, {0, 1, 0, FALSE, FALSE}, {13, 1, 0, FALSE, TRUE}, {4, 1, 0, TRUE, FALSE},
        {34, 0, 0, FALSE, FALSE}, {34, 1, 1, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        if (c.model != 0) {
            Connect(c.model);
        } else {
            // The meter of the previous case is still the current object, so this shows that the
            // states follow the application's model code.
            m_app->m_nModelCode = 0;  // an instrument object stays
        }
        // Set after Connect(), which always turns the flag on.
        m_app->m_bConnected = c.connected;
        m_app->m_bPrintingReception = c.printing;
        EXPECT_EQ(IsEnabled(ID_INSTRUMENT_FILE_MANAGER), c.manager);
        EXPECT_EQ(IsEnabled(ID_DELETE_FILE), c.erase);
    }
    // The last case leaves the flag at 1, so it is cleared before the shell is taken down.
    m_app->m_bPrintingReception = 0;
}

TEST_F(MainFrameFilesTest, FileManagerCommandShowsTheBarWithTheTreeRead) {
    Connect(34);
    // Gives the port a receiver first, so that the command has one to take away.
    m_app->m_serialPort.SetReceiverWindow(m_frame->GetSafeHwnd());
    Command(ID_INSTRUMENT_FILE_MANAGER);
    EXPECT_TRUE(m_app->m_wndFileManagerBar.IsBarShown());
    EXPECT_EQ(m_app->m_nFileManagerMode, 0);
    // The call returns the receiver it replaces, so passing 0 reads the current one.
    EXPECT_EQ(m_app->m_serialPort.SetReceiverWindow(0), HWND(0)) << "no window takes the port's messages";
    EXPECT_EQ(m_script.fullReads, 1);
    // Two entries, as many as the folders the scripted full read makes.
    EXPECT_EQ(Form()->m_listFiles.GetItemCount(), 2);

    // Switches the manager to mode 1, the logger tree, which replaces the full one just read.
    EXPECT_EQ(m_frame->LoadInstrumentFileList(), 1);
    EXPECT_EQ(m_app->m_nFileManagerMode, 1);
    EXPECT_EQ(m_script.loggerReads, 1);
    EXPECT_EQ(m_app->m_bLoggerOnlyTree, 1);

    // Delete-file refreshes in the manager's mode.
    Command(ID_DELETE_FILE);
    EXPECT_EQ(m_script.loggerReads, 1);
    // One question each for the manager command, the logger list and the refresh. The refresh
    // finds the memory unchanged and keeps its logger tree, so loggerReads stays at 1.
    EXPECT_EQ(m_script.memoryAsks, 3);
}

// ---- Erasing one file ----------------------------------------------------------------------

TEST_F(MainFrameFilesTest, DeleteAsksByNameAndRemovesTheLeaf) {
    Connect(34);
    m_script.plans = {"PLAN1", "PLAN2"};
    ASSERT_EQ(m_frame->ReadInstrumentFileTree(), 1);
    CPlan_Memory* plans = Tree()->GetAt(0);
    // The cast holds because the scripted read fills this folder with fake records only.
    auto* leaf = static_cast<CFakeChannelRecord*>(plans->GetAt(0));
    // The log is shared by all fake records, so it is emptied here to make sure that later entries
    // belong to this erase.
    CFakeChannelRecord::Log().clear();

    // The answer is queued before the call, because the question is put and answered inside it.
    m_boxes.Answer(IDNO);
    EXPECT_EQ(m_frame->DeleteInstrumentFileAsk(leaf), 0);
    EXPECT_EQ(m_boxes.Texts().back(), CString("Are you sure to delete PLAN1 on your METER ? "));
    EXPECT_EQ(plans->GetCount(), 2);
    EXPECT_TRUE(CFakeChannelRecord::Log().empty());

    leaf->m_nAnswer = 0;  // the erase fails
    m_boxes.Answer(IDYES);
    EXPECT_EQ(m_frame->DeleteInstrumentFileAsk(leaf), 0);
    EXPECT_EQ(plans->GetCount(), 2);
    // A mark left after the failure would show the file as going although nothing was erased.
    EXPECT_FALSE(leaf->IsMarkedForErase()) << "the file is still on the meter";

    leaf->m_nAnswer = 1;
    m_boxes.Answer(IDYES);
    EXPECT_EQ(m_frame->DeleteInstrumentFileAsk(leaf), 1);
    // The leaf has left the tree, so its pointer is no longer used; the checks go through the
    // folder.
    ASSERT_EQ(plans->GetCount(), 1);
    EXPECT_EQ(plans->GetAt(0)->GetName(), CString("PLAN2"));
    EXPECT_EQ(m_frame->DeleteInstrumentFile(nullptr), 0);
}

TEST_F(MainFrameFilesTest, LengthFramedLoggerDeletesItsWholeGroup) {
    Connect(59);
    auto* root = new CPlan_Memory;
    root->MakeDirectory("Instrument Files");
    CPlan_Memory* loggers = AddFolder(root, "Logger");
    CPlan_Memory* g1 = AddFolder(loggers, "G1");
    // The same leaf name as in the other group, so the name alone cannot tell which group is
    // meant.
    g1->InsertChild("LOG 1", new CFakeChannelRecord(7));
    CPlan_Memory* g2 = AddFolder(loggers, "G2 - Branch");
    // A logger named after its group's text.
    auto* leaf = new CFakeChannelRecord(33);
    auto* propriety = new CPropriety;
    // The text equals the group folder's whole name, while the question shows only the part before
    // the dash: "G2 - Branch" is asked about as G2.
    propriety->SetText("G2 - Branch");
    leaf->SetPropriety(propriety);
    g2->InsertChild("LOG 1", leaf);
    g2->InsertChild("LOG 2", new CFakeChannelRecord(7));
    ReplaceInstrumentFileTree(*m_app, root);
    m_app->m_strModelName = "METER";

    m_boxes.Answer(IDYES);
    EXPECT_EQ(m_frame->DeleteInstrumentFileAsk(leaf), 1);
    EXPECT_EQ(m_boxes.Texts().back(), CString("Are you sure to delete all branches of G2 on your METER ? "));
    // LOG 2 was never named, yet it goes too, with its folder; only G1 is left.
    ASSERT_EQ(loggers->GetCount(), 1);
    EXPECT_EQ(loggers->GetAt(0)->GetName(), CString("G1"));
}

// ---- Model 4 -------------------------------------------------------------------------------

TEST_F(MainFrameFilesTest, ModelFourReadsEachTimeAndOpensItsOneRecord) {
    Connect(4);
    m_app->m_byFirmwareMajor = 1;
    m_app->m_byFirmwareMinor = 5;
    Command(ID_INSTRUMENT_FILE_MANAGER);
    // Run twice with nothing changed on the meter: any other model here would reuse its tree,
    // while model 4 reads again and opens a second window.
    Command(ID_INSTRUMENT_FILE_MANAGER);
    EXPECT_EQ(m_script.fullReads, 2) << "model 4 always reads again";
    EXPECT_FALSE(m_app->m_wndFileManagerBar.IsBarShown());
    std::vector<CPlanRecordDoc*> docs = RecordWindows();
    ASSERT_EQ(docs.size(), 2u);
    for (CPlanRecordDoc* doc : docs) {
        // The record's name followed by the root folder's name; the closing space is part of the
        // title.
        EXPECT_EQ(doc->GetTitle(), CString("SAT LIST Instrument Files "));
        EXPECT_EQ(doc->m_nModelCode, 4);
        EXPECT_EQ(doc->m_dwSerialNumber, 4321u);
    }
    ASSERT_NE(Tree(), nullptr);
    // Model 4 has no folders, so the root's first child is the record itself.
    auto* record = static_cast<CProgram*>(Tree()->GetAt(0));
    // Only the newest window is compared, since the second read replaced the tree that the first
    // window was opened from.
    EXPECT_EQ(docs.back()->GetPlanNode(), record);
    EXPECT_FLOAT_EQ(record->GetTerrMaxFreq(), 862.5f);

    // A record saved before is titled by its path.
    const std::string path = m_folders.Folder().File("sat.chn");
    record->m_strStoredPath = path.c_str();
    record->m_bHasStoredPath = 1;
    // Opens the record of the tree already held, without a read, which makes the third window.
    m_frame->OpenReadProgram();
    ASSERT_EQ(RecordWindows().size(), 3u);
    EXPECT_EQ(RecordWindows().back()->GetPathName(), CString(path.c_str()));

    // An empty tree: "è la fine".
    ReplaceInstrumentFileTree(*m_app, new CPlan_Memory);
    m_frame->OpenReadProgram();
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString::FromUtf8("è la fine")});
    // With this answer the scripted read adds no record, and the failed command must leave the
    // three windows as they are.
    m_script.readAnswer = 0;
    Command(ID_INSTRUMENT_FILE_MANAGER);
    EXPECT_EQ(RecordWindows().size(), 3u);
}

// ---- Opening and converting ----------------------------------------------------------------

class OpenInstrumentFileTest : public MainFrameFilesTest {
protected:
    void SetUp() override {
        MainFrameFilesTest::SetUp();
        // A connected meter is needed because opening a record copies model, limits and names from
        // it. The tree is then built by hand, so a test decides which records exist without any
        // read.
        Connect(34);
        m_root = new CPlan_Memory;
        m_root->MakeDirectory("Instrument Files");
        m_plans = AddFolder(m_root, "Ch.Plan");
        ReplaceInstrumentFileTree(*m_app, m_root);
    }
    void TearDown() override {
        // Closing a modified document would ask whether to save it, so the flags are cleared
        // before the shell closes its windows.
        for (CPlanRecordDoc* doc : RecordWindows()) doc->SetModifiedFlag(FALSE);
        MainFrameFilesTest::TearDown();
    }
    // The tree takes the record; the pointer returned is good only until the tree is dropped or
    // replaced.
    CProgram* Add(int type, const char* name) {
        CProgram* record = CreateChannelRecord(type);
        EXPECT_NE(record, nullptr);
        m_plans->InsertChild(name, record);
        return record;
    }
    std::string Path(const char* name) { return m_folders.Folder().File(name); }

    CPlan_Memory* m_root = nullptr;
    CPlan_Memory* m_plans = nullptr;
};

TEST_F(OpenInstrumentFileTest, SpectrumConvertedToAnXlsPathIsWrittenAsASpectrumFileThere) {
    CProgram* spectrum = Add(16, "SPEC1");
    const std::string xls = Path("x.xls");
    // The second argument chooses the action: 1 writes the record to the path given, 0 opens it in
    // a window and uses the third argument for the title.
    EXPECT_EQ(m_frame->OpenInstrumentFile(spectrum, 1, xls.c_str()), 1);
    ASSERT_TRUE(std::filesystem::exists(xls));
    CProgramSpettroDoc reopened;
    // The document lives on the stack, so it must not delete itself.
    reopened.m_bAutoDelete = FALSE;
    ASSERT_EQ(reopened.LoadFromFile(xls.c_str()), 1);
    ASSERT_NE(reopened.GetWorkingCopy(), nullptr);
    // Type 16 comes back through the spectrum document, which shows that the ending did not turn
    // the file into a spreadsheet.
    EXPECT_EQ(reopened.GetWorkingCopy()->GetTypeCode(), 16);
    EXPECT_TRUE(RecordWindows().empty());
    // Opened in a window only where the program has spectrum windows.
    const BOOL windows = m_app->m_pSpectrumTemplate != nullptr;
    EXPECT_EQ(m_frame->OpenInstrumentFile(spectrum, 0, CString()), windows ? 1 : 0);
    const std::vector<CPlanRecordDoc*> docs = RecordWindows();
    ASSERT_EQ(docs.size(), windows ? 1u : 0u);
    if (windows) { EXPECT_NE(dynamic_cast<CProgramSpettroDoc*>(docs[0]), nullptr); }
}

TEST_F(OpenInstrumentFileTest, ConversionEndingsAreComparedExactly) {
    CProgram* plan = Add(13, "PLAN");
    const std::string upper = Path("x.CHN");
    // The refusal is silent: the answer is 0, no file is made, and the box list is still empty at
    // the end.
    EXPECT_EQ(m_frame->OpenInstrumentFile(plan, 1, upper.c_str()), 0);
    EXPECT_FALSE(std::filesystem::exists(upper));
    const std::string chn = Path("x.chn");
    EXPECT_EQ(m_frame->OpenInstrumentFile(plan, 1, chn.c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(chn));
    // With no record there is nothing to convert, and the answer is 1, not a failure.
    EXPECT_EQ(m_frame->OpenInstrumentFile(nullptr, 1, chn.c_str()), 1);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(OpenInstrumentFileTest, FailedSpreadsheetAndTextConversionsReportAndAnswerZero) {
    CProgram* plan = Add(13, "PLAN");
    // The folder "missing" is never created, so both writes fail on opening the file. The
    // spreadsheet gives the first two boxes below and the text file the third.
    EXPECT_EQ(m_frame->OpenInstrumentFile(plan, 1, Path("missing/x.xlsx").c_str()), 0);
    EXPECT_EQ(m_frame->OpenInstrumentFile(plan, 1, Path("missing/x.txt").c_str()), 0);
    // The text's failure names the file and the system's reason.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{CString(WorkbookErrorMessage(WorkbookError::CannotWrite)),
                                                     CString("Error during file export function!"),
                                                     CString("Error during file export function!\nFile not found: ") +
                                                         Path("missing/x.txt").c_str() +
                                                         ". (No such file or directory)"}));

    EXPECT_EQ(m_frame->OpenInstrumentFile(plan, 1, Path("x.xlsx").c_str()), 1);
    EXPECT_EQ(m_frame->OpenInstrumentFile(plan, 1, Path("x.txt").c_str()), 1);
    EXPECT_TRUE(std::filesystem::exists(Path("x.txt")));
    CWorkbook book;
    // The file is read back as a workbook, which proves more than its existence would.
    EXPECT_EQ(CWorkbook::Open(Path("x.xlsx"), book), WorkbookError::None);
    EXPECT_TRUE(RecordWindows().empty()) << "a conversion opens no window";
}

TEST_F(OpenInstrumentFileTest, TitlesComeFromTheNameArgumentOrTheCleanedRecordName) {
    struct Case {
        const char* recordName;
        const char* argument;
        const char* title;
    };
    // Spaces and the characters < > | / ? * and the double quote are dropped from a record's name,
    // so "<a>|b c" becomes "abc". An argument ending in ".bin" is taken as it stands, space
    // included; ".BIN" does not match, so "RE C" supplies "REC".
    const Case cases[] = {
        {"<a>|b c", "", "abc"},
        {" s/p?a*c|e\" ", "", "space"},
        {"REC", "my file.bin", "my file.bin"},
        {"RE C", "my file.BIN", "REC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recordName);
        CProgram* plan = Add(13, c.recordName);
        ASSERT_EQ(m_frame->OpenInstrumentFile(plan, 0, c.argument), 1);
        // The window just opened is the active one, so this reaches the current case's document
        // among those left open by earlier cases.
        auto* doc = dynamic_cast<CPlanRecordDoc*>(m_frame->MDIGetActive()->GetActiveDocument());
        ASSERT_NE(doc, nullptr);
        EXPECT_EQ(doc->GetTitle(), CString(c.title));
        EXPECT_EQ(doc->m_bTitleSet, 1);
    }
}

TEST_F(OpenInstrumentFileTest, RecordTakesTheCurrentInstrumentsModelAndLimits) {
    CProgram* plan = Add(13, "PLAN");
    // A model other than the connected one, so that the 34 found afterwards can only come from the
    // opening.
    plan->m_nModelCode = 20;
    ASSERT_EQ(m_frame->OpenInstrumentFile(plan, 0, CString()), 1);
    EXPECT_EQ(plan->m_nModelCode, 34);
    EXPECT_FLOAT_EQ(plan->GetTerrMaxFreq(), 862.5f);
    EXPECT_FLOAT_EQ(plan->GetTerrMinFreq(), static_cast<float>(m_app->m_pInstrument->GetTerrMinFreqMHz()));
    EXPECT_FLOAT_EQ(plan->GetSatMinFreq(), 950.25f);
    auto* doc = dynamic_cast<CPlanRecordDoc*>(m_frame->MDIGetActive()->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->m_nModelCode, 34);
    EXPECT_EQ(doc->m_dwSerialNumber, 4321u);
    EXPECT_EQ(doc->m_strInstrumentName, CString("MODEL LINE"));
    // The meter's model line fills both the instrument name and the first text; its title line
    // fills the second.
    EXPECT_EQ(doc->m_strText1, CString("MODEL LINE"));
    EXPECT_EQ(doc->m_strText2, CString("TITLE LINE"));
}

TEST_F(OpenInstrumentFileTest, AClosedWindowCountsAsNoneAndTheNextOpenMakesANewOne) {
    CProgram* plan = Add(13, "PLAN");
    ASSERT_EQ(m_frame->OpenInstrumentFile(plan, 0, CString()), 1);
    // Opening again makes a second window instead of bringing the first forward; going to an
    // existing window is the work of ActivateInstrumentFileWindow().
    ASSERT_EQ(m_frame->OpenInstrumentFile(plan, 0, CString()), 1);
    ASSERT_EQ(RecordWindows().size(), 2u);
    EXPECT_TRUE(m_frame->ActivateInstrumentFileWindow(plan));

    // The record remembers the second window; close it.
    m_frame->MDIGetActive()->DestroyWindow();
    // Lets the pending events run, so that the closed window is gone from the frame's list before
    // it is counted.
    AfxProcessEvents();
    ASSERT_EQ(RecordWindows().size(), 1u);
    // The first window still shows the record, but the record keeps a single handle, that of the
    // last window opened. Finding it dead clears the handle.
    EXPECT_FALSE(m_frame->ActivateInstrumentFileWindow(plan));
    EXPECT_EQ(plan->m_hFrame, HWND(0));
    ASSERT_EQ(m_frame->OpenInstrumentFile(plan, 0, CString()), 1);
    EXPECT_EQ(RecordWindows().size(), 2u);
    EXPECT_TRUE(m_frame->ActivateInstrumentFileWindow(plan));
}

TEST_F(OpenInstrumentFileTest, ADocumentFromTheTreeOutlivesItAndStoresNothingBack) {
    CProgram* plan = Add(13, "PLAN");
    ASSERT_EQ(m_frame->OpenInstrumentFile(plan, 0, CString()), 1);
    auto* doc = dynamic_cast<CPlanRecordDoc*>(m_frame->MDIGetActive()->GetActiveDocument());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetPlanNode(), plan);
    ::DropInstrumentFileTree(*m_app);
    // From here on the plan pointer is dangling, so the document is compared with null only. Its
    // working copy is its own and survives the tree.
    EXPECT_EQ(doc->GetPlanNode(), nullptr);
    ASSERT_NE(doc->GetWorkingCopy(), nullptr);
    // With no node left there is nowhere to store, and the call must not bring one back.
    doc->OnSaveInMemoryManager();
    EXPECT_EQ(doc->GetPlanNode(), nullptr);
    EXPECT_EQ(RecordWindows().size(), 1u);
}

// The file manager's list lets go of the tree's nodes before any tree is freed.
TEST_F(OpenInstrumentFileTest, EveryDropEmptiesTheFormFirst) {
    Add(13, "PLAN");
    // Fills the form by hand, without showing the bar. The counts have to be above zero before the
    // drop, or the zeros after it would prove nothing.
    Form()->m_strTitle = "Read File...";
    Form()->OnInitDialog();
    ASSERT_GT(Form()->m_listFiles.GetItemCount(), 0);
    ASSERT_GT(Form()->m_comboFindIn.GetCount(), 0);
    ::DropInstrumentFileTree(*m_app);
    EXPECT_EQ(Form()->m_listFiles.GetItemCount(), 0);
    EXPECT_EQ(Form()->m_comboFindIn.GetCount(), 0);
    // The root pointer has to go with the lists, because a later refill through it would walk a
    // freed tree.
    EXPECT_EQ(Form()->m_pRoot, nullptr);
}

}  // namespace
