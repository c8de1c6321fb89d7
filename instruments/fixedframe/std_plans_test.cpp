// Standard channel plans against the simulated instrument on the automatic clock: the records
// downloaded through every writer and uploaded again (items compared with fixtures that Python
// made in testdata/), the readers' slot counts and bounds, the header writers, the packets and
// pages, the retry budgets and messages, and the erase.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "channels/broadcast/channel_ter_std.h"
#include "instruments/fixedframe/test_support.h"
#include "plan/propriety_plans.h"
#include "platform/base/byte_order.h"
#include "testing/recording_progress_window.h"
#include "testing/wait_cursor_counter.h"

namespace {

using namespace fftest;

// The same number serves as the propriety's file number, as the second half of the item key {1, 2}
// and as byte 1 of the stored image, so all three must change together.
constexpr BYTE kStdPlan = 2;
// Bytes 0 to 3 hold the name and its zero, bytes 4 and 5 the frequency with the high byte first.
// The other ten are not compared after a round trip.
constexpr size_t kClassicRecord = 16;
// Byte 0 is the type, 1 to 4 the name and its zero, 8 to 11 and 12 to 15 two carriers with the low
// byte first, and 16 and 17 two single bytes.
constexpr size_t kNewRecord = 20;

// The slot's number as three digits and a terminating zero, as the fixtures' generator writes it.
void WriteSlotName(BYTE* field, int i) {
    char digits[16];
    // The modulus keeps the text of a non-negative slot at three digits, so the fourth byte copied
    // below is the terminator. Slot 7 gives "007"; 1000 without the modulus would fill all four
    // bytes with digits.
    std::snprintf(digits, sizeof digits, "%03d", i % 1000);
    std::memcpy(field, digits, 4);
}

// Slot i of the test plans, as the fixtures' generator makes them.
std::vector<BYTE> ClassicEntry(int i) {
    std::vector<BYTE> entry(kClassicRecord, 0);
    WriteSlotName(entry.data(), i);
    // Slot 0 gets 800 (03 20) and slot 199 gets 3984 (0F 90), so no two slots share a frequency
    // and the sum stays well inside a WORD.
    StoreBE16(entry.data() + 4, static_cast<WORD>(800 + 16 * i));
    return entry;
}

std::vector<BYTE> NewEntry(int i) {
    std::vector<BYTE> entry(kNewRecord, 0);
    entry[0] = static_cast<BYTE>(0x80 | i);
    WriteSlotName(entry.data() + 1, i);
    // The arithmetic is unsigned and stays below 2^32: slot 30, the highest used here, gives
    // 714000000. The record keeps it low byte first, while the instrument's image has the high
    // byte first.
    const DWORD carrier = 474000000u + 8000000u * static_cast<DWORD>(i);
    StoreLE32(entry.data() + 8, carrier);
    StoreLE32(entry.data() + 12, carrier + 2750000u);
    entry[16] = 0x18;
    entry[17] = static_cast<BYTE>(i % 3);
    return entry;
}

// Selects the record class, the entry builder and the entry size together; mixing them would read
// entries with the wrong stride.
enum class Format { Classic, New };

// The plan "CCIR" in file 2 with sounds 1 and 2 and standard 3, holding `count` entries.
std::unique_ptr<CStdPlanRecord> MakePlan(Format format, int count, int model) {
    auto* propriety = new CPropriety_Broad;
    propriety->SetName("CCIR");
    propriety->SetFileNumber(kStdPlan);
    // Each property gets its own value, one above its type number, so two properties swapped on
    // the way to the item would show in the image.
    for (BYTE type = PVT_SOUND1; type <= PVT_DEV_NOISE; ++type) {
        BYTE value = static_cast<BYTE>(type + 1);
        propriety->SetValue(type, &value);
    }
    propriety->SetCount(static_cast<WORD>(count));
    // The largest plan made here has 200 entries.
    propriety->SetCapacity(200);
    std::unique_ptr<CStdPlanRecord> plan;
    if (format == Format::Classic)
        plan = std::make_unique<CChannel_ter_std>(propriety);
    else
        plan = std::make_unique<CChannel_ter_std_new>(propriety);
    plan->SetName("CCIR");
    // Each test gives the same model to the bench, so the record and the simulated instrument
    // agree on the kind of transfer.
    plan->m_nModelCode = model;
    // Each entry at its index as it is: a single entry does not move, and copying does not sort.
    for (int i = count - 1; i >= 0; --i) {
        plan->SetCount(1);
        const std::vector<BYTE> entry = format == Format::Classic ? ClassicEntry(i) : NewEntry(i);
        // Index 0 is the staging place for every entry, which is why the loop runs downwards: with
        // count 3 the copies go to 2, 1 and 0, and slot 0's own entry is written there last.
        // Counting upwards would leave the last slot's entry at index 0.
        plan->SetRecord(0, entry.data());
        plan->CopyRecord(0, static_cast<WORD>(i));
    }
    // The loop leaves the count at 1, so the real one is set at the end. With count 0 the loop
    // does not run and the plan is simply empty, as the upload tests need it.
    plan->SetCount(static_cast<WORD>(count));
    return plan;
}

// The bytes of an entry that the transfers carry.
std::string Carried(Format format, const std::vector<BYTE>& entry) {
    if (format == Format::Classic) return SimHex(SimBytes(entry.begin(), entry.begin() + 6));
    // Bytes 5 to 7 and 18 to 19 are left out, so a difference there does not fail a comparison.
    return SimHex(SimBytes(entry.begin(), entry.begin() + 5)) + " | " +
           SimHex(SimBytes(entry.begin() + 8, entry.begin() + 18));
}

struct StdPlansRoundTripCase {
    const char* name;
    int model;
    Format format;
    bool directory;  // the whole-directory download
    int count;
    const char* fixture;
    BYTE writer;     // the command that carries the contents: 0xA5 pages or 0x80 packets
};

// GoogleTest finds this overload by the argument's type and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const StdPlansRoundTripCase& c, std::ostream* os) { *os << c.name; }

// Rows that share a fixture require the same item image from the single and the directory
// download, and over the serial line too: three rows compare with std_plan_b_200.hex. The count
// must be the number of entries the fixture was made with.
const StdPlansRoundTripCase kRoundTrips[] = {
    {"ClassicB", 28, Format::Classic, false, 200, "std_plan_b_200.hex", 0xA5},
    {"ClassicE", 28, Format::Classic, true, 200, "std_plan_b_200.hex", 0xA5},
    {"ClassicA", 18, Format::Classic, false, 120, "std_plan_a_120.hex", 0x80},
    {"ClassicC", 57, Format::Classic, true, 120, "std_plan_a_120.hex", 0x80},
    {"NewB", 28, Format::New, false, 14, "std_new_plan_b_14.hex", 0xA5},
    {"NewE", 82, Format::New, true, 14, "std_new_plan_b_14.hex", 0xA5},
    {"NewA", 18, Format::New, false, 16, "std_new_plan_a_16.hex", 0x80},
    {"NewC", 57, Format::New, true, 16, "std_new_plan_a_16.hex", 0x80},
    {"ClassicBOnTheSerialLine", 51, Format::Classic, false, 200, "std_plan_b_200.hex", 0xA5},
    {"NewAOnTheSerialLine", 61, Format::New, false, 16, "std_new_plan_a_16.hex", 0x80},
};

class RoundTripTest : public ::testing::TestWithParam<StdPlansRoundTripCase> {};

TEST_P(RoundTripTest, TheRecordWritesTheItemAndReadsItBack) {
    const StdPlansRoundTripCase& c = GetParam();
    FfBench bench(LinkOfModel(c.model), AutomaticModel(c.model));
    std::unique_ptr<CStdPlanRecord> written = MakePlan(c.format, c.count, c.model);
    CWaitCursorCounter cursor;

    EXPECT_EQ(bench.Run([&] { return c.directory ? written->DownloadToInstrumentAlt() : written->DownloadToInstrument(); }),
              1);

    EXPECT_TRUE(bench.Messages().empty());
    EXPECT_GT(Count(bench.Sim(), c.writer), 0u);
    const std::optional<SimBytes> item = bench.Sim().Items().Get({1, kStdPlan});
    // Stops here when nothing was stored, because the next check dereferences the optional.
    ASSERT_TRUE(item);
    EXPECT_EQ(SimHex(*item), SimHex(Fixture(c.fixture)));
    EXPECT_EQ(bench.Sim().Keys().size(), c.directory ? 0u : 1u) << "the refresh key after the record's own download";
    EXPECT_TRUE(cursor.Paired());

    // The second half depends on the first: it uploads the item just stored into an empty record
    // of the same format and model.
    std::unique_ptr<CStdPlanRecord> read = MakePlan(c.format, 0, c.model);
    // MakePlan has already set "CCIR" here; clearing it means the name expected below has to be
    // filled in by the upload.
    read->GetPropriety()->SetName("");
    ASSERT_EQ(bench.Run([&] { return read->UploadFromInstrument(); }), 1);
    EXPECT_EQ(read->GetCount(), c.count);
    EXPECT_EQ(read->GetPropriety()->GetName(), "CCIR");
    EXPECT_EQ(read->GetAudio1(), 1);
    EXPECT_EQ(read->GetAudio2(), 2);
    EXPECT_EQ(read->GetStandard(), 3);
    const size_t size = c.format == Format::Classic ? kClassicRecord : kNewRecord;
    for (int i = 0; i < c.count; ++i) {
        std::vector<BYTE> a(size), b(size);
        ASSERT_EQ(written->GetRecord(static_cast<WORD>(i), a.data()), 1);
        ASSERT_EQ(read->GetRecord(static_cast<WORD>(i), b.data()), 1);
        // The classic image ends before the 200th frequency, which reads as 0.
        if (i == 199 && c.format == Format::Classic) a[4] = a[5] = 0;
        ASSERT_EQ(Carried(c.format, b), Carried(c.format, a)) << i;
    }
    EXPECT_EQ(Count(bench.Sim(), '|'), 1u) << "the upload decodes the image that the write's read-back left held";
}

// The case names become part of the test names, so they must be unique and hold only characters
// that GoogleTest accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Writers, RoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The readers ------------------------------------------------------------------------------------

// A classic image whose byte k is k's low byte, after the header of item (1, 2).
SimBytes PatternImage(size_t length) {
    SimBytes image(length);
    // The pattern repeats every 256 bytes, so a read from a wrong offset shows up unless it is off
    // by a multiple of 256. Byte 640, for example, is 80.
    for (size_t k = 0; k < length; ++k) image[k] = static_cast<BYTE>(k);
    image[0] = 1;
    image[1] = kStdPlan;
    return image;
}

// The names start at 40 with three bytes each and the frequencies follow them, so the offset
// depends on the slot count: 40 + 3 * 200 = 640 and 40 + 3 * 150 = 490.
struct SlotCase {
    int model;
    size_t slots;
    size_t frequencies;
};

TEST(ReadTerStdPlan, TakesTheSlotsOfTheModel) {
    for (const SlotCase& c : {SlotCase{28, 200, 640}, SlotCase{82, 200, 640}, SlotCase{18, 150, 490},
                              SlotCase{57, 150, 490}, SlotCase{61, 150, 490}}) {
        FfBench bench(LinkOfModel(c.model), AutomaticModel(c.model));
        // 640 + 2 * 200 = 1040 bytes hold even the 200th frequency, so every expected byte comes
        // from the pattern and none from beyond the item.
        const SimBytes image = PatternImage(1040);
        bench.Sim().Items().Put({1, kStdPlan}, image);
        // There is room for one record more than the largest model has, and the 0xEE fill shows
        // which bytes the reader left alone.
        std::vector<BYTE> records(201 * kClassicRecord, 0xEE);

        ASSERT_EQ(bench.Run([&] { return bench.X7().ReadTerStdPlan(kStdPlan, records.data()); }), 1) << c.model;

        // The first and last slots fix both ends of each table. Slot 199 of a 200-slot model takes
        // its name from 637 to 639 and its frequency from 1038 and 1039, which gives 7D 7E 7F 00
        // 0E 0F. The fourth byte is added by the reader, since names in the image have no
        // terminator.
        for (size_t i : {size_t{0}, c.slots - 1}) {
            const BYTE* record = records.data() + i * kClassicRecord;
            EXPECT_EQ(SimHex(SimBytes(record, record + 6)),
                      SimHex({image[40 + 3 * i], image[41 + 3 * i], image[42 + 3 * i], 0, image[c.frequencies + 2 * i],
                              image[c.frequencies + 2 * i + 1]}))
                << c.model << " slot " << i;
        }
        EXPECT_EQ(records[c.slots * kClassicRecord], 0xEE) << "no slot past the model's";
        EXPECT_EQ(bench.X7().m_bBlockBufferHeld, 0);
    }
}

// The 1038 bytes that the image writers send read as 200 slots, the last frequency 0 from the
// block buffer's closing zeros; a shorter item fails with the records as they were.
TEST(ReadTerStdPlan, ReadsNothingOutsideTheBlock) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    std::vector<BYTE> records(200 * kClassicRecord, 0xEE);
    // Slot 198's frequency lies at 1036 and 1037, so an item of 1037 bytes lacks its second byte.
    // With 1038 bytes the item ends exactly where slot 199's frequency would begin.
    bench.Sim().Items().Put({1, kStdPlan}, PatternImage(1037));
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadTerStdPlan(kStdPlan, records.data()); }), 0);
    EXPECT_EQ(records, std::vector<BYTE>(200 * kClassicRecord, 0xEE));
    // The block buffer has to be given up on the failing path as well as after a successful read.
    EXPECT_EQ(bench.X7().m_bBlockBufferHeld, 0);

    bench.Sim().Items().Put({1, kStdPlan}, PatternImage(1038));
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadTerStdPlan(kStdPlan, records.data()); }), 1);
    EXPECT_EQ(SimHex(SimBytes(records.begin() + 199 * kClassicRecord + 4, records.begin() + 199 * kClassicRecord + 6)),
              "00 00");
    EXPECT_TRUE(bench.Messages().empty());
}

