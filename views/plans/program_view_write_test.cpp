// Write File of the channel-plan view: the checks before the write (connection, the same meter
// again, the question, the models), the write and what follows it, on scripted models.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "link/factory.h"
#include "link/model_table.h"
#include "plan/plan_memory.h"
#include "platform/base/profile.h"
#include "platform/io/serial_port.h"
#include "testing/fake_instrument.h"
#include "testing/scripted_messagebox.h"
#include "views/plans/plans_test_support.h"

namespace {

// The tests compare box texts whole, so each of these strings must match what the boxes show to
// the letter, double spaces included.
constexpr char kNoInstrument[] = "No instrument connected!";
constexpr char kRetry[] = "Error downloading File! Retry";
constexpr char kAskWrite[] = "Do you really want to download this file on Instrument";
constexpr char kAskOverwrite[] = "This file is already present on Instrument. Do you want to OVERWRITE it?";
constexpr char kWritten[] = "Download succesfully!";
// The leading space parts it from the record's name, which adds nothing in these tests, so the
// expected boxes begin with the space.
constexpr char kFailed[] = " download  is aborted";
constexpr char kMayHold[] = "The meter may now hold this plan only in part, or not at all.";
// Both the meter's answer and the state's remembered number start from this value, so the check
// for the same unit passes until a test changes one of them.
constexpr DWORD kSerial = 777;
constexpr int kFileNumber = 3;

// The meter: answers its identity, serial number and file list as the test sets them and logs
// what the write asks of it.
class CWriteFileModel : public CFakeInstrument {
public:
    explicit CWriteFileModel(int code) : CFakeInstrument(code) {}
    // The answers and the log are static because the factory makes the meter and the tests never
    // hold it by its own type. They outlive each test, so SetUp resets them.
    static inline DWORD s_serial = kSerial;
    static inline std::vector<BYTE> s_files;  // (type, number) pairs
    static inline std::vector<std::string> s_log;
    DWORD GetSerialNumber() override { return s_serial; }
    // Copies the pairs and a closing 0xFF, as far as size allows. With s_files {2, 3} the caller
    // gets 2, 3, 255; with no files it gets 255 alone.
    int ListDirectoryEntries(BYTE* destination, int size) override {
        std::vector<BYTE> list = s_files;
        list.push_back(0xFF);
        for (int i = 0; i < size && i < static_cast<int>(list.size()); ++i) destination[i] = list[i];
        return 1;
    }
    int SendHomeKey() override { return Log("SendHomeKey"); }
    int SendKey(BYTE key) override { return Log("SendKey " + std::to_string(key)); }
    void EndSession() override { Log("EndSession"); }
    int Log(const std::string& op) {
        s_log.push_back(op);
        return 1;
    }
};

// A plan of the custom-list kind whose download and Sat Finder step are logged.
class CWrittenRecord : public CLoggingRecord {
public:
    explicit CWrittenRecord(BYTE type) : CLoggingRecord(type) {}
    // Zero makes OnWriteFile take its failure branch; the attempt is logged either way.
    int m_downloadAnswer = 1;
    int GetFileNumber() override { return kFileNumber; }
    int DownloadToInstrument() override {
        log.push_back("Download");
        return m_downloadAnswer;
    }
    void UpdateSatFinderPrograms() override { log.push_back("SatFinder"); }
};

class WriteFileTest : public PlanViewTest {
protected:
    // Every model code from 1 to 105 gets the scripted meter. RegisterInstrumentClass hands back
    // the constructor it replaces, which is kept so that TearDown can restore it for tests outside
    // this fixture.
    void SetUp() override {
        PlanViewTest::SetUp();
        CProfile::SetPath((m_folder / "profile.ini").c_str());
        for (int code = 1; code <= 105; ++code)
            m_saved.emplace_back(code, RegisterInstrumentClass(code, [code](CSerialPortEx*) -> CInstrument* {
                                     return new CWriteFileModel(code);
                                 }));
        CWriteFileModel::s_serial = kSerial;
        CWriteFileModel::s_files.clear();
        CWriteFileModel::s_log.clear();
        m_state.m_pSerialPort = &m_port;
    }
    // The meter is let go first, while the port and the scripted constructors are still in place.
    // A file tree that a test left in the state is deleted here; after a disconnect the pointer is
    // already null and the delete does nothing.
    void TearDown() override {
        CreateInstrument(m_state, kNoModel);
        m_state.m_pSerialPort = nullptr;
        delete m_state.m_pInstrumentFileTree;
        m_state.m_pInstrumentFileTree = nullptr;
        PlanViewTest::TearDown();
        for (auto& [code, constructor] : m_saved) RegisterInstrumentClass(code, std::move(constructor));
        CProfile::SetPath("");
    }
    // The meter of the model answered the last connect.
    void Connect(int code) {
        // A failed ASSERT leaves only this helper; the test body that called it goes on.
        ASSERT_TRUE(CreateInstrument(m_state, code));
        m_state.m_bConnected = 1;
        // Set to the constant and not to s_serial, so a test that changes s_serial gets a meter
        // that differs from the remembered one.
        m_state.m_nSerialNumber = kSerial;
    }
    // EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    CWrittenRecord* OpenPlan(BYTE type, int planModel) {
        auto* record = new CWrittenRecord(type);
        EXPECT_NE(Open(record, type, planModel), nullptr);
        // The view itself shows the Sat Finder programmes as it opens.
        record->log.clear();
        return record;
    }
    // Keeps the two steps of interest in the order they ran and drops whatever else the base
    // record logs.
    std::vector<std::string> Written() const {
        std::vector<std::string> ops;
        for (const std::string& op : m_record->log)
            if (op == "Download" || op == "SatFinder") ops.push_back(op);
        return ops;
    }

