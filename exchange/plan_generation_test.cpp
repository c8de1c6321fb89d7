// The generation workflow: the dialog's selection string, the model choice and its database
// kinds, the companion workbook of a text database, the refusal of a database too large for the
// tables, the run over every model, and whole runs of a length-framed and a fixed-frame model from
// a workbook fixture, proven by opening the saved memory files.
#include "exchange/plan_generation.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "channels/custom/custom_plan.h"
#include "channels/custom/custom_program.h"
#include "exchange/excel_plan_io.h"
#include "exchange/generation_test_support.h"
#include "exchange/workbook_test_support.h"
#include "instruments/fixedframe/lines.h"
#include "instruments/lengthframed/plan_layouts.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "plan/directory.h"
#include "plan/memory_doc.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/win_app.h"
#include "testing/fake_instrument.h"
#include "testing/isolated_profile.h"
#include "testing/prompting_app.h"
#include "testing/scripted_messagebox.h"

namespace {

// Counts its plans as told and notes what the workflow asked of it.
class CCountingDatabase : public CPlanDatabase {
public:
    // The path is noted as it stands when the open is asked for, so a call list such as "open
    // /data/plans.xls" also proves that a companion workbook was put in place before the open. The
    // open state follows m_opens, so a refused open leaves the database closed.
    BOOL OpenDatabase(BOOL readOnly) override {
        m_calls.push_back("open " + std::string(m_strWorkbookPath.GetString()));
        m_bOpen = m_opens;
        return m_opens;
    }
    // Saving and not saving leave different notes, so a test that expects "close" also proves that
    // the import did not ask for a save.
    BOOL CloseDatabase(BOOL save) override {
        m_calls.push_back(save ? "close save" : "close");
        m_bOpen = FALSE;
        return TRUE;
    }
    // Leaves no note in m_calls, so the expected call lists hold opens and closes alone. The
    // counts come from the fields below, which lets a test set any size without a workbook.
    BOOL ScanDatabase(int& tv, int& manual, int& satellites) override {
        tv = m_tv;
        manual = m_manual;
        satellites = m_satellites;
        return TRUE;
    }
    BOOL m_opens = TRUE;
    int m_tv = 1, m_manual = 1, m_satellites = 0;
    std::vector<std::string> m_calls;
};

class PlanGenerationTest : public WorkbookFolderTest {
protected:
    // With the documents folder set to the test's own directory, what the workflow keeps there
    // stays apart from the user's files.
    void SetUp() override {
        WorkbookFolderTest::SetUp();
        m_app.m_strDocumentsFolder = m_dir.c_str();
    }
    // The application owns the model object the last choice made.
    ~PlanGenerationTest() override { delete m_app.m_pInstrument; }

