// Entries and texts of both standard plans: the sorted store, frequencies, the list's cells and
// report lines, the new format's setters and the conversion of a standard plan.
#include "channels/broadcast/std_plan_test_support.h"

namespace {

// An entry holds its frequency twice: bytes 4 and 5 in sixteenths of a megahertz, high byte first,
// and from byte 8 on as a double. 471.25 * 16 is exactly 7540 = 0x1D74, while 7540.8 loses its
// fraction, so 471.30 reads back as 471.25 from the raster.
TEST_F(StdPlanTest, FrequencyGoesIntoTheRasterAndTheCache) {
    auto plan = StdPlan({});
    Bytes entry(16, 0);
    EXPECT_EQ(plan->SetFrequency(entry.data(), 471.25), 1);
    EXPECT_EQ(Bytes(entry.begin() + 4, entry.begin() + 6), HexBytes("1D74"));
    EXPECT_EQ(Bytes(entry.begin() + 8, entry.end()), HexBytes("0000000000747D40"));
    // The raster truncates: 471.30 MHz is 7540.8 sixteenths.
    plan->SetFrequency(entry.data(), 471.30);
    EXPECT_EQ(Bytes(entry.begin() + 4, entry.begin() + 6), HexBytes("1D74"));
    EXPECT_EQ(plan->GetFrequency(entry.data()), 471.25) << "model 40 reads the raster";
}

TEST_F(StdPlanTest, CachedValuesCountOnlyForTheirModelsOnceAFileCarriedThem) {
    auto plan = StdPlan({{"E21", 471.30}});
    EXPECT_EQ(plan->GetFrequencyAt(0), 471.25);
    // Two conditions must both hold before the double is used: a model that reads it, such as 12,
    // and a file that carried it. Changing the model of a plan built in memory meets just the
    // first, so the raster value 471.25 still comes back.
    plan->m_nModelCode = 12;
    EXPECT_EQ(plan->GetFrequencyAt(0), 471.25) << "a new record has no stored doubles";
    UseModel(12);
    CChannel_ter_std loaded;
    Load(loaded, Store(*plan));
    EXPECT_EQ(loaded.GetFrequencyAt(0), 471.30);
    double out = 0.0;
    EXPECT_EQ(loaded.GetFrequencyAt(0, out), 471.30);
    EXPECT_EQ(out, 471.30);
    // The assignment yields out itself, so the call gets the variable by reference after its reset
    // to -1.0. That value would show any write made for an index past the count.
    EXPECT_EQ(loaded.GetFrequencyAt(1, out = -1.0), 0.0);
    EXPECT_EQ(out, -1.0) << "past the count the out-parameter is untouched";
}

struct SortCase {
    const char* name;
    int index;  // where the new entry is stored
    double mhz;
    std::vector<std::string> order;
};
std::ostream& operator<<(std::ostream& os, const SortCase& c) { return os << c.name; }

class StdPlanSortTest : public StdPlanTest, public ::testing::WithParamInterface<SortCase> {};

// SetRecord overwrites the entry at the index and then moves the new one by its frequency. X with
// 50.0 at index 3 replaces D and passes C, B and A, which gives X, A, B, C.
TEST_P(StdPlanSortTest, SetRecordMovesTheEntryToItsPlace) {
    const SortCase& c = GetParam();
    auto plan = StdPlan({{"A", 100.0}, {"B", 200.0}, {"C", 300.0}, {"D", 400.0}});
    Bytes entry(16, 0);
    entry[0] = 'X';
    plan->SetFrequency(entry.data(), c.mhz);
    ASSERT_EQ(plan->SetRecord(static_cast<WORD>(c.index), entry.data()), 1);
    EXPECT_EQ(Names(*plan), c.order);
}

// The last two cases fix how ties are handled: the moving entry stops at an equal frequency and
// does not pass it. X with 300.0 from index 0 passes B and halts before C; X with 200.0 from index
// 3 passes C and halts after B.
INSTANTIATE_TEST_SUITE_P(
    Cases, StdPlanSortTest,
    ::testing::Values(SortCase{"DownToTheFront", 3, 50.0, {"X", "A", "B", "C"}},
                      SortCase{"DownBetweenTwo", 3, 150.0, {"A", "X", "B", "C"}},
                      SortCase{"UpToTheEnd", 0, 450.0, {"B", "C", "D", "X"}},
                      SortCase{"UpBetweenTwo", 0, 250.0, {"B", "X", "C", "D"}},
                      SortCase{"StaysInPlace", 1, 200.0, {"A", "X", "C", "D"}},
                      SortCase{"EqualFromBelowStopsBeforeTheEqualOne", 0, 300.0, {"B", "X", "C", "D"}},
                      SortCase{"EqualFromAboveStopsAfterTheEqualOne", 3, 200.0, {"A", "B", "X", "C"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StdPlanTest, RecordAccessStopsAtTheCount) {
    auto plan = StdPlan({{"A", 100.0}, {"B", 200.0}});
    Bytes entry(16, 0);
    EXPECT_EQ(plan->GetRecord(2, entry.data()), 0);
    EXPECT_EQ(plan->GetRecord(0, nullptr), 0);
    EXPECT_EQ(plan->SetRecord(2, entry.data()), 0);
    EXPECT_EQ(plan->SetRecord(0, nullptr), 0);
    EXPECT_EQ(plan->DeleteRecord(2), 0);
    EXPECT_EQ(plan->DeleteRecord(0), 1);
    EXPECT_EQ(Names(*plan), std::vector<std::string>{"B"});
    EXPECT_EQ(plan->GetPropriety()->GetCount(), 1) << "SetCount reaches the property record";
    // A failed name lookup leaves the caller's string alone. GetCellText differs: it empties the
    // text when the row is past the count, so callers cannot treat the two alike.
    CString name = "unchanged";
    EXPECT_EQ(plan->GetEntryNameAt(1, name), 0);
    EXPECT_EQ(name, "unchanged");
}

TEST_F(StdPlanTest, SetCapacityKeepsTheEntriesAndAddsOne) {
    auto plan = StdPlan({{"A", 100.0}, {"B", 200.0}, {"C", 300.0}});
    // A request below the count cannot drop entries: max(3, 1) + 1 = 4.
    EXPECT_EQ(plan->SetCapacity(1), 1);
    EXPECT_EQ(plan->GetCapacity(), 4) << "max(count, n) + 1";
    EXPECT_EQ(Names(*plan), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(plan->SetCapacity(150), 1);
    EXPECT_EQ(plan->GetCapacity(), 151);
    // SetCount raises the capacity to exactly the new count, without the extra slot that
    // SetCapacity adds: 160 and not 161.
    plan->SetCount(160);
    EXPECT_EQ(plan->GetCapacity(), 160) << "the count never passes the capacity";
}

// The same blanks go on both sides, (14 - length) / 2 rounded down, so a text of odd length ends
// up 13 wide. "6.552" gets 4 and 4, "NTSC" gets 5 and 5. The audio-1 texts carry a trailing blank
// of their own, which makes them six long and fills the 14.
TEST_F(StdPlanTest, PlanWideTextsAreCentredInFourteen) {
    auto plan = StdPlan({});
    CString text;
    plan->GetAudio1Text(0, text);
    EXPECT_EQ(text, "    4.500     ");
    plan->GetAudio1Text(4, text);
    EXPECT_EQ(text, "    5.742     ");
    plan->GetAudio1Text(9, text);
    EXPECT_EQ(text, "    5.500     ") << "out of the table reads as index 1";
    plan->GetAudio2Text(3, text);
    EXPECT_EQ(text, "    6.552    ");
    plan->GetStandardText(2, text);
    EXPECT_EQ(text, "    SECAM    ");
    plan->GetStandardText(0, text);
    EXPECT_EQ(text, "     NTSC     ");
    for (int model : {14, 15, 16}) {
        plan->m_nModelCode = model;
        plan->GetAudio1Text(4, text);
        EXPECT_EQ(text, "    5.500     ") << "models 14 to 16 have four audio-1 texts: " << model;
    }
}

TEST_F(StdPlanTest, CellsAndReportLinesOfTheStandardPlan) {
    auto plan = StdPlan({{"E21", 471.25}}, 1, 2, 1);
    const std::vector<std::string> cells = {"", "E21", "471.2500", "    5.500     ", "    5.850    ", "     PAL     "};
    for (int column = 0; column < 6; ++column) {
        CString text;
        EXPECT_EQ(plan->GetCellText(0, column, text), 1);
        EXPECT_EQ(text, cells[static_cast<size_t>(column)]) << column;
    }
    CString text = "stale";
    EXPECT_EQ(plan->GetCellText(1, 1, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(plan->GetColumnCount(), 6);
    EXPECT_EQ(plan->GetColumnHeader(0, text), 1);
    EXPECT_EQ(text, "");
    EXPECT_EQ(plan->GetColumnHeader(5, text), 1);
    EXPECT_EQ(text, "Dev.Noise[MHz]");
    EXPECT_EQ(plan->GetColumnHeader(6, text), 0);

    // The row fits the separator line column by column: 6 + 3 = 9 for the name, 24 + 8 = 32 for
    // the frequency and 20 + 9 = 29 for the audio text, whose trailing blanks are dropped. A
    // change to one width has to be made in both lines and in the header.
    EXPECT_EQ(plan->GetRowText(0, text), 1);
    EXPECT_EQ(text, "!" + std::string(6, ' ') + "E21!" + std::string(24, ' ') + "471.2500!" + std::string(20, ' ') +
                        "    5.500!");
    EXPECT_EQ(plan->GetRowText(1, text), 0);
    EXPECT_EQ(text, "");
    EXPECT_EQ(plan->GetSeparatorLine(text), 1);
    EXPECT_EQ(text, "+" + std::string(9, '-') + "+" + std::string(32, '-') + "+" + std::string(29, '-') + "+");
    // The header line is filled although the answer is 0, so here 0 does not mean that the text is
    // empty.
    EXPECT_EQ(plan->GetHeaderLine(text), 0);
    EXPECT_EQ(text, "! CHANNEL ! ANALOG - Picture Carrier (MHz) ! Audio - Inter Carrier (MHz) !");
}

TEST_F(StdPlanTest, InfoLinesAndExportTextFollowTheStandard) {
    auto pal = StdPlan({}, 1, 2, 1);
    std::vector<std::string> lines;
    std::vector<int> answers;
    CString line;
    // GetInfoLine keeps its position in the plan: each call gives the next line, 1 means that more
    // follow and 0 marks the last. The fourth call therefore starts again with the file name, and
    // the order of the calls matters.
    for (int i = 0; i < 4; ++i) {
        answers.push_back(pal->GetInfoLine(line));
        lines.push_back(line.str());
    }
    EXPECT_EQ(lines, (std::vector<std::string>{"File Name: CCIR", "Audio Freq 2: 5.850 MHz", "Standard: PAL",
                                               "File Name: CCIR"}));
    EXPECT_EQ(answers, (std::vector<int>{1, 1, 0, 1}));
    EXPECT_EQ(pal->GetExportText(), "NAME: CCIR\nAUDIO 2: 5.850 MHz\nSTANDARD: PAL\n\n");

    auto ntsc = StdPlan({}, 1, 2, 0);
    // NTSC keeps the sequence of three calls and leaves the second line blank, whereas the export
    // text drops that line altogether.
    EXPECT_EQ(ntsc->GetInfoLine(line), 1);
    EXPECT_EQ(ntsc->GetInfoLine(line), 1);
    EXPECT_EQ(line, "") << "no second audio carrier beside NTSC";
    EXPECT_EQ(ntsc->GetInfoLine(line), 0);
    EXPECT_EQ(line, "Standard: NTSC");
    EXPECT_EQ(ntsc->GetExportText(), "NAME: CCIR\nSTANDARD: NTSC\n\n");
}

// ---- The new format ----------------------------------------------------------------------------

using StdPlanNewTest = StdPlanTest;

// The one-argument GetFrequencyAt answers in hertz here, while the form with an out-parameter
// gives megahertz for carrier and centre. Hertz are rounded, because 128.45 has no exact binary
// form and cutting the product could lose one hertz.
TEST_F(StdPlanNewTest, CarriersAreHertzRoundedToTheNearest) {
    auto plan = NewPlan({{"E21", 471.25, 474.0, 0x18, 1}, {"S05", 128.45, 128.45, 0x07, 0}});
    EXPECT_EQ(plan->GetFrequencyAt(0), 471250000.0);
    EXPECT_EQ(plan->GetFrequencyAt(1), 128450000.0) << "not 128449999";
    EXPECT_EQ(plan->GetCentreFrequencyAt(0), 474000000u);
    EXPECT_EQ(plan->GetCentreFrequencyAt(2), 0u);
    double centre = 0.0;
    EXPECT_EQ(plan->GetFrequencyAt(0, centre), 471.25);
    EXPECT_EQ(centre, 474.0);
    EXPECT_EQ(plan->GetBandwidthAt(0), 8);
    EXPECT_EQ(plan->GetAudioIndexAt(0), 1);
    EXPECT_EQ(plan->GetChannelTypeAt(0), 1);
    EXPECT_EQ(plan->GetBandwidthAt(2), 0);
    // Under model 29 the carrier is still returned, but the out-parameter stays as the caller set
    // it, so a caller has to give it a value first.
    plan->m_nModelCode = 29;
    centre = -1.0;
    EXPECT_EQ(plan->GetFrequencyAt(0, centre), 471.25);
    EXPECT_EQ(centre, -1.0) << "outside the extended models the centre is not handed out";
}

// Byte 16 is 0x78: bandwidth 8 below, audio index 7 above. Column 3 shows the entry's own audio
// and falls back to 4.500, while columns 7 to 9 show the plan-wide values. The report row prints
// the plan-wide 5.500, not the entry's text.
TEST_F(StdPlanNewTest, CellsAndReportLines) {
    // Audio bits 7 are out of the entry table: the first text.
    auto plan = NewPlan({{"E21", 471.25, 474.0, 0x78, 1}});
    const std::vector<std::string> cells = {"",    "E21",          "471.250",        " 4.500 ",       "474.000",
                                            "8",   " DIGITAL TV ", "    5.500     ", "    5.850    ", "     PAL     ",
                                            ""};
    for (int column = 0; column < 11; ++column) {
        CString text;
        EXPECT_EQ(plan->GetCellText(0, column, text), 1);
        EXPECT_EQ(text, cells[static_cast<size_t>(column)]) << column;
    }
    CString text;
    EXPECT_EQ(plan->GetColumnHeader(7, text), 1);
    EXPECT_EQ(text, "Audio1 [MHz]");
    EXPECT_EQ(plan->GetColumnHeader(8, text), 0);
    EXPECT_EQ(plan->GetColumnCount(), 6);
    EXPECT_EQ(plan->GetRowText(0, text), 1);
    EXPECT_EQ(text, "!" + std::string(6, ' ') + "E21!" + std::string(25, ' ') + "471.250!" + std::string(20, ' ') +
                        "    5.500!" + std::string(25, ' ') + "474.000!" + std::string(18, ' ') + "8!");
    EXPECT_EQ(plan->GetSeparatorLine(text), 1);
    EXPECT_EQ(text, "+" + std::string(9, '-') + "+" + std::string(32, '-') + "+" + std::string(29, '-') + "+" +
                        std::string(32, '-') + "+" + std::string(19, '-') + "+");
    EXPECT_EQ(plan->GetHeaderLine(text), 0);
    EXPECT_EQ(text, "! CHANNEL ! ANALOG - Picture Carrier (MHz) ! Audio - Inter Carrier (MHz) !"
                    " DIGITAL - Center Channel (MHz) !Ch. Bandwidth [MHz]!");
}

TEST_F(StdPlanNewTest, SettersStoreWhateverTheModel) {
    auto plan = NewPlan({{"E21", 471.25, 474.0, 0x58, 0}});
    EXPECT_EQ(plan->SetEntryNibble(0, 3), 1);
    EXPECT_EQ(EntryBytes(*plan, 0)[16], 0x38);
    EXPECT_EQ(plan->SetEntryNibble(1, 3), 0) << "past the count";

    Bytes entry = EntryBytes(*plan, 0);
    // Both setters take the low four bits of their argument. 0x17 leaves bandwidth 7 and wipes the
    // audio half, then 0x12 puts 2 into that half: 0x07 becomes 0x27. In the reverse order the
    // audio index would be lost.
    EXPECT_EQ(plan->SetBandwidth(entry.data(), 0x17), 1);
    EXPECT_EQ(entry[16], 0x07) << "the bandwidth clears the audio bits";
    EXPECT_EQ(plan->SetAudioIndex(entry.data(), 0x12), 1);
    EXPECT_EQ(entry[16], 0x27);
    EXPECT_EQ(plan->SetChannelType(entry.data(), 3), 1);
    EXPECT_EQ(entry[17], 3);

    // The entry's fields are the same for every model: a fresh start (model 0) stores them too.
    for (int model : {0, 29, 57, 105}) {
        plan->m_nModelCode = model;
        Bytes other(20, 0);
        EXPECT_EQ(plan->SetFrequencies(other.data(), 100.0, 102.0), 1) << model;
        EXPECT_EQ(plan->SetBandwidth(other.data(), 6), 1) << model;
        EXPECT_EQ(plan->SetAudioIndex(other.data(), 1), 1) << model;
        EXPECT_EQ(plan->SetChannelType(other.data(), 2), 1) << model;
        EXPECT_EQ(other, HexBytes("00 00000000 000000 00E1F505 80651406 16 02 0000")) << model;
        EXPECT_EQ(plan->SetEntryNibble(0, 1), 1) << model;
        EXPECT_EQ(EntryBytes(*plan, 0)[16], 0x18) << model;
        // Puts 3 back so that the next pass starts from 0x38. Otherwise the 0x18 left by this pass
        // would satisfy the check above even if SetEntryNibble stored nothing for the next model.
        EXPECT_EQ(plan->SetEntryNibble(0, 3), 1) << model;
    }
    // Hertz beyond 32 bits do not fit: refused, the entry unchanged.
    const Bytes before = entry;
    EXPECT_EQ(plan->SetFrequencies(entry.data(), 4295.0, 100.0), 0);
    // The carrier 100.0 is valid and the centre is not. As the entry must stay unchanged, both
    // values have to be checked before either is written.
    EXPECT_EQ(plan->SetFrequencies(entry.data(), 100.0, -0.5), 0);
    EXPECT_EQ(entry, before);
}

// The standard plan answers the calls for entry details with 0 instead of failing, so code holding
// either kind of plan can ask without checking which one it has.
TEST_F(StdPlanNewTest, TheStandardPlanHasNoEntryDetails) {
    auto plan = StdPlan({{"E21", 471.25}});
    EXPECT_EQ(plan->GetBandwidthAt(0), 0);
    EXPECT_EQ(plan->GetAudioIndexAt(0), 0);
    EXPECT_EQ(plan->GetChannelTypeAt(0), 0);
    EXPECT_EQ(plan->SetEntryNibble(0, 3), 0);
    CChannel_ter_std_new other;
    EXPECT_EQ(plan->ConvertFromStdPlan(&other), 0);
}

// Carriers in megahertz with the bandwidth and centre expected for each; the three lists run in
// parallel and must have the same length.
struct ConversionCase {
    const char* name;
    std::vector<double> carriers;
    std::vector<int> bandwidths;
    std::vector<double> centres;
};
std::ostream& operator<<(std::ostream& os, const ConversionCase& c) { return os << c.name; }

class StdPlanConversionTest : public StdPlanTest, public ::testing::WithParamInterface<ConversionCase> {};

TEST_P(StdPlanConversionTest, BandwidthFromTheNextCarrier) {
    const ConversionCase& c = GetParam();
    std::vector<std::pair<const char*, double>> entries;
    for (double carrier : c.carriers) entries.emplace_back("E21", carrier);
    UseModel(5);
    auto source = StdPlan(entries, 2, 1, 1);
    // The target is built with the source's entry count and audio-1 value 2, which the loop below
    // expects in every entry. The model becomes 28 through the conversion, although the
    // application runs as 5.
    CChannel_ter_std_new plan(MakeBroad("CCIR", 2, 2, 1, 1, static_cast<WORD>(entries.size()), 150));
    ASSERT_EQ(plan.ConvertFromStdPlan(source.get()), 1);
    EXPECT_EQ(plan.m_nModelCode, 28);
    EXPECT_EQ(plan.GetName(), "CCIR");
    for (WORD i = 0; i < c.carriers.size(); ++i) {
        // Exact comparison works because the carriers and centres are multiples of 0.25, which
        // doubles hold exactly; other test values could miss by a rounding error.
        EXPECT_EQ(plan.GetFrequencyAt(i), c.carriers[i] * 1e6) << i;
        EXPECT_EQ(plan.GetBandwidthAt(i), c.bandwidths[i]) << i;
        EXPECT_EQ(plan.GetCentreFrequencyAt(i), static_cast<DWORD>(c.centres[i] * 1e6)) << i;
        EXPECT_EQ(plan.GetAudioIndexAt(i), 2) << "the plan-wide audio-1: " << i;
        CString name;
        plan.GetEntryNameAt(i, name);
        EXPECT_EQ(name, "E21");
    }
}

// The cases sit on the edges between the bandwidths: a gap of exactly 6 stays 6, while 6.5 already
// counts as 7.
INSTANTIATE_TEST_SUITE_P(
    Rasters, StdPlanConversionTest,
    ::testing::Values(ConversionCase{"EightMHzApartAndTheLastOne", {471.25, 479.25}, {8, 8}, {474.0, 482.0}},
                      ConversionCase{"SevenMHzApart", {177.5, 184.5}, {7, 8}, {179.75, 187.25}},
                      ConversionCase{"SixAndAHalfIsSeven", {55.25, 61.75}, {7, 8}, {57.5, 64.5}},
                      ConversionCase{"ExactlySixIsSix", {55.25, 61.25}, {6, 8}, {57.0, 64.0}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