    // A question without a scripted answer counts as agreed, so only the tests that cancel call
    // Answer.
    CScriptedMessageBox m_boxes;
    CSerialPortEx m_port;
    std::vector<std::pair<int, InstrumentConstructor>> m_saved;
};

// The first call has no meter at all, the second a connected one that is printing. Both must stop
// at the same box, before the meter is checked or the user asked.
TEST_F(WriteFileTest, WithoutAConnectionOrWhilePrintingNothingIsAsked) {
    OpenPlan(32, 59);
    m_view->OnWriteFile();
    Connect(59);
    m_state.m_bPrintingReception = 1;
    m_view->OnWriteFile();
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kNoInstrument, kNoInstrument}));
    EXPECT_TRUE(Written().empty());
}

// The meter answers 778 where 777 is remembered. The check must fail before the question, and the
// retry text has to be the only box although the link is dropped on the way.
TEST_F(WriteFileTest, AnotherUnitOfTheModelDisconnectsAndDropsTheFileTree) {
    OpenPlan(32, 59);
    Connect(59);
    m_state.m_pInstrumentFileTree = new CPlan_Memory;
    CWriteFileModel::s_serial = kSerial + 1;
    m_view->OnWriteFile();
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kRetry}));
    EXPECT_FALSE(m_state.m_bConnected);
    EXPECT_EQ(m_state.m_pInstrumentFileTree, nullptr);
    EXPECT_TRUE(Written().empty());
}

// The record's file number is 3. The list {2, 3} therefore brings the overwrite question and {2,
// 4} the plain one; the type byte is the same in both, so the number alone decides. Cancelling
// leaves the connection up.
TEST_F(WriteFileTest, AsksToOverwriteAFileTheMeterHoldsAndCancelSendsNothing) {
    OpenPlan(32, 59);
    Connect(59);
    CWriteFileModel::s_files = {2, kFileNumber};
    m_boxes.Answer(IDCANCEL);
    m_view->OnWriteFile();
    CWriteFileModel::s_files = {2, kFileNumber + 1};
    m_boxes.Answer(IDCANCEL);
    m_view->OnWriteFile();
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kAskOverwrite, kAskWrite}));
    EXPECT_TRUE(Written().empty());
    EXPECT_TRUE(m_state.m_bConnected);
}

// Covers both ends of the write on one open plan. The edit in between clears the flag, so the
// failed second write can show that it does not set it again.
TEST_F(WriteFileTest, SuccessSetsTheWrittenFlagUntilTheNextEditAndFailureSaysSo) {
    CWrittenRecord* record = OpenPlan(32, 59);
    Connect(59);
    m_view->OnWriteFile();
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kAskWrite, kWritten}));
    EXPECT_EQ(m_boxes.Boxes().back().type, UINT(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(m_doc->m_bDownloaded, 1);
    m_doc->SetModifiedFlag(TRUE);
    EXPECT_EQ(m_doc->m_bDownloaded, 0);

    m_boxes.Clear();
    record->m_downloadAnswer = 0;
    m_view->OnWriteFile();
    // Something was sent: the failure says what the meter may now hold, in the one box.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kAskWrite, CString(kFailed) + " " + kMayHold}));
    EXPECT_EQ(m_boxes.Boxes().back().type, UINT(MB_OK | MB_ICONWARNING));
    EXPECT_EQ(m_doc->m_bDownloaded, 0);
}

// The models are compared only after the user has agreed, which is why the question still comes
// first in the expected boxes.
TEST_F(WriteFileTest, APlanOf73IsRefusedByA55NamingBoth) {
    OpenPlan(30, 73);
    Connect(55);
    m_view->OnWriteFile();
    // The refusal and the command's failure share one box; nothing was sent, so nothing may be held.
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{kAskWrite, CString("Cannot download VY NEK6 file on VY PRELK "
                                                                        "instrument\n\n") + kFailed}));
    EXPECT_TRUE(Written().empty());
}

