// The engine's rules that the generic plan does not use and the family plans do: another
// programme layout, the read-only and category bytes, rasters and the C band, satellite-only
// columns, the Sat Finder and read-only lines, category and model write paths, the ".mem2"
// export. A test family, described like the real ones, drives them.
#include <gmock/gmock.h>

#include "channels/custom/custom_plan_test_support.h"
#include "link/instrument.h"
#include "testing/form_probe.h"

namespace {

using ::testing::ElementsAre;

// Codes 0, 3 and 4 share kind 0, and code 12 names no kind at all. Code 35 breaks the arithmetic
// of its kind on purpose: kind 1 starts at code 5, so sub-index 6 would come out as 11, and only
// this row leads to 35.
constexpr CustomStandard kStandards[] = {
    {.code = 0, .textId = 21568, .kind = 0, .subIndex = 0},  {.code = 3, .textId = 21571, .kind = 0, .subIndex = 3},
    {.code = 4, .textId = 21572, .kind = 0, .subIndex = 4},  {.code = 5, .textId = 21573, .kind = 1, .subIndex = 0},
    {.code = 12, .textId = 21580},                           {.code = 31, .textId = 21599, .kind = 4, .subIndex = 0},
    {.code = 35, .textId = 21599, .kind = 1, .subIndex = 6},
};
// The kind numbers here must match those in kStandards, since that is how a code reaches its
// satellite flag, band and parameter format. firstCode is the base for a sub-index that has no row
// of its own.
constexpr CustomKind kKinds[] = {
    {.kind = 0, .nameId = 21601, .parameter = CustomParameter::kIndex, .parameterText = CustomParameterText::kAudio},
    {.kind = 1,
     .nameId = 21602,
     .parameter = CustomParameter::kThousandths,
     .parameterText = CustomParameterText::kSymbolRate,
     .firstCode = 5},
    {.kind = 4,
     .nameId = 21605,
     .satellite = true,
     .band = CustomBand::kSatellite,
     .parameter = CustomParameter::kThousandths,
     .parameterText = CustomParameterText::kSymbolRate,
     .firstCode = 31},
};
// Codes 31 and 35 of kStandards lie outside this range.
constexpr CodeRange kLabelled[] = {{0, 30}};
constexpr UINT kLnb[] = {21607, 21608, 21609, 21610, 21611};
constexpr UINT kDiseqc[] = {21614, 21612};
// The padding shrinks as the text grows, so that a cell comes out as wide as its title. For "001"
// in the first column, (4 - 3) * 2 = 2 blanks go before and 4 - 3 = 1 after, six characters like "
// Prg ". Change a title and its widths together, or the rows no longer line up with the header.
constexpr CustomColumn kColumns[] = {
    {.title = "  Prg ",
     .cell = CustomCell::kNumber,
     .before = {.width = 4, .times = 2},
     .after = {.width = 4}},
    {.title = "  Freq.[MHz]  ", .cell = CustomCell::kFrequency, .before = {.width = 14}},
    {.title = "    Lnb.Pol    ",
     .cell = CustomCell::kOptionText,
     .before = {.width = 14, .divisor = 2, .fixed = 1},
     .after = {.width = 14, .divisor = 2, .oneMoreBelow = 8},
     .satelliteOnly = true},
    {.title = "Own", .cell = CustomCell::kFamily, .before = {.width = 3}},
    {.title = "Hidden", .cell = CustomCell::kName, .inRows = false},
};
constexpr CustomLine kInfo[] = {CustomLine::kFileName, CustomLine::kSatFinder, CustomLine::kReadOnly,
                                CustomLine::kStandard};
// Unlike kInfo, this list has no standard line, so the exported text lacks it too.
constexpr CustomLine kExport[] = {CustomLine::kFileName, CustomLine::kSatFinder, CustomLine::kReadOnly};
// Pairs of offset and length, written in this order and not by offset: the oscillator at 22 goes
// out before the parameter at 16. The lengths add up to 28 of the record's 40 bytes; the gaps at
// 1-3, 8-11, 18-19 and 33-35 are not stored.
constexpr CustomBytes kStored[] = {{0, 1}, {4, 4}, {12, 4}, {22, 2}, {16, 2}, {20, 2}, {24, 9}, {36, 4}};
// Offset 20 is taken with one byte here but with two in kStored, so the flags byte at 21 does not
// count. Channel, name and the trailing DWORD are left out as well.
constexpr CustomBytes kDuplicates[] = {{0, 1}, {12, 4}, {16, 2}, {20, 1}, {22, 2}};
// Both ends are inclusive, so the range holds model 30 alone. It serves the second writer and the
// read-only byte alike.
constexpr ModelRange kModel30[] = {{30, 30}};

// Funnels the writer rows into the instrument's calls and hands back their result unchanged. Only
// the last call takes the category, and "A" drops the header as well. A name other than "A", "B"
// or "D" ends up at the memory file call, so a new writer needs its own branch here.
int Write(const char* op, CInstrument& i, BYTE file, BYTE* programs, WORD count, const CString& name, BYTE* header,
          BYTE category) {
    const std::string which = op;
    if (which == "A") return i.WriteMemPlanExA(file, programs, count, name);
    if (which == "B") return i.WriteMemPlanExB(file, programs, count, name, header);
    if (which == "D") return i.WriteMemPlanExD(file, programs, count, name, header);
    return i.SaveCustomPlanDatEx(file, programs, count, name, header, category);
}

// A row applies when its path, category and model all fit; a row without a category or model list
// does not restrict them. A memory plan on model 31 therefore finds no kDownload row, while
// kDownloadAlt and kMemFile still work for it. The second row has no header step and passes the
// header bytes along with the entries instead.
const CustomWriter kWriters[] = {
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kAutoscan,
     .setsCategoryFlag = true,
     .header = CustomHeaderStep::kAutoscan,
     .write = [](CInstrument& i, BYTE f, BYTE* p, WORD c, const CString& n, BYTE* h, BYTE k) {
         return Write("A", i, f, p, c, n, h, k);
     }},
    {.path = CustomWritePath::kDownload,
     .category = CustomCategoryIs::kMemoryPlan,
     .models = kModel30,
     .setsCategoryFlag = true,
     .write = [](CInstrument& i, BYTE f, BYTE* p, WORD c, const CString& n, BYTE* h, BYTE k) {
         return Write("B", i, f, p, c, n, h, k);
     }},
    {.path = CustomWritePath::kDownloadAlt,
     .header = CustomHeaderStep::kMemoryPlan,
     .write = [](CInstrument& i, BYTE f, BYTE* p, WORD c, const CString& n, BYTE* h, BYTE k) {
         return Write("D", i, f, p, c, n, h, k);
     }},
    {.path = CustomWritePath::kMemFile,
     .write = [](CInstrument& i, BYTE f, BYTE* p, WORD c, const CString& n, BYTE* h, BYTE k) {
         return Write("Dat", i, f, p, c, n, h, k);
     }},
};

