// The channel-plan text export and the Export command: golden bytes written by hand (CR LF, a
// TAB after every cell), the title and cell rules, the column sets, the cable meters' DOCSIS
// and upstream sections, a failed write that keeps the old file, and the save dialog's loop.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <clocale>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <sstream>

#include "exchange/workbook.h"
#include "platform/ui/file_dialog.h"
#include "testing/file_size_limit.h"
#include "testing/scripted_messagebox.h"
#include "views/plans/plans_test_support.h"
#include "views/plans/program_export.h"
#include "views/plans/tilt_plan_test_support.h"

namespace {

using ::testing::ElementsAre;

// A record whose titles and cells are given as a grid, with a preamble and cable-modem lines.
class CGridRecord : public CLoggingRecord {
public:
    CGridRecord(BYTE type, std::vector<CString> titles, std::vector<std::vector<CString>> rows)
        : CLoggingRecord(type, static_cast<int>(rows.size()), 100, static_cast<int>(titles.size())),
          m_rows(std::move(rows)) {
        m_titles = std::move(titles);
        m_cell = [this](int row, int column) { return m_rows.at(row).at(column); };
    }
    CString GetExportText() override { return m_preamble; }
    int GetCableModemText(CString& text) override {
        text = m_modemLines.at(m_modemCall);
        return ++m_modemCall < static_cast<int>(m_modemLines.size());
    }
    std::vector<std::vector<CString>> m_rows;
    CString m_preamble;
    std::vector<CString> m_modemLines{"no modem"};
    int m_modemCall = 0;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

size_t FilesIn(const std::filesystem::path& folder) {
    return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder), {}));
}

class ProgramExportTest : public PlanViewTest {
protected:
    void TearDown() override {
        RegisterFileManagerUnitCombo(nullptr);
        PlanViewTest::TearDown();
    }
    // Exports the record under the model; answers the file's bytes.
    std::string Export(CGridRecord* record, BYTE type, int model = 0) {
        if (!m_view) { EXPECT_NE(Open(record, type, model), nullptr); }
        EXPECT_EQ(m_view->ExportToText(File("plan.txt").c_str(), record, model), 1);
        return ReadFile(File("plan.txt"));
    }
    // The file manager form shows its unit combo with this selection.
    void FileManagerUnit(int selection) {
        RegisterFileManagerUnitCombo([selection](int& out) {
            out = selection;
            return TRUE;
        });
    }
    CScriptedMessageBox m_boxes;
};

TEST_F(ProgramExportTest, SmallRecordGivesTheGoldenBytes) {
    auto* record = new CGridRecord(13, {" A  B  C  D ", "Level", "C/N", "Temp"},
                                   {{"x", "45.0 dBuV", "12.5 dB", W1252("21°C")}, {"y", "<20 dBuV", "9 dB", "-"}});
    record->m_preamble = "Customer\tACME\nNotes\t\n";
    EXPECT_EQ(Export(record, 13),
              "Customer\tACME\r\nNotes\t\r\n"
              "A B C  D\tLevel [dBuV]\tC/N [dB]\tTemp\t\r\n"
              "x\t45.0 \t12.5 \t21\xB0" "C\t\r\n"
              "y\t<20 \t9 \t-\t\r\n");
    EXPECT_EQ(m_view->m_nLevelUnit, 0);
}

