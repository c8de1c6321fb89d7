// The spectrum view's exports: the save box and its name rules, the text file byte for byte
// against a golden file made by Python from the formulas, the hold column by kind, failed
// writes that keep the old file, and the workbook as openpyxl and xmllint read it.
#include <gtest/gtest.h>

#include <clocale>
#include <deque>
#include <fstream>
#include <iterator>
#include <string>

#include "channels/broadcast/installer_template.h"
#include "platform/ui/file_dialog.h"
#include "testing/file_size_limit.h"
#include "testing/pdf_probe.h"
#include "testing/scripted_messagebox.h"
#include "testing/scripted_save_box.h"
#include "views/spectrum/spectrum_test_records.h"

namespace {

constexpr char kPython[] = "/usr/bin/python3";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

bool HasPythonModule(const char* module) {
    return std::system((std::string(kPython) + " -c 'import " + module + "' >/dev/null 2>&1").c_str()) == 0;
}

class SpectrumExportTest : public SpectrumViewTest {
protected:
    void Answer(std::deque<SaveBoxAnswer> answers) { m_saveBox.Answer(m_folder, std::move(answers)); }
    void Export() { m_view->OnCmdMsg(ID_SPECTRUM_EXPORT, CN_COMMAND, nullptr, nullptr); }
    // Kind 16 as the golden file has it: template installer, no hold trace.
    CProgramViewSpettro* OpenKind16(BYTE hold = 0) {
        SpectrumBlock block;
        block.live = {38, 217, 0};
        block.hold = hold;
        block.holdTrace = std::vector<WORD>(320, 128);
        if (!Open(16, block)) return nullptr;
        CStringArray installer;
        for (const char* line : kInstallerTemplate) installer.Add(line);
        m_view->GetRecord()->SetCaption(1234, "KV2", installer, "ACME", "N", "FW1");
        return m_view;
    }

    CScriptedMessageBox m_boxes;
    CScriptedSaveBox m_saveBox;
};

// The golden text of OpenKind16, from the formulas: f(i) = 100 - 5 * 10 + (i + 1) * 100 / 320,
// L(s) = 80 - 600 / 10 + (s - 38) * 600 / 179 / 10. Python then compares the file with it and
// reads the rows back with the csv module.
const char kGoldenKind16[] = R"PY(
import csv, io, sys
live = [38, 217, 0] + [0] * 317
rows = ''.join('%5.3f\t%3.1f\t---\r\n' % (100 - 5 * 10 + (i + 1) * 100 / 320,
                                          80 - 600 / 10 + (live[i] - 38) * 600 / 179 / 10) for i in range(320))
head = ('NAME: SPEC 3\r\nKV2  -  FW1  -  SERIAL N.: 1234\r\nINSTALLER: NO INFORMATION\r\n'
        'CUSTOMER: ACME\r\nNOTES: N\r\n\r\nFrequency [MHz]:\tLive Value [dBuV]\tHold Value [dBuV]\r\n')
data = open(sys.argv[1], 'rb').read()
if data != (head + rows).encode('cp1252'):
    print('differs'); sys.exit(1)
table = list(csv.reader(io.StringIO(data.decode('cp1252'), newline=''), dialect='excel-tab'))[7:]
print(len(table), set(len(r) for r in table), end='')
)PY";