// The rasters count in ten-thousandths of a MHz: 250 is 0.025 MHz and 1000 is 0.1 MHz. The tables
// are referred to and not repeated here, so a change to one of the arrays above shifts the
// expected texts and bytes of several tests.
const CustomFamily kTestFamily = {
    .typeCode = 200,
    .layout = &kCustomProgramExLayout,
    .storedFields = kStored,
    .storesReadOnly = true,
    .storesCategory = true,
    .standards = kStandards,
    .kinds = kKinds,
    .analogCode = CustomAnalogCode::kColourStandard,
    .labelledCodes = kLabelled,
    .terrestrial = {.step = 250, .nudge = true, .format = "%6.2f", .textShift = 0.004},
    .satellite = {.step = 1000, .addsOscillator = true, .cBandFirst = 5000, .cBandLast = 6000, .format = "%6.1f"},
    .lnbTexts = kLnb,
    .diseqcTexts = kDiseqc,
    .columns = kColumns,
    .cellsPastColumnsSucceed = true,
    .infoLines = kInfo,
    .exportLines = kExport,
    .formId = 900,
    .numberItems = 25,
    .autoscanNumberItems = 10,
    .readOnlyLocksNumber = true,
    .dialogId = IDD_MODIFY_PROGRAM_TILT_SAT,
    .defaultName = "PR%d",
    .duplicateFields = kDuplicates,
    .readOnlyModels = kModel30,
    .writers = kWriters,
    .read = &CInstrument::ReadMemPlanEx,
};

