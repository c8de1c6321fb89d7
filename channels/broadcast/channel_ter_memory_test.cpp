// The terrestrial memory plans: cells and texts, stored forms, the channel tables they link to,
// the "Modify Analog" / "Modify Digital" dialogs and the properties form 217.
#include <gmock/gmock.h>

#include "channels/broadcast/memory_image_test_support.h"
#include "channels/broadcast/stored_count_test_support.h"
#include "platform/base/exceptions.h"
#include "testing/archive_bytes.h"
#include "testing/form_probe.h"

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Both images hold 160 records whatever the plan's count: 160 * 14 = 2240 bytes for analog and 160
// * 12 = 1920 for digital. A change of record size has to change the image size with it.
constexpr size_t kAnalogImage = 2240;
constexpr size_t kDigitalImage = 1920;
constexpr size_t kChannelTerMemoryAnalogRecord = 14;
constexpr size_t kChannelTerMemoryDigitalRecord = 12;

// Links every plan under test to one folder with two channel tables. Byte 0 of an image record
// picks the table by its place in that folder, 0 for CCIR and 1 for OIRT, and byte 3 picks the
// channel in it, so names such as "E22" or "R22" come from here and not from the image.
class TerPlanTest : public MemoryImageTest {
protected:
    void SetUp() override {
        folder = AddTableFolder();
        // Neighbouring channels are 8 MHz apart in both tables, which gives the digital tests a
        // centre offset of 2.75 MHz. The first frequency is the same in both tables, so only the
        // channel name tells which one was used.
        ccir = AddTable(*folder,
                        NewChannelTable("CCIR", 0, {{"E21", 471.25}, {"E22", 479.25}, {"E23", 487.25}}, 2, 3, 1));
        oirt = AddTable(*folder, NewChannelTable("OIRT", 1, {{"R21", 471.25}, {"R22", 479.25}}));
    }

    // Reads seven columns for either kind of plan, although an analog plan reports six. The
    // seventh analog cell, the colour system, can be read but is not part of the listed lines.
    // Each read must answer 1, so the row has to lie below the count.
    std::vector<std::string> Cells(CProgram& plan, WORD row) {
        std::vector<std::string> cells;
        for (int c = 0; c < 7; ++c) {
            CString text;
            EXPECT_EQ(plan.GetCellText(row, c, text), 1) << c;
            cells.push_back(text.str());
        }
        return cells;
    }

    CDirectory* folder = nullptr;
    CChannel_ter_std* ccir = nullptr;
    CChannel_ter_std* oirt = nullptr;
};

// ---- Cells and texts -----------------------------------------------------------------------------

TEST_F(TerPlanTest, AnalogCellsShowTheImage) {
    // Plan byte 7, channel E22, sound byte 0x19 (sound 1 code 9, sound 2 code 1), colour 5.
    const ImageBytes image = ImageOf(kAnalogImage, {AnalogRecord(0, 7, 0, 1, 479250, 0x19, 5)});
    // The record stores program 0 and the cell shows "001", so programs count from zero in the
    // image, while plan byte 7 is shown unchanged as "Memory 07". Sound 1 sits in the low four
    // bits of the sound byte and sound 2 in the high four.
    auto* plan = AddPlan<CChannel_ter_analog>("TV Analog Plan", 0, image, 1);
    EXPECT_EQ(plan->GetColumnCount(), 6);
    EXPECT_THAT(Cells(*plan, 0), ElementsAre("Memory 07", "001", "E22", "479.250", "    5.500     ", "    5.740    ",
                                             "     PAL     "));
    CString text = "x";
    // A column past the last still succeeds with an empty text, while a row past the count fails.
    // Both clear the caller's string, which is why it starts as "x".
    EXPECT_EQ(plan->GetCellText(0, 7, text), 1);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(plan->GetCellText(1, 0, text), 0);
    EXPECT_TRUE(text.IsEmpty());

    // The same plan byte 7 gives "Autoscan07" in the first column here, where the terrestrial plan
    // gives "Memory 07".
    auto* scan = AddPlan<CChannel_Autoscan_analog>("Autoscan07", 6, image, 1);
    EXPECT_EQ(Cells(*scan, 0)[0], "Autoscan07");
}

