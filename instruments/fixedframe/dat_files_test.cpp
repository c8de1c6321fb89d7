// ".mem2" export and import: the plan images of the three savers byte for byte (hex fixtures
// computed by hand), a file that other XML tools read, the whole memory of the simulated meter
// exported and imported into records that export the same images again, the elements taken by
// their place in the imported list, and the failures of the import's list readers.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "channels/broadcast/channel_ter_std.h"
#include "channels/custom/channel_custom_k7.h"
#include "channels/custom/custom_plan.h"
#include "instruments/fixedframe/test_support.h"
#include "plan/directory.h"
#include "plan/mem2_writer.h"
#include "plan/memory_doc.h"
#include "plan/propriety.h"
#include "testing/command_output.h"

namespace {

using namespace fftest;

// XPath values of the k-th data-file element (from 1), read by xmllint; its content decoded by
// base64.
std::string DatFilesAttribute(const std::string& path, int k, const char* name) {
    // The XPath sits in single quotes for the shell, while the path is unquoted, so a path passed
    // here must hold no spaces or shell characters. XPath's string() gives an empty string when
    // the element or attribute does not exist, so a wrong k shows up as a failed comparison and
    // not as an error.
    std::string value =
        CommandOutput("xmllint --xpath 'string(/memfile/content/datFile[" + std::to_string(k) + "]/@" + name + ")' " + path);
    // The trailing newline comes from the tool's output and is not part of the attribute.
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}
SimBytes DatFilesContent(const std::string& path, int k) {
    // The base64 is decoded by a command outside the program, so the writer's encoding is checked
    // against an independent decoder.
    const std::string decoded = CommandOutput("xmllint --xpath 'string(/memfile/content/datFile[" + std::to_string(k) +
                                    "]/binaryContent)' " + path + " | base64 -d");
    return SimBytes(decoded.begin(), decoded.end());
}
int ElementCount(const std::string& path) {
    // If xmllint prints nothing, atoi gives 0, so an unreadable file counts as one without
    // elements.
    return std::atoi(CommandOutput("xmllint --xpath 'count(/memfile/content/datFile)' " + path).c_str());
}

// Looks the folder up by its path below the root, with a backslash between the levels, and returns
// null if it is not there. The tree keeps ownership of the result.
CPlan_Memory* DatFilesFolder(CPlan_Memory& root, const char* name) {
    CPlan_Memory* found = nullptr;
    return root.FindChild(CString("Instrument Files\\") + name, found) ? found : nullptr;
}

std::unique_ptr<CMemoryDoc> NewDocument() {
    auto doc = std::make_unique<CMemoryDoc>();
    // The unique_ptr owns the document, so the document must not also delete itself as an MFC
    // document otherwise may.
    doc->m_bAutoDelete = FALSE;
    return doc;
}

// A standard plan image as a meter of `slots` slots stores it: classic, or new format with n
// blocks. Slot i is labelled from `tag` so that no two slots are alike.
SimBytes StdImage(BYTE number, const char* name, bool newFormat, BYTE n, char tag, size_t slots = 200) {
    // The common part is a 40-byte head and three label bytes per slot; each block of the new
    // format adds ten bytes. A classic image of 200 slots has 40 + 5 * 200 = 1040 bytes.
    SimBytes image(40 + 5 * slots + (newFormat ? 10 * n : 0), 0);
    image[0] = 1;
    image[1] = number;
    // The length field leaves out the first 16 bytes and is stored low byte first. For 1040 bytes
    // it is 1024, so byte 2 is 0x00 and byte 3 is 0x04.
    const size_t counted = image.size() - 16;
    image[2] = static_cast<BYTE>(counted);
    image[3] = static_cast<BYTE>(counted >> 8);
    // The name field is eight bytes at offset 4. Longer names are cut, and shorter ones stay
    // padded with the zeros the image was created with.
    std::memcpy(image.data() + 4, name, std::min<size_t>(8, std::strlen(name)));
    image[15] = 0x37;
    // This byte tells the two formats apart here: it holds the block count in the new format and
    // zero in the classic one.
    image[33] = newFormat ? n : 0;
    // Per-slot data begins after the labels, at 640 for 200 slots and at 490 for 150.
    const size_t sectionAt = 40 + 3 * slots;
    for (size_t i = 0; i < slots; ++i) {
        // The tag is followed by the slot's tens as a letter and its units as a digit. With tag
        // 'C', slot 0 is "CA0" and slot 199 is "CT9".
        image[40 + 3 * i] = static_cast<BYTE>(tag);
        image[41 + 3 * i] = static_cast<BYTE>('A' + i / 10);
        image[42 + 3 * i] = static_cast<BYTE>('0' + i % 10);
        // The new format takes one byte per slot, with the top bit set. The classic one takes two,
        // the index and three times the index cut to a byte: slot 199 gives 199 and 597 - 512 =
        // 85.
        if (newFormat)
            image[sectionAt + i] = static_cast<BYTE>(0x80 | (i % 3));
        else
            image[sectionAt + 2 * i] = static_cast<BYTE>(i), image[sectionAt + 1 + 2 * i] = static_cast<BYTE>(3 * i);
    }
    // The format test is part of the loop condition, so a classic image gets no blocks whatever n
    // is.
    for (size_t i = 0; newFormat && i < n; ++i) {
        BYTE* block = image.data() + sectionAt + slots + 10 * i;
        const DWORD first = 474000000u + 8000000u * static_cast<DWORD>(i);
        // The frequency goes in high byte first, unlike in Entry below. Block 0 holds 474000000,
        // which is 1C 40 AA 80.
        for (int b = 0; b < 4; ++b) block[b] = static_cast<BYTE>(first >> (24 - 8 * b));
        block[7] = static_cast<BYTE>(i + 1);
        block[8] = static_cast<BYTE>(i % 5);
        block[9] = static_cast<BYTE>(0x20 + i);
    }
    return image;
}

// A memory-plan entry of the simulator: code, label, frequency, oscillator, parameter,
// polarisation, sat-finder flag and name in their wire places.
SimBytes Entry(BYTE code, const char* label, DWORD frequency, BYTE polarisation, const char* name) {
    // Entries are 32 bytes, and places not written below stay zero.
    SimBytes entry(32, 0);
    entry[0] = code;
    // Three bytes are copied without a terminator, so the label must have at least three
    // characters.
    std::memcpy(entry.data() + 4, label, 3);
    for (int b = 0; b < 4; ++b) entry[8 + b] = static_cast<BYTE>(frequency >> (8 * b));
    // Bytes 12 and 13 are the oscillator, low byte first: 0x2616 is 9750.
    entry[12] = 0x16;
    entry[13] = 0x26;
    entry[16] = 0x03;
    entry[20] = polarisation;
    entry[21] = 1;
    std::memcpy(entry.data() + 22, name, std::min<size_t>(8, std::strlen(name)));
    return entry;
}

// Gives each test a bench with a simulated meter on USB and a temporary folder of its own, plus
// helpers that write a file through the shared writer and import it again.
class DatFileTest : public ::testing::Test {
protected:
    explicit DatFileTest(int model = 30) : m_bench(Link::Usb, AutomaticModel(model)) {
        std::string pattern = "/tmp/kavlo_datfiles_XXXXXX";
        // mkdtemp replaces the X's in the string itself, so the template has to be a writable
        // buffer. The folder is set only if the directory was created.
        if (::mkdtemp(pattern.data())) m_folder = pattern;
    }
    ~DatFileTest() override {
        std::error_code error;
        // The overload with an error code is used so that a failed clean-up does not throw out of
        // the destructor.
        std::filesystem::remove_all(m_folder, error);
    }
    std::string Path(const char* name) const { return (m_folder / name).string(); }