// n = 250 is read as 200 blocks, which the item must hold; the range is 4 n + 2 S.
TEST(ReadTerStdNewPlan, CapsTheBlocksAt200AndNeedsThemInTheBlock) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    // Names fill 40 to 639, types 640 to 839, and 200 blocks of ten bytes follow from 840. The
    // item stops two bytes before the end of the last block, the shortest length the reader
    // accepts.
    SimBytes image = PatternImage(840 + 2000 - 2);
    image[33] = 250;
    std::vector<BYTE> records(201 * kNewRecord, 0xEE);
    CProgressDlg dialog;
    dialog.Show("Reading");
    dialog.SetGlobalRange(2);
    // The dialog is lent by plain pointer and stays attached over both reads, so the failing one
    // can be shown to leave it alone.
    bench.X7().m_pProgress = &dialog;

    SimBytes shorter(image.begin(), image.end() - 1);
    bench.Sim().Items().Put({1, kStdPlan}, shorter);
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadTerStdNewPlan(kStdPlan, records.data()); }), 0);
    EXPECT_EQ(records, std::vector<BYTE>(201 * kNewRecord, 0xEE));
    EXPECT_EQ(dialog.GetTotal(), 0) << "the progress window untouched";

    bench.Sim().Items().Put({1, kStdPlan}, image);
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadTerStdNewPlan(kStdPlan, records.data()); }), 1);
    // The dialog is a local declared after the bench and is destroyed before it, so the pointer is
    // taken back once the reads are done.
    bench.X7().m_pProgress = nullptr;

    EXPECT_EQ(dialog.GetOperationText(), "Reading Ch. Plan Channel");
    // The range uses the capped count: 4 * 200 + 2 * 200 = 1200, where the 250 from the header
    // would have made it 1400.
    EXPECT_EQ(dialog.GetTotal(), 4 * 200 + 2 * 200);
    EXPECT_EQ(dialog.GetPosition(), 1200);
    EXPECT_EQ(dialog.GetGlobalPosition(), 1);
    // Record 199: type from 640 + 199, name from 40 + 597, the block at 840 + 1990 (the last
    // two bytes the buffer's zeros).
    const BYTE* record = records.data() + 199 * kNewRecord;
    const size_t block = 840 + 1990;
    EXPECT_EQ(record[0], static_cast<BYTE>(640 + 199));
    EXPECT_EQ(record[1], static_cast<BYTE>(40 + 597));
    EXPECT_EQ(record[4], 0);
    // The reader turns the byte order round: the block at 2830 starts 0E 0F 10 11 in the image and
    // is stored as 11 10 0F 0E.
    EXPECT_EQ(LoadLE32(record + 8), LoadBE32(image.data() + block));
    EXPECT_EQ(LoadLE32(record + 12), LoadBE32(image.data() + block + 4));
    EXPECT_EQ(SimHex(SimBytes(record + 16, record + 18)), "00 00");
    // A reader that followed the header's 250 would have written into this record.
    EXPECT_EQ(records[200 * kNewRecord], 0xEE);
}

