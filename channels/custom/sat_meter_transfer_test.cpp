// The satellite meters' plans (ZV32Y, ZX, ZXW) with the instrument, in files and on the form:
// the Sat Finder marks of each family, the write paths by class, category and model with the
// read-only byte and category flag each call saw, golden stored forms, the properties forms.
#include <gmock/gmock.h>

#include "channels/custom/sat_meter_test_support.h"
#include "platform/ui/controls.h"
#include "channels/custom/sat_finder_test_support.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr BYTE kSatMeterTransferDvb = 31, kSatMeterTransferNormal50 = 25, kSatMeterTransferPal = 3, kCofdm = 22;

// The slots start at -1, so one that the plan did not fill would show up in a comparison. The
// first three are the Sat Finder numbers and the rest are dropped.
std::vector<int> SatMeterTransferNumbers(CProgram& plan) {
    int programs[kSatFinderSlots] = {-1, -1, -1, -1, -1, -1};
    plan.GetSatFinderPrograms(programs);
    return std::vector<int>(programs, programs + 3);
}

// Twelve DVB programmes, the 1-based ones given marked.
std::vector<ProgramSpec> Marked(std::initializer_list<int> marked, BYTE code = kSatMeterTransferDvb) {
    std::vector<ProgramSpec> programs;
    // The frequencies are 1 MHz apart (10000 units), which keeps the twelve programmes from being
    // duplicates of one another.
    for (DWORD i = 0; i < 12; ++i) programs.push_back({.standard = code, .frequency = 10000 * i, .oscillator = 9750});
    // The marks are given as the user sees them, starting at 1, so a 0 in the list would index
    // before the first programme.
    for (int m : marked) programs[static_cast<size_t>(m - 1)].flags = 1;
    return programs;
}

class SatFinderFamiliesTest : public SatMeterTest {
protected:
    // One form, with the dialog number of ZV32Y, serves the three families here, as the tests need
    // little more than its Sat Finder fields.
    std::unique_ptr<CFormProbe> form = NewSatFinderForm(239);
    void Type(const char* first, const char* second, const char* third) { TypeSatFinder(*form, first, second, third); }
    std::vector<std::string> Shown() const { return ShownSatFinder(*form); }
};

TEST_F(SatFinderFamiliesTest, TheMarksGiveTheNumbersInEveryFamily) {
    // When there are fewer than three marks the last number is repeated: a mark on 4 gives 4, 4, 4
    // and marks on 2 and 7 give 2, 7, 7. Without a mark the numbers are 1, 1, 1, yet no programme
    // becomes marked. With four marks the first three win, and the mark on 11 is gone afterwards.
    struct Case {
        std::vector<ProgramSpec> programs;
        std::vector<int> numbers;
        std::vector<int> markedAfter;  // 1-based
    };
    std::vector<ProgramSpec> withAnalogue = Marked({3});
    // The first programme becomes a marked analogue one. It has to be passed over in the numbers,
    // so 3 fills the three places, but its flag must survive.
    withAnalogue[0] = {.standard = kSatMeterTransferNormal50, .oscillator = 9750, .flags = 1};
    const Case cases[] = {
        {Marked({2, 5, 9, 11}), {2, 5, 9}, {2, 5, 9}},
        {Marked({4}), {4, 4, 4}, {4}},
        {Marked({}), {1, 1, 1}, {}},
        {Marked({2, 7}), {2, 7, 7}, {2, 7}},
        {withAnalogue, {3, 3, 3}, {1, 3}},  // a marked AN.SAT is not counted and keeps its mark
    };
    for (SatFamily family : kSatFamilies)
        for (const Case& c : cases) {
            CSatFinderPlan* plan = Make(family, c.programs, PlainModel(family), 40);
            // The numbers are asked for before the flags are collected, so the second check sees
            // the marks as they stand after that call.
            EXPECT_EQ(SatMeterTransferNumbers(*plan), c.numbers) << Name(family);
            std::vector<int> marked;
            for (WORD i = 0; i < plan->GetCount(); ++i)
                if (plan->FlagsAt(i) == 1) marked.push_back(i + 1);
            EXPECT_EQ(marked, c.markedAfter) << Name(family);
        }
}