    // A whole export: header, what `write` hands over, footer.
    static void Export(const std::string& path, const std::function<void()>& write) {
        CMem2Writer* writer = GetMem2Writer();
        // A failed ASSERT returns from this function only. The calling test carries on, and its
        // own checks on the file then fail too.
        ASSERT_TRUE(writer->Open(path.c_str()));
        writer->WriteHeader();
        // The callback gets no writer; it reaches the open one through GetMem2Writer() or the
        // records' own export. It must therefore run between header and footer, while the file is
        // open.
        write();
        writer->WriteFooter();
        writer->Close();
    }
    static void ExportImages(const std::string& path, const std::vector<SimBytes>& images) {
        Export(path, [&] {
            for (const SimBytes& image : images) {
                // Each image makes one element, its start first and then its content. The length
                // is passed as a WORD, so an image must stay below 65536 bytes.
                GetMem2Writer()->WriteDatFileStart(image.data(), static_cast<WORD>(image.size()));
                GetMem2Writer()->WriteDatFileContent(image.data(), static_cast<WORD>(image.size()));
            }
        });
    }
    // Every record of the folders, in tree order, through its own export.
    static void ExportRecords(const std::string& path, CMemoryDoc& doc) {
        Export(path, [&] {
            // Standard plans are written before memory plans. The round trip relies on this when
            // it expects elements 1 and 2 to be standard and 3 and 4 to be memory plans.
            for (const char* name : {"Ch.Plan", "Mem. Plan"})
                for (CProgram* record : Records(DatFilesFolder(doc.m_Root, name))) EXPECT_EQ(record->ExportToMemFile(), TRUE);
        });
    }