    // Members are destroyed in reverse order after the destructor body has run, so m_app is still
    // whole when the body deletes its instrument, and the profile outlives both the application
    // state and the message boxes.
    CIsolatedProfile m_profile;
    CAppState m_app;
    CScriptedMessageBox m_boxes;
};

TEST_F(PlanGenerationTest, SelectionStringFillsTheTables) {
    CPlanDatabase database;
    // T fills the TV table, while M and S share the listed table in the order of their tokens,
    // here 12 and then 40. The number after the dash is the DiSEqC choice, and -1 marks the end of
    // each table.
    database.TakeSelection("3T;12M-0;40S-3;");
    EXPECT_EQ(database.TvPlanSelection()[0], 3);
    EXPECT_EQ(database.TvPlanSelection()[1], -1);
    EXPECT_EQ(database.ListedPlanSelection()[0], 12);
    EXPECT_EQ(database.ListedPlanSelection()[1], 40);
    EXPECT_EQ(database.ListedPlanSelection()[2], -1);
    EXPECT_EQ(database.DiseqcChoice(12), 0);
    EXPECT_EQ(database.DiseqcChoice(40), 3);
    EXPECT_FALSE(database.IsSatellitePlan(12));
    EXPECT_TRUE(database.IsSatellitePlan(40));
}

TEST_F(PlanGenerationTest, TokensOutsideTheTablesAreIgnored) {
    CPlanDatabase database;
    // Two tokens survive. 200T and 250M lie beyond the last index, 199; xT and M have no number, Q
    // is no known letter, and 7M- lacks its DiSEqC number. 199S-2 is the highest index taken, and
    // 8M-4 counts although no semicolon closes it.
    database.TakeSelection("200T;250M-1;199S-2;xT;5Q-1;M;7M-;8M-4");
    EXPECT_EQ(database.TvPlanSelection()[0], -1);
    EXPECT_EQ(database.ListedPlanSelection()[0], 199);
    EXPECT_EQ(database.ListedPlanSelection()[1], 8);
    EXPECT_EQ(database.ListedPlanSelection()[2], -1);
    EXPECT_TRUE(database.IsSatellitePlan(199));
    EXPECT_EQ(database.DiseqcChoice(8), 4);
    // An index outside the table is answered with 0, the same answer as for a plan without DiSEqC,
    // so 0 does not tell the two apart.
    EXPECT_EQ(database.DiseqcChoice(250), 0);
}

TEST_F(PlanGenerationTest, ModelChoiceSetsTheDatabaseKind) {
    struct Case {
        int model;
        int kind;
        int answer;
    };
    // The answer cannot be worked out from the kind: models 28 and 99 both have kind 0, yet the
    // first answers 0 and the second 2. Models 61 and 105 agree in both.
    const Case cases[] = {{28, 0, 0},  {103, 0, 0}, {1001, 0, 0}, {99, 0, 2}, {32, 1, 0}, {45, 2, 0},
                          {22, 3, 1},  {19, 4, 1},  {61, 5, 2},   {39, 6, 1}, {31, 7, 0}, {79, 9, 0},
                          {98, 10, 1}, {105, 5, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // A new database for each case, so that the kind checked comes from this choice and not
        // from the one before.
        CPlanDatabase database;
        ASSERT_FALSE(ModelDisplayName(c.model).IsEmpty());
        EXPECT_EQ(database.SelectModel(ModelDisplayName(c.model)), c.answer);
        EXPECT_EQ(database.GetDbKind(), c.kind);
        EXPECT_EQ(m_app.m_nModelCode, c.model);
    }
    {
        // Code 56 shares code 36's display name: the tool offers it under a name of its own.
        CPlanDatabase database;
        EXPECT_EQ(database.SelectModel("PLOVIS-DURIX kaf"), 1);
        EXPECT_EQ(database.GetDbKind(), 3);
        EXPECT_EQ(m_app.m_nModelCode, 56);
        EXPECT_EQ(database.SelectModel(ModelDisplayName(36)), 1);
        EXPECT_EQ(m_app.m_nModelCode, 36);
    }
    CPlanDatabase database;
    EXPECT_EQ(database.SelectModel("ALL INSTRUMENT"), 3);
    EXPECT_EQ(database.GetDbKind(), CPlanDatabase::kAllModelsKind);
    // Taken after the successful choice, to show that the refused names below change neither the
    // kind nor the current model. Names are matched with their case: "all instrument" is refused
    // where "ALL INSTRUMENT" was taken.
    const int model = m_app.m_nModelCode;
    EXPECT_EQ(database.SelectModel("all instrument"), -1);
    EXPECT_EQ(database.SelectModel(ModelDisplayName(17)), -1) << "not offered";
    EXPECT_EQ(database.GetDbKind(), CPlanDatabase::kAllModelsKind);
    EXPECT_EQ(m_app.m_nModelCode, model);
}

TEST_F(PlanGenerationTest, TextDatabaseAsksForItsWorkbook) {
    // Both spellings must ask for the workbook, so the extension is compared without regard to
    // case.
    for (const char* name : {"/data/sats.txt", "/data/SATS.TXT"}) {
        SCOPED_TRACE(name);
        CCountingDatabase database;
        CFileAnswers files({"/data/plans.xls"});
        database.ImportFromDatabase(name);
        ASSERT_EQ(files.m_asked.size(), 1u);
        EXPECT_EQ(files.m_asked[0], "Database|xls|Excel Database (*.xlsx;*.xls)|*.xlsx;*.xls||");
        EXPECT_EQ(database.GetWorkbookPath(), "/data/plans.xls");
        EXPECT_EQ(database.GetTextDatabasePath(), name);
        // No dialog is registered in this test, which counts as a cancelled dialog, so the close
        // follows straight after the open.
        EXPECT_EQ(database.m_calls, (std::vector<std::string>{"open /data/plans.xls", "close"}));
    }
    // Cancelled: the paths stay, the open fails, the close still runs.
    CCountingDatabase database;
    database.m_opens = FALSE;
    CFileAnswers files({});
    database.ImportFromDatabase("/data/sats.txt");
    EXPECT_EQ(database.GetTextDatabasePath(), "");
    EXPECT_EQ(database.m_calls, (std::vector<std::string>{"open /data/sats.txt", "close"}));
    // A workbook asks for nothing.
    CCountingDatabase workbook;
    // The file answers of the cancelled case are still in place and have been asked once. A count
    // that stays at 1 shows that this import put no question of its own.
    workbook.ImportFromDatabase("/data/plans.xlsx");
    EXPECT_EQ(files.m_asked.size(), 1u);
}

TEST_F(PlanGenerationTest, DatabaseOfMoreThan200PlansIsRefused) {
    int runs = 0;
    CDialogStandIn dialog([&](CPlanDatabase&, CString& selection) {
        ++runs;
        selection = "0T;";
        return static_cast<INT_PTR>(IDOK);
    });
    // The limit applies to the sum of all three counts: 150 + 50 + 0 = 200 reaches the dialog,
    // while 150 + 50 + 1 = 201 gets the message box instead.
    for (const int satellites : {0, 1}) {
        CCountingDatabase database;
        database.m_tv = 150;
        database.m_manual = 50;
        database.m_satellites = satellites;
        // The import answers TRUE for the refused database as well, so callers cannot tell a
        // refusal from the return value. The database is closed in both cases.
        EXPECT_EQ(database.ImportFromDatabase("/data/plans.xls"), TRUE);
        EXPECT_EQ(database.m_calls.back(), "close");
    }
    EXPECT_EQ(runs, 1) << "200 plans are taken, 201 are not";
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], "The database holds more than 200 plans; at most 200 plans can be imported.");
}

