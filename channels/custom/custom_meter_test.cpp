// What the terrestrial and cable meters' plans (K7 and ZW families) share, run over both classes:
// the 25 kHz raster, the header widths, the instrument calls of every write path with the
// read-only byte and category flag each call saw, the stored form with its 24-byte programmes,
// the names of added programmes and creation by type code.
#include <gmock/gmock.h>

#include <memory>

#include "channels/custom/custom_meter_test_support.h"
#include "plan/channel_types.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Runs the same checks over CChannel_Custom_K7 and CChannel_Custom_ZW, built by one factory and
// used through their common base CCustomPlanRecord. A test makes a plan, sets the application's
// and instrument's models, and calls a display, write, read or archive method. The write tests
// then look at what the fake instrument logged, where the order of the calls and the two flags
// held at the time matter as much as the programmes sent. Log and message boxes outlast a single
// plan, so loops over both families clear them in between.
enum class Family { kK7, kZW };
const char* Name(Family f) { return f == Family::kK7 ? "K7" : "ZW"; }

class MeterFamilyTest : public MeterPlanTest {
protected:
    // Returns the base type so that the tests go through the virtual methods. The model is the
    // plan's own; the application's and instrument's are set separately by Models.
    CCustomPlanRecord* Make(Family family, const std::vector<ProgramSpec>& programs, int model = 0) {
        if (family == Family::kK7) return Linked<CChannel_Custom_K7>(programs, model);
        return Linked<CChannel_Custom_ZW>(programs, model);
    }
};

TEST_F(MeterFamilyTest, BothShowTheFrequencyOnThe25kHzRaster) {
    struct Case {
        DWORD stored;  // 1/10000 MHz
        const char* shown;
        double dialog;  // MHz handed to the dialog
    };
    // Stored units are 100 Hz, so one step is 250 units. 4740126 lies 126 above 4740000, nearer to
    // the next step, and goes up to 4740250; 4740125 is exactly halfway and goes down. The text is
    // then cut to two decimals and not rounded, while the dialog gets the uncut value plus 0.00001
    // MHz.
    const Case cases[] = {
        {4740250, "474.02", 474.02501},  // 474.025: the 25 kHz step truncated
        {4740255, "474.02", 474.02501},  // 500 Hz above: down to the step
        {4740125, "474.00", 474.00001},  // 12.5 kHz above 474.000: a tie rounds down
        {4740126, "474.02", 474.02501},  // 100 Hz more rounds up
        {4741750, "474.17", 474.17501},  // 474.175 shows 474.17
        {4741000, "474.10", 474.10001},
    };
    for (Family family : {Family::kK7, Family::kZW}) {
        std::vector<ProgramSpec> programs;
        // With an oscillator that is never added.
        for (const Case& c : cases) programs.push_back({.standard = 3, .frequency = c.stored, .oscillator = 9750});
        CCustomPlanRecord* plan = Make(family, programs, 22);
        for (WORD row = 0; row < std::size(cases); ++row) {
            EXPECT_EQ(Cell(*plan, row, 3), cases[row].shown) << Name(family) << " " << cases[row].stored;
            // Checked next to the text because the two part at the last step: 474.025 is shown as
            // 474.02 but must reach the dialog with its 5 kHz.
            EXPECT_NEAR(plan->GetFrequencyAt(row), cases[row].dialog, 1e-9) << Name(family) << " " << row;
        }
    }
}

// Widths include the separators. The K7 plan grows from 78 to 91 with the tilt column, twelve
// characters and one separator. The three programmes are analogue, QAM and radio, so that filled
// and blank parameters both have to keep the width.
TEST_F(MeterFamilyTest, HeaderLinesAndRowsHaveTheWidthOfTheShownColumns) {
    struct Case {
        Family family;
        int model;
        size_t width;
    };
    for (const Case& c : {Case{Family::kK7, 22, 78}, Case{Family::kK7, 74, 91}, Case{Family::kZW, 23, 75}}) {
        CCustomPlanRecord* plan = Make(c.family, {{.standard = 3, .channel = "E21", .frequency = 4712500, .flags = 1},
                                                  {.standard = 7, .channel = "S21", .frequency = 3060000,
                                                   .parameter = 6900},
                                                  {.standard = 1, .channel = "FM1", .frequency = 1015000}},
                                       c.model);
        EXPECT_EQ(Header(*plan).size(), c.width) << Name(c.family) << " " << c.model;
        EXPECT_EQ(Separator(*plan).size(), c.width);
        for (WORD row = 0; row < 3; ++row) EXPECT_EQ(Row(*plan, row).size(), c.width) << row;
    }
}