TEST(ReadChPlanHeader, TakesTheNameAndACountAbove200As200) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    SimBytes image = Fixture("std_plan_a_120.hex");
    image[33] = 250;
    bench.Sim().Items().Put({1, kStdPlan}, image);
    std::vector<BYTE> header(22, 0xEE);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadChPlanHeader(kStdPlan, header.data()); }), 1);

    // The name takes nine bytes, zeros included, and bytes 9 to 16 keep their fill because the
    // reader does not write them. Byte 17 is the capped count, C8 for 200, followed by the two
    // sounds and the standard.
    EXPECT_EQ(SimHex(header), "43 43 49 52 00 00 00 00 00 EE EE EE EE EE EE EE EE C8 01 02 03 00");
    // Unlike the plan readers above, which end with the buffer released, this one leaves it held,
    // so the channels can be decoded without a second transfer.
    EXPECT_EQ(bench.X7().m_bBlockBufferHeld, 1) << "kept for the channels";
}

// ---- Headers, packets and pages -----------------------------------------------------------------------

std::vector<BYTE> StdPlansHeaderData(int count) {
    // The same 22-byte layout that ReadChPlanHeader fills: the name from byte 0 and the count in
    // byte 17. The zeros from the resize also terminate the name.
    std::vector<BYTE> header = {'C', 'C', 'I', 'R'};
    header.resize(22, 0);
    header[17] = static_cast<BYTE>(count);
    return header;
}