// Each model's reader decodes a standard-plan image of the generation tool with its own number of
// channel positions: the image must have as many.
TEST_F(PlanGenerationTest, StandardPlanImagesHaveTheSlotsOfTheModelsReaders) {
    std::vector<int> models = GenerationModelOrder();
    // Model 1001 can be chosen by name but is not in the run over every model, so it is added by
    // hand.
    models.push_back(1001);
    for (const int code : models) {
        SCOPED_TRACE(code);
        const ModelRow* row = FindModel(code);
        ASSERT_NE(row, nullptr);
        m_app.m_nModelCode = code;
        const size_t reader = row->family == ModelFamily::FixedFrame ? FfStandardPlanSlots() : LfChannelPlanSlots(code);
        // The choice above treats whatever is not fixed-frame as length-framed. This check makes
        // sure that no model of the third family was measured with that reader.
        ASSERT_NE(row->family, ModelFamily::Earlier);
        EXPECT_EQ(CPlanDatabase::TvPlanSlots(code), reader);
    }
    EXPECT_EQ(CPlanDatabase::TvPlanSlots(64), 150u);
    EXPECT_EQ(CPlanDatabase::TvPlanSlots(28), 200u);
}

// A model object that notes which models were asked to read, and with which database kind.
struct ReadLog {
    // The three lists grow together: entry i of each belongs to the i-th read.
    std::vector<int> models;
    std::vector<int> kinds;
    std::vector<int> firstTv;
};
// Global because the recorders are made by the registered constructor, out of the test's reach. It
// outlives a single test, so the tests that use it empty it first.
ReadLog g_reads;

