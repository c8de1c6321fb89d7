/*
 * Drives the ZEL report dialog, its notes and its logger viewer as a user would, with clicks,
 * choices and typed text, and checks the windows, the message boxes and the workbook that comes
 * out. A modal dialog blocks its caller, so the test's steps run from a hook inside it; file
 * dialogs are answered from a queue of names. The loggers are synthetic records whose levels
 * differ from logger to logger, so a value in a grid or a cell tells which logger it came from.
 * The pass limits of the viewer are tested directly, without a window.
 */
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <functional>
#include <vector>

#include "exchange/workbook.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/typed_text.h"
#include "reports/report_test_support.h"
#include "reports/zel_logger_info.h"
#include "reports/zel_notes_dialog.h"
#include "reports/zel_report_dialog.h"
#include "reports/zel_workbook.h"
#include "testing/command_output.h"
#include "testing/gui_test_support.h"
#include "testing/scripted_messagebox.h"

namespace {

using Z = CLogger_Manager_ZEL;

// ---- Verdicts ------------------------------------------------------------------------------

TEST(ZelVerdictTest, LevelsAndCarrierToNoiseAgainstTheBroadcastersLimits) {
    struct Case {
        const char* kind;
        const char* level;
        const char* cnMer;
        bool passes;
    };
    // The limits include their ends: analogue TV 60 to 80, FM 54 to 74, DAB from 45 to 65, COFDM
    // from 45 with at least 26 of MER, satellite 52 to 77 with at least 9. A level marked < or >
    // is out of the instrument's range and fails, while a MER of >30 passes. Dashes fail where a
    // MER is required, and do not matter for analogue TV.
    const Case cases[] = {
        {"AN.TV", "60.0", "", true},      {"AN.TV", "80", "-", true},       {"AN.TV", "59.9", "", false},
        {"AN.TV", "80.1", "", false},     {"AN.TV", "<25.0", "", false},    {"AN.TV", ">125.0", "", false},
        {"FM", "54", "", true},           {"FM", "74", "", true},           {"FM", "53.9", "", false},
        {"FM", "74.5", "", false},        {"DAB", "45", "", true},          {"DAB", "65", "", true},
        {"DAB", "44.9", "", false},       {"DAB", "65.1", "", false},       {"COFDM", "50", "26", true},
        {"COFDM", "50", "25.9", false},   {"COFDM", "50", "-----", false},  {"COFDM", "45", "40", true},
        {"COFDM", "65.1", "40", false},   {"COFDM", "<25.0", "40", false},  {"COFDM", "50", ">30", true},
        {"DVBS", "52", "9", true},        {"DVBS", "77", "9.0", true},      {"DVBS", "51.9", "12", false},
        {"DVBS", "77.1", "12", false},    {"DVBS", "60", "8.9", false},     {"DVBS", "60", "-", false},
        {"DVBS", ">125.0", "12", false},
    };
    for (const Case& c : cases) {
        const std::string kind = c.kind;
        // Starts as a failure, so a misspelt kind in the table shows up in the rows that should
        // pass.
        bool passes = false;
        if (kind == "AN.TV") passes = CLoggerInfoZEL::IsAnalogTvLevelOk(c.level);
        if (kind == "FM") passes = CLoggerInfoZEL::IsFmLevelOk(c.level);
        if (kind == "DAB") passes = CLoggerInfoZEL::IsDabLevelOk(c.level);
        if (kind == "COFDM") passes = CLoggerInfoZEL::IsCofdmOk(c.level, c.cnMer);
        if (kind == "DVBS") passes = CLoggerInfoZEL::IsSatelliteOk(c.level, c.cnMer);
        EXPECT_EQ(passes, c.passes) << c.kind << " " << c.level << " " << c.cnMer;
    }
}

// ---- Loggers for the dialogs ---------------------------------------------------------------

RecordBytes Satellite(const char* frequency, const char* oscillator, const char* name, const char* level,
                      const char* cnMer) {
    RecordBytes bytes = MakeRecord({.type = "QPSKS2", .frequency = frequency, .offset = oscillator, .name = name,
                                    .level = level, .cnMer = cnMer, .berA = "2.0E-5"});
    // RecordCells has no field for the supply voltage, so cell 9 is written afterwards. It comes
    // back behind the frequency, as in 1428.0-13V.
    PutCell(bytes, 9, "13V");
    return bytes;
}

// A headend logger of both steps; the levels move by `shift`.
std::vector<RecordBytes> Headend(double shift) {
    // One decimal, as the records write levels: base 70 with shift 0.5 gives "70.5".
    auto text = [shift](double base) {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "%.1f", base + shift);
        return std::string(buffer);
    };
    // Named strings, because RecordCells holds bare pointers: the text has to live until
    // MakeRecord has copied it into the bytes.
    const std::string analog = text(70), fm = text(60), high = text(80);
    // Four terrestrial records, then two satellite ones; the viewer test expects its rows in this
    // order. The COFDM record without a MER and SKY, at 80 or more, are there to fail.
    return {
        MakeRecord({.type = "AN.TV", .channel = "C21", .frequency = "471.25", .level = analog.c_str(), .cnMer = "48.0"}),
        MakeRecord({.type = "RADIO", .channel = "FM", .frequency = "98.50", .level = fm.c_str()}),
        MakeRecord({.type = "DAB", .channel = "12C", .frequency = "227.36", .level = "50.0"}),
        MakeRecord({.type = "COFDM", .channel = "C48", .frequency = "690.00", .level = "50.0", .cnMer = "-----",
                    .berA = "1.0E-8"}),
        Satellite("11178", "9750", "TVE", "63.0", "12.0"),
        Satellite("12110", "10600", "SKY", high.c_str(), "12.0"),
    };
}

