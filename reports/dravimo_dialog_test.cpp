/*
 * Drives the report dialog through simulated clicks, typing and keys, then checks its controls,
 * the message boxes shown and the PDF files written. The fixture fills a group with three loggers
 * and installs a file-dialog hook that answers from two queues; Run opens the dialog modally and
 * executes a test's step inside it. A test has to queue its paths before the step presses CREATE
 * or BROWSE, because an empty queue counts as a cancel. What the dialog asked for is collected in
 * m_asked and can be checked after Run returns. The last test calls the static path helpers
 * without a dialog.
 */
#include "reports/dravimo_report_dialog.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/typed_text.h"
#include "reports/dravimo_test_support.h"

namespace {

using D = CLogger_Manager_Dravimo;

class DravimoDialogTest : public DravimoFixture {
protected:
    // The order of the AddLogger calls fixes the indexes that the expected selections use: ROOF is
    // L0, " FLAT 1/A " is L1 and "FLAT 2" is L2. The second name carries outer blanks and a slash
    // so that name cleaning is exercised.
    void SetUp() override {
        DravimoFixture::SetUp();
        AddLogger("ROOF", NumberedRecords(2));
        AddLogger(" FLAT 1/A ", NumberedRecords(1));
        AddLogger("FLAT 2", NumberedRecords(1));
        // Answers the file dialogs: the open dialog with the logos queued, the save dialog with
        // the names queued (an empty one cancels).
        AfxSetFileDialogHook([this](CFileDialog& dialog) {
            // Two queues let one test supply a logo and a document name without caring which
            // dialog opens first.
            std::deque<std::string>& answers = dialog.m_bOpenFileDialog ? m_logos : m_files;
            // Recorded before the answer is chosen, so cancelled dialogs are counted as well.
            m_asked.push_back(dialog);
            if (answers.empty() || answers.front().empty()) {
                // The empty entry is used up by the cancel, so answers queued behind it still
                // reach later dialogs.
                if (!answers.empty()) answers.pop_front();
                return static_cast<int>(IDCANCEL);
            }
            dialog.m_chosen = {AfxPathFromOs(answers.front())};
            answers.pop_front();
            return static_cast<int>(IDOK);
        });
    }
    // Runs the dialog on the group; `step` acts inside it, and a dialog it leaves open is then
    // cancelled.
    INT_PTR Run(const std::function<void(D&)>& step, int loggerCount = -1) {
        D dialog(nullptr, &m_loggers.m_group);
        // A negative count, the default, stands for the number of loggers really in the group.
        dialog.m_loggerCount = loggerCount < 0 ? m_loggers.Count() : loggerCount;
        // The hook holds `step` by reference, which works because the caller's function object
        // outlives the DoModal call below.
        AfxSetModalDialogHook([&](CDialog& d) {
            auto* report = dynamic_cast<D*>(&d);
            // A fatal assertion returns from the function it stands in. Here that is the lambda,
            // so a failure skips the step while Run itself goes on.
            ASSERT_NE(report, nullptr);
            step(*report);
        });
        return dialog.DoModal();
    }
    // The result of GetDlgItem is used without a null test, so `id` must belong to a control of
    // the template.
    static bool Enabled(CWnd& d, int id) { return d.GetDlgItem(id)->IsWindowEnabled(); }
    // Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty
    // string, so compare with text that is not empty.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    std::deque<std::string> m_files;
    std::deque<std::string> m_logos;
    // Copies taken before the path is filled in, in the order the dialogs opened; they show the
    // filter, suggested name and flags the program had set.
    std::vector<CFileDialog> m_asked;
};

TEST_F(DravimoDialogTest, OpensWithTheLoggersListedUntickedAndCreateDisabled) {
    Run([&](D& d) {
        EXPECT_EQ(d.GetWindowText(), "");
        EXPECT_EQ(d.GetDlgItem(D::IDC_LOGGER_COUNT)->GetWindowText(), "3");
        EXPECT_FALSE(Enabled(d, D::IDC_LOGGER_COUNT));
        EXPECT_EQ(d.GetDlgItem(D::IDC_TOTAL_LABEL)->GetWindowText(), "Total Instrument Loggers");
        ASSERT_EQ(d.m_loggerList.GetCount(), 3);
        // The list shows cleaned names: blanks and the slash are gone, so " FLAT 1/A " becomes
        // "FLAT1A".
        const char* listed[] = {"ROOF", "FLAT1A", "FLAT2"};
        for (int i = 0; i < 3; ++i) {
            CString text;
            d.m_loggerList.GetText(i, text);
            EXPECT_EQ(text, listed[i]);
            EXPECT_EQ(d.m_loggerList.GetCheck(i), BST_UNCHECKED);
        }
        EXPECT_FALSE(Enabled(d, IDOK));
        EXPECT_TRUE(Enabled(d, D::IDC_SELECT_ALL));
        EXPECT_EQ(d.GetDlgItem(IDOK)->GetWindowText(), "CREATE  PDF  DOCUMENT");
        EXPECT_EQ(d.GetDlgItem(IDCANCEL)->GetWindowText(), "EXIT");
        EXPECT_EQ(d.m_technicianEdit.GetLimitText(), 30u);
        EXPECT_TRUE(AfxTypeText(&d, D::IDC_TECHNICIAN, "A name far longer than thirty characters"));
        // Typing stops at the limit of 30 characters. The thirtieth is the blank after "thirty",
        // hence the trailing blank in the expected text.
        EXPECT_EQ(d.m_technicianEdit.GetWindowText(), "A name far longer than thirty ");
        // The date picker starts on today.
        CTime shown;
        EXPECT_EQ(d.m_datePicker.GetTime(shown), GDT_VALID);
        EXPECT_EQ(shown.GetDay(), CTime::GetCurrentTime().GetDay());
        EXPECT_FALSE(d.m_datePicker.GetWindowText().IsEmpty());
        AfxSaveWindowPicture(&d, "dravimo_dialog.png");
    });
}

TEST_F(DravimoDialogTest, TicksMakeTheSelectionInGroupOrderAndEnableCreate) {
    Run([&](D& d) {
        // Entry 2 is ticked before entry 0 on purpose: the selection must follow the list and not
        // the order of the clicks.
        ASSERT_TRUE(AfxClickListCheck(&d, D::IDC_LOGGER_LIST, 2));
        ASSERT_TRUE(AfxClickListCheck(&d, D::IDC_LOGGER_LIST, 0));
        EXPECT_EQ(d.m_selection, "L0;L2;");
        EXPECT_EQ(d.m_tickedCount, 2);
        EXPECT_TRUE(Enabled(d, IDOK));
        // The entry already selected, cleared and ticked again: its tick counts each time.
        ASSERT_TRUE(AfxClickListCheck(&d, D::IDC_LOGGER_LIST, 0));
        EXPECT_EQ(d.m_selection, "L2;");
        ASSERT_TRUE(AfxClickListCheck(&d, D::IDC_LOGGER_LIST, 2));
        EXPECT_EQ(d.m_selection, "");
        EXPECT_EQ(d.m_tickedCount, 0);
        EXPECT_FALSE(Enabled(d, IDOK));
        ASSERT_TRUE(AfxClickListCheck(&d, D::IDC_LOGGER_LIST, 1));
        EXPECT_EQ(d.m_selection, "L1;");  // found under its cleaned name
    });
}

TEST_F(DravimoDialogTest, SelectAllTicksEverythingThenClearsEverything) {
    Run([&](D& d) {
        // Starting from one ticked entry shows that the button completes a partly ticked list and
        // clears it only on the next press.
        ASSERT_TRUE(AfxClickListCheck(&d, D::IDC_LOGGER_LIST, 1));
        ASSERT_TRUE(AfxClickDlgButton(&d, D::IDC_SELECT_ALL));
        EXPECT_EQ(d.m_selection, "L0;L1;L2;");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(d.m_loggerList.GetCheck(i), BST_CHECKED);
        EXPECT_TRUE(Enabled(d, IDOK));
        AfxSaveWindowPicture(&d, "dravimo_dialog_ticked.png");
        ASSERT_TRUE(AfxClickDlgButton(&d, D::IDC_SELECT_ALL));
        EXPECT_EQ(d.m_selection, "");
        for (int i = 0; i < 3; ++i) EXPECT_EQ(d.m_loggerList.GetCheck(i), BST_UNCHECKED);
        EXPECT_FALSE(Enabled(d, IDOK));
    });
}

TEST_F(DravimoDialogTest, LoggersWhoseCleanedNamesMatchAreBothListedAndFoundAsTheFirst) {
    // Cleaning turns "FLAT/2" into "FLAT2", the same text as the third logger's.
    AddLogger("FLAT/2", NumberedRecords(1));
    Run([&](D& d) {
        ASSERT_EQ(d.m_loggerList.GetCount(), 4);
        CString text;
        d.m_loggerList.GetText(3, text);
        EXPECT_EQ(text, "FLAT2");
        ASSERT_TRUE(AfxClickDlgButton(&d, D::IDC_SELECT_ALL));
        // The fourth entry is looked up by its cleaned name and the search stops at the first
        // match, index 2. L2 therefore appears twice while the ticked count is still 4.
        EXPECT_EQ(d.m_selection, "L0;L1;L2;L2;");
        EXPECT_EQ(d.m_tickedCount, 4);
    });
}

TEST_F(DravimoDialogTest, CreateWritesTheDocumentUnderAPdfNameAndStaysOpen) {
    // The ending is compared without regard to case, so "report.PDF" keeps its name. Another
    // extension is kept and ".pdf" is added behind it.
    const struct {
        const char* chosen;
        const char* written;
    } cases[] = {
        {"report.txt", "report.txt.pdf"},
        {"report.PDF", "report.PDF"},
        {"report", "report.pdf"},
        {"old.pdf", "old.pdf"},
    };
    // Gives the last case an existing document to replace.
    std::ofstream(File("old.pdf")) << "last week's report";
    for (const auto& c : cases) m_files.push_back(File(c.chosen));
    m_files.push_back("");  // the last one is cancelled
    const INT_PTR result = Run([&](D& d) {
        ASSERT_TRUE(AfxClickListCheck(&d, D::IDC_LOGGER_LIST, 0));
        ASSERT_TRUE(AfxClickListCheck(&d, D::IDC_LOGGER_LIST, 2));
        ASSERT_TRUE(AfxTypeText(&d, D::IDC_TECHNICIAN, "J\xF6rg M\xFCller"));
        d.m_datePicker.SetTime(CTime(2026, 3, 7, 12, 0, 0));
        for (size_t k = 0; k < std::size(cases); ++k) {
            ASSERT_TRUE(AfxClickDlgButton(&d, IDOK)) << k;
            EXPECT_EQ(d.GetModalResult(), -1) << k;  // still open
        }
        // Enter presses CREATE too: the cancelled save dialog leaves everything as it was.
        AfxSendKey(&d, VK_RETURN);
        // One save dialog for each of the four cases and one more for the Enter key.
        EXPECT_EQ(m_asked.size(), std::size(cases) + 1);
        // The expected date is read from the picker itself, so the check does not depend on a date
        // format.
        const CString date = d.m_datePicker.GetWindowText();
        for (const auto& c : cases) {
            const std::string pdf = File(c.written);
            ASSERT_TRUE(std::filesystem::exists(pdf)) << c.written;
            EXPECT_TRUE(QpdfCheckPasses(pdf)) << c.written;
            const std::string text = PdfText(pdf);
            // The name was typed as Windows-1252, where ö is the single byte F6; the text taken
            // from the PDF is UTF-8, where it is the two bytes C3 B6.
            EXPECT_NE(text.find("Technician: J\xC3\xB6rg M\xC3\xBCller"), std::string::npos) << c.written;
            EXPECT_NE(text.find("Date: " + date.ToUtf8()), std::string::npos) << c.written;
            EXPECT_NE(text.find("DATAFILE: HOUSE-A - FLAT 2"), std::string::npos) << c.written;
            // The second logger was not ticked, so its name must be absent.
            EXPECT_EQ(text.find("FLAT 1/A"), std::string::npos) << c.written;
        }
        ASSERT_TRUE(AfxClickDlgButton(&d, IDCANCEL));
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_FALSE(std::filesystem::exists(File("report.txt")));
    EXPECT_EQ(m_asked[0].m_strFilter, "Pdf Files (*.pdf)|*.pdf|All Files (*.*)|*.*||");
    EXPECT_EQ(m_asked[0].m_strFileName, "");
    EXPECT_FALSE(m_asked[0].m_bOpenFileDialog);
    // Masking with all three flags also proves that the overwrite prompt is off, not just that the
    // other two are on.
    EXPECT_EQ(m_asked[0].m_ofn.Flags & (OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY),
              static_cast<DWORD>(OFN_PATHMUSTEXIST | OFN_HIDEREADONLY));
    // Each document is announced with the warning icon, never asked about.
    ASSERT_EQ(m_boxes.Boxes().size(), std::size(cases));
    for (const auto& box : m_boxes.Boxes()) {
        EXPECT_EQ(box.text, "pdf file generated correctly!");
        EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONWARNING));
    }
    // No temporary file is left beside the documents.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_folder), {}), 4);
}

// The document is Windows-1252: characters of the technician's name it cannot hold are named
// before a file is asked for, never printed as "?".
TEST_F(DravimoDialogTest, TechnicianCharactersTheDocumentCannotHoldAreNamedFirst) {
    // One name is enough, because the first press of CREATE must stop before it takes a file from
    // the queue.
    m_files = {File("named.pdf")};
    Run([&](D& d) {
        ASSERT_TRUE(AfxClickDlgButton(&d, D::IDC_SELECT_ALL));
        // Ж (U+0416) has no place in Windows-1252. The ö, the ampersand and the angle brackets do,
        // so they must not be listed in the message.
        ASSERT_TRUE(AfxTypeUtf8Text(&d, D::IDC_TECHNICIAN, "Jörg & <Co> Ж"));
        ASSERT_TRUE(AfxClickDlgButton(&d, IDOK));
        EXPECT_TRUE(m_asked.empty()) << "no file asked for";
        ASSERT_TRUE(AfxTypeUtf8Text(&d, D::IDC_TECHNICIAN, "Jörg & <Co>"));
        ASSERT_TRUE(AfxClickDlgButton(&d, IDOK));
        ASSERT_TRUE(AfxClickDlgButton(&d, IDCANCEL));
    });
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"The pdf file cannot hold these characters of the technician's "
                                                     "name: U+0416.\nReplace them and try again.",
                                                     "pdf file generated correctly!"}));
    EXPECT_NE(PdfText(File("named.pdf")).find("Technician: Jörg & <Co>"), std::string::npos);
}

