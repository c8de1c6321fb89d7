// The ZV38 custom plan with the instrument (downloads by category, the whole-folder write, the
// ".mem2" export, the upload), its stored form and its properties form 257.
#include <gmock/gmock.h>

#include "channels/custom/zv38_test_support.h"
#include "testing/form_probe.h"

namespace {

using ::testing::ElementsAre;

// Frequencies count steps of 100 Hz: 4712500 is 471.25 MHz and 12400000 is 1240 MHz. One programme
// carries a channel label and no oscillator, the other an oscillator and no label, so both shapes
// pass through every transfer that uses this list.
const std::vector<ProgramSpec> kZv38TransferTwo = {
    {.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 0x2101, .option = 0x20, .name = "ONE"},
    {.standard = 31, .frequency = 12400000, .oscillator = 9750, .parameter = 27500, .option = 0x81, .flags = 1,
     .name = "SAT1"},
};

// Builds the expected transfer block by laying the whole records end to end in list order, 40
// bytes each, so two programmes make 80 bytes. The same extra value goes into every record, and
// without one it is 0.
Bytes Zv38TransferProgramBytes(const std::vector<ProgramSpec>& programs, DWORD extra = 0) {
    Bytes bytes;
    for (const ProgramSpec& spec : programs) {
        const CustomProgramEx p = MakeProgramEx(spec, extra);
        bytes.insert(bytes.end(), p.bytes.begin(), p.bytes.end());
    }
    return bytes;
}

class Zv38TransferTest : public Zv38Test {
protected:
    // Category and read-only flag are set after Plan() has built the plan, since together they
    // decide which instrument call a download makes and which flags go with it.
    CChannel_Custom_ZV38* PlanOf(BYTE category, BYTE readOnly, const std::vector<ProgramSpec>& programs = kZv38TransferTwo) {
        CChannel_Custom_ZV38* plan = Plan(programs);
        plan->SetCategory(category);
        plan->SetReadOnly(readOnly);
        return plan;
    }
};

// Category 11 takes two calls, and the header must go out before the programmes. The loop checks
// that both calls already carry the flags and file 4, so the flags have to be set before the first
// call and not between the two.
TEST_F(Zv38TransferTest, AnAutoscanListWritesItsHeaderThenTheProgrammesWithTheFlags) {
    CChannel_Custom_ZV38* plan = PlanOf(11, 1);
    EXPECT_EQ(plan->DownloadToInstrument(), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("WriteCustomHeader", "WriteMemPlanExA"));
    for (const auto& call : instrument.Calls()) {
        EXPECT_EQ(call.readOnly, 1) << call.op;
        EXPECT_EQ(call.rplMode, 1) << call.op;
        EXPECT_EQ(call.file, 4) << call.op;
    }
    EXPECT_EQ(instrument.Calls()[0].header, HeaderBlock(2));
    const auto& write = instrument.Calls()[1];
    EXPECT_EQ(write.count, 2);
    EXPECT_EQ(write.name, "PLAN");
    EXPECT_EQ(write.bytes, Zv38TransferProgramBytes(kZv38TransferTwo));
}

// Both instrument flags start at 1, so the zeros seen in the call prove that the download sets
// them itself. The answer is set to 0 to show that a refusal by the instrument comes back as the
// result and leaves the plan's two programmes in place.
TEST_F(Zv38TransferTest, AMemoryPlanWritesThroughBWithItsHeaderBlock) {
    instrument.m_bRplMode = 1;
    instrument.m_byReadOnlyFlag = 1;
    CChannel_Custom_ZV38* plan = PlanOf(2, 0);
    instrument.SetAnswer("WriteMemPlanExB", 0);
    EXPECT_EQ(plan->DownloadToInstrument(), 0) << "the instrument's answer";
    EXPECT_THAT(instrument.CallNames(), ElementsAre("WriteMemPlanExB"));
    const auto& write = instrument.Calls()[0];
    EXPECT_EQ(write.header, HeaderBlock(2));
    EXPECT_EQ(write.rplMode, 0);
    EXPECT_EQ(write.readOnly, 0);
    EXPECT_EQ(write.bytes, Zv38TransferProgramBytes(kZv38TransferTwo));
    EXPECT_EQ(plan->GetPropriety()->GetCount(), 2);
}

// Unlike the ordinary download of an autoscan list, this path sends no separate header call: the
// header block travels with the programmes in the one write.
TEST_F(Zv38TransferTest, TheWholeFolderWriteGoesThroughD) {
    instrument.m_bRplMode = 1;
    CChannel_Custom_ZV38* plan = PlanOf(11, 1);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("WriteMemPlanExD"));
    const auto& write = instrument.Calls()[0];
    EXPECT_EQ(write.header, HeaderBlock(2));
    EXPECT_EQ(write.readOnly, 1);
    EXPECT_EQ(write.rplMode, 1) << "left as it was";
}

