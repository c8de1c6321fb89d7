// Logger records to text rows: masks, single cells from single records, the row passes over
// golden files whose rows were worked out apart from this code (testdata/logger_golden.py), short
// files, the progress window and the numeric locale.
#include "instruments/lengthframed/logger_decode.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "instruments/lengthframed/instrument_zv38.h"
#include "plan/app_state.h"
#include "platform/base/byte_order.h"
#include "platform/ui/progress_dlg.h"

namespace {

// A row is 21 cells of 14 bytes, 294 in all, then two bytes the decoder's cells don't cover, so
// that the 32-bit mask sits at 296 and ends the row at 300. The KOJ row works the same way: 23 ×
// 14 = 322, mask at 324, end at 328. Dump and the tests find the mask from the row's end, so the
// sizes here must match the decoder's stride exactly.
constexpr size_t kRowSize = 300;
constexpr size_t kKojRowSize = 328;
// Two bytes more than kLoggerCellTextBytes. The decoder fills 12 and leaves the last two to
// whoever supplies the buffer, so a zeroed buffer gives a terminated cell even when the text takes
// all 12.
constexpr size_t kCellSize = 14;

// Binary mode keeps bytes such as 0x0D and 0x0A as they are; a translation would shift the fixed
// record offsets. A file that can't be opened gives an empty vector, not an exception.
std::vector<BYTE> ReadFile(const std::string& name) {
    std::ifstream in(std::string(KAVLO_LENGTHFRAMED_TESTDATA) + "/" + name, std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), {});
}