TEST_F(DravimoDialogTest, FolderThatTakesNoFileGetsTheErrorAndNothingIsWritten) {
    std::filesystem::create_directory(File("folder.pdf"));
    // Two targets that cannot be written: a file in a folder that does not exist, and a name
    // already taken by a folder.
    m_files = {File("nowhere/report.pdf"), File("folder.pdf")};
    Run([&](D& d) {
        ASSERT_TRUE(AfxClickDlgButton(&d, D::IDC_SELECT_ALL));
        ASSERT_TRUE(AfxClickDlgButton(&d, IDOK));
        ASSERT_TRUE(AfxClickDlgButton(&d, IDOK));
    });
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>(2, "ERROR during pdf file generation!\n Check if file is already open."));
    for (const auto& box : m_boxes.Boxes()) EXPECT_EQ(box.type, static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(std::filesystem::exists(File("nowhere")));
    // An empty folder shows that no temporary file was left inside it either.
    EXPECT_TRUE(std::filesystem::is_empty(File("folder.pdf")));
}

TEST_F(DravimoDialogTest, BrowseTakesTheLogoAndACancelledBrowseKeepsIt) {
    const std::string logo = MakeJpeg("logo.jpg", 800, 300);
    // The second entry is empty and cancels the second BROWSE, after which the field must still
    // show the first path.
    m_logos = {logo, ""};
    m_files = {File("with_logo.pdf")};
    Run([&](D& d) {
        ASSERT_TRUE(AfxClickDlgButton(&d, D::IDC_BROWSE));
        EXPECT_EQ(d.GetDlgItem(D::IDC_LOGO_PATH)->GetWindowText(), logo.c_str());
        ASSERT_TRUE(AfxClickDlgButton(&d, D::IDC_BROWSE));
        EXPECT_EQ(d.GetDlgItem(D::IDC_LOGO_PATH)->GetWindowText(), logo.c_str());
        ASSERT_TRUE(AfxClickListCheck(&d, D::IDC_LOGGER_LIST, 0));
        ASSERT_TRUE(AfxClickDlgButton(&d, IDOK));
        EXPECT_EQ(d.m_logoPath, logo.c_str());
    });
    ASSERT_GE(m_asked.size(), 2u);
    EXPECT_TRUE(m_asked[0].m_bOpenFileDialog);
    EXPECT_EQ(m_asked[0].m_strFileName, GetDocumentsFolder() + "/company_logo.jpg");
    EXPECT_EQ(m_asked[0].m_strFilter, "JPEG Files (*.jpg;*.jpeg;*.jpe;*.jfif)|*.jpg; *.jpeg;*.jpe; *.jfif||");
    EXPECT_EQ(m_asked[0].m_ofn.Flags & (OFN_PATHMUSTEXIST | OFN_HIDEREADONLY),
              static_cast<DWORD>(OFN_PATHMUSTEXIST | OFN_HIDEREADONLY));
    // 800 pixels drawn 400 points wide are 2 pixels a point, which is 144 to the inch; the height
    // gives the same, 300 over 150.
    EXPECT_EQ(PdfImages(File("with_logo.pdf")), std::vector<std::string>{"800 300 jpeg 144 144"});
    // Scaled to 400 x 150, the logo starts at x = (595.276 - 400) / 2 = 97.6 and y = (200 - 150) /
    // 2 + 581.89 = 606.9, both cut to whole points.
    EXPECT_EQ(ImagePlacement(File("with_logo.pdf")), "400 0 0 150 97 606");
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"pdf file generated correctly!"});
}

