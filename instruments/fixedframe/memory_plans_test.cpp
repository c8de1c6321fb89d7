// Memory-plan transfers against the simulated instrument on the automatic clock: the header
// byte by byte, the entries one by one and the whole image in pages, each write read back and
// compared, the readers, the erases, the per-line differences, and the busy cursor.
// Expected items are written out by hand or lie in testdata/ (made with Python's struct).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "channels/custom/custom_program.h"
#include "instruments/fixedframe/cable_test_support.h"
#include "instruments/fixedframe/test_support.h"
#include "plan/program.h"
#include "testing/recording_progress_window.h"
#include "testing/wait_cursor_counter.h"

namespace {

using namespace fftest;

constexpr BYTE kPlan = 7;
// The code under test steps from record to record by kCustomProgramLayout.size, so this size has
// to equal it; otherwise every record after the first would be read from the wrong place.
constexpr size_t kRecordSize = sizeof(CustomProgram);

// Programme i of the test plans (the fixture's generator uses the same values).
std::vector<BYTE> CustomRecords(int count) {
    std::vector<BYTE> records(kRecordSize * static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        ProgramFields p(records.data() + kRecordSize * static_cast<size_t>(i), kCustomProgramLayout);
        // Standards run from 1 to 40 and start over: programme 39 has 40, programme 40 has 1
        // again. Zero does not occur.
        p.SetStandard(static_cast<BYTE>(1 + i % 40));
        char text[16];
        std::snprintf(text, sizeof text, "%03d", i);
        p.SetChannel(text);
        // The largest plan built here has 201 programmes, so the last frequency is 10000000 +
        // 12345 × 200 = 12469000 and the arithmetic stays well inside an int.
        p.SetFrequency(static_cast<DWORD>(10000000 + 12345 * i));
        p.SetLocalOscillator(static_cast<WORD>(9750 + i));
        p.SetParameter(static_cast<BYTE>(i));
        // The top bit is set in the second parameter byte on purpose: the reader clears that bit
        // in the first parameter byte alone, so this one has to come back unchanged.
        p.SetParameter2(static_cast<BYTE>(0x80 | (i % 7)));
        // In a plan of 200 the option byte reaches both ranges that the writer maps: programme 160
        // has 0xA0 (top bits 101), which is written as 0x20, and programme 192 has 0xC0 (top bits
        // 110), which is written as 0x60. Programmes 0 to 159 are written as they are.
        p.SetOption(static_cast<BYTE>(i));
        p.SetFlags(static_cast<BYTE>(i % 2));
        std::snprintf(text, sizeof text, "P%07d", i);
        p.SetName(text);
    }
    return records;
}

// The header data: the name, the count and the settings 1 2 3 4.
std::vector<BYTE> HeaderData(const char* name, int count) {
    // The 23 bytes are the name field at 0 to 16, a terminator at 17, the count at 18 and the
    // settings at 19 to 22. Because the vector starts zeroed, any name shorter than the field is
    // terminated without further work.
    std::vector<BYTE> header(23, 0);
    // Nothing limits the copy, so the name must stay within 16 characters; a longer one would run
    // into the terminator, the count and the settings.
    std::copy(name, name + std::strlen(name), header.begin());
    header[18] = static_cast<BYTE>(count);
    for (int i = 0; i < 4; ++i) header[19 + i] = static_cast<BYTE>(i + 1);
    return header;
}

// Gives the expected form of a command frame that is sent at page length with nothing but zeros
// after its command bytes. Image pages differ: their unused bytes are 0xFF. A longer input would
// be cut to the length.
SimBytes MemoryPlansPadded(SimBytes bytes, size_t length) {
    bytes.resize(length, 0);
    return bytes;
}

// Header bytes and entry blocks share command 0x80 and differ in frame length: a single byte
// travels in a 6-byte frame, a 32-byte entry needs more. A fault set with this predicate therefore
// leaves header writes alone.
bool IsEntryWrite(const SimBytes& frame) { return frame[1] == 0x80 && frame.size() > 6; }

// The header of plan 7 as the writers put it, for `count` entries of "PLAN" (read-only byte 0).
SimBytes PlanHeader(BYTE category, int count) {
    SimBytes header = Hex("00 07 00 00 50 4C 41 4E 00 00 00 00 00 00 00 37 50 4C 41 4E 00 00 00 00 00 00 00 00 00 00 00 "
                          "00 00 00 01 02 03 04 00 00");
    header[0] = category;
    // The length field is little-endian and counts 22 + 32 × count. Two entries give 86, stored as
    // 56 00; eight give 278 = 0x0116, stored as 16 01, so the high byte matters from eight entries
    // on.
    header[2] = static_cast<BYTE>(22 + 32 * count);
    header[3] = static_cast<BYTE>((22 + 32 * count) >> 8);
    header[33] = static_cast<BYTE>(count);
    return header;
}

// ---- The whole image ------------------------------------------------------------------------------

TEST(WriteMemPlanB, TwoHundredEntriesGoInTwentyFivePagesAndOneOf38Bytes) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    std::vector<std::string> progress;
    // WriteMemPlanB opens a progress window of its own, so the test can watch it only through the
    // factory. The factory is shared by all CProgressDlg objects and holds a reference to the
    // local vector, which is why it is reset right after the call.
    CProgressDlg::SetWindowFactory([&progress] { return std::make_unique<CRecordingProgressWindow>(&progress); });
    CWaitCursorCounter cursor;
    std::vector<BYTE> records = CustomRecords(200);
    std::vector<BYTE> header = HeaderData("PLAN200", 200);
    // The flag is kept in the instrument object and BuildPlanHeader copies it to byte 12 of the
    // image, so it has to be set before the write. The expected packet must carry the 1 as well.
    bench.X7().SetReadOnlyFlag(1);