// The mark outlasts each erase, so one plan serves for three calls. Only the ordinary download of
// category 11 uses EraseMemPlanItemEx; the alternative download of the same plan, and the ordinary
// one after the change to category 2, use EraseMemPlanItem.
TEST_F(Zv38TransferTest, AMarkedPlanIsErasedByItsCategory) {
    CChannel_Custom_ZV38* autoscan = PlanOf(11, 0);
    autoscan->MarkForErase();
    EXPECT_EQ(autoscan->DownloadToInstrument(), 1);
    EXPECT_EQ(autoscan->DownloadToInstrumentAlt(), 1);
    autoscan->SetCategory(2);
    EXPECT_EQ(autoscan->DownloadToInstrument(), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("EraseMemPlanItemEx", "EraseMemPlanItem", "EraseMemPlanItem"));
}

// The export goes through the instrument object as well, with the same header block and the same
// 40-byte records as a download, so a change to the record layout shows here too.
TEST_F(Zv38TransferTest, TheMemoryFileExportAddsTheDataFileElement) {
    CChannel_Custom_ZV38* plan = PlanOf(11, 1);
    EXPECT_EQ(plan->ExportToMemFile(), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("SaveCustomPlanDatEx"));
    const auto& save = instrument.Calls()[0];
    EXPECT_EQ(save.value, 0) << "the last argument is 0 whatever the category";
    EXPECT_EQ(save.readOnly, 1);
    EXPECT_EQ(save.header, HeaderBlock(2));
    EXPECT_EQ(save.bytes, Zv38TransferProgramBytes(kZv38TransferTwo));
}

// The twins stand at places 2, 4 and 5, counted from 1. The message names the first pair only, 2
// and 4, and the two fillers differ in frequency so that they are no pair of their own.
TEST_F(Zv38TransferTest, IdenticalProgrammesRefuseEveryWriteAndTheExportNamesThePlan) {
    const ProgramSpec twin = {.standard = 31, .frequency = 12400000, .oscillator = 9750, .name = "TWIN"};
    CChannel_Custom_ZV38* plan = PlanOf(2, 0, {{.frequency = 1}, twin, {.frequency = 2}, twin, twin});
    plan->GetPropriety()->SetName("NAME");
    EXPECT_EQ(plan->DownloadToInstrument(), 0);
    EXPECT_EQ(plan->DownloadToInstrumentAlt(), 0);
    EXPECT_EQ(plan->ExportToMemFile(), 0);
    EXPECT_TRUE(instrument.Calls().empty()) << "nothing sent";
    // One box for each refused operation, in call order: box 0 is the download's and box 2 the
    // export's, the one that adds the plan's name. The count is asserted first because the lines
    // below index into the list.
    ASSERT_EQ(boxes.Boxes().size(), 3u);
    EXPECT_EQ(boxes.Boxes()[0].text, "There are two or more identical programs.\nCheck programs 2 and 4");
    EXPECT_EQ(boxes.Boxes()[2].text, "There are two or more identical programs.\nCheck programs 2 and 4 in NAME");
    // The mask cuts the icon bits out of the box type, so the check does not depend on which
    // buttons the box has.
    EXPECT_EQ(boxes.Boxes()[2].type & MB_ICONMASK, static_cast<UINT>(MB_ICONERROR));
}