// A logo in a folder named in the user's language, typed into the field or chosen with Browse
// (also from a folder whose name is not UTF-8), is the logo in the report.
TEST_F(DravimoDialogTest, ALogoPathKeepsEveryCharacterOfItsName) {
    struct Row {
        const char* folder;
        bool typed;
    };
    int report = 0;
    // The byte E9 followed by the end of the name is not valid UTF-8, so this row fails if the
    // path is ever passed through a UTF-8 conversion that drops bad bytes.
    for (const Row& row : {Row{"Логотипы", true}, Row{"Логотипы", false}, Row{"caf\xE9", false}}) {
        std::filesystem::create_directories(File(row.folder));
        const std::string logo = File(row.folder) + "/logo.jpg";
        // The picture is made under a plain name and then moved, so only the program under test
        // has to handle the unusual path.
        std::filesystem::rename(MakeJpeg("made.jpg", 800, 300), logo);
        const std::string pdf = File("report" + std::to_string(++report) + ".pdf");
        if (!row.typed) m_logos = {logo};
        m_files = {pdf};
        // Cleared for each row, so the check after Run sees just this row's messages.
        m_boxes.Clear();
        Run([&](D& d) {
            if (row.typed) ASSERT_TRUE(AfxTypeUtf8Text(&d, D::IDC_LOGO_PATH, logo));
            else ASSERT_TRUE(AfxClickDlgButton(&d, D::IDC_BROWSE));
            ASSERT_TRUE(AfxClickListCheck(&d, D::IDC_LOGGER_LIST, 0));
            ASSERT_TRUE(AfxClickDlgButton(&d, IDOK));
            // Converted back for the system, the stored path must give the same bytes that were
            // typed or chosen.
            EXPECT_EQ(AfxOsPath(d.m_logoPath), logo);
        });
        EXPECT_EQ(PdfImages(pdf), std::vector<std::string>{"800 300 jpeg 144 144"}) << logo;
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"pdf file generated correctly!"}) << logo;
    }
}