class CTestFamilyPlan : public CCustomPlanRecord {
public:
    // Starts without a property record; the storage test fills such a plan by loading it.
    CTestFamilyPlan() : CCustomPlanRecord(kTestFamily) {}
    explicit CTestFamilyPlan(CPropriety* propriety) : CCustomPlanRecord(kTestFamily, propriety) {}

    // Sets the first two slots only. The info line shows 1 for the third, so a slot left alone
    // keeps what the caller put there.
    void GetSatFinderPrograms(int (&programs)[kSatFinderSlots]) override {
        programs[0] = 2;
        programs[1] = 5;
    }

protected:
    // Two different answers let the tests tell whether a cell was asked for as part of a row or on
    // its own.
    CString FamilyCell(BYTE* program, int column, bool forRow) override { return forRow ? "ROW" : "CELL"; }
    // The tilt is cut down to one byte and lands in the flags, offset 21 of this layout, where the
    // edit test looks for it.
    void CompleteFamilyFields(BYTE* work, const CModifyProgramData& data, bool inserting) override {
        Fields(work).SetFlags(static_cast<BYTE>(data.tilt));
    }
};

// A programme of the 40-byte layout and its carried DWORD.
Bytes Program40(const ProgramSpec& spec, DWORD extra = 0) {
    // Zero filling matters: bytes that no field covers would otherwise differ between runs. The
    // DWORD at 36 is written by hand, apart from the fields FillProgram sets.
    Bytes bytes(40, 0);
    ProgramFields p(bytes.data(), kCustomProgramExLayout);
    FillProgram(p, spec);
    StoreLE32(&bytes[36], extra);
    return bytes;
}

class CustomEngineTest : public CustomPlanTest {
protected:
    // Builds a plan that hangs in the fixture's tree, so the tests use the pointer without
    // deleting it. The defaults give a plan that is neither autoscan (11) nor memory plan (2) and
    // is not read-only.
    CTestFamilyPlan* FamilyPlan(const std::vector<ProgramSpec>& programs, BYTE category = 0, BYTE readOnly = 0) {
        auto* plan = tree.Adopt(new CTestFamilyPlan(MakeCustomPropriety("AUTO", 2, 0, 10)), "AUTO");
        plan->SetReferencePath(CMasterFolder::MasterPath());
        plan->RefreshFileNumber();
        plan->SetCategory(category);
        plan->SetReadOnly(readOnly);
        // The count comes first, so that each index passed to SetRecord below lies within the
        // plan. An empty list leaves a plan with no programmes.
        plan->SetCount(static_cast<WORD>(programs.size()));
        for (size_t i = 0; i < programs.size(); ++i)
            EXPECT_EQ(plan->SetRecord(static_cast<WORD>(i), Program40(programs[i]).data()), 1);
        return plan;
    }

    // A scripted dialog answers for its IDD only while it exists; as a member it covers the whole
    // of each test.
    CScriptedModifyProgramDialog familyDialog{IDD_MODIFY_PROGRAM_TILT_SAT};
};

TEST_F(CustomEngineTest, FrequenciesFollowTheRasterAndTheCBand) {
    struct Case {
        ProgramSpec program;
        const char* shown;
    };
    // Stored values are ten-thousandths of a MHz. 4741130 / 250 = 18964.52 rounds to 18965, which
    // is 474.125. For satellite, 12345678 rounds to 12346000, or 1234.6, and 9750 is added:
    // 10984.6. An oscillator of 5150 lies between 5000 and 6000, so there the frequency is
    // subtracted: 5150 - 129 = 5021.
    const Case cases[] = {
        {{.standard = 3, .frequency = 4741130}, "474.12"},                      // up to 474.125
        {{.standard = 3, .frequency = 4741120}, "474.10"},                      // down to 474.100
        {{.standard = 3, .frequency = 4740125}, "474.00"},                      // a tie goes down
        {{.standard = 31, .frequency = 12345678, .oscillator = 9750}, "10984.6"},
        {{.standard = 31, .frequency = 12345500, .oscillator = 9750}, "10984.5"},
        {{.standard = 31, .frequency = 1290000, .oscillator = 5150}, "5021.0"},  // C band: below the oscillator
    };
    std::vector<ProgramSpec> programs;
    for (const Case& c : cases) programs.push_back(c.program);
    CTestFamilyPlan* plan = FamilyPlan(programs);
    for (WORD row = 0; row < std::size(cases); ++row) {
        CString text;
        plan->GetCellText(row, 1, text);
        EXPECT_EQ(text, cases[row].shown) << row;
    }
    // The value carries the nudge of 0.00001 on top of 474.125. The text takes 0.004 off before
    // printing, which is why the first case shows 474.12 and not 474.13.
    EXPECT_NEAR(plan->GetFrequencyAt(0), 474.12501, 1e-9);
}