TEST_F(SpectrumExportTest, Kind16TextMatchesTheGoldenFileInAnyLocale) {
    ASSERT_NE(OpenKind16(), nullptr);
    Answer({{"scan", 2}});
    Export();
    const std::string path = File("scan.txt");
    const std::string bytes = ReadFile(path);
    EXPECT_TRUE(m_boxes.Texts().empty());
    EXPECT_NE(bytes.find("\r\nINSTALLER: NO INFORMATION\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("\r\n50.625\t80.0\t---\r\n"), std::string::npos);   // row i = 1
    EXPECT_EQ(bytes.substr(bytes.size() - 19), "\r\n150.000\t7.3\t---\r\n"); // row i = 319
    WriteFile(File("golden.py"), kGoldenKind16);
    EXPECT_EQ(ShellOutput(std::string(kPython) + " '" + File("golden.py") + "' '" + path + "'"), "320 {3}");

    // A desktop with a decimal comma writes the same bytes.
    if (std::setlocale(LC_ALL, "de_DE.utf8")) {
        Answer({{"comma.txt", 2}});
        Export();
        std::setlocale(LC_ALL, "C");
        EXPECT_EQ(ReadFile(File("comma.txt")), bytes);
    }
}

struct HoldCase {
    const char* name;
    BYTE type;
    BYTE hold;       // kinds 16, 38, 39
    BYTE kelvoKind;  // kind 20: 3 ingress, 4 zoom
    bool exported;
};

class HoldColumn : public SpectrumExportTest, public testing::WithParamInterface<HoldCase> {};

TEST_P(HoldColumn, FollowsTheKind) {
    const HoldCase& c = GetParam();
    SpectrumBlock block;
    block.live = std::vector<WORD>(640, 40);
    block.holdTrace = std::vector<WORD>(640, 40);
    block.hold = c.hold;
    ASSERT_NE(Open(c.type, block, c.kelvoKind), nullptr);
    for (int i : {0, m_view->GetScale().Samples() - 1}) {
        const CString hold = c.type == 20   ? m_view->FormatSpettroKelvoRow(i, 3)
                             : c.type == 16 ? m_view->FormatSpettroRow(i, 3)
                             : c.type == 38 ? m_view->FormatSpettroZV38Row(i, 3)
                                            : m_view->FormatSpettroZV32YRow(i, 3);
        EXPECT_EQ(hold == "---", !c.exported) << c.name << " " << i << " " << hold.GetString();
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, HoldColumn,
                         testing::Values(HoldCase{"kind16_none", 16, 0, 4, false}, HoldCase{"kind16_flag", 16, 1, 4, true},
                                         HoldCase{"kind38_byte1", 38, 1, 4, false},
                                         HoldCase{"kind38_byte2", 38, 2, 4, true},
                                         HoldCase{"kind39_byte1", 39, 1, 4, false},
                                         HoldCase{"kind39_byte2", 39, 2, 4, true},
                                         HoldCase{"kind20_zoom", 20, 0, 4, false},
                                         HoldCase{"kind20_ingress", 20, 0, 3, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpectrumExportTest, Kind20TitlesNameTheChosenUnit) {
    SpectrumBlock block;
    block.start = 5;
    block.stop = 65;
    block.live = std::vector<WORD>(120, 107);
    block.holdTrace = std::vector<WORD>(120, 0);
    ASSERT_NE(Open(20, block, 3), nullptr);
    m_view->levelUnit = 2;
    ApplyLevelUnit(*dynamic_cast<CChannel_Spettro_Kelvo*>(m_view->GetRecord()), 2);
    Answer({{"ingress", 2}});
    Export();
    const std::string bytes = ReadFile(File("ingress.txt"));
    EXPECT_NE(bytes.find("\r\n\r\nFrequency [MHz]:\tLive Value [dBm]\tHold Value [dBm]\r\n"), std::string::npos);
    // Range 1200 (scale 3) under 80 - 107 dBm: code 107 reads -27.0, code 0 -147.0.
    // f(0) = 5 + 1 * 60 / 120.
    EXPECT_NE(bytes.find("\r\n5.500\t-27.0\t-147.0\r\n"), std::string::npos) << bytes.substr(0, 400);
    EXPECT_EQ(bytes.substr(0, 79), "NAME: SPEC 3\r\nNAME SPEC 3  -  INSTRUMENT MODEL   - INSTRUMENT SERIAL N.:    0\r\n");
}

// ---- The save box -------------------------------------------------------------------------------

TEST_F(SpectrumExportTest, SaveBoxNamesAndTheOverwriteQuestion) {
    ASSERT_NE(OpenKind16(), nullptr);
    Answer({{"data.TXT", 2}, {"plain", 3}});
    Export();
    Export();
    ASSERT_EQ(m_saveBox.m_filters.size(), 2u);
    EXPECT_EQ(m_saveBox.m_filters[0], "Excel Files (*.xlsx)|*.xlsx|Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    EXPECT_EQ(m_saveBox.m_flags, 0x80C04u);
    EXPECT_EQ(m_saveBox.m_initialNames[0], "");
    EXPECT_EQ(m_saveBox.m_initialNames[1], File("data.TXT.txt").c_str());
    EXPECT_EQ(ReadFile(File("data.TXT.txt")).substr(0, 14), "NAME: SPEC 3\r\n");
    EXPECT_EQ(ReadFile(File("plain")).substr(0, 14), "NAME: SPEC 3\r\n");

    // No at the question shows the box again; Cancel then leaves the old file.
    WriteFile(File("old.txt"), "old");
    m_boxes.Answer(IDNO);
    Answer({{"old.txt", 2}, {""}});
    Export();
    EXPECT_EQ(m_saveBox.m_filters.size(), 4u);
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"The selected file already exist. Do you want to overwrite it?"}));
    EXPECT_EQ(ReadFile(File("old.txt")), "old");
    m_boxes.Answer(IDYES);
    Answer({{"old.txt", 2}});
    Export();
    EXPECT_EQ(ReadFile(File("old.txt")).substr(0, 14), "NAME: SPEC 3\r\n");
}

TEST_F(SpectrumExportTest, FailedTextKeepsTheOldFile) {
    ASSERT_NE(OpenKind16(), nullptr);
    WriteFile(File("full.txt"), "old");
    m_boxes.Answer(IDYES);
    Answer({{"full.txt", 2}});
    {
        const FileSizeLimit limit(1000);
        Export();
    }
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"The selected file already exist. Do you want to overwrite it?",
                                                      "Error exporting file!"}));
    EXPECT_EQ(ReadFile(File("full.txt")), "old");
    m_boxes.Clear();
    Answer({{"missing/x.txt", 2}});
    Export();
    EXPECT_EQ(m_boxes.Texts(), (std::vector<CString>{"Error exporting file!"}));
}