TEST(WriteChPlanHeader, ALengthOf772OrOf640AndTheBlocksHighByteFirst) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    std::vector<BYTE> header = StdPlansHeaderData(5);
    EXPECT_EQ(bench.Run([&] { return bench.X7().WriteChPlanHeaderA(kStdPlan, header.data()); }), 1);
    // The length 772 stands in bytes 2 and 3 as 03 04, and the five blocks in bytes 32 and 33 as
    // 00 05, both high byte first.
    EXPECT_EQ(SimHex(bench.Sim().Items().Staged()),
              "01 02 03 04 43 43 49 52 00 00 00 00 00 00 00 37 43 43 49 52 00 00 00 00 00 00 00 00 00 00 00 00 "
              "00 05 00 00 00 00 00 00");
    EXPECT_EQ(bench.Run([&] { return bench.X7().WriteChPlanHeaderB(kStdPlan, header.data()); }), 1);
    const SimBytes staged = bench.Sim().Items().Staged();
    EXPECT_EQ(SimHex(SimBytes(staged.begin(), staged.begin() + 4)), "01 02 02 B2");
    // The log runs over both calls: two headers of 40 bytes, sent one byte to a frame, give 80
    // frames.
    EXPECT_EQ(Count(bench.Sim(), 0x80), 80u);
    EXPECT_EQ(Count(bench.Sim(), '{'), 2u);
}

