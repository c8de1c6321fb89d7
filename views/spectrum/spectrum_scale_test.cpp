// The spectrum scale: step tables by kind, band and model; level steps and ranges; frequencies,
// levels and label texts; the read-out's frame and hit tests and its box texts.
#include <gtest/gtest.h>

#include "views/spectrum/spectrum_scale.h"
#include "views/spectrum/spectrum_test_records.h"

namespace {

// One expected result of FrequencyStep, in MHz per division; a step of 0 marks a span code that
// the kind's table does not hold for that band and model.
struct StepCase {
    BYTE type;
    BOOL terrestrial;
    int model;
    int span;
    double step;
};

// Kind 38's terrestrial table depends on the model: code 1 gives 0.2 for models 37 and 1001 but
// 0.1 for model 50, and so 6.2 falls on code 13 for model 1001 and on code 14 for model 50. Its
// satellite codes start higher: for model 37, code 3 still gives 0 and code 4 gives 5. Codes just
// past a table's end, and the negative code, must give 0 rather than a neighbouring step.
TEST(SpectrumScale, FrequencyStepsByKindBandAndModel) {
    const StepCase cases[] = {
        {16, TRUE, 0, 0, 0.2},     {16, TRUE, 0, 6, 10},      {16, TRUE, 0, 12, 6.1},   {16, TRUE, 0, 13, 0},
        {16, FALSE, 0, 0, 0.5},    {16, FALSE, 0, 7, 132},    {16, FALSE, 0, 8, 0},     {38, TRUE, 37, 0, 0},
        {38, TRUE, 37, 1, 0.2},    {38, TRUE, 1001, 13, 6.2}, {38, TRUE, 37, 14, 0},    {38, TRUE, 50, 1, 0.1},
        {38, TRUE, 50, 14, 6.2},   {38, FALSE, 37, 3, 0},     {38, FALSE, 37, 4, 5},    {38, FALSE, 50, 9, 132},
        {39, TRUE, 0, 1, 0.2},     {39, TRUE, 0, 10, 100.6},  {39, FALSE, 0, 8, 132},   {39, FALSE, 0, 9, 0},
        {20, TRUE, 0, 9, 87.3},    {20, TRUE, 0, 10, 0},      {16, TRUE, 0, -1, 0},
    };
    for (const StepCase& c : cases)
        EXPECT_DOUBLE_EQ(FrequencyStep(c.type, c.terrestrial, c.model, c.span), c.step)
            << int(c.type) << " " << c.terrestrial << " model " << c.model << " span " << c.span;
}

TEST(SpectrumScale, LevelStepsRangesUnitsAndSweepTimes) {
    EXPECT_DOUBLE_EQ(LevelStep(16, 0), 1);
    // The range is the step times six divisions, in tenths of a dB: 5 dB x 6 x 10 = 300.
    EXPECT_DOUBLE_EQ(LevelRange(38, 2), 300);
    EXPECT_DOUBLE_EQ(LevelStep(39, 3), 10);
    EXPECT_DOUBLE_EQ(LevelStep(20, 1), 5);
    EXPECT_DOUBLE_EQ(LevelRange(20, 3), 1200);
    EXPECT_DOUBLE_EQ(LevelStep(16, 4), 0);
    EXPECT_DOUBLE_EQ(LevelRange(20, 7), 0);
    EXPECT_EQ(SweepTimeText(0), "50ms");
    EXPECT_EQ(SweepTimeText(1), "0.1s");
    EXPECT_EQ(SweepTimeText(9), "50s");
    EXPECT_EQ(SweepTimeText(10), "");
    // The offset is subtracted from the stored level, so 100 dBuV is shown as 100 - 107 = -7 dBm.
    EXPECT_DOUBLE_EQ(LevelUnitOffset(2), 107);
    EXPECT_STREQ(LevelUnitName(1), "dBmV");
    EXPECT_TRUE(IsTerrestrialBand(24));
    EXPECT_FALSE(IsTerrestrialBand(25));
    // Band 33 is an exception above the limit of 25; a plain comparison with the limit would get
    // it wrong.
    EXPECT_TRUE(IsTerrestrialBand(33));
    // The factor is not the index in general: index 3 happens to give 3, but index 1 gives 1.5 and
    // index 5 gives 6.
    EXPECT_DOUBLE_EQ(ZoomFactor(3), 3);
    EXPECT_DOUBLE_EQ(ZoomFactor(5), 6);
}

// Holds the application state that ReadSpectrumRecord needs: its instrument pointer is switched to
// a fake one during the read and put back afterwards.
class SpectrumRecordScale : public ::testing::Test {
protected:
    CAppState m_state;
};

TEST_F(SpectrumRecordScale, FrequencyLabelsAndRowFrequencies) {
    SpectrumBlock block;  // 100 MHz, terrestrial, span 6
    auto record = ReadSpectrumRecord(m_state, 16, block);
    const SpectrumScale scale = SpectrumScaleOf(record.get(), 0);
    // Span code 6 is 10 MHz per division, and label 5 stands at the centre, so the ends are 100 -
    // 5 x 10 and 100 + 5 x 10.
    EXPECT_EQ(scale.FrequencyLabel(0), "50.000");
    EXPECT_EQ(scale.FrequencyLabel(5), "100.000");
    EXPECT_EQ(scale.FrequencyLabel(10), "150.000");
    // Row i belongs to sample i + 1, so the first row lies one sample step right of the left edge:
    // 50 + 1 x 100 / 320 = 50.3125. Row 159 is sample 160, exactly at the centre, and row 319 ends
    // on the right edge.
    EXPECT_NEAR(scale.Frequency(0), 50.3125, 1e-9);
    EXPECT_NEAR(scale.Frequency(159), 100.0, 1e-9);
    EXPECT_NEAR(scale.Frequency(319), 150.0, 1e-9);
}

TEST_F(SpectrumRecordScale, SatelliteLabelsCarryTheOffsetWithOneDecimal) {
    SpectrumBlock block;
    block.centre = 1000;
    block.offset = 9750;
    // A band code that is neither below 25 nor 33 makes the record satellite, which selects the
    // other step table and the single decimal.
    block.band = 40;
    block.span = 5;  // 10 MHz per division
    auto record = ReadSpectrumRecord(m_state, 38, block);
    const SpectrumScale scale = SpectrumScaleOf(record.get(), 0);
    EXPECT_TRUE(scale.satellite);
    // The offset is added to the centre, 1000 + 9750, before the divisions are counted from it.
    EXPECT_EQ(scale.FrequencyLabel(5), "10750.0");
    EXPECT_EQ(scale.FrequencyLabel(4), "10740.0");
}

TEST_F(SpectrumRecordScale, CodesOutsideTheTablesGiveTheCentreAndTheReference) {
    SpectrumBlock block;
    // Both codes lie outside their tables, so the steps and the level range are 0. All labels then
    // collapse onto the centre frequency and the reference level, and the read-out must still give
    // finite numbers.
    block.span = 20;
    block.scale = 7;
    block.live = {217};
    auto record = ReadSpectrumRecord(m_state, 16, block);
    const SpectrumScale scale = SpectrumScaleOf(record.get(), 0);
    for (int k = 0; k <= 10; ++k) EXPECT_EQ(scale.FrequencyLabel(k), "100.000") << k;
    for (int k = 0; k <= 6; ++k) EXPECT_EQ(scale.LevelLabel(k), "80.0") << k;
    EXPECT_EQ(ReadoutTextsOf(scale, 0, TRUE, 0).level, "Value 80.0 dBuV");
    EXPECT_EQ(ReadoutTextsOf(scale, 0, TRUE, 0).frequency, "Freq: 100.000 MHz");
}

TEST_F(SpectrumRecordScale, ReadoutTexts) {
    SpectrumBlock block;  // reference 80, scale 3
    // On kind 16, code 38 lies on the frequency axis and code 217 on the top grid line, 179 codes
    // higher.
    block.live = std::vector<WORD>(320, 38);
    block.live[5] = 217;
    auto record = ReadSpectrumRecord(m_state, 16, block);
    const SpectrumScale scale = SpectrumScaleOf(record.get(), 0);
    EXPECT_EQ(ReadoutTextsOf(scale, 159, TRUE, 0).frequency, "Freq: 100.000 MHz");
    // Cursor index 5 reads s(6), which is live[5] because s counts from 1 and the vector from 0.
    // Code 217 is the top line, so the box shows the reference itself.
    EXPECT_EQ(ReadoutTextsOf(scale, 5, TRUE, 0).level, "Value 80.0 dBuV");
    // Code 38 is the axis, six divisions of 10 dB below the reference: 80 - 60 = 20.
    EXPECT_EQ(ReadoutTextsOf(scale, 4, TRUE, 0).level, "Value 20.0 dBuV");
    EXPECT_EQ(ReadoutTextsOf(scale, 4, TRUE, 0).title, "Spectrum 'Live Value'");
    // Without a hold trace, the hold read-out has a title and no level.
    const ReadoutTexts hold = ReadoutTextsOf(scale, 4, FALSE, 0);
    EXPECT_EQ(hold.title, "Spectrum 'Hold Value'");
    EXPECT_EQ(hold.level, "");
}

TEST_F(SpectrumRecordScale, KelvoReadoutNamesTheSelectedUnit) {
    SpectrumBlock block;
    block.reference = 100;
    block.scale = 0;
    block.live = {107};
    auto record = ReadSpectrumRecord(m_state, 20, block);
    auto* kelvo = dynamic_cast<CChannel_Spettro_Kelvo*>(record.get());
    ASSERT_NE(kelvo, nullptr);
    ApplyLevelUnit(*kelvo, 2);
    const SpectrumScale scale = SpectrumScaleOf(record.get(), 0);
    // The top label is the stored 100 dBuV less the dBm offset of 107.
    EXPECT_EQ(scale.LevelLabel(0), "-7.0");
    // The box always shows the live trace, in the selected unit.
    const ReadoutTexts texts = ReadoutTextsOf(scale, 0, FALSE, 2);
    EXPECT_EQ(texts.title, "Spectrum 'Live Value'");
    EXPECT_EQ(texts.level, "Value -7.0 dBm");
    ApplyLevelUnit(*kelvo, 1);
    // The new unit is worked out from the stored 100, not from the -7 shown before: 100 - 60 = 40.
    // The scale is built again because it holds its own copy of the reference level.
    EXPECT_EQ(ReadoutTextsOf(SpectrumScaleOf(record.get(), 0), 0, FALSE, 1).level, "Value 40.0 dBmV");
}

// ---- Read-out hit test ----

TEST(SpectrumReadoutFrame, ZoomOnePointFiveLimits) {
    // A limit in x is the plot edge times the zoom plus the page origin, widened by 3 plot units:
    // 150 x 1.5 + 100 - 3 x 1.5 = 320.5 on the left and 1150 x 1.5 + 100 + 4.5 = 1829.5 on the
    // right. The limits themselves count as inside.
    EXPECT_TRUE(InsideReadoutFrame(320.5, -800, 1.5));
    EXPECT_FALSE(InsideReadoutFrame(320.4, -800, 1.5));
    EXPECT_TRUE(InsideReadoutFrame(1829.5, -800, 1.5));
    EXPECT_FALSE(InsideReadoutFrame(1829.6, -800, 1.5));
    // In y the margin is 4 plot units, or 6 logical units at this zoom: -800 x 1.5 - 100 - 6 =
    // -1306 at the bottom and -200 x 1.5 - 100 + 6 = -394 at the top.
    EXPECT_TRUE(InsideReadoutFrame(1000, -1306, 1.5));
    EXPECT_FALSE(InsideReadoutFrame(1000, -1306.1, 1.5));
    EXPECT_TRUE(InsideReadoutFrame(1000, -394, 1.5));
    EXPECT_FALSE(InsideReadoutFrame(1000, -393.9, 1.5));
}

TEST(SpectrumReadoutFrame, MouseToLogicalUnits) {
    // 96 dots per inch: 2540 logical units per 960 pixels; y up from the scroll position.
    EXPECT_EQ(ReadoutMouseToLogical({96, 340}, {2540, 2540}, {960, -960}, {0, 0}).x, 254);
    // 340 x 2540 / 960 is 899.58, which MulDiv rounds to 900; the sign turns because pixels count
    // downwards.
    EXPECT_EQ(ReadoutMouseToLogical({96, 340}, {2540, 2540}, {960, -960}, {0, 0}).y, -900);
    // The scroll position is already in logical units, so it is added after the conversion: -900 -
    // 200.
    EXPECT_EQ(ReadoutMouseToLogical({96, 340}, {2540, 2540}, {960, -960}, {100, -200}).y, -1100);
    EXPECT_EQ(ReadoutMouseToLogical({96, 340}, {2540, 2540}, {960, -960}, {100, -200}).x, 354);
}

// One mouse position and the hit expected there; cursorPoint and live are compared only when a hit
// is expected and found.
struct HitCase {
    const char* name;
    BYTE type;
    BYTE hold;        // hold flag or byte
    int zoomIndex;
    POINT at;
    BOOL hit;
    int cursorPoint;
    BOOL live;
};

class SpectrumReadoutHit : public SpectrumRecordScale {};

// The positions follow from x = 100 + (150 + k x 1000 / N) x zoom, with the plot part cut to whole
// units. Kind 16 draws s(1) at 253, so 255 hits while 250 and 256 miss; at zoom 1.5 it moves to
// 153 x 1.5 + 100 = 329.5. Kind 20 draws s(1) at 258 but also tests candidate 0 at 250, and both
// report index 0. Its hits have live FALSE, although its box shows the live trace.
TEST_F(SpectrumReadoutHit, Table) {
    // Kind 16: s(1) = 38 on both traces; kind 38: live s(1) on the axis, hold s(1) = 100 (plot
    // y -658); kind 39: hold s(5) = 60 (plot x 200, y -494); kind 20: s(1) = 0.
    const HitCase cases[] = {
        {"16 inside the tolerances", 16, 0, 0, {255, -897}, TRUE, 0, TRUE},
        {"16 on the x tolerance", 16, 0, 0, {256, -900}, FALSE, 0, FALSE},
        {"16 left of the drawn sample", 16, 0, 0, {250, -900}, FALSE, 0, FALSE},
        {"16 hold searched first", 16, 1, 0, {253, -900}, TRUE, 0, FALSE},
        {"16 zoom 1.5", 16, 0, 1, {329, -1300}, TRUE, 0, TRUE},
        {"38 hold byte 1: first trace only", 38, 1, 0, {251, -758}, FALSE, 0, FALSE},
        {"38 hold byte 1: the live hit", 38, 1, 0, {251, -900}, TRUE, 0, TRUE},
        {"38 hold byte 2: the hold hit", 38, 2, 0, {251, -758}, TRUE, 0, FALSE},
        {"39 hold byte 1 ignores the hold trace", 39, 1, 0, {300, -594}, FALSE, 0, FALSE},
        {"39 at the drawn s(5)", 39, 2, 0, {300, -594}, TRUE, 4, FALSE},
        {"20 candidate 0", 20, 0, 0, {250, -900}, TRUE, 0, FALSE},
        {"20 candidate 1", 20, 0, 0, {258, -900}, TRUE, 0, FALSE},
        {"20 between", 20, 0, 0, {254, -900}, FALSE, 0, FALSE},
    };
    for (const HitCase& c : cases) {
        SpectrumBlock block;
        block.hold = c.hold;
        switch (c.type) {
            case 16: block.live = {38}; block.holdTrace = {38}; break;
            case 38: block.live = {0}; block.holdTrace = {100}; break;  // kind 38 under model 0: b = 0
            // The live s(5) stays on the axis while the hold s(5) is above it, so a hit at that
            // height can come only from the hold trace.
            case 39: block.live = {38, 38, 38, 38, 38}; block.holdTrace = {0, 0, 0, 38, 60}; break;
            // s(2) is lifted off the axis, which leaves s(1) as the sample to be found at y -900
            // near x 258.
            default: block.live = {0, 50}; break;
        }
        auto record = ReadSpectrumRecord(m_state, c.type, block);
        const SpectrumScale scale = SpectrumScaleOf(record.get(), 0);
        const ReadoutHit hit = FindReadoutSample(scale, ZoomFactor(c.zoomIndex), c.at);
        EXPECT_EQ(hit.hit, c.hit) << c.name;
        // Without a hit the index and the trace mean nothing, and an unexpected miss has already
        // been reported above.
        if (!c.hit || !hit.hit) continue;
        EXPECT_EQ(hit.cursorPoint, c.cursorPoint) << c.name;
        EXPECT_EQ(hit.live, c.live) << c.name;
    }
}

}  // namespace