std::string ReadText(const std::string& name) {
    std::ifstream in(std::string(KAVLO_LENGTHFRAMED_TESTDATA) + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The rows as the golden dumps write them: number, mask, each cell's text up to its NUL.
std::string Dump(const std::vector<BYTE>& rows, size_t rowSize, int cells, WORD count) {
    std::string out;
    for (WORD i = 0; i < count; ++i) {
        const BYTE* row = rows.data() + i * rowSize;
        char head[32];
        // The mask is read from the last four bytes of the row, so one function serves both the
        // 300-byte and the 328-byte layout. The row number printed is the loop's own, counted from
        // 1; the decoder's number appears separately as cell 0.
        std::snprintf(head, sizeof head, "%3d %08X|", i + 1, LoadLE32(row + rowSize - 4));  // the mask ends the row
        out += head;
        for (int k = 0; k < cells; ++k) {
            const char* cell = reinterpret_cast<const char*>(row + k * kCellSize);
            // The length is bounded because a 12-byte text carries no NUL of its own. In a buffer
            // prefilled with 0xEE such a cell would run on into bytes 12 and 13, so the golden
            // comparisons start from zeroed rows.
            out.append(cell, strnlen(cell, kCellSize));
            out += '|';
        }
        out += '\n';
    }
    return out;
}

// A 63-byte record with the fields a case sets.
struct RecordBytes {
    // Zero-filled, so a field that a case doesn't set reads as 0 and takes the first entry of its
    // table.
    std::array<BYTE, kLoggerRecordSize> b{};
    RecordBytes& Code(BYTE code) { return b[0] = code, *this; }
    // The cast wraps negative values to two's complement: -2000 is stored as 0xF830 and comes back
    // as -2000 through the signed level and ratio fields. The comma form returns the builder
    // itself, which lets the calls be chained.
    RecordBytes& Word(size_t at, int value) { return StoreLE16(&b[at], static_cast<WORD>(value)), *this; }
    RecordBytes& Long(size_t at, DWORD value) { return StoreLE32(&b[at], value), *this; }
    RecordBytes& Byte(size_t at, BYTE value) { return b[at] = value, *this; }
};

// The header is 48 zero bytes and the records follow without gaps, so record i starts at 48 + 63 ×
// (i − 1). This is the layout with a single set; the KOJ layout with its gap comes from a golden
// file.
std::vector<BYTE> LoggerFile(std::initializer_list<RecordBytes> records) {
    std::vector<BYTE> file(kLoggerHeaderSize);
    for (const RecordBytes& r : records) file.insert(file.end(), r.b.begin(), r.b.end());
    return file;
}

LoggerMeasurement Measure(const RecordBytes& r) {
    LoggerMeasurement m;
    // The temporary file lives until the end of this statement, long enough for the span that
    // views it. The measurement holds its fields by value and may be returned afterwards. A failed
    // decode is reported but doesn't stop the case, which then goes on with a default measurement.
    EXPECT_TRUE(DecodeLoggerMeasurement(LoggerFile({r}), 0, 1, 1, m));
    return m;
}

// Takes one record through the same two steps as a row pass, decoding and then formatting, but
// without the column mask. This lets a case look at a cell that the mask of its kind would blank.
// The kind comes from the record's own standard byte.
std::string Cell(const RecordBytes& r, int cell, int model) {
    const LoggerMeasurement m = Measure(r);
    char text[kCellSize] = {};
    FormatLoggerCell(1, cell, m, LoggerMeasureKind(m.standard), model, text);
    return std::string(text, strnlen(text, kCellSize));
}

// ---- Masks ----------------------------------------------------------------------------------

struct MaskCase {
    const char* name;
    bool koj;
    DWORD mask;
};
// Lets a failing case print its name, with a KOJ mark because the same kind name occurs in both
// mask tables.
std::ostream& operator<<(std::ostream& os, const MaskCase& c) {
    return os << '"' << c.name << '"' << (c.koj ? " KOJ" : "");
}

class LoggerMasks : public ::testing::TestWithParam<MaskCase> {};

TEST_P(LoggerMasks, TrimmedNameSelectsTheColumns) {
    const MaskCase& c = GetParam();
    EXPECT_EQ(c.koj ? KojLoggerKindMask(c.name) : LoggerKindMask(c.name), c.mask);
}

// Bit k of a mask stands for cell k. Names are trimmed and then compared exactly, case included:
// "qam", "16AP S2" and the empty name have no row and get 0xFFFFF, cells 0 to 19. In the KOJ table
// a name without a row gets 0x60180D, which is 0x20080D with cells 12 and 22 added.
INSTANTIATE_TEST_SUITE_P(
    Names, LoggerMasks,
    ::testing::Values(MaskCase{" QAM ", false, 0x9F8EF}, MaskCase{"qam", false, 0xFFFFF},
                      MaskCase{"AN.TV.   ", false, 0x8392F}, MaskCase{"AN.TV", false, 0x8392F},
                      MaskCase{"RADIO", false, 0x82F}, MaskCase{"COFDM T2 ", false, 0xBF9EF},
                      MaskCase{"\tAN.S S1", false, 0xE3B}, MaskCase{"8PSK S2  ", false, 0xBDEFB},
                      MaskCase{"ISDBT", false, 0xBFFEF}, MaskCase{"16AP S2", false, 0xFFFFF},
                      MaskCase{"", false, 0xFFFFF}, MaskCase{"DAB", true, 0x20080D},
                      MaskCase{"AN.TV.   ", true, 0x20080D}, MaskCase{"QAM", true, 0x60180D},
                      MaskCase{"COFDM", true, 0x60180D}));

// The same answers must come through the instrument's members, which need neither a file nor a
// model code for this.
TEST(LoggerMasks, TheFamilyObjectAnswersTheSameMasks) {
    CInstrument_ZV38 instrument;
    EXPECT_EQ(instrument.GetMeasureKindMask(" QAM "), 0x9F8EFu);
    EXPECT_EQ(instrument.GetKojMeasureKindMask("DAB"), 0x20080Du);
}

// ---- Cells from single records ------------------------------------------------------------------

struct CellCase {
    // One input and one exact output: the record, the cell number, the model code and the full
    // text. Trailing blanks count, because the texts are padded to a fixed width for some cells.
    const char* name;
    RecordBytes record;
    int cell;
    int model;
    const char* text;
};
std::ostream& operator<<(std::ostream& os, const CellCase& c) { return os << c.name; }

// Short start of a builder chain for the table below, which needs a standard code first in every
// case.
RecordBytes Code(BYTE code) { return RecordBytes().Code(code); }

// The cases sit on the edges of the tables and ranges. A ratio of 360 tenths reaches the 36 dB
// ceiling of code 7 and shows ">36dB", while 359 shows "35.9dB". An intermediate frequency of
// 11000000 × 100 Hz is 1100 MHz: with an oscillator at 5150 MHz the C band case subtracts, 5150 −
// 1100 = 4050.0, and the Ku band case adds, 9750 + 1200 = 10950.0.
class LoggerCells : public ::testing::TestWithParam<CellCase> {};

// The model code chooses between texts for the same byte. DVB-S2 mode index 13 reads "QPSK 3/4" on
// model 63, "QPSK 5/6" on 55 and "QPSK 4/5" on 103, since the three tables start at 6, 5 and 0.
// Most indexes past a table show dashes, but the DVB-S rate takes the last entry instead: index 7
// gives "6/7" on model 55.
TEST_P(LoggerCells, ShowTheirText) {
    const CellCase& c = GetParam();
    EXPECT_EQ(Cell(c.record, c.cell, c.model), c.text);
}

// Offsets: 5 frequency, 9 symbol rate or index, 11 LNB, 13 LO, 27 level, 29 M, 31 aBER, 33 bBER,
// 35 mode index, 36 nibbles, 41 constellation, 42 code rate, 46/48/50/52 flags A-D, 54 verdict.
INSTANTIATE_TEST_SUITE_P(
    Records, LoggerCells,
    ::testing::Values(
        CellCase{"Qam64AtItsCeiling", Code(7).Word(29, 360), 12, 55, ">36dB"},
        CellCase{"Qam64BelowItsCeiling", Code(7).Word(29, 359), 12, 55, "35.9dB"},
        CellCase{"Qam64OnAModelWithTheHigherCeiling", Code(7).Word(29, 360), 12, 59, "36.0dB"},
        CellCase{"Qam128Ceiling", Code(8).Word(29, 380), 12, 55, ">38dB"},
        CellCase{"QamNotMeasured", Code(7), 12, 55, "---- "},
        CellCase{"DvbS2NameOnG1", Code(33).Byte(35, 13), 1, 63, "QPSK S2  "},
        CellCase{"DvbS2NameKeptWithFlagC", Code(33).Byte(35, 30).Byte(50, 1), 1, 63, "QPSK S2  "},
        CellCase{"DvbS2ModulationShortened", Code(33).Byte(35, 30), 1, 63, "32AP S2  "},
        CellCase{"DvbS2ModulationPastTheTable", Code(33).Byte(35, 38), 1, 63, "----     "},
        CellCase{"DvbS2RateOnG1", Code(33).Byte(35, 13), 17, 63, "QPSK 3/4"},
        CellCase{"DvbS2RateOnOthers", Code(33).Byte(35, 13), 17, 55, "QPSK 5/6"},
        CellCase{"DvbS2RateOnG2", Code(33).Byte(35, 13), 17, 103, "QPSK 4/5"},
        CellCase{"DvbS2LowIndexOnG1IsEmpty", Code(33).Byte(35, 5), 17, 63, "   "},
        CellCase{"DvbS2RatePastTheTable", Code(33).Byte(35, 36), 17, 55, "----"},
        CellCase{"DvbSHighIndexTakesTheLastRate", Code(31).Byte(35, 7), 17, 55, "6/7"},
        CellCase{"DvbSHighIndexOnG1OutsideG3", Code(31).Byte(35, 7), 17, 63, "7/8"},
        CellCase{"DssIndex3TakesTheLastRate", Code(32).Byte(35, 3), 17, 59, "6/7"},
        CellCase{"AberFloorCofdm", Code(20).Word(31, 0xFFFF), 14, 55, " <10-8"},
        CellCase{"AberFloorQam", Code(7).Word(31, 0xFFFF), 14, 55, " <10-9"},
        CellCase{"AberFloorDvbS2", Code(33).Word(31, 0xFFFF), 14, 55, "<1x10-7"},
        CellCase{"AberPacked", Code(7).Word(31, 0x0205), 14, 55, "2x10-5"},
        CellCase{"AberLeadingDigitOfTheValue", Code(7).Word(31, 0xFA07), 14, 55, "2x10-5"},
        CellCase{"AberTwoDigitExponentIsTheFloor", Code(7).Word(31, 0x0C0C), 14, 55, " <10-9"},
        CellCase{"AberTwoDigitExponentCofdm", Code(20).Word(31, 0x0C0C), 14, 55, " <10-8"},
        CellCase{"AberExponentNine", Code(7).Word(31, 0x0109), 14, 55, "1x10-9"},
        CellCase{"AberNotAvailable", Code(7).Word(31, 0x0205).Byte(48, 1), 14, 55, "----  "},
        CellCase{"BberNegativeIsTenToMinusTwo", Code(20).Word(33, 0x8001), 15, 55, "1x10-2"},
        CellCase{"BberFloorCofdm", Code(20).Word(33, 0x0107), 15, 55, " <10-6"},
        CellCase{"CBandDownConversion", Code(25).Long(5, 11000000).Word(13, 5150), 3, 55, "4050.0 "},
        CellCase{"KuBandSum", Code(31).Long(5, 12000000).Word(13, 9750), 3, 55, "10950.0"},
        CellCase{"TerrestrialFrequency", Code(7).Long(5, 3060000), 3, 55, "306.00 "},
        CellCase{"LevelTooLow", Code(7).Word(27, -2000), 11, 55, "TOO LOW  "},
        CellCase{"LevelTooHigh", Code(7).Word(27, 2000), 11, 55, "TOO HIGH "},
        CellCase{"LevelWithUnit", Code(7).Word(27, -15), 11, 55, "-1.5dBuV "},
        CellCase{"QpskMerAndEvm", Code(31).Word(29, 100), 12, 55, "10.0dB 31%"},
        CellCase{"QpskHugeEvmIsCut", Code(31).Word(29, -2000), 12, 55, "-200.0dB 214"},
        CellCase{"QpskMerAboveRange", Code(31).Word(29, 250), 12, 55, ">25dB     "},
        CellCase{"IsdbtInterleavingMode2", Code(37).Byte(41, 0x10).Byte(35, 3), 8, 55, "8    "},
        CellCase{"IsdbtInterleavingPastTheTable", Code(37).Byte(41, 0x10).Byte(35, 5), 8, 55, "---- "},
        CellCase{"IsdbtModeAndGuard", Code(37).Byte(41, 0x20).Byte(36, 0x30), 13, 55, "3   1/32 "},
        CellCase{"VerdictPastTheTable", Code(7).Byte(54, 7), 19, 55, "----"},
        CellCase{"Verdict", Code(7).Byte(54, 1), 19, 55, "MARG"},
        CellCase{"VerdictNotAvailable", Code(7).Byte(54, 2).Byte(50, 1), 19, 55, "----"},
        CellCase{"LnbSupplyPastTheTable", Code(25).Byte(11, 0xC0), 9, 55, "----"},
        CellCase{"DiseqcPastTheTable", Code(25).Byte(11, 0x05), 10, 55, "----"},
        CellCase{"SoundCarrierPastTheTable", Code(0).Byte(9, 5), 8, 55, "---- "},
        CellCase{"SoundCarrierAm", Code(4).Byte(9, 3), 8, 55, "6.500 AM"},
        CellCase{"LayerPastTheTable", Code(37).Byte(10, 3), 10, 55, "----  "},
        CellCase{"CofdmGuardPastTheTable", Code(20).Byte(36, 0x70), 13, 55, "----     "},
        CellCase{"CofdmRatesLowThenHigh", Code(20).Byte(42, 0x41), 17, 55, "2/3 7/8"},
        CellCase{"CofdmRatePastTheTable", Code(20).Byte(42, 0x05), 17, 55, "----   "},
        CellCase{"FftPastTheTable", Code(35).Byte(35, 6), 8, 55, "---- "},
        CellCase{"DtmbConstellationPastTheTable", Code(36).Byte(41, 0x86), 6, 55, "----     "},
        CellCase{"HierarchyPastTheTable", Code(20).Byte(36, 0x04), 20, 55, "----"},
        CellCase{"StandardCodeWithoutKind", Code(40), 1, 55, "----     "},
        CellCase{"StandardCodeWithoutKindHasNoChannel", Code(40).Byte(1, 'A'), 2, 55, ""},
        CellCase{"T2MarginFromTheHighNibbles", Code(35).Byte(41, 0x20).Byte(42, 0x20).Word(29, 200), 16, 55,
                 "6.6 dB"},
        CellCase{"CofdmMarginAboveRange", Code(20).Byte(41, 0x02).Byte(42, 0x01).Word(29, 2000), 16, 59,
                 ">23 dB"},
        CellCase{"CofdmMarginPastTheTable", Code(20).Byte(41, 0x03).Word(29, 300), 16, 55, "----  "},
        CellCase{"DtmbMarginPastTheTable", Code(36).Byte(42, 0x04).Word(29, 300), 16, 55, "----  "},
        CellCase{"QpskMarginWithTheNewerOffsets", Code(33).Byte(35, 7).Word(29, 100), 16, 59, "11.7 dB"},
        CellCase{"QpskMarginWithTheOlderOffsets", Code(31).Byte(35, 7).Word(29, 100), 16, 59, "9.7 dB"},
        CellCase{"RowNumber", Code(7), 0, 55, "  1"},
        CellCase{"AlwaysEmptyCell", Code(7), 18, 55, ""}));

TEST(LoggerCells, OnlyTheFirstTwelveBytesAreWritten) {
    char text[kCellSize];
    // The filler shows which bytes were written. A ratio of -2000 makes a text longer than the
    // cell, so it is cut after 12 bytes without a NUL, and the two fillers behind it must survive.
    std::memset(text, 'x', sizeof text);
    const LoggerMeasurement m = Measure(Code(31).Word(29, -2000));
    FormatLoggerCell(1, 12, m, kKindQpsk, 55, text);
    EXPECT_EQ(std::string(text, 12), "-200.0dB 214");
    EXPECT_EQ(text[12], 'x');
    EXPECT_EQ(text[13], 'x');
    // Cell 18 has no text. Its 12 bytes must still be cleared, or a reused row buffer would keep
    // what it held before.
    std::memset(text, 'x', sizeof text);
    FormatLoggerCell(1, 18, m, kKindQpsk, 55, text);
    EXPECT_EQ(std::string(text, 12), std::string(12, '\0'));
}

TEST(LoggerCells, NonPrintableCharactersGoAndTheRestMovesLeft) {
    // In Windows-1252 the byte 0x81 has no character and 0x7F is a control code, so both go, while
    // 0xE9 is a printable letter and stays. Of the eight bytes A, B, 0xE9 and C remain, packed to
    // the left.
    char cell[kCellSize] = {'A', 0x01, 0x02, 'B', static_cast<char>(0x81), static_cast<char>(0xE9), 0x7F, 'C'};
    StripCellNonPrintable(cell);
    // The literal is split because a hex escape takes as many hex digits as follow: written in one
    // piece, the C would become part of the escape.
    EXPECT_EQ(std::string(cell, kCellSize), std::string("AB\xE9" "C") + std::string(10, '\0'));
    // A cell without any NUL checks that the scan ends at 14 bytes, and that the places freed at
    // the very end are filled too.
    char full[kCellSize];
    std::memset(full, 0x01, sizeof full);
    StripCellNonPrintable(full);
    EXPECT_EQ(std::string(full, kCellSize), std::string(kCellSize, '\0'));
}

// The margin is the value minus the required C/N, both in tenths of dB: code 9 requires 280, so
// 300 leaves 20. The 16-bit result may wrap: -32700 − 280 = -32980, which becomes 32556. Rate 5
// for code 24, rate 4 for code 36 and rate 6 for T2 are the first past their tables and give no
// margin, as does code 1, which is a radio code.
TEST(LoggerNoiseMargins, TablesAndTheirEdges) {
    EXPECT_EQ(LoggerNoiseMargin(300, 9, 0, 0), 20);
    EXPECT_EQ(LoggerNoiseMargin(300, 24, 4, 2), 65);
    EXPECT_EQ(LoggerNoiseMargin(300, 37, 0, 1), 237);  // DQPSK and QPSK share the first row
    EXPECT_EQ(LoggerNoiseMargin(300, 36, 0, 7), 147);
    EXPECT_EQ(LoggerNoiseMargin(-32700, 9, 0, 0), static_cast<int16_t>(-32700 - 280));
    EXPECT_EQ(LoggerNoiseMargin(300, 24, 5, 0), std::nullopt);
    EXPECT_EQ(LoggerNoiseMargin(300, 36, 4, 0), std::nullopt);
    EXPECT_EQ(LoggerNoiseMargin(300, 1, 0, 0), std::nullopt);
    EXPECT_EQ(LoggerNoiseMarginT2(300, 5, 3), 75);
    EXPECT_EQ(LoggerNoiseMarginT2(300, 6, 0), std::nullopt);
    EXPECT_EQ(CInstrument_ZV38::ComputeNoiseMarginT2(200, 2, 2), 66);
}

// ---- Row passes ----------------------------------------------------------------------------

class LoggerRows : public ::testing::Test {
protected:
    // Sets the model on the application state, since the row pass takes no model argument, then
    // decodes the whole golden file. The record count comes from the file size, (size − 48) / 63,
    // so records can be added to the file without a change here. The golden texts must grow with
    // them.
    std::string DecodeKinds(int model) {
        m_app.m_nModelCode = model;
        const std::vector<BYTE> file = ReadFile("logger_kinds.bin");
        const WORD count = static_cast<WORD>((file.size() - kLoggerHeaderSize) / kLoggerRecordSize);
        m_instrument.SetDataBuffer(file.data(), static_cast<WORD>(file.size()));
        // The rows must start as zeros: bytes 12 and 13 of a cell are left as they were, and Dump
        // relies on them to end a full 12-byte text.
        std::vector<BYTE> rows(count * kRowSize);
        EXPECT_EQ(m_instrument.DecodeLoggerRows(rows.data(), count), 1);
        return Dump(rows, kRowSize, kLoggerCells, count);
    }
    // Model and count are fixed because the golden file holds three records per set. The count
    // also places the later parts: set B starts at 96 + 63 × 3 = 285 and the counters at 96 + 126
    // × 3 = 474, so a wrong count would read both from the wrong bytes.
    std::string DecodeKoj(int32_t* trailer) {
        m_app.m_nModelCode = 59;
        const std::vector<BYTE> file = ReadFile("koj_logger.bin");
        m_instrument.SetDataBuffer(file.data(), static_cast<WORD>(file.size()));
        std::vector<BYTE> rows(3 * kKojRowSize);
        EXPECT_EQ(m_instrument.DecodeKojLoggerRows(rows.data(), 3, trailer), 1);
        return Dump(rows, kKojRowSize, kKojLoggerCells, 3);
    }

    // Declared ahead of the instrument, so it is constructed before it and destroyed after it.
    CAppState m_app;
    CInstrument_ZV38 m_instrument;
};

// The models take different branches: 55 belongs to none of the model groups, 59 to groups 1, 3, 4
// and 5, and 63 to groups 1 and 6.
TEST_F(LoggerRows, GoldenFileOfEveryKindOnThreeModels) {
    for (int model : {55, 59, 63})
        EXPECT_EQ(DecodeKinds(model), ReadText("logger_kinds_rows_" + std::to_string(model) + ".txt")) << model;
}

TEST_F(LoggerRows, GoldenKojFileWithBothSetsAndTheTrailer) {
    int32_t trailer[kKojTrailerValues] = {};
    const std::string rows = DecodeKoj(trailer);
    EXPECT_EQ(rows + "trailer " + std::to_string(trailer[0]) + " " + std::to_string(trailer[1]) + " " +
                  std::to_string(trailer[2]) + " " + std::to_string(trailer[3]) + "\n",
              ReadText("koj_logger_rows_59.txt"));
    // The first three values are the counters as stored, the fourth is 10 + 20. It equals the
    // third counter in this file, so a mix-up of those two would not show here.
    EXPECT_EQ(std::vector<int32_t>(trailer, trailer + 4), (std::vector<int32_t>{10, 20, 30, 30}));
}

TEST_F(LoggerRows, DecimalPointUnderADecimalCommaLocale) {
    const std::string expected55 = ReadText("logger_kinds_rows_55.txt");
    // The locale holds for the whole process. A null answer means it is not installed and was not
    // changed, so skipping leaves nothing to restore.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    char probe[16];
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    const std::string kinds = DecodeKinds(55);
    int32_t trailer[kKojTrailerValues] = {};
    const std::string koj = DecodeKoj(trailer);
    // Back to "C" before anything is compared, so that a failing comparison can't leave the comma
    // to later tests. Both decodes ran while the comma was in force, and the probe proves that it
    // was.
    setlocale(LC_NUMERIC, "C");
    EXPECT_STREQ(probe, "1,5");  // the locale was in force
    EXPECT_EQ(kinds, expected55);
    EXPECT_EQ(koj + "trailer 10 20 30 30\n", ReadText("koj_logger_rows_59.txt"));
}

// The DAB mask 0x82F has bits 0 to 3, 5 and 11. Cell 4 is outside it and gets a NUL in its first
// byte with the rest untouched; cell 11 is inside it and has its 12 bytes rewritten, a level of
// 455 giving "45.5dBuV " and three NULs.
TEST_F(LoggerRows, MaskedOutCellsHoldOnlyANul) {
    const std::vector<BYTE> file = LoggerFile({Code(34).Word(27, 455)});
    m_instrument.SetDataBuffer(file.data(), static_cast<WORD>(file.size()));
    std::vector<BYTE> rows(kRowSize, 0xEE);
    ASSERT_EQ(m_instrument.DecodeLoggerRows(rows.data(), 1), 1);
    EXPECT_EQ(LoadLE32(&rows[296]), 0x82Fu);
    EXPECT_EQ(rows[4 * kCellSize], 0);
    EXPECT_EQ(rows[4 * kCellSize + 1], 0xEE);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&rows[11 * kCellSize]), 12), std::string("45.5dBuV \0\0\0", 12));
    EXPECT_EQ(rows[11 * kCellSize + 12], 0xEE);  // bytes 12 and 13 are not the decoder's
}

