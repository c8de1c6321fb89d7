/*
 * Checks the report's XML at three levels: the small text rewrites against tables of cases, the
 * builders on made-up logger records, and the delivery of a work file to a chosen path. The
 * builder tests follow the order the code needs: add loggers, build the measure tables, check that
 * they match, build the text. One test compares the whole terrestrial text; others save the file
 * and question it with xmllint, which must be installed. Each file test has a temporary folder of
 * its own, while the work folder is shared by the process and emptied by each delivery.
 */
#include "reports/ict_xml.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "reports/report_file.h"
#include "reports/report_test_support.h"
#include "testing/command_output.h"

namespace {

// The step's work file saved under the chosen name, as the report's save does.
BOOL Deliver(int step, const CString& path) {
    CString text;
    // When the work file cannot be read the && stops here, so nothing is created or changed at the
    // chosen path. The length is passed on, so the save does not depend on a terminating zero.
    return TakeIctXml(step, text) && SaveReportFile(path, text.GetString(), static_cast<size_t>(text.GetLength()));
}

// One row for both rewrite tables. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores, and must differ within a table.
struct TextCase {
    const char* name;
    const char* input;
    const char* expected;
};
// GoogleTest prints a failing row through this; without it the report would show the bytes of the
// struct.
std::ostream& operator<<(std::ostream& os, const TextCase& c) { return os << c.name << " \"" << c.input << "\""; }

// The rows cover each way through the function: the exact "----", a "<" at 0 whose exponent is
// taken from index 4, an "x" at 3 whose exponent is taken from index 7, no mark at all, and a text
// that ends before the exponent.
const TextCase kBerCases[] = {
    {"NoLockReadsAboveOneInAThousand", "----", ">1E-3"},
    {"BelowMarkerKeepsItsExponent", "<1E-8", "<E-8"},
    {"TimesTenKeepsTheMantissa", "2.1x10-5", "2.1xE-5"},
    {"PlainNumberIsKept", "1.0E-8", "1.0E-8"},
    {"ShortTextEndsAfterTheMark", "<1", "<E-"},
    {"EmptyStaysEmpty", "", ""},
};
class XmlBerRewrite : public ::testing::TestWithParam<TextCase> {};
TEST_P(XmlBerRewrite, GivesTheFederationForm) {
    EXPECT_EQ(RewriteXmlBer(GetParam().input), CString(GetParam().expected));
}
INSTANTIATE_TEST_SUITE_P(Cases, XmlBerRewrite, ::testing::ValuesIn(kBerCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The order of the steps shows in these rows. "----  " becomes "0" only because the blanks go
// first, while in "30.0 dB" the trimming meets the "B" and stops, so the blank before the unit is
// left over. A lone blank is kept, as the trimming never empties a text.
const TextCase kMerCases[] = {
    {"UnitIsCut", "31.2dB", "31.2"},
    {"TrailingBlanksGoFirst", "36.5   ", "36.5"},
    {"NoLockIsZero", "----  ", "0"},
    {"FirstCharacterStays", " ", " "},
    {"BlankBeforeUnitStays", "30.0 dB", "30.0 "},
};
class XmlMerRewrite : public ::testing::TestWithParam<TextCase> {};
TEST_P(XmlMerRewrite, GivesANumber) { EXPECT_EQ(RewriteXmlMer(GetParam().input), CString(GetParam().expected)); }
INSTANTIATE_TEST_SUITE_P(Cases, XmlMerRewrite, ::testing::ValuesIn(kMerCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(IctXmlText, CdataSplitsAClosingMarkAndEscapingCoversTheMarkup) {
    // The first section ends after "a]]" and the second begins with ">", so a parser reads "a]]>b"
    // again.
    EXPECT_EQ(WrapCdata("a]]>b"), CString("<![CDATA[a]]]]><![CDATA[>b]]>"));
    // The escape ends at "y", which is not a hexadecimal digit, so the text is three characters
    // long and only the middle one is dropped.
    EXPECT_EQ(WrapCdata("x\x01y"), CString("<![CDATA[xy]]>")) << "control characters are not XML";
    EXPECT_EQ(XmlEscape("<a & \"b\" 'c'>"), CString("&lt;a &amp; &quot;b&quot; &apos;c&apos;&gt;"));
}

// One terrestrial installation: an antenna, the headend output, and one branch (number 3).
class IctXmlFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the name it chose over the six X characters, so this has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/kavlo_ictxml_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_folder = pattern;
        // The documents folder is the temporary one, so a test can tell whether anything was left
        // among the user's documents.
        m_loggers.m_app.m_strDocumentsFolder = m_folder.string().c_str();
        m_data.m_loggerCount = 0;
    }
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // One measuring point: an analog channel, a digital one and a satellite one. The satellite
    // record takes the same level and error rate as the digital channel, so the satellite tests
    // expect those numbers again. The offsets are subtracted: 690.00 less 0.17 gives 689.83, and
    // 12110 less 10600 gives 1510.
    static std::vector<RecordBytes> Point(const char* tvLevel, const char* va, const char* dtvLevel, const char* ber,
                                          const char* mer) {
        return {
            MakeRecord({.type = "AN.TV", .channel = "C21", .frequency = "471.25", .offset = "0", .carrier = "5.50 MHz",
                        .level = tvLevel, .va = va}),
            MakeRecord({.type = "COFDM", .channel = "C48", .frequency = "690.00", .offset = "0.17", .level = dtvLevel,
                        .cnMer = mer, .berA = ber}),
            MakeRecord({.type = "QPSKS2", .frequency = "12110", .offset = "10600", .name = "ASTRA HD",
                        .level = dtvLevel, .berA = ber}),
        };
    }
    // The loggers are added as input, output, best and worst, and the satellite tests name them as
    // 0 to 3 in that order. A failed ASSERT leaves only this helper, not the test that called it,
    // which is why the callers check IctLoggersMatch next.
    void BuildTerrestrial() {
        const BYTE in = m_loggers.AddLogger("IN 1", Point("72.4", "12.0", "55.3", "1.0E-8", "31.2 dB"));
        const BYTE out = m_loggers.AddLogger("OUT", Point("95.0", "13.5", "80.1", "1.0E-8", "35.0 dB"));
        const BYTE best = m_loggers.AddLogger("BEST", Point("70.0", "11.0", "60.2", "----", "30.0 dB"));
        // The worst point holds readings that are not plain numbers: both texts come out as "0.0",
        // "<1E-8" as "<E-8", and "----" as a MER of "0".
        const BYTE worst = m_loggers.AddLogger("WORST", Point("SIGNAL TOO LOW", "SIGNAL TOO HIGH", "50.5", "<1E-8", "----"));
        m_data.m_loggerCount = m_loggers.Count();
        // A number other than the row index 0, so the expected "3", "BER3" and "MER3" show that
        // the branch number is written and not its position.
        m_data.m_branchNumbers[0] = 3;
        const std::vector<BYTE> list{in, out, best, worst};
        ASSERT_TRUE(m_data.BuildMeasureTables(CIctReportData::kStepTerrestrial, 1, 1, list));
    }
    std::string Save(const CString& text, const char* name) {
        const std::string path = (m_folder / name).string();
        // EXPECT and not ASSERT, since ASSERT returns without a value and so cannot stand in a
        // function that returns a string.
        EXPECT_TRUE(WriteIctWorkFile(path.c_str(), text));
        return path;
    }
    static std::string Lint(const std::string& path) {
        // The echo runs only when xmllint succeeds, so a clean file gives exactly that one line;
        // otherwise the parser's message is in the result and shows in the failed comparison.
        return CommandOutput("xmllint --noout '" + path + "' 2>&1 && echo well-formed");
    }
    static std::string XPath(const std::string& path, const std::string& query) {
        // The query stands between single quotes in the shell, so it must not hold one itself.
        std::string out = CommandOutput("xmllint --xpath '" + query + "' '" + path + "' 2>&1");
        // Takes off only the one line end that xmllint adds; the white space that belongs to the
        // element stays and can be compared.
        if (!out.empty() && out.back() == '\n') out.pop_back();
        return out;
    }

    std::filesystem::path m_folder;
    LoggerGroupFixture m_loggers;
    // Takes the address of a member of m_loggers, so it has to be declared after it: members are
    // built in the order of declaration.
    CIctReportData m_data{&m_loggers.m_group};
};

TEST_F(IctXmlFiles, TerrestrialFileIsWrittenLineByLineAsTheFederationReadsIt) {
    BuildTerrestrial();
    ASSERT_TRUE(IctLoggersMatch(m_data, CIctReportData::kStepTerrestrial, 1));
    // One text for each part of the file: a markup character, an accent with a closing mark, and a
    // text that needs no treatment.
    const IctObservations observations{"A & B", W1252("é ]]> x"), "plain"};
    const CString text = BuildTerrestrialXml(m_data, 1, observations);
    // The whole text is fixed here, tabs included, so a change in order, depth or number format
    // shows at once. Worked values are 471.25 + 5.50 = 476.75 for the sound carrier and 690.00 -
    // 0.17 = 689.83 for the digital channel. OBSERVACIONES stands one tab deep in each part, and
    // an empty line separates the BER from the MER.
    const std::string expected = std::string(
        "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\n"
        "<CAPTACION_Y_DISTRIBUCION_TERRENAL>\n"
        "\t<SENALESRF>\n"
        "\t\t<TELEVISION_ANALOGICA_RF>\n"
        "\t\t\t<SENALRFA>\n"
        "\t\t\t\t<CANAL>C21</CANAL>\n"
        "\t\t\t\t<FRECUENCIA_PORTADORA_EMISOR>476.75 - 471.25</FRECUENCIA_PORTADORA_EMISOR>\n"
        "\t\t\t\t<NOMBRE_EMISION>   </NOMBRE_EMISION>\n"
        "\t\t\t\t<PV_ENTRADA><![CDATA[72.4]]></PV_ENTRADA>\n"
        "\t\t\t\t<PV_SALIDA><![CDATA[95.0]]></PV_SALIDA>\n"
        "\t\t\t\t<PV-PS_ENTRADA><![CDATA[12.0]]></PV-PS_ENTRADA>\n"
        "\t\t\t\t<PV-PS_SALIDA><![CDATA[13.5]]></PV-PS_SALIDA>\n"
        "\t\t\t</SENALRFA>\n"
        "\t\t</TELEVISION_ANALOGICA_RF>\n"
        "\t\t<TELEVISION_DIGITAL_RF>\n"
        "\t\t\t<SENALRFD>\n"
        "\t\t\t\t<CANAL>C48</CANAL>\n"
        "\t\t\t\t<FRECUENCIA_PORTADORA_EMISOR>689.83</FRECUENCIA_PORTADORA_EMISOR>\n"
        "\t\t\t\t<NOMBRE_EMISION>   </NOMBRE_EMISION>\n"
        "\t\t\t\t<FC_ENTRADA><![CDATA[55.3]]></FC_ENTRADA>\n"
        "\t\t\t\t<FC_SALIDA><![CDATA[80.1]]></FC_SALIDA>\n"
        "\t\t\t</SENALRFD>\n"
        "\t\t</TELEVISION_DIGITAL_RF>\n"
        "\t<OBSERVACIONES>\n"
        "\t\t<![CDATA[A & B]]>\n"
        "\t</OBSERVACIONES>\n"
        "\t</SENALESRF>\n"
        "\t<SENALESUSUARIOA>\n"
        "\t\t<TELEVISION_ANALOGICA_A>\n"
        "\t\t\t<SENALAA>\n"
        "\t\t\t\t<CANAL>C21</CANAL>\n"
        "\t\t\t\t<PV>471.25</PV>\n"
        "\t\t\t\t<PV-PS>476.75</PV-PS>\n"
        "\t\t\t\t<RAMALES>\n"
        "\t\t\t\t\t<RAMAL>\n"
        "\t\t\t\t\t\t<VALOR_MEJOR1><![CDATA[70.0]]></VALOR_MEJOR1>\n"
        "\t\t\t\t\t\t<VALOR_PEOR1><![CDATA[0.0]]></VALOR_PEOR1>\n"
        "\t\t\t\t\t\t<VALOR_MEJOR2><![CDATA[11.0]]></VALOR_MEJOR2>\n"
        "\t\t\t\t\t\t<VALOR_PEOR2><![CDATA[0.0]]></VALOR_PEOR2>\n"
        "\t\t\t\t\t\t<NOMBRE_MEJOR>3</NOMBRE_MEJOR>\n"
        "\t\t\t\t\t\t<NOMBRE_PEOR>3</NOMBRE_PEOR>\n"
        "\t\t\t\t\t</RAMAL>\n"
        "\t\t\t\t</RAMALES>\n"
        "\t\t\t</SENALAA>\n"
        "\t\t</TELEVISION_ANALOGICA_A>\n"
        "\t\t<TELEVISION_DIGITAL_A>\n"
        "\t\t\t<SENALAD>\n"
        "\t\t\t\t<CANAL>C48</CANAL>\n"
        "\t\t\t\t<FC>689.83</FC>\n"
        "\t\t\t\t<RAMALES>\n"
        "\t\t\t\t\t<RAMAL>\n"
        "\t\t\t\t\t\t<VALOR_MEJOR1><![CDATA[60.2]]></VALOR_MEJOR1>\n"
        "\t\t\t\t\t\t<VALOR_PEOR1><![CDATA[50.5]]></VALOR_PEOR1>\n"
        "\t\t\t\t\t\t<NOMBRE_MEJOR>3</NOMBRE_MEJOR>\n"
        "\t\t\t\t\t\t<NOMBRE_PEOR>3</NOMBRE_PEOR>\n"
        "\t\t\t\t\t</RAMAL>\n"
        "\t\t\t\t</RAMALES>\n"
        "\t\t\t</SENALAD>\n"
        "\t\t</TELEVISION_DIGITAL_A>\n"
        "\t<OBSERVACIONES>\n"
        "\t\t<![CDATA[\xE9 ]]]]><![CDATA[> x]]>\n"
        "\t</OBSERVACIONES>\n"
        "\t</SENALESUSUARIOA>\n"
        "\t<BER_TERRENAL>\n"
        "\t\t<SENALBER>\n"
        "\t\t\t<FRECUENCIA>689.83</FRECUENCIA>\n"
        "\t\t\t\t<RAMALES>\n"
        "\t\t\t\t\t<RAMAL>\n"
        "\t\t\t\t\t\t<VALOR_PEOR1><![CDATA[<E-8]]></VALOR_PEOR1>\n"
        "\t\t\t\t\t\t<NOMBRE_PEOR>BER3</NOMBRE_PEOR>\n"
        "\n"
        "\t\t\t\t\t\t<VALOR_PEOR2><![CDATA[0]]></VALOR_PEOR2>\n"
        "\t\t\t\t\t\t<NOMBRE_PEOR2>MER3</NOMBRE_PEOR2>\n"
        "\t\t\t\t\t</RAMAL>\n"
        "\t\t\t\t</RAMALES>\n"
        "\t\t</SENALBER>\n"
        "\t<OBSERVACIONES>\n"
        "\t\t<![CDATA[plain]]>\n"
        "\t</OBSERVACIONES>\n"
        "\t</BER_TERRENAL>\n"
        "</CAPTACION_Y_DISTRIBUCION_TERRENAL>\n");
    EXPECT_EQ(std::string(text.GetString()), expected);

    const std::string path = Save(text, "tv.xml");
    EXPECT_EQ(Lint(path), "well-formed\n");
    // The file holds the accent as the single byte 0xE9 and xmllint prints UTF-8, hence the two
    // bytes here. They are right only if the parser went by the declared encoding. The line ends
    // and tabs around the section come back with the text.
    EXPECT_EQ(XPath(path, "string(//SENALESUSUARIOA/OBSERVACIONES)"), "\n\t\t\xC3\xA9 ]]> x\n\t")
        << "the observation comes back whole, the accent read as windows-1252";
    EXPECT_EQ(XPath(path, "string(//SENALESRF/OBSERVACIONES)"), "\n\t\tA & B\n\t");
}

TEST_F(IctXmlFiles, TerrestrialWithoutBranchesWritesEmptyBranchLists) {
    const BYTE in = m_loggers.AddLogger("IN", Point("72.4", "12.0", "55.3", "1.0E-8", "31.2"));
    const BYTE out = m_loggers.AddLogger("OUT", Point("95.0", "13.5", "80.1", "1.0E-8", "35.0"));
    m_data.m_loggerCount = m_loggers.Count();
    // With 0 branches the list holds the input and the output alone, and row 0 of the branch
    // tables stays empty.
    ASSERT_TRUE(m_data.BuildMeasureTables(CIctReportData::kStepTerrestrial, 1, 0, std::vector<BYTE>{in, out}));
    ASSERT_TRUE(IctLoggersMatch(m_data, CIctReportData::kStepTerrestrial, 0));
    const std::string path = Save(BuildTerrestrialXml(m_data, 0, {}), "tv.xml");
    EXPECT_EQ(Lint(path), "well-formed\n");
    EXPECT_EQ(XPath(path, "count(//SENALRFA)"), "1");
    // TerrestrialUsers and TerrestrialBer both return early on the empty row 0, so not even an
    // empty RAMALES is written.
    EXPECT_EQ(XPath(path, "count(//RAMALES)"), "0") << "no branch: no user points at all";
}

TEST_F(IctXmlFiles, DishSatelliteFileHasTheLevelsAndTheBerBlock) {
    BuildTerrestrial();
    const std::vector<BYTE> list{0, 1, 2, 3};
    // The same four loggers serve again; the tables are built anew for the other step, which picks
    // the satellite records out of them.
    ASSERT_TRUE(m_data.BuildMeasureTables(CIctReportData::kStepSatellite, 1, 1, list));
    ASSERT_TRUE(IctLoggersMatch(m_data, CIctReportData::kStepSatellite, 1));
    const std::string path = Save(BuildSatelliteXml(m_data, 1, {"dish", "ber", ""}), "sat.xml");
    EXPECT_EQ(Lint(path), "well-formed\n");
    EXPECT_EQ(XPath(path, "name(/*)"), "CAPTACION_Y_DISTRIBUCION_SATELITE");
    EXPECT_EQ(XPath(path, "count(//SENALAM)"), "1");
    EXPECT_EQ(XPath(path, "string(//SENALAM/FRECUENCIA)"), "1510.00");
    EXPECT_EQ(XPath(path, "string(//SENALAM/NIVEL_ENTRADA)"), "55.3");
    EXPECT_EQ(XPath(path, "string(//SENALAM/NIVEL_SALIDA)"), "80.1");
    // One branch appears twice, once with its levels in the SENALAM group and once with its error
    // rate in the BER block.
    EXPECT_EQ(XPath(path, "count(//RAMAL)"), "2");
    EXPECT_EQ(XPath(path, "string(//BER_SATELITE/SENALBER_S/RAMALES/RAMAL/VALOR_PEOR1)"), "<E-8");
    // In the dish form the second observation belongs to the error rates, the first to the levels.
    EXPECT_EQ(XPath(path, "string(//BER_SATELITE/OBSERVACIONES)"), "\n\t\tber\n\t");
}

TEST_F(IctXmlFiles, IfSimulatorFileUsesTheTerrestrialRootAndTheOutputLevels) {
    // The output logger is the only one: there is no input and no branch, so IctLoggersMatch can
    // succeed only by lending the input the output's count of 1.
    const BYTE out = m_loggers.AddLogger("OUT", {MakeRecord({.type = "AN.SAT", .frequency = "1210", .offset = "0",
                                                             .name = "IF 1", .level = "77.7"})});
    m_data.m_loggerCount = m_loggers.Count();
    m_data.m_signalSource = CIctReportData::kSourceIfSimulator;
    m_data.m_totalAntennas = 1;
    ASSERT_TRUE(m_data.BuildMeasureTables(CIctReportData::kStepSatellite, 1, 0, std::vector<BYTE>{out}));
    ASSERT_TRUE(IctLoggersMatch(m_data, CIctReportData::kStepSatellite, 0));
    EXPECT_EQ(m_data.HeadendInput().satAnalog.count, 1) << "the input counts take the output ones";
    const std::string path = Save(BuildSatelliteXml(m_data, 0, {"if", "", ""}), "if.xml");
    EXPECT_EQ(Lint(path), "well-formed\n");
    EXPECT_EQ(XPath(path, "name(/*)"), "CAPTACION_Y_DISTRIBUCION_TERRENAL");
    EXPECT_EQ(XPath(path, "count(/*/SENALESUSUARIOB/SENALAB)"), "1");
    EXPECT_EQ(XPath(path, "string(//SENALAB/FRECUENCIA)"), "1210.00");
    EXPECT_EQ(XPath(path, "string(//SENALAB/NIVEL_SALIDA)"), "77.7");
}

// Observations as users write them, in both files and both satellite forms: accents, currency
// signs, markup characters and a closing CDATA mark reach the delivered file (CR LF, declared
// windows-1252) as typed, and xmllint finds it well-formed.
struct IctXmlTextRow {
    const char* name;
    int step;
    int source;
    const char* observation;  // the first observation's element
};
// GoogleTest looks for a function of this name and uses it to print the row when a test fails.
void PrintTo(const IctXmlTextRow& row, std::ostream* out) { *out << row.name; }
const IctXmlTextRow kIctXmlTexts[] = {
    {"Terrestrial", CIctReportData::kStepTerrestrial, CIctReportData::kSourceDish, "//SENALESRF/OBSERVACIONES"},
    {"Dish", CIctReportData::kStepSatellite, CIctReportData::kSourceDish, "//NIVELESAMPLI/OBSERVACIONES"},
    {"IfSimulator", CIctReportData::kStepSatellite, CIctReportData::kSourceIfSimulator,
     "//SENALESUSUARIOB/OBSERVACIONES"},
};
// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class IctXmlTexts : public IctXmlFiles, public ::testing::WithParamInterface<IctXmlTextRow> {};

TEST_P(IctXmlTexts, ReachTheDeliveredFileAsTyped) {
    const IctXmlTextRow& row = GetParam();
    // The euro sign has a place in windows-1252 but not in ISO 8859-1, so a wrong declaration
    // would show here even where the accents came through.
    const CString typed = W1252("Revisión é € £ & < \" ' ]]> hecha");
    const IctObservations observations{typed, typed, typed};
    CString text;
    // The simulator row needs tables of its own, with an output and no branch; the other two rows
    // share the four loggers and differ only in the step.
    if (row.source == CIctReportData::kSourceIfSimulator) {
        const BYTE out = m_loggers.AddLogger("OUT", {MakeRecord({.type = "AN.SAT", .frequency = "1210", .offset = "0",
                                                                 .name = "IF 1", .level = "77.7"})});
        m_data.m_loggerCount = m_loggers.Count();
        m_data.m_signalSource = row.source;
        m_data.m_totalAntennas = 1;
        ASSERT_TRUE(m_data.BuildMeasureTables(row.step, 1, 0, std::vector<BYTE>{out}));
        ASSERT_TRUE(IctLoggersMatch(m_data, row.step, 0));
        text = BuildSatelliteXml(m_data, 0, observations);
    } else {
        BuildTerrestrial();
        if (row.step == CIctReportData::kStepSatellite) {
            ASSERT_TRUE(m_data.BuildMeasureTables(row.step, 1, 1, std::vector<BYTE>{0, 1, 2, 3}));
        }
        ASSERT_TRUE(IctLoggersMatch(m_data, row.step, 1));
        text = row.step == CIctReportData::kStepSatellite ? BuildSatelliteXml(m_data, 1, observations)
                                                          : BuildTerrestrialXml(m_data, 1, observations);
    }
    ASSERT_TRUE(WriteIctWorkFile(IctWorkFilePath(row.step), text));
    const std::string path = (m_folder / (std::string(row.name) + ".xml")).string();
    ASSERT_TRUE(Deliver(row.step, path.c_str()));
    EXPECT_EQ(Lint(path), "well-formed\n");
    // normalize-space takes off the line end and tabs around the CDATA section. The typed text has
    // only single blanks inside, so nothing else in it changes.
    EXPECT_EQ(XPath(path, "normalize-space(" + std::string(row.observation) + ")"),
              "Revisión é € £ & < \" ' ]]> hecha");
}

INSTANTIATE_TEST_SUITE_P(Files, IctXmlTexts, ::testing::ValuesIn(kIctXmlTexts),
                         [](const auto& info) { return std::string(info.param.name); });

struct MatchCase {
    const char* name;
    // Numbers of analog entries at each point. The worst point of the first branch has no column,
    // because the test gives it the count of the best one.
    int inAnalog, outAnalog, best0Analog, best1Analog, worst1Analog;
    bool matches;
};
std::ostream& operator<<(std::ostream& os, const MatchCase& c) { return os << c.name; }
// Each failing row breaks one rule: the output shorter than the input, one point of the second
// branch shorter than the first branch, and equal counts that are all 0. The row with 2 at the
// headend and 3 at the branches passes, as those two are not compared with each other.
const MatchCase kMatchCases[] = {
    {"AllEqual", 2, 2, 2, 2, 2, true},
    {"OutputShort", 2, 1, 2, 2, 2, false},
    {"SecondBranchWorstShort", 2, 2, 2, 2, 1, false},
    {"BranchesNeedNotEqualTheHeadend", 2, 2, 3, 3, 3, true},
    {"NothingAtAll", 0, 0, 0, 0, 0, false},
};
class IctLoggersMatching : public ::testing::TestWithParam<MatchCase> {};
TEST_P(IctLoggersMatching, ComparesTheCountsOfEachPoint) {
    const MatchCase& c = GetParam();
    CIctReportData data;
    data.HeadendInput().tvAnalog.count = c.inAnalog;
    data.HeadendOutput().tvAnalog.count = c.outAnalog;
    data.BranchBest(0).tvAnalog.count = c.best0Analog;
    data.BranchWorst(0).tvAnalog.count = c.best0Analog;
    data.BranchBest(1).tvAnalog.count = c.best1Analog;
    data.BranchWorst(1).tvAnalog.count = c.worst1Analog;
    // Two branches are asked for, so the counts of the second one take part; with 1 its short
    // worst table would go unnoticed.
    EXPECT_EQ(IctLoggersMatch(data, CIctReportData::kStepTerrestrial, 2), c.matches);
}
INSTANTIATE_TEST_SUITE_P(Cases, IctLoggersMatching, ::testing::ValuesIn(kMatchCases),
                         [](const auto& info) { return std::string(info.param.name); });

std::string ReadFile(const std::string& path) {
    // Binary mode, so that CR LF and LF can be told apart on any platform.
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST_F(IctXmlFiles, DeliveryCopiesWithCrLfAndRemovesBothWorkFiles) {
    ASSERT_TRUE(WriteIctWorkFile(IctWorkFilePath(CIctReportData::kStepTerrestrial), "<a>\n\t<b/>\n</a>\n"));
    // Both files are written but only the terrestrial one is delivered; taking one step removes
    // the other step's file too.
    ASSERT_TRUE(WriteIctWorkFile(IctWorkFilePath(CIctReportData::kStepSatellite), "<s/>\n"));
    const std::string chosen = (m_folder / "out.xml").string();
    ASSERT_TRUE(Deliver(CIctReportData::kStepTerrestrial, chosen.c_str()));
    EXPECT_EQ(ReadFile(chosen), "<a>\r\n\t<b/>\r\n</a>\r\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder / kIctTerrestrialXml));
    EXPECT_FALSE(std::filesystem::exists(m_folder / kIctSatelliteXml));
}

// Work folder and chosen folder named with characters Windows-1252 lacks: the report is written
// there and the work files are gone.
TEST_F(IctXmlFiles, DeliveryIntoFoldersNamedInAnyLanguageWritesThere) {
    const std::filesystem::path documents = m_folder / "Документы";
    const std::filesystem::path chosenFolder = m_folder / "Ж 文档";
    ASSERT_TRUE(std::filesystem::create_directory(documents));
    ASSERT_TRUE(std::filesystem::create_directory(chosenFolder));
    // AfxPathFromOs turns the system's UTF-8 name into the program's own path form, and AfxOsPath
    // below turns it back. A plain copy of the bytes would not do for names outside windows-1252.
    m_loggers.m_app.m_strDocumentsFolder = AfxPathFromOs(documents.string());
    const CString work = IctWorkFilePath(CIctReportData::kStepTerrestrial);
    ASSERT_TRUE(WriteIctWorkFile(work, "<a>\n</a>\n"));
    EXPECT_TRUE(std::filesystem::exists(AfxOsPath(work)));
    const std::string chosen = (chosenFolder / "Έκθεση.xml").string();
    ASSERT_TRUE(Deliver(CIctReportData::kStepTerrestrial, AfxPathFromOs(chosen)));
    EXPECT_EQ(ReadFile(chosen), "<a>\r\n</a>\r\n");
    EXPECT_TRUE(std::filesystem::is_empty(documents)) << "work files removed";
}

TEST_F(IctXmlFiles, FailedDeliveryLeavesTheOldFileAsItWas) {
    const std::string chosen = (m_folder / "kept.xml").string();
    { std::ofstream(chosen, std::ios::binary) << "old report\r\n"; }
    ::chmod(chosen.c_str(), 0444);
    ASSERT_TRUE(WriteIctWorkFile(IctWorkFilePath(CIctReportData::kStepTerrestrial), "<a/>\n"));
    // The work file itself can be read, so TakeIctXml succeeds and removes it; the failure comes
    // afterwards, from saving over the read-only file.
    EXPECT_FALSE(Deliver(CIctReportData::kStepTerrestrial, chosen.c_str()));
    EXPECT_EQ(ReadFile(chosen), "old report\r\n");
    EXPECT_FALSE(std::filesystem::exists(m_folder / kIctTerrestrialXml)) << "work files go whatever happens";

    // A missing work file: nothing is written.
    const std::string other = (m_folder / "other.xml").string();
    // The delivery above has cleared the work folder, so TakeIctXml finds no path, makes no new
    // folder and returns FALSE before any save.
    EXPECT_FALSE(Deliver(CIctReportData::kStepSatellite, other.c_str()));
    EXPECT_FALSE(std::filesystem::exists(other));
}

// The work files never show among the user's documents: they lie in a folder of this run's own,
// which goes with them.
TEST_F(IctXmlFiles, WorkFilesLieInAPrivateFolderThatGoesWithThem) {
    const CString work = IctWorkFilePath(CIctReportData::kStepSatellite);
    ASSERT_FALSE(work.IsEmpty());
    const std::filesystem::path folder = std::filesystem::path(AfxOsPath(work)).parent_path();
    EXPECT_NE(folder, m_folder);
    ASSERT_TRUE(WriteIctWorkFile(work, "<s/>\n"));
    // The word struct is needed because the function stat has the same name and would hide the
    // type.
    struct stat info {};
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    // The mask takes off the bits for the file type and leaves the permissions: the owner has full
    // access and nobody else has any.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(std::filesystem::exists(m_folder / kIctSatelliteXml));
    const std::string chosen = (m_folder / "sat.xml").string();
    ASSERT_TRUE(Deliver(CIctReportData::kStepSatellite, chosen.c_str()));
    EXPECT_EQ(ReadFile(chosen), "<s/>\r\n");
    // The folder can go only once it is empty, so this also shows that the work file was removed
    // before it.
    EXPECT_FALSE(std::filesystem::exists(folder));
}

}  // namespace