// The header answer is 19 bytes: "AUTO", zeros up to byte 17, then 2 in byte 18, which agrees with
// the two records in the second answer. The extra value differs from the default 0, so finding it
// in the plan shows that the end of each record was taken over as well.
TEST_F(Zv38TransferTest, AnUploadReadsTheFortyByteProgrammes) {
    CChannel_Custom_ZV38* plan = Plan();
    Bytes header = {'A', 'U', 'T', 'O'};
    header.resize(18, 0);
    header.push_back(2);
    instrument.SetReadData("ReadMemPlanHeader", 4, header);
    instrument.SetReadData("ReadMemPlanEx", 4, Zv38TransferProgramBytes(kZv38TransferTwo, 0x01020304));
    ASSERT_EQ(plan->UploadFromInstrument(), 1);
    EXPECT_THAT(instrument.CallNames(), ElementsAre("ReadMemPlanHeader", "ReadMemPlanEx"));
    EXPECT_EQ(plan->GetCount(), 2);
    EXPECT_EQ(At(*plan, 1).Name(), "SAT1");
    EXPECT_EQ(At(*plan, 1).Extra(), 0x01020304u);
}

// ---- Stored form ----

// Kind 2, "PLAN"; count 2, capacity 4; "plans.chn" and its DWORD 1; the reference path and
// name; property flag 1; 862, 45, 2150, 950 as floats; model 58, read-only 1, category 11.
const std::string kZv38TransferHeader =
    "0200000004504C414E" "02000400" "09706C616E732E63686E01000000"
    "18496E737472756D656E742046696C65735C43682E506C616E" "0743682E506C616E" "01000000"
    "00805744000034420060064500806D44" "3A" "01" "0B";
// 28 bytes each: standard, label 4-7, frequency, oscillator, bytes 16-17, option, flags, name,
// extra. PAL on E21 at 471.25 MHz with tilt; DVB at IF 1240 MHz over 9750, 27500 kS/s, marked.
const std::string kZv38TransferOne = "03" "45323100" "34E84700" "0000" "0121" "2002" "4F4E45000000000000" "EFBEADDE";
// Numbers are stored low byte first: 8035BD00 is 0x00BD3580 = 12400000, 1626 is 0x2616 = 9750 and
// 6C6B is 0x6B6C = 27500. The name fills 9 bytes, with zeros behind its text.
const std::string kZv38TransferSat1 = "1F" "00000000" "8035BD00" "1626" "6C6B" "8101" "534154310000000000" "EFBEADDE";

// Pins the file format byte by byte against constants worked out by hand, then loads those same
// bytes and stores them again. A change in the order or width of a field fails here even if
// storing and loading still agree with each other.
TEST_F(Zv38Test, StoresTheHandComputedBytesAndReloadsThemUnchanged) {
    CChannel_Custom_ZV38 plan(MakeCustomPropriety("PLAN", 4, 2, 4));
    PrepareStoredForm(plan);
    // Deliberately not the code expected in the file: the stored byte is 3A, which is 58, so
    // storing has to replace the 37, and it does so in the plan object too.
    plan.m_nModelCode = 37;
    plan.SetReadOnly(1);
    plan.SetCategory(11);
    CustomProgramEx one = MakeProgramEx({.standard = 3, .channel = "E21", .frequency = 4712500, .parameter = 0x2101,
                                         .option = 0x20, .flags = 0x02, .name = "ONE"},
                                        0xDEADBEEF);
    // Bytes that hold nothing are not stored.
    for (int padding : {1, 2, 3, 8, 11, 18, 19, 33, 35}) one.bytes[static_cast<size_t>(padding)] = 0xAA;
    // This record gets no filler in its unused bytes, so after loading it can be compared directly
    // with what was put in.
    const CustomProgramEx sat = MakeProgramEx({.standard = 31, .frequency = 12400000, .oscillator = 9750,
                                               .parameter = 27500, .option = 0x81, .flags = 1, .name = "SAT1"},
                                              0xDEADBEEF);
    ASSERT_EQ(plan.SetRecord(0, one.Bytes()), 1);
    ASSERT_EQ(plan.SetRecord(1, sat.Bytes()), 1);

    // The records follow the property block in index order, and only the two in use are stored
    // although the capacity is 4.
    const Bytes expected = HexBytes(kZv38TransferHeader + kStoredPropriety + kZv38TransferOne + kZv38TransferSat1);
    // 83 bytes of header, 49 of property block and two records of 28 make 188. Checking the size
    // first tells a slip in the hex constants from a fault in storing.
    ASSERT_EQ(expected.size(), 188u);
    EXPECT_EQ(Store(plan), expected);
    EXPECT_EQ(plan.m_nModelCode, 58) << "the current family model";

    // Starts from the default constructor, so every value checked below must have come from the
    // bytes.
    CChannel_Custom_ZV38 loaded;
    Load(loaded, expected);
    EXPECT_EQ(Store(loaded), expected);
    EXPECT_EQ(loaded.GetReadOnly(), 1);
    EXPECT_EQ(loaded.GetCategory(), 11);
    EXPECT_EQ(loaded.GetCount(), 2);
    EXPECT_EQ(loaded.GetCapacity(), 4);
    EXPECT_EQ(loaded.GetRecordSize(), 40);
    // The file keeps 28 of a record's 40 bytes, so the expected record is the first one with its
    // unused bytes cleared: the 0xAA filler comes back as 0.
    CustomProgramEx kept = one;
    for (int padding : {1, 2, 3, 8, 11, 18, 19, 33, 35}) kept.bytes[static_cast<size_t>(padding)] = 0;
    EXPECT_EQ(At(loaded, 0).bytes, kept.bytes);
    EXPECT_EQ(At(loaded, 1).bytes, sat.bytes);
    EXPECT_EQ(At(loaded, 1).Extra(), 0xDEADBEEFu);
}