// ---- The instrument calls of every write path ----

enum class Path { kDownload, kAlt, kExport };

// One write path and the calls it must make, in order. The models are given separately because the
// K7 class goes by the instrument's and the ZW class by the application's.
struct CallCase {
    const char* label;
    Family family;
    BYTE category;
    int instrumentModel;
    int applicationModel;
    Path path;
    bool erase;
    std::vector<std::string> calls;
    int result;
    BYTE readOnly;  // the read-only byte the instrument held at each call
    BYTE rplMode;   // likewise its category flag
    // Stays -1 for calls that take no such flag, so a 0 in a case means that the call was really
    // given 0.
    int value = -1; // the flag that WriteMemPlanE and SaveCustomPlanDat took
};
std::ostream& operator<<(std::ostream& os, const CallCase& c) { return os << c.label; }

// The instrument starts with read-only byte 7 and category flag 5, so that what a plan sets shows.
constexpr BYTE kHeldReadOnly = 7, kHeldRplMode = 5;

// A held 7 or 5 as the expected value means that the plan left that byte alone. The erase paths
// leave both and the writing Alt paths leave the category flag, while a normal download usually
// sets it to 1 for category 11 and 0 for category 2. For K7 an unlisted instrument model stops a
// memory plan but not an autoscan list, which is written with both bytes untouched. In cases
// without calls the two columns are not checked, since there is no call to compare them with.
const CallCase kCallCases[] = {
    // K7: the instrument's model chooses; the application's does not.
    {"K7Memory22", Family::kK7, 2, 22, 40, Path::kDownload, false, {"WriteMemPlanHeader", "WriteMemPlanA"}, 1, 1, 0},
    {"K7Memory36Alt", Family::kK7, 2, 36, 40, Path::kAlt, false, {"WriteMemPlanHeader", "WriteMemPlanC"}, 1, 1,
     kHeldRplMode},
    {"K7Memory74", Family::kK7, 2, 74, 22, Path::kDownload, false, {"WriteMemPlanB"}, 1, 1, 0},
    {"K7Memory30Alt", Family::kK7, 2, 30, 22, Path::kAlt, false, {"WriteMemPlanHeader", "WriteMemPlanE"}, 1, 1,
     kHeldRplMode, 0},
    {"K7Autoscan56", Family::kK7, 11, 56, 22, Path::kDownload, false, {"WriteCustomHeader", "WriteMemPlanA"}, 1, 1, 1},
    {"K7Autoscan22", Family::kK7, 11, 22, 40, Path::kDownload, false, {"WriteCustomHeader", "WriteMemPlanA"}, 1, 1, 1},
    {"K7AutoscanOtherModel", Family::kK7, 11, 40, 22, Path::kDownload, false, {"WriteCustomHeader", "WriteMemPlanA"},
     1, kHeldReadOnly, kHeldRplMode},
    {"K7Autoscan74Alt", Family::kK7, 11, 74, 22, Path::kAlt, false, {"WriteMemPlanHeader", "WriteMemPlanE"}, 1, 1,
     kHeldRplMode, 0},
    {"K7MemoryOtherModel", Family::kK7, 2, 40, 22, Path::kDownload, false, {}, 0, 0, 0},
    {"K7MemoryOtherModelAlt", Family::kK7, 2, 40, 22, Path::kAlt, false, {}, 0, 0, 0},
    {"K7ExportOtherModel", Family::kK7, 11, 40, 40, Path::kExport, false, {"SaveCustomPlanDat"}, 1, 1, kHeldRplMode, 0},
    {"K7EraseAutoscan", Family::kK7, 11, 22, 22, Path::kDownload, true, {"EraseMemPlanItemEx"}, 1,
     kHeldReadOnly, kHeldRplMode},
    {"K7EraseAutoscanAlt", Family::kK7, 11, 22, 22, Path::kAlt, true, {"EraseMemPlanItem"}, 1,
     kHeldReadOnly, kHeldRplMode},
    {"K7EraseMemory", Family::kK7, 2, 22, 22, Path::kDownload, true, {"EraseMemPlanItem"}, 1,
     kHeldReadOnly, kHeldRplMode},
    // ZW: every model writes; the application's model hands the read-only byte on.
    {"ZWMemory19", Family::kZW, 2, 0, 19, Path::kDownload, false, {"WriteMemPlanHeader", "WriteMemPlanA"}, 1, 1, 0},
    {"ZWAutoscan23", Family::kZW, 11, 0, 23, Path::kDownload, false, {"WriteCustomHeader", "WriteMemPlanA"}, 1, 1, 1},
    {"ZWAutoscanOtherModel", Family::kZW, 11, 19, 40, Path::kDownload, false, {"WriteCustomHeader", "WriteMemPlanA"},
     1, kHeldReadOnly, 1},
    {"ZWAutoscan19Alt", Family::kZW, 11, 0, 19, Path::kAlt, false, {"WriteMemPlanHeader", "WriteMemPlanC"}, 1, 1,
     kHeldRplMode},
    {"ZWNoExport", Family::kZW, 2, 19, 19, Path::kExport, false, {}, 0, 0, 0},
    {"ZWEraseAutoscan", Family::kZW, 11, 19, 19, Path::kDownload, true, {"EraseMemPlanItemEx"}, 1,
     kHeldReadOnly, kHeldRplMode},
    {"ZWEraseAutoscanAlt", Family::kZW, 11, 19, 19, Path::kAlt, true, {"EraseMemPlanItem"}, 1,
     kHeldReadOnly, kHeldRplMode},
};