// Cells get blanks on the right up to 14 characters and keep the blanks they bring along. "Memory
// 07" has 9 characters and gets 5 more; "    5.740    " has 13 and gets one.
TEST_F(TerPlanTest, AnalogListLinesPadEachColumnToFourteen) {
    auto* plan = AddPlan<CChannel_ter_analog>(
        "TV Analog Plan", 0, ImageOf(kAnalogImage, {AnalogRecord(0, 7, 0, 1, 479250, 0x19, 5)}), 1);
    CString line;
    // The header call answers 0 even though it fills the line, unlike the separator and row calls,
    // so its result cannot be used as a success flag.
    EXPECT_EQ(plan->GetHeaderLine(line), 0);
    EXPECT_EQ(line, "!    Plan      !   Program    !     Name     !Frequecy[MHz] ! Sound1 [MHz] ! Sound2 [MHz] !");
    EXPECT_EQ(plan->GetSeparatorLine(line), 1);
    const CString dashes('-', 14);
    EXPECT_EQ(line, "+" + dashes + "+" + dashes + "+" + dashes + "+" + dashes + "+" + dashes + "+" + dashes + "+");
    EXPECT_EQ(plan->GetRowText(0, line), 1);
    EXPECT_EQ(line, "!Memory 07     !001           !E22           !479.250       !    5.500     !    5.740     !");
    EXPECT_EQ(plan->GetRowText(1, line), 0);
    EXPECT_TRUE(line.IsEmpty());

    // The call keeps its place between calls: the first answers 1 with the file name, the second
    // answers 0 with an empty line. A caller loops until 0.
    EXPECT_EQ(plan->GetInfoLine(line), 1);
    EXPECT_EQ(line, "File Name: TV Analog Plan");
    EXPECT_EQ(plan->GetInfoLine(line), 0);
    EXPECT_TRUE(line.IsEmpty());
    EXPECT_EQ(plan->GetInfoLineCount(), 2);
    EXPECT_EQ(plan->GetExportText(), "NAME: TV Analog Plan\n\n");
}

// The last two bytes of a digital record change meaning with the modulation. For code 3 they form
// one big-endian number, 0x1AF4 = 6900, shown as 6.900. For the OFDM codes 14 and 15 the last byte
// alone is the reception, 0 for STATIC and 1 for MOBILE. Codes 16 and 0x80 have no name, and both
// parameter cells stay empty.
TEST_F(TerPlanTest, DigitalCellsShowModulationAndItsParameter) {
    auto* plan = AddPlan<CChannel_ter_digital>(
        "TV Digital Plan", 1,
        ImageOf(kDigitalImage, {DigitalRecord(0, 1, 0, 0, 474000, 14, 0x1A, 0x00),
                                DigitalRecord(0, 1, 1, 1, 482000, 3, 0x1A, 0xF4),
                                DigitalRecord(0, 1, 2, 2, 490000, 16, 0x1A, 0xF4),
                                DigitalRecord(0, 1, 3, 2, 498000, 0x80, 0x1A, 0xF4),
                                DigitalRecord(0, 1, 4, 2, 506000, 15, 0x00, 0x01)}),
        5);
    EXPECT_EQ(plan->GetColumnCount(), 7);
    EXPECT_THAT(Cells(*plan, 0), ElementsAre("Memory 01", "001", "E21", "474.000", "OFDM 2k", "", "STATIC"));
    EXPECT_THAT(Cells(*plan, 1), ElementsAre("Memory 01", "002", "E22", "482.000", "QAM128A", "6.900", ""));
    EXPECT_THAT(Cells(*plan, 2), ElementsAre("Memory 01", "003", "E23", "490.000", "NOT AVAILABLE", "", ""));
    EXPECT_THAT(Cells(*plan, 3), ElementsAre("Memory 01", "004", "E23", "498.000", "NOT AVAILABLE", "", ""));
    EXPECT_EQ(Cells(*plan, 4)[6], "MOBILE");

    CString line;
    plan->GetHeaderLine(line);
    // Digital columns are 12 wide, two fewer than the analog ones, so the 13 characters of "NOT
    // AVAILABLE" push the rest of that row one place to the right.
    EXPECT_EQ(line, "!   Plan     !  Program   !    Name    ! Freq [MHz] ! Modulation !Sym.R.[MS/s]!  RECEPT.   !");
    // A cell as wide as its column or wider is followed by its "!" at once.
    EXPECT_EQ(plan->GetRowText(2, line), 1);
    EXPECT_EQ(line, "!Memory 01   !003         !E23         !490.000     !NOT AVAILABLE!            !            !");
}

// ---- Stored forms ------------------------------------------------------------------------------