    // The import of the file with the directory the import command would have collected.
    int Import(const std::string& path, const SimBytes& pairs, CMemoryDoc& doc) {
        // The import takes both the file to read and the document title from this application
        // field, so it must be set before the run.
        m_bench.App().m_strMemoryFileName = path.c_str();
        // The answer is a run of byte pairs, type and then number: 01 is a standard plan and 02 a
        // memory plan, so "02 05" lists memory plan 5.
        m_bench.X7().m_directoryAnswer.vec() = pairs;
        return m_bench.Run([&] { return m_bench.X7().ReadInstrumentFilesForImport(0, &doc); });
    }

    FfBench m_bench;
    std::filesystem::path m_folder;
};

TEST_F(DatFileTest, TheThreeImagesGoOutByteForByteInAWellFormedFile) {
    // The buffers start as 0xEE, so record bytes that are not set below are recognisable if a
    // saver copies them into an image.
    std::vector<BYTE> classic(200 * 16, 0xEE);
    std::vector<BYTE> newFormat(200 * 20, 0xEE);
    for (int i = 0; i < 200; ++i) {
        BYTE* c = classic.data() + 16 * i;
        c[0] = static_cast<BYTE>('A' + i % 26), c[1] = static_cast<BYTE>('0' + i % 10), c[2] = 'x';
        // This value is stored high byte first: slot 199 gives 100 + 7 * 199 = 1493, which is 05
        // D5. The frequencies of the new format below are stored low byte first.
        c[4] = static_cast<BYTE>((100 + 7 * i) >> 8), c[5] = static_cast<BYTE>(100 + 7 * i);
        BYTE* n = newFormat.data() + 20 * i;
        n[0] = static_cast<BYTE>(0x80 | (i % 4));
        n[1] = 'N', n[2] = static_cast<BYTE>('a' + i % 26), n[3] = static_cast<BYTE>('0' + i % 10);
        const DWORD first = 474000000u + 8000000u * static_cast<DWORD>(i);
        const DWORD second = static_cast<DWORD>(i) * 1000u + 5u;
        for (int b = 0; b < 4; ++b) n[8 + b] = static_cast<BYTE>(first >> (8 * b));
        for (int b = 0; b < 4; ++b) n[12 + b] = static_cast<BYTE>(second >> (8 * b));
        n[16] = static_cast<BYTE>(i), n[17] = static_cast<BYTE>(0x10 + i);
    }
    BYTE classicHeader[22];
    BYTE newHeader[22];
    // Rising values from two different starts show from which header, and from which place in it,
    // a byte in the image came.
    for (int k = 0; k < 22; ++k) classicHeader[k] = static_cast<BYTE>(0x40 + k), newHeader[k] = static_cast<BYTE>(0x60 + k);
    // The count decides the size: 40 + 200 * 4 + 17 * 10 = 1010 bytes. Using the 20 records passed
    // in would give 1040.
    newHeader[17] = 17;
    std::vector<BYTE> programmes(3 * 28, 0xEE);
    for (int i = 0; i < 3; ++i) {
        BYTE* p = programmes.data() + 28 * i;
        p[0] = static_cast<BYTE>(10 + i);
        p[1] = 'K', p[2] = static_cast<BYTE>('0' + i), p[3] = 'Z', p[4] = 0;
        const DWORD frequency = 11000000u + 12345u * static_cast<DWORD>(i);
        for (int b = 0; b < 4; ++b) p[8 + b] = static_cast<BYTE>(frequency >> (8 * b));
        p[12] = static_cast<BYTE>(9750 + i), p[13] = static_cast<BYTE>((9750 + i) >> 8);
        p[14] = static_cast<BYTE>(0x12 + i), p[15] = static_cast<BYTE>(0x80 | i);
        // The middle programme gets a value outside the pattern, which the last check of the test
        // looks for in the image.
        p[16] = i == 1 ? 0xA5 : static_cast<BYTE>(0x20 + i);
        p[17] = static_cast<BYTE>(i & 1);
        // The name fills its eight bytes completely, for example "PROG1ABC", and the zero at 26
        // ends it.
        std::memcpy(p + 18, ("PROG" + std::to_string(i) + "ABC").c_str(), 8);
        p[26] = 0;
    }
    // The name contains characters that XML must escape. It is also the name expected on the
    // element, so the name argument of SaveCustomPlanDat has no effect there.
    BYTE memoryHeader[23] = {'M', 'E', 'M', '<', '&', '>', '"', 'x'};
    memoryHeader[17] = 0x99;
    memoryHeader[18] = 3;
    for (int k = 0; k < 4; ++k) memoryHeader[19 + k] = static_cast<BYTE>(0x31 + k);

    const std::string path = Path("images.mem2");
    CInstrument_X_7& x7 = m_bench.X7();
    Export(path, [&] {
        EXPECT_EQ(x7.SaveTerStdPlanDat(3, classic.data(), "a\"b&<c", classicHeader), TRUE);
        // 20 records handed over; the header's count of 17 decides the image.
        EXPECT_EQ(x7.SaveTerStdNewPlanDat(5, newFormat.data(), CString("Se\xF1" "alTV9X"), 20, newHeader), TRUE);
        x7.SetReadOnlyFlag(1);
        EXPECT_EQ(x7.SaveCustomPlanDat(7, programmes.data(), 3, "not used", memoryHeader, 0), TRUE);
    });

    // Later checks query the file with xmllint, so the test stops here if the file is not well
    // formed.
    ASSERT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    ASSERT_EQ(ElementCount(path), 3);
    // Each size is its length field plus 16, as in 1022 + 16 = 1038. The nine-character name of
    // the second plan is cut to eight, and its \xF1 becomes the UTF-8 pair C3 B1.
    const struct {
        const char* fixture;
        const char* type;
        const char* number;
        const char* name;
        const char* size;
        WORD lengthField;
    } expected[] = {
        {"dat_classic_plan.hex", "1", "3", "a\"b&<c", "1038", 1022},
        {"dat_new_plan.hex", "1", "5", "Se\xC3\xB1" "alTV9", "1010", 994},
        {"dat_memory_plan.hex", "2", "7", "MEM<&>\"x", "136", 120},
    };
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(expected[k].fixture);
        const SimBytes content = DatFilesContent(path, k + 1);
        EXPECT_EQ(SimHex(content), SimHex(Fixture(expected[k].fixture)));
        ASSERT_GE(content.size(), 4u);
        EXPECT_EQ(content[2] | content[3] << 8, expected[k].lengthField);
        EXPECT_EQ(DatFilesAttribute(path, k + 1, "type"), expected[k].type);
        EXPECT_EQ(DatFilesAttribute(path, k + 1, "number"), expected[k].number);
        EXPECT_EQ(DatFilesAttribute(path, k + 1, "name"), expected[k].name);
        EXPECT_EQ(DatFilesAttribute(path, k + 1, "size"), expected[k].size);
    }
    // Programme 1 starts after the 40-byte head and one 32-byte entry, and its polarisation is at
    // offset 20 within the entry.
    EXPECT_EQ(DatFilesContent(path, 3)[40 + 32 + 20], 0xA5) << "the polarisation as recorded";
}