// Joins the family factory with the table above, so every case gets a fresh fixture and an empty
// call log.
class MeterCallLogTest : public MeterFamilyTest, public ::testing::WithParamInterface<CallCase> {};

TEST_P(MeterCallLogTest, TheWritePathCallsTheInstrument) {
    const CallCase& c = GetParam();
    const std::vector<ProgramSpec> programs = {{.standard = 3, .channel = "E21", .frequency = 4712500, .name = "A"},
                                               {.standard = 4, .channel = "E22", .frequency = 4790000, .name = "B"}};
    CCustomPlanRecord* plan = Make(c.family, programs, 22);
    plan->SetCategory(c.category);
    plan->SetReadOnly(1);
    if (c.erase) plan->MarkForErase();
    Models(c.applicationModel, c.instrumentModel);
    instrument.m_byReadOnlyFlag = kHeldReadOnly;
    instrument.m_bRplMode = kHeldRplMode;
    // A copy from before the write, compared below with what the instrument received: the
    // programmes go out in the 28-byte form and not in the 24-byte form of the archive.
    const Bytes sent = AllBytes(*plan);

    const int result = c.path == Path::kDownload ? plan->DownloadToInstrument()
                       : c.path == Path::kAlt    ? plan->DownloadToInstrumentAlt()
                                                 : plan->ExportToMemFile();
    EXPECT_EQ(result, c.result);
    EXPECT_THAT(instrument.CallNames(), ElementsAreArray(c.calls));
    EXPECT_TRUE(boxes.Boxes().empty());
    // The flags are compared for each call and not just at the end, because they have to be set
    // before the first call goes out. File number 4 is passed on as it is, without the one added
    // for display.
    for (const CFakeInstrument::Call& call : instrument.Calls()) {
        EXPECT_EQ(call.file, 4) << call.op;
        EXPECT_EQ(call.readOnly, c.readOnly) << call.op;
        EXPECT_EQ(call.rplMode, c.rplMode) << call.op;
    }
    // Without a call there is nothing to look at, and an erase sends no programmes.
    if (c.calls.empty() || c.erase) return;
    // The programmes go last, after any header call, so the final entry is the one that carries
    // name, count and data.
    const CFakeInstrument::Call& last = instrument.Calls().back();
    EXPECT_EQ(last.value, c.value);
    EXPECT_EQ(last.name, "PLAN");
    EXPECT_EQ(last.count, 2);
    EXPECT_EQ(last.bytes, sent) << "the 28-byte programmes as held";
    // The other programme writes and the export carry the header themselves: the name padded with
    // zeros to 16 bytes, two zero bytes and the count, 19 bytes in all.
    if (last.op != "WriteMemPlanA") {
        EXPECT_EQ(last.header, HexBytes("504C414E 00000000 00000000 00000000 00 00 02"));
    }
    EXPECT_EQ(plan->GetPropriety()->GetCount(), 2);
    EXPECT_EQ(plan->GetPropriety()->GetCapacity(), 10);
}