// Row 0 decides the title's unit by its first cell that names one; nothing decides leaves the
// unit the view had, so a fresh view writes no suffix.
TEST_F(ProgramExportTest, RowZeroDecidesTheLevelTitleUnit) {
    struct Case {
        std::vector<CString> row0;
        const char* title;
    };
    const Case cases[] = {
        {{"1", "-3.0 dBmV"}, "Level [dBmV]"},
        {{"SIGNAL_TOO_LOW", "-3.0 dBmV"}, "Level [dBuV]"},
        {{"1", "-50.0 dBm"}, "Level [dBm]"},
        {{"1", "2"}, "Level"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        auto* record = new CGridRecord(13, {"Ch", "Level"}, {c.row0});
        ASSERT_NE(Open(record, 13), nullptr);
        const std::string bytes = Export(record, 13);
        EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")), std::string("Ch\t") + c.title + "\t");
        CloseView();
    }
}

// Type 33 cells are held in dBuV; the file manager's unit combo chooses what they are written in.
TEST_F(ProgramExportTest, ConvertibleLevelsFollowTheChosenUnit) {
    auto* record = new CGridRecord(33, {"Channel", "Level", "MER"}, {{"C21", "45.0 dBuV", "12.5 dB"}, {"C22", "<20 dBuV", "--"}});
    FileManagerUnit(2);
    EXPECT_EQ(Export(record, 33),
              "Channel\tLevel [dBm]\tMER [dB]\t\r\n"
              "C21\t-62.0\t12.5 \t\r\n"
              "C22\t<20 dBuV\t--\t\r\n");
    FileManagerUnit(1);
    EXPECT_EQ(Export(record, 33),
              "Channel\tLevel [dBmV]\tMER [dB]\t\r\n"
              "C21\t-15.0\t12.5 \t\r\n"
              "C22\t<20 dBuV\t--\t\r\n");
    FileManagerUnit(0);
    EXPECT_EQ(Export(record, 33),
              "Channel\tLevel [dBuV]\tMER [dB]\t\r\n"
              "C21\t45.0 \t12.5 \t\r\n"
              "C22\t<20 \t--\t\r\n");
}

// The numbers keep their decimal point on a desktop that writes a decimal comma.
TEST_F(ProgramExportTest, DecimalCommaLocaleWritesTheSameBytes) {
    auto* record = new CGridRecord(33, {"Channel", "Level"}, {{"C21", "45.5 dBuV"}});
    FileManagerUnit(1);
    const std::string plain = Export(record, 33);
    EXPECT_EQ(plain, "Channel\tLevel [dBmV]\t\r\nC21\t-14.5\t\r\n");
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) GTEST_SKIP() << "no de_DE.UTF-8 locale";
    const std::string german = Export(record, 33);
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(german, plain);
}

TEST_F(ProgramExportTest, ColumnSetsOfTheCustomListsAndTheStandardPlan) {
    std::vector<CString> titles;
    std::vector<CString> cells;
    for (int c = 0; c < 11; ++c) {
        titles.push_back(CString("T") + CString(std::to_string(c).c_str()));
        cells.push_back(CString(std::to_string(c).c_str()));
    }
    cells[1] = "SECAM";
    cells[2] = "PAL";
    cells[3] = "NTSC";
    struct Case {
        BYTE type;
        int model;
        const char* titleLine;
        const char* rowLine;
    };
    const Case cases[] = {
        {23, 0, "T0\tT1\tT2\tT3\tT4\tT5\tT10\t\r\n", "0\tAM\tFM\tFM\t4\t5\t10\t\r\n"},
        {21, 0, "T0\tT1\tT3\tT4\tT5\tT6\tT7\tT8\tT9\tT10\t\r\n", "0\tSECAM\tNTSC\t4\t5\t6\t7\t8\t9\t10\t\r\n"},
        {27, 0, "T0\tT1\tT2\tT3\tT4\tT5\tT10\t\r\n", "0\tSECAM\tPAL\tNTSC\t4\t5\t10\t\r\n"},
        {27, 46, "T0\tT1\tT2\tT3\tT4\tT5\tT6\tT10\t\r\n", "0\tSECAM\tPAL\tNTSC\t4\t5\t6\t10\t\r\n"},
        {11, 0, "T0\tT1\tT2\tT3\tT4\tT5\tT6\tT7\tT8\t\r\n", "0\tSECAM\tPAL\tNTSC\t4\t5\t6\t7\t8\t\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " model " << c.model);
        auto* record = new CGridRecord(c.type, titles, {cells});
        ASSERT_NE(Open(record, c.type, c.model), nullptr);
        EXPECT_EQ(Export(record, c.type, c.model), std::string(c.titleLine) + c.rowLine);
        CloseView();
    }
}

// The list shows the first eight tilt channels; the exported file says the same, also when the
// list was filled before and after another export.
TEST_F(ProgramExportTest, TiltChannelsExportAsTheListShowsThem) {
    CFakeInstrument instrument(kTiltPlanModel);
    m_state.m_pInstrument = &instrument;
    std::unique_ptr<CChannel_Custom_K7> owned = TiltPlan(10);
    CChannel_Custom_K7* plan = owned.get();
    ASSERT_NE(OpenProgram(std::move(owned), 27, kTiltPlanModel), nullptr);
    const CListCtrl& list = m_view->GetListCtrl();
    int listed = 0;
    for (int row = 0; row < list.GetItemCount(); ++row) listed += list.GetItemText(row, 6) == "ENABLE";
    EXPECT_EQ(listed, kTiltsShown);
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(m_view->ExportToText(File("tilts.txt").c_str(), plan, kTiltPlanModel), 1);
        EXPECT_EQ(Occurrences(ReadFile(File("tilts.txt")), "ENABLE"), size_t(kTiltsShown)) << "export " << run;
    }
    m_state.m_pInstrument = nullptr;
}