    const int result = bench.Run([&] { return bench.X7().WriteMemPlanB(kPlan, records.data(), 200, "PLAN200", header.data()); });
    CProgressDlg::SetWindowFactory(nullptr);

    EXPECT_EQ(result, 1);
    const SimBytes packet = Fixture("mem_plan_b_200.hex");
    // 6438 is 38 + 32 × 200, the number of bytes sent. The image in memory is two bytes longer,
    // because the last two zeros of the final entry are left out of the transfer.
    ASSERT_EQ(packet.size(), 6438u);
    EXPECT_EQ(bench.Sim().Items().Get({2, kPlan}), packet);
    const std::vector<SimBytes> pages = FramesOf(bench.Sim(), 0xA5);
    // 6438 = 25 × 256 + 38, so 25 full pages go out and a 26th carries the rest.
    ASSERT_EQ(pages.size(), 26u);
    for (size_t p = 0; p < pages.size(); ++p) {
        EXPECT_EQ(pages[p].size(), 260u);
        // Bytes 2 and 3 of a page frame hold the image offset, high byte first. The last page,
        // number 25, starts at 6400 = 0x1900 and so carries 19 00.
        EXPECT_EQ((pages[p][2] << 8 | pages[p][3]), static_cast<int>(p * 256)) << p;
    }
    SimBytes last(packet.begin() + 6400, packet.end());
    // A short page is still sent at full length, with 0xFF after the data: here 38 image bytes and
    // 218 bytes of fill.
    last.resize(256, 0xFF);
    EXPECT_EQ(SimHex(SimBytes(pages[25].begin() + 4, pages[25].end())), SimHex(last));
    EXPECT_EQ(FramesOf(bench.Sim(), 0xA6), (std::vector<SimBytes>{MemoryPlansPadded(Hex("72 A6"), 260)}));
    EXPECT_EQ(FfItemLength(packet), 0x1926u) << "the length the end of the transfer answers";
    EXPECT_EQ(bench.Sim().Keys().size(), 1u) << "the refresh key";
    EXPECT_TRUE(bench.Messages().empty());
    // The range is 2 because one pass has two steps, one before the image is sent and one after
    // the read-back. A second pass would set the range again and show up as further lines here.
    EXPECT_EQ(progress, (std::vector<std::string>{"caption Writing Mem.Plan PLAN200", "range 2 at 0", "range 2 at 1",
                                                  "range 2 at 2", "closed"}));
    EXPECT_EQ(cursor.Shows(), 1);
    EXPECT_TRUE(cursor.Paired());
}

// The header alone: 38 bytes sent, 40 compared (the block buffer's two zeros); the pauses of
// the transfer (10, 5, 10) and after it (50) before the read-back.
TEST(WriteMemPlanB, NoEntriesSendTheHeaderWithoutItsTrailingZeros) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    std::vector<BYTE> header = HeaderData("PLAN", 0);

    // A null record pointer is accepted as long as the count is 0; with a larger count
    // BuildPlanImage returns an empty image and nothing is sent.
    EXPECT_EQ(bench.Run([&] { return bench.X7().WriteMemPlanB(kPlan, nullptr, 0, "PLAN", header.data()); }), 1);

    const SimBytes sent = PlanHeader(2, 0);
    SimBytes page = Hex("72 A5 00 00");
    page.insert(page.end(), sent.begin(), sent.begin() + 38);
    page.resize(260, 0xFF);
    EXPECT_EQ(bench.Sim().Log().Frames(), (std::vector<SimBytes>{Hex("72 A4 00 00 00 00"), page,
                                                                 MemoryPlansPadded(Hex("72 A6"), 260),
                                                                 Hex("72 7C 02 07 00 00"), Hex("72 6E 0F 00 00 00")}));
    // The read-back and the refresh key share time 75, since no pause lies between a matching
    // comparison and the key.
    EXPECT_EQ(bench.Sim().Log().FrameTimes(), (std::vector<uint64_t>{10, 15, 25, 75, 75}));
    EXPECT_EQ(bench.Sim().Items().Get({2, kPlan}), SimBytes(sent.begin(), sent.begin() + 38));
}

TEST(WriteMemPlanB, RefusesACountAbove200OrOneTheHeaderDoesNotCarry) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    std::vector<BYTE> records = CustomRecords(201);
    CWaitCursorCounter cursor;
    // The first pair agrees with itself but exceeds the limit of 200. The other two are within the
    // limit but disagree, one with too many entries for the header and one with too few, so each
    // condition is tested apart from the other.
    for (const auto& [count, headerCount] : {std::pair{201, 201}, {3, 2}, {2, 3}}) {
        std::vector<BYTE> header = HeaderData("PLAN", headerCount);
        EXPECT_EQ(bench.Run([&] {
            return bench.X7().WriteMemPlanB(kPlan, records.data(), static_cast<WORD>(count), "PLAN", header.data());
        }),
                  0);
    }
    // BuildPlanImage checks the counts before the transfer begins, so a refusal leaves the
    // instrument untouched.
    EXPECT_TRUE(bench.Sim().Log().Frames().empty());
    EXPECT_TRUE(cursor.Paired());
}

// One case serves both whole-image writers. The first three numbers set faults that wear off after
// so many occurrences, and the rest is what the writer must then report. Begins counts sends of
// the image, since each send starts with one 0xA4 frame; reads counts item read requests,
// including those repeated inside a single ReadBlock2.
struct ImageCase {
    const char* name;
    int changedReads;
    int failedBegins;
    int failedReads;
    int result;
    std::vector<std::string> messages;
    size_t begins;
    size_t reads;
};

