// A KELVO5 measurement table as the meter gives it (its KELVO1 property record and its rows read
// through the fake instrument, model 48) exported as text, compared byte for byte with a file
// written by hand: preamble, title line, rows, the DOCSIS section and the upstream section.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "channels/measure/channel_bin_kelvo5.h"
#include "channels/measure/measure_test_support.h"
#include "platform/base/test_support.h"
#include "platform/ui/qt_support.h"
#include "views/plans/program_view.h"

namespace {

// The 144-byte header block of the KELVO1 property record as the meter sends it: plan 10,
// 21 °C, data file "MEAS-A" (serial 0x80000001), status 0 and registration 0, upstream channel 1
// 64QAM at 30 MHz and 5.12 MS/s, channels 2 to 4 without modulation, transmit levels 43.0, 44.5,
// 0.0 and 51.2 dBuV, 7 lost packets, 12 ms latency.
const char kHeaderBlock[] =
    "000a00000000000015000000000000000000000000004d4541532d4100000000"  // bytes 0-31
    "0000000000000000010000800000000000000000000000000000000000000000"  // bytes 32-63
    "000000000000000000000300ffffffffffff0000307500003075000030750000"  // bytes 64-95
    "307500000014001400140014ae01bd0100000002000000000000000000000700"  // bytes 96-127
    "00000c00000000000000000000000000";  // bytes 128-143

// Three rows of quantities 0 to 3, 11 (level) and 12 (MER); the second is a DOCSIS row, the
// third only begins with the word.
std::vector<MeasureRow> Rows() {
    constexpr DWORD kMask = 0x180F;
    return {MakeRow({{0, "001"}, {1, "DIGITAL"}, {2, "C21"}, {3, "474.00"}, {11, "45.0 dBuV"}, {12, "32.5 dB"}}, kMask),
            MakeRow({{0, "002"}, {1, " DOCSIS "}, {2, "C22"}, {3, "482.00"}, {11, "<20 dBuV"}, {12, "--"}}, kMask),
            MakeRow({{0, "003"}, {1, "DOCSIS 3"}, {2, "C23"}, {3, "490.00"}, {11, "60.5 dBuV"}, {12, "38.0 dB"}}, kMask)};
}

std::string Kelvo5ExportReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class Kelvo5ExportTest : public MeasureTableTest {};

TEST_F(Kelvo5ExportTest, TableReadFromTheMeterGivesTheGoldenFile) {
    AfxEnsureGuiApplication();  // the export shows its progress window
    instrument.m_nModelCode = 48;
    app.m_nModelCode = 48;
    instrument.SetReadData("ReadBinPropertyAlt1", 2, HexBytes(kHeaderBlock));
    Bytes rows;
    for (const MeasureRow& row : Rows()) rows.insert(rows.end(), row.bytes.begin(), row.bytes.end());
    instrument.SetReadData("ReadBlock2Items", 2, rows);

    auto* propriety = new CPropriety_Bin_KELVO1;
    propriety->SetFileNumber(2);
    ASSERT_EQ(propriety->ReadFromInstrument(), 1);
    CChannel_Bin_KELVO5 table(propriety);
    table.m_nModelCode = 48;
    table.SetCapacity(3);
    table.SetCount(3);
    ASSERT_EQ(table.ReadRowsFromInstrument(), 1);
    table.SetCaption(305, "KELVO", CStringArray(), "C", "N", "");

    // The conversion of instrument files exports through a view of its own, without a bar.
    const basetest::TempFolder folder;
    const std::filesystem::path path = std::filesystem::path(folder.Path()) / "kelvo5.txt";
    CProgramView view;
    ASSERT_EQ(view.ExportToText(path.c_str(), &table, 48), 1);
    const std::filesystem::path golden =
        std::filesystem::path(KAVLO_PACKAGING_DIR).parent_path() / "app" / "testdata" / "kelvo5_table_export.txt";
    EXPECT_EQ(Kelvo5ExportReadFile(path), Kelvo5ExportReadFile(golden));
}

}  // namespace