TEST(WriteTerStdPlanB, SendsFourPagesAnd14Bytes) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    std::unique_ptr<CStdPlanRecord> plan = MakePlan(Format::Classic, 200, 28);
    ASSERT_EQ(bench.Run([&] { return plan->DownloadToInstrument(); }), 1);

    const std::vector<SimBytes> pages = FramesOf(bench.Sim(), 0xA5);
    // Four pages of 256 bytes carry 1024, and the fifth carries the 14 left of the 1038-byte
    // image.
    ASSERT_EQ(pages.size(), 5u);
    const SimBytes image = Fixture("std_plan_b_200.hex");
    SimBytes last(image.begin() + 1024, image.end());
    ASSERT_EQ(last.size(), 14u);
    // The last page is sent at full size, with FF after the 14 bytes that belong to the item.
    last.resize(256, 0xFF);
    // The first four bytes of a page frame come before its data.
    EXPECT_EQ(SimHex(SimBytes(pages[4].begin() + 4, pages[4].end())), SimHex(last));
    EXPECT_EQ(FfItemLength(image), 0x040Eu) << "the length the end of the transfer answers";
}

TEST(WriteTerStdNewPlanB, NoBlocksSend840BytesOfLength824) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    std::unique_ptr<CStdPlanRecord> plan = MakePlan(Format::New, 0, 28);
    ASSERT_EQ(bench.Run([&] { return plan->DownloadToInstrument(); }), 1);
    const std::optional<SimBytes> item = bench.Sim().Items().Get({1, kStdPlan});
    ASSERT_TRUE(item);
    // 840 bytes are the header, 600 bytes of names and 200 of types with no block after them. The
    // length field is 16 less, 824 or 0x0338, and stands low byte first here.
    EXPECT_EQ(item->size(), 840u);
    EXPECT_EQ(SimHex(SimBytes(item->begin() + 2, item->begin() + 4)), "38 03");
    // Three pages carry 768 bytes and the fourth the remaining 72.
    EXPECT_EQ(Count(bench.Sim(), 0xA5), 4u);
}