TEST_F(ProgramExportTest, EmptyCableModemTableGivesTheUpstreamSectionOnly) {
    auto* record = new CGridRecord(34, {"Ch", "Type"}, {});
    record->m_preamble = "Logger\tL1\n";
    record->m_modemLines = {"Status\tOnline", "Lost\t7"};
    EXPECT_EQ(Export(record, 34, 39),
              "Logger\tL1\r\nCh\tType\t\r\n"
              "\r\n\r\nUPSTREAM  -  CABLE MODEM Measurements\r\n\r\n"
              "Status\tOnline\r\nLost\t7\r\n");
    // Under a model that is no cable meter the table is only the grid.
    record->m_modemCall = 0;
    EXPECT_EQ(Export(record, 34, 40), "Logger\tL1\r\nCh\tType\t\r\n");
}

// The DOCSIS rows are repeated with raw titles and cells, without columns 5 and 9 of fourteen.
TEST_F(ProgramExportTest, DocsisRowsNeedTheExactWord) {
    std::vector<CString> titles;
    for (int c = 0; c < 14; ++c) titles.push_back(CString("C  ") + CString(std::to_string(c).c_str()));
    auto row = [](const char* kind) {
        std::vector<CString> cells;
        for (int c = 0; c < 14; ++c) cells.push_back(c == 1 ? CString(kind) : CString(std::to_string(c).c_str()));
        return cells;
    };
    auto* record = new CGridRecord(34, titles, {row("QAM"), row(" DOCSIS "), row("DOCSIS 3"), row("DOCSIS")});
    record->m_modemLines = {"end"};
    const std::string bytes = Export(record, 34, 48);
    const std::string rawTitles = "C  0\tC  1\tC  2\tC  3\tC  4\tC  6\tC  7\tC  8\tC  10\tC  11\tC  12\tC  13\t\r\n";
    const std::string tail = "\r\n\r\nDOCSIS 3.0 RF MUX Measurements\r\n\r\n" + rawTitles +
                             "0\t DOCSIS \t2\t3\t4\t6\t7\t8\t10\t11\t12\t13\t\r\n"
                             "0\tDOCSIS\t2\t3\t4\t6\t7\t8\t10\t11\t12\t13\t\r\n"
                             "\r\n\r\nUPSTREAM  -  CABLE MODEM Measurements\r\n\r\nend\r\n";
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(bytes.substr(bytes.size() - tail.size()), tail);
    EXPECT_EQ(bytes.substr(0, bytes.find("\r\n")),
              "C 0\tC 1\tC 2\tC 3\tC 4\tC 5\tC 6\tC 7\tC 8\tC 9\tC 10\tC 11\tC 12\tC 13\t");
}