TEST_F(LoggerRows, ShortFileDecodesTheRecordsItHoldsAndFails) {
    std::vector<BYTE> file = LoggerFile({Code(34).Word(27, 455), Code(1).Word(27, 500), Code(7)});
    // One byte short: record 3 covers bytes 174 to 236, and the file now ends after 235. A partly
    // present record is not decoded; its row is cleared, mask included, and the pass answers 0
    // although rows 1 and 2 are complete. The 0xEE filling proves the clearing.
    file.resize(file.size() - 1);
    m_instrument.SetDataBuffer(file.data(), static_cast<WORD>(file.size()));
    std::vector<BYTE> rows(3 * kRowSize, 0xEE);
    EXPECT_EQ(m_instrument.DecodeLoggerRows(rows.data(), 3), 0);
    const std::string dump = Dump(rows, kRowSize, kLoggerCells, 3);
    EXPECT_NE(dump.find("  1 0000082F|  1|DAB      |"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  2 0000082F|  2|RADIO    |"), std::string::npos) << dump;
    EXPECT_EQ(std::vector<BYTE>(rows.begin() + 2 * kRowSize, rows.end()), std::vector<BYTE>(kRowSize, 0));
}

TEST_F(LoggerRows, ShortKojFileWithoutItsTrailerFails) {
    std::vector<BYTE> file = ReadFile("koj_logger.bin");
    // Losing two bytes cuts into the last 16-bit counter. The trailer is then zeroed as a whole,
    // not filled with the counters still present, while the rows, which lie before it, are decoded
    // as usual.
    file.resize(file.size() - 2);
    m_instrument.SetDataBuffer(file.data(), static_cast<WORD>(file.size()));
    std::vector<BYTE> rows(3 * kKojRowSize);
    int32_t trailer[kKojTrailerValues] = {1, 1, 1, 1};
    EXPECT_EQ(m_instrument.DecodeKojLoggerRows(rows.data(), 3, trailer), 0);
    EXPECT_EQ(std::vector<int32_t>(trailer, trailer + 4), (std::vector<int32_t>(4, 0)));
    EXPECT_NE(Dump(rows, kKojRowSize, kKojLoggerCells, 3).find("  3 0060180D|  3||E40|"), std::string::npos);

    std::vector<BYTE> setBShort = ReadFile("koj_logger.bin");
    // 48 + 189 + 48 + 126 = 411 bytes: set A is complete and set B lacks its third record. A KOJ
    // row needs its record from both sets, so row 3 is cleared even though its A half is there.
    setBShort.resize(kLoggerHeaderSize + kLoggerRecordSize * 3 + kKojSetGap + kLoggerRecordSize * 2);
    m_instrument.SetDataBuffer(setBShort.data(), static_cast<WORD>(setBShort.size()));
    std::vector<BYTE> again(3 * kKojRowSize, 0xEE);
    EXPECT_EQ(m_instrument.DecodeKojLoggerRows(again.data(), 3, trailer), 0);
    EXPECT_EQ(std::vector<BYTE>(again.begin() + 2 * kKojRowSize, again.end()), std::vector<BYTE>(kKojRowSize, 0));
}

// With no buffer set, asking for one row fails and clears it. Asking for none succeeds, because no
// record is missing.
TEST_F(LoggerRows, NoFileNoRows) {
    std::vector<BYTE> rows(kRowSize, 0xEE);
    EXPECT_EQ(m_instrument.DecodeLoggerRows(rows.data(), 1), 0);
    EXPECT_EQ(rows, std::vector<BYTE>(kRowSize, 0));
    EXPECT_EQ(m_instrument.DecodeLoggerRows(rows.data(), 0), 1);
}

TEST_F(LoggerRows, HeldProgressWindowShowsTheTextAndAStepPerRow) {
    const std::vector<BYTE> file = ReadFile("logger_kinds.bin");
    m_instrument.SetDataBuffer(file.data(), static_cast<WORD>(file.size()));
    CProgressDlg window;
    window.Show("Wait while reading instrument files");
    // The instrument takes a plain pointer. The window is local to this test and goes before the
    // fixture's instrument does, so the pointer is set back to null at the end.
    m_instrument.m_pProgress = &window;
    std::vector<BYTE> rows(5 * kRowSize);
    m_instrument.DecodeLoggerRows(rows.data(), 5);
    EXPECT_EQ(window.GetOperationText(), "Reading Logger File");
    EXPECT_EQ(window.GetTotal(), 5);
    EXPECT_EQ(window.GetPosition(), 5);

    const std::vector<BYTE> koj = ReadFile("koj_logger.bin");
    m_instrument.SetDataBuffer(koj.data(), static_cast<WORD>(koj.size()));
    std::vector<BYTE> kojRows(3 * kKojRowSize);
    int32_t trailer[kKojTrailerValues] = {};
    m_instrument.DecodeKojLoggerRows(kojRows.data(), 3, trailer);
    EXPECT_EQ(window.GetOperationText(), "Reading KOJ Logger File");
    // The position is 3 and not 8: a new pass starts the window's count again instead of adding to
    // the five steps before it.
    EXPECT_EQ(window.GetPosition(), 3);
    m_instrument.m_pProgress = nullptr;
    window.Close();
}

TEST_F(LoggerRows, MembersReadTheBlockBuffer) {
    const std::vector<BYTE> file = ReadFile("koj_logger.bin");
    m_instrument.SetDataBuffer(file.data(), static_cast<WORD>(file.size()));
    LoggerMeasurement b;
    // Set 1 is B, so this is its third record, at 285 + 2 × 63 = 411.
    ASSERT_EQ(m_instrument.DecodeLoggerRecord(1, 3, 3, b), 1);
    EXPECT_EQ(b.standard, 20);
    EXPECT_EQ(b.level, 2000);
    EXPECT_EQ(b.ratio, 359);
    // Record 4 is refused and b keeps the values of record 3. The formatting at the end of the
    // test depends on this.
    EXPECT_EQ(m_instrument.DecodeLoggerRecord(1, 3, 4, b), 0);
    // Code 35 belongs to the second COFDM range, away from 19 to 24. Code 38 is the first past the
    // table.
    EXPECT_EQ(CInstrument_ZV38::GetMeasureKind(35), kKindCofdm);
    EXPECT_EQ(CInstrument_ZV38::GetMeasureKind(38), kKindNone);
    int32_t trailer[kKojTrailerValues] = {};
    EXPECT_EQ(m_instrument.ReadKojLoggerTrailer(3, trailer), 1);
    EXPECT_EQ(trailer[3], 30);
    char text[kCellSize] = {};
    m_app.m_nModelCode = 59;
    // Cell 22 is the last KOJ cell and shows the ratio of the set B record: 359 tenths become
    // "35.9dB".
    m_instrument.FormatLoggerField(3, 22, b, kKindCofdm, text);
    EXPECT_STREQ(text, "35.9dB");
}

}  // namespace