TEST_F(WriteFileTest, APlanOfNineOfType18IsRefusedByAnEight) {
    OpenPlan(18, 9);
    Connect(8);
    m_view->OnWriteFile();
    EXPECT_EQ(m_boxes.Texts().back(), CString("Cannot download ZK8J file on ZK7J instrument\n\n") + kFailed);
    EXPECT_TRUE(Written().empty());
}

struct SatFinderCase {
    BYTE type;
    int model;
    bool updated;
};

// GoogleTest finds this by its name and parameter types and uses it to describe a failing case.
// The type is cast to int because a BYTE would print as a character.
void PrintTo(const SatFinderCase& c, std::ostream* os) {
    *os << "type " << int(c.type) << " under model " << c.model << (c.updated ? ": updated" : ": not updated");
}

class WriteFileSatFinderTest : public WriteFileTest, public testing::WithParamInterface<SatFinderCase> {};

// Plan and meter share one model here, so the cases exercise the current-model lists. The update
// has to come before the download, or the meter would get the old programmes.
TEST_P(WriteFileSatFinderTest, RunsOnlyOnTheListClassOfTheCurrentModel) {
    OpenPlan(GetParam().type, GetParam().model);
    Connect(GetParam().model);
    m_view->OnWriteFile();
    EXPECT_EQ(Written(), GetParam().updated ? (std::vector<std::string>{"SatFinder", "Download"})
                                            : (std::vector<std::string>{"Download"}));
}

// Model 28 updates type 30 but not 32, and model 59 the reverse. Type 11 belongs to no step, so it
// is written without an update under any model.
INSTANTIATE_TEST_SUITE_P(Cases, WriteFileSatFinderTest,
                         testing::Values(SatFinderCase{32, 59, true}, SatFinderCase{30, 59, false},
                                         SatFinderCase{21, 59, false}, SatFinderCase{32, 28, false},
                                         SatFinderCase{30, 28, true}, SatFinderCase{21, 18, true},
                                         SatFinderCase{25, 20, true}, SatFinderCase{11, 59, false}));

// The log fixes the order: key 100 goes out after the session has ended. The link closes because
// the scripted meter does not report itself as USB capable.
TEST_F(WriteFileTest, UnderModel99TheSessionEndsWithKey100AndTheSerialLinkCloses) {
    OpenPlan(32, 99);
    Connect(99);
    m_view->OnWriteFile();
    EXPECT_EQ(CWriteFileModel::s_log, (std::vector<std::string>{"SendHomeKey", "EndSession", "SendKey 100"}));
    EXPECT_FALSE(m_state.m_bConnected);
}

// Type 1 is refused under model 59 and allowed under model 4, but printing disables it even there.
TEST_F(WriteFileTest, TheCommandIsEnabledByPlanTypeConnectionAndPrinting) {
    const struct {
        BYTE type;
        int model;
        bool connected;
        bool printing;
        bool enabled;
    } cases[] = {
        {32, 59, true, false, true}, {1, 59, true, false, false}, {2, 59, true, false, false},
        {14, 59, true, false, false}, {32, 59, false, false, false}, {1, 4, true, false, true},
        {14, 4, true, false, true}, {1, 4, true, true, false}, {32, 59, true, true, false},
    };
    for (const auto& c : cases) {
        OpenPlan(c.type, c.model);
        Connect(c.model);
        // Connect has just set the flag to 1, so the case's own value must be written after it.
        m_state.m_bConnected = c.connected;
        m_state.m_bPrintingReception = c.printing;
        CCmdUI ui;
        ui.m_nID = ID_PLAN_WRITE_FILE;
        ui.DoUpdate(m_view, FALSE);
        EXPECT_EQ(ui.m_bEnabled != 0, c.enabled) << int(c.type) << " " << c.model;
        CloseView();
    }
}

}  // namespace