// The simulated K-7 meter's plans read, exported, imported: the records are those read, and
// export the same images again. The data-file images hold 200 slots also for a meter of 150.
class DatRoundTripTest : public DatFileTest, public ::testing::WithParamInterface<int> {
protected:
    DatRoundTripTest() : DatFileTest(GetParam()) {}
};

TEST_P(DatRoundTripTest, ExportThenImportGivesTheRecordsRead) {
    const int model = GetParam();
    // Only the simulated meter's images depend on the slot count; the exported ones hold 200 slots
    // for both models.
    const size_t slots = model == 30 ? 200 : 150;
    CSimFixedFrame& sim = m_bench.Sim();
    sim.Items().Put({1, 0}, StdImage(0, "CLASSIC", false, 0, 'C', slots));
    sim.Items().Put({1, 1}, StdImage(1, "a\"b&<c", true, 17, 'N', slots));
    sim.Items().Put({2, 0}, FfPlanImage(2, 0, "MEM\xE9", 0,
                                        {Entry(3, "E21", 474000000, 0x00, "ONE"), Entry(3, "E22", 482000000, 0xA5, "TWO"),
                                         Entry(3, "E23", 490000000, 0x40, "THREE")}));
    sim.Items().Put({2, 5}, FfPlanImage(2, 5, "LOCKED", 1, {Entry(4, "S01", 11000000, 0x20, "SAT")}));
    m_bench.App().m_bConnected = 1;
    auto read = NewDocument();
    ASSERT_EQ(m_bench.Run([&] { return m_bench.X7().ReadInstrumentFiles(0, read.get()); }), TRUE)
        << ::testing::PrintToString(m_bench.Messages());
    ASSERT_EQ(Described(DatFilesFolder(read->m_Root, "Ch.Plan")).size(), 2u);
    ASSERT_EQ(Described(DatFilesFolder(read->m_Root, "Mem. Plan")).size(), 2u);
    const std::string exported = Path("meter.mem2");
    ExportRecords(exported, *read);
    ASSERT_EQ(std::system(("xmllint --noout " + exported).c_str()), 0);
    ASSERT_EQ(ElementCount(exported), 4);
    // Frames are counted after the read, so any traffic the import caused would raise the number.
    const size_t framesBefore = sim.Log().Frames().size();
    // This serial number, and the document's serial and firmware set below, are non-zero on
    // purpose: the zeros checked after the import then prove a reset.
    m_bench.App().m_nSerialNumber = 1234;

    auto imported = NewDocument();
    imported->SetSerialNumber(77);
    imported->SetFirmwareMajor(4);
    // FALSE does not mean that the plans failed to load: the checks below find all four records
    // and no message.
    EXPECT_EQ(Import(exported, Hex("01 00 01 01 02 00 02 05"), *imported), FALSE) << "no OEM list on this model";

    EXPECT_TRUE(m_bench.Messages().empty());
    EXPECT_EQ(sim.Log().Frames().size(), framesBefore) << "nothing is asked of the meter";
    EXPECT_EQ(imported->GetTitle(), "meter.mem2");
    // Described joins name, number and tree label. Numbers count from 0 and labels from 1, so
    // number 5 appears as "Mem. Plan 6".
    EXPECT_EQ(Described(DatFilesFolder(imported->m_Root, "Ch.Plan")),
              (std::vector<std::string>{"CLASSIC/0/Broadcast 1", "a\"b&<c/1/Broadcast 2"}));
    EXPECT_EQ(Described(DatFilesFolder(imported->m_Root, "Mem. Plan")),
              (std::vector<std::string>{"MEM\xE9/0/Mem. Plan 1", "LOCKED/5/Mem. Plan 6"}));
    EXPECT_NE(DatFilesFolder(imported->m_Root, "OEM File"), nullptr);
    const std::vector<CProgram*> standard = Records(DatFilesFolder(imported->m_Root, "Ch.Plan"));
    EXPECT_NE(dynamic_cast<CChannel_ter_std*>(standard[0]), nullptr);
    EXPECT_NE(dynamic_cast<CChannel_ter_std_new*>(standard[1]), nullptr);
    const std::vector<CProgram*> memory = Records(DatFilesFolder(imported->m_Root, "Mem. Plan"));
    // This one is an ASSERT because the next line dereferences a cast of the same record.
    ASSERT_NE(dynamic_cast<CChannel_Custom_K7*>(memory[1]), nullptr);
    EXPECT_EQ(dynamic_cast<CCustomPlanRecord*>(memory[1])->GetReadOnly(), 1);
    EXPECT_EQ(memory[0]->GetCount(), 3);
    EXPECT_EQ(imported->m_nModelCode, model);
    EXPECT_EQ(imported->m_dwSerialNumber, 0u);
    EXPECT_EQ(imported->m_byFirmwareMajor, 0);
    EXPECT_EQ(m_bench.App().m_nSerialNumber, 0u);
    EXPECT_EQ(m_bench.X7().m_dwSerialNumber, 0u);

    const std::string again = Path("again.mem2");
    ExportRecords(again, *imported);
    ASSERT_EQ(ElementCount(again), 4);
    for (int k = 1; k <= 4; ++k) {
        // The second export is compared with the first and not with the simulator's images, whose
        // slot count can differ from that of the file.
        EXPECT_EQ(SimHex(DatFilesContent(again, k)), SimHex(DatFilesContent(exported, k))) << "element " << k;
        EXPECT_EQ(DatFilesAttribute(again, k, "name"), DatFilesAttribute(exported, k, "name")) << "element " << k;
    }
    EXPECT_EQ(DatFilesAttribute(exported, 2, "name"), "a\"b&<c");
    EXPECT_EQ(DatFilesAttribute(exported, 3, "name"), "MEM\xC3\xA9");
}