// Holds the logger group that the dialogs read, and records what they say and ask for: message
// boxes in m_boxes, the names proposed by file dialogs in m_offered. The temporary folder and File
// come from GuiTest.
class ZelDialogTest : public GuiTest {
protected:
    // n is 5 at most, the number of names. Logger i is i x 0.5 higher in its shifted levels, so
    // the analogue channel reads 70.0 in ROOF, 70.5 in HEADEND OUT and 71.0 in FLAT1.
    void MakeLoggers(int n) {
        const char* names[] = {"ROOF", "HEADEND OUT", "FLAT1", "FLAT2", "FLAT3"};
        for (int i = 0; i < n; ++i) m_loggers.AddLogger(names[i], Headend(i * 0.5));
    }
    // Runs the report dialog; `step` runs inside it, the other dialogs (notes, viewer) go to
    // `other`.
    INT_PTR Run(Z& dialog, const std::function<void(Z&)>& step,
                const std::function<void(CDialog&)>& other = [](CDialog& d) { AfxSendKey(&d, VK_ESCAPE); }) {
        // Must be set before DoModal: the dialog opens with this count and decides from it which
        // rows and choices to offer.
        dialog.m_loggerCount = m_loggers.Count();
        // The lambda holds references to step and other. That works because DoModal returns only
        // after the dialog has ended, while both still exist.
        AfxSetModalDialogHook([&](CDialog& d) {
            // The notes and the viewer open from inside the report dialog and reach this same
            // hook, so the type decides who handles them.
            if (auto* report = dynamic_cast<Z*>(&d)) step(*report);
            else other(d);
        });
        return dialog.DoModal();
    }
    static bool Visible(CWnd& d, int id) { return d.GetDlgItem(id)->IsWindowVisible(); }
    static bool Enabled(CWnd& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
    // Fills the fields with "note 1" to "note 12", numbered by position, so that a swapped field
    // shows, and closes with OK.
    static void TypeNotes(CDialog& d) {
        for (size_t k = 0; k < CDialog_Note_Zel::kNoteEdits.size(); ++k) {
            CString text;
            text.Format("note %d", static_cast<int>(k) + 1);
            AfxTypeText(&d, CDialog_Note_Zel::kNoteEdits[k], text);
        }
        AfxClickDlgButton(&d, IDOK);
    }
    // Answers the save dialogs with these names, in order (empty: Cancel).
    void AnswerFiles(std::vector<std::string> names) {
        m_files.assign(names.begin(), names.end());
        AfxSetFileDialogHook([this](CFileDialog& dialog) {
            // Recorded before the answer is chosen, so cancelled dialogs count as well.
            m_offered.push_back(dialog.m_strFileName);
            m_filter = dialog.m_strFilter;
            // Running out of names cancels too, so an unexpected extra file dialog cannot hang the
            // test.
            if (m_files.empty()) return static_cast<int>(IDCANCEL);
            const std::string name = m_files.front();
            m_files.pop_front();
            if (name.empty()) return static_cast<int>(IDCANCEL);
            // Names are taken relative to the test folder, so "gone/zel" means a folder that does
            // not exist there.
            dialog.m_chosen = {CString(File(name).c_str())};
            return static_cast<int>(IDOK);
        });
    }

    LoggerGroupFixture m_loggers;
    CScriptedMessageBox m_boxes;
    std::deque<std::string> m_files;
    std::vector<CString> m_offered;
    CString m_filter;
};

// Off Air and Launch use up both loggers, which leaves none for a flat: the flat choice is hidden
// and stands at 0.
TEST_F(ZelDialogTest, TwoLoggersOpenForTheHeadendOnly) {
    MakeLoggers(2);
    Z dialog(nullptr, &m_loggers.m_group);
    Run(dialog, [&](Z& d) {
        EXPECT_EQ(d.GetWindowText(), "ZEL Reports");
        EXPECT_EQ(d.m_antennas.GetCurSel(), 1);
        EXPECT_EQ(d.m_flatsCombo.GetCurSel(), 0);
        EXPECT_FALSE(Visible(d, Z::IDC_TOTAL_FLATS));
        EXPECT_EQ(d.GetDlgItem(Z::IDC_LOGGER_COUNT)->GetWindowText(), "2");
        EXPECT_FALSE(Enabled(d, Z::IDC_LOGGER_COUNT));
        EXPECT_TRUE(Visible(d, Z::IDC_TV_BANNER));
        EXPECT_FALSE(Visible(d, Z::IDC_SAT_BANNER));
        EXPECT_TRUE(Visible(d, Z::IDC_OFF_AIR) && Visible(d, Z::IDC_LAUNCH));
        // Rows 0 and 1 are Off Air and Launch; the flats begin at row 2.
        for (int row = 2; row < Z::kRows; ++row) EXPECT_FALSE(Visible(d, Z::RowCombo(row))) << row;
        ASSERT_EQ(d.m_loggerCombos[0].GetCount(), 2);
        CString name;
        // Row 11 is the last flat, hidden here, yet its list is filled like the others.
        d.m_loggerCombos[11].GetLBText(1, name);
        EXPECT_EQ(name, "HEADENDOUT");  // the cleaned name
        for (int row = 0; row < Z::kRows; ++row) {
            auto* button = dynamic_cast<CButton*>(d.GetDlgItem(Z::RowButton(row)));
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->GetBitmap(), 248u) << row;  // the magnifier, not a text
            EXPECT_EQ(button->GetWindowText(), "") << row;
        }
        AfxClickDlgButton(&d, Z::IDC_EXIT);
    });
}