INSTANTIATE_TEST_SUITE_P(Paths, MeterCallLogTest, ::testing::ValuesIn(kCallCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(MeterFamilyTest, DuplicatesStopEveryWritePathWithTheMessage) {
    for (Family family : {Family::kK7, Family::kZW}) {
        // Apart from label, name and the flags byte (K7: the tilt flag) the same.
        CCustomPlanRecord* plan = Make(family, {{.standard = 3, .channel = "E21", .frequency = 4712500, .name = "A"},
                                                {.standard = 3, .frequency = 4712500, .parameter = 0x1000, .name = "B"},
                                                {.standard = 3, .channel = "X", .frequency = 4712500, .flags = 1}},
                                       22);
        Models(22, 22);
        // Both paths must stop before their first instrument call, and each shows its own message,
        // hence two boxes. The message numbers programmes from 1, so rows 0 and 2 appear as 1 and
        // 3.
        EXPECT_EQ(plan->DownloadToInstrument(), 0);
        EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
        EXPECT_TRUE(instrument.Calls().empty()) << Name(family);
        ASSERT_EQ(boxes.Boxes().size(), 2u);
        EXPECT_EQ(boxes.Boxes()[0].text, "There are two or more identical programs.\nCheck programs 1 and 3")
            << "programme 2 differs in byte 15";
        // The next family counts its boxes from zero again, and so does the export check after the
        // loop.
        boxes.Clear();
    }
    // The export is checked for K7 alone, since the ZW class exports nothing. It refuses
    // duplicates in the same way, with a single box.
    CChannel_Custom_K7* k7 = Linked<CChannel_Custom_K7>({{.standard = 3, .name = "A"}, {.standard = 3, .name = "B"}});
    EXPECT_EQ(k7->ExportToMemFile(), 0);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
}

TEST_F(MeterFamilyTest, WithoutAPropertyRecordNothingIsWritten) {
    // Built with a capacity only, so no property record exists. The programme is valid and
    // category 11 would otherwise be written, which leaves the missing record as the reason for
    // the zeros.
    CChannel_Custom_K7 k7(10);
    CChannel_Custom_ZW zw(10);
    Models(22, 22);
    for (CCustomPlanRecord* plan : {static_cast<CCustomPlanRecord*>(&k7), static_cast<CCustomPlanRecord*>(&zw)}) {
        Place(*plan, {{.standard = 3, .name = "A"}});
        plan->SetCategory(11);
        EXPECT_EQ(plan->DownloadToInstrument(), 0);
        EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
        // Marked only after the two normal writes, because the mark turns the next download into
        // an erase, which has to be refused as well.
        plan->MarkForErase();
        EXPECT_EQ(plan->DownloadToInstrument(), 0);
    }
    EXPECT_EQ(k7.ExportToMemFile(), 0);
    EXPECT_TRUE(instrument.Calls().empty());
}

TEST_F(MeterFamilyTest, BothUploadThroughTheHeaderAndTheProgrammeRead) {
    for (Family family : {Family::kK7, Family::kZW}) {
        CCustomPlanRecord* plan = Make(family, {});
        // A header as the instrument returns it: the name, zeros up to byte 17, and the programme
        // count in byte 18. The count of 1 is why a single ReadMemPlan follows.
        Bytes header = {'A', 'U', 'T', 'O'};
        header.resize(18, 0);
        header.push_back(1);
        instrument.SetReadData("ReadMemPlanHeader", 4, header);
        // Has the flags byte set, so the comparison of all 28 bytes also shows that an upload
        // keeps it.
        const CustomProgram p = MakeProgram({.standard = 3, .frequency = 4712500, .flags = 1, .name = "READ"});
        instrument.SetReadData("ReadMemPlan", 4, Bytes(p.bytes.begin(), p.bytes.end()));
        ASSERT_EQ(plan->UploadFromInstrument(), 1) << Name(family);
        EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadMemPlanHeader", "ReadMemPlan"));
        EXPECT_EQ(ProgramAt(*plan, 0).bytes, p.bytes);
        // The log keeps growing over both families; without this the second would also see the
        // calls of the first.
        instrument.ClearCalls();
    }
}

// ---- The stored form ----


struct ArchiveCase {
    Family family;
    // Three bytes in hex, in the order in which they are stored: 4A010B is model 74, read-only 1
    // and category 11.
    std::string modelReadOnlyCategory;
    std::vector<ProgramSpec> programs;
    std::vector<std::string> stored;  // 24 bytes each, flags byte 17 included
};

TEST_F(MeterFamilyTest, GoldenArchivesKeepReadOnlyCategoryAndFlags) {
    // A stored programme is the 28 bytes held without the four padding bytes. Numbers are low byte
    // first: after code 03 and the label E21 comes 34E84700, which is 0x0047E834 = 4712500.
    // Oscillator, parameter, option and flags follow, so 0x2101 appears as 0121, and nine bytes of
    // name close the record. In the ZW case 6829 is the oscillator 10600 and 6C6B the parameter
    // 27500.
    const ArchiveCase cases[] = {
        // K7 model 74, read-only 1, autoscan list: PAL on E21, tilt; the disabled code 63.
        {Family::kK7,
         "4A010B",
         {{.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 0x2101, .option = 0x20, .flags = 1,
           .name = "ONE"},
          {.standard = 63, .channel = "E22", .frequency = 4790000, .name = "OFF"}},
         {"034532310034E847000000012120014F4E45000000000000", "3F45323200F01649000000000000004F4646000000000000"}},
        // ZW model 23, read-only 1, memory plan: DVB at 1178 MHz over 10600, byte 17 = 0x55; a radio.
        {Family::kZW,
         "170102",
         {{.standard = 31, .frequency = 11780000, .oscillator = 10600, .parameter = 27500, .option = 0x41,
           .flags = 0x55,
           .name = "SAT1"},
          {.standard = 1, .channel = "FM1", .frequency = 1015000, .name = "RADIO"}},
         {"1F00000000A0BFB30068296C6B4155534154310000000000", "01464D3100D87C0F00000000000000524144494F00000000"}},
    };
    for (const ArchiveCase& c : cases) {
        std::unique_ptr<CCustomPlanRecord> plan;
        if (c.family == Family::kK7)
            plan = std::make_unique<CChannel_Custom_K7>(MakeCustomPropriety("PLAN", 4, 2, 4));
        else
            plan = std::make_unique<CChannel_Custom_ZW>(MakeCustomPropriety("PLAN", 4, 2, 4));
        // These values up to the frequency limits have to agree with the fixed text
        // kStoredHeaderUpToModel; changing one here means changing that text as well.
        plan->SetName("PLAN");
        plan->m_strStoredPath = "plans.chn";
        plan->m_bHasStoredPath = 1;
        plan->SetReferencePath("Instrument Files\\Ch.Plan");
        plan->SetReferenceName("Ch.Plan");
        plan->SetTerrMaxFreq(862.0f);
        plan->SetTerrMinFreq(45.0f);
        plan->SetSatMaxFreq(2150.0f);
        plan->SetSatMinFreq(950.0f);
        const BYTE bytes[3] = {HexBytes(c.modelReadOnlyCategory)[0], HexBytes(c.modelReadOnlyCategory)[1],
                               HexBytes(c.modelReadOnlyCategory)[2]};
        plan->m_nModelCode = bytes[0];
        plan->SetReadOnly(bytes[1]);
        plan->SetCategory(bytes[2]);
        // The property items likewise have to match kStoredPropriety, which follows the three
        // bytes of model, read-only and category.
        SetItem(*plan->GetPropriety(), PVT_SOUND1, 1);
        SetItem(*plan->GetPropriety(), PVT_SOUND2, 2);
        SetItem(*plan->GetPropriety(), PVT_DEV_NOISE, 1);
        for (WORD i = 0; i < 2; ++i) {
            CustomProgram p = MakeProgram(c.programs[i]);
            p.bytes[5] = p.bytes[6] = p.bytes[7] = p.bytes[27] = 0xAA;  // hold nothing: not stored
            ASSERT_EQ(plan->SetRecord(i, p.Bytes()), 1);
        }
        // The capacity is 4 but only the two counted programmes are stored: 48 of the 180 bytes.
        const Bytes expected =
            HexBytes(kStoredHeaderUpToModel + c.modelReadOnlyCategory + kStoredPropriety + c.stored[0] + c.stored[1]);
        ASSERT_EQ(expected.size(), 180u);
        EXPECT_EQ(Store(*plan), expected) << Name(c.family);

        std::unique_ptr<CCustomPlanRecord> loaded;
        if (c.family == Family::kK7)
            loaded = std::make_unique<CChannel_Custom_K7>();
        else
            loaded = std::make_unique<CChannel_Custom_ZW>();
        // Loads into a default-constructed plan, so everything checked below comes from the bytes.
        // Storing it again must give the same 180 bytes.
        Load(*loaded, expected);
        EXPECT_EQ(Store(*loaded), expected);
        EXPECT_EQ(loaded->m_nModelCode, bytes[0]);
        EXPECT_EQ(loaded->GetReadOnly(), bytes[1]);
        EXPECT_EQ(loaded->GetCategory(), bytes[2]);
        EXPECT_EQ(loaded->GetCount(), 2);
        EXPECT_EQ(loaded->GetCapacity(), 4);
        for (WORD i = 0; i < 2; ++i) {
            // Built afresh without the 0xAA, so equality means that the padding did not come
            // through the archive while the flags byte did.
            const CustomProgram kept = MakeProgram(c.programs[i]);
            EXPECT_EQ(ProgramAt(*loaded, i).bytes, kept.bytes) << i << ": the flags byte kept, the padding not";
        }
        // The generic layout (no read-only or category byte, 23-byte programmes) is not this class's.
        std::string generic = kStoredHeaderUpToModel + c.modelReadOnlyCategory.substr(0, 2) + kStoredPropriety;
        for (const std::string& program : c.stored) generic += program.substr(0, 34) + program.substr(36);
        std::unique_ptr<CCustomPlanRecord> other;
        if (c.family == Family::kK7)
            other = std::make_unique<CChannel_Custom_K7>();
        else
            other = std::make_unique<CChannel_Custom_ZW>();
        EXPECT_THROW(Load(*other, HexBytes(generic)), CArchiveException);
    }
}

// ---- Adding programmes ----

TEST_F(MeterFamilyTest, AddedProgrammesAreNamedByTheirNumber) {
    for (Family family : {Family::kK7, Family::kZW}) {
        // The two families open different dialogs, so the script is tied to the matching one. It
        // is created inside the loop, which makes Inputs start at 0 for each family.
        CScriptedModifyProgramDialog dialog(family == Family::kK7 ? IDD_MODIFY_PROGRAM_TILT : IDD_MODIFY_PROGRAM_TER);
        // Row 0 does not exist in an empty plan, and InsertRecord must still work there: it is the
        // way to the first programme.
        CCustomPlanRecord* empty = Make(family, {}, 22);
        dialog.Confirm();
        ASSERT_EQ(empty->InsertRecord(0), 1) << Name(family);
        EXPECT_EQ(dialog.Inputs().at(0).name, "PR1");
        EXPECT_EQ(dialog.Inputs().at(0).caption, "Add Program");
        EXPECT_EQ(ProgramAt(*empty, 0).Name(), "PR1");

        // The frequencies 0 to 4 keep the five programmes apart, since two that differed only in
        // label, name or flags would count as duplicates.
        CCustomPlanRecord* five = Make(family, {{.flags = 1, .name = "A"}, {.frequency = 1, .name = "B"},
                                                {.frequency = 2, .name = "C"}, {.frequency = 3, .name = "D"},
                                                {.standard = 4, .frequency = 4, .flags = 1, .name = "E"}},
                                       22);
        dialog.Confirm();
        // The name follows the count and not the row: inserting at row 4 of five programmes gives
        // number 6 and PR6, placed at the end.
        ASSERT_EQ(five->InsertRecord(4), 1);
        EXPECT_EQ(dialog.Inputs().at(1).name, "PR6");
        EXPECT_EQ(dialog.Inputs().at(1).number, 6);
        EXPECT_THAT(Names(*five), ElementsAre("A", "B", "C", "D", "E", "PR6"));
    }
}

TEST_F(MeterFamilyTest, TheProgramCreatesBothByTypeCode) {
    struct Case {
        BYTE type;
        const char* name;
        int form;
    };
    for (const Case& c : {Case{27, "CChannel_Custom_K7", 236}, Case{23, "CChannel_Custom_ZW", 231}}) {
        // The creation function hands over a new object that the caller must delete, and the base
        // type CProgram is enough to reach every property checked here.
        std::unique_ptr<CProgram> record(CreateChannelRecord(c.type));
        ASSERT_NE(record, nullptr);
        EXPECT_STREQ(record->GetRuntimeClass()->m_lpszClassName, c.name);
        EXPECT_EQ(record->GetTypeCode(), c.type);
        EXPECT_EQ(record->GetRecordSize(), 28);
        EXPECT_EQ(record->GetPropertiesDialogId(), c.form);
        // Ten is the fixed number of columns for both classes; how many of them show something
        // depends on the plan's model, which a new record has not been given yet.
        EXPECT_EQ(record->GetColumnCount(), 10);
    }
}

}  // namespace