// GoogleTest finds this overload by the argument's type and prints the case name; without it a
// failing case would be shown as raw bytes.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.name; }

// WriteImageOwnWindow sends again after each difference. With two differences, passes c = 0 and c
// = 1 differ and c = 2 matches: three sends, three reads. With three differences, the pass at c =
// 2 differs too and ends the write. A refused begin ends it at once, with no read.
const ImageCase kImageBCases[] = {
    {"TwoDifferencesSendTheImageAgainTwice", 2, 0, 0, 1, {}, 3, 3},
    {"ThreeDifferencesFail", 3, 0, 0, 0, {"Verification Fail!"}, 3, 3},
    {"AFailedTransferIsNotRepeated", 0, 1, 0, 0, {"Transmission Fault!"}, 1, 0},
    {"AFailedReadBack", 0, 0, 5, 0, {"Error reading plan file. Verification fail!"}, 1, 5},
};

// WriteImageInWindow reads again before it sends again. With three differences, the reads at c =
// 0, 1 and 2 differ, c becomes 3 and the image is sent a second time, whose single read matches:
// two sends, four reads. A fourth difference meets c = 3 and fails. Failed transfers use the same
// counter: those at c = 0 and 1 are repeated, one at c = 2 is reported.
const ImageCase kImageECases[] = {
    {"ThreeDifferencesReadTwiceThenSendAgain", 3, 0, 0, 1, {}, 2, 4},
    {"FourDifferencesFail", 4, 0, 0, 0, {"Verification Fail!"}, 2, 4},
    {"TwoFailedTransfersAreRepeated", 0, 2, 0, 1, {}, 3, 1},
    {"ThreeFailedTransfersFail", 0, 3, 0, 0, {"Transmission Fault!"}, 3, 0},
    {"AFailedReadBack", 0, 0, 5, 0, {"Error reading plan file. Verification fail!"}, 1, 5},
};

void Arrange(FfBench& bench, const ImageCase& c) {
    bench.Sim().ChangeItemReads(c.changedReads);
    // A wrong answer to the begin command fails the transfer before any page is sent, which is the
    // cheapest way to make SendImage fail as a whole.
    if (c.failedBegins) bench.Sim().WrongAckFor([](const SimBytes& f) { return f[1] == 0xA4; }, c.failedBegins);
    if (c.failedReads) bench.Sim().WrongAckFor([](const SimBytes& f) { return f[1] == '|'; }, c.failedReads);
}

class ImageBTest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageBTest, RetriesAndReports) {
    const ImageCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(18));
    Arrange(bench, c);
    std::vector<BYTE> records = CustomRecords(2);
    std::vector<BYTE> header = HeaderData("PLAN", 2);
    CWaitCursorCounter cursor;

    EXPECT_EQ(bench.Run([&] { return bench.X7().WriteMemPlanB(kPlan, records.data(), 2, "PLAN", header.data()); }),
              c.result);

    EXPECT_EQ(bench.Messages(), c.messages);
    EXPECT_EQ(Count(bench.Sim(), 0xA4), c.begins);
    EXPECT_EQ(Count(bench.Sim(), '|'), c.reads);
    // The refresh key follows a verified write alone, so its count also shows that a failed write
    // leaves the instrument's display without a prompt to refresh.
    EXPECT_EQ(bench.Sim().Keys().size(), c.result ? 1u : 0u);
    // A failed transfer is aborted after 6-byte frames were asked for again.
    EXPECT_EQ(Count(bench.Sim(), 0xF0), c.failedBegins ? 1u : 0u);
    EXPECT_TRUE(cursor.Paired());
}