TEST_F(SatFinderFamiliesTest, TypedNumbersAreClampedAndMarkTheirProgrammes) {
    for (SatFamily family : kSatFamilies) {
        std::vector<ProgramSpec> programs(40, ProgramSpec{.standard = kSatMeterTransferDvb, .oscillator = 9750});
        for (size_t i = 0; i < programs.size(); ++i) programs[i].frequency = 10000 * DWORD(i);
        CSatFinderPlan* plan = Make(family, programs, PlainModel(family), 40);
        // The update below takes no form, so the plan works on the one it was given here. Filling
        // has to come before typing, as it writes the same fields.
        plan->FillPropertiesForm(form->Form());
        // With 40 programmes, 0 is raised to 1 and 99 is lowered to 40. The form then shows the
        // numbers in rising order, so the 5 typed last moves to the middle.
        Type("0", "99", "5");
        plan->UpdateSatFinderPrograms();
        std::vector<int> marked;
        for (WORD i = 0; i < 40; ++i)
            if (plan->FlagsAt(i) == 1) marked.push_back(i + 1);
        EXPECT_THAT(marked, ElementsAre(1, 5, 40)) << Name(family);
        EXPECT_THAT(Shown(), ElementsAre("1", "5", "40")) << Name(family);
    }
}

TEST_F(SatFinderFamiliesTest, WhatTheFormRewritesAndWhereAnAnalogueEntryGoes) {
    // The flags and the first programme are given by index from 0, while the shown numbers start
    // at 1. The fourth programme is marked at the start and not typed, so each family has to clear
    // it.
    struct Case {
        SatFamily family;
        int model;
        std::vector<BYTE> flags;  // after "1", "2", "3" typed and UpdateSatFinderPrograms
        std::vector<std::string> shown;
        int first;                // FindFirstSatProgram
    };
    // AN.SAT, COFDM with its tilt flag, DVB, DVB, VSB.
    const std::vector<ProgramSpec> programs = {{.standard = kSatMeterTransferNormal50, .oscillator = 9750},
                                               {.standard = kCofdm, .channel = "E21", .flags = 1},
                                               {.standard = kSatMeterTransferDvb, .oscillator = 9750},
                                               {.standard = kSatMeterTransferDvb, .frequency = 5, .oscillator = 9750, .flags = 1},
                                               {.standard = 17, .channel = "A1"}};
    // ZV32Y and ZX end with the same flags for different reasons. ZV32Y leaves the COFDM flag
    // alone because it is the tilt switch there, and shows 3, 3, 3. ZX replaces the analogue entry
    // 1 by programme 2, marks 2 and 3, and shows 2, 3, 3. ZXW takes 1, 2 and 3 as typed.
    const Case cases[] = {
        // QPSK marks only, the tilt flag kept; the AN.SAT entry moves to the first QPSK.
        {SatFamily::kZV32Y, 52, {0, 1, 1, 0, 0}, {"3", "3", "3"}, 2},
        // Every flags byte; the AN.SAT entry moves to the first programme of another kind.
        {SatFamily::kZX, 18, {0, 1, 1, 0, 0}, {"2", "3", "3"}, 1},
        // Every flags byte; nothing moves.
        {SatFamily::kZXW, 20, {1, 1, 1, 0, 0}, {"1", "2", "3"}, 2},
    };
    for (const Case& c : cases) {
        CSatFinderPlan* plan = Make(c.family, programs, c.model);
        // This is asked before the form is used, so it rests on the kinds of the programmes. ZX
        // accepts the COFDM at index 1, while ZV32Y and ZXW go on to the DVB at index 2.
        EXPECT_EQ(plan->FindFirstSatProgram(), c.first) << Name(c.family);
        plan->FillPropertiesForm(form->Form());
        Type("1", "2", "3");
        plan->UpdateSatFinderPrograms();
        EXPECT_EQ(FlagsOf(*plan), c.flags) << Name(c.family);
        EXPECT_EQ(Shown(), c.shown) << Name(c.family);
    }
    // ZXW's first programme may be DAB or VSB as well.
    CSatFinderPlan* zxw = Make(SatFamily::kZXW, {{.standard = kSatMeterTransferPal}, {.standard = 17}, {.standard = kSatMeterTransferDvb}}, 20);
    // The PAL programme is passed over but the VSB one is taken, although a DVB programme follows
    // it.
    EXPECT_EQ(zxw->FindFirstSatProgram(), 1);
}