// ---- Workbook -----------------------------------------------------------------------------------

// What openpyxl reads: the info rows, the header row's cells, bold and borders, row h + 2.
const char kReadWorkbook[] = R"PY(
import sys, openpyxl
ws = openpyxl.load_workbook(sys.argv[1]).worksheets[0]
h = int(sys.argv[2])
info = [ws.cell(r, 1).value for r in range(1, h - 1)]
head = [ws.cell(h, c) for c in (1, 2, 3)]
a, b, c = (ws.cell(h + 2, k) for k in (1, 2, 3))
print(info)
print([x.value for x in head], all(x.font.b for x in head), head[0].alignment.horizontal, head[0].border.left.style)
print(repr(a.value), a.number_format, repr(b.value), b.number_format, repr(c.value), a.border.bottom.style, a.alignment.horizontal)
print(ws.max_row, ws.column_dimensions['A'].width > 0, ws.cell(h - 1, 1).value)
)PY";

TEST_F(SpectrumExportTest, WorkbookCellsAndChart) {
    if (!HasPythonModule("openpyxl")) GTEST_SKIP() << "python3-openpyxl is missing";
    for (BYTE hold : {BYTE{0}, BYTE{1}}) {
        SCOPED_TRACE(hold);
        ASSERT_NE(OpenKind16(hold), nullptr);
        CSpectrumRecord* record = m_view->GetRecord();
        const int count = record->GetInfoLineCount();
        std::string lines = "[";
        int more = 0;
        do {
            CString line;
            more = record->GetInfoLine(line);
            lines += std::string(lines.size() > 1 ? ", " : "") + (line.IsEmpty() ? "None" : "'" + std::string(line) + "'");
        } while (more);
        lines += "]";
        const std::string name = hold ? "hold" : "scan";
        Answer({{name, 1}});
        Export();
        EXPECT_TRUE(m_boxes.Texts().empty());
        const std::string path = File(name + ".xlsx");
        WriteFile(File("read.py"), kReadWorkbook);
        const int h = count + 2;
        const std::string seen =
            ShellOutput(std::string(kPython) + " '" + File("read.py") + "' '" + path + "' " + std::to_string(h));
        EXPECT_EQ(seen, lines + "\n['Frequency [MHz]', 'Live Value [dBuV]', 'Hold Value [dBuV]'] True center thin\n"
                                "50.625 0.000 80 0.0 " +  // hold code 128: 20 + 90 * 60 / 179
                            std::string(hold ? "50.2" : "'---'") + " thin center\n" + std::to_string(h + 320) +
                            " True None\n");

        const std::string chart = File(name + "-chart1.xml");
        ShellOutput("unzip -p '" + path + "' xl/charts/chart1.xml > '" + chart + "'");
        const auto xpath = [&](const std::string& query) {
            std::string out = ShellOutput("xmllint --xpath '" + query + "' '" + chart + "' 2>&1");
            while (!out.empty() && out.back() == '\n') out.pop_back();
            return out;
        };
        EXPECT_EQ(xpath("count(//*[local-name()=\"lineChart\"])"), "1");
        EXPECT_EQ(xpath("count(//*[local-name()=\"lineChart\"]/*[local-name()=\"ser\"])"), hold ? "2" : "1");
        EXPECT_EQ(xpath("string((//*[local-name()=\"cat\"]//*[local-name()=\"f\"])[1])"),
                  "Sheet1!$A$" + std::to_string(h + 1) + ":$A$" + std::to_string(h + 320));
        EXPECT_EQ(xpath("string((//*[local-name()=\"val\"]//*[local-name()=\"f\"])[last()])"),
                  std::string("Sheet1!$") + (hold ? "C" : "B") + "$" + std::to_string(h + 1) + ":$" + (hold ? "C" : "B") +
                      "$" + std::to_string(h + 320));
        const std::string titles = xpath("//*[local-name()=\"title\"]//*[local-name()=\"t\"]/text()");
        EXPECT_EQ(titles, "Spectrum Chart\nFrequency [MHz]\nLevel [dBuV]");
        m_frame->DestroyWindow();
        m_frame = nullptr;
        AfxProcessEvents();
        delete m_doc;
        m_doc = nullptr;
    }
}