INSTANTIATE_TEST_SUITE_P(Paths, ImageBTest, ::testing::ValuesIn(kImageBCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ImageETest : public ::testing::TestWithParam<ImageCase> {};

TEST_P(ImageETest, RetriesAndReports) {
    const ImageCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(28));
    Arrange(bench, c);
    std::vector<BYTE> records = CustomRecords(2);
    std::vector<BYTE> header = HeaderData("PLAN", 2);
    CProgressDlg dialog;
    // This writer reports into the caller's dialog and opens none itself. The dialog is destroyed
    // before the bench, as it was declared later, so the pointer is taken back at the end of the
    // test.
    bench.X7().m_pProgress = &dialog;
    CWaitCursorCounter cursor;

    EXPECT_EQ(bench.Run([&] {
        // Any kind other than 11 selects category 2, so 0 stands for an ordinary memory plan.
        return bench.X7().WriteMemPlanE(kPlan, records.data(), 2, "PLAN", header.data(), 0);
    }),
              c.result);

    EXPECT_EQ(bench.Messages(), c.messages);
    EXPECT_EQ(Count(bench.Sim(), 0xA4), c.begins);
    EXPECT_EQ(Count(bench.Sim(), '|'), c.reads);
    // Unlike WriteMemPlanB, this writer leaves the refresh key to its caller, even after success.
    EXPECT_TRUE(bench.Sim().Keys().empty());
    EXPECT_EQ(dialog.GetOperationText(), "Writing Mem.Plan PLAN");
    EXPECT_TRUE(cursor.Paired());
    bench.X7().m_pProgress = nullptr;
}

INSTANTIATE_TEST_SUITE_P(Paths, ImageETest, ::testing::ValuesIn(kImageECases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WriteMemPlanE, KindElevenWritesACustomPlanAndReadsItBack) {
    FfBench bench(Link::Usb, AutomaticModel(19));
    std::vector<BYTE> records = CustomRecords(1);
    std::vector<BYTE> header = HeaderData("PLAN", 1);

    EXPECT_EQ(bench.Run([&] { return bench.X7().WriteMemPlanE(kPlan, records.data(), 1, "PLAN", header.data(), 11); }),
              1);

    const std::optional<SimBytes> item = bench.Sim().Items().Get({11, kPlan});
    ASSERT_TRUE(item);
    // The stored item has 70 bytes (38 + 32), so its first 40 form a whole header. Its length
    // field is 22 + 32 = 54, and the category byte is the one difference from a memory plan.
    EXPECT_EQ(SimHex(SimBytes(item->begin(), item->begin() + 40)), SimHex(PlanHeader(11, 1)));
    // The read-back has to ask for category 0x0B as well; reading category 2 would compare against
    // another item.
    EXPECT_EQ(FramesOf(bench.Sim(), '|'), (std::vector<SimBytes>{Hex("72 7C 0B 07 00 00")}));
}

struct PageCase {
    int failures;
    BOOL result;
    size_t pages;
};

// A page is sent again up to 10 times, 10 ms after each failure.
TEST(SendImage, APageIsSentAgainUpToTenTimes) {
    // With 10 failures the first page goes out 11 times, the last one accepted, and the short
    // second page makes 12. With 11 failures the first attempt and all ten repeats are refused, so
    // the second page is not reached and the count stays at 11.
    for (const PageCase& c : {PageCase{10, TRUE, 12}, PageCase{11, FALSE, 11}}) {
        FfBench bench(Link::Usb, AutomaticModel(18));
        bench.Sim().WrongAckFor([](const SimBytes& f) { return f[1] == 0xA5; }, c.failures);
        // A plan of 8 entries: one full page and one of 38 bytes.
        SimBytes image = PlanHeader(2, 8);
        // 294 = 38 + 32 × 8, the length sent for eight entries, and 256 + 38 as pages. The fill
        // value has no meaning as programme data; SendImage passes the bytes on without looking at
        // them.
        image.resize(294, 0x5A);
        EXPECT_EQ(bench.Run([&] { return bench.X7().SendImage(image.data(), 294); }), c.result);
        EXPECT_EQ(Count(bench.Sim(), 0xA5), c.pages) << c.failures;
        const std::vector<SimBytes> frames = bench.Sim().Log().Frames();
        if (c.result) {
            EXPECT_EQ(frames.back()[1], 0xA6);
            const std::vector<uint64_t> times = bench.Sim().Log().FrameTimes();
            // Frame 0 is the begin command, frame 1 the first try of the page and frame 2 its
            // first repeat, so this difference is the retry pause alone.
            EXPECT_EQ(times[2] - times[1], 10u) << "the pause after a failed page";
        } else {
            EXPECT_EQ(frames.back(), MemoryPlansPadded(Hex("72 60 06"), 260)) << "6-byte frames are asked for again";
            EXPECT_EQ(Count(bench.Sim(), 0xA6), 0u);
        }
    }
}

// ---- Entry by entry -----------------------------------------------------------------------------------

TEST(WriteMemPlanA, NoEntriesCommitTheHeaderAndReadItBack) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    std::vector<BYTE> header = HeaderData("PLAN", 0);
    CWaitCursorCounter cursor;

    // WriteMemPlanA writes entries and commits, but writes no header. The header therefore has to
    // be staged first, and the commit then covers both.
    EXPECT_EQ(bench.Run([&] { return bench.X7().WriteMemPlanHeader(kPlan, header.data()); }), 1);
    EXPECT_EQ(bench.Run([&] { return bench.X7().WriteMemPlanA(kPlan, nullptr, 0, "PLAN"); }), 1);

    EXPECT_EQ(Count(bench.Sim(), 0x80), 40u) << "the header byte by byte";
    EXPECT_EQ(Count(bench.Sim(), 0x81), 1u);
    EXPECT_EQ(FramesOf(bench.Sim(), '|'), (std::vector<SimBytes>{Hex("72 7C 02 07 00 00")}));
    // Written this way the item keeps all 40 header bytes, while the paged transfer of an empty
    // plan stores 38.
    EXPECT_EQ(bench.Sim().Items().Get({2, kPlan}), PlanHeader(2, 0));
    EXPECT_EQ(bench.Sim().Keys().size(), 1u);
    EXPECT_TRUE(bench.Messages().empty());
    EXPECT_TRUE(cursor.Paired());
}

// A case for WriteMemPlanA. rplMode goes into m_bRplMode, which on lines that follow it turns the
// read-back to category 11 without changing what is written.
struct EntriesCase {
    const char* name;
    int changedReads;
    int failedWrites;
    int rplMode;
    int result;
    std::vector<std::string> messages;
    size_t reads;
};

void PrintTo(const EntriesCase& c, std::ostream* os) { *os << c.name; }

// VerifyAndRefresh reads up to three times while the item differs, and it does not write again:
// one difference costs a second read, three end in failure. A failed write skips the reading and
// gives the verification message alone. A failed read stops the loop at once and gives two
// messages, its own and then the verification one.
const EntriesCase kEntriesACases[] = {
    {"Written", 0, 0, 0, 1, {}, 1},
    {"ADifferenceIsReadAgain", 1, 0, 0, 1, {}, 2},
    {"ThreeDifferencesFail", 3, 0, 0, 0, {"Verification Fail!"}, 3},
    {"AFailedWriteIsAbortedAndNotReadBack", 0, 1, 0, 0, {"Verification Fail!"}, 0},
    // The custom-category flag makes W-7 read item (11, 7), which the header did not make.
    {"TheCustomCategoryIsReadBack", 0, 0, 1, 0,
     {"Error reading plan file. Verification fail!", "Verification Fail!"}, 5},
};

class EntriesATest : public ::testing::TestWithParam<EntriesCase> {};

TEST_P(EntriesATest, VerifiesTheEntriesWritten) {
    const EntriesCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(19));
    std::vector<BYTE> records = CustomRecords(2);
    std::vector<BYTE> header = HeaderData("PLAN", 2);
    ASSERT_EQ(bench.Run([&] { return bench.X7().WriteMemPlanHeader(kPlan, header.data()); }), 1);
    // The faults are set after the header has been written, so that the counts in the case apply
    // to WriteMemPlanA alone.
    bench.Sim().ChangeItemReads(c.changedReads);
    bench.Sim().WrongAckFor(IsEntryWrite, c.failedWrites);
    bench.X7().m_bRplMode = static_cast<BYTE>(c.rplMode);
    CWaitCursorCounter cursor;

    EXPECT_EQ(bench.Run([&] { return bench.X7().WriteMemPlanA(kPlan, records.data(), 2, "PLAN"); }), c.result);

    EXPECT_EQ(bench.Messages(), c.messages);
    EXPECT_EQ(Count(bench.Sim(), '|'), c.reads);
    EXPECT_EQ(Count(bench.Sim(), 0xF0), c.failedWrites ? 1u : 0u);
    // Abort and commit exclude each other: WritePlanEntries sends one or the other, depending on
    // whether the entry blocks were accepted.
    EXPECT_EQ(Count(bench.Sim(), 0x81), c.failedWrites ? 0u : 1u);
    EXPECT_EQ(bench.Sim().Keys().size(), c.result ? 1u : 0u);
    EXPECT_TRUE(cursor.Paired());
}

