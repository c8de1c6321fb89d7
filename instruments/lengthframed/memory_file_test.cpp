// Memory records exported as ".mem2" data-file elements (the images the meter stores, checked
// against the golden images of testdata/make_plan_images.py and by other tools: xmllint and
// base64) and imported back as a memory document without a meter.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "channels/broadcast/channel_oem_zv38.h"
#include "channels/broadcast/channel_ter_std.h"
#include "channels/custom/channel_custom_zv38.h"
#include "instruments/lengthframed/lengthframed_test_support.h"
#include "instruments/lengthframed/plan_test_patterns.h"
#include "plan/directory.h"
#include "plan/mem2_writer.h"
#include "plan/memory_doc.h"
#include "plan/propriety.h"
#include "testing/command_output.h"
#include "testing/scripted_messagebox.h"

namespace {

using Face = SimSerialFace;
using Zv38 = CInstrument_ZV38;

// The text of the box a failed reader leaves. The import goes on to its next reader after a
// failure, so the tests count these boxes: one for each reader that failed, however many elements
// it missed.
const CString kUploadError = "Error during upload: possible loss of data!!";

// A string value by XPath, without the line end that xmllint adds.
std::string XPath(const std::string& expression, const std::string& path) {
    // The expression goes to the shell in single quotes and the path in none, so an expression may
    // not hold a single quote, nor the path a space.
    std::string value = CommandOutput("xmllint --xpath '" + expression + "' " + path);
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

// The element's content through xmllint and base64, and its attributes.
struct Element {
    // The image bytes are decoded, while the attributes stay decimal text and are compared with
    // std::to_string.
    SimBytes content;
    std::string type, number, size;
};
// The index counts from 0 but XPath positions from 1, so i = 0 asks for datFile[1]. For an element
// that is not there, XPath's string() is empty, which gives no bytes and empty attributes.
Element ElementAt(const std::string& path, size_t i) {
    const std::string at = "/memfile/content/datFile[" + std::to_string(i + 1) + "]";
    const std::string decoded = CommandOutput("xmllint --xpath 'string(" + at + "/binaryContent)' " + path + " | base64 -d");
    return {SimBytes(decoded.begin(), decoded.end()), XPath("string(" + at + "/@type)", path),
            XPath("string(" + at + "/@number)", path), XPath("string(" + at + "/@size)", path)};
}

// The three programmes of the export cases: LNB bytes A5, C3 and 45.
std::vector<BYTE> ThreeProgrammes() {
    // An entry takes 40 bytes with its LNB byte at 20, so the second programme's is entries[60].
    std::vector<BYTE> entries = ProgrammeEntries(3);
    const BYTE lnb[] = {0xA5, 0xC3, 0x45};
    for (size_t k = 0; k < 3; ++k) entries[40 * k + 20] = lnb[k];
    return entries;
}

// The bytes run from 40 to 67 hex without a repeat, so a field that lands at a wrong offset shows
// up in a comparison.
std::array<BYTE, 40> OemBlock() {
    std::array<BYTE, 40> block{};
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(0x40 + i);
    return block;
}

// Holds a simulated meter, the message boxes caught so far and the last imported document. A test
// exports to m_path, then imports from it. Each test begins with model 63 and may call Start again
// for another model, before it exports.
class LfMemoryFileTest : public ::testing::Test {
protected:
    LfMemoryFileTest() { Start(63); }
    ~LfMemoryFileTest() override { Stop(); }

    void Start(int model) {
        // The old bench has to go first: assigning over m_bench would build the new one while the
        // old still existed.
        Stop();
        m_bench = std::make_unique<CLfBench>(Face::Backend, model, static_cast<WORD>(model), LfClock::kAutomatic);
        // The channel plan reader takes the model, and from it the slot count, from this
        // instrument when one is set.
        m_bench->app.m_pInstrument = m_bench->instrument.get();
        m_boxes = std::make_unique<CScriptedMessageBox>();
    }
    void Stop() {
        m_boxes.reset();
        // The instrument belongs to the bench, so the application's pointer to it is cleared
        // before the bench goes. The first Start comes here with no bench yet, hence the test.
        if (m_bench) m_bench->app.m_pInstrument = nullptr;
        m_bench.reset();
    }
    Zv38& Meter() { return *m_bench->instrument; }

    // Writes the file: the header, what `save` hands the writer, the footer.
    template <class Save>
    std::string Export(const std::string& name, Save save) {
        const std::string path = m_bench->profile.Folder().File(name);
        // The Save methods called in `save` fetch this same program-wide writer themselves, so it
        // must be open, with its header written, before `save` runs.
        CMem2Writer* writer = GetMem2Writer();
        EXPECT_TRUE(writer->Open(path.c_str()));
        writer->WriteHeader();
        save();
        writer->WriteFooter();
        writer->Close();
        return path;
    }

    // Writes five elements: channel plans 3 and 2, memory plan 4, the OEM file and its reference.
    // kPlansDirectory lists them in this same order, so the two must change together.
    void ExportPlans(const char* channelName = "TV") {
        std::vector<BYTE> old = OldEntries();
        std::array<BYTE, 22> oldBlock = ChannelBlock(channelName, 5);
        std::vector<BYTE> fresh = NewEntries();
        // Byte 17 of this block holds the channel count, and SaveTerStdNewPlanDat refuses a count
        // argument that differs from it. ListBlock does the same for memory plans with byte 18.
        std::array<BYTE, 22> freshBlock = ChannelBlock("HALLO", 17);
        std::vector<BYTE> programmes = ThreeProgrammes();
        std::array<BYTE, 23> listBlock = ListBlock("MEMPLAN", 3);
        std::array<BYTE, 40> oem = OemBlock();
        BYTE oemName[] = "OEMSETUP";
        // The memory plan's export takes the read-only byte from the instrument, not from its
        // arguments, so it must be set before the export.
        Meter().m_byReadOnly = 1;
        m_path = Export("plans.mem2", [&] {
            EXPECT_TRUE(Meter().SaveTerStdPlanDat(3, old.data(), channelName, oldBlock.data()));
            EXPECT_TRUE(Meter().SaveTerStdNewPlanDat(2, fresh.data(), "HALLO", 17, freshBlock.data()));
            EXPECT_TRUE(Meter().SaveCustomPlanDatEx(4, programmes.data(), 3, "MEMPLAN", listBlock.data(), 0));
            EXPECT_TRUE(Meter().SaveOemDatEx(0, oem.data(), oemName));
            EXPECT_TRUE(Meter().SaveOemRefDat(0, 7));
        });
    }

    // Imports the file with the directory list the import command makes: (type, number) pairs.
    int Import(const SimBytes& directory) {
        m_bench->app.m_strMemoryFileName = m_path.c_str();
        Meter().m_directoryAnswer.vec() = directory;
        m_doc = std::make_unique<CMemoryDoc>();
        // The fixture's unique_ptr owns the document, so the document must not delete itself.
        m_doc->m_bAutoDelete = FALSE;
        return Meter().ReadInstrumentFilesForImport(0, m_doc.get());
    }
    CPlan_Memory* Folder(const char* path) {
        // Gives null when the path is not found. The node belongs to m_doc, so it must not be used
        // after the next Import, which replaces the document.
        CPlan_Memory* node = &m_doc->m_Root;
        return m_doc->m_Root.FindChild(path, node) ? node : nullptr;
    }
    static std::vector<CString> Names(CPlan_Memory* folder) {
        std::vector<CString> names;
        // A null folder gives an empty list, just as a folder without records does.
        for (INT_PTR i = 0; folder && i < folder->GetCount(); ++i) names.push_back(folder->GetAt(i)->GetName());
        return names;
    }

    std::unique_ptr<CLfBench> m_bench;
    std::unique_ptr<CScriptedMessageBox> m_boxes;
    std::unique_ptr<CMemoryDoc> m_doc;
    std::string m_path;
};

// In pairs: channel plans 3 and 2, memory plan 4, OEM file (12 hex is 18) and reference (10 hex is
// 16). Places count within a type, so plan 3 has place 0, plan 2 place 1 and memory plan 4 place 0
// again.
const SimBytes kPlansDirectory = LfHex("01 03 01 02 02 04 12 00 10 00");

// ---- Export -----------------------------------------------------------------------------------------

TEST_F(LfMemoryFileTest, ExportedElementsAreTheMetersImages) {
    ExportPlans();
    // With --noout, xmllint only parses the file; exit code 0 means it is well-formed XML.
    ASSERT_EQ(std::system(("xmllint --noout " + m_path).c_str()), 0);

    const Element tv = ElementAt(m_path, 0);
    EXPECT_EQ(tv.content, Golden("ch_plan_b_tv.hex"));
    // The name field is eight bytes: the text, its terminating zero, then spaces up to the end.
    EXPECT_EQ(SimBytes(tv.content.begin() + 4, tv.content.begin() + 12), LfHex("54 56 00 20 20 20 20 20"));
    const Element hallo = ElementAt(m_path, 1);
    EXPECT_EQ(hallo.content, Golden("ch_plan_new_b_17.hex"));

    const Element plan = ElementAt(m_path, 2);
    // A 40-byte header and three programmes of 32 bytes: 40 + 96 = 136.
    ASSERT_EQ(plan.content.size(), 136u);
    // Type 2, number 4, then the length, low byte first: 78 hex is 120, the 136 bytes of the image
    // less its first 16.
    EXPECT_EQ(SimBytes(plan.content.begin(), plan.content.begin() + 4), LfHex("02 04 78 00"));
    EXPECT_EQ(plan.content[12], 1) << "the read-only byte";
    // Model 63 keeps the LNB byte at 16 and the name at 20 to 27.
    const BYTE lnb[] = {0x25, 0x63, 0x45};
    // Going from entry to image, bit 7 comes out clear and bit 5 takes its value: C3 becomes 63
    // and A5 becomes 25, while 45, with bit 7 clear, stays as it was.
    for (size_t k = 0; k < 3; ++k) {
        const BYTE* entry = &plan.content[40 + 32 * k];
        EXPECT_EQ(entry[16], lnb[k]) << k;
        EXPECT_EQ(SimBytes(entry + 20, entry + 23), LfText("N0" + std::to_string(k))) << k;
    }

    const Element oem = ElementAt(m_path, 3);
    ASSERT_EQ(oem.content.size(), 56u);
    EXPECT_EQ(SimBytes(oem.content.begin(), oem.content.begin() + 16),
              LfHex("12 00 28 00 4F 45 4D 53 45 54 55 50 01 00 00 37"));
    const Element reference = ElementAt(m_path, 4);
    // The length field is 1, and that one byte after the 16-byte head is the reference, 7.
    EXPECT_EQ(reference.content, LfHex("10 00 01 00 53 74 61 74 6F 52 65 66 01 00 00 37 07"));
    EXPECT_EQ(XPath("string(/memfile/content/datFile[5]/@name)", m_path), "StatoRef");

    const size_t sizes[] = {1040, 1010, 136, 56, 17};
    for (size_t i = 0; i < 5; ++i) {
        const Element e = ElementAt(m_path, i);
        EXPECT_EQ(e.content.size(), sizes[i]) << i;
        EXPECT_EQ(e.size, std::to_string(sizes[i])) << i;
        // The type and number attributes repeat the first two bytes of the image.
        EXPECT_EQ(e.type, std::to_string(e.content[0])) << i;
        EXPECT_EQ(e.number, std::to_string(e.content[1])) << i;
    }
    // The images are built from the arguments alone, so no frame may have gone to the simulated
    // meter.
    EXPECT_TRUE(m_bench->sim.Log().Frames().empty());
}

// The same three entries as for model 63, but the LNB byte and the name lie two bytes earlier, at
// 14 and 18, and the last two bytes of the 32 stay zero.
TEST_F(LfMemoryFileTest, FirstGenerationProgrammesKeepTheLnbAt14) {
    Start(43);
    std::vector<BYTE> programmes = ThreeProgrammes();
    std::array<BYTE, 23> block = ListBlock("MEMPLAN", 3);
    m_path = Export("first.mem2", [&] {
        EXPECT_TRUE(Meter().SaveCustomPlanDatEx(4, programmes.data(), 3, "MEMPLAN", block.data(), 0));
    });
    const Element plan = ElementAt(m_path, 0);
    ASSERT_EQ(plan.content.size(), 136u);
    for (size_t k = 0; k < 3; ++k) {
        const BYTE* entry = &plan.content[40 + 32 * k];
        EXPECT_EQ(entry[14], k == 0 ? 0x25 : k == 1 ? 0x63 : 0x45) << k;
        EXPECT_EQ(SimBytes(entry + 18, entry + 21), LfText("N0" + std::to_string(k))) << k;
        EXPECT_EQ(SimBytes(entry + 30, entry + 32), LfHex("00 00")) << k;
    }
}

// The first call says 18 channels where its block says 17. The second says 201 programmes, which
// is over the limit of 200 and also differs from the 3 in its block. The array holds only three,
// so the refusal has to come before any entry is read.
TEST_F(LfMemoryFileTest, CountsThatDisagreeWithTheHeaderAreRefused) {
    std::vector<BYTE> fresh = NewEntries();
    std::array<BYTE, 22> freshBlock = ChannelBlock("HALLO", 17);
    std::vector<BYTE> programmes = ThreeProgrammes();
    std::array<BYTE, 23> listBlock = ListBlock("MEMPLAN", 3);
    m_path = Export("refused.mem2", [&] {
        EXPECT_FALSE(Meter().SaveTerStdNewPlanDat(2, fresh.data(), "HALLO", 18, freshBlock.data()));
        EXPECT_FALSE(Meter().SaveCustomPlanDatEx(4, programmes.data(), 201, "MEMPLAN", listBlock.data(), 0));
    });
    // A refused call leaves nothing in the file, not even an element that was started.
    EXPECT_EQ(XPath("count(/memfile/content/datFile)", m_path), "0");
}

// ---- Import -----------------------------------------------------------------------------------------

TEST_F(LfMemoryFileTest, ImportGivesBackTheExportedDocument) {
    ExportPlans();
    // The folder differs from the one exported to and has a space in its name; the document's
    // title must still be the bare file name.
    const std::string folder = m_bench->profile.Folder().File("any folder");
    std::filesystem::create_directories(folder);
    const std::string moved = folder + "/plans.mem2";
    std::filesystem::rename(m_path, moved);
    m_path = moved;
    // Values that an import has to replace. The serial number and version must read 0 afterwards,
    // and with the read-only byte at 0 here, the 1 found on the plan can only come from the file.
    Meter().m_dwSerialNumber = 99;
    Meter().m_byVersionMajor = 4;
    Meter().m_byReadOnly = 0;

    EXPECT_TRUE(Import(kPlansDirectory));

    EXPECT_TRUE(m_boxes->Texts().empty());
    EXPECT_TRUE(m_bench->sim.Log().Frames().empty());
    EXPECT_EQ(m_doc->GetTitle(), CString("plans.mem2"));
    EXPECT_EQ(m_doc->m_dwSerialNumber, 0u);
    EXPECT_EQ(m_doc->m_byFirmwareMajor, 0);
    EXPECT_EQ(m_doc->m_byFirmwareMinor, 0);
    EXPECT_EQ(Meter().m_dwSerialNumber, 0u);
    EXPECT_EQ(m_bench->app.m_nSerialNumber, 0u);
    EXPECT_EQ(m_doc->m_nModelCode, 63);
    EXPECT_EQ(Names(&m_doc->m_Root), (std::vector<CString>{"Ch.Plan", "Mem. Plan", "OEM File"}));

    CPlan_Memory* plans = Folder("Instrument Files\\Ch.Plan");
    // Plan 2 comes before plan 3 although the file holds them the other way round, because the
    // reader goes through the indexes in ascending order.
    EXPECT_EQ(Names(plans), (std::vector<CString>{"HALLO", "TV"}));
    auto* hallo = dynamic_cast<CChannel_ter_std_new*>(plans->GetAt(0));
    auto* tv = dynamic_cast<CChannel_ter_std*>(plans->GetAt(1));
    ASSERT_TRUE(hallo && tv);
    EXPECT_EQ(hallo->GetPropriety()->GetText(), CString("Broadcast 1"));
    // The file number is the record's place in that ascending order: plan 3 is second and so gets
    // 1.
    EXPECT_EQ(tv->GetPropriety()->GetFileNumber(), 1);
    EXPECT_EQ(hallo->GetCount(), 17);
    const std::vector<BYTE> old = OldEntries();
    for (WORD i : {0, 4}) {
        std::array<BYTE, 16> entry{};
        ASSERT_TRUE(tv->GetRecord(i, entry.data()));
        EXPECT_EQ(SimBytes(entry.begin(), entry.begin() + 3), SimBytes(&old[16 * i], &old[16 * i] + 3)) << i;
        EXPECT_EQ(SimBytes(entry.begin() + 4, entry.begin() + 6), SimBytes(&old[16 * i + 4], &old[16 * i] + 6)) << i;
    }
    const std::vector<BYTE> fresh = NewEntries();
    std::array<BYTE, 20> channel{};
    // Record 16 is the last of the 17 channels.
    ASSERT_TRUE(hallo->GetRecord(16, channel.data()));
    EXPECT_EQ(SimBytes(channel.begin() + 8, channel.begin() + 18), SimBytes(&fresh[20 * 16 + 8], &fresh[20 * 16 + 18]));

    auto* plan = dynamic_cast<CChannel_Custom_ZV38*>(Folder("Instrument Files\\Mem. Plan")->GetAt(0));
    ASSERT_NE(plan, nullptr);
    EXPECT_EQ(plan->GetName(), CString("MEMPLAN"));
    EXPECT_EQ(plan->GetCount(), 3);
    EXPECT_EQ(plan->GetReadOnly(), 1);
    EXPECT_EQ(plan->GetReferencePath(), CString("Instrument Files\\Ch.Plan"));
    std::array<BYTE, 40> programme{};
    ASSERT_TRUE(plan->GetRecord(1, programme.data()));
    // The name is back at 24 in the 40-byte record, although model 63's image keeps it at 20.
    EXPECT_EQ(SimBytes(programme.begin() + 24, programme.begin() + 27), LfText("N01"));

    auto* oem = dynamic_cast<CChannel_Oem_ZV38*>(Folder("Instrument Files\\OEM File")->GetAt(0));
    ASSERT_NE(oem, nullptr);
    EXPECT_EQ(oem->GetName(), CString("OEMSETUP"));
    // The block's fields the file carries (bytes 18, 19, 35, 38 and 39 it does not).
    const std::array<BYTE, 40> block = OemBlock();
    EXPECT_EQ(SimBytes(oem->GetBlock().begin(), oem->GetBlock().begin() + 18), SimBytes(block.begin(), block.begin() + 18));
    EXPECT_EQ(SimBytes(oem->GetBlock().begin() + 20, oem->GetBlock().begin() + 35),
              SimBytes(block.begin() + 20, block.begin() + 35));
    EXPECT_EQ(oem->GetReference(), 7);
    // The list keeps the order received, 3 then 2. Sorting it in place would lose the places by
    // which elements are looked up.
    EXPECT_EQ(Meter().m_lists[Zv38::kListKind1].vec(), LfHex("03 02"));
    // The readers' header and body reads take whatever image is held, so one left behind could be
    // taken for the next element's.
    EXPECT_FALSE(Meter().m_block1.IsHeld());
}

// A bare ampersand or less-than sign would make the XML malformed, and a bare quote could end an
// attribute. The name has six characters, so it fits the eight-byte field whole.
TEST_F(LfMemoryFileTest, NameWithXmlCharactersGoesThereAndBack) {
    ExportPlans("a\"b&<c");
    ASSERT_EQ(std::system(("xmllint --noout " + m_path).c_str()), 0);
    EXPECT_TRUE(Import(kPlansDirectory));
    EXPECT_EQ(Names(Folder("Instrument Files\\Ch.Plan")), (std::vector<CString>{"HALLO", "a\"b&<c"}));
}

TEST_F(LfMemoryFileTest, A150SlotPlanGoesThereAndBackAt790Bytes) {
    Start(64);
    // One entry more than the 150 slots of model 64. The image must leave it out: 40 + 150 x 3
    // label bytes + 150 x 2 more = 790.
    std::vector<BYTE> old = OldEntries(151);
    std::array<BYTE, 22> block = ChannelBlock("SAT150", 150);
    m_path = Export("short.mem2", [&] { EXPECT_TRUE(Meter().SaveTerStdPlanDat(0, old.data(), "SAT150", block.data())); });
    const Element plan = ElementAt(m_path, 0);
    ASSERT_EQ(plan.content.size(), 790u);
    // Low byte first this is 306 hex, or 774, which is 790 less the first 16 bytes.
    EXPECT_EQ(SimBytes(plan.content.begin() + 2, plan.content.begin() + 4), LfHex("06 03"));

    // The result is not checked, since a file without OEM elements makes the import fail anyway.
    Import(LfHex("01 00"));
    auto* imported = dynamic_cast<CChannel_ter_std*>(Folder("Instrument Files\\Ch.Plan")->GetAt(0));
    ASSERT_NE(imported, nullptr);
    for (WORD i : {0, 149}) {
        std::array<BYTE, 16> entry{};
        ASSERT_TRUE(imported->GetRecord(i, entry.data()));
        EXPECT_EQ(SimBytes(entry.begin() + 4, entry.begin() + 6), SimBytes(&old[16 * i + 4], &old[16 * i + 6])) << i;
    }
}

TEST_F(LfMemoryFileTest, ElementsAreFoundByTheirPlaceInTheFile) {
    std::vector<BYTE> old = OldEntries();
    std::array<BYTE, 22> seven = ChannelBlock("SEVEN", 0);
    std::array<BYTE, 22> three = ChannelBlock("THREE", 0);
    m_path = Export("order.mem2", [&] {
        Meter().SaveTerStdPlanDat(7, old.data(), "SEVEN", seven.data());
        Meter().SaveTerStdPlanDat(3, old.data(), "THREE", three.data());
    });

    // Sorted, this gives index 3 with place 1 and index 7 with place 0, so the first record is
    // read from the file's second element.
    Import(LfHex("01 07 01 03"));

    CPlan_Memory* plans = Folder("Instrument Files\\Ch.Plan");
    EXPECT_EQ(Names(plans), (std::vector<CString>{"THREE", "SEVEN"}));
    auto* first = dynamic_cast<CChannel_ter_std*>(plans->GetAt(0));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetPropriety()->GetFileNumber(), 0);
    EXPECT_EQ(first->GetPropriety()->GetText(), CString("Broadcast 1"));
    EXPECT_EQ(Meter().m_lists[Zv38::kListKind1].vec(), LfHex("07 03"));
    EXPECT_EQ(m_boxes->Texts(), std::vector<CString>{kUploadError}) << "no OEM elements";

    // A list that names 3 first where the file's first element is 7.
    m_boxes.reset();
    // The old handler is taken down above before this one is set up, and the new one starts
    // without texts, so only the second import is counted below.
    m_boxes = std::make_unique<CScriptedMessageBox>();
    // Index 3 now has place 0, where the file holds plan 7. The lookup fails and the channel plan
    // reader stops there, so plan 7 gets no record either.
    Import(LfHex("01 03 01 07"));
    EXPECT_TRUE(Names(Folder("Instrument Files\\Ch.Plan")).empty());
    // One box from the channel plans and one from the missing OEM elements. The memory plan list
    // is empty, so that reader has nothing to fail on.
    EXPECT_EQ(m_boxes->Texts(), (std::vector<CString>{kUploadError, kUploadError}));
    EXPECT_NE(Folder("Instrument Files\\OEM File"), nullptr) << "the memory plans and the OEM file still read";
}

TEST_F(LfMemoryFileTest, MissingMemoryPlanIsLinkedUnreadAndReported) {
    ExportPlans();
    // Memory plans 4, 5 and 120 (78 hex), of which the file holds only 4. Plan 5 still gets an
    // empty record, named by its index plus one, and ends the reader with a single box.
    Import(LfHex("02 04 02 05 02 78 12 00 10 00"));
    CPlan_Memory* plans = Folder("Instrument Files\\Mem. Plan");
    EXPECT_EQ(Names(plans), (std::vector<CString>{"MEMPLAN", "Mem. Plan 6"}));
    auto* missing = dynamic_cast<CChannel_Custom_ZV38*>(plans->GetAt(1));
    ASSERT_NE(missing, nullptr);
    EXPECT_EQ(missing->GetCount(), 0);
    EXPECT_EQ(missing->GetReferencePath(), CString("Instrument Files\\Ch.Plan"));
    EXPECT_EQ(m_boxes->Texts(), std::vector<CString>{kUploadError});
}

TEST_F(LfMemoryFileTest, MemoryPlan120IsSkippedWithoutAGeneration) {
    ExportPlans();
    // Without a running plan database, an index of 100 or more is passed over before its element
    // is looked up. That plan 120 is not in the file is therefore no failure.
    EXPECT_TRUE(Import(LfHex("02 04 02 78 12 00 10 00")));
    EXPECT_EQ(Names(Folder("Instrument Files\\Mem. Plan")), std::vector<CString>{"MEMPLAN"});
    EXPECT_TRUE(m_boxes->Texts().empty());
}

TEST_F(LfMemoryFileTest, WithoutOemElementsTheRecordStandsEmptyAndTheImportFails) {
    std::vector<BYTE> old = OldEntries();
    std::array<BYTE, 22> block = ChannelBlock("TV", 5);
    m_path = Export("no_oem.mem2", [&] { Meter().SaveTerStdPlanDat(3, old.data(), "TV", block.data()); });
    EXPECT_FALSE(Import(LfHex("01 03")));
    EXPECT_EQ(m_boxes->Texts(), std::vector<CString>{kUploadError});
    CPlan_Memory* oem = Folder("Instrument Files\\OEM File");
    EXPECT_EQ(Names(oem), std::vector<CString>{"OEM File 1"});
    // The reader makes its record even when the fetch fails, with a capacity of 2 and its name
    // taken from the propriety's text. The OEM file and the reference are both missing, yet one
    // reader handles them and leaves one box.
    EXPECT_EQ(dynamic_cast<CProgram*>(oem->GetAt(0))->GetPropriety()->GetCapacity(), 2);
}

TEST_F(LfMemoryFileTest, ElementShorterThanItsLayoutFailsItsReader) {
    // A channel plan cut inside its labels, and a memory plan that claims three programmes and
    // carries one: nothing is read past either.
    SimBytes plan = Golden("ch_plan_b_tv.hex");
    // Only the vector gets shorter; the length field inside the image keeps its old value and
    // claims more than is there.
    plan.resize(600);
    std::vector<BYTE> programmes = ThreeProgrammes();
    std::array<BYTE, 23> block = ListBlock("MEMPLAN", 3);
    // This first export serves only to get a genuine memory plan image, which is read back and cut
    // before the same file name is written again.
    m_path = Export("short.mem2", [&] {
        GetMem2Writer()->WriteDatFileStart(plan.data(), static_cast<WORD>(plan.size()));
        GetMem2Writer()->WriteDatFileContent(plan.data(), static_cast<WORD>(plan.size()));
        Meter().SaveCustomPlanDatEx(4, programmes.data(), 3, "MEMPLAN", block.data(), 0);
    });
    SimBytes cut = ElementAt(m_path, 1).content;
    // Keeps the header and the first programme, 72 bytes, while the header goes on claiming three.
    cut.resize(40 + 32);
    m_path = Export("short.mem2", [&] {
        GetMem2Writer()->WriteDatFileStart(plan.data(), static_cast<WORD>(plan.size()));
        GetMem2Writer()->WriteDatFileContent(plan.data(), static_cast<WORD>(plan.size()));
        GetMem2Writer()->WriteDatFileStart(cut.data(), static_cast<WORD>(cut.size()));
        GetMem2Writer()->WriteDatFileContent(cut.data(), static_cast<WORD>(cut.size()));
    });

    Import(LfHex("01 03 02 04"));

    EXPECT_TRUE(Names(Folder("Instrument Files\\Ch.Plan")).empty());
    CPlan_Memory* plans = Folder("Instrument Files\\Mem. Plan");
    // Unlike the channel plan, which gets no record when its reading fails, the memory plan stays
    // linked under the name from its header.
    ASSERT_EQ(Names(plans), std::vector<CString>{"MEMPLAN"});
    // One box each from the channel plans, the memory plans and the OEM file, which this file does
    // not hold.
    EXPECT_EQ(m_boxes->Texts(), (std::vector<CString>{kUploadError, kUploadError, kUploadError}));
    // The image must be released after a failed read as well.
    EXPECT_FALSE(Meter().m_block1.IsHeld());
}

TEST_F(LfMemoryFileTest, MemoryPlansNeedAFamilyModel) {
    ExportPlans();
    // Set after the export, which takes its slot count from the current model. Only the
    // application's code changes: the channel plan reader asks the instrument and still succeeds,
    // so the one box comes from the memory plans.
    m_bench->app.m_nModelCode = 18;
    Import(kPlansDirectory);
    EXPECT_TRUE(Names(Folder("Instrument Files\\Mem. Plan")).empty());
    EXPECT_EQ(m_boxes->Texts(), std::vector<CString>{kUploadError});
}

}  // namespace