class CReadRecorder : public CFakeInstrument {
public:
    // Takes the model and the database from the application state, as they stand at the moment of
    // the read. A kind of -1 means that no database was current, so a test must set
    // m_pPlanDatabase to get real kinds.
    int ReadStandardPlans(const int32_t* tv, const int32_t* listed) override {
        const CAppState* app = GetAppState();
        g_reads.models.push_back(app->m_nModelCode);
        g_reads.kinds.push_back(app->m_pPlanDatabase ? app->m_pPlanDatabase->GetDbKind() : -1);
        g_reads.firstTv.push_back(tv[0]);
        return TRUE;
    }
};

TEST_F(PlanGenerationTest, AllInstrumentsGivesEveryModelItsRun) {
    // The constructor registry outlasts the test, so each constructor replaced here is kept with
    // its code and put back at the end. Otherwise later tests in the same process would get
    // recorders instead of real models.
    std::vector<std::pair<int, InstrumentConstructor>> previous;
    for (const ModelRow& row : ModelTable())
        previous.emplace_back(row.code, RegisterInstrumentClass(row.code, [](CSerialPortEx*) -> CInstrument* {
                                  return new CReadRecorder;
                              }));
    g_reads = {};
    CCountingDatabase database;
    m_app.m_pPlanDatabase = &database;
    CDialogStandIn dialog([](CPlanDatabase& db, CString& selection) {
        // The dialog is answered once for the whole run; the single selection "4T;" then has to
        // serve each model in turn.
        db.SelectModel("ALL INSTRUMENT");
        selection = "4T;";
        return static_cast<INT_PTR>(IDOK);
    });
    database.ImportFromDatabase("/data/plans.xls");
    // The database is a local object, so the application must not keep a pointer to it after the
    // import.
    m_app.m_pPlanDatabase = nullptr;

    // The expected order is spelled out here and not taken from GenerationModelOrder, so that a
    // change there shows up. The ranges hold 7 + 3 + 7 + 35 + 3 + 29 = 84 codes, with 76, 75 and
    // 74 running backwards.
    std::vector<int> order;
    for (int code = 18; code <= 24; ++code) order.push_back(code);
    for (int code = 26; code <= 28; ++code) order.push_back(code);
    for (int code = 31; code <= 37; ++code) order.push_back(code);
    for (int code = 39; code <= 73; ++code) order.push_back(code);
    order.insert(order.end(), {76, 75, 74});
    for (int code = 77; code <= 105; ++code) order.push_back(code);
    ASSERT_EQ(order.size(), 84u);
    EXPECT_EQ(g_reads.models, order);
    // Plan 4 stands first in each read, so the selection has to survive the change from one model
    // to the next.
    EXPECT_EQ(g_reads.firstTv, std::vector<int>(84, 4));
    for (size_t i = 0; i < order.size(); ++i) {
        int kind = -1, answer = 0;
        ASSERT_TRUE(DatabaseKindOfModel(order[i], kind, answer));
        // At the time of its read, each model must see its own database kind and not the kind that
        // stands for all models.
        EXPECT_EQ(g_reads.kinds[i], kind) << order[i];
    }
    EXPECT_EQ(m_app.m_nModelCode, 105) << "the last model made stays current";
    EXPECT_EQ(database.m_calls.back(), "close");
    for (auto& [code, constructor] : previous) RegisterInstrumentClass(code, constructor);
}

