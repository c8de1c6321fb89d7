// The fake instrument's plan and logger operations: what each call keeps, and reads that never
// fill more than the caller's rows however much was scripted.
#include "testing/fake_instrument.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using ::testing::ElementsAre;
using Bytes = std::vector<BYTE>;

// One reader under test. The op string is also the key its data is scripted under, rowSize is in
// bytes, and the lambda hides the readers' differing argument lists so that one loop can drive
// them.
struct ReadCase {
    const char* op;
    size_t rowSize;
    std::function<int(CFakeInstrument&, BYTE* rows, WORD count)> read;
};

TEST(FakeInstrument, PlanAndLoggerReadsFillAtMostTheirRows) {
    const ReadCase cases[] = {
        {"ReadMemPlan", 28, [](CFakeInstrument& i, BYTE* r, WORD n) { return i.ReadMemPlan(3, r, n); }},
        {"ReadMemPlanEx", 40, [](CFakeInstrument& i, BYTE* r, WORD n) { return i.ReadMemPlanEx(3, r, n); }},
        {"ReadLogger", 300, [](CFakeInstrument& i, BYTE* r, WORD n) { return i.ReadLogger(3, r, n); }},
        {"ReadBlock2Items", 300, [](CFakeInstrument& i, BYTE* r, WORD n) { return i.ReadBlock2Items(3, r, n); }},
        {"ReadLoggerEx", 300, [](CFakeInstrument& i, BYTE* r, WORD n) { return i.ReadLoggerEx(3, 1, r, n); }},
        {"ReadKojLogger", 328, [](CFakeInstrument& i, BYTE* r, WORD n) { return i.ReadKojLogger(3, r, n, nullptr); }},
        {"ReadLoggerRecords", 108,
         [](CFakeInstrument& i, BYTE* r, WORD n) { return i.ReadLoggerRecords(3, r, nullptr, n, 0x0F); }},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.op);
        CFakeInstrument instrument;
        // Five rows are scripted but two are asked for, so a reader that copied its whole script
        // would run into the guard row. For ReadMemPlan that is 140 scripted bytes against the 56
        // wanted.
        instrument.SetReadData(c.op, 3, Bytes(c.rowSize * 5, 0xAB));
        // Two rows and a guard row that must stay untouched.
        Bytes rows(c.rowSize * 3, 0);
        EXPECT_EQ(c.read(instrument, rows.data(), 2), 1);
        // The last byte of the second row shows that both rows were filled to their end, and the
        // byte after it that the copy stopped there: indexes 55 and 56 for 28-byte rows.
        EXPECT_EQ(rows[c.rowSize * 2 - 1], 0xAB);
        EXPECT_EQ(rows[c.rowSize * 2], 0) << "past the rows asked for";
        // An ASSERT, because the lines below index the first call.
        ASSERT_EQ(instrument.Calls().size(), 1u);
        EXPECT_EQ(instrument.Calls()[0].file, 3);
        EXPECT_EQ(instrument.Calls()[0].count, 2);
    }
}

TEST(FakeInstrument, APlanWriteKeepsItsProgrammesHeaderAndTheInstrumentsFlags) {
    CFakeInstrument instrument;
    Bytes programs(3 * 28);
    // The bytes run from 0 to 83, so a copy from the wrong place or of the wrong length cannot
    // compare equal.
    for (size_t i = 0; i < programs.size(); ++i) programs[i] = static_cast<BYTE>(i);
    // Four bytes longer than the block the fake keeps, so the surplus has to be dropped.
    Bytes header(23, 0x11);
    instrument.SetReadOnlyFlag(1);
    instrument.m_bRplMode = 1;
    // A scripted answer of 0 must not stop the call from being recorded; the header write below
    // has no script and answers 1.
    instrument.SetAnswer("WriteMemPlanE", 0);
    EXPECT_EQ(instrument.WriteMemPlanE(7, programs.data(), 2, "PLAN", header.data(), 11), 0);
    // Changed between the two calls: each record has to hold the flag as it stood when its call
    // was made.
    instrument.SetReadOnlyFlag(0);
    EXPECT_EQ(instrument.WriteMemPlanHeader(7, header.data()), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("WriteMemPlanE", "WriteMemPlanHeader"));
    const auto& write = instrument.Calls()[0];
    EXPECT_EQ(write.count, 2);
    // Two programmes of 28 bytes are 56 of the 84 bytes passed in; the third is left out.
    EXPECT_EQ(write.bytes, Bytes(programs.begin(), programs.begin() + 56));
    EXPECT_EQ(write.header, Bytes(19, 0x11)) << "the 19-byte block";
    EXPECT_EQ(write.name, "PLAN");
    EXPECT_EQ(write.value, 11);
    EXPECT_EQ(write.readOnly, 1);
    EXPECT_EQ(write.rplMode, 1);
    EXPECT_EQ(instrument.Calls()[1].readOnly, 0);
    // A call that takes no count records -1, which keeps it apart from a count of 0.
    EXPECT_EQ(instrument.Calls()[1].count, -1);
}

TEST(FakeInstrument, TheKojLossResultsComeFromTheirOwnScript) {
    CFakeInstrument instrument;
    // Twenty bytes are scripted where sixteen belong, so index 16 below shows whether the copy
    // stops in time.
    instrument.SetReadData("ReadKojLogger.loss", 0, Bytes(20, 0x5A));
    Bytes loss(20, 0);
    Bytes rows(328, 0);
    instrument.ReadKojLogger(0, rows.data(), 1, loss.data());
    EXPECT_EQ(loss[15], 0x5A);
    EXPECT_EQ(loss[16], 0) << "four 32-bit results";
}

}  // namespace

namespace {

TEST(FakeInstrument, TheSatelliteChannelListFillsAtMostTheTable) {
    CFakeInstrument instrument(4);
    Bytes served(101 * 12);
    // Each byte holds its entry's number: bytes 1188 to 1199 are all 99, so checking the first and
    // last byte of entry 99 proves that it landed whole and in its place.
    for (size_t i = 0; i < served.size(); ++i) served[i] = static_cast<BYTE>(i / 12);
    instrument.ServeSatChannels(101, served);
    EXPECT_EQ(instrument.OpenSatChannelList(), 1);
    EXPECT_EQ(instrument.GetSatChannelCount(), 101);
    EXPECT_EQ(instrument.ReadSatChannel(), 1);
    EXPECT_EQ(instrument.m_satChannelTable[99][0], 99);
    EXPECT_EQ(instrument.m_satChannelTable[99][11], 99);

    // The root's count rule stays; a write keeps the table's first count entries and the texts.
    EXPECT_EQ(instrument.SetSatChannelCount(99), 0);
    EXPECT_EQ(instrument.SetSatChannelCount(2), 1);
    EXPECT_EQ(instrument.WriteSatChannel("ONE", "TWO"), 1);
    ASSERT_EQ(instrument.SatChannelWrites().size(), 1u);
    EXPECT_EQ(instrument.SatChannelWrites()[0].text2, "TWO");
    // The count of 2 set above limits the write to 2 * 12 = 24 bytes, though the read had filled
    // far more of the table.
    EXPECT_EQ(instrument.SatChannelWrites()[0].entries, Bytes(served.begin(), served.begin() + 24));
    // SetSatChannelCount appears twice because the refused call is recorded as well.
    EXPECT_THAT(instrument.CallNames(), ElementsAre("OpenSatChannelList", "GetSatChannelCount", "ReadSatChannel",
                                                    "SetSatChannelCount", "SetSatChannelCount", "WriteSatChannel"));
}

}  // namespace