TEST(TerPlanArchive, TheAnalogLayout) {
    // Spells the stored bytes out by hand, so a change that stays consistent between storing and
    // loading still fails here. Texts carry a length byte, numbers are little-endian: "0100" is
    // the count 1, "00805744" the float 862.0 and "00003442" the float 45.0. The model code 10
    // ("0a") is the last byte before the image.
    CChannel_ter_analog plan;
    plan.SetName("TVA");
    plan.SetCount(1);
    const ImageBytes image = ImageOf(kAnalogImage, {AnalogRecord(0, 1, 0, 2, 471250)});
    plan.SetImage(image.data());
    plan.SetTerrMaxFreq(862.0f);
    plan.SetTerrMinFreq(45.0f);
    plan.SetReferencePath("A\\B");
    plan.SetReferenceName("B");
    plan.m_nModelCode = 10;
    ImageBytes expected = FromHex(
        "02000000" "03545641"  // the node: a leaf named TVA
        "0100" "0000" "03545641" "00805744" "00003442" "00" "00000000" "03415c42" "0142" "00000000" "0a");
    expected.insert(expected.end(), image.begin(), image.end());
    EXPECT_EQ(ToHex(Store(plan)), ToHex(expected));
}

// The same fields as in the analog form but in another order: name, both limits and the model code
// come before the count and the capacity word. The two forms therefore cannot share one reading
// order.
TEST(TerPlanArchive, TheDigitalLayoutPutsNameAndModelFirst) {
    CChannel_ter_digital plan;
    plan.SetName("TVD");
    plan.SetCount(1);
    const ImageBytes image = ImageOf(kDigitalImage, {DigitalRecord(0, 1, 0, 2, 474000, 14, 0, 0)});
    plan.SetImage(image.data());
    plan.SetTerrMaxFreq(862.0f);
    plan.SetTerrMinFreq(45.0f);
    plan.SetReferencePath("A\\B");
    plan.SetReferenceName("B");
    plan.m_nModelCode = 10;
    ImageBytes expected = FromHex(
        "02000000" "03545644"
        "03545644" "00805744" "00003442" "0a" "0100" "0000" "00" "00000000" "03415c42" "0142" "00000000");
    expected.insert(expected.end(), image.begin(), image.end());
    EXPECT_EQ(ToHex(Store(plan)), ToHex(expected));
}

// Stores, loads into a fresh object and stores again; equal bytes show that nothing stored is lost
// or changed on the way. The plan must hold at least two records, because record 1 is read at the
// end.
template <class Plan>
void ExpectRoundTrip(Plan& plan, const char* propertyClass) {
    const ImageBytes stored = Store(plan);
    Plan loaded;
    Load(loaded, stored);
    EXPECT_EQ(ToHex(Store(loaded)), ToHex(stored));
    EXPECT_EQ(loaded.GetCount(), plan.GetCount());
    EXPECT_THAT(loaded.GetImage(), ElementsAreArray(plan.GetImage()));
    // Has to stop the function, because the next line dereferences the pointer. Fill attaches a
    // plain CPropriety, yet the loaded plan must hold the class that belongs to its kind.
    ASSERT_NE(loaded.GetPropriety(), nullptr);
    EXPECT_STREQ(loaded.GetPropriety()->GetRuntimeClass()->m_lpszClassName, propertyClass);
    EXPECT_EQ(loaded.GetFileName(), plan.GetFileName());
    EXPECT_EQ(loaded.GetReferencePath(), plan.GetReferencePath());
    // Both buffers start as zeros, so bytes that GetRecord might leave alone compare equal. An
    // entry takes 20 bytes, more than the 14 or 12 of an image record.
    ImageBytes entry(20, 0), original(20, 0);
    ASSERT_EQ(loaded.GetRecord(1, entry.data()), 1);
    plan.GetRecord(1, original.data());
    EXPECT_THAT(entry, ElementsAreArray(original)) << "decoded after loading";
}

// Sets up a plan with two records; kind is the file number, 0 and 1 for the terrestrial plans, 6
// and 7 for the Autoscan ones. The image must be given before DecodeImage, which makes the entries
// that ExpectRoundTrip compares with those decoded on loading.
template <class Plan>
void Fill(Plan& plan, BYTE kind, const ImageBytes& image) {
    auto* propriety = new CPropriety;
    propriety->SetFileNumber(kind);
    propriety->SetName("Mem. Plan");
    plan.SetPropriety(propriety);
    plan.SetName("Plan");
    plan.SetCount(2);
    plan.SetImage(image.data());
    plan.DecodeImage();
    plan.SetReferencePath("Instrument Files\\Standard");
    plan.SetReferenceName("Standard");
    plan.SetTerrMaxFreq(862.0f);
    plan.m_nModelCode = 10;
}