struct PacketCase {
    WORD n;
    int range;
    // Sizes in bytes of the block packets, at ten bytes a block: 31 blocks go as 15, 15 and 1, so
    // 150, 150 and 10. The progress range is 20 for the names and types plus the number of full
    // packets: 20 for 14 blocks, 21 for 15 and 22 for 31.
    std::vector<size_t> lastPackets;
};

// Ten packets of names (45 bytes), ten of types (15), then the blocks in packets of 15.
TEST(WriteTerStdNewPlanA, WritesBlocksInPacketsOfFifteen) {
    for (const PacketCase& c : {PacketCase{14, 20, {140}}, PacketCase{15, 21, {150}}, PacketCase{31, 22, {150, 150, 10}}}) {
        FfBench bench(Link::Usb, AutomaticModel(18));
        std::vector<std::string> progress;
        CProgressDlg::SetWindowFactory([&progress] { return std::make_unique<CRecordingProgressWindow>(&progress); });
        std::unique_ptr<CStdPlanRecord> plan = MakePlan(Format::New, c.n, 18);
        const int result = bench.Run([&] { return plan->DownloadToInstrument(); });
        // The factory is shared by all dialogs and its lambda refers to the local progress list,
        // so it is removed before the ASSERT below can leave the test.
        CProgressDlg::SetWindowFactory(nullptr);
        ASSERT_EQ(result, 1) << c.n;

        std::vector<size_t> sizes;
        std::vector<int> offsets;
        for (const SimBytes& frame : FramesOf(bench.Sim(), 0x80)) {
            // A frame of six bytes carries a single data byte, as the header is sent; skipping
            // these leaves only the packets of the contents.
            if (frame.size() <= 6) continue;
            sizes.push_back(frame.size() - 5);
            // Bytes 2 and 3 of the frame give the packet's place in the image, high byte first.
            offsets.push_back(frame[2] << 8 | frame[3]);
        }
        // Each part always covers 150 slots, whatever the plan's count: ten packets of 15
        // three-byte names, then ten of 15 types. Hence the types start at 40 + 450 = 490 and the
        // blocks at 490 + 150 = 640.
        std::vector<size_t> expected(10, 45);
        expected.insert(expected.end(), 10, 15);
        expected.insert(expected.end(), c.lastPackets.begin(), c.lastPackets.end());
        EXPECT_EQ(sizes, expected) << c.n;
        EXPECT_EQ(offsets.front(), 40);
        EXPECT_EQ(offsets[10], 490);
        EXPECT_EQ(offsets[20], 640);
        ASSERT_GE(progress.size(), 2u);
        EXPECT_EQ(progress[0], "caption Writing Ch.Plan CCIR");
        EXPECT_EQ(progress[1], "range " + std::to_string(c.range) + " at 0");
    }
}