TEST_F(ZelDialogTest, OneLoggerCanReportNothing) {
    MakeLoggers(1);
    Z dialog(nullptr, &m_loggers.m_group);
    Run(dialog, [&](Z& d) {
        EXPECT_TRUE(Visible(d, Z::IDC_SAT_BANNER));
        EXPECT_FALSE(Visible(d, Z::IDC_TV_BANNER));
        EXPECT_FALSE(Visible(d, Z::IDC_OFF_AIR));
        EXPECT_FALSE(Enabled(d, Z::IDC_TOTAL_FLATS));
        // With a single logger, Off Air and Launch can only name the same one, hence the first
        // message. Without an antenna no row is left at all, hence the second.
        AfxClickDlgButton(&d, Z::IDC_NEXT);
        AfxChooseComboItem(&d, Z::IDC_ANTENNAS, 0);
        EXPECT_FALSE(Visible(d, Z::IDC_LAUNCH));
        AfxClickDlgButton(&d, Z::IDC_NEXT);
        AfxClickDlgButton(&d, Z::IDC_EXIT);
    });
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"All test points must have different loggers!\n Check...",
                                                     "No logger selected!"}));
}

// An antenna takes two loggers, Off Air and Launch, and each flat one more. A choice that goes
// over the number of loggers is refused with a message and the combo returns to its former value.
TEST_F(ZelDialogTest, MoreTestPointsThanLoggersAreRefused) {
    MakeLoggers(5);
    Z dialog(nullptr, &m_loggers.m_group);
    Run(dialog, [&](Z& d) {
        EXPECT_EQ(d.m_flatsCombo.GetCurSel(), 1);
        AfxChooseComboItem(&d, Z::IDC_TOTAL_FLATS, 4);  // 2 + 4 > 5
        EXPECT_EQ(d.m_flatsCombo.GetCurSel(), 1);
        AfxChooseComboItem(&d, Z::IDC_TOTAL_FLATS, 3);
        EXPECT_EQ(d.m_flatsCombo.GetCurSel(), 3);
        // Three flats fill rows 2 to 4, and 2 + 3 = 5 uses every logger.
        EXPECT_TRUE(Visible(d, Z::RowCombo(4)) && !Visible(d, Z::RowCombo(5)));
        AfxChooseComboItem(&d, Z::IDC_ANTENNAS, 0);
        AfxChooseComboItem(&d, Z::IDC_TOTAL_FLATS, 5);  // 5 flats alone fit
        EXPECT_EQ(d.m_flatsCombo.GetCurSel(), 5);
        // The limit is checked from the antenna side too: 2 + 5 = 7 is more than 5, so the choice
        // falls back to 0 and the headend combos stay disabled.
        AfxChooseComboItem(&d, Z::IDC_ANTENNAS, 1);  // 2 + 5 do not
        EXPECT_EQ(d.m_antennas.GetCurSel(), 0);
        EXPECT_FALSE(Enabled(d, Z::IDC_OFF_AIR));
        AfxClickDlgButton(&d, Z::IDC_EXIT);
    });
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>(2, "Antennas+Branches number too big!\nInsuffucient loggers!"));
}