// Also a pipe that no program writes to, which a reader would wait on, and a folder.
TEST_F(DravimoDialogTest, LogoThatIsNoJpegIsNamedAndTheChosenFileKeepsItsContents) {
    std::ofstream(File("notes.jpg")) << "no picture";
    ASSERT_EQ(::mkfifo(File("pipe.jpg").c_str(), 0600), 0);
    std::filesystem::create_directory(File("folder.jpg"));
    for (const char* name : {"notes.jpg", "pipe.jpg", "folder.jpg"}) {
        // Written anew in each round, so damage done in one round cannot hide in the next.
        std::ofstream(File("kept.pdf")) << "last week's report";
        m_logos = {File(name)};
        m_files = {File("kept.pdf")};
        m_boxes.Clear();
        Run([&](D& d) {
            ASSERT_TRUE(AfxClickDlgButton(&d, D::IDC_BROWSE));
            ASSERT_TRUE(AfxClickDlgButton(&d, D::IDC_SELECT_ALL));
            ASSERT_TRUE(AfxClickDlgButton(&d, IDOK));
        });
        // Exactly one box: the logo message must not be followed by the general failure message.
        ASSERT_EQ(m_boxes.Boxes().size(), 1u) << name;
        EXPECT_EQ(m_boxes.Texts()[0], "The company logo cannot be read as a JPEG picture:\n" + CString(File(name).c_str()) +
                                          "\nChoose another picture.");
        EXPECT_EQ(Contents(File("kept.pdf")), "last week's report") << name;
    }
}