INSTANTIATE_TEST_SUITE_P(Paths, EntriesATest, ::testing::ValuesIn(kEntriesACases),
                         [](const auto& info) { return std::string(info.param.name); });

// A case for WriteMemPlanC, which can repair a bad write by itself. headerRewrites is the number
// of times it wrote the header again, apart from the header the test writes beforehand.
struct EntriesCCase {
    const char* name;
    int changedReads;
    int failedWrites;
    int result;
    std::vector<std::string> messages;
    size_t reads;
    size_t headerRewrites;
};

void PrintTo(const EntriesCCase& c, std::ostream* os) { *os << c.name; }

// One counter c runs through reads and rewrites. Three differences raise it to 3 and the fourth
// read matches. A fourth difference at c = 3 makes it 4 and rewrites header and entries; a fifth
// makes it 5 and rewrites again; a sixth at c = 5 fails, after six reads and two rewrites. Failed
// entry writes rewrite at c = 0 and 1 and give up at c = 2.
const EntriesCCase kEntriesCCases[] = {
    {"Written", 0, 0, 1, {}, 1, 0},
    {"ThreeDifferencesAreReadAgain", 3, 0, 1, {}, 4, 0},
    {"AFourthDifferenceRewritesHeaderAndEntries", 4, 0, 1, {}, 5, 1},
    {"SixDifferencesFail", 6, 0, 0, {"Verification Fail!"}, 6, 2},
    {"TwoFailedEntryWritesRewriteTheHeaderTwice", 0, 2, 1, {}, 1, 2},
    {"ThreeFailedEntryWritesFail", 0, 3, 0, {"Transmission Fault!"}, 0, 2},
};

class EntriesCTest : public ::testing::TestWithParam<EntriesCCase> {};

TEST_P(EntriesCTest, RewritesTheHeaderItself) {
    const EntriesCCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(18));
    std::vector<BYTE> records = CustomRecords(2);
    std::vector<BYTE> header = HeaderData("PLAN", 2);
    ASSERT_EQ(bench.Run([&] { return bench.X7().WriteMemPlanHeader(kPlan, header.data()); }), 1);
    bench.Sim().Log().TakeErrors();
    // Each header attempt starts with a directory read, so these frames count header writes. The
    // one made by the header above is subtracted later.
    const size_t directoryReads = Count(bench.Sim(), '{');
    bench.Sim().ChangeItemReads(c.changedReads);
    bench.Sim().WrongAckFor(IsEntryWrite, c.failedWrites);
    CProgressDlg dialog;
    dialog.Show("Writing");
    bench.X7().m_pProgress = &dialog;
    CWaitCursorCounter cursor;

    EXPECT_EQ(bench.Run([&] { return bench.X7().WriteMemPlanC(kPlan, records.data(), 2, "PLAN", header.data()); }),
              c.result);

    bench.X7().m_pProgress = nullptr;
    EXPECT_EQ(bench.Messages(), c.messages);
    EXPECT_EQ(Count(bench.Sim(), '|'), c.reads);
    EXPECT_EQ(Count(bench.Sim(), '{') - directoryReads, c.headerRewrites);
    EXPECT_TRUE(bench.Sim().Keys().empty());
    EXPECT_EQ(dialog.GetOperationText(), "Writing Mem.Plan PLAN");
    if (c.result) {
        // The range is set again on each pass and stepped once per entry, so the position ends at
        // 2 even when the entries were written several times.
        EXPECT_EQ(dialog.GetPosition(), 2);
        const std::optional<SimBytes> item = bench.Sim().Items().Get({2, kPlan});
        ASSERT_TRUE(item);
        // Entry by entry the last entry goes out whole, which gives 104 bytes; the paged transfer
        // would leave the item at 102.
        EXPECT_EQ(item->size(), 40u + 64u);
    }
    EXPECT_TRUE(cursor.Paired());
}