TEST(TerPlanArchive, AllFourRoundTripByteForByte) {
    // The last byte of each analog record and byte 9 of the first digital one are shown in no
    // cell. Values other than zero prove that they survive storing as well.
    const ImageBytes analog = ImageOf(kAnalogImage, {AnalogRecord(0, 1, 0, 2, 471250, 0x21, 2, 0x5A),
                                                     AnalogRecord(1, 1, 1, 3, 479250, 0x43, 0, 0xA5)});
    const ImageBytes digital = ImageOf(kDigitalImage, {DigitalRecord(0, 1, 0, 2, 474000, 14, 0x33, 1, 0x9F),
                                                       DigitalRecord(0, 1, 1, 3, 482000, 2, 0x1A, 0xF4)});
    CChannel_ter_analog ter;
    Fill(ter, 0, analog);
    ExpectRoundTrip(ter, "CPropriety_TVAnalog");
    CChannel_ter_digital terDigital;
    Fill(terDigital, 1, digital);
    ExpectRoundTrip(terDigital, "CPropriety_TVDigital");
    CChannel_Autoscan_analog scan;
    Fill(scan, 6, analog);
    ExpectRoundTrip(scan, "CPropriety_TVAnalog");
    CChannel_Autoscan_digital scanDigital;
    Fill(scanDigital, 7, digital);
    ExpectRoundTrip(scanDigital, "CPropriety_TVDigital");
}

TEST(TerPlanArchive, ACountAboveTheImageIsADamagedFile) {
    CChannel_ter_analog plan;
    plan.SetName("TVA");
    // The node part takes 4 bytes and then the name "TVA" with its length byte, 4 more, so the
    // count starts at offset 8. The limit is the 160 records the image has room for.
    ExpectStoredCountLimit<CChannel_ter_analog>(Store(plan), 4 + 4, 160);  // the count after the node part
}

TEST(TerPlanArchive, TheCapacityWordIsKeptAndTheCapacityIs160) {
    CChannel_ter_analog plan(160);
    EXPECT_EQ(plan.GetCapacityWord(), 0);
    EXPECT_EQ(plan.GetCapacity(), 160);
    CChannel_ter_analog loaded;
    Load(loaded, Store(plan));
    EXPECT_EQ(loaded.GetCapacityWord(), 0);
    EXPECT_EQ(loaded.GetCapacity(), 160);

    ImageBytes stored = Store(plan);
    // An empty name is just its length byte, so the capacity word starts at 4 + 1 + 2 = 7. Writing
    // only its low byte gives 50.
    stored[4 + 1 + 2] = 50;  // the capacity word, after the node part (no name) and the count
    Load(loaded, stored);
    EXPECT_EQ(loaded.GetCapacityWord(), 50);
    // The stored word only ever shrinks in these steps: asking for 60 leaves 50 in place, asking
    // for 20 lowers it to 20 + 1 = 21.
    loaded.SetCapacity(60);
    EXPECT_EQ(loaded.GetCapacityWord(), 50);
    loaded.SetCapacity(20);
    EXPECT_EQ(loaded.GetCapacityWord(), 21);
}

// ---- Channel tables ------------------------------------------------------------------------------

TEST_F(TerPlanTest, TheTablesAreTheOccupiedStandardPlansOfTheLinkedFolder) {
    auto* plan = AddPlan<CChannel_ter_analog>("TV Analog Plan", 0,
                                              ImageOf(kAnalogImage, {AnalogRecord(1, 1, 0, 1, 479250)}), 1);
    EXPECT_EQ(plan->GetLinkedDirectory(), folder);
    EXPECT_THAT(plan->GetChannelTables(), ElementsAre(ccir, oirt));
    EXPECT_EQ(Cells(*plan, 0)[2], "R22");
    // Past the occupied positions GetOccupied answers the last one: here there is none.
    EXPECT_EQ(plan->GetChannelTable(2), nullptr);
    EXPECT_EQ(plan->GetChannelTable(-1), nullptr);

    // A record that is no standard plan ends the list.
    auto* other = new CChannel_ter_analog;
    auto* propriety = new CPropriety;
    // "Other" takes position 1 and OIRT moves to 2. The list stops at position 1, so OIRT is no
    // longer reached although it is still in the folder, and the record that points at table 1
    // loses its channel name.
    propriety->SetFileNumber(1);
    other->SetPropriety(propriety);
    oirt->GetPropriety()->SetFileNumber(2);
    folder->InsertChild("Other", other);
    // The file numbers were changed by hand, so the positions have to be rebuilt before the tables
    // are asked for again.
    folder->RebuildPositions();
    EXPECT_THAT(plan->GetChannelTables(), ElementsAre(ccir));
    EXPECT_EQ(Cells(*plan, 0)[2], "");
}