TEST_F(ZelDialogTest, TwoStepsThenNotesAndTheWorkbook) {
    MakeLoggers(3);
    AnswerFiles({"zel"});
    Z dialog(nullptr, &m_loggers.m_group);
    bool notesAsked = false;
    Run(
        dialog,
        [&](Z& d) {
            // Off Air stays on logger 0; Launch and flat 1 are moved to 1 and 2, because Next
            // refuses test points that share a logger.
            AfxChooseComboItem(&d, Z::IDC_LAUNCH, 1);
            AfxChooseComboItem(&d, Z::RowCombo(2), 2);
            EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_251.png").IsEmpty());
            AfxClickDlgButton(&d, Z::IDC_NEXT);
            EXPECT_EQ(d.m_reportStep, Z::kStepSatellite);
            EXPECT_TRUE(Visible(d, Z::IDC_SAT_BANNER));
            AfxClickDlgButton(&d, Z::IDC_NEXT);
        },
        [&](CDialog& d) {
            ASSERT_NE(dynamic_cast<CDialog_Note_Zel*>(&d), nullptr);
            notesAsked = true;
            EXPECT_EQ(d.GetWindowText(), "ZEL Report Notes");
            // Text already in the field: the workbook must show "note 1" and not "xnote 1", so
            // typing has to replace it.
            AfxTypeText(&d, 1229, "x");
            EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_252.png").IsEmpty());
            TypeNotes(d);
        });
    EXPECT_TRUE(notesAsked);
    EXPECT_EQ(m_filter, "Excel Files (*.xlsx)|*.xlsx||");
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"Zel Report created with success"});

    CWorkbook book;
    // The answer was "zel" without an extension, so the dialog must have added .xlsx.
    ASSERT_EQ(CWorkbook::Open(File("zel.xlsx"), book), WorkbookError::None);
    const CWorkbookSheet& sheet = *book.Sheet(1);
    EXPECT_EQ(sheet.Name(), "Report");
    EXPECT_EQ(sheet.Cell(3, 1).text, "note 1");
    EXPECT_EQ(sheet.Cell(29, 16).text, "note 12");
    EXPECT_EQ(sheet.Cell(9, 3).text, "C21");
    EXPECT_EQ(sheet.Cell(10, 3).number, 70.0);   // Off Air (ROOF)
    EXPECT_EQ(sheet.Cell(13, 3).number, 70.5);   // Launch (HEADEND OUT)
    EXPECT_EQ(sheet.Cell(17, 3).number, 71.0);   // flat 1 (FLAT1)
    EXPECT_EQ(sheet.Cell(11, 11).text, "-----"); // a dashed MER stays text
    EXPECT_EQ(sheet.Cell(9, 18).text, "TVE");
    // The intermediate frequency, not the transponder's: 12110 - 10600 = 1510.0, with the supply
    // voltage on a second line.
    EXPECT_EQ(sheet.Cell(8, 23).text, "1510.0\n13V");
    // SKY in FLAT1, the third logger: 80 + 2 x 0.5 = 81.0.
    EXPECT_EQ(sheet.Cell(17, 23).number, 81.0);
}