TEST_F(SatFinderFamiliesTest, EditsKeepTheMarkAndAddedCopiesLoseIt) {
    for (SatFamily family : kSatFamilies) {
        // The application and the instrument get the plan's model, so that no mixed-model rule
        // affects the edit.
        Models(PlainModel(family), PlainModel(family));
        CSatFinderPlan* plan = Make(family, {{.standard = kSatMeterTransferDvb, .oscillator = 9750, .flags = 1, .name = "A"}},
                                    PlainModel(family));
        // The ZX dialog answers its list position (QPSK is 1).
        auto confirm = [&] {
            Dialog(family).Confirm([&](CModifyProgramData& d) {
                // The mode the ZX dialog is handed uses another numbering than the one it answers
                // with, so leaving the field as it came would choose a different kind. The other
                // families can return the mode unchanged.
                if (family == SatFamily::kZX) d.mode = 1;
                d.name = "B";
            });
        };
        confirm();
        ASSERT_EQ(plan->EditRecord(0), 1) << Name(family);
        // The mark is not a field of the dialog. The edit must carry it over from the old record,
        // or editing a programme's name would drop it from the Sat Finder.
        EXPECT_EQ(plan->FlagsAt(0), 1) << Name(family);
        EXPECT_EQ(ProgramAt(*plan, 0).Standard(), kSatMeterTransferDvb) << Name(family);
        confirm();
        ASSERT_EQ(plan->InsertRecord(0), 1) << Name(family);
        // The inserted programme starts from the marked one, but its flag is cleared; otherwise
        // each copy would use up one of the three Sat Finder places.
        EXPECT_THAT(FlagsOf(*plan), ElementsAre(1, 0)) << Name(family);
    }
}

// ---- ZX editing ----