TEST_F(ProgramExportTest, FailedWriteKeepsTheOldFileAndLeavesNoPartialOne) {
    std::vector<std::vector<CString>> rows(200, std::vector<CString>{"a long enough cell", "another one"});
    auto* record = new CGridRecord(13, {"A", "B"}, rows);
    ASSERT_NE(Open(record, 13), nullptr);
    WriteFile(File("plan.txt"), "old contents");
    const size_t before = FilesIn(m_folder);
    {
        FileSizeLimit limit(512);
        EXPECT_EQ(m_view->ExportToText(File("plan.txt").c_str(), record, 0), 0);
    }
    EXPECT_EQ(ReadFile(File("plan.txt")), "old contents");
    EXPECT_EQ(FilesIn(m_folder), before);
    // A folder that does not exist: nothing made, no message.
    EXPECT_EQ(m_view->ExportToText(File("missing/plan.txt").c_str(), record, 0), 0);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// ---- The Export command ----

struct DialogAnswer {
    std::string name;  // empty: Cancel
    DWORD filter;
};

class ExportCommandTest : public ProgramExportTest {
protected:
    // Answers the save dialogs in order; records the initial names they were given.
    void Answer(std::vector<DialogAnswer> answers) {
        m_answers = std::move(answers);
        AfxSetFileDialogHook([this](CFileDialog& dialog) {
            m_initialNames.push_back(dialog.m_strFileName);
            m_flags = dialog.m_ofn.Flags;
            m_filter = dialog.m_strFilter;
            if (m_answers.empty() || m_answers.front().name.empty()) return IDCANCEL;
            dialog.m_chosen = {CString(File(m_answers.front().name).c_str())};
            dialog.m_ofn.nFilterIndex = m_answers.front().filter;
            m_answers.erase(m_answers.begin());
            return IDOK;
        });
    }
    CGridRecord* OpenPlan(int model = 39) {
        auto* record = new CGridRecord(13, {"Ch"}, {{"21"}});
        EXPECT_NE(Open(record, 13, model), nullptr);
        return record;
    }
    std::vector<DialogAnswer> m_answers;
    std::vector<CString> m_initialNames;
    DWORD m_flags = 0;
    CString m_filter;
};

TEST_F(ExportCommandTest, ChosenFilterDecidesTheNameAndTheExport) {
    struct Case {
        const char* typed;
        DWORD filter;
        const char* written;
        bool excel;
    };
    const Case cases[] = {
        {"plan", 1, "plan.xlsx", true},
        {"plan.XLSX", 1, "plan.XLSX.xlsx", true},
        {"plan", 2, "plan.txt", false},
        {"plan.TXT", 2, "plan.TXT.txt", false},
        {"plan", 3, "plan", false},
        {"plan.xlsx", 3, "plan.xlsx", false},
    };
    OpenPlan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        std::filesystem::remove_all(m_folder);
        std::filesystem::create_directory(m_folder);
        Answer({{c.typed, c.filter}});
        m_view->OnExport();
        EXPECT_EQ(FilesIn(m_folder), 1u);
        if (c.excel) {
            // The table under its empty info line, written for the plan's model.
            CWorkbook book;
            ASSERT_EQ(CWorkbook::Open(File(c.written), book), WorkbookError::None);
            EXPECT_EQ(book.Sheet(1)->Cell(3, 1).AsText(), "Ch");
            EXPECT_EQ(book.Sheet(1)->Cell(4, 1).AsText(), "21");
            EXPECT_EQ(m_view->GetRecord()->m_nModelCode, 39);
        } else {
            EXPECT_EQ(ReadFile(File(c.written)), "Ch\t\r\n21\t\r\n");
        }
        EXPECT_EQ(m_view->m_strExportPath, CString(File(c.written).c_str()));
    }
    EXPECT_EQ(m_flags, DWORD(OFN_HIDEREADONLY | OFN_EXTENSIONDIFFERENT | OFN_PATHMUSTEXIST | OFN_EXPLORER));
    EXPECT_EQ(m_filter, CString("Excel Files (*.xlsx)|*.xlsx|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(ExportCommandTest, NoToOverwritingShowsTheDialogAgainAndCancelEnds) {
    OpenPlan();
    WriteFile(File("old.txt"), "old");
    m_boxes.Answer(IDNO);
    Answer({{"old.txt", 2}, {}});
    m_view->OnExport();
    EXPECT_THAT(m_boxes.Texts(), ElementsAre("The selected file already exist. Do you want to overwrite it?"));
    EXPECT_EQ(m_boxes.Boxes().front().type & 0xF, UINT(MB_YESNO));
    EXPECT_EQ(m_initialNames.size(), 2u);
    EXPECT_EQ(ReadFile(File("old.txt")), "old");

    // Yes replaces it; the next dialog proposes the path chosen last.
    m_boxes.Clear();
    m_boxes.Answer(IDYES);
    Answer({{"old.txt", 2}});
    m_view->OnExport();
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(ReadFile(File("old.txt")), "Ch\t\r\n21\t\r\n");
    EXPECT_EQ(m_initialNames.back(), CString(File("old.txt").c_str()));
}

// The workbook's own reason comes first, then the export's failure; nothing is left behind.
TEST_F(ExportCommandTest, AWorkbookThatCannotBeSavedReportsTheFailure) {
    OpenPlan();
    Answer({{"missing/plan", 1}});
    m_view->OnExport();
    EXPECT_THAT(m_boxes.Texts(), ElementsAre(WorkbookErrorMessage(WorkbookError::CannotWrite),
                                             "Error during file export function!"));
    EXPECT_EQ(FilesIn(m_folder), 0u);
}

// A text export that cannot be written says so once, naming the file and the system's reason;
// an old file stays as it was and nothing is left beside it.
TEST_F(ExportCommandTest, AFailedTextExportSaysWhichFileAndWhy) {
    struct Case {
        const char* name;
        const char* chosen;
        std::function<void(const std::string& path)> place;
        bool limited;  // written under a file-size limit of 0, as onto a full disk
        const char* said;  // after the file's name
    };
    const Case cases[] = {
        {"MissingFolder", "missing/plan.txt", [](const std::string&) {}, false, ". (No such file or directory)"},
        {"Pipe", "pipe.txt", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, false,
         "."},
        {"FullDisk", "old.txt", [](const std::string& path) { WriteFile(path, "old"); }, true,
         ". (File too large)"},
    };
    OpenPlan();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.place(File(c.chosen));
        const size_t before = FilesIn(m_folder);
        m_boxes.Clear();
        m_boxes.Answer(IDYES);  // to replace a file that is there
        Answer({{c.chosen, 2}});
        {
            std::unique_ptr<FileSizeLimit> full = c.limited ? std::make_unique<FileSizeLimit>(0) : nullptr;
            m_view->OnExport();
        }
        const std::vector<CString> said = m_boxes.Texts();
        ASSERT_FALSE(said.empty());
        const CString failure = said.back();
        EXPECT_EQ(said.size(), c.limited ? 2u : 1u) << "the question, if any, then one message";
        const CString prefix = CString("Error during file export function!\n");
        EXPECT_EQ(failure.Left(prefix.GetLength()), prefix) << failure.GetString();
        EXPECT_NE(failure.Find(File(c.chosen).c_str()), -1) << failure.GetString();
        EXPECT_EQ(failure.Right(static_cast<int>(strlen(c.said))), CString(c.said)) << failure.GetString();
        EXPECT_EQ(FilesIn(m_folder), before);
    }
    EXPECT_EQ(ReadFile(File("old.txt")), "old");
}

// The text export runs under the document's model without making it the application's.
TEST_F(ExportCommandTest, TextExportLeavesTheCurrentModelAlone) {
    std::vector<CString> titles{"Ch", "Type"};
    auto* record = new CGridRecord(34, titles, {{"21", "DOCSIS"}});
    ASSERT_NE(Open(record, 34, 46), nullptr);
    m_state.m_nModelCode = 7;
    CInstrument* instrument = m_state.m_pInstrument;
    Answer({{"modem.txt", 2}});
    m_view->OnExport();
    EXPECT_EQ(m_state.m_nModelCode, 7);
    EXPECT_EQ(m_state.m_pInstrument, instrument);
    EXPECT_NE(ReadFile(File("modem.txt")).find("DOCSIS 3.0 RF MUX Measurements"), std::string::npos);
}

}  // namespace