// A workbook that cannot be written says so once, naming the file and the system's reason;
// neither that nor a cancelled file dialog costs the typed notes: the dialog stays, and the notes
// come back for a save elsewhere.
TEST_F(ZelDialogTest, AFailedOrCancelledSaveKeepsTheDialogAndTheNotes) {
    MakeLoggers(3);
    std::filesystem::create_directory(File("folder.xlsx"));
    // One answer per attempt: cancelled, a folder that does not exist, a name taken by a folder,
    // and one that works.
    AnswerFiles({"", "gone/zel", "folder", "zel"});
    Z dialog(nullptr, &m_loggers.m_group);
    int notesShown = 0;
    std::vector<std::string> notesOffered;
    const INT_PTR result = Run(
        dialog,
        [&](Z& d) {
            AfxChooseComboItem(&d, Z::IDC_LAUNCH, 1);
            AfxChooseComboItem(&d, Z::RowCombo(2), 2);
            AfxClickDlgButton(&d, Z::IDC_NEXT);
            for (int attempt = 0; attempt < 3; ++attempt) {
                // Attempt 1 uses Skip. As the terrestrial step was already accepted with Next,
                // skipping the satellite one still leads to the notes and a save.
                AfxClickDlgButton(&d, attempt == 1 ? Z::IDC_SKIP : Z::IDC_NEXT);
                EXPECT_TRUE(d.IsWindowVisible()) << "attempt " << attempt;
                EXPECT_EQ(d.m_reportStep, Z::kStepSatellite);
            }
            AfxClickDlgButton(&d, Z::IDC_NEXT);
        },
        [&](CDialog& d) {
            ++notesShown;
            // Read before anything is typed: empty the first time, then the text kept from the
            // first round.
            notesOffered.push_back(AfxGetWindowTextUtf8(d.GetDlgItem(CDialog_Note_Zel::kNoteEdits[11])));
            if (notesShown == 1) TypeNotes(d);
            else AfxClickDlgButton(&d, IDOK);
        });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(notesShown, 4);
    EXPECT_EQ(notesOffered, (std::vector<std::string>{"", "note 12", "note 12", "note 12"}));
    // The cancelled dialog leaves no box. The folder counts as an existing file, so the overwrite
    // question comes before its error.
    EXPECT_EQ(m_boxes.Texts(),
              (std::vector<CString>{
                  ("Error during Zel Report creation\nFile not found: " + File("gone/zel.xlsx") +
                   ". (No such file or directory)").c_str(),
                  "The selected file already exist. Do you want to overwrite it?",
                  ("Error during Zel Report creation\nNot a file (a folder, a pipe or a device): " + File("folder.xlsx") + ".").c_str(),
                  "Zel Report created with success"}));
    // Guards the indexing: a list that came out too short has already failed above and must not
    // crash the test here.
    if (m_boxes.Boxes().size() > 2) {
        EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
        EXPECT_EQ(m_boxes.Boxes()[2].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    }
    // A failed save must not create the missing folder, nor remove the one that stands in the way.
    EXPECT_FALSE(std::filesystem::exists(File("gone")));
    EXPECT_TRUE(std::filesystem::is_directory(File("folder.xlsx")));
    CWorkbook book;
    ASSERT_EQ(CWorkbook::Open(File("zel.xlsx"), book), WorkbookError::None);
    EXPECT_EQ(book.Sheet(1)->Cell(29, 16).text, "note 12");
}

TEST_F(ZelDialogTest, AnExistingFileIsReplacedOnlyWhenTheUserSaysSo) {
    MakeLoggers(2);
    { std::ofstream(File("old.xlsx")) << "old"; }
    AnswerFiles({"old.xlsx", "old.xlsx"});
    // The answers are used in order: No to the first overwrite question, Yes to the second.
    m_boxes.Answer(IDNO);
    m_boxes.Answer(IDYES);
    Z dialog(nullptr, &m_loggers.m_group);
    Run(
        dialog,
        [&](Z& d) {
            AfxChooseComboItem(&d, Z::IDC_LAUNCH, 1);
            AfxClickDlgButton(&d, Z::IDC_NEXT);
            // Skips the satellite step after the terrestrial one was accepted, so the workbook
            // gets terrestrial data only.
            AfxClickDlgButton(&d, Z::IDC_SKIP);
        },
        TypeNotes);
    ASSERT_EQ(m_offered.size(), 2u);
    EXPECT_EQ(m_offered[0], "");
    // After No the file dialog comes up again and proposes the path just refused, with the notes
    // not asked for again.
    EXPECT_EQ(m_offered[1], File("old.xlsx").c_str());
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"The selected file already exist. Do you want to overwrite it?",
                                                     "The selected file already exist. Do you want to overwrite it?",
                                                     "Zel Report created with success"}));
    CWorkbook book;
    ASSERT_EQ(CWorkbook::Open(File("old.xlsx"), book), WorkbookError::None);
    EXPECT_EQ(book.Sheet(1)->Cell(9, 3).text, "C21");
    EXPECT_EQ(book.Sheet(1)->Cell(9, 18).kind, WorkbookCell::Kind::Empty);  // no satellite step
}