TEST_F(SatMeterTest, ZxDialogTakesModePositionFecAndKeepsTheDiseqcUnder61) {
    Models(61, 61);
    // The label byte 2 is the FEC code and the option 0x43 has 3 in its low DiSEqC bits. Both can
    // be followed through the edit below.
    CSatFinderPlan* plan = Make(SatFamily::kZX, {{.standard = 32, .channel = "\x02", .oscillator = 9750, .option = 0x43}}, 61);
    fec.Confirm([](CModifyProgramData& d) {
        d.mode = 1;  // QPSK
        d.type = 0;  // DVB
        d.fec = 18;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    const CModifyProgramData& given = fec.Inputs()[0];
    // The DSS programme is handed over as mode 4, whereas the answer above uses the list position,
    // where QPSK is 1.
    EXPECT_EQ(given.mode, 4);
    EXPECT_EQ(given.fec, 2);
    EXPECT_EQ(given.diseqc, -1) << "an edit under 61 hands no DiSEqC";
    const CustomProgram p = ProgramAt(*plan, 0);
    EXPECT_EQ(p.Standard(), kSatMeterTransferDvb);
    // The FEC goes into the first byte of the label, right behind the standard byte, which is why
    // this family has no room for a label on a satellite programme.
    EXPECT_EQ(p.bytes[1], 18);
    EXPECT_EQ(p.Option(), 0x43) << "the stored DiSEqC bits stay";
    EXPECT_EQ(Cell(*plan, 0, 7), "(DVB-S2)  8PSK 3/4");

    // Elsewhere the label is cleared and the DiSEqC taken.
    Models(18, 18);
    fec.Confirm([](CModifyProgramData& d) {
        // Position 0 with type 1 gives the code 26. The label still holds the FEC 18 from the
        // first edit, so without the clearing below a stale byte would stay in the record.
        d.mode = 0;  // AN.SAT
        d.type = 1;
        d.diseqc = 6;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(ProgramAt(*plan, 0).Standard(), 26);
    EXPECT_EQ(ProgramAt(*plan, 0).Channel(), "");
    EXPECT_EQ(Cell(*plan, 0, 7), "BOFF");
}

// ---- Write paths ----

enum class SatMeterTransferPath { kDownload, kAlt };

// Each case names the inputs that choose a write path and what the instrument must have seen.
// Where application and instrument differ, the calls follow the application's model: ZX under 57
// uses WriteMemPlanB although the instrument is an 18.
struct SatMeterTransferCallCase {
    const char* label;
    SatFamily family;
    BYTE category;
    int applicationModel;
    int instrumentModel;
    SatMeterTransferPath path;
    bool erase;
    std::vector<std::string> calls;
    BYTE readOnly;   // the read-only byte the instrument held at each call
    BYTE rplMode;    // likewise its category flag
    // The default of -1 stands for calls other than WriteMemPlanE. ZV32Y passes its category
    // there, 2 or 11, and ZX passes 0.
    int value = -1;  // the flag WriteMemPlanE took
};
// The test framework prints a failing parameter through this operator, so the label appears
// instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const SatMeterTransferCallCase& c) { return os << c.label; }

// Both values differ from the 0 and 1 that the write paths set, so finding a 7 or a 5 at a call
// proves that the plan did not touch that byte.
constexpr BYTE kSatMeterTransferHeldReadOnly = 7, kSatMeterTransferHeldRplMode = 5;

// Some differences here are easy to lose in a change. Erasing leaves both bytes untouched. An
// alternative erase of an autoscan plan uses EraseMemPlanItemEx on ZV32Y but EraseMemPlanItem on
// ZXW. ZX does not set the category flag in its rows. Under a model outside its own, such as 40,
// ZX and ZXW still write but leave the read-only byte alone, and ZXW sets the category flag even
// then.
const SatMeterTransferCallCase kSatMeterTransferCallCases[] = {
    {"Zv32yMemory", SatFamily::kZV32Y, 2, 28, 28, SatMeterTransferPath::kDownload, false, {"WriteMemPlanB"}, 1, 0},
    {"Zv32yAutoscan", SatFamily::kZV32Y, 11, 40, 40, SatMeterTransferPath::kDownload, false, {"WriteCustomHeader", "WriteMemPlanA"}, 1,
     1},
    {"Zv32yAutoscanAlt", SatFamily::kZV32Y, 11, 28, 28, SatMeterTransferPath::kAlt, false, {"WriteMemPlanE"}, 1, kSatMeterTransferHeldRplMode, 11},
    {"Zv32yMemoryAlt", SatFamily::kZV32Y, 2, 28, 28, SatMeterTransferPath::kAlt, false, {"WriteMemPlanE"}, 1, kSatMeterTransferHeldRplMode, 2},
    {"Zv32yEraseAutoscan", SatFamily::kZV32Y, 11, 28, 28, SatMeterTransferPath::kDownload, true, {"EraseMemPlanItemEx"},
     kSatMeterTransferHeldReadOnly, kSatMeterTransferHeldRplMode},
    {"Zv32yEraseAutoscanAlt", SatFamily::kZV32Y, 11, 28, 28, SatMeterTransferPath::kAlt, true, {"EraseMemPlanItemEx"},
     kSatMeterTransferHeldReadOnly, kSatMeterTransferHeldRplMode},
    {"Zv32yEraseMemoryAlt", SatFamily::kZV32Y, 2, 28, 28, SatMeterTransferPath::kAlt, true, {"EraseMemPlanItem"}, kSatMeterTransferHeldReadOnly,
     kSatMeterTransferHeldRplMode},
    {"Zx57", SatFamily::kZX, 2, 57, 18, SatMeterTransferPath::kDownload, false, {"WriteMemPlanB"}, 1, kSatMeterTransferHeldRplMode},
    {"Zx61Alt", SatFamily::kZX, 2, 61, 18, SatMeterTransferPath::kAlt, false, {"WriteMemPlanE"}, 1, kSatMeterTransferHeldRplMode, 0},
    {"Zx18", SatFamily::kZX, 11, 18, 61, SatMeterTransferPath::kDownload, false, {"WriteMemPlanHeader", "WriteMemPlanA"}, 1,
     kSatMeterTransferHeldRplMode},
    {"Zx1000Alt", SatFamily::kZX, 2, 1000, 18, SatMeterTransferPath::kAlt, false, {"WriteMemPlanHeader", "WriteMemPlanC"}, 1,
     kSatMeterTransferHeldRplMode},
    {"ZxOtherModel", SatFamily::kZX, 2, 40, 18, SatMeterTransferPath::kDownload, false, {"WriteMemPlanHeader", "WriteMemPlanA"},
     kSatMeterTransferHeldReadOnly, kSatMeterTransferHeldRplMode},
    {"ZxErase", SatFamily::kZX, 11, 18, 18, SatMeterTransferPath::kDownload, true, {"EraseMemPlanItem"}, kSatMeterTransferHeldReadOnly, kSatMeterTransferHeldRplMode},
    {"ZxwMemory20", SatFamily::kZXW, 2, 20, 40, SatMeterTransferPath::kDownload, false, {"WriteMemPlanHeader", "WriteMemPlanA"}, 1,
     0},
    {"ZxwAutoscan45", SatFamily::kZXW, 11, 45, 40, SatMeterTransferPath::kDownload, false, {"WriteCustomHeader", "WriteMemPlanA"}, 1,
     1},
    {"ZxwAlt24", SatFamily::kZXW, 11, 24, 40, SatMeterTransferPath::kAlt, false, {"WriteMemPlanHeader", "WriteMemPlanC"}, 1,
     kSatMeterTransferHeldRplMode},
    {"ZxwOtherModel", SatFamily::kZXW, 2, 40, 21, SatMeterTransferPath::kDownload, false, {"WriteMemPlanHeader", "WriteMemPlanA"},
     kSatMeterTransferHeldReadOnly, 0},
    {"ZxwEraseAutoscan", SatFamily::kZXW, 11, 21, 21, SatMeterTransferPath::kDownload, true, {"EraseMemPlanItemEx"}, kSatMeterTransferHeldReadOnly,
     kSatMeterTransferHeldRplMode},
    {"ZxwEraseAutoscanAlt", SatFamily::kZXW, 11, 21, 21, SatMeterTransferPath::kAlt, true, {"EraseMemPlanItem"}, kSatMeterTransferHeldReadOnly,
     kSatMeterTransferHeldRplMode},
};

class SatCallLogTest : public SatMeterTest, public ::testing::WithParamInterface<SatMeterTransferCallCase> {};

TEST_P(SatCallLogTest, TheWritePathCallsTheInstrument) {
    const SatMeterTransferCallCase& c = GetParam();
    // The frequencies differ because a pair of identical programmes would stop the write before it
    // reached the instrument.
    CSatFinderPlan* plan = Make(c.family, {{.standard = kSatMeterTransferDvb, .frequency = 100, .oscillator = 9750, .name = "A"},
                                           {.standard = kSatMeterTransferDvb, .frequency = 200, .oscillator = 9750, .name = "B"}},
                                PlainModel(c.family));
    plan->SetCategory(c.category);
    plan->SetReadOnly(1);
    if (c.erase) plan->MarkForErase();
    // The models are set after the plan is built, so the case's values are in force when the path
    // is chosen.
    Models(c.applicationModel, c.instrumentModel);
    instrument.m_byReadOnlyFlag = kSatMeterTransferHeldReadOnly;
    instrument.m_bRplMode = kSatMeterTransferHeldRplMode;
    // The bytes are taken before the write so that a path which altered the plan on its way out
    // would fail the comparison.
    const Bytes sent = AllBytes(*plan);

    const int result = c.path == SatMeterTransferPath::kDownload ? plan->DownloadToInstrument() : plan->DownloadToInstrumentAlt();
    EXPECT_EQ(result, 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAreArray(c.calls));
    // The two bytes are checked at each call, not just at the last one. A header call must already
    // see the new values, so they have to be set before the first call.
    for (const CFakeInstrument::Call& call : instrument.Calls()) {
        // The instrument counts files from 0, so file 4 is the one the info lines call number 5.
        EXPECT_EQ(call.file, 4) << call.op;
        EXPECT_EQ(call.readOnly, c.readOnly) << call.op;
        EXPECT_EQ(call.rplMode, c.rplMode) << call.op;
    }
    // An erase sends no programmes, so the checks on count and contents do not apply.
    if (c.erase) return;
    const CFakeInstrument::Call& last = instrument.Calls().back();
    EXPECT_EQ(last.value, c.value);
    EXPECT_EQ(last.count, 2);
    EXPECT_EQ(last.bytes, sent);
    // WriteMemPlanA is the one write left out of this header comparison. WriteMemPlanC is compared
    // although a WriteMemPlanHeader call has gone before it.
    if (last.op != "WriteMemPlanA") {
        EXPECT_EQ(last.header, HexBytes("504C414E 00000000 00000000 00000000 00 00 02"));
    }
}

// The labels become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Paths, SatCallLogTest, ::testing::ValuesIn(kSatMeterTransferCallCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SatMeterTest, DuplicatesStopEveryWritePath) {
    for (SatFamily family : kSatFamilies) {
        // The two programmes differ in name alone, and a name does not count when programmes are
        // compared.
        CSatFinderPlan* plan = Make(family, {{.standard = kSatMeterTransferDvb, .name = "A"}, {.standard = kSatMeterTransferDvb, .name = "B"}},
                                    PlainModel(family));
        Models(PlainModel(family), PlainModel(family));
        EXPECT_EQ(plan->DownloadToInstrument(), 0);
        EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
        EXPECT_TRUE(instrument.Calls().empty()) << Name(family);
        // Both paths report the pair on their own, which makes two message boxes per family. The
        // numbers in the text start at 1.
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        EXPECT_EQ(boxes.Boxes()[0].text, "There are two or more identical programs.\nCheck programs 1 and 2");
        // The boxes outlive the loop turn, and without this the next family would find four of
        // them.
        boxes.Clear();
    }
}

// ---- The stored forms ----

// Programmes as 24 bytes (computed with Python struct): DVB SAT1 over 10600 marked, COFDM E21
// with its tilt flag.
const std::string kStoredPrograms =
    "1F00000000A0BFB30068296C6B4101534154310000000000" "1645323100A0534800000002002001540000000000000000";
// These must be kept in step with the stored bytes above. Numbers are written low byte first: the
// oscillator 10600 is 0x2968 and is stored as 68 29. The tilt flag and the Sat Finder mark share
// one byte, so both programmes have a 1 there.
const std::vector<ProgramSpec> kGoldenPrograms = {
    {.standard = kSatMeterTransferDvb, .frequency = 11780000, .oscillator = 10600, .parameter = 27500, .option = 0x41, .flags = 1,
     .name = "SAT1"},
    {.standard = kCofdm, .channel = "E21", .frequency = 4740000, .parameter = 2, .option = 0x20, .flags = 1,
     .name = "T"}};

TEST_F(SatMeterTest, GoldenArchivesKeepReadOnlyCategoryAndFlags) {
    struct Case {
        SatFamily family;
        int model;
        BYTE category;
        // Model 52 is 0x34 and category 11 is 0x0B, so ZV32Y has 34 01 0B. ZX writes two bytes
        // where the others write three, and a reader that expected a category would be one byte
        // off for the rest of the file.
        std::string headerBytes;  // model, read-only and, but for ZX, category
    };
    for (const Case& c : {Case{SatFamily::kZV32Y, 52, 11, "34010B"}, Case{SatFamily::kZXW, 21, 2, "150102"},
                          Case{SatFamily::kZX, 57, 11, "3901"}}) {
        Models(c.model, c.model);
        std::unique_ptr<CCustomPlanRecord> plan = Empty(c.family);
        plan->SetPropriety(MakeCustomPropriety("PLAN", 4, 2, 4));
        plan->SetCapacity(4);
        PrepareStoredForm(*plan);
        plan->m_nModelCode = c.model;
        plan->SetReadOnly(1);
        plan->SetCategory(c.category);
        plan->SetCount(2);
        for (WORD i = 0; i < 2; ++i) {
            CustomProgram p = MakeProgram(kGoldenPrograms[i]);
            // A programme takes 28 bytes in memory and 24 in the file. The four bytes of padding
            // are filled with a visible value, so that storing the record as one block would fail
            // the comparison.
            p.bytes[5] = p.bytes[6] = p.bytes[7] = p.bytes[27] = 0xAA;  // hold nothing: not stored
            ASSERT_EQ(plan->SetRecord(i, p.Bytes()), 1);
        }
        const Bytes expected = HexBytes(kStoredHeaderUpToModel + c.headerBytes + kStoredPropriety + kStoredPrograms);
        EXPECT_EQ(Store(*plan), expected) << Name(c.family);

        std::unique_ptr<CCustomPlanRecord> loaded = Empty(c.family);
        // Loading the golden bytes and storing them again checks the reader apart from the writer;
        // two matching mistakes could otherwise cancel out.
        Load(*loaded, expected);
        EXPECT_EQ(Store(*loaded), expected) << Name(c.family);
        EXPECT_EQ(loaded->GetReadOnly(), 1);
        EXPECT_EQ(loaded->GetCategory(), c.family == SatFamily::kZX ? 0 : c.category) << "ZX keeps no category";
        // The loaded records equal freshly made ones, so the 0xAA put into the padding does not
        // come back.
        for (WORD i = 0; i < 2; ++i) EXPECT_EQ(ProgramAt(*loaded, i).bytes, MakeProgram(kGoldenPrograms[i]).bytes);
    }
}

TEST_F(SatMeterTest, ZxUnderModel61StoresAndLoadsReadOnlyAs0AndReads232As1000) {
    Models(61, 61);
    CChannel_Custom_ZX plan(MakeCustomPropriety("PLAN", 4, 0, 4));
    PrepareStoredForm(plan);
    plan.m_nModelCode = 18;
    plan.SetReadOnly(1);
    const Bytes stored = Store(plan);
    // The constant is hex text with two characters for a byte, so half its length is the offset of
    // the model byte.
    const size_t modelAt = kStoredHeaderUpToModel.size() / 2;
    ASSERT_GT(stored.size(), modelAt + 1);
    EXPECT_EQ(stored[modelAt], 18);
    EXPECT_EQ(stored[modelAt + 1], 0) << "read-only stored as 0";
    // Storing under 61 changes the plan itself, not just the bytes written: the flag set above is
    // cleared afterwards.
    EXPECT_EQ(plan.GetReadOnly(), 0);

    Models(18, 18);
    // The model takes one byte in the file. 1000 is 0x3E8, so its low byte E8, which is 232, is
    // what is stored, and the reader has to map it back to 1000.
    Bytes file = HexBytes(kStoredHeaderUpToModel + "E801" + kStoredPropriety + kStoredPrograms);
    CChannel_Custom_ZX loaded;
    Load(loaded, file);
    EXPECT_EQ(loaded.m_nModelCode, 1000);
    EXPECT_EQ(loaded.GetReadOnly(), 1);
    Models(61, 61);
    CChannel_Custom_ZX under61;
    // The same file that loads as read-only under 18 loads as writable under 61, so the result
    // depends on the application's model at the time of loading.
    Load(under61, file);
    EXPECT_EQ(under61.GetReadOnly(), 0);
}

// ---- Properties forms ----

TEST_F(SatMeterTest, PropertiesFormsOfferTheNumbersByCategoryModelAndReadOnly) {
    struct Case {
        SatFamily family;
        int planModel, applicationModel;
        BYTE category, readOnly;
        size_t numbers;
        bool locked;
        size_t quickItems;
    };
    // A read-only plan offers its own number alone and locks the list, except for ZX under 61,
    // which offers 100 numbers and stays open. Otherwise the count follows the category and the
    // model: 25 for memory, and for autoscan 10, or 70 on model 34.
    const Case cases[] = {
        {SatFamily::kZV32Y, 28, 28, 2, 0, 25, false, 6},   {SatFamily::kZV32Y, 28, 28, 11, 0, 10, false, 6},
        {SatFamily::kZV32Y, 34, 34, 11, 0, 70, false, 6},  {SatFamily::kZV32Y, 52, 52, 2, 1, 1, true, 8},
        {SatFamily::kZX, 18, 18, 2, 0, 25, false, 8},      {SatFamily::kZX, 18, 61, 2, 1, 100, false, 8},
        {SatFamily::kZX, 18, 18, 2, 1, 1, true, 8},        {SatFamily::kZXW, 20, 20, 11, 0, 10, false, 6},
        {SatFamily::kZXW, 20, 20, 2, 1, 1, true, 6},
    };
    for (const Case& c : cases) {
        Models(c.applicationModel, c.applicationModel);
        CSatFinderPlan* plan = Make(c.family, {{.standard = kSatMeterTransferDvb}}, c.planModel);
        plan->SetCategory(c.category);
        plan->SetReadOnly(c.readOnly);
        // The probe has to hold the controls the form code looks up, by number and kind, as there
        // is no real dialog behind it.
        CFormProbe form(plan->GetPropertiesDialogId(),
                        {{30000, CtlKind::kEdit}, {1114, CtlKind::kComboBox}, {1002, CtlKind::kComboBox},
                         {1003, CtlKind::kComboBox}, {1005, CtlKind::kComboBox}, {1004, CtlKind::kComboBox},
                         {1042, CtlKind::kEdit}, {1186, CtlKind::kCheckBox}, {1115, CtlKind::kComboBox},
                         {1047, CtlKind::kStatic}, {1093, CtlKind::kEdit}, {1094, CtlKind::kEdit},
                         {1095, CtlKind::kEdit}});
        ASSERT_EQ(plan->FillPropertiesForm(form.Form()), 1);
        const std::string label = std::string(Name(c.family)) + " " + std::to_string(c.planModel) + "/" +
                                  std::to_string(c.applicationModel);
        EXPECT_EQ(form.Items(1114).size(), c.numbers) << label;
        EXPECT_EQ(form.Form()->GetDlgItem(1114)->IsWindowEnabled(), c.locked ? FALSE : TRUE) << label;
        EXPECT_EQ(form.Items(1115).size(), c.quickItems) << label;
        EXPECT_EQ(form.Items(1115).back(), "Not Selected");
        // ZX under 61 ignores the read-only byte, so the box stays clear although the case sets
        // it.
        const bool ticked = c.readOnly && !(c.family == SatFamily::kZX && c.applicationModel == 61);
        auto* readOnly = dynamic_cast<CButton*>(form.Form()->GetDlgItem(1186));
        // The cast gives null when the control is missing or is not a button, so the test must
        // stop here before using it.
        ASSERT_NE(readOnly, nullptr);
        EXPECT_EQ(readOnly->GetCheck(), ticked ? BST_CHECKED : BST_UNCHECKED) << label;
        // The tick box is for display: it is disabled in each case, whether the plan is read-only
        // or not.
        EXPECT_FALSE(form.Form()->GetDlgItem(1186)->IsWindowEnabled());
        // The single programme is not marked, so the field shows the fallback number 1.
        EXPECT_EQ(form.Text(1093), "1");
        // Under 61 the FEC column takes the place of DiSEqC on ZX, and there the quick list and
        // its caption are hidden. The list is filled all the same, which is why its eight items
        // are counted in that case too.
        const bool quickShown = !(c.family == SatFamily::kZX && c.applicationModel == 61);
        if (c.family == SatFamily::kZX) {
            EXPECT_EQ(form.IsVisible(1115), quickShown ? TRUE : FALSE) << label;
        }
        if (c.family == SatFamily::kZX) {
            EXPECT_EQ(form.IsVisible(1047), quickShown ? TRUE : FALSE) << label;
        }
        if (c.family != SatFamily::kZX) {
            // On ZV32Y and ZXW the first of these two lists can be used while the second is
            // locked; ZX is left out of this check.
            EXPECT_TRUE(form.Form()->GetDlgItem(1002)->IsWindowEnabled());
            EXPECT_FALSE(form.Form()->GetDlgItem(1003)->IsWindowEnabled());
        }
    }
}

}  // namespace