TEST_F(TerPlanTest, AnUnresolvedPathLeavesNoTables) {
    auto* plan = AddPlan<CChannel_ter_analog>("TV Analog Plan", 0,
                                              ImageOf(kAnalogImage, {AnalogRecord(0, 1, 0, 1, 479250)}), 1);
    // A new path takes effect through RefreshFileNumber, whose result tells whether it was found.
    // With no folder the row itself can still be read; just its channel name is empty.
    plan->SetReferencePath("Instrument Files\\Nowhere");
    EXPECT_EQ(plan->RefreshFileNumber(), 0);
    EXPECT_EQ(plan->GetLinkedDirectory(), nullptr);
    EXPECT_TRUE(plan->GetChannelTables().empty());
    EXPECT_EQ(Cells(*plan, 0)[2], "");

    plan->SetReferencePath(kTablePath);
    EXPECT_EQ(plan->RefreshFileNumber(), 1);
    // The link lets go of a deleted folder.
    CPlan_Memory* gone = nullptr;
    ASSERT_TRUE(root.FindChild(kTablePath, gone));
    // No refresh follows: the plan must notice the removal by itself. The fixture's pointers to
    // the folder and its tables are not used after this point.
    root.RemoveDirectory(kTablePath);
    EXPECT_EQ(plan->GetLinkedDirectory(), nullptr);
    EXPECT_EQ(Cells(*plan, 0)[2], "");
}

TEST_F(TerPlanTest, FrequenciesOfImageAndEntries) {
    auto* plan = AddPlan<CChannel_ter_analog>("TV Analog Plan", 0,
                                              ImageOf(kAnalogImage, {AnalogRecord(0, 1, 0, 1, 479250)}), 1);
    // The image holds kHz, so 479250 reads as 479.25 MHz. A row past the count answers 0.0.
    EXPECT_EQ(plan->GetImageFrequency(0), 479.25);
    EXPECT_EQ(plan->GetImageFrequency(1), 0.0);
    ImageBytes entry(20, 0);
    // Entries keep the frequency as little-endian kHz at offset 4, whereas image records keep it
    // big-endian. 471.0625 MHz is 471062.5 kHz, and the half is dropped.
    CTerMemoryPlan::SetEntryFrequency(entry.data(), 522.8);
    EXPECT_EQ(LoadLE32(entry.data() + 4), 522800u);
    CTerMemoryPlan::SetEntryFrequency(entry.data(), 471.0625);
    EXPECT_EQ(LoadLE32(entry.data() + 4), 471062u) << "truncated";
}

// One table and the offset expected for one of its channels. The offsets are multiples of a
// quarter, exact in binary, so they can be compared without a tolerance.
struct OffsetCase {
    const char* name;
    std::vector<std::pair<const char*, double>> channels;
    int channel;
    BYTE sound1, colour;
    float offset;
};

TEST(CentreOffset, BySpacingThenByTheTablesStandard) {
    // For spacings of 6, 7 and 8 MHz the offset is half the spacing less 1.25: 8 / 2 - 1.25 =
    // 2.75. Spacing goes before the standard: "SixMHz" has the same sound and colour as
    // "OtherSpacingHighSound", yet gives 1.75 and not 2.75. Only an odd spacing such as 7.5, or a
    // single channel, falls back to sound and colour.
    const OffsetCase cases[] = {
        {"SixMHz", {{"A", 55.25}, {"B", 61.25}}, 0, 2, 2, 1.75f},
        {"SevenMHz", {{"A", 175.25}, {"B", 182.25}}, 0, 0, 0, 2.25f},
        {"EightMHz", {{"A", 471.25}, {"B", 479.25}}, 0, 0, 0, 2.75f},
        {"LastChannelUsesTheOneBefore", {{"A", 175.25}, {"B", 182.25}, {"C", 190.25}}, 2, 0, 0, 2.75f},
        {"OtherSpacingNtsc", {{"A", 100.0}, {"B", 107.5}}, 0, 3, 0, 1.75f},
        {"OtherSpacingLowSound", {{"A", 100.0}, {"B", 107.5}}, 0, 1, 1, 2.25f},
        {"OtherSpacingHighSound", {{"A", 100.0}, {"B", 107.5}}, 0, 2, 2, 2.75f},
        {"OnlyOneChannel", {{"A", 100.0}}, 0, 0, 1, 2.25f},
    };
    for (const OffsetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // This table is never put into a folder, so the test has to delete it itself.
        std::unique_ptr<CChannel_ter_std> table(NewChannelTable("T", 0, c.channels, c.sound1, 0, c.colour));
        EXPECT_EQ(CentreOffsetMHz(*table, c.channel), c.offset);
    }
}