INSTANTIATE_TEST_SUITE_P(Paths, EntriesCTest, ::testing::ValuesIn(kEntriesCCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The per-line differences, written entry by entry and read back --------------------------------------

struct LineCase {
    const char* name;
    int model;
    BYTE standard;
    // The polarisation byte expected in the item when the record holds 0xA5. Its top bits are 101,
    // so a line that maps keeps the low five bits (0x05) and sets 0x20, giving 0x25; a line that
    // does not map leaves 0xA5.
    BYTE writtenPolarisation;
    // The first parameter byte after reading, from 0x83 as written: 0x03 where the line's table
    // clears the top bit for this standard and model, otherwise still 0x83.
    BYTE readParameter;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

// Writing and reading differ independently, so the cases combine both. Standards 19 and 25 on
// model 22 lie on either side of a range limit, as do 35 and 36 on model 60. Standard 34 keeps the
// bit on model 28 and loses it on model 47, so the standard alone does not decide.
const LineCase kLineCases[] = {
    {"X7MapsAndKeepsBit7", 18, 19, 0x25, 0x83},
    {"W7NeitherMapsNorKeeps", 19, 19, 0xA5, 0x03},
    {"XW7Maps", 20, 19, 0x25, 0x03},
    {"K7ClearsFrom20", 22, 19, 0xA5, 0x83},
    {"K7Clears25", 22, 25, 0xA5, 0x03},
    {"ZV32YMaps", 28, 24, 0x25, 0x03},
    {"ZV32YKeeps34", 28, 34, 0x25, 0x83},
    {"Model47Clears34", 47, 34, 0x25, 0x03},
    {"Model60Clears35", 60, 35, 0x25, 0x03},
    {"Model60Keeps36", 60, 36, 0x25, 0x83},
    {"Model41Clears37", 41, 37, 0x25, 0x03},
};

class LineTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(LineTest, MapsThePolarisationOnWritingAndClearsBit7OnReading) {
    const LineCase& c = GetParam();
    FfBench bench(LinkOfModel(c.model), AutomaticModel(c.model));
    std::vector<BYTE> records = CustomRecords(1);
    ProgramFields written(records.data(), kCustomProgramLayout);
    written.SetStandard(c.standard);
    written.SetParameter(0x83);
    written.SetOption(0xA5);
    std::vector<BYTE> header = HeaderData("PLAN", 1);

    ASSERT_EQ(bench.Run([&] {
        return bench.X7().WriteMemPlanHeader(kPlan, header.data()) &&
               bench.X7().WriteMemPlanA(kPlan, records.data(), 1, "PLAN");
    }),
              1);
    const std::optional<SimBytes> item = bench.Sim().Items().Get({2, kPlan});
    ASSERT_TRUE(item);
    // The first entry starts at byte 40 and holds its polarisation at offset 20.
    EXPECT_EQ((*item)[40 + 20], c.writtenPolarisation);

    // The fill 0xEE marks what the readers leave alone. The header reader writes bytes 0 to 8 and
    // 18 to 22, so 9 to 17 must still show the fill in the final comparison.
    std::vector<BYTE> readHeader(23, 0xEE);
    std::vector<BYTE> read(kRecordSize, 0xEE);
    ASSERT_EQ(bench.Run([&] {
        return bench.X7().ReadMemPlanHeader(kPlan, readHeader.data()) && bench.X7().ReadMemPlan(kPlan, read.data(), 1);
    }),
              1);
    EXPECT_EQ(Count(bench.Sim(), '|'), 1u) << "the image read back stays held for the readers";
    ProgramFields p(read.data(), kCustomProgramLayout);
    EXPECT_EQ(p.Standard(), c.standard);
    EXPECT_EQ(p.Parameter(), c.readParameter);
    EXPECT_EQ(p.Parameter2(), 0x80);
    // The mapping is not undone on reading: a record with 0xA5 that was written through a mapping
    // line comes back with 0x25.
    EXPECT_EQ(p.Option(), c.writtenPolarisation) << "read as written";
    EXPECT_EQ(p.Channel(), "000");
    EXPECT_EQ(p.Name(), "P0000000");
    EXPECT_EQ(p.Frequency(), 10000000u);
    EXPECT_EQ(p.LocalOscillator(), 9750);
    EXPECT_EQ(SimHex(readHeader), "50 4C 41 4E 00 00 00 00 00 EE EE EE EE EE EE EE EE EE 01 01 02 03 04");
}

INSTANTIATE_TEST_SUITE_P(Lines, LineTest, ::testing::ValuesIn(kLineCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The readers -------------------------------------------------------------------------------------------

TEST(ReadMemPlanHeader, TakesACountAbove200As200AndTheReadOnlyByte) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    SimBytes image = PlanHeader(2, 0);
    // The count is limited in the caller's header data, not in the held image, so that a caller
    // who sizes its records by it asks for no more than 200.
    image[33] = 250;
    image[12] = 1;
    bench.Sim().Items().Put({2, kPlan}, image);
    std::vector<BYTE> header(23, 0);

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadMemPlanHeader(kPlan, header.data()); }), 1);

    EXPECT_EQ(header[18], 200);
    EXPECT_EQ(bench.X7().m_byPlanReadOnly, 1);
    EXPECT_EQ(bench.X7().m_bBlockBufferHeld, 1) << "kept for the entries";
}

TEST(ReadMemPlan, AnImageTooShortForTheCountFailsAndLeavesTheRecords) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    SimBytes image = PlanHeader(2, 2);
    // This is 102 bytes. Two entries end at 104, which the two extra zeros of the block buffer
    // just cover; three would end at 136 and are refused.
    image.resize(40 + 32 + 30, 0x41);  // the second entry without its last two bytes
    bench.Sim().Items().Put({2, kPlan}, image);
    std::vector<BYTE> records(kRecordSize * 3, 0xEE);

    // The length is checked before the first record is decoded, so a failure cannot leave half a
    // plan behind. It also releases the block, and the next call therefore reads the item afresh.
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadMemPlan(kPlan, records.data(), 3); }), 0);
    EXPECT_EQ(records, std::vector<BYTE>(kRecordSize * 3, 0xEE));
    // Two whole entries (the block buffer's two zeros end the second) are read.
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadMemPlan(kPlan, records.data(), 2); }), 1);
    EXPECT_EQ(records[kRecordSize], 0x41);
    EXPECT_EQ(bench.X7().m_bBlockBufferHeld, 0);
}