TEST_F(DravimoDialogTest, PdfNamesAndWritableTargets) {
    const struct {
        const char* chosen;
        const char* path;
    } names[] = {
        {"/r/report.pdf", "/r/report.pdf"},     {"/r/report.Pdf", "/r/report.Pdf"},
        {"/r/report.txt", "/r/report.txt.pdf"}, {"/r/report", "/r/report.pdf"},
        {"/r.d/report", "/r.d/report.pdf"},     {"/r/report.pdf.bak", "/r/report.pdf.bak.pdf"},
    };
    // Only the end of the whole path counts. The dot in "/r.d/report" belongs to the folder, and
    // "report.pdf.bak" does not end in ".pdf", so both get the ending added.
    for (const auto& n : names) EXPECT_EQ(D::PdfReportPath(n.chosen), n.path) << n.chosen;

    std::ofstream(File("existing.pdf")) << "kept until the new one is complete";
    std::filesystem::create_directory(File("folder.pdf"));
    EXPECT_TRUE(D::CanWriteReport(File("new.pdf").c_str()));
    EXPECT_TRUE(D::CanWriteReport(File("existing.pdf").c_str()));
    // Asking whether a file can be written must not empty or change it.
    EXPECT_EQ(Contents(File("existing.pdf")), "kept until the new one is complete");
    EXPECT_FALSE(D::CanWriteReport(File("folder.pdf").c_str()));
    EXPECT_FALSE(D::CanWriteReport(File("nowhere/new.pdf").c_str()));
}

}  // namespace
