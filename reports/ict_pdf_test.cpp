/*
 * Makes the ICT forms from hand-filled measurement tables and reads the finished PDF back,
 * checking which words are printed and at which point of the page. The Add helpers append entries
 * to the tables of a test point (headend input or output, best or worst outlet of a branch) inside
 * the fixture's report data. Write then turns that data and the observations into a file in a
 * temporary folder, runs the checks common to every form and hands the path to the test. Tables,
 * installation type, signal source and observations must therefore be set before Write is called.
 * The last test goes through GenerateIctPdfReport instead, to cover the logger check and its
 * message box.
 */
#include "reports/ict_pdf.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "reports/report_file.h"
#include "testing/pdf_probe.h"
#include "testing/scripted_messagebox.h"

namespace {

// Word positions read from the PDF grow downwards from the top edge, while the form's heights grow
// upwards from the bottom edge. A height h of the form is compared as kPageHeight - h, so 800
// becomes 41.89.
constexpr double kPageHeight = 841.89;

// One file name and the PDF name expected for it; name becomes the last part of the test's name.
struct PathCase {
    const char* name;
    const char* xml;
    const char* pdf;
};
// Lets GoogleTest show a failing case by its name and input instead of the raw bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const PathCase& c) { return os << c.name << " \"" << c.xml << "\""; }
// An extension counts only with exactly three characters after the last dot, and only when the dot
// belongs to the file name: in "/data.old/report" the dot is the folder's. "report.pdf" would map
// onto itself and overwrite the XML, so it becomes "report.pdf.pdf".
const PathCase kPathCases[] = {
    {"ExtensionIsReplaced", "/data/report.xml", "/data/report.pdf"},
    {"AnyThreeLetterExtension", "/data/report.txt", "/data/report.pdf"},
    {"NoExtensionGetsOne", "/data/report", "/data/report.pdf"},
    {"ShortExtensionIsKept", "/data/report.xm", "/data/report.xm.pdf"},
    {"LongExtensionIsKept", "/data/report.data", "/data/report.data.pdf"},
    {"DotInTheFolderIsNoExtension", "/data.old/report", "/data.old/report.pdf"},
    {"AnXmlCalledPdfIsNotOverwritten", "/data/report.pdf", "/data/report.pdf.pdf"},
};
class IctPdfName : public ::testing::TestWithParam<PathCase> {};
TEST_P(IctPdfName, FollowsTheXmlName) { EXPECT_EQ(IctPdfPath(GetParam().xml), CString(GetParam().pdf)); }
// GoogleTest accepts only letters, digits and underscores in these names and needs them to be
// unique, which is why the cases carry a name apart from their path.
INSTANTIATE_TEST_SUITE_P(Cases, IctPdfName, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Fixtures: entries written straight into the tables of the test points -------------------

void AddTvAnalog(IctMeasureTables& t, const char* channel, const char* frequency, const char* carrier,
                 const char* level, const char* va) {
    // The old count is the index of the new entry and the count grows in the same step. Nothing
    // here limits it, so a test must stay within the table's capacity.
    IctTvAnalogEntry& e = t.tvAnalog.entries[static_cast<size_t>(t.tvAnalog.count++)];
    e.channel.Set(channel);
    e.frequency.Set(frequency);
    // The audio carrier is an offset from the picture frequency, not a frequency of its own: 5.50
    // with 471.25 is printed as "476.75 - 471.25".
    e.audioCarrier.Set(carrier);
    e.level.Set(level);
    e.va.Set(va);
}

void AddTvDigital(IctMeasureTables& t, const char* channel, const char* frequency, const char* level, const char* ber,
                  const char* mer) {
    IctTvDigitalEntry& e = t.tvDigital.entries[static_cast<size_t>(t.tvDigital.count++)];
    e.channel.Set(channel);
    e.frequency.Set(frequency);
    e.level.Set(level);
    e.ber.Set(ber);
    // May carry its unit, as in "31.2 dB"; the form is expected to print the number alone.
    e.cnMer.Set(mer);
}

void AddSatAnalog(IctMeasureTables& t, const char* name, const char* frequency, const char* level) {
    // Satellite entries are known by a programme name where the terrestrial ones have a channel;
    // the next free slot is taken in the same way.
    IctSatAnalogEntry& e = t.satAnalog.entries[static_cast<size_t>(t.satAnalog.count++)];
    e.name.Set(name);
    e.frequency.Set(frequency);
    e.level.Set(level);
}

void AddSatDigital(IctMeasureTables& t, const char* name, const char* frequency, const char* level, const char* ber) {
    IctSatDigitalEntry& e = t.satDigital.entries[static_cast<size_t>(t.satDigital.count++)];
    e.name.Set(name);
    e.frequency.Set(frequency);
    e.level.Set(level);
    e.ber.Set(ber);
}

// The branch number a branch row carries in every table (as the build writes it).
void Number(IctMeasureTables& t, const char* number) {
    // All four tables get the number whether or not they hold entries, so that one call per test
    // point serves the terrestrial and the satellite step alike.
    t.tvAnalog.branchNumber.Set(number);
    t.tvDigital.branchNumber.Set(number);
    t.satAnalog.branchNumber.Set(number);
    t.satDigital.branchNumber.Set(number);
}

std::string Text(int value, const char* format) {
    // The format must hold exactly one int conversion, and the result is cut at 31 characters.
    // Text(61, "%d.5") gives "61.5" and Text(7, "K%02d") gives "K07".
    char buffer[32];
    snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int Occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    // The search goes on behind each match, so overlapping matches count once. The part must not
    // be empty: the position would then never advance and the loop would not end.
    for (size_t p = text.find(part); p != std::string::npos; p = text.find(part, p + part.size())) ++n;
    return n;
}

std::vector<PdfWord> WordsNamed(const std::vector<PdfWord>& words, const std::string& text) {
    std::vector<PdfWord> found;
    // Compares whole words, so looking for "60.5" does not find "160.5", and "0" does not find the
    // zeros inside other numbers.
    std::copy_if(words.begin(), words.end(), std::back_inserter(found), [&](const PdfWord& w) { return w.text == text; });
    return found;
}

// The x where the one word of that text begins; -1 when there is not exactly one.
double WordX(const std::vector<PdfWord>& words, const std::string& text) {
    const std::vector<PdfWord> found = WordsNamed(words, text);
    // No expected position lies near -1, so a missing or repeated word fails the caller's
    // EXPECT_NEAR without a separate check of the count.
    return found.size() == 1 ? found[0].xMin : -1;
}

// Common ground of the form tests: each test starts with empty tables, no observations and a
// folder of its own.
class IctPdfForms : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the folder's real name over the six X, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/kavlo_ictpdf_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    std::string Path(const std::string& name) const { return (m_folder / name).string(); }

    // The form of the step into name, checked by qpdf and kept for a person to look at.
    std::string Write(int step, int branches, const std::string& name) {
        const std::string path = Path(name);
        std::vector<BYTE> pdf;
        // Only the step picks the writer. Within the satellite step the form depends on
        // m_signalSource in the report data, which the test sets beforehand.
        const int made = step == CIctReportData::kStepSatellite
                             ? WriteSatelliteIctPdf(m_data, branches, m_observations, pdf)
                             : WriteTerrestrialIctPdf(m_data, branches, m_observations, pdf);
        // EXPECT and not ASSERT throughout this method: the ASSERT macros return without a value,
        // which a function returning a string cannot do.
        EXPECT_EQ(made, 1);
        EXPECT_TRUE(SaveReportFile(path.c_str(), pdf.data(), pdf.size()));
        EXPECT_TRUE(QpdfCheckPasses(path));
        // Any other font name would mean that a text was drawn outside the two faces the form is
        // meant to use.
        for (const std::string& font : PdfFontNames(path))
            EXPECT_TRUE(font == "Helvetica" || font == "Helvetica-Bold") << font;
        // A4 in points, compared as the probe's text; every page is looked at, so a page added by
        // a break must have the same size as the first.
        for (int page = 1; page <= PdfPageCount(path); ++page) EXPECT_EQ(PdfPageSize(path, page), "595.276 x 841.89");
        // Has to happen before the test ends, because TearDown deletes the folder with the file in
        // it.
        KeepTestOutput(path, name);
        return path;
    }

    // An installation of one antenna and `branches` branches, with the same channels at every
    // point; each point's levels differ so that a value is found where it is printed.
    void Terrestrial(int branches) {
        // The four headend levels differ from each other and from the branch levels, so a value
        // printed in the wrong column can be told from the right one.
        AddTvAnalog(m_data.HeadendInput(), "C21", "471.25", "5.50", "72.4", "12.0");
        AddTvAnalog(m_data.HeadendOutput(), "C21", "471.25", "5.50", "95.0", "13.5");
        AddTvDigital(m_data.HeadendInput(), "C48", "690.00", "55.3", "1.0E-8", "31.2 dB");
        AddTvDigital(m_data.HeadendOutput(), "C48", "690.00", "80.1", "1.0E-8", "35.0 dB");
        for (int b = 0; b < branches; ++b) {
            // Branch 0 gets 60.5 and 40.5, branch 1 gets 61.5 and 41.5. The analog and the digital
            // entry share the value, so each level is expected twice in the form, once per table.
            const std::string best = Text(60 + b, "%d.5"), worst = Text(40 + b, "%d.5");
            AddTvAnalog(m_data.BranchBest(b), "C21", "471.25", "5.50", best.c_str(), "11.0");
            AddTvAnalog(m_data.BranchWorst(b), "C21", "471.25", "5.50", worst.c_str(), "10.0");
            AddTvDigital(m_data.BranchBest(b), "C48", "690.00", best.c_str(), "2.0E-6", "33.0 dB");
            // The blanks after the unit are deliberate: the form must print "29.5" even when more
            // than " dB" follows the number.
            AddTvDigital(m_data.BranchWorst(b), "C48", "690.00", worst.c_str(), "3.0E-5", "29.5 dB  ");
            // Branches are indexed from 0 but numbered from 1, and the best and the worst point of
            // a branch must carry the same number.
            Number(m_data.BranchBest(b), Text(b + 1, "%d").c_str());
            Number(m_data.BranchWorst(b), Text(b + 1, "%d").c_str());
        }
    }

    std::filesystem::path m_folder;
    CIctReportData m_data;
    IctObservations m_observations;
    // Takes the message boxes raised during a test, so that their texts and icons can be read
    // afterwards.
    CScriptedMessageBox m_boxes;
};

// ---- The terrestrial form ---------------------------------------------------------------------

struct NumberingCase {
    const char* name;
    // Stored into m_installationType before the form is made; it decides the paragraph numbers and
    // the wording of part B.
    int installation;
    std::vector<const char*> present;
    // Texts belonging to the other installation type; finding one means that the two wordings were
    // mixed.
    std::vector<const char*> absent;
};
std::ostream& operator<<(std::ostream& os, const NumberingCase& c) { return os << c.name; }
// The punctuation matters: the level paragraph is written "3.4.-" and the BER paragraph "3.4-".
// The ICT case can therefore forbid "3.4.-", the number TDT gives its levels, and still demand its
// own "3.4- BER".
const NumberingCase kNumberingCases[] = {
    {"TdtNumbersThreeFourAndThreeFive",
     CIctReportData::kInstallationTdt,
     {"3.4.- Niveles de señales de R.F. en la instalación.", "3.5- BER para señales de TV digital terrenal.",
      "B) Niveles de señal de entrada a vivienda en primera y última planta o en primer y último punto de derivación",
      "linea troncal, ramales."},
     {"3.3.-", "toma de usario"}},
    {"IctNumbersThreeThreeAndThreeFour",
     CIctReportData::kInstallationIct,
     {"3.3.- Niveles de señales de R.F. en la instalación.", "3.4- BER para señales de TV digital terrenal.",
      "B) Niveles de señal de toma de usario en el mejor y peor caso de F.M. y T.V. de cada ramal según Proyecto "
      "Técnico."},
     {"3.4.-", "vivienda", "linea troncal"}},
};
// Joins the form fixture with a parameter, so Terrestrial and Write are at hand in each numbering
// case.
class IctTerrestrialNumbering : public IctPdfForms, public ::testing::WithParamInterface<NumberingCase> {};
TEST_P(IctTerrestrialNumbering, FollowsTheInstallationType) {
    m_data.m_installationType = GetParam().installation;
    Terrestrial(2);
    const std::string path = Write(CIctReportData::kStepTerrestrial, 2, "numbering.pdf");
    // The pages are joined because a paragraph may fall on any of them, and an absent text has to
    // be absent from the whole form.
    std::string text;
    for (int page = 1; page <= PdfPageCount(path); ++page) text += PdfPageText(path, page);
    EXPECT_TRUE(Has(text, "3. CAPTACIÓN Y DISTRIBUCIÓN DE RADIODIFUSIÓN SONORA Y TELEVISIÓN TERRENAL.")) << text;
    for (const char* part : GetParam().present) EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
    for (const char* part : GetParam().absent) EXPECT_FALSE(Has(text, part)) << part;
}
INSTANTIATE_TEST_SUITE_P(Cases, IctTerrestrialNumbering, ::testing::ValuesIn(kNumberingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Two things are checked here: out-of-range and unlocked measurements keep their special texts,
// and the values stand in the columns computed from the number of branches.
TEST_F(IctPdfForms, TerrestrialValuesStandInTheirCells) {
    m_data.m_installationType = CIctReportData::kInstallationIct;
    Terrestrial(2);
    // The second branch's worst point measured out of range, lost its lock and its MER.
    IctTvAnalogEntry& worst = m_data.BranchWorst(1).tvAnalog.entries[0];
    // Overwrites the 41.5 of both tables of this point, so the position checks below leave that
    // value out.
    worst.level.Set("<25.0");
    worst.va.Set(">30");
    IctTvDigitalEntry& worstDigital = m_data.BranchWorst(1).tvDigital.entries[0];
    worstDigital.level.Set(">125.0");
    // "----" stands for a measurement without lock. The form prints such a bit error ratio as
    // ">1E-3" and such a MER as "0".
    worstDigital.ber.Set("----");
    worstDigital.cnMer.Set("----");
    m_observations = {CString("Cabecera revisada"), W1252("Tomas con atenuación"), CString("BER medido")};
    const std::string path = Write(CIctReportData::kStepTerrestrial, 2, "terrestrial.pdf");
    // The BER table's last row reaches below 50 points: the last observation goes on a new page.
    ASSERT_EQ(PdfPageCount(path), 2);
    // The first character on page 2 that is not blank must begin the heading, so nothing of the
    // tables has spilled over the break.
    EXPECT_EQ(PdfPageText(path, 2).find("Observaciones:"), PdfPageText(path, 2).find_first_not_of(" \n"));

    const std::string text = PdfPageText(path, 1) + PdfPageText(path, 2);
    for (const char* part : {"Televisión analógica", "Televisión digital", "476.75 - 471.25", "Pv-Ps", "Fc",
                             " F central", "<25.0", ">30", ">125.0", ">1E-3", "3.0E-5", "29.5", "Observaciones:",
                             "Cabecera revisada", "Tomas con atenuación", "BER medido"})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
    // The number was already found above; this makes sure that its unit was dropped along the way.
    EXPECT_FALSE(Has(text, "29.5 dB")) << "the MER is printed as a number";

    // Two branches: each area of the branch tables is 190 points wide, so its columns are 95
    // points wide with their values 40 points in (95 / 2 - 7).
    const std::vector<PdfWord> words = PdfPageWords(path, 1);
    // 50 is the left margin, 130 and 320 are the starts of the best and the worst area. 61.5
    // belongs to the second branch and so stands one column of 95 further right, at 315.
    for (const auto& [value, x] : std::vector<std::pair<std::string, double>>{
             {"60.5", 50 + 130 + 40}, {"61.5", 50 + 130 + 95 + 40}, {"40.5", 50 + 320 + 40}}) {
        const std::vector<PdfWord> found = WordsNamed(words, value);
        // Must hold before the loop: with no word found, the loop would check nothing and pass.
        ASSERT_EQ(found.size(), 2u) << value << ": the analog and the digital table";
        for (const PdfWord& w : found) EXPECT_NEAR(w.xMin, x, 0.01) << value;
    }
    // The BER table's columns are 450 / 2 = 225 wide; its MER half starts 112 points in.
    EXPECT_NEAR(WordX(words, ">1E-3"), 50 + 50 + 225 + 104 / 2, 0.01);
    // In the second branch's column the bit error ratio stands at 377 and the MER at 489, which is
    // 112 further right.
    EXPECT_NEAR(WordX(words, "0"), 50 + 50 + 225 + 112 + 104 / 2, 0.01) << "a MER without lock";
}

// The installation type is left as the report data starts out, and the BER paragraph then has the
// number 3.5, as for TDT.
TEST_F(IctPdfForms, DigitalOnlyStepHasNoAnalogTablesButBothDigitalOnesAndTheBer) {
    AddTvDigital(m_data.HeadendInput(), "C48", "690.00", "55.3", "1.0E-8", "31.2 dB");
    AddTvDigital(m_data.HeadendOutput(), "C48", "690.00", "80.1", "1.0E-8", "35.0 dB");
    AddTvDigital(m_data.BranchBest(0), "C48", "690.00", "60.2", "2.0E-6", "33.0");
    AddTvDigital(m_data.BranchWorst(0), "C48", "690.00", "50.5", "1.0E-7", "30.0");
    Number(m_data.BranchBest(0), "4");
    Number(m_data.BranchWorst(0), "4");
    const std::string path = Write(CIctReportData::kStepTerrestrial, 1, "digital.pdf");
    const std::string text = PdfPageText(path, 1);
    EXPECT_FALSE(Has(text, "Televisión analógica")) << text;
    // A count and not a mere search, because one heading would satisfy a search even if the other
    // table were missing.
    EXPECT_EQ(Occurrences(text, "Televisión digital"), 2) << "at the headend and at the outlets\n" << text;
    EXPECT_TRUE(Has(text, "3.5- BER para señales de TV digital terrenal.")) << text;
    EXPECT_TRUE(Has(text, "1.0E-7"));
}

TEST_F(IctPdfForms, WithoutBranchesTheBerPartHasOnlyItsFrequencies) {
    // Headend only: the branch tables and the BER part need a first branch.
    AddTvDigital(m_data.HeadendInput(), "C48", "690.00", "55.3", "1.0E-8", "31.2 dB");
    AddTvDigital(m_data.HeadendOutput(), "C48", "690.00", "80.1", "1.0E-8", "35.0 dB");
    // The form is made twice from the same data, first without and then with entries in branch 0,
    // so the difference comes from those entries alone.
    const std::string headendOnly = Write(CIctReportData::kStepTerrestrial, 0, "headend.pdf");
    const std::string text = PdfPageText(headendOnly, 1);
    EXPECT_TRUE(Has(text, "A) Señales de RF a la entrada y salida de los amplificadores, anotándose")) << text;
    EXPECT_FALSE(Has(text, "B) Niveles"));
    EXPECT_FALSE(Has(text, "BER"));

    // A first branch's tables with no branch count: no columns, no values, only frequencies.
    AddTvDigital(m_data.BranchBest(0), "C48", "690.00", "60.2", "2.0E-6", "33.0");
    AddTvDigital(m_data.BranchWorst(0), "C48", "690.00", "50.5", "1.0E-7", "30.0");
    // The count stays 0 although branch 0 now has entries: the entries bring the tables about,
    // while the count decides how many columns they get.
    const std::string noBranches = Write(CIctReportData::kStepTerrestrial, 0, "nobranches.pdf");
    const std::vector<PdfWord> words = PdfPageWords(noBranches, 1);
    // Each column would repeat "BER" in its heading, so a single one proves that no column was
    // drawn.
    EXPECT_EQ(WordsNamed(words, "BER").size(), 1u) << "only in the title";
    EXPECT_TRUE(WordsNamed(words, "MER").empty());
    EXPECT_TRUE(WordsNamed(words, "1.0E-7").empty());
    EXPECT_TRUE(WordsNamed(words, "60.2").empty());
    EXPECT_EQ(WordsNamed(words, "690.00").size(), 3u) << "the headend, the branch table and the BER table";
}

TEST_F(IctPdfForms, ALongHeadendTableGoesOnAtTheTopOfTheNextPageWithoutItsHeader) {
    // Thirty rows of 30 points need 900, more than a page is high, so exactly one break is forced.
    for (int i = 0; i < 30; ++i) {
        const std::string channel = Text(i, "K%02d");
        AddTvAnalog(m_data.HeadendInput(), channel.c_str(), "471.25", "5.50", "72.4", "12.0");
        AddTvAnalog(m_data.HeadendOutput(), channel.c_str(), "471.25", "5.50", "95.0", "13.5");
    }
    const std::string path = Write(CIctReportData::kStepTerrestrial, 0, "long.pdf");
    ASSERT_EQ(PdfPageCount(path), 2);
    // The rows begin 50 points under the line at 740 and are 30 high: the 22nd ends below 50.
    const std::vector<PdfWord> first = PdfPageWords(path, 1), second = PdfPageWords(path, 2);
    // Row K21 starts at 690 - 21 * 30 = 60 and ends at 30. It is still drawn on the first page,
    // and the break comes after it, so K22 opens the second.
    EXPECT_EQ(WordsNamed(first, "K21").size(), 1u);
    EXPECT_TRUE(WordsNamed(first, "K22").empty());
    const std::vector<PdfWord> top = WordsNamed(second, "K22");
    ASSERT_EQ(top.size(), 1u);
    // Drawn at 10 under the row's top at 810.
    EXPECT_LT(top[0].yMin, kPageHeight - 800);
    // Together with the line above: the text's baseline at height 800, which is 41.89 from the
    // top, must lie between the top and the bottom of the word's box.
    EXPECT_GT(top[0].yMax, kPageHeight - 800);
    // The column heading is drawn once, at the start of the table, and the rows simply go on after
    // the break.
    EXPECT_TRUE(WordsNamed(second, "Banda/Canal").empty());
    // The last row of the thirty, so the table was carried through to its end.
    EXPECT_EQ(WordsNamed(second, "K29").size(), 1u);
    EXPECT_TRUE(Has(PdfPageText(path, 2), "Observaciones:"));
}

TEST_F(IctPdfForms, ALongDigitalHeadendTableKeepsEveryRowOnAPage) {
    // Twice as many rows as in the analog test, yet still two pages, so these rows are lower than
    // the 30 points of the analog ones.
    for (int i = 0; i < 60; ++i) {
        const std::string channel = Text(i, "D%02d");
        AddTvDigital(m_data.HeadendInput(), channel.c_str(), "690.00", "55.3", "1.0E-8", "31.2");
        AddTvDigital(m_data.HeadendOutput(), channel.c_str(), "690.00", "80.1", "1.0E-8", "35.0");
    }
    const std::string path = Write(CIctReportData::kStepTerrestrial, 0, "longdigital.pdf");
    ASSERT_EQ(PdfPageCount(path), 2);
    int rows = 0;
    for (int page = 1; page <= 2; ++page)
        for (const PdfWord& w : PdfPageWords(path, page))
            if (w.text.size() == 3 && w.text[0] == 'D') {
                ++rows;
                // A row drawn past the lower edge could still be found as a word in the file, so
                // its position is checked too: it must end at least 25 points above the edge.
                EXPECT_LT(w.yMax, kPageHeight - 25) << w.text << " is on its page";
            }
    // Fewer would mean rows lost at the break, more would mean rows printed on both pages.
    EXPECT_EQ(rows, 60);
    // After the page break the rows go on 85 points under the top line.
    const std::vector<PdfWord> second = PdfPageWords(path, 2);
    // The topmost word of the page is taken whatever its text, so a heading repeated above the
    // rows would be noticed as well.
    const auto firstRow = std::min_element(second.begin(), second.end(),
                                           [](const PdfWord& a, const PdfWord& b) { return a.yMin < b.yMin; });
    ASSERT_NE(firstRow, second.end());
    // Baseline at 810 - 85 - 10 = 715, which is 126.89 from the top; the word's box has to enclose
    // it.
    EXPECT_LT(firstRow->yMin, kPageHeight - (810 - 85 - 10));
    EXPECT_GT(firstRow->yMax, kPageHeight - (810 - 85 - 10));
}

// ---- The satellite form -----------------------------------------------------------------------

TEST_F(IctPdfForms, DishFormWithSevenBranchesHasColumnsOfTwentyFivePoints) {
    m_data.m_installationType = CIctReportData::kInstallationIct;
    AddSatAnalog(m_data.HeadendInput(), "RAI 1", "2028.00", "61.0");
    AddSatAnalog(m_data.HeadendOutput(), "RAI 1", "2028.00", "<25.0");
    AddSatDigital(m_data.HeadendInput(), "ASTRA HD", "1510.00", "58.8", "2.1E-5");
    AddSatDigital(m_data.HeadendOutput(), "ASTRA HD", "1510.00", ">125.0", "2.1E-5");
    for (int b = 0; b < 7; ++b) {
        // Every branch gets its own values: 70.0 to 76.0 at the best point, 50.0 to 56.0 at the
        // worst, and 2E-7 to 7E-7 as bit error ratios from the second branch on.
        const std::string best = Text(70 + b, "%d.0"), worst = Text(50 + b, "%d.0"), ber = Text(b + 1, "%dE-7");
        AddSatAnalog(m_data.BranchBest(b), "RAI 1", "2028.00", best.c_str());
        AddSatAnalog(m_data.BranchWorst(b), "RAI 1", "2028.00", worst.c_str());
        AddSatDigital(m_data.BranchBest(b), "ASTRA HD", "1510.00", best.c_str(), "1.0E-8");
        // The first branch has no lock at its worst point, so its column must show ">1E-3" while
        // the other six show their own ratio.
        AddSatDigital(m_data.BranchWorst(b), "ASTRA HD", "1510.00", worst.c_str(), b == 0 ? "----" : ber.c_str());
        Number(m_data.BranchBest(b), Text(b + 1, "%d").c_str());
        Number(m_data.BranchWorst(b), Text(b + 1, "%d").c_str());
    }
    // The dish form prints two observations, so the third is left empty.
    m_observations = {W1252("Parábola orientada"), CString("BER en el peor caso"), CString()};
    const std::string path = Write(CIctReportData::kStepSatellite, 7, "dish.pdf");
    ASSERT_EQ(PdfPageCount(path), 1);
    const std::string text = PdfPageText(path, 1);
    for (const char* part :
         {"4. CAPTACIÓN Y DISTRIBUCIÓN DE LAS SEÑALES DE TELEVISIÓN Y RADIOFUSIÓN SONORA POR", "SATÉLITE (Cuando exista).",
          "4.2.- Cuando en la ICT se incorporen antenas parabólicas para la recepción de señales de",
          "4.3.- Nivel de las señales que se reciben", "4.4.- BER para señales de TV digital por satélite:",
          "Se medirá la tasa de error", "(Se incluirá el canal con peor C/N).", "2028.00", "1510.00", "61.0", "<25.0",
          ">125.0", ">1E-3", "Parábola orientada", "BER en el peor caso", "Observaciones:"})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;

    // 180 / 7 = 25 points a column, the values 5 points in (25 / 2 - 7).
    const std::vector<PdfWord> words = PdfPageWords(path, 1);
    for (int k = 0; k < 7; ++k) {
        const std::vector<PdfWord> best = WordsNamed(words, Text(70 + k, "%d.0"));
        ASSERT_EQ(best.size(), 2u) << "analog and digital rows of branch " << k + 1;
        // The best area starts 140 points right of the margin. Branch 7 has k = 6 and stands at 50
        // + 140 + 150 + 5 = 345.
        for (const PdfWord& w : best) EXPECT_NEAR(w.xMin, 50 + 140 + 25 * k + 5, 0.01);
        for (const PdfWord& w : WordsNamed(words, Text(50 + k, "%d.0"))) EXPECT_NEAR(w.xMin, 50 + 320 + 25 * k + 5, 0.01);
    }
    // The BER table: 450 / 7 = 64 points a column, the values 25 points in.
    for (int k = 1; k < 7; ++k) EXPECT_NEAR(WordX(words, Text(k + 1, "%dE-7")), 50 + 50 + 64 * k + 25, 0.01);
    EXPECT_NEAR(WordX(words, ">1E-3"), 50 + 50 + 25, 0.01);

    // The three lines of each branch area's heading lie a line of 9-point text apart (8 points
    // between baselines at least), never over each other.
    std::vector<PdfWord> first = WordsNamed(words, "prueba"), third = WordsNamed(words, "(dBuV/75");
    // Unlike the other two words, "caso" also stands in the second observation, so its count is
    // not checked here and the right one is picked by its position.
    const std::vector<PdfWord> second = WordsNamed(words, "caso");
    const auto byX = [](const PdfWord& a, const PdfWord& b) { return a.xMin < b.xMin; };
    // Sorted from left to right, index 0 is the best area and index 1 the worst in both lists,
    // which lets the loop pair them.
    std::sort(first.begin(), first.end(), byX);
    std::sort(third.begin(), third.end(), byX);
    ASSERT_EQ(first.size(), 2u);
    ASSERT_EQ(third.size(), 2u);
    for (size_t area = 0; area < 2; ++area) {
        // The second and the third line of a heading begin at the same x, so the "caso" within one
        // point of "(dBuV/75" belongs to that area.
        const auto below = std::find_if(second.begin(), second.end(),
                                        [&](const PdfWord& w) { return std::abs(w.xMin - third[area].xMin) < 1; });
        ASSERT_NE(below, second.end()) << area;
        // Positions grow downwards, so the lower line has the larger yMin; 7.99 instead of 8
        // leaves room for rounding in the probe's numbers.
        EXPECT_GE(below->yMin - first[area].yMin, 7.99) << area;
        EXPECT_GE(third[area].yMin - below->yMin, 7.99) << area;
    }
}

TEST_F(IctPdfForms, TdtDishFormNumbersItsParagraphsOneLower) {
    m_data.m_installationType = CIctReportData::kInstallationTdt;
    AddSatDigital(m_data.BranchBest(0), "ASTRA HD", "1510.00", "60.0", "1.0E-8");
    AddSatDigital(m_data.BranchWorst(0), "ASTRA HD", "1510.00", "50.0", "1.0E-8");
    Number(m_data.BranchBest(0), "1");
    Number(m_data.BranchWorst(0), "1");
    const std::string text = PdfPageText(Write(CIctReportData::kStepSatellite, 1, "tdt-dish.pdf"), 1);
    for (const char* part : {"4.1.- Cuando se incorporen antenas parabólicas", "4.2.- Nivel de las señales",
                             "4.3.- BER para señales de TV digital por satélite:"})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
    // 4.4 is the number the BER paragraph has in the ICT form; here the last paragraph is 4.3.
    EXPECT_FALSE(Has(text, "4.4.-"));
}

// The best and the worst point are given different frequencies on purpose, to show which of them
// the form prints when the headend has none.
TEST_F(IctPdfForms, DishWithoutHeadendEntriesShowsBlankLevelsAndTheWorstPointsFrequencies) {
    AddSatAnalog(m_data.BranchBest(0), "RAI 1", "2028.00", "70.0");
    AddSatAnalog(m_data.BranchWorst(0), "RAI 1", "2031.50", "50.0");
    Number(m_data.BranchBest(0), "2");
    Number(m_data.BranchWorst(0), "2");
    const std::string path = Write(CIctReportData::kStepSatellite, 1, "nohead.pdf");
    const std::vector<PdfWord> words = PdfPageWords(path, 1);
    // The frequency stands 2 points inside the left margin of 50.
    EXPECT_NEAR(WordX(words, "2031.50"), 52, 0.01);
    EXPECT_TRUE(WordsNamed(words, "2028.00").empty());
    // Only the branch values stand in the row: nothing in the headend columns (x 100 to 190).
    const double rowY = WordsNamed(words, "2031.50").at(0).yMin;
    // Words within one point of the frequency's height count as the same row; those words must
    // keep clear of the headend columns.
    for (const PdfWord& w : words)
        if (std::abs(w.yMin - rowY) < 1) {
            EXPECT_TRUE(w.xMin < 100 || w.xMin >= 190) << w.text << " at " << w.xMin;
        }
    // With one branch the column is the whole area of 180 points, so the value stands at 50 + 140
    // + 90 - 7 = 273.
    EXPECT_NEAR(WordX(words, "70.0"), 50 + 140 + 180 / 2 - 7, 0.01) << "one branch fills its area";
}

TEST_F(IctPdfForms, IfSimulatorFormShowsTheOutputLevelsAndItsParagraph) {
    m_data.m_installationType = CIctReportData::kInstallationIct;
    m_data.m_signalSource = CIctReportData::kSourceIfSimulator;
    AddSatAnalog(m_data.HeadendOutput(), "IF 1", "1210", "77.7");
    // A level that is neither a number nor an out-of-range text is printed as "0.0", while "<25.0"
    // and ">125.0" are kept as they are.
    AddSatAnalog(m_data.HeadendOutput(), "IF 2", "2150", "SIGNAL");
    AddSatAnalog(m_data.BranchBest(0), "IF 1", "1210", "62.0");
    AddSatAnalog(m_data.BranchBest(0), "IF 2", "2150", ">125.0");
    AddSatAnalog(m_data.BranchWorst(0), "IF 1", "1210", "48.0");
    AddSatAnalog(m_data.BranchWorst(0), "IF 2", "2150", "<25.0");
    Number(m_data.BranchBest(0), "1");
    Number(m_data.BranchWorst(0), "1");
    m_observations = {CString("Simulador de FI"), CString(), CString()};
    const std::string path = Write(CIctReportData::kStepSatellite, 1, "if.pdf");
    // The frequencies go in as "1210" and "2150" and are expected with two decimals, so the form
    // formats the number and does not copy the text.
    const std::string text = PdfPageText(path, 1);
    for (const char* part : {"3.3.- Niveles de señales de R.F. en la instalación.", "Proyecto Técnico.",
                             "(Solo cuando no existan sistemas de captación de señales de radiofusión y televisión por",
                             "satélite). Se determinará con ayuda de un simulador de FI", "salida en", "1210.00",
                             "2150.00", "77.7", "0.0", "62.0", ">125.0", "48.0", "<25.0", "Simulador de FI"})
        EXPECT_TRUE(Has(text, part)) << part << "\n" << text;
    // With the simulator as source there is no input to the headend to report, so the output level
    // moves to the first column after the frequency.
    EXPECT_FALSE(Has(text, "entrada en")) << "no input column";
    EXPECT_FALSE(Has(text, "4. CAPTACI"));
    EXPECT_NEAR(WordX(PdfPageWords(path, 1), "77.7"), 50 + 52, 0.01);
}

// The simulator's form has no place for digital entries. Even so, the writer must succeed and give
// a valid file of one page, which Write checks.
TEST_F(IctPdfForms, IfSimulatorStepWithDigitalEntriesOnlyGivesOneEmptyPage) {
    m_data.m_signalSource = CIctReportData::kSourceIfSimulator;
    AddSatDigital(m_data.HeadendOutput(), "IF D", "1510.00", "60.0", "1.0E-8");
    const std::string path = Write(CIctReportData::kStepSatellite, 0, "ifdigital.pdf");
    EXPECT_EQ(PdfPageCount(path), 1);
    EXPECT_TRUE(PdfPageWords(path, 1).empty());
}

// Observations as users write them, in every form: texts with accents, currency signs and the
// characters XML and PDF treat specially print as typed; the longest observation wraps within
// the page and moves what follows down, onto a new page when needed, and no line is lost.
struct ObservationFormRow {
    const char* name;
    // Step and source together choose the form; the terrestrial rows carry the dish as source, but
    // their step alone decides.
    int step;
    int source;
    // True for an observation of full length, which has to wrap; false for a short one with
    // special characters.
    bool long_;
};
// GoogleTest's other way to print a parameter: it looks for PrintTo before it tries the stream
// operator.
void PrintTo(const ObservationFormRow& row, std::ostream* out) { *out << row.name; }
const ObservationFormRow kObservationForms[] = {
    {"TerrestrialTexts", CIctReportData::kStepTerrestrial, CIctReportData::kSourceDish, false},
    {"TerrestrialLongest", CIctReportData::kStepTerrestrial, CIctReportData::kSourceDish, true},
    {"DishTexts", CIctReportData::kStepSatellite, CIctReportData::kSourceDish, false},
    {"DishLongest", CIctReportData::kStepSatellite, CIctReportData::kSourceDish, true},
    {"IfSimulatorTexts", CIctReportData::kStepSatellite, CIctReportData::kSourceIfSimulator, false},
    {"IfSimulatorLongest", CIctReportData::kStepSatellite, CIctReportData::kSourceIfSimulator, true},
};
class IctPdfObservations : public IctPdfForms, public ::testing::WithParamInterface<ObservationFormRow> {};

TEST_P(IctPdfObservations, PrintWithinThePageAsTyped) {
    const ObservationFormRow& row = GetParam();
    // 47 words of nine W and a blank, and a last word: the 479 characters an observation holds.
    std::string longest;
    // 48 times ten characters make 480; cutting to the permitted length takes off the last blank
    // and leaves all 48 words whole.
    for (int k = 0; k < 48; ++k) longest += "WWWWWWWWW ";
    longest.resize(kIctObservationChars);
    const CString typed = W1252("Revisión é € £ & < \" ' ]]> hecha");
    const CString text = row.long_ ? CString(longest) : typed;
    m_observations = {text, text, text};
    // How many of the three observations the chosen form prints: three for the terrestrial one,
    // two for the dish and one for the simulator. The branches below lower it to match.
    int observations = 3;
    m_data.m_signalSource = row.source;
    if (row.step == CIctReportData::kStepTerrestrial) {
        Terrestrial(1);
    } else if (row.source == CIctReportData::kSourceDish) {
        // Analog and digital entries are both present, so that both tables of the dish form are
        // drawn, each with its observation to be moved.
        AddSatAnalog(m_data.HeadendInput(), "RAI 1", "2028.00", "61.0");
        AddSatAnalog(m_data.HeadendOutput(), "RAI 1", "2028.00", "80.0");
        AddSatDigital(m_data.HeadendInput(), "ASTRA HD", "1510.00", "58.8", "2.1E-5");
        AddSatDigital(m_data.HeadendOutput(), "ASTRA HD", "1510.00", "62.0", "2.1E-5");
        AddSatAnalog(m_data.BranchBest(0), "RAI 1", "2028.00", "70.0");
        AddSatAnalog(m_data.BranchWorst(0), "RAI 1", "2028.00", "50.0");
        AddSatDigital(m_data.BranchBest(0), "ASTRA HD", "1510.00", "60.0", "1.0E-8");
        AddSatDigital(m_data.BranchWorst(0), "ASTRA HD", "1510.00", "50.0", "1.0E-7");
        Number(m_data.BranchBest(0), "1");
        Number(m_data.BranchWorst(0), "1");
        observations = 2;
    } else {
        AddSatAnalog(m_data.HeadendOutput(), "IF 1", "1210.00", "77.7");
        AddSatAnalog(m_data.BranchBest(0), "IF 1", "1210.00", "70.0");
        AddSatAnalog(m_data.BranchWorst(0), "IF 1", "1210.00", "50.0");
        Number(m_data.BranchBest(0), "1");
        Number(m_data.BranchWorst(0), "1");
        observations = 1;
    }
    const std::string path = Write(row.step, 1, std::string(row.name) + ".pdf");
    const int pages = PdfPageCount(path);
    // Without a page the loop would run zero times, and the layout check would pass without having
    // looked at anything.
    ASSERT_GE(pages, 1);
    std::string all;
    int longWords = 0;
    for (int page = 1; page <= pages; ++page) {
        // Compared with an empty list instead of asking whether it is empty, so that a failure
        // prints the faults themselves.
        EXPECT_EQ(PdfPageLayoutFaults(path, page), std::vector<std::string>{});
        all += PdfPageText(path, page);
        for (const PdfWord& w : PdfPageWords(path, page)) longWords += w.text == "WWWWWWWWW" ? 1 : 0;
    }
    if (row.long_) {
        // 144 words for the terrestrial form, 96 for the dish and 48 for the simulator; a line
        // lost at a wrap or a page break lowers the number.
        EXPECT_EQ(longWords, 48 * observations) << "every word of every observation is printed";
    } else {
        // The whole text is searched as one string, so a character replaced, escaped or dropped on
        // its way into the PDF leaves too few matches.
        EXPECT_EQ(Occurrences(all, "Revisión é € £ & < \" ' ]]> hecha"), observations) << all;
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, IctPdfObservations, ::testing::ValuesIn(kObservationForms),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Made after the loggers check -------------------------------------------------------------

TEST_F(IctPdfForms, TheFormIsMadeWhenTheLoggersMatch) {
    Terrestrial(1);
    std::vector<BYTE> pdf;
    EXPECT_EQ(GenerateIctPdfReport(m_data, CIctReportData::kStepTerrestrial, 1, m_observations, pdf), 1);
    // Success is silent: the message box belongs to the failure alone.
    EXPECT_TRUE(m_boxes.Texts().empty());
    ASSERT_TRUE(SaveReportFile(Path("report.pdf").c_str(), pdf.data(), pdf.size()));
    EXPECT_TRUE(QpdfCheckPasses(Path("report.pdf")));

    // A branch that lost a channel no longer matches: nothing is made.
    m_data.BranchWorst(0).tvDigital.count = 0;
    // Empties the bytes of the first form, so that the last check shows what the failing call
    // itself left behind.
    pdf.clear();
    EXPECT_EQ(GenerateIctPdfReport(m_data, CIctReportData::kStepTerrestrial, 1, m_observations, pdf), 0);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"ERROR during pdf file generation!\n Check if file is already open."});
    // The type holds button and icon flags together; the mask keeps the icon bits, so the check
    // does not depend on the buttons.
    EXPECT_EQ(m_boxes.Boxes().at(0).type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
    EXPECT_TRUE(pdf.empty());
}

}  // namespace