TEST_F(CustomEngineTest, TheDialogsFrequencyIsStoredByTheChosenKindsRule) {
    CTestFamilyPlan* plan = FamilyPlan({{.standard = 31, .frequency = 12500000, .oscillator = 5150, .name = "C"}});
    SetItem(*plan->GetPropriety(), PVT_STANDARD, 0);  // CCIR: PAL
    familyDialog.Confirm([](CModifyProgramData& d) {
        d.frequency = 3900.0;
        d.tilt = 2;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    // Inputs holds what the dialog received before the script changed it, so this checks the way
    // from record to dialog: 5150 - 1250 = 3900. Storing the same 3900 must then give back
    // 12500000.
    const CModifyProgramData& given = familyDialog.Inputs().at(0);
    EXPECT_DOUBLE_EQ(given.frequency, 3900.0);
    EXPECT_TRUE(given.cBandLnb);
    Bytes p(40);
    plan->GetRecord(0, p.data());
    EXPECT_EQ(LoadLE32(&p[12]), 12500000u) << "oscillator - frequency";
    EXPECT_EQ(p[21], 2) << "the family's own field";

    familyDialog.Confirm([](CModifyProgramData& d) {
        d.localOscillator = 9750.0;
        d.cBandLnb = false;
        d.frequency = 10990.0;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    plan->GetRecord(0, p.data());
    // With the oscillator outside the C band the sign turns round: (10990 - 9750) * 10000 =
    // 12400000.
    EXPECT_EQ(LoadLE32(&p[12]), 12400000u) << "frequency - oscillator";

    // Mode and type 0 select the terrestrial kind, whose rule has no oscillator, so 474.1 is
    // stored as 4741000 directly.
    familyDialog.Confirm([](CModifyProgramData& d) {
        d.mode = 0;
        d.type = 0;
        d.frequency = 474.1;
    });
    ASSERT_EQ(plan->EditRecord(0), 1);
    plan->GetRecord(0, p.data());
    EXPECT_EQ(LoadLE32(&p[12]), 4741000u) << "terrestrial: the frequency itself";
    // The table also has code 0 for kind 0 and sub-index 0, so a plain row lookup would give 0;
    // the plan's colour standard takes precedence.
    EXPECT_EQ(p[0], 3) << "sub-index 0 with a colour standard set is PAL";
}

TEST_F(CustomEngineTest, EncodingPrefersTheRowOfTheSubIndex) {
    CTestFamilyPlan* plan = FamilyPlan({{.standard = 0}});
    // One buffer serves all the calls, so the code left by one call is the starting point of the
    // next. The check for the unknown kind depends on the 12 written before it.
    Bytes p(40, 0);
    plan->EncodeStandard(p.data(), 1, 6);
    EXPECT_EQ(p[0], 35);
    plan->EncodeStandard(p.data(), 1, 7);
    EXPECT_EQ(p[0], 12) << "first code + sub-index, a code without a kind";
    plan->EncodeStandard(p.data(), 9, 0);
    EXPECT_EQ(p[0], 12) << "an unknown kind changes nothing";
    // No row of kind 0 has sub-index 1, so the 4 is not a direct match in the table.
    plan->EncodeStandard(p.data(), 0, 1);
    EXPECT_EQ(p[0], 4);
}

TEST_F(CustomEngineTest, StoresTheHeaderBytesAndTheLayoutsFields) {
    CTestFamilyPlan* plan = FamilyPlan({}, 11, 1);
    plan->SetCount(1);
    // The bytes of each number differ from one another, so a swapped order or a field stored in
    // the wrong place shows up in the comparison.
    plan->SetRecord(0, Program40({.standard = 31, .channel = "ABC", .frequency = 0x01020304, .oscillator = 0x0506,
                                  .parameter = 0x0708, .option = 0x09, .name = "NAME"},
                                 0x0A0B0C0D)
                           .data());
    plan->m_nModelCode = 30;
    const Bytes stored = Store(*plan);
    // Model byte, read-only, category, then the property record.
    const std::string hex = ToHex(stored);
    // 1e is model 30 and 0b is category 11; the 04 is the length of the name that follows it.
    EXPECT_NE(hex.find("1e010b044155544f"), std::string::npos) << "model 30, read-only 1, category 11, \"AUTO\"";
    const Bytes program = HexBytes("1F 41424300 04030201 0605 0807 0900 4E414D4500000000 00 0D0C0B0A");
    // The programme's 28 stored bytes end the stream. The oscillator, 0605, stands before the
    // parameter, 0807, as kStored orders them.
    EXPECT_EQ(Bytes(stored.end() - 28, stored.end()), program);

    CTestFamilyPlan loaded;
    Load(loaded, stored);
    EXPECT_EQ(loaded.GetReadOnly(), 1);
    EXPECT_EQ(loaded.GetCategory(), 11);
    // Storing the loaded plan again compares everything that was written, the model byte included.
    // In memory the record is back at 40 bytes, with the gaps restored.
    EXPECT_EQ(Store(loaded), stored);
    EXPECT_EQ(loaded.GetRecordSize(), 40);
}

TEST_F(CustomEngineTest, RowsFillSatelliteOnlyColumnsAndLeaveOutHiddenOnes) {
    // The satellite frequency reads 1178.0 + 10600 = 11778.0. The option's upper three bits hold
    // 2, which selects the polarisation text, and its lower bits are 0.
    CTestFamilyPlan* plan = FamilyPlan({{.standard = 3, .frequency = 4740000},
                                        {.standard = 31, .frequency = 11780000, .oscillator = 10600, .option = 2 << 5}});
    CString header, separator, terrestrial, satellite;
    plan->GetHeaderLine(header);
    plan->GetSeparatorLine(separator);
    plan->GetRowText(0, terrestrial);
    plan->GetRowText(1, satellite);
    // The column with inRows set to false is missing from the header, the separator and the rows
    // alike. The satellite-only column stays in the terrestrial row as 15 blanks, so the borders
    // still line up.
    EXPECT_EQ(header, "!  Prg !  Freq.[MHz]  !    Lnb.Pol    !Own!");
    EXPECT_EQ(separator, "+------+--------------+---------------+---+");
    EXPECT_EQ(terrestrial, "!  001 !        474.00!               !ROW!");
    EXPECT_EQ(satellite, "!  002 !       11778.0!      V H      !ROW!");
    CString cell;
    EXPECT_EQ(plan->GetCellText(0, 2, cell), 1);
    EXPECT_EQ(cell, "") << "not a satellite programme";
    EXPECT_EQ(plan->GetCellText(1, 3, cell), 1);
    EXPECT_EQ(cell, "CELL");
    EXPECT_EQ(plan->GetCellText(1, 40, cell), 1) << "past the table: empty and TRUE here";
    EXPECT_EQ(cell, "");
}

TEST_F(CustomEngineTest, InfoAndExportLinesOfTheFamily) {
    CTestFamilyPlan* plan = FamilyPlan({}, 0, 1);
    std::vector<std::string> lines;
    CString line;
    while (plan->GetInfoLine(line)) lines.push_back(line.str());
    // GetInfoLine returns false together with the last line, not after it, so a loop that stops
    // there would lose the standard line.
    lines.push_back(line.str());
    EXPECT_THAT(lines, ElementsAre("File Name: AUTO", "Sat Finder Programs: 2 - 5 - 1", "Read only file: YES",
                                   "Standard: CCIR"));
    // The export names the file differently from the info line and closes with an empty line; with
    // no programmes, no table follows.
    EXPECT_EQ(plan->GetExportText(), "NAME: AUTO\nSat Finder Programs: 2 - 5 - 1\nRead only file: YES\n\n");
}

TEST_F(CustomEngineTest, TheCategoryChoosesTheEraseTheHeaderAndTheFlag) {
    CTestFamilyPlan* autoscan = FamilyPlan({{.standard = 31, .name = "S"}}, 11, 1);
    // An erase mark turns both download paths into an erase, each with its own call, and neither a
    // header nor entries are sent.
    autoscan->MarkForErase();
    (void)autoscan->DownloadToInstrument();  // the calls are the point here
    (void)autoscan->DownloadToInstrumentAlt();
    EXPECT_THAT(instrument.CallNames(), ElementsAre("EraseMemPlanItemEx", "EraseMemPlanItem"));

    instrument.ClearCalls();
    // The mark stays until it is cleared; without this the download below would erase again.
    autoscan->ClearEraseMark();
    instrument.m_nModelCode = 30;
    EXPECT_EQ(autoscan->DownloadToInstrument(), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("WriteCustomHeader", "WriteMemPlanExA"));
    // Index 1 is the write, after the header. The flag is 1 because the plan is an autoscan, and
    // the entry travels as the full 40 bytes, not the 28 of the stored form.
    const auto& write = instrument.Calls()[1];
    EXPECT_EQ(write.rplMode, 1);
    EXPECT_EQ(write.readOnly, 1) << "model 30 takes the read-only byte";
    EXPECT_EQ(write.bytes.size(), 40u);
    EXPECT_EQ(write.count, 1);
}

// A header the instrument did not take fails the download, and no entries follow it.
TEST_F(CustomEngineTest, AFailedHeaderFailsTheDownloadBeforeTheEntries) {
    // One case for each header step: the autoscan header on the normal path and the memory plan
    // header on the second path, which has no model list and so accepts 31.
    const struct {
        BYTE category;
        int model;
        bool alt;
        const char* header;
    } cases[] = {{11, 30, false, "WriteCustomHeader"}, {2, 31, true, "WriteMemPlanHeader"}};
    CTestFamilyPlan* plan = FamilyPlan({{.standard = 31, .name = "S"}}, 0, 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.header);
        plan->SetCategory(c.category);
        instrument.ClearCalls();
        instrument.m_nModelCode = c.model;
        // Each case fails a different call, so the forced answer of the first has no bearing on
        // the second.
        instrument.SetAnswer(c.header, 0);
        EXPECT_EQ(c.alt ? plan->DownloadToInstrumentAlt() : plan->DownloadToInstrument(), 0);
        EXPECT_THAT(instrument.CallNames(), ElementsAre(c.header));
    }
}

TEST_F(CustomEngineTest, MemoryPlansWriteByModelAndTheMemoryFileAlwaysTakesTheReadOnlyByte) {
    CTestFamilyPlan* plan = FamilyPlan({{.standard = 31, .name = "S"}}, 2, 1);
    // Starting from 1 makes the difference visible: the second path must leave it alone, and only
    // the later kDownload write for a memory plan sets it to 0.
    instrument.m_bRplMode = 1;
    instrument.m_nModelCode = 31;
    EXPECT_EQ(plan->DownloadToInstrument(), 0) << "no write path for model 31";
    EXPECT_TRUE(instrument.Calls().empty());
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 1);
    EXPECT_EQ(plan->ExportToMemFile(), 1);
    instrument.m_nModelCode = 30;
    EXPECT_EQ(plan->DownloadToInstrument(), 1);
    // The refused download adds nothing to the list. Only the second path sends a separate header;
    // "B" gets its header as an argument.
    EXPECT_THAT(instrument.CallNames(),
                ElementsAre("WriteMemPlanHeader", "WriteMemPlanExD", "SaveCustomPlanDatEx", "WriteMemPlanExB"));
    const auto& calls = instrument.Calls();
    EXPECT_EQ(calls[1].readOnly, 0) << "model 31 takes no read-only byte";
    EXPECT_EQ(calls[1].rplMode, 1) << "the second path leaves the flag";
    EXPECT_EQ(calls[2].readOnly, 1);
    EXPECT_EQ(calls[2].value, 2) << "the category";
    EXPECT_EQ(calls[3].rplMode, 0);
    // The name is padded with zeros to 16 bytes, and three single bytes follow.
    EXPECT_EQ(calls[3].header, HexBytes("4155544F 00000000 00000000 00000000 00 00 01"));
}

TEST_F(CustomEngineTest, AReadOnlyPlanOffersOnlyItsOwnNumber) {
    CFormProbe form{900, {{1114, CtlKind::kComboBox}}};
    // Category 11 selects the short list of 10 numbers; any other category used here gets 25.
    CTestFamilyPlan* plan = FamilyPlan({}, 11, 0);
    plan->FillPropertiesForm(form.Form());
    EXPECT_EQ(form.Items(1114).size(), 10u) << "an autoscan list";
    plan->SetCategory(2);
    plan->FillPropertiesForm(form.Form());
    EXPECT_EQ(form.Items(1114).size(), 25u);
    plan->SetReadOnly(1);
    plan->FillPropertiesForm(form.Form());
    // Each fill replaces the list and does not add to it. Being read-only overrides the list
    // length, and the one number left is selected.
    EXPECT_THAT(form.Items(1114), ElementsAre("3"));
    EXPECT_EQ(form.Selection(1114), 0);
}

// This record is the generic one of 28 bytes, with other offsets than the 40-byte layout: the
// frequency sits at 8, not 12. The channel keeps three characters and a closing zero, the name
// eight. Option 0xA3 is 101 00011 in binary, so the supply is 5 and the rest 3. The parameter word
// 0x7788 has its low byte, 0x88, first.
TEST(CustomProgramRecord, FieldsAreLittleEndianAtTheirOffsets) {
    CustomProgram p;
    p.SetStandard(31);
    p.SetChannel("LONG");
    p.SetFrequency(0x11223344);
    p.SetLocalOscillator(0x5566);
    p.SetParameterWord(0x7788);
    p.SetOption(0xA3);
    p.SetFlags(1);
    p.SetName("NINECHARS");
    EXPECT_EQ(Bytes(p.bytes.begin(), p.bytes.end()),
              HexBytes("1F 4C4F4E00 000000 44332211 6655 8877 A3 01 4E494E4543484152 00 00"));
    EXPECT_EQ(p.Channel(), "LON");
    EXPECT_EQ(p.Name(), "NINECHAR");
    EXPECT_EQ(p.Supply(), 5);
    EXPECT_EQ(p.Diseqc(), 3);
    EXPECT_EQ(p.Parameter(), 0x88);
    EXPECT_EQ(p.Parameter2(), 0x77);
}

TEST(ModifyProgramDialogs, EachIddRunsItsOwnDialogAndAnUnregisteredOneCancels) {
    CModifyProgramData data;
    EXPECT_EQ(RunModifyProgramDialog(IDD_MODIFY_PROGRAM_ISI, data), IDCANCEL);
    {
        // The constructor registers the dialog and the end of the block removes it again, which is
        // why the same call cancels before and after.
        CScriptedModifyProgramDialog isi(IDD_MODIFY_PROGRAM_ISI);
        isi.Confirm([](CModifyProgramData& d) { d.isi = 3; });
        EXPECT_EQ(RunModifyProgramDialog(IDD_MODIFY_PROGRAM, data), IDCANCEL);
        EXPECT_EQ(RunModifyProgramDialog(IDD_MODIFY_PROGRAM_ISI, data), IDOK);
        EXPECT_EQ(data.isi, 3);
        EXPECT_EQ(isi.Inputs().at(0).isi, -1) << "what the run was handed";
        // Each Confirm serves a single run. The unscripted run cancels but still counts, which
        // makes two; the run for the other IDD never reached this dialog.
        EXPECT_EQ(RunModifyProgramDialog(IDD_MODIFY_PROGRAM_ISI, data), IDCANCEL) << "nothing scripted";
        EXPECT_EQ(isi.Runs(), 2);
    }
    EXPECT_EQ(RunModifyProgramDialog(IDD_MODIFY_PROGRAM_ISI, data), IDCANCEL);
}

}  // namespace