// ---- Retries and messages ----------------------------------------------------------------------------

struct RetryCase {
    const char* name;
    int model;
    bool directory;
    // This and the next three fields say how many times the simulator misbehaves in one way before
    // it answers properly again.
    int changedReads;
    int failedBegins;
    int failedWrites;
    int failedReads;
    int result;
    std::vector<std::string> messages;
    // The counts from here on are frames seen on the line, so they measure the retry budget itself
    // and not just its outcome.
    size_t begins;
    size_t reads;
    size_t headerWrites;  // directory reads: one per header written
};

void PrintTo(const RetryCase& c, std::ostream* os) { *os << c.name; }

// In the first row two changed reads cause two more transfers, so there are three begins and three
// reads. In CAFourthDifferenceRewrites the fourth changed read brings a second header, and the
// fifth read matches: five reads, two headers, result 1. Models 28 write no '{' header and models
// 18 and 57 send no 0xA4, so those columns are 0.
const RetryCase kRetryCases[] = {
    {"BSendsAgainOnADifference", 28, false, 2, 0, 0, 0, 1, {}, 3, 3, 0},
    {"BGivesUpAtTheFirstFailedTransfer", 28, false, 0, 1, 0, 0, 0, {"Transmission Fault!"}, 1, 0, 0},
    {"BReadBackFailed", 28, false, 0, 0, 0, 5, 0, {"Error reading canalization file. Verification fail!"}, 1, 5, 0},
    {"ESendsThreeTimes", 28, true, 0, 2, 0, 0, 1, {}, 3, 1, 0},
    {"EThreeFailedTransfers", 28, true, 0, 3, 0, 0, 0, {"Transmission Fault!"}, 3, 0, 0},
    {"EFourDifferences", 28, true, 4, 0, 0, 0, 0, {"Verification Fail!"}, 2, 4, 0},
    {"AReadsThreeTimes", 18, false, 3, 0, 0, 0, 0, {"Verification Fail!"}, 0, 3, 1},
    {"AAbortsAFailedPacket", 18, false, 0, 0, 1, 0, 0, {"Verification Fail!"}, 0, 0, 1},
    {"AReadBackFailed", 18, false, 0, 0, 0, 5, 0,
     {"Error reading canalization file. Verification fail!", "Verification Fail!"}, 0, 5, 1},
    {"CRewritesTheHeaderTwiceAfterFailedPackets", 57, true, 0, 0, 2, 0, 1, {}, 0, 1, 3},
    {"CThreeFailedPackets", 57, true, 0, 0, 3, 0, 0, {"Transmission Fault!"}, 0, 0, 3},
    {"CAFourthDifferenceRewrites", 57, true, 4, 0, 0, 0, 1, {}, 0, 5, 2},
    {"CSixDifferences", 57, true, 6, 0, 0, 0, 0, {"Verification Fail!"}, 0, 6, 3},
};

class RetryTest : public ::testing::TestWithParam<RetryCase> {};

