#include "reports/logger_info.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QImage>
#include <QPixmap>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <iterator>
#include <memory>
#include <vector>

#include "platform/ui/dc.h"
#include "platform/ui/qt_bridge.h"
#include "reports/report_test_support.h"
#include "testing/gui_test_support.h"

namespace {

struct GridLine {
    std::vector<CString> cells;  // the seven columns
};

// The lines of the mixed logger, as filed for both steps, in the grid's order: TV analog, TV
// digital, satellite analog, satellite digital. The status is the headend's.
const GridLine kMixedLines[] = {
    {{"C21", "AN.TV", "72.4", "12.0", "", "", "OK"}},
    {{"C48", "COFDM", "55.3", "", "1.0E-8", "31.2", "OK"}},
    {{"S12", "QAM", "<25.0", "", "<1E-8", "36.5", "FAIL"}},
    {{"RAI 1", "AN.SAT", "61.0", "", "", "", "OK"}},
    {{"ASTRA HD", "QPSKS2", "58.8", "", "2.1x10-5", "", "OK"}},
    {{"TVE", "QPSK", "63.1", "", "----", "", "OK"}},
    {{"SKY", "8PSKS2", "57.0", "", "1.0E-7", "", "FAIL"}},
    {{"CANAL+", "QPSKS1", "66.6", "", "5.0E-6", "", "OK"}},
};
// The same lines judged on a branch.
const char* const kBranchStatus[] = {"OK", "OK", "FAIL", "OK", "OK", "FAIL", "OK", "OK"};

class LoggerInfoTest : public GuiTest {
protected:
    // The mixed logger filed as the ICT dialog files a viewed logger: both steps into the
    // headend input tables.
    void SetUp() override {
        GuiTest::SetUp();
        const BYTE logger = m_loggers.AddLogger("ROOF 1", MixedRecords());
        m_data = std::make_unique<CIctReportData>(&m_loggers.m_group);
        m_data->m_loggerCount = m_loggers.Count();
        const std::vector<BYTE> list{logger};
        ASSERT_TRUE(m_data->FillHeadendInputTables(CIctReportData::kStepTerrestrial, 1, list));
        ASSERT_TRUE(m_data->FillHeadendInputTables(CIctReportData::kStepSatellite, 1, list));
    }

    // Runs the viewer; the user looks at it, then closes it with Escape.
    INT_PTR Show(CLoggerInfo& dialog, const std::function<void(CLoggerInfo&)>& look) {
        AfxSetModalDialogHook([&](CDialog& d) {
            look(dynamic_cast<CLoggerInfo&>(d));
            AfxSendKey(&d, VK_ESCAPE);
        });
        return dialog.DoModal();
    }

    static std::vector<CString> Line(CColorGridList& grid, int row) {
        std::vector<CString> cells;
        for (int column = 0; column < CLoggerInfo::kColumns; ++column) cells.push_back(grid.GetItemText(row, column));
        return cells;
    }

    // Whether the status cell of the row is drawn with a pixel of the colour.
    static bool StatusShows(CColorGridList& grid, int row, COLORREF color) {
        int left = 0;
        for (int column = 0; column < CLoggerInfo::kColumns - 1; ++column) left += grid.GetColumnWidth(column);
        const int right = left + grid.GetColumnWidth(CLoggerInfo::kColumns - 1);
        CImageDC dc(right + 1, 20);
        DRAWITEMSTRUCT dis{};
        dis.CtlType = ODT_LISTVIEW;
        dis.itemID = static_cast<UINT>(row);
        dis.itemAction = ODA_DRAWENTIRE;
        dis.hDC = &dc;
        dis.rcItem = RECT{0, 0, right, 20};
        grid.DrawItem(&dis);
        for (int x = left + 1; x < right - 1; ++x)
            for (int y = 1; y < 19; ++y)
                if (dc.GetPixel(x, y) == color) return true;
        return false;
    }

