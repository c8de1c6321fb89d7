// The loggers' cells without an instrument: the clean-up of a cell, the kind masks of every model
// line, and a golden table of the first serial branch's 50-byte records with their cell texts
// (the bytes written by hand from the record layout), also under a decimal-comma locale.
#include <gtest/gtest.h>

#include <locale.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "instruments/fixedframe/logger_cells.h"
#include "instruments/fixedframe/models.h"

namespace {

using namespace fixedframe;

// ---- Clean-up ------------------------------------------------------------------------------------

struct StripCase {
    const char* name;
    // A shorter list is filled with zeros up to 15 bytes by the test, so a case spells out byte 14
    // only when it wants a neighbour that is not zero.
    std::vector<unsigned char> field;  // 15 bytes: the cell and the byte after it
    bool micro;
    std::string expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StripCase. Without it a failing case would be printed as raw object bytes.
void PrintTo(const StripCase& c, std::ostream* os) { *os << c.name; }

class CellCleanUpTest : public ::testing::TestWithParam<StripCase> {};

// Runs one clean-up in place on a private copy of the case's bytes, then checks three things: the
// text that remains, the zeros behind it, and the byte after the cell.
TEST_P(CellCleanUpTest, RemovesWhatIsNotPrintableWithinTheField) {
    const StripCase& c = GetParam();
    std::vector<unsigned char> field = c.field;
    // The clean-up may touch all 14 bytes of the cell and the last check reads byte 14, so the
    // buffer must hold 15 bytes even when the case lists four.
    field.resize(15, 0);
    char* cell = reinterpret_cast<char*>(field.data());
    if (c.micro)
        CleanCellText(cell);
    else
        StripNonPrintable14(cell);
    // The length is bounded by 14 because a cell filled to its last byte has no terminating zero.
    EXPECT_EQ(std::string(cell, strnlen(cell, 14)), c.expected);
    // Also covers what stood behind an early zero: for {'A', 0, 0x01, 'B'} the text is "A", so
    // bytes 1 to 13 must all be zero, and the 0x01 and the 'B' have to be gone.
    for (size_t i = c.expected.size(); i < 14; ++i) EXPECT_EQ(field[i], 0) << "byte " << i;
    // The case that lists all 15 bytes puts 'Z' here. Its cell loses the 0x01 at byte 13, and a
    // shift to the left that ran one byte too far would pull the 'Z' in.
    EXPECT_EQ(field[14], c.field.size() > 14 ? c.field[14] : 0) << "the byte after the field is left alone";
}

// In Windows-1252 the codes 0x81, 0x8D and 0x9D have no character, while 0xE9 is an accented e and
// 0xB5 the micro sign. In the expected texts a \x escape takes in every hexadecimal digit that
// follows it. "\xE9x" and "1\xB5V" work because x and V are not such digits; a text going on with
// a digit or a letter from a to f would need the literal split.
const StripCase kStripCases[] = {
    {"OneControlCharacter", {'A', 'B', 0x01, 'C'}, false, "ABC"},
    {"TwoAdjacentControlCharacters", {'A', 0x01, 0x02, 'B'}, false, "AB"},
    {"UnassignedCodesGoAccentedLettersStay", {0x81, 0xE9, 0x8D, 'x', 0x9D}, false, "\xE9x"},
    {"MicroSignStaysOnUsb", {'1', 0xB5, 'V'}, false, "1\xB5V"},
    {"MicroSignBecomesUOnTheSerialBranch", {'1', 0xB5, 'V', 0x02}, true, "1uV"},
    {"StopsAtTheFirstZero", {'A', 0, 0x01, 'B'}, false, "A"},
    {"NeverPullsInTheNextCell",
     {'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', 'a', 'b', 'c', 0x01, 'Z'},
     false,
     "1234567890abc"},
};
// The lambda turns the case name into the test's name, so names must be unique within the table
// and made of letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cells, CellCleanUpTest, ::testing::ValuesIn(kStripCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Kind masks -------------------------------------------------------------------------------------

struct MaskCase {
    const char* name;
    // Makes a new object at each call, which the caller owns.
    std::function<CInstrument_X_7*()> make;
    const char* kind;
    DWORD mask;
};

void PrintTo(const MaskCase& c, std::ostream* os) { *os << c.name << " \"" << c.kind << "\""; }

// Gives a factory for one instrument class, which must derive from CInstrument_X_7 for the pointer
// to convert. The table stores the factory and not an object, so no instrument is built until its
// own test runs.
template <class Class>
std::function<CInstrument_X_7*()> Of() {
    return [] { return new Class; };
}

class KindMaskTest : public ::testing::TestWithParam<MaskCase> {};

// Asks the object for the mask through a base pointer, so the answer has to follow from the class
// that the factory built and not from the pointer's type.
TEST_P(KindMaskTest, TheModelLineChoosesTheColumns) {
    const MaskCase& c = GetParam();
    // The object is deleted through the base pointer, which relies on CInstrument_X_7 having a
    // virtual destructor.
    std::unique_ptr<CInstrument_X_7> instrument(c.make());
    char field[14] = {};
    // Copies without the terminator and at most 14 bytes, as in a real cell. A shorter kind is
    // ended by the zeros already in the field, while one of 14 characters would have no end mark.
    std::memcpy(field, c.kind, std::min(std::strlen(c.kind), sizeof field));
    EXPECT_EQ(instrument->GetMeasureKindMask(field), c.mask);
}

// Blanks around a kind do not matter ("  COFDM  " is found), but upper and lower case do. A kind
// that a line does not know still gets a mask, the line's default: "cofdm" gives 0xFFFFF on
// CInstrument_K_7 and 0xFDEFB on CInstrument_X_7. The same name can be known to one line and not
// to another, as "RADIO" is to these two, so a new case needs its mask worked out for its own
// class.
const MaskCase kMaskCases[] = {
    {"K7Padded", Of<CInstrument_K_7>(), "  COFDM  ", 0x9F9CF},
    {"K7LowerCase", Of<CInstrument_K_7>(), "cofdm", 0xFFFFF},
    {"K7Radio", Of<CInstrument_K_7>(), "RADIO", 0x80F},
    {"Kelvo7InheritsK7", Of<CInstrument_KELVO7>(), "QAM", 0x9F8CF},
    {"X7LowerCase", Of<CInstrument_X_7>(), "cofdm", 0xFDEFB},
    {"X7Cofdm", Of<CInstrument_X_7>(), "COFDM", 0x87BFF},
    {"X7FmRadio", Of<CInstrument_X_7>(), "FM RADIO", 0xA3B},
    {"X7RadioAloneIsNoName", Of<CInstrument_X_7>(), "RADIO", 0xFDEFB},
    {"X7RInheritsX7", Of<CInstrument_X_7R>(), "AN.TV", 0x3B7F},
    {"X7_8pskS2", Of<CInstrument_X7_8PSK>(), "8PSK S2", 0xFDEFB},
    {"X7_8pskAnalogS1", Of<CInstrument_X7_8PSK>(), "AN.S S1", 0xF3B},
    {"W7OtherKind", Of<CInstrument_W_7>(), "QAM", 0xBF9CF},
    {"W7Radio", Of<CInstrument_W_7>(), "RADIO", 0x80F},
    {"W8AnalogTv", Of<CInstrument_W_8>(), "AN.TV", 0x390F},
    {"XW7Qam", Of<CInstrument_XW_7>(), "QAM", 0x9B8CF},
    {"XW7PlusQpsk", Of<CInstrument_XW7>(), "QPSK", 0xBDEFB},
    {"ZV32KDefault", Of<CInstrument_ZV32K>(), "DAB", 0xFFFFF},
    {"Zv32yT2", Of<CInstrument_ZV32Y>(), "COFDM T2", 0xBF9CF},
    {"Zv32yVsbUnknown", Of<CInstrument_ZV32Y>(), "VSB", 0xFFFFF},
    {"Zv32yAnalogTvDotUnknown", Of<CInstrument_ZV32Y>(), "AN.TV.", 0xFFFFF},
    {"Zv32yUsaVsb", Of<CInstrument_ZV32Y_USA>(), "8VSB", 0x9F8CF},
    {"Zv32yUsaNoQpskS2", Of<CInstrument_ZV32Y_USA>(), "QPSK S2", 0xFFFFF},
    {"Zv32yHkDtmb", Of<CInstrument_ZV32Y_HK>(), "DTMB", 0xBF9CF},
    {"TruvalonChinaDtmb", Of<CInstrument_TRUVALON_CHINA>(), "DTMB", 0xBF9CF},
    {"TruvalonHkVsb", Of<CInstrument_TRUVALON_HK>(), "VSB", 0x9F8CF},
    {"SerialBranchAnalogTvDot", Of<CInstrument_BOLK_JVReu>(), "AN.TV.   ", 0x390F},
    {"SerialBranchDescendant", Of<CInstrument_W7_DRUSKA>(), "QPSK S2", 0xBDEFB},
    {"Kelvo5Docsis", Of<CInstrument_KELVO5>(), "DOCSIS", 0x9F8CF},
    {"Kelvo1Secam", Of<CInstrument_KELVO1>(), "SECAM", 0x390F},
};
INSTANTIATE_TEST_SUITE_P(Lines, KindMaskTest, ::testing::ValuesIn(kMaskCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Records and their cells ----------------------------------------------------------------------

// A 50-byte record written field by field (little-endian).
class RecordBytes {
public:
    // The array is zeroed by its initializer before this body runs, so a field that a case does
    // not set reads as 0.
    explicit RecordBytes(BYTE kind) { m_bytes[0] = kind; }
    // Returns the object so that calls can be chained, and a later write replaces an earlier one:
    // DvbT2().Byte(36, 0x40) drops the 0x20 set by DvbT2(). The index is not checked and must stay
    // below 50.
    RecordBytes& Byte(size_t at, BYTE value) {
        m_bytes[at] = value;
        return *this;
    }
    // Takes an int so that negative levels and codes up to 0xFFFF can both be written. The value
    // -2000 is 0xF830 in 16 bits and is stored as 0x30, 0xF8.
    RecordBytes& Word(size_t at, int value) {
        m_bytes[at] = static_cast<BYTE>(value);
        m_bytes[at + 1] = static_cast<BYTE>(value >> 8);
        return *this;
    }
    // Writes the low 32 bits, lowest byte first: 12000000 is 0x00B71B00 and is stored as 0x00,
    // 0x1B, 0xB7, 0x00.
    RecordBytes& Long(size_t at, unsigned long value) {
        for (size_t i = 0; i < 4; ++i) m_bytes[at + i] = static_cast<BYTE>(value >> (8 * i));
        return *this;
    }
    // Copies no terminator, so a text may fill its field completely. A longer one would run into
    // the next field, so a label takes at most 3 characters and a name at most 8.
    RecordBytes& Chars(size_t at, const char* text) {
        std::memcpy(m_bytes.data() + at, text, std::strlen(text));
        return *this;
    }
    // Decodes afresh at each call, so every caller gets a record of its own to change.
    FfLoggerRecord Decoded() const { return DecodeLoggerRecord(std::span<const BYTE, kLoggerRecordSize>(m_bytes)); }

private:
    std::array<BYTE, kLoggerRecordSize> m_bytes{};
};

// Most values have bytes that differ from each other, so a swapped order or a wrong offset shows
// up. The level is negative to prove that the sign survives the decoding.
TEST(LoggerRecord, FieldsAreLittleEndianAtTheirOffsets) {
    const FfLoggerRecord r = RecordBytes(21)
                                 .Chars(1, "E21")
                                 .Long(4, 0x01020304)
                                 .Word(8, 0x0506)
                                 .Byte(10, 0x27)
                                 .Word(12, 474)
                                 .Chars(14, "PROGRAMM")
                                 .Word(22, -2000)
                                 .Word(24, 301)
                                 .Word(26, 0x2305)
                                 .Word(28, 0xFFFF)
                                 .Word(30, 0x4321)
                                 .Byte(36, 0x12)
                                 .Byte(37, 0x34)
                                 .Byte(39, 130)
                                 .Byte(41, 0x80)
                                 .Byte(43, 1)
                                 .Byte(45, 1)
                                 .Byte(47, 1)
                                 .Byte(49, 2)
                                 .Decoded();
    EXPECT_EQ(r.kind, 21);
    // Label and name fill their arrays with no terminating zero, so the string must be built with
    // an explicit length.
    EXPECT_EQ(std::string(r.label, 3), "E21");
    EXPECT_EQ(r.fraction, 0x01020304u);
    EXPECT_EQ(r.symbolRate, 0x0506);
    EXPECT_EQ(r.lnbDiseqc, 0x27);
    EXPECT_EQ(r.frequencyMHz, 474);
    EXPECT_EQ(std::string(r.name, 8), "PROGRAMM");
    EXPECT_EQ(r.level, -2000);
    EXPECT_EQ(r.cn, 301);
    EXPECT_EQ(r.berBefore, 0x2305);
    EXPECT_EQ(r.berAfter, 0xFFFF);
    // The word 0x4321 at offset 30 splits into 0x21, the low byte, and 0x43, the high one.
    EXPECT_EQ(r.Byte30(), 0x21);
    EXPECT_EQ(r.Byte31(), 0x43);
    EXPECT_EQ(r.byte36, 0x12);
    EXPECT_EQ(r.byte37, 0x34);
    EXPECT_EQ(r.verdict, 130);
    EXPECT_EQ(r.byte41, 0x80);
    EXPECT_EQ(r.byte43 + r.byte45 + r.byte47, 3);
    EXPECT_EQ(r.byte49, 2);
}

struct LoggerCellsGroupCase {
    BYTE kind;
    int group;  // -1: none
};

// The kinds are mostly the first and last of each group's range, where a shifted limit would show.
// Kind 35 belongs to group 2 although its neighbours 34 and 36 have no group.
TEST(LoggerRecord, KindsFallIntoTheirGroups) {
    const LoggerCellsGroupCase cases[] = {{0, 0},  {1, 5},  {2, 0},  {4, 0},  {5, 1},  {11, 1}, {12, 1}, {16, 1}, {17, 7},
                               {18, 7}, {19, 2}, {24, 2}, {25, 3}, {30, 3}, {31, 4}, {33, 4}, {34, -1}, {35, 2},
                               {36, -1}, {200, -1}};
    for (const LoggerCellsGroupCase& c : cases) {
        const std::optional<FfMeasureGroup> group = GetMeasureGroup(c.kind);
        // No group becomes -1 because 0 is a real group, AnalogTv. The kind is cast to int since a
        // BYTE would be streamed as a character.
        EXPECT_EQ(group ? static_cast<int>(*group) : -1, c.group) << "kind " << int(c.kind);
    }
}

// Each result is the C/N less a reference, in tenths of dB. For 64QAM 2/3 the reference is 190, so
// 250 gives 60, or 6.0 dB. A C/N below its reference gives a negative margin and not an empty one:
// 100 less 104 is -4. Kind 19 is in the Cofdm group but has no reference under its own number; the
// COFDM references are looked up under kind 24.
TEST(NoiseMargin, ReferencesOfTheKindsAndOfCofdm) {
    EXPECT_EQ(GetNoiseMargin(250, 24, 1, 2), 60) << "COFDM 64QAM 2/3";
    EXPECT_EQ(GetNoiseMargin(300, 9, 0, 0), 20);
    EXPECT_EQ(GetNoiseMargin(300, 12, 0, 0), 146);
    EXPECT_EQ(GetNoiseMargin(300, 18, 0, 0), 60);
    EXPECT_EQ(GetNoiseMargin(100, 24, 4, 0), -4) << "QPSK 7/8";
    EXPECT_FALSE(GetNoiseMargin(300, 24, 5, 0)) << "no sixth DVB-T code rate";
    EXPECT_FALSE(GetNoiseMargin(300, 24, 0, 3)) << "no 256QAM in DVB-T";
    EXPECT_FALSE(GetNoiseMargin(300, 19, 0, 0)) << "no reference of its own";
    // The code rate numbers differ from those of DVB-T: 2/3 is 2 here but 1 above. The reference
    // differs too, 134 against 190, so the same C/N of 250 leaves 116.
    EXPECT_EQ(GetNoiseMarginT2(250, 2, 2), 116) << "64QAM 2/3";
    EXPECT_EQ(GetNoiseMarginT2(250, 5, 3), 25) << "256QAM 5/6";
    EXPECT_FALSE(GetNoiseMarginT2(250, 6, 0));
    EXPECT_FALSE(GetNoiseMarginT2(250, 0, 4));
}

struct LoggerCellCase {
    const char* name;
    // Kept as bytes and not as a decoded record, so every case also passes through
    // DecodeLoggerRecord.
    RecordBytes record;
    // The same bytes can read differently by model. Kind 35 is DVB-T2 on models 60 and 74, with
    // its codes in the high four bits, but DVB-T on 52, with the low bits used. A C/N of 39.0 dB
    // for kind 5 is shown in full on model 82 and as ">36dB" on 52.
    int model;
    BYTE row;
    int cell;
    // The whole cell with its trailing blanks, which are part of what is compared.
    const char* text;
};

void PrintTo(const LoggerCellCase& c, std::ostream* os) { *os << c.name << " cell " << c.cell; }

// The C/N is in tenths of dB. For this kind 301 is shown as "30.1dB", 452 passes the limit and
// becomes ">40dB", and 0 counts as not measured.
RecordBytes Qam9(int cn) { return RecordBytes(9).Word(24, cn); }
// COFDM 64QAM, code rates 2/3 (high priority) and 1/2; C/N 25.0 dB.
RecordBytes Cofdm() { return RecordBytes(19).Byte(36, 0x02).Byte(37, 0x01).Word(24, 250); }
// DVB-T2 (kind 35 on models 60 and 74): 64QAM and 2/3 in the high four bits.
RecordBytes DvbT2() { return RecordBytes(35).Byte(36, 0x20).Byte(37, 0x20).Word(24, 250).Word(30, 1); }
// Bytes 12-13 hold the local oscillator in MHz and the fraction holds 12000000 x 100 Hz = 1200
// MHz. The frequency cell expects the difference, 5150 - 1200 = 3950.0, whereas the Ku band case
// with an oscillator of 9750 expects the sum, 10950.0. Byte 10 feeds two cells, the LNB text and
// the DiSEqC letter.
RecordBytes Satellite() { return RecordBytes(25).Word(12, 5150).Long(4, 12000000).Byte(10, 0x41); }

// Most cases set only the fields that their cell reads. For the terrestrial frequency, 474 MHz and
// 2500 x 100 Hz = 0.25 MHz make "474.25 ". For the QPSK C/N, 12.3 dB is an amplitude ratio of
// 24.3%, and the cell expects the next whole number, 25%. Codes outside a table must give dashes,
// and cells that do not apply to a kind give blanks or an empty text. The locale test below runs
// through this same table, so a new case is checked there as well.
const LoggerCellCase kLoggerCellCases[] = {
    {"RowNumber", RecordBytes(1), 52, 7, 0, "  7"},
    {"RadioMode", RecordBytes(1), 52, 1, 1, "RADIO    "},
    {"AnalogTvMode", RecordBytes(3), 52, 1, 1, "AN.TV.   "},
    {"VsbMode", RecordBytes(17), 52, 1, 1, "8VSB     "},
    {"Label", RecordBytes(1).Chars(1, "E21"), 52, 1, 2, "E21"},
    {"TerrestrialFrequency", RecordBytes(19).Word(12, 474).Long(4, 2500), 52, 1, 3, "474.25 "},
    {"Name", RecordBytes(1).Chars(14, "TVE 1"), 52, 1, 5, "TVE 1   "},
    {"QamAbove40", Qam9(452), 52, 1, 12, ">40dB"},
    {"Qam30", Qam9(301), 52, 1, 12, "30.1dB"},
    {"QamNotMeasured", Qam9(0), 52, 1, 12, "---- "},
    {"QamLimit40OnModel82", RecordBytes(5).Word(24, 390), 82, 1, 12, "39.0dB"},
    {"QamLimit36", RecordBytes(5).Word(24, 390), 52, 1, 12, ">36dB"},
    {"Kind18TakesKind17sLimit", RecordBytes(18).Word(24, 400), 52, 1, 12, ">36dB"},
    {"Kind12IsQam", RecordBytes(12), 52, 1, 6, "16 QAM A"},
    {"Kind17Is8Vsb", RecordBytes(17), 52, 1, 6, "8VSB   "},
    {"QamSymbolRate", RecordBytes(9).Word(8, 6900), 52, 1, 7, "6.900 MS/s "},
    {"CofdmMargin", Cofdm(), 52, 1, 16, " 6 dB"},
    {"CofdmMarginAboveRange", Cofdm().Word(24, 2000), 52, 1, 16, ">17 dB"},
    {"CofdmConstellation", Cofdm(), 52, 1, 6, "64QAM  "},
    {"CofdmCodeRates", Cofdm(), 52, 1, 17, "2/3 1/2"},
    {"CofdmCn", Cofdm(), 52, 1, 12, "25.0dB"},
    {"CofdmBandwidth", Cofdm().Byte(8, 0x82), 52, 1, 7, "8 MHz "},
    {"CofdmFftDvbH", Cofdm().Byte(36, 0x92), 52, 1, 8, "8K  DVB-H"},
    {"CofdmGuardAndHierarchy", Cofdm().Word(30, 0x2100), 52, 1, 13, "1/8      "},
    {"CofdmHierarchy", Cofdm().Word(30, 0x2100), 52, 1, 20, "a=1"},
    {"CofdmNotMeasuredOnModel77", Cofdm().Byte(47, 1), 77, 1, 6, "       "},
    {"CofdmNotMeasured", Cofdm().Byte(47, 1), 52, 1, 6, "----   "},
    {"DvbT2Margin", DvbT2(), 60, 1, 16, "11 dB"},
    {"DvbT2Mode", DvbT2(), 60, 1, 1, "COFDM T2 "},
    {"DvbT2Constellation", DvbT2(), 74, 1, 6, "64QAM  "},
    {"DvbT2CodeRate", DvbT2(), 60, 1, 17, "2/3    "},
    {"DvbT2Fft", DvbT2(), 60, 1, 8, "8K  DVB-T2"},
    {"Kind35ElsewhereIsDvbT", DvbT2().Byte(36, 0x22).Byte(37, 0x21), 52, 1, 16, " 6 dB"},
    {"DvbT2MarginOutsideItsTable", DvbT2().Byte(36, 0x40), 60, 1, 16, "---- "},
    {"BerBefore", Qam9(300).Word(26, 0x2305), 52, 1, 14, "3x10-4"},
    {"BerBeforeBelowTheScale", Qam9(300).Word(26, 0x0C0C), 52, 1, 14, " <10-9"},
    {"BerBeforeNoValue", Qam9(300).Word(26, 0xFFFF), 52, 1, 14, " <10-9"},
    {"BerBeforeNotMeasured", Qam9(300).Byte(43, 1), 52, 1, 14, "----  "},
    {"BerBeforeNotMeasuredOnModel76", Qam9(300).Byte(43, 1), 76, 1, 14, "      "},
    {"BerAfterNegative", Qam9(300).Word(28, 0xFFFF), 52, 1, 15, "1x10-2"},
    {"BerAfterCofdmScale", Cofdm().Word(28, 0x0C09), 52, 1, 15, " <10-6"},
    {"SatelliteIntermediateFrequency", Satellite(), 52, 1, 3, "3950.0 "},
    {"SatelliteLocalOscillator", Satellite(), 52, 1, 4, " 5150"},
    {"SatelliteLnb", Satellite(), 52, 1, 9, "V H"},
    {"SatelliteDiseqc", Satellite(), 52, 1, 10, "a   "},
    {"KuBandAdds", RecordBytes(25).Word(12, 9750).Long(4, 12000000), 52, 1, 3, "10950.0"},
    {"LevelLow", RecordBytes(9).Word(22, -2000), 52, 1, 11, "LOW      "},
    {"LevelHigh", RecordBytes(9).Word(22, 2000), 52, 1, 11, "HIG      "},
    {"Level", RecordBytes(9).Word(22, 654), 52, 1, 11, "65.4dBuV "},
    {"AnalogCarrierToNoise", RecordBytes(0).Word(30, 452), 52, 1, 12, "45.2dB"},
    {"AnalogCarrierToNoiseAbove", RecordBytes(0).Word(30, 2000), 52, 1, 12, ">51dB"},
    {"AnalogCarrierToNoiseNone", RecordBytes(0).Word(30, -4000), 52, 1, 12, "     "},
    {"AnalogVisionToAudio", RecordBytes(0).Word(24, 2000), 52, 1, 13, ">30.0dB  "},
    {"AudioCarrier", RecordBytes(0).Byte(8, 1), 52, 1, 8, "5.500   "},
    {"QpskSystemDss", RecordBytes(32), 52, 1, 6, "DSS    "},
    {"QpskS1", RecordBytes(31), 52, 1, 1, "QPSK S1  "},
    {"DvbS2Mode", RecordBytes(33).Word(30, 12), 52, 1, 1, "QPSK S2  "},
    {"DvbS2ModeIn16Apsk", RecordBytes(33).Word(30, 24), 52, 1, 1, "16AP S2  "},
    {"QpskCnAndPercent", RecordBytes(31).Word(24, 123), 52, 1, 12, "12.3dB 25%"},
    // -200 dB is 10^12 percent: more than an int holds (the cell keeps its first 11 characters).
    {"QpskCnFarBelowHoldsThePercentToAnInt", RecordBytes(31).Word(24, -2000), 52, 1, 12, "-200.0dB 21"},
    {"QpskFecCapped", RecordBytes(31).Word(30, 9), 52, 1, 17, "7/8"},
    {"DssFec3", RecordBytes(32).Word(30, 3), 52, 1, 17, "7/8"},
    {"DvbS2Fec", RecordBytes(33).Byte(41, 0x80).Word(30, 12), 52, 1, 17, "QPSK 2/3"},
    {"DvbS2BerBelowScale", RecordBytes(33).Word(26, 0xFFFF), 52, 1, 14, "<1x10-7"},
    {"QamVerdict", Qam9(300).Byte(39, 130), 52, 1, 19, "PASS"},
    {"QamVerdictLowBitsOnModel74", Qam9(300).Byte(39, 0x81), 74, 1, 19, "MARG"},
    // Indices that an instrument byte puts outside a table.
    {"VerdictBelow128", Qam9(300).Byte(39, 5), 52, 1, 19, "----"},
    {"LnbCode5", RecordBytes(25).Byte(10, 0xA0), 52, 1, 9, "----"},
    {"DvbS2ModeAbove37", RecordBytes(33).Word(30, 38), 52, 1, 1, "----     "},
    {"DvbS2FecAbove37", RecordBytes(33).Byte(41, 0x80).Word(30, 38), 52, 1, 17, "----"},
    {"FftOutside", DvbT2().Word(30, 9), 60, 1, 8, "---- "},
    {"GuardOutside", Cofdm().Word(30, 0x7000), 52, 1, 13, "----     "},
    {"CodeRateOutside", Cofdm().Byte(37, 0x05), 52, 1, 17, "----   "},
    {"ConstellationOutside", Cofdm().Byte(36, 0x05), 52, 1, 6, "----   "},
    {"HierarchyOutside", Cofdm().Word(30, 0x0400), 52, 1, 20, "----"},
    // Kinds without a group.
    {"Kind34Mode", RecordBytes(34), 52, 1, 1, "----     "},
    {"Kind34Row", RecordBytes(34), 52, 4, 0, "  4"},
    {"Kind36Name", RecordBytes(36).Chars(14, "X"), 52, 1, 5, "X       "},
    {"Kind36Level", RecordBytes(36).Word(22, 100), 52, 1, 11, "10.0dBuV "},
    {"Kind34Label", RecordBytes(34).Chars(1, "E21"), 52, 1, 2, "   "},
    {"Kind34Cn", RecordBytes(34).Word(24, 300), 52, 1, 12, "     "},
    {"Kind34Fec", RecordBytes(34), 52, 1, 17, ""},
    {"Cell18", Cofdm(), 52, 1, 18, ""},
    {"Cell17OutsideGroups2And4", Qam9(300), 52, 1, 17, ""},
};

class LoggerCellTest : public ::testing::TestWithParam<LoggerCellCase> {};

TEST_P(LoggerCellTest, GoldenText) {
    const LoggerCellCase& c = GetParam();
    // A local copy that is not const, because the formatter may write the margin into the record
    // it is given.
    FfLoggerRecord record = c.record.Decoded();
    EXPECT_EQ(FormatLoggerCell(c.row, c.cell, record, c.model), c.text);
}

INSTANTIATE_TEST_SUITE_P(Records, LoggerCellTest, ::testing::ValuesIn(kLoggerCellCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Formatting cell 16 has a side effect that its text does not fully show. For 64QAM 2/3 at 25.0 dB
// the cell reads " 6 dB", while the record must hold the margin in tenths, 250 - 190 = 60.
TEST(LoggerCells, TheMarginGoesIntoTheRecord) {
    FfLoggerRecord record = Cofdm().Decoded();
    FormatLoggerCell(1, 16, record, 52);
    EXPECT_EQ(record.margin, 60);
}

TEST(LoggerCells, NumbersKeepTheirDecimalPointUnderADecimalCommaLocale) {
    // A null result means that the locale is not installed and nothing was changed, so skipping
    // here leaves nothing to restore.
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    char probe[16];
    // Formats a number with the C library while the locale is set. If this gave "1.5", the locale
    // would not be in force and matching texts would prove nothing.
    std::snprintf(probe, sizeof probe, "%.1f", 1.5);
    // The texts are gathered first and compared only after the locale is back to "C". The setting
    // belongs to the whole process, so it should not reach the checks below or the tests that run
    // later.
    std::vector<std::string> texts;
    for (const LoggerCellCase& c : kLoggerCellCases) {
        FfLoggerRecord record = c.record.Decoded();
        texts.push_back(FormatLoggerCell(c.row, c.cell, record, c.model));
    }
    setlocale(LC_NUMERIC, "C");
    EXPECT_STREQ(probe, "1,5");  // the locale was in force
    // One text was added per case in table order, so index i names the same case in both.
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], kLoggerCellCases[i].text) << kLoggerCellCases[i].name;
}

}  // namespace