// One round trip of the model code, with the application's model chosen separately for storing and
// for loading.
struct ModelCase {
    const char* name;
    int planModel, storingUnder, loadingUnder;
    // The file has a single byte for the model, so 1001 (0x3E9) is expected as its low byte 0xE9,
    // which is 233.
    BYTE stored;
    int loaded;
};
// Lets a failed check print the case's name through "<< c".
std::ostream& operator<<(std::ostream& os, const ModelCase& c) { return os << c.name; }

// When the application's model belongs to the family, it replaces the plan's code, both on storing
// and on loading. Otherwise the code in hand stays: 80 stored under 22 remains 80. A stored 233
// loads as 1001 even under 22, so the cut to one byte is undone.
TEST_F(Zv38Test, TheModelCodeFollowsTheCurrentFamilyModel) {
    const ModelCase cases[] = {
        {"LoadedUnderAnotherFamilyModel", 58, 58, 37, 58, 37},
        {"LoadedOutsideTheFamily", 58, 58, 22, 58, 58},
        {"StoredUnderAFamilyModel", 80, 37, 0, 37, 37},
        {"StoredOutsideTheFamily", 80, 22, 0, 80, 80},
        {"Model1001InItsLowByte", 58, 1001, 0, 233, 1001},
        {"Model1001OutsideTheFamily", 58, 1001, 22, 233, 1001},
    };
    for (const ModelCase& c : cases) {
        CChannel_Custom_ZV38 plan(MakeCustomPropriety("P", 0, 0, 2));
        plan.m_nModelCode = c.planModel;
        app.m_nModelCode = c.storingUnder;
        const Bytes stored = Store(plan);
        // The model byte follows the kind, the empty name, the counts, the texts, the flag and the limits.
        EXPECT_EQ(stored.at(4 + 1 + 4 + 1 + 4 + 1 + 1 + 4 + 16), c.stored) << c;
        // The application's model is shared state, so it is changed only after storing and before
        // the new plan exists. Each turn sets it for both steps, and no case depends on the one
        // before.
        app.m_nModelCode = c.loadingUnder;
        CChannel_Custom_ZV38 loaded;
        Load(loaded, stored);
        EXPECT_EQ(loaded.m_nModelCode, c.loaded) << c;
    }
}

// ---- Properties form 257 ----

class Zv38FormTest : public Zv38Test {
protected:
    // A stand-alone form with just the controls the plan fills, each of the kind the filling code
    // expects to find under that id.
    CFormProbe form{257,
                    {{30000, CtlKind::kEdit},
                     {1114, CtlKind::kComboBox},
                     {1002, CtlKind::kComboBox},
                     {1003, CtlKind::kComboBox},
                     {1005, CtlKind::kComboBox},
                     {1004, CtlKind::kComboBox},
                     {1186, CtlKind::kCheckBox},
                     {1093, CtlKind::kEdit},
                     {1094, CtlKind::kEdit},
                     {1095, CtlKind::kEdit},
                     {1115, CtlKind::kComboBox},
                     {1042, CtlKind::kEdit}}};