TEST_F(ZelDialogTest, SkippingBothStepsOrCancellingWritesNothing) {
    MakeLoggers(2);
    // Way 0 skips both steps, way 1 cancels the notes, way 2 cancels the file dialog. The first
    // two end the report.
    for (int way = 0; way < 3; ++way) {
        Z dialog(nullptr, &m_loggers.m_group);
        AnswerFiles({""});
        Run(
            dialog,
            [&](Z& d) {
                AfxChooseComboItem(&d, Z::IDC_LAUNCH, 1);
                if (way > 0) AfxClickDlgButton(&d, Z::IDC_NEXT);
                else AfxClickDlgButton(&d, Z::IDC_SKIP);
                AfxClickDlgButton(&d, Z::IDC_SKIP);
                // A cancelled file dialog keeps the report open, for a save elsewhere.
                EXPECT_EQ(d.IsWindowVisible(), way == 2) << way;
                if (way == 2) AfxClickDlgButton(&d, Z::IDC_EXIT);
            },
            [&](CDialog& d) {
                if (way == 1) AfxSendKey(&d, VK_ESCAPE);  // the notes cancelled
                else TypeNotes(d);                        // then the file dialog cancelled
            });
        // Only way 2 gets as far as a file dialog. The list is cleared after each pass because the
        // fixture keeps it across all three.
        EXPECT_EQ(m_offered.size(), way == 2 ? 1u : 0u) << way;
        m_offered.clear();
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_TRUE(std::filesystem::is_empty(m_folder));
}

TEST_F(ZelDialogTest, AViewerButtonShowsItsLoggerAndReplacesOffAir) {
    MakeLoggers(3);
    Z dialog(nullptr, &m_loggers.m_group);
    std::vector<std::vector<CString>> lines;
    CString title;
    Run(
        dialog,
        [&](Z& d) {
            AfxChooseComboItem(&d, Z::IDC_LAUNCH, 1);
            AfxClickDlgButton(&d, Z::IDC_LAUNCH_VIEW);
            // The viewer loads its logger into m_offAir whichever row it was opened from, so
            // Launch's level of 70.5 now stands where ROOF's 70.0 would.
            EXPECT_EQ(d.m_offAir.tv[0].level.Text(), "70.5");  // HEADEND OUT's data
            // Moves on to the satellite step, so the second viewer lists ROOF's satellite
            // channels.
            AfxClickDlgButton(&d, Z::IDC_SKIP);
            AfxClickDlgButton(&d, Z::IDC_OFF_AIR_VIEW);
            AfxClickDlgButton(&d, Z::IDC_EXIT);
        },
        [&](CDialog& d) {
            auto& viewer = dynamic_cast<CLoggerInfoZEL&>(d);
            title = viewer.GetWindowText();
            for (int row = 0; row < viewer.m_grid.GetItemCount(); ++row) {
                std::vector<CString> cells;
                for (int c = 0; c < CLoggerInfoZEL::kColumns; ++c) cells.push_back(viewer.m_grid.GetItemText(row, c));
                lines.push_back(cells);
            }
            // The lines of both viewers gather in one list: four after the first, six after the
            // second, so the picture is taken of the satellite view.
            if (lines.size() > 4) {
                EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_253.png").IsEmpty());
            }
            AfxSendKey(&d, VK_ESCAPE);
        });
    EXPECT_EQ(title, "ROOF");
    // Four rows of HEADEND OUT, then two of ROOF. C48 fails for want of a MER, and SKY because
    // 80.0 is above 77. Satellite frequencies are shown less the oscillator: 11178 - 9750 =
    // 1428.0.
    const std::vector<std::vector<CString>> expected = {
        {"C21", "AN.TV", "471.25", "70.5", "48.0", "", "OK"},
        {"FM", "FM", "98.50", "60.5", "", "", "OK"},
        {"12C", "DAB", "227.36", "50.0", "", "", "OK"},
        {"C48", "COFDM", "690.00", "50.0", "-----", "1.0E-8", "FAIL"},
        {"TVE", "DVBS", "1428.0-13V", "63.0", "12.0", "2.0E-5", "OK"},
        {"SKY", "DVBS", "1510.0-13V", "80.0", "12.0", "2.0E-5", "FAIL"},
    };
    EXPECT_EQ(lines, expected);
}

TEST_F(ZelDialogTest, TheViewerOfAnEmptyStepShowsTheHeadsOnly) {
    ZelTestPoint empty;
    // No parent, no terrestrial channels and a count of 0 for each band: the viewer must still
    // open and build its columns.
    CLoggerInfoZEL viewer(nullptr, CZelReportData::kStepSatellite, nullptr, 0, 0, 0, empty.lowBand.data(), 0,
                          empty.highBand.data(), 0);
    AfxSetModalDialogHook([](CDialog& d) {
        auto& v = dynamic_cast<CLoggerInfoZEL&>(d);
        EXPECT_EQ(v.m_grid.GetItemCount(), 0);
        ASSERT_EQ(v.m_grid.GetColumnCount(), CLoggerInfoZEL::kColumns);
        LVCOLUMN info;
        // The mask tells GetColumn which fields to fill in; without it the text need not be
        // returned.
        info.mask = LVCF_TEXT;
        ASSERT_TRUE(v.m_grid.GetColumn(2, &info));
        EXPECT_EQ(info.text, "Freq [MHz]");
        AfxSendKey(&d, VK_ESCAPE);
    });
    EXPECT_EQ(viewer.DoModal(), IDCANCEL);
}

// The notes come back as typed, every character kept: the workbook holds them all.
TEST_F(ZelDialogTest, TheNotesComeBackAsTyped) {
    CDialog_Note_Zel notes(nullptr);
    AfxSetModalDialogHook([](CDialog& d) {
        // Accents, markup characters, a Cyrillic letter and an emoji together: no single Windows
        // code page holds them all, and an unescaped & or < would damage XML.
        ASSERT_TRUE(AfxTypeUtf8Text(&d, 1229, "Jörg & <Co> \"Ж\" € £5 😀"));
        AfxClickDlgButton(&d, IDOK);
    });
    ASSERT_EQ(notes.DoModal(), IDOK);
    EXPECT_EQ(notes.m_notes[0], "Jörg & <Co> \"Ж\" € £5 😀");
}

// A note's edit takes as many characters as a workbook cell holds, a character beyond 16 bits
// as one: a paste past that is cut between two characters, and the user is told. The workbook
// then holds the note whole.
TEST_F(ZelDialogTest, APasteIntoANoteIsCutAtWhatAWorkbookCellHoldsAndSaid) {
    CDialog_Note_Zel notes(nullptr);
    const QString emoji = QString::fromUtf8("😀");
    AfxSetModalDialogHook([&](CDialog& d) {
        // The test goes down to the Qt widget because a paste has to come through the clipboard as
        // a user's would. Field 1247 is the ninth note, m_notes[8].
        auto* edit = qobject_cast<QLineEdit*>(AfxGetWidget(d.GetDlgItem(1247)));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QGuiApplication::clipboard()->setText(emoji.repeated(20000));
        edit->paste();
        EXPECT_TRUE(m_boxes.Texts().empty()) << "20,000 characters fit";
        // Qt counts UTF-16 units and each emoji takes two, so 20,000 characters have size 40,000.
        // A limit counted in units would have cut this first paste.
        EXPECT_EQ(edit->text().size(), 40000);
        // 40,000 characters would now be in the field; the first 12,767 of this paste still fit
        // and the rest is dropped.
        edit->paste();
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"The note \"Site Address\" holds 32767 characters at most: "
                                                        "the rest of what was typed or pasted was left out."});
        AfxClickDlgButton(&d, IDOK);
    });
    ASSERT_EQ(notes.DoModal(), IDOK);
    std::string whole;
    // The note comes back as UTF-8, four bytes per emoji, so a cut inside a character would make
    // the strings differ.
    for (int k = 0; k < 32767; ++k) whole += "😀";
    EXPECT_EQ(notes.m_notes[8], whole);

    CZelReportData data;
    ZelNotes kept{};
    kept[8] = notes.m_notes[8];
    const std::string path = File("long.xlsx");
    ASSERT_TRUE(WriteZelWorkbook(data, kept, path));
    // Read by another library, so an error shared by our writer and reader cannot hide. Python
    // counts whole characters, hence 32767, and 2>&1 puts any Python error into the compared text.
    EXPECT_EQ(CommandOutput("/usr/bin/python3 -c 'import sys, openpyxl\n"
                            "v = openpyxl.load_workbook(sys.argv[1]).worksheets[0][\"R4\"].value\n"
                            "print(len(v), set(v) == {chr(0x1F600)})' '" + path + "' 2>&1"),
              "32767 True\n");
}

TEST_F(ZelDialogTest, TheNotesComeBackInOrder) {
    CDialog_Note_Zel notes(nullptr);
    // TypeNotes serves as the hook itself, since the notes dialog is the only one opened here.
    AfxSetModalDialogHook(TypeNotes);
    ASSERT_EQ(notes.DoModal(), IDOK);
    for (size_t k = 0; k < notes.m_notes.size(); ++k) {
        CString text;
        text.Format("note %d", static_cast<int>(k) + 1);
        EXPECT_EQ(notes.m_notes[k], text);
    }
}

}  // namespace