TEST(ReadMemPlan, AHeldImageIsDecodedWithoutARead) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    SimBytes image = PlanHeader(2, 1);
    image.resize(72, 0);
    image[40] = 0x05;
    bench.Sim().Items().Put({2, 9}, image);
    // The held item is number 9 while the reader below asks for 7. The decoded standard 5 shows
    // that a held image is taken without comparing its number.
    ASSERT_TRUE(bench.Run([&] { return bench.X7().ReadBlock2(2, 9); }));
    std::vector<BYTE> records(kRecordSize, 0);
    CProgressDlg dialog;
    dialog.Show("Reading");
    dialog.SetGlobalRange(4);
    bench.X7().m_pProgress = &dialog;

    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadMemPlan(kPlan, records.data(), 1); }), 1);

    bench.X7().m_pProgress = nullptr;
    EXPECT_EQ(records[0], 0x05);
    EXPECT_EQ(Count(bench.Sim(), '|'), 1u);
    EXPECT_EQ(dialog.GetOperationText(), "Reading Mem. Plan Channel");
    EXPECT_EQ(dialog.GetPosition(), 1);
    // The global bar moves once for each plan read, the ordinary one once for each entry.
    EXPECT_EQ(dialog.GetGlobalPosition(), 1);
}

// ---- Headers and erases -------------------------------------------------------------------------------------

TEST(WriteCustomHeader, WritesCategoryElevenOnceWhereTheLineHasCustomPlans) {
    std::vector<BYTE> header = HeaderData("PLAN", 0);
    for (const auto& [model, result] : {std::pair{18, 0}, {19, 1}, {28, 1}}) {
        FfBench bench(Link::Usb, AutomaticModel(model));
        EXPECT_EQ(bench.Run([&] { return bench.X7().WriteCustomHeader(kPlan, header.data()); }), result);
        if (result) {
            // The header is only staged: WriteCustomHeader does not commit, which is left to the
            // writing of the entries.
            EXPECT_EQ(bench.Sim().Items().Staged(), PlanHeader(11, 0));
        } else {
            EXPECT_TRUE(bench.Sim().Log().Frames().empty());
        }
    }
}

TEST(WriteMemPlanHeader, FourAttemptsEachAbortedAfterAFailure) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    std::vector<BYTE> header = HeaderData("PLAN", 0);
    // Bytes 2 and 3 of the frame are the offset, high byte first, so this refuses header byte 5.
    // Four refusals use up the four attempts.
    bench.Sim().WrongAckFor([](const SimBytes& f) { return f[1] == 0x80 && f[2] == 0 && f[3] == 5; }, 4);
    EXPECT_EQ(bench.Run([&] { return bench.X7().WriteMemPlanHeader(kPlan, header.data()); }), 0);
    EXPECT_EQ(Count(bench.Sim(), '{'), 4u);
    EXPECT_EQ(Count(bench.Sim(), 0xF0), 4u);
    // Each attempt starts again at offset 0 and stops at the refused byte 5, so it writes six
    // bytes.
    EXPECT_EQ(Count(bench.Sim(), 0x80), 4u * 6u);
    EXPECT_TRUE(bench.Messages().empty());
}

// The cable meter's echo of header byte 0x11 is 00 11 and its end byte 11. Models 46 and 48 take
// a 0x11 with nothing queued behind it as the end: where the pieces of that echo are there
// together (a bridge that passes a chunk on at each data byte 0x11) the byte is written like any
// other; where its end byte comes only after the program looked, it leads the next byte's answer
// and fails the attempt. Four such attempts, each aborted, fail the header: 19 writes each.
TEST(WriteMemPlanHeader, CableEchoOfByte11ComingInTwoPieces) {
    std::vector<BYTE> header = HeaderData("PLAN", 0);
    const auto byteAt = [](BYTE offset) {
        // The offset is captured by value because the returned predicate is used after byteAt has
        // returned.
        return [offset](const SimBytes& f) { return f.size() == 6 && f[1] == 0x80 && f[2] == 0 && f[3] == offset; };
    };
    for (const bool together : {true, false}) {
        SCOPED_TRACE(together ? "together" : "end byte late");
        FfBench bench(Link::Kelvo5, CableModel(48));
        bench.Sim().BreakAtEndBytes(0);
        if (!together) {
            for (int attempt = 1; attempt <= 4; ++attempt) {
                // The end byte is taken off the answer to offset 0x11 and put in front of the
                // answer to 0x12, as if it had arrived late. This is done for each of the four
                // attempts, or a later one would succeed.
                bench.Sim().RelayAnswerAt(byteAt(0x11), attempt, [](SimAnswer& answer) { answer.pop_back(); });
                bench.Sim().RelayAnswerAt(byteAt(0x12), attempt, [](SimAnswer& answer) {
                    answer.insert(answer.begin(), CSimChunk{SimBytes{0x11}, 0});
                });
            }
        }
        const int written = bench.Run([&] { return bench.X7().WriteMemPlanHeader(kPlan, header.data()); });
        // The offset of the last byte written before each abort.
        std::vector<int> failedAfter;
        int last = -1;
        for (const SimBytes& frame : bench.Sim().Log().Frames()) {
            if (frame[1] == 0x80) last = frame[3];
            // The offset is reset to -1 with each abort, so an abort with no byte written before
            // it would appear as -1 and not repeat the previous offset.
            if (frame[1] == 0xF0) failedAfter.push_back(std::exchange(last, -1));
        }
        if (together) {
            EXPECT_EQ(written, 1);
            EXPECT_EQ(Count(bench.Sim(), 0x80), 40u);
            EXPECT_TRUE(failedAfter.empty());
            EXPECT_EQ(bench.Sim().Items().Staged(), PlanHeader(2, 0));
        } else {
            EXPECT_EQ(written, 0);
            EXPECT_EQ(Count(bench.Sim(), '{'), 4u);
            // Offsets 0 to 0x12 are 19 bytes: the failure shows one byte after the one whose echo
            // was split.
            EXPECT_EQ(Count(bench.Sim(), 0x80), 4u * 19u);
            EXPECT_EQ(failedAfter, std::vector<int>(4, 0x12));
        }
        EXPECT_TRUE(bench.Messages().empty());
    }
}