INSTANTIATE_TEST_SUITE_P(Models, DatRoundTripTest, ::testing::Values(30, 22),
                         [](const auto& info) { return "Model" + std::to_string(info.param); });

// The elements are taken by their place among the file's elements of their type, so the order in
// which the file lists them does not matter.
class ImportOrderTest : public DatFileTest, public ::testing::WithParamInterface<std::vector<BYTE>> {};

TEST_P(ImportOrderTest, EveryStandardPlanOfTheFileIsImported) {
    const char* const names[] = {"ZERO", "ONE", "TWO"};
    std::vector<SimBytes> images;
    SimBytes pairs;
    // Images and pairs are built in the same order, because the import matches them by place. For
    // {2, 0, 1} the file holds TWO, ZERO, ONE and the pairs are 01 02 01 00 01 01.
    for (BYTE number : GetParam()) {
        images.push_back(StdImage(number, names[number], false, 0, static_cast<char>('P' + number)));
        pairs.insert(pairs.end(), {1, number});
    }
    const std::string path = Path("order.mem2");
    ExportImages(path, images);
    auto doc = NewDocument();

    Import(path, pairs, *doc);

    EXPECT_TRUE(m_bench.Messages().empty());
    // The tree comes out sorted by number for both orders, while the list checked below keeps the
    // order in which the plans were found.
    EXPECT_EQ(Described(DatFilesFolder(doc->m_Root, "Ch.Plan")),
              (std::vector<std::string>{"ZERO/0/Broadcast 1", "ONE/1/Broadcast 2", "TWO/2/Broadcast 3"}));
    EXPECT_EQ(SimHex(m_bench.X7().m_channelPlanList.vec()), SimHex(GetParam())) << "the order found is put back";
}

