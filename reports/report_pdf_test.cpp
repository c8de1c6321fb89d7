/*
 * Saves real PDF files through CReportPdf into a folder made for the test and reads them back with
 * the PDF probes, so the checks see what a reader of the file would get. Errors show up as message
 * boxes, which the fixture's m_boxes collects for the test to compare. Failing saves are covered
 * too: a file already at the path must then keep its bytes.
 */
#include "reports/report_pdf.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "testing/file_size_limit.h"
#include "testing/pdf_probe.h"
#include "testing/scripted_messagebox.h"

namespace {

std::string ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Sorted, because a directory iterator gives no fixed order and the callers compare the whole
// list, which also catches a leftover file of any name.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class ReportPdfTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/kavlo_pdf_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }
    std::string File(const char* name) const { return (m_folder / name).string(); }

    std::filesystem::path m_folder;
    CScriptedMessageBox m_boxes;
};

TEST_F(ReportPdfTest, TextsBoxesAndPagesReadBackWithTheirFontsAndAccents) {
    const std::string path = File("report.pdf");
    {
        CReportPdf pdf;
        pdf.SetFont(CReportPdf::Face::Bold, 9);
        pdf.Text(50, 810, W1252("Señales de satélite"));
        pdf.SetFont(CReportPdf::Face::Regular, 9);
        // Helvetica's A and B are 667 units wide each: 2 x 667 x 9 / 1000 points.
        EXPECT_NEAR(pdf.Text(50, 790, "AB"), 50 + 12.006, 0.001);
        pdf.Text(50, 770, W1252("Temperatura 21 °C, mástil & <cabecera>"));
        pdf.Box(50, 760, 500, 45);
        ASSERT_TRUE(pdf.AddPage());
        pdf.Text(50, 810, "second");
        // A new document already has its first page, so a single AddPage makes two.
        EXPECT_EQ(pdf.PageCount(), 2);
        ASSERT_TRUE(pdf.Save(path.c_str()));
    }
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_TRUE(QpdfCheckPasses(path));
    EXPECT_EQ(PdfPageCount(path), 2);
    // A4 in points: 210 mm / 25.4 x 72 = 595.276 and 297 mm / 25.4 x 72 = 841.89.
    EXPECT_EQ(PdfPageSize(path, 1), "595.276 x 841.89");
    EXPECT_EQ(PdfPageSize(path, 2), "595.276 x 841.89") << "added pages are A4 too";
    EXPECT_EQ(PdfFontNames(path), (std::vector<std::string>{"Helvetica", "Helvetica-Bold"}));

    const std::string page1 = PdfPageText(path, 1);
    EXPECT_NE(page1.find("Señales de satélite"), std::string::npos) << page1;
    EXPECT_NE(page1.find("Temperatura 21 °C, mástil & <cabecera>"), std::string::npos) << page1;
    EXPECT_NE(PdfPageText(path, 2).find("second"), std::string::npos);

    const std::vector<PdfWord> words = PdfPageWords(path, 1);
    const PdfWord* first = FindWord(words, "Señales");
    ASSERT_NE(first, nullptr);
    EXPECT_NEAR(first->xMin, 50, 0.01);
    // The baseline at 810 points from the bottom lies inside the word's box (y from the top).
    EXPECT_LT(first->yMin, 841.89 - 810);
    EXPECT_GT(first->yMax, 841.89 - 810);
}

TEST_F(ReportPdfTest, SavingReplacesTheFileOnlyWhenComplete) {
    const std::string path = File("kept.pdf");
    std::ofstream(path) << "old report";
    {
        CReportPdf pdf;
        pdf.Text(50, 810, "new");
        ASSERT_TRUE(pdf.Save(path.c_str()));
    }
    EXPECT_TRUE(QpdfCheckPasses(path));
    EXPECT_EQ(FolderEntries(m_folder), std::vector<std::string>{"kept.pdf"}) << "no temporary file is left";

    const std::string before = ReadBytes(path);
    {
        CReportPdf pdf;
        pdf.Text(50, 810, "newer");
        // Set after the text is placed, so that Save is what meets the limit, and gone at the end
        // of this block, before the next Save.
        const FileSizeLimit full(100);
        EXPECT_FALSE(pdf.Save(path.c_str())) << "a disk that fills up while the report is written";
    }
    EXPECT_EQ(ReadBytes(path), before);
    EXPECT_EQ(FolderEntries(m_folder), std::vector<std::string>{"kept.pdf"});

    ::chmod(path.c_str(), 0444);
    // Renaming over a file needs write permission on the folder, not on the file, so the folder
    // would let a replacement through: Save has to refuse because of the file's own mode.
    CReportPdf pdf;
    EXPECT_FALSE(pdf.Save(path.c_str())) << "a read-only report stays";
    EXPECT_EQ(ReadBytes(path), before);
}

TEST_F(ReportPdfTest, ALibraryErrorIsShownAndTheDocumentIsNotSaved) {
    const std::string path = File("broken.pdf");
    CReportPdf pdf;
    pdf.SetFont(CReportPdf::Face::Regular, 0);
    pdf.Text(50, 810, "after the error");
    // The box is there before Save is called: the error is told when it happens, and the later
    // Save then fails.
    ASSERT_FALSE(m_boxes.Boxes().empty());
    EXPECT_EQ(m_boxes.Boxes().front().text, "ERROR: error_no=1050, detail_no=0\n") << "an invalid font size";
    EXPECT_EQ(m_boxes.Boxes().front().type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_FALSE(pdf.Save(path.c_str()));
    EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(ReportPdfTest, APictureThatCannotBeLoadedIsShownAndTheDocumentGoesOn) {
    const std::string path = File("logo.pdf");
    CReportPdf pdf;
    HPDF_Image logo = pdf.LoadJpeg(File("missing.jpg").c_str());
    EXPECT_EQ(logo, nullptr);
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    // 21 characters end at the comma after the error number, so the detail number behind it is not
    // compared.
    EXPECT_EQ(m_boxes.Texts()[0].Left(21), "ERROR: error_no=1017,") << "the file could not be opened";
    // The null image is passed on as by a caller that does not check it; the file must still be
    // valid and hold the text placed afterwards.
    pdf.DrawImage(logo, 50, 600, 100, 100);
    pdf.Text(50, 550, "Antennas:");
    ASSERT_TRUE(pdf.Save(path.c_str()));
    EXPECT_TRUE(QpdfCheckPasses(path));
    EXPECT_NE(PdfPageText(path, 1).find("Antennas:"), std::string::npos);
}

}  // namespace