    LoggerGroupFixture m_loggers;
    std::unique_ptr<CIctReportData> m_data;
};

TEST_F(LoggerInfoTest, AHeadendLoggerShowsEveryEntryWithItsVerdictInColour) {
    CLoggerInfo dialog(nullptr, 1, m_data->HeadendInput());
    dialog.m_strTitle = "ROOF1";
    const INT_PTR result = Show(dialog, [&](CLoggerInfo& d) {
        EXPECT_EQ(d.GetWindowText(), "ROOF1");
        CColorGridList& grid = d.m_grid;
        const char* headers[] = {"Name", "Mode", "Level or Power", "V/A", "BER", "MER", "Status"};
        const int percents[] = {13, 15, 24, 13, 13, 12, 10};
        CRect client;
        grid.GetWindowRect(&client);
        ASSERT_EQ(grid.GetColumnCount(), CLoggerInfo::kColumns);
        for (int column = 0; column < CLoggerInfo::kColumns; ++column) {
            LVCOLUMN info;
            info.mask = LVCF_TEXT;
            ASSERT_TRUE(grid.GetColumn(column, &info));
            EXPECT_EQ(info.text, headers[column]);
            EXPECT_EQ(grid.GetColumnWidth(column), percents[column] * (client.Width() - 20) / 100) << column;
        }
        ASSERT_EQ(grid.GetItemCount(), static_cast<int>(std::size(kMixedLines)));
        for (int row = 0; row < grid.GetItemCount(); ++row) {
            const GridLine& line = kMixedLines[row];
            EXPECT_EQ(Line(grid, row), line.cells) << row;
            const bool ok = line.cells[6] == "OK";
            EXPECT_TRUE(StatusShows(grid, row, ok ? RGB(0, 128, 0) : RGB(255, 0, 0))) << row;
            EXPECT_FALSE(StatusShows(grid, row, ok ? RGB(255, 0, 0) : RGB(0, 128, 0))) << row;
        }
        EXPECT_NE(grid.GetExtendedStyle() & LVS_EX_FULLROWSELECT, 0u);
        EXPECT_FALSE(d.GetDlgItem(IDOK)->IsWindowVisible());
        EXPECT_FALSE(d.GetDlgItem(IDCANCEL)->IsWindowVisible());
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_242.png").IsEmpty());
    });
    EXPECT_EQ(result, IDCANCEL);
    // At the headend no BER is read, so none is rewritten.
    EXPECT_EQ(m_data->HeadendInput().satDigital.entries[1].ber.Text(), "----");
}

TEST_F(LoggerInfoTest, ABranchLoggerIsJudgedByTheBranchLimitsAndItsBerRewritten) {
    CLoggerInfo dialog(nullptr, 0, m_data->HeadendInput());
    dialog.m_strTitle = "FLAT3";
    Show(dialog, [&](CLoggerInfo& d) {
        ASSERT_EQ(d.m_grid.GetItemCount(), static_cast<int>(std::size(kBranchStatus)));
        for (int row = 0; row < d.m_grid.GetItemCount(); ++row) {
            std::vector<CString> expected = kMixedLines[row].cells;
            expected[6] = kBranchStatus[row];
            EXPECT_EQ(Line(d.m_grid, row), expected) << row;  // the BER as filed
        }
    });
    const IctMeasureTables& t = m_data->HeadendInput();
    EXPECT_EQ(t.satDigital.entries[0].ber.Text(), "2.1E-5");
    EXPECT_EQ(t.satDigital.entries[1].ber.Text(), ">E-3");
    EXPECT_EQ(t.tvDigital.entries[1].ber.Text(), "1E-8");
}

TEST_F(LoggerInfoTest, EmptyTablesGiveAnEmptyGrid) {
    IctMeasureTables empty;
    CLoggerInfo dialog(nullptr, 1, empty);
    Show(dialog, [](CLoggerInfo& d) {
        EXPECT_EQ(d.m_grid.GetItemCount(), 0);
        EXPECT_EQ(d.m_grid.GetColumnCount(), CLoggerInfo::kColumns);
    });
}

TEST_F(LoggerInfoTest, OnlyTheEntriesInUseAreShown) {
    IctMeasureTables& t = m_data->HeadendInput();
    t.satDigital.count = 1;
    t.tvDigital.count = 0;
    CLoggerInfo dialog(nullptr, 1, t);
    Show(dialog, [](CLoggerInfo& d) {
        ASSERT_EQ(d.m_grid.GetItemCount(), 3);
        EXPECT_EQ(d.m_grid.GetItemText(0, 0), "C21");
        EXPECT_EQ(d.m_grid.GetItemText(1, 0), "RAI 1");
        EXPECT_EQ(d.m_grid.GetItemText(2, 0), "ASTRA HD");
    });
}

// How far below the cell's top its highest ink lies, the cell's frame left out; -1 for a blank cell.
int InkTop(const QImage& picture, const QRect& cell) {
    const QRect inside = cell.adjusted(2, 1, -2, -2);
    const QRgb background = picture.pixel(inside.right(), inside.center().y());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (picture.pixel(x, y) != background) return y - cell.top();
    return -1;
}

// A row is as tall as a line of the font its cells are drawn in: the dots of a "Ü" stand inside
// the row, as far above the top of a plain "U" as the font draws them.
TEST_F(LoggerInfoTest, ACapitalWithAnAccentKeepsItInItsRow) {
    std::array<IctTvAnalogEntry, 2> lines;
    lines[0].channel.Set("\xDC" "BER");  // "ÜBER" in Windows-1252
    lines[1].channel.Set("UBER");
    CLoggerInfo dialog(nullptr, 1, lines, {}, {}, {});
    Show(dialog, [](CLoggerInfo& d) {
        auto* tree = qobject_cast<QTreeWidget*>(AfxGetWidget(&d.m_grid));
        ASSERT_NE(tree, nullptr);
        ASSERT_EQ(tree->topLevelItemCount(), 2);
        const QRect accented = tree->visualRect(tree->model()->index(0, 0));
        const QRect plain = tree->visualRect(tree->model()->index(1, 0));
        const QFontMetrics metrics(tree->font());
        // The text's line, the cell's frame and a line clear of it above and below.
        EXPECT_GE(accented.height(), metrics.height() + 4);
        const int dots = metrics.boundingRect(QChar(u'U')).top() - metrics.boundingRect(QChar(u'\u00DC')).top();
        ASSERT_GT(dots, 0);
        const QImage picture = tree->viewport()->grab().toImage();
        const int accentTop = InkTop(picture, accented), plainTop = InkTop(picture, plain);
        ASSERT_GE(plainTop, 0);
        ASSERT_GE(accentTop, 0);
        // One pixel of leeway for the smoothing of the dots' edge; the frame's line and a clear
        // one above them.
        EXPECT_GE(plainTop - accentTop, dots - 1) << "the dots of the \"\u00DC\" are cut at the row's top";
        EXPECT_GE(accentTop, 2) << "the dots touch the cell's frame";
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_242_accents.png").IsEmpty());
    });
}

}  // namespace