// A custom plan's download whose header write fails answers the failure and commits nothing: the
// meter keeps the plan it held. Category 11 goes through the one-attempt header, category 2
// through the four-attempt one (model 22 writes both before the entries).
TEST(CustomPlanDownload, AFailedHeaderFailsTheDownloadAndTheMeterKeepsItsPlan) {
    for (const BYTE category : {BYTE{11}, BYTE{2}}) {
        SCOPED_TRACE(static_cast<int>(category));
        FfBench bench(Link::Usb, AutomaticModel(22));
        bench.App().m_bConnected = 1;
        const SimBytes stored = FfPlanImage(category, 3, "KEEP", 0, {SimBytes{1}, SimBytes{2}});
        bench.Sim().Items().Put({category, 3}, stored);
        CPlan_Memory root;
        ASSERT_EQ(bench.Run([&] { return bench.X7().ReadPlansAndLoggers(&root); }), TRUE);
        CPlan_Memory* folder = nullptr;
        ASSERT_TRUE(root.FindChild(category == 11 ? "Instrument Files\\Autoscan" : "Instrument Files\\Mem. Plan",
                                   folder));
        ASSERT_EQ(folder->GetCount(), 1);
        auto* plan = dynamic_cast<CProgram*>(folder->GetAt(0));
        ASSERT_NE(plan, nullptr);
        // Four refusals are enough for either route: the one-attempt header fails at the first,
        // the four-attempt header uses up all four.
        bench.Sim().WrongAckFor([](const SimBytes& f) { return f[1] == 0x80 && f[2] == 0 && f[3] == 5; }, 4);

        EXPECT_EQ(bench.Run([&] { return plan->DownloadToInstrument(); }), 0);

        // The meter replaces a stored plan when the transfer is committed, so the absence of 0x81
        // is what keeps the old plan in place.
        EXPECT_EQ(Count(bench.Sim(), 0x81), 0u) << "nothing committed";
        EXPECT_EQ(SimHex(*bench.Sim().Items().Get({category, 3})), SimHex(stored));
        EXPECT_FALSE(bench.Sim().Items().Get({0, 0}));
    }
}

// custom selects EraseMemPlanItemEx, and refresh is the value given to m_bLastItemOfBatchErase.
// The expected text lists the frames in order, with the key shown by its name.
struct EraseCase {
    const char* name;
    int model;
    bool custom;
    int refresh;
    int result;
    const char* frames;
};

void PrintTo(const EraseCase& c, std::ostream* os) { *os << c.name; }

// The value 1 adds a directory read and the refresh key after the erase; 0 leaves the erase alone,
// so a batch refreshes once at its end. Model 18 has no custom plans and must send nothing at all.
const EraseCase kEraseCases[] = {
    {"MemoryPlanRefreshes", 18, false, 1, 1, "72 7D 02 07 2C 00 | 72 7B 00 00 00 00 | key"},
    {"InABatchOnlyTheErase", 18, false, 0, 1, "72 7D 02 07 2C 00"},
    {"CustomPlan", 19, true, 1, 1, "72 7D 0B 07 2C 00 | 72 7B 00 00 00 00 | key"},
    {"CustomPlanInABatch", 28, true, 0, 1, "72 7D 0B 07 2C 00"},
    {"X7HasNoCustomPlans", 18, true, 1, 0, ""},
};

class EraseTest : public ::testing::TestWithParam<EraseCase> {};

TEST_P(EraseTest, ErasesAndRefreshesOutsideABatch) {
    const EraseCase& c = GetParam();
    FfBench bench(Link::Usb, AutomaticModel(c.model));
    // Plan 7 is stored in both categories, so the category byte in the erase frame alone tells
    // which one was meant.
    bench.Sim().Items().Put({2, kPlan}, PlanHeader(2, 0));
    bench.Sim().Items().Put({11, kPlan}, PlanHeader(11, 0));
    bench.App().m_bLastItemOfBatchErase = c.refresh;
    CWaitCursorCounter cursor;

    EXPECT_EQ(bench.Run([&] {
        return c.custom ? bench.X7().EraseMemPlanItemEx(kPlan) : bench.X7().EraseMemPlanItem(kPlan);
    }),
              c.result);

    EXPECT_EQ(FramesText(bench.Sim()), c.frames);
    EXPECT_TRUE(cursor.Paired());
}

INSTANTIATE_TEST_SUITE_P(Items, EraseTest, ::testing::ValuesIn(kEraseCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