    // The id must be one of those listed in the probe, because the control found is used at once.
    bool Enabled(int id) { return form.Form()->GetDlgItem(id)->IsWindowEnabled() != FALSE; }
};

TEST_F(Zv38FormTest, FillsTheFormWithTheSatFinderNumbersAndTheQuickDiseqcList) {
    CChannel_Custom_ZV38* plan = Plan(kZv38TransferTwo);
    EXPECT_EQ(plan->GetPropertiesDialogId(), 257);
    EXPECT_EQ(plan->FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(30000), "PLAN");
    EXPECT_EQ(form.TextLimit(30000), 8u);
    // The list shows numbers from 1 while the plan's own number counts from 0: selection 4 is the
    // entry "5".
    const auto numbers = form.Items(1114);
    ASSERT_EQ(numbers.size(), 25u);
    EXPECT_EQ(numbers.back(), "25");
    EXPECT_EQ(form.Selection(1114), 4);
    EXPECT_THAT(form.Items(1002), ElementsAre("1-CCIR", "2-OIRT", "3-USA"));
    EXPECT_EQ(form.Items(1003).size(), 5u);
    EXPECT_EQ(form.Items(1004).size(), 3u);
    EXPECT_THAT(form.Items(1115), ElementsAre("NONE", "  a ", "  b ", "  c ", "  d ", "Not Selected"));
    EXPECT_EQ(form.Selection(1115), 5);
    EXPECT_EQ(form.Text(1093), "2");
    EXPECT_EQ(form.Text(1094), "2");
    EXPECT_EQ(form.Text(1095), "2");
    EXPECT_EQ(form.Text(1042), "2");
    EXPECT_EQ(form.Form()->IsDlgButtonChecked(1186), static_cast<UINT>(BST_UNCHECKED));
    for (int id : {30000, 1114, 1002, 1093, 1094, 1095, 1115}) EXPECT_TRUE(Enabled(id)) << id;
    for (int id : {1003, 1005, 1004, 1186}) EXPECT_FALSE(Enabled(id)) << id;

    // Filling the same form again must replace the old entries: 10 are expected, not 10 behind the
    // earlier 25.
    plan->SetCategory(11);
    plan->FillPropertiesForm(form.Form());
    EXPECT_EQ(form.Items(1114).size(), 10u) << "an autoscan list";
}

// With a single entry in the list the selection is 0, not the plan's number 4. The text "5" is
// what still shows the number, so the selection of a read-only plan cannot be taken as its number.
TEST_F(Zv38FormTest, AReadOnlyPlanOffersOnlyItsOwnNumber) {
    CChannel_Custom_ZV38* plan = Plan(kZv38TransferTwo);
    plan->SetReadOnly(1);
    plan->FillPropertiesForm(form.Form());
    EXPECT_THAT(form.Items(1114), ElementsAre("5"));
    EXPECT_EQ(form.Selection(1114), 0);
    EXPECT_FALSE(Enabled(1114));
    EXPECT_EQ(form.Form()->IsDlgButtonChecked(1186), static_cast<UINT>(BST_CHECKED));
    EXPECT_FALSE(Enabled(1186));
}

// The second filling under model 58 shows that each filling sets the controls' state both ways.
// Code that only disabled them would leave the form locked once it had been shown under 99.
TEST_F(Zv38FormTest, UnderModel99TheFormOnlyShowsThePlan) {
    CChannel_Custom_ZV38* plan = Plan(kZv38TransferTwo, 99);
    app.m_nModelCode = 99;
    plan->FillPropertiesForm(form.Form());
    for (int id : {30000, 1114, 1002, 1093, 1094, 1095, 1115, 1003}) EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(form.Text(1093), "2");
    app.m_nModelCode = 58;
    plan->FillPropertiesForm(form.Form());
    for (int id : {30000, 1114, 1002, 1093, 1115}) EXPECT_TRUE(Enabled(id)) << id;
}

}  // namespace