INSTANTIATE_TEST_SUITE_P(Orders, ImportOrderTest,
                         ::testing::Values(std::vector<BYTE>{0, 1, 2}, std::vector<BYTE>{2, 0, 1}),
                         [](const auto& info) { return info.index == 0 ? "InOrder" : "TwoZeroOne"; });

TEST_F(DatFileTest, AModelWithoutAnImportedRecordGetsNoMemoryPlans) {
    const std::string path = Path("model.mem2");
    ExportImages(path, {FfPlanImage(2, 0, "MEM", 0, {Entry(3, "E21", 474000000, 0, "ONE")})});
    // The file and the pair are valid; only this model code keeps the memory plan from being
    // imported.
    m_bench.App().m_nModelCode = 99;
    auto doc = NewDocument();

    Import(path, Hex("02 00"), *doc);

    EXPECT_EQ(m_bench.Messages(), std::vector<std::string>{"Error during upload: possible loss of data!!"});
    EXPECT_TRUE(Records(DatFilesFolder(doc->m_Root, "Mem. Plan")).empty());
    EXPECT_EQ(m_bench.X7().m_directoryPairs.GetSize(), 0);
}

// A memory plan that the file does not hold, or holds broken, goes in empty under its number and
// ends the list; the standard plan that cannot be loaded gets no record.
TEST_F(DatFileTest, AnElementThatCannotBeLoadedEndsItsList) {
    const std::string path = Path("missing.mem2");
    ExportImages(path, {StdImage(0, "ZERO", false, 0, 'Z'), FfPlanImage(2, 1, "ONE", 0, {})});
    auto doc = NewDocument();

    // Standard plan 4 and memory plan 3 are listed but not in the file; memory plan 6 is not read.
    Import(path, Hex("01 00 01 04 02 01 02 03 02 06"), *doc);

    // There is one message for each list that ended early.
    EXPECT_EQ(m_bench.Messages(), (std::vector<std::string>{"Error during upload: possible loss of data!!",
                                                            "Error during upload: possible loss of data!!"}));
    EXPECT_EQ(Described(DatFilesFolder(doc->m_Root, "Ch.Plan")), std::vector<std::string>{"ZERO/0/Broadcast 1"});
    // The empty record gets its name from its number: 3 becomes "Mem. Plan 4", the same text as
    // its label.
    EXPECT_EQ(Described(DatFilesFolder(doc->m_Root, "Mem. Plan")),
              (std::vector<std::string>{"ONE/1/Mem. Plan 2", "Mem. Plan 4/3/Mem. Plan 4"}));
}