TEST_P(RetryTest, KeepsItsBudgetAndReports) {
    const RetryCase& c = GetParam();
    FfBench bench(LinkOfModel(c.model), AutomaticModel(c.model));
    std::unique_ptr<CStdPlanRecord> plan = MakePlan(Format::Classic, 3, c.model);
    bench.Sim().ChangeItemReads(c.changedReads);
    if (c.failedBegins) bench.Sim().WrongAckFor([](const SimBytes& f) { return f[1] == 0xA4; }, c.failedBegins);
    // The size test lets the header's one-byte frames through, so that the wrong answers hit only
    // packets of the contents.
    if (c.failedWrites)
        bench.Sim().WrongAckFor([](const SimBytes& f) { return f[1] == 0x80 && f.size() > 6; }, c.failedWrites);
    if (c.failedReads) bench.Sim().WrongAckFor([](const SimBytes& f) { return f[1] == '|'; }, c.failedReads);
    CWaitCursorCounter cursor;

    EXPECT_EQ(bench.Run([&] { return c.directory ? plan->DownloadToInstrumentAlt() : plan->DownloadToInstrument(); }),
              c.result);

    EXPECT_EQ(bench.Messages(), c.messages);
    EXPECT_EQ(Count(bench.Sim(), 0xA4), c.begins);
    EXPECT_EQ(Count(bench.Sim(), '|'), c.reads);
    EXPECT_EQ(Count(bench.Sim(), '{'), c.headerWrites);
    // The refresh key is expected only when a single download succeeded; a failed one or a
    // directory download sends none.
    EXPECT_EQ(bench.Sim().Keys().size(), c.result && !c.directory ? 1u : 0u);
    EXPECT_TRUE(cursor.Paired());
}

INSTANTIATE_TEST_SUITE_P(Writers, RetryTest, ::testing::ValuesIn(kRetryCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteTerStdNewPlanB, RefusesBlocksAbove200OrOtherThanTheHeaderCount) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    // The buffer really holds 201 records, so the refusal rests on the count and not on missing
    // data.
    std::vector<BYTE> records(201 * kNewRecord, 0);
    // The first pair agrees with its header but exceeds 200; the second is small enough but
    // differs from its header. Each therefore meets just one of the two refusals.
    for (const auto& [n, headerCount] : {std::pair{201, 201}, {3, 2}}) {
        std::vector<BYTE> header = StdPlansHeaderData(headerCount);
        EXPECT_EQ(bench.Run([&] {
            return bench.X7().WriteTerStdNewPlanB(kStdPlan, records.data(), "CCIR", static_cast<WORD>(n), header.data());
        }),
                  0);
    }
    // The refusal has to come before any traffic, so that the item in the instrument is not
    // touched.
    EXPECT_TRUE(bench.Sim().Log().Frames().empty());
}

// ---- Erasing --------------------------------------------------------------------------------------------

TEST(EraseChPlanItem, RefreshesOnlyOutsideABatch) {
    // With the flag set, the erase is followed by a second frame and a key; without it the erase
    // frame goes alone. Bytes 01 02 in the erase frame are the item's key.
    for (const auto& [refresh, frames] : {std::pair{1, "72 7D 01 02 2C 00 | 72 7B 00 00 00 00 | key"},
                                          {0, "72 7D 01 02 2C 00"}}) {
        FfBench bench(Link::Usb, AutomaticModel(18));
        bench.Sim().Items().Put({1, kStdPlan}, Fixture("std_plan_a_120.hex"));
        bench.App().m_bLastItemOfBatchErase = refresh;
        CWaitCursorCounter cursor;
        EXPECT_EQ(bench.Run([&] { return bench.X7().EraseChPlanItem(kStdPlan, "CCIR"); }), 1);
        EXPECT_EQ(FramesText(bench.Sim()), frames);
        // The item must be gone in both cases, since the flag governs only the refresh.
        EXPECT_FALSE(bench.Sim().Items().Get({1, kStdPlan}));
        EXPECT_TRUE(cursor.Paired());
    }
}

}  // namespace