// The chart's anchor as the drawing part holds it: the from and to cells (column, offset, row,
// offset; offsets in EMU). A chart frame's own place and size stay 0: the anchor alone places it.
const char kReadChartAnchor[] = R"PY(
import re, sys, zipfile
xml = zipfile.ZipFile(sys.argv[1]).read('xl/drawings/drawing1.xml').decode()
def cell(tag):
    part = re.search('<xdr:%s>(.*?)</xdr:%s>' % (tag, tag), xml).group(1)
    return ' '.join(re.search('<xdr:%s>(\\d+)</xdr:%s>' % (k, k), part).group(1) for k in ('col', 'colOff', 'row', 'rowOff'))
print(xml.count('<xdr:twoCellAnchor'), cell('from'), cell('to'), end='')
)PY";

// The chart stands at 300, 50 pt and measures 350 x 250 pt. The library places it in whole
// pixels (96 dpi: 4/3 pixel a point, 9525 EMU a pixel, 12700 a point) from cell A1 over the
// sheet's columns and rows: a column w characters wide takes trunc(7 w + 0.5) + 5 pixels (the
// digit width and padding of Calibri 11), an unset one 64; a row 20 (15 pt).
TEST_F(SpectrumExportTest, WorkbookChartStandsAt300By50PointsAndMeasures350By250) {
    ASSERT_NE(OpenKind16(), nullptr);
    Answer({{"scan", 1}});
    Export();
    ASSERT_TRUE(m_boxes.Texts().empty()) << testing::PrintToString(m_boxes.Texts());
    WriteFile(File("anchor.py"), kReadChartAnchor);
    const std::string seen = ShellOutput(std::string(kPython) + " '" + File("anchor.py") + "' '" + File("scan.xlsx") + "'");

    // Columns A-C are as wide as their longest text + 1: "Frequency [MHz]" 16, "Live Value
    // [dBuV]" and "Hold Value [dBuV]" 18 characters: 117, 131 and 131 pixels, 379 together.
    // Left edge: 300 pt = 400 px, 21 px (200025 EMU) into column D (3).
    // Width: 350 pt = 466.67 px; the right edge 866.67 px lies 487.67 px past D's start,
    // 7 columns of 64 on: 39.67 px (377825 EMU) into column K (10).
    // Top: 50 pt = 66.67 px, set as 67 px: 7 px (66675 EMU) into row 4 (3).
    // Height: 250 pt = 333.33 px; the bottom edge 400.33 px: 0.33 px (3175 EMU) into row 21 (20).
    EXPECT_EQ(seen, "1 3 200025 3 66675 10 377825 20 3175");
}

TEST_F(SpectrumExportTest, WorkbookFailureShowsTheLibraryTextThenTheExportError) {
    ASSERT_NE(OpenKind16(), nullptr);
    Answer({{"missing/scan", 1}});
    Export();
    ASSERT_EQ(m_boxes.Texts().size(), 2u);
    EXPECT_EQ(m_boxes.Texts()[1], "Error during file export function!");
    EXPECT_NE(m_boxes.Texts()[0].Find("xlsx"), -1) << m_boxes.Texts()[0].GetString();
}

}  // namespace