// ---- Dialogs ---------------------------------------------------------------------------------------

class TerDialogTest : public TerPlanTest {
protected:
    // Two records of plan 2 that differ in table, program, channel and sound. Their filler bytes
    // 0x11 and 0x5A show from which row a written record took the bytes the dialog does not edit.
    CChannel_ter_analog* AnalogPlan() {
        auto* plan = AddPlan<CChannel_ter_analog>(
            "TV Analog Plan", 0,
            ImageOf(kAnalogImage, {AnalogRecord(1, 2, 0, 0, 471250, 0x10, 1, 0x11),
                                   AnalogRecord(0, 2, 1, 1, 479250, 0x32, 1, 0x5A)}),
            2);
        plan->SetTerrMinFreq(45.0f);
        plan->SetTerrMaxFreq(862.0f);
        return plan;
    }
};

TEST_F(TerDialogTest, EditingHandsTheRowToModifyAnalogAndPlacesTheAnswer) {
    CChannel_ter_analog* plan = AnalogPlan();
    // The scripted dialog records the values it is handed in seenAnalog, then applies these
    // changes and answers IDOK. The checks on seenAnalog therefore see the row as it was before
    // the edit.
    ScriptAnalog(IDOK, [](CModifyAnalogValues& v) {
        v.channel = 2;
        v.frequencyMHz = 522.8;
        v.programIndex = 4;
        v.soundMonoIndex = 1;
        v.soundStereoIndex = 4;
    });
    EXPECT_EQ(plan->EditRecord(1), 1);
    EXPECT_EQ(seenAnalog.caption, "Modify Channel");
    // Plan byte 2 reaches the dialog as index 1, while the program is already counted from zero in
    // the image. Sound byte 0x32 splits into mono 2 (low half) and stereo 3 (high half).
    EXPECT_EQ(seenAnalog.planIndex, 1);
    EXPECT_EQ(seenAnalog.programIndex, 1);
    EXPECT_EQ(seenAnalog.country, 0);
    EXPECT_EQ(seenAnalog.channel, 1);
    EXPECT_EQ(seenAnalog.frequencyMHz, 479.25);
    EXPECT_EQ(seenAnalog.soundMonoIndex, 2);
    EXPECT_EQ(seenAnalog.soundStereoIndex, 3);
    EXPECT_EQ(seenAnalog.countryCount, 2);
    EXPECT_THAT(seenAnalog.countryPlans, ElementsAre(ccir, oirt));
    EXPECT_EQ(seenAnalog.terrMinMHz, 45.0);
    EXPECT_EQ(seenAnalog.terrMaxMHz, 862.0);
    EXPECT_EQ(plan->GetCount(), 2);
    // 522.8 MHz is stored as 522800 kHz = 0x0007FA30, high byte first, and sounds 1 and 4 pack
    // into 0x41. Bytes 8 to 10, the colour and byte 13 are those of the old row.
    EXPECT_THAT(RecordAt(*plan, 1, kChannelTerMemoryAnalogRecord),
                ElementsAre(0x00, 0x02, 0x04, 0x02, 0x00, 0x07, 0xFA, 0x30, 0x5A, 0x5A, 0x5A, 0x41, 0x01, 0x5A));
    EXPECT_EQ(Cells(*plan, 1)[2], "E23");
}

TEST_F(TerDialogTest, CancelOrKeysOutsideTheImageChangeNothing) {
    CChannel_ter_analog* plan = AnalogPlan();
    // A copy, so that a change made in place would show in the comparison at the end.
    const ImageBytes before(plan->GetImage().begin(), plan->GetImage().end());
    ScriptAnalog(IDCANCEL, [](CModifyAnalogValues& v) { v.programIndex = 9; });
    EXPECT_EQ(plan->EditRecord(0), 0);
    // The keys just outside the image: plan index 99 and program index 160 are already too high,
    // and -1 is too low. The answer is IDOK each time, so the refusal comes from the plan and not
    // from the dialog.
    for (auto [planIndex, programIndex] : {std::pair{99, 0}, {-1, 0}, {0, 160}, {0, -1}}) {
        ScriptAnalog(IDOK, [=](CModifyAnalogValues& v) {
            v.planIndex = planIndex;
            v.programIndex = programIndex;
        });
        EXPECT_EQ(plan->EditRecord(0), 0) << planIndex << " " << programIndex;
        EXPECT_EQ(plan->InsertRecord(0), 0) << planIndex << " " << programIndex;
    }
    EXPECT_EQ(plan->EditRecord(2), 0);
    // One cancelled run and two for each of the four key pairs make 9. The edit of row 2, past the
    // count, must not open the dialog at all.
    EXPECT_EQ(runs, 9);
    EXPECT_THAT(plan->GetImage(), ElementsAreArray(before));
}

