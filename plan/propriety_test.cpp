/*
 * Pins down the stored bytes and the default behaviour of CPropriety. Fill gives a record known
 * values, Store and Load take it to bytes and back, and ToHex turns the bytes into text that is
 * compared with the two golden strings. The dialog test works on a registration and a run counter
 * that live outside the records, so it resets both itself.
 */
#include "testing/archive_bytes.h"
#include "plan/propriety.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "plan/app_state.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"

namespace {

// name, text, date (status, day count), capacity, count, file number, default value, positions
const char* const kFilledGolden =
    "06506c616e2032" "084d656d6f72792033" "00000000" "00000000b094e540" "6400" "0700" "02" "3412" "06";
// The ffff is the default value -1 as a two-byte number: a new record does not start that field at
// zero.
const char* const kBlankGolden = "00" "00" "00000000" "0000000000000000" "0000" "0000" "00" "ffff" "00";

void Fill(CPropriety& record) {
    record.SetName("Plan 2");
    record.SetText("Memory 3");
    record.SetDate(COleDateTime(44197.5));
    record.SetCapacity(100);
    record.SetCount(7);
    record.SetFileNumber(2);
    record.SetDefaultValue(0x1234);
    record.SetPositions(6);
}

TEST(PropertyRecord, FieldsAreStoredInTheirOrder) {
    CPropriety record;
    Fill(record);
    EXPECT_EQ(ToHex(Store(record)), kFilledGolden);
}

TEST(PropertyRecord, ANewRecordIsBlankAndLoadsBackBlank) {
    CPropriety blank;
    EXPECT_EQ(blank.GetDefaultValue(), -1);
    EXPECT_EQ(blank.GetFileNumber(), 0);
    EXPECT_EQ(blank.GetCount(), 0);
    EXPECT_EQ(blank.GetCapacity(), 0);
    EXPECT_TRUE(blank.GetName().IsEmpty());
    EXPECT_TRUE(blank.GetText().IsEmpty());
    EXPECT_EQ(blank.GetDate().m_dt, 0.0);
    EXPECT_EQ(blank.GetDate().GetStatus(), COleDateTime::valid);
    EXPECT_EQ(blank.IsModified(), 0);
    std::vector<BYTE> bytes = Store(blank);
    EXPECT_EQ(ToHex(bytes), kBlankGolden);

    // The record is filled first so that a field Load failed to overwrite would show up as a
    // difference from the blank bytes.
    CPropriety reused;
    Fill(reused);
    Load(reused, bytes);
    EXPECT_EQ(ToHex(Store(reused)), kBlankGolden);
}

TEST(PropertyRecord, ATruncatedRecordIsAnArchiveError) {
    std::vector<BYTE> bytes = Store(*std::make_unique<CPropriety>());
    // Cuts into the last field, the positions byte, so the fields before it still load and the
    // failure comes at the very end.
    bytes.pop_back();
    CPropriety record;
    EXPECT_THROW(Load(record, bytes), CArchiveException);
}

struct PositionsCase {
    int modelCode;  // -1: no application state
    BYTE stored;
    BYTE loaded;
};

TEST(PropertyRecord, SixPositionsOpenAsTwentyForTheModelsThatNeedIt) {
    const PositionsCase cases[] = {
        {11, 6, 20}, {12, 6, 20}, {25, 6, 20}, {30, 6, 6}, {12, 7, 7}, {12, 20, 20}, {0, 6, 6}, {-1, 6, 6},
    };
    for (const PositionsCase& c : cases) {
        SCOPED_TRACE(c.modelCode);
        // The state is not handed to the records, so it has to be alive while Load runs. Being
        // local to the loop body, it is gone before the next case, which the -1 case relies on.
        std::unique_ptr<CAppState> app;
        if (c.modelCode >= 0) {
            app = std::make_unique<CAppState>();
            app->m_nModelCode = c.modelCode;
        }
        CPropriety stored;
        stored.SetPositions(c.stored);
        CPropriety loaded;
        Load(loaded, Store(stored));
        EXPECT_EQ(loaded.GetPositions(), c.loaded);
    }
}

TEST(PropertyRecord, TheBaseKnowsNoValueTypesAndHasNoDialog) {
    CPropriety record;
    BYTE value = 0x5A;
    for (int type = 0; type < 64; ++type) {
        EXPECT_EQ(record.SetValue(static_cast<BYTE>(type), &value), 0);
        EXPECT_EQ(record.GetValue(static_cast<BYTE>(type), &value), 0);
    }
    // One check after the loop is enough: had one of the GetValue calls written to the buffer, the
    // 0x5A would be lost.
    EXPECT_EQ(value, 0x5A);
    // The answer 0 does not mean the value was refused, as the next line shows.
    EXPECT_EQ(record.SetDefaultValue(7), 0);
    EXPECT_EQ(record.GetDefaultValue(), 7);
    EXPECT_EQ(record.Edit(), 0);
}

int g_dialogRuns = 0;
int AnswerThree(CPropriety&) {
    ++g_dialogRuns;
    // Differs from the 0 that a run without a registered dialog answers, so the two outcomes
    // cannot be confused.
    return 3;
}

TEST(PropertyRecord, DialogsAreFoundByTheRecordsClass) {
    CPropriety record;
    g_dialogRuns = 0;
    EXPECT_EQ(RunProprietyDialog(record), 0);
    RegisterProprietyDialog("CPropriety", AnswerThree);
    EXPECT_EQ(RunProprietyDialog(record), 3);
    EXPECT_EQ(g_dialogRuns, 1);
    // A null dialog takes the registration back; the run after it answers 0 and leaves the counter
    // at 1.
    RegisterProprietyDialog("CPropriety", nullptr);
    EXPECT_EQ(RunProprietyDialog(record), 0);
    EXPECT_EQ(g_dialogRuns, 1);
}

}  // namespace