TEST_F(DatFileTest, ABrokenFileIsReportedAsSuch) {
    const std::string path = Path("broken.mem2");
    {
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // The element is well-formed XML, but its content does not match its size: "AAAA" decodes
        // to three bytes while the attribute says 9.
        std::fputs("<memfile><content>\n<datFile type=\"2\" number=\"0\" name=\"X\" size=\"9\">\n"
                   "<binaryContent>AAAA</binaryContent>\n</datFile></content></memfile>\n", file);
        std::fclose(file);
    }
    auto doc = NewDocument();

    Import(path, Hex("02 00"), *doc);

    // The format error comes first, and then the general message for the list that it ended. The
    // record is still added, empty, under number 0.
    EXPECT_EQ(m_bench.Messages(), (std::vector<std::string>{"Error! Invalid file format!",
                                                            "Error during upload: possible loss of data!!"}));
    EXPECT_EQ(Described(DatFilesFolder(doc->m_Root, "Mem. Plan")), std::vector<std::string>{"Mem. Plan 1/0/Mem. Plan 1"});
}

TEST_F(DatFileTest, RefreshOnlyRenumbersTheLoadedTree) {
    m_bench.App().m_strMemoryFileName = "/home/user/plans/site.mem2";
    auto doc = NewDocument();
    // The tree is prepared by hand to stand for one that is already loaded.
    doc->m_Root.MakeDirectory("Instrument Files");
    m_bench.X7().m_directoryAnswer.vec() = Hex("02 00");

    // The first argument is 1 here, where Import passes 0: the run sets the title from the file
    // name but leaves the directory answer as it was.
    EXPECT_EQ(m_bench.Run([&] { return m_bench.X7().ReadInstrumentFilesForImport(1, doc.get()); }), TRUE);

    EXPECT_EQ(doc->GetTitle(), "site.mem2");
    EXPECT_EQ(m_bench.X7().m_directoryAnswer.GetSize(), 2) << "the directory is not parsed";
    EXPECT_EQ(m_bench.X7().m_pProgress, nullptr);
}

}  // namespace