TEST_F(TerDialogTest, AddingProposesTheNextProgramAndChannel) {
    CChannel_ter_analog* plan = AnalogPlan();
    // The dialog's answer decides the program: 1 is proposed, but 5 is chosen and stored. Table,
    // channel and frequency stay as proposed.
    ScriptAnalog(IDOK, [](CModifyAnalogValues& v) { v.programIndex = 5; });
    EXPECT_EQ(plan->InsertRecord(0), 1);
    EXPECT_EQ(seenAnalog.programIndex, 1);
    EXPECT_EQ(seenAnalog.channel, 1);
    EXPECT_EQ(seenAnalog.country, 1);
    EXPECT_EQ(seenAnalog.frequencyMHz, 479.25) << "the OIRT table's R22";
    EXPECT_EQ(plan->GetCount(), 3);
    // Bytes 8-10, colour and byte 13 carried from the selected row 0.
    EXPECT_THAT(RecordAt(*plan, 2, kChannelTerMemoryAnalogRecord),
                ElementsAre(0x01, 0x02, 0x05, 0x01, 0x00, 0x07, 0x50, 0x12, 0x11, 0x11, 0x11, 0x10, 0x01, 0x11));

    // Past the count the last row is the selected one; a row's table past the tables proposes
    // the first table.
    plan->PlaceImageRecord(2, 7, 1, 5, 0, 100.0, 0, 0);
    ScriptAnalog(IDCANCEL);
    // Row 2 now has program 5, channel 0 and table 7, with only two tables linked. The proposal is
    // program 6 and channel 1 of table 0.
    EXPECT_EQ(plan->AppendRecord(), 0);
    EXPECT_EQ(seenAnalog.programIndex, 6);
    EXPECT_EQ(seenAnalog.country, 0);
    EXPECT_EQ(seenAnalog.frequencyMHz, 479.25) << "CCIR's E22";
}

TEST_F(TerDialogTest, AnEmptyPlanStartsAtPlanOneProgramOne) {
    auto* plan = AddPlan<CChannel_ter_analog>("TV Analog Plan", 0, ImageOf(kAnalogImage, {}), 0);
    ScriptAnalog(IDOK);
    // With no row to copy from, the proposal is the first channel of the first table, and the
    // carried bytes are zero. Plan index 0 is stored as plan byte 1.
    EXPECT_EQ(plan->AppendRecord(), 1);
    EXPECT_EQ(seenAnalog.planIndex, 0);
    EXPECT_EQ(seenAnalog.programIndex, 0);
    EXPECT_EQ(seenAnalog.country, 0);
    EXPECT_EQ(seenAnalog.channel, 0);
    EXPECT_EQ(seenAnalog.frequencyMHz, 471.25);
    EXPECT_EQ(seenAnalog.soundMonoIndex, 0);
    EXPECT_EQ(plan->GetCount(), 1);
    EXPECT_THAT(RecordAt(*plan, 0, kChannelTerMemoryAnalogRecord),
                ElementsAre(0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x30, 0xD2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00));
    EXPECT_EQ(Cells(*plan, 0)[0], "Memory 01");
}