TEST_F(PlanGenerationTest, CancelledDialogReadsNothing) {
    g_reads = {};
    CCountingDatabase database;
    CDialogStandIn dialog([](CPlanDatabase& db, CString& selection) {
        // The selection is filled in although the dialog is cancelled, to prove that the workflow
        // goes by the answer and drops the string: the TV table stays empty at -1.
        selection = "0T;";
        return static_cast<INT_PTR>(IDCANCEL);
    });
    database.ImportFromDatabase("/data/plans.xls");
    EXPECT_TRUE(g_reads.models.empty());
    EXPECT_EQ(database.TvPlanSelection()[0], -1);
    EXPECT_EQ(database.m_calls.back(), "close");
}

// ---- Whole runs from the workbook fixture -----------------------------------------------------

std::string Bytes(const std::string& path) {
    // Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string
    // and no error, so callers have to check for that themselves.
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::vector<std::string> Children(CPlan_Memory& node) {
    std::vector<std::string> names;
    for (int i = 0; i < node.GetCount(); ++i) names.emplace_back(node.GetAt(i)->GetName().GetString());
    return names;
}

// Adds up the child counts one level below the node. For the root of a memory file these are the
// plans in its folders, so one TV plan and one satellite plan give 2.
int CountRecords(CPlan_Memory& node) {
    int records = 0;
    for (int i = 0; i < node.GetCount(); ++i) records += node.GetAt(i)->GetCount();
    return records;
}

// The file with its plans' modification stamps (today's date and time as an 8-byte day
// count from 1899) blanked: two runs a second apart stamp differently.
std::string WithoutTodaysStamps(std::string bytes) {
    // Moves on byte by byte, because a stamp may start at any offset, and copies with memcpy,
    // because such an offset need not be aligned for a double. Input shorter than 8 bytes is
    // returned unchanged.
    for (size_t at = 0; at + sizeof(double) <= bytes.size(); ++at) {
        double days = 0;
        std::memcpy(&days, bytes.data() + at, sizeof days);
        // A stamp is recognised by its range, about the years 2009 to 2119, and by its fraction,
        // the time of day. So 45000.5 is blanked, while the whole number 45000 stays and is still
        // compared.
        if (days > 40000 && days < 80000 && days != static_cast<double>(static_cast<long>(days))) {
            std::memset(bytes.data() + at, 0, sizeof days);
            // Together with the loop's own step this moves on by 8 bytes, to just behind the
            // blanked stamp.
            at += sizeof days - 1;
        }
    }
    return bytes;
}

struct RunCase {
    int model;
    int folders;  // the fixed-frame meters outside the cable line have no OEM folder
};

// GoogleTest finds this function by the type of its argument and uses it to name the case in its
// messages; without it a struct is printed as raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << "model " << c.model; }

class WorkbookRunTest : public PlanGenerationTest, public ::testing::WithParamInterface<RunCase> {};

TEST_P(WorkbookRunTest, SavedMemoryFileOpensAgainAndASecondRunGivesTheSameFile) {
    const int model = GetParam().model;
    CPromptingApp app;
    CFileAnswers files({});  // OEM files: none chosen
    const std::string first = Path("first.mem");
    const std::string second = Path("second.mem");
    // The answers are used in order, so the first run saves to first.mem and the second to
    // second.mem.
    app.m_answers = {first, second};
    for (int run = 0; run < 2; ++run) {
        // Each run starts with a database of its own, so the second cannot lean on tables or
        // sheets left by the first.
        CExcelPlanIO database;
        m_app.m_pPlanDatabase = &database;
        CDialogStandIn dialog([model](CPlanDatabase& db, CString& selection) {
            EXPECT_TRUE(db.IsOpen());
            // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used
            // in a function that answers a result.
            EXPECT_EQ(db.SelectModel(ModelDisplayName(model)), 0);
            // The TV plan "CCIR" and the manual plan "Astra" as a satellite, DiSEqC "a".
            selection = "0T;1S-2;";
            return static_cast<INT_PTR>(IDOK);
        });
        database.ImportFromDatabase(KAVLO_EXCHANGE_TESTDATA "/plan_database.xls");
        m_app.m_pPlanDatabase = nullptr;
        EXPECT_FALSE(database.IsOpen());
    }
    ASSERT_EQ(app.m_proposed.size(), 2u);
    EXPECT_EQ(app.m_proposed[0], app.m_proposed[1]);
    EXPECT_FALSE(app.m_proposed[0].empty()) << "the model's name is proposed";

    CMemoryDoc document;
    // The document lives on the stack, so it must not delete itself when it is closed.
    document.m_bAutoDelete = FALSE;
    ASSERT_TRUE(document.OnOpenDocument(first.c_str()));
    // This flag belongs to the application state and not to the document, so it is cleared by
    // hand.
    m_app.m_bMemoryFileOpen = 0;
    EXPECT_EQ(document.m_Root.GetName(), "Instrument Files");
    EXPECT_EQ(document.m_bFilled, 1);
    EXPECT_EQ(document.m_nModelCode, model);
    EXPECT_EQ(document.m_nExportModelCode, model);
    CPlan_Memory* root = &document.m_Root;
    // An ASSERT, because the lines below reach for folders 0 and 1 and must not run if they are
    // absent.
    ASSERT_EQ(root->GetCount(), GetParam().folders) << ::testing::PrintToString(Children(*root));
    EXPECT_EQ(root->GetAt(0)->GetCount(), 1) << "the TV plan";
    EXPECT_EQ(root->GetAt(1)->GetCount(), 1) << "the satellite plan";
    EXPECT_GE(CountRecords(*root), 2);
    EXPECT_EQ(WithoutTodaysStamps(Bytes(first)), WithoutTodaysStamps(Bytes(second)));
    // Two missing or empty files would also compare equal, so the comparison above proves
    // something only together with this check.
    EXPECT_FALSE(Bytes(first).empty());
}

// A length-framed model and a fixed-frame model.
INSTANTIATE_TEST_SUITE_P(Families, WorkbookRunTest, ::testing::Values(RunCase{37, 3}, RunCase{28, 2}));

// Searches depth first and returns the first match, or null. The node passed in is not tested
// itself, and a folder of the same name is passed over because the cast lets only programs
// through. The result points into the tree, so it is valid no longer than the document.
CProgram* GeneratedPlanNamed(CPlan_Memory& node, const char* name) {
    for (int i = 0; i < node.GetCount(); ++i) {
        auto* plan = dynamic_cast<CProgram*>(node.GetAt(i));
        if (plan && plan->GetName() == name) return plan;
        if (CProgram* found = GeneratedPlanNamed(*node.GetAt(i), name)) return found;
    }
    return nullptr;
}

// A manual plan written by hand: a mode the meters do not have, a supply text they do not know
// after a supply they do, a standard the mode does not have, a frequency that is a word. The
// memory file holds the rows it can hold, each with its own supply; the log lists the others.
TEST_F(PlanGenerationTest, HandWrittenRowsAreNeverDroppedOrChangedSilently) {
    const std::string workbook = Path("hand.xlsx");
    // openpyxl appends below the last row in use. With "Mode" in row 7, the six programmes land in
    // rows 8 to 13, which are the row numbers the log below must name.
    Python("import sys, openpyxl\nwb = openpyxl.Workbook()\nws = wb.active\nws.title = 'CCIR'\n"
           "ws['A3'] = 'Standard: PAL'\nws['A5'] = 'CHANNEL'\nws.append(['E21', 471.25, ' 5.500 ', 474.0, 8])\n"
           "ws = wb.create_sheet('Hand')\nws['A4'] = 'Read only file: NO'\nws['A5'] = 'Standard: CCIR'\n"
           "ws['A7'] = 'Mode'\n"
           "ws.append(['QPSK', '', 11747, 'DVB', '27.500  MS/s', 'VH (12V-22KHz)', 'a', 10600, 'First'])\n"
           "ws.append(['8PSK', '', 11778, 'DVB', '27.500  MS/s', 'VH (12V-22KHz)', 'a', 10600, 'Eight'])\n"
           "ws.append(['QPSK', '', 11000, 'DVB', '22.000  MS/s', 'VL (12V)', 'b', 9750, 'Second'])\n"
           "ws.append(['QPSK', '', 11100, 'DVB-S3', '22.000  MS/s', 'VL(12V) - WB_V', 'b', 9750, 'S3'])\n"
           "ws.append(['QPSK', '', 'twelve', 'DVB', '22.000  MS/s', 'VL(12V) - WB_V', 'b', 9750, 'Word'])\n"
           "ws.append(['QPSK', '', 11200, 'DVB', 'fast', 'HL(18V) - WB_H', 'e', 9750, 'Third'])\n"
           "wb.save(sys.argv[1])\n",
           {workbook});
    CPromptingApp app;
    const std::string saved = Path("hand.mem");
    app.m_answers = {saved};
    CExcelPlanIO database;
    m_app.m_pPlanDatabase = &database;
    CDialogStandIn dialog([](CPlanDatabase& db, CString& selection) {
        EXPECT_EQ(db.SelectModel(ModelDisplayName(28)), 0);
        // CCIR is the first sheet and has index 0; the manual plan takes the next index, 1.
        selection = "0T;1M-0;";
        return static_cast<INT_PTR>(IDOK);
    });
    database.ImportFromDatabase(workbook.c_str());
    m_app.m_pPlanDatabase = nullptr;

    CMemoryDoc document;
    document.m_bAutoDelete = FALSE;
    ASSERT_TRUE(document.OnOpenDocument(saved.c_str()));
    m_app.m_bMemoryFileOpen = 0;
    auto* plan = dynamic_cast<CCustomPlanRecord*>(GeneratedPlanNamed(document.m_Root, "Hand"));
    ASSERT_NE(plan, nullptr);
    std::vector<std::string> names;
    std::vector<int> options;
    for (WORD i = 0; i < plan->GetCount(); ++i) {
        CustomProgram programme;
        ASSERT_EQ(plan->GetRecord(i, programme.Bytes()), 1);
        names.emplace_back(programme.Name().GetString());
        // The low digits hold the DiSEqC choice and the higher ones the supply. VH with a gives
        // 0x40 + 0x01 = 0x41, OFF with b gives 0x02, and HL without DiSEqC gives 0x60.
        options.push_back(programme.Option());
    }
    // Of the six rows, those with the unknown mode, the unknown standard and the word as frequency
    // are left out; the rest keep their order in the sheet.
    EXPECT_EQ(names, (std::vector<std::string>{"First", "Second", "Third"}));
    // VH with a; OFF (not the VH before) with b; HL with no DiSEqC for the unknown "e".
    EXPECT_EQ(options, (std::vector<int>{0x41, 0x02, 0x60}));
    EXPECT_EQ(WorkbookTestBytes(Path("db_log.txt")),
              "Sheet \"Hand\", row 9, cell A: \"8PSK\" is not a mode the database reads; the row is left out.\r\n"
              "Sheet \"Hand\", row 10, cell F: \"VL (12V)\" is not an LNB supply the database reads; the row takes "
              "\"OFF\".\r\n"
              "Sheet \"Hand\", row 11, cell D: \"DVB-S3\" is not a standard of that mode; the row is left out.\r\n"
              "Sheet \"Hand\", row 12, cell C: \"twelve\" is not a frequency; the row is left out.\r\n"
              "Sheet \"Hand\", row 13, cell E: \"fast\" is not a parameter the database reads; the row takes 0.\r\n"
              "Sheet \"Hand\", row 13, cell G: \"e\" is neither a FEC nor a DiSEqC text the database reads; the row "
              "takes none.\r\n");
    // The message counts rows and not log lines. Three rows left out and two read with a default
    // make 5, although the log has six lines, because row 13 has two faulty cells.
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], CString("Rows left out or read with a default: 5. Sheets left out: 0. The import log \"") +
                                      Path("db_log.txt").c_str() + "\" lists each of them.");
}

}  // namespace