TEST_F(TerDialogTest, DigitalEditingTurnsTheListIntoCodesAndKeepsByte10OfOfdm) {
    auto* plan = AddPlan<CChannel_ter_digital>(
        "TV Digital Plan", 1,
        ImageOf(kDigitalImage, {DigitalRecord(0, 1, 0, 0, 474000, 14, 0x77, 0x01, 0x9F),
                                DigitalRecord(0, 1, 1, 1, 482000, 2, 0x1A, 0xF4, 0x9E)}),
        2);
    // The dialog is handed the stored modulation code but gives back a list position, marked by
    // modulationPicked. Position 8 becomes code 15 and position 6 becomes code 13 (0x0D).
    ScriptDigital(IDOK, [](CModifyDigitalValues& v) {
        v.modulation = 8;  // "OFDM 8k"
        v.modulationPicked = true;
        v.reception = 0;
    });
    EXPECT_EQ(plan->EditRecord(0), 1);
    EXPECT_EQ(seenDigital.modulation, 14);
    // The two bytes are handed over as a symbol rate even for OFDM: 0x7701 = 30465, thus 30.465.
    // On the way back an OFDM row takes just the reception into byte 11, and byte 10 stays 0x77.
    EXPECT_EQ(seenDigital.symbolRateMSs, 30.465);
    EXPECT_EQ(seenDigital.reception, 1);
    EXPECT_EQ(seenDigital.frequencyMHz, 474.0);
    EXPECT_THAT(RecordAt(*plan, 0, kChannelTerMemoryDigitalRecord),
                ElementsAre(0x00, 0x01, 0x00, 0x00, 0x00, 0x07, 0x3B, 0x90, 0x0F, 0x9F, 0x77, 0x00));

    ScriptDigital(IDOK, [](CModifyDigitalValues& v) {
        v.modulation = 6;  // "16VSB"
        v.modulationPicked = true;
        v.symbolRateMSs = 8.001;
        v.frequencyMHz = 522.8;
    });
    EXPECT_EQ(plan->EditRecord(1), 1);
    // For "16VSB" both bytes are written: 8.001 becomes 8001 = 0x1F41. Byte 9 keeps its 0x9E.
    EXPECT_THAT(RecordAt(*plan, 1, kChannelTerMemoryDigitalRecord),
                ElementsAre(0x00, 0x01, 0x01, 0x01, 0x00, 0x07, 0xFA, 0x30, 0x0D, 0x9E, 0x1F, 0x41));
}

TEST_F(TerDialogTest, DigitalAddingProposesTheNextChannelsCentre) {
    auto* plan = AddPlan<CChannel_ter_digital>(
        "TV Digital Plan", 1, ImageOf(kDigitalImage, {DigitalRecord(0, 1, 0, 0, 474000, 2, 0x1A, 0xF4)}), 1);
    ScriptDigital(IDOK);
    EXPECT_EQ(plan->AppendRecord(), 1);
    EXPECT_EQ(seenDigital.channel, 1);
    EXPECT_EQ(seenDigital.frequencyMHz, 482.0) << "E22 479.25 + 2.75";
    EXPECT_EQ(seenDigital.GetCentreOffset(), 2.75f);
    EXPECT_EQ(plan->GetCount(), 2);
    // 482000 kHz is 0x00075AD0. Modulation and symbol rate are taken over from the last row.
    EXPECT_THAT(RecordAt(*plan, 1, kChannelTerMemoryDigitalRecord),
                ElementsAre(0x00, 0x01, 0x01, 0x01, 0x00, 0x07, 0x5A, 0xD0, 0x02, 0x00, 0x1A, 0xF4));
}

TEST_F(TerDialogTest, UnregisteredDialogsCancel) {
    // No script is set here, so no dialog is registered. Editing and adding must then act as if
    // cancelled and leave the count alone.
    CChannel_ter_analog* plan = AnalogPlan();
    EXPECT_EQ(plan->EditRecord(0), 0);
    EXPECT_EQ(plan->AppendRecord(), 0);
    EXPECT_EQ(plan->GetCount(), 2);
}

// ---- Form 217 ------------------------------------------------------------------------------------

TEST_F(TerPlanTest, ThePropertiesFormShowsTheNameAndHidesTheWriteButtonOfResults) {
    CFormProbe form{217, {{1140, CtlKind::kEdit}, {1174, CtlKind::kButton}}};
    auto* plan = AddPlan<CChannel_ter_analog>("TV Analog Plan", 0, ImageOf(kAnalogImage, {}), 0);
    EXPECT_EQ(plan->GetPropertiesDialogId(), 217);
    EXPECT_EQ(plan->FillPropertiesForm(form.Form()), 1);
    EXPECT_EQ(form.Text(1140), "TV Analog Plan");
    // The limit of 8 does not shorten a text that is already set: the name of 14 characters is
    // shown in full.
    EXPECT_EQ(form.TextLimit(1140), 8u);
    EXPECT_TRUE(form.IsVisible(1174));

    CFormProbe scanForm{217, {{1140, CtlKind::kEdit}, {1174, CtlKind::kButton}}};
    auto* scan = AddPlan<CChannel_Autoscan_digital>("Autoscan01", 7, ImageOf(kDigitalImage, {}), 0);
    EXPECT_EQ(scan->FillPropertiesForm(scanForm.Form()), 1);
    EXPECT_EQ(scanForm.Text(1140), "Autoscan01");
    EXPECT_FALSE(scanForm.IsVisible(1174));
}

}  // namespace
