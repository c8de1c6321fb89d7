// Item, block and screen commands against the simulated instrument, on the virtual clock: the
// directory and its item lists, the block buffer, writes by address and their announced frame
// lengths, the screen, tuning, and the boot-loader and restart steps on the fake serial backend.
// Frames and answers are written out by hand.
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "instruments/fixedframe/test_support.h"
#include "platform/io/clock.h"

namespace {

using namespace fftest;

// How long a USB read without an answer waits, derived from the shared read time-out. WriteBlock's
// unanswered write below must last exactly this long.
const long kAckWait = UsbReadWait(kReadTimeoutMs);

// Lists are compared as hex text, so a mismatch shows the bytes themselves. An empty list gives an
// empty string, which is what the case tables write for a list that must hold nothing.
std::string ItemCommandsListed(const CByteArray& array) { return SimHex(array.vec()); }

// Takes the bytes by value, so the caller's copy keeps its length. A length below the present size
// would cut the bytes instead of padding them.
SimBytes ItemCommandsPadded(SimBytes bytes, size_t length) {
    bytes.resize(length, 0);
    return bytes;
}

SimBytes ItemCommandsJoin(std::initializer_list<SimBytes> parts) {
    SimBytes joined;
    for (const SimBytes& part : parts) joined.insert(joined.end(), part.begin(), part.end());
    return joined;
}

// Gives each position a value of its own, so a shifted or cut copy shows up in a comparison.
// Values wrap at a byte: starting from 1, index 254 holds 255 and index 255 holds 0, so longer
// runs repeat after 256 bytes.
SimBytes ItemCommandsCounting(size_t count, BYTE first = 1) {
    SimBytes bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<BYTE>(first + i);
    return bytes;
}

// An answer with the data framed by FfAnswer. Answered({}) is still an answer, one that carries no
// data, whereas an empty SimAnswer in a script stands for silence. The tests below rely on that
// difference.
SimAnswer Answered(const SimBytes& data) { return {{FfAnswer(data), 0}}; }

// ---- The directory ---------------------------------------------------------------------------------

struct DirectoryCase {
    const char* name;
    // The answer's data as pairs of category and item number. The two pair fields below keep both
    // bytes of a record, the other lists keep the item number alone.
    const char* records;
    const char* channelPlans;
    const char* memoryPlans;
    const char* loggers;
    const char* spectra;
    const char* userData;
    const char* category0;
};

// GoogleTest finds this overload by the argument's type and uses it when it prints a parameter, so
// a failing case is shown by its name and not as a dump of the struct's bytes.
void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

// Traced for the first case: 01 05 and 01 07 put 05 and 07 in the channel plans, 03 02 puts 02 in
// the loggers, 09 01 is kept whole as user data, and 0C 04 goes to no list of its own. All five
// records stay in the directory pairs in the order they came.
const DirectoryCase kDirectoryCases[] = {
    {"CategoryTwelveIsListedInThePairsOnly", "01 05 01 07 03 02 09 01 0C 04", "05 07", "", "02", "", "09 01", ""},
    {"EveryCategoryWithAList", "00 03 02 06 08 01 0B 02 03 04 09 00", "", "06", "04", "01", "09 00", "00 03"},
    {"AnEmptyDirectory", "", "", "", "", "", "", ""},
};

class ReadDirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(ReadDirectoryTest, FillsTheItemListsInAnswerOrder) {
    const DirectoryCase& c = GetParam();
    FfBench bench(Link::Usb);
    CInstrument_X_7& x7 = bench.X7();
    // What a directory read before left.
    for (CByteArray* list : {&x7.m_channelPlanList, &x7.m_memoryPlanList, &x7.m_loggerList, &x7.m_spectrumList,
                             &x7.m_userDataPairs, &x7.m_category0Pairs, &x7.m_directoryPairs}) {
        // A stale entry in each list. It must be gone afterwards even in the case without records,
        // so the read has to clear the lists and not just append to them.
        list->Add(0x63);
    }
    // The script allows for one request and gives one answer. The empty case still answers, with
    // no data, and that counts as a successful read of an empty directory.
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 7B 00 00 00 00"), Answered(Hex(c.records)))});

    EXPECT_TRUE(bench.Run([&] { return x7.ReadDirectory(); }));

    EXPECT_EQ(ItemCommandsListed(x7.m_channelPlanList), c.channelPlans);
    EXPECT_EQ(ItemCommandsListed(x7.m_memoryPlanList), c.memoryPlans);
    EXPECT_EQ(ItemCommandsListed(x7.m_loggerList), c.loggers);
    EXPECT_EQ(ItemCommandsListed(x7.m_spectrumList), c.spectra);
    EXPECT_EQ(ItemCommandsListed(x7.m_userDataPairs), c.userData);
    EXPECT_EQ(ItemCommandsListed(x7.m_category0Pairs), c.category0);
    EXPECT_EQ(ItemCommandsListed(x7.m_directoryPairs), c.records);
    EXPECT_EQ(ItemCommandsListed(x7.m_autoscanList), "") << "the directory read leaves the autoscan list to the import";
}

INSTANTIATE_TEST_SUITE_P(Answers, ReadDirectoryTest, ::testing::ValuesIn(kDirectoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// On the serial line a record can come cut in half: a 0x11 at an odd count is data until the
// silence after it says it was the end.
TEST(ReadDirectory, OddAnswerLeavesTheListsAsTheyWere) {
    FfBench bench(Link::Bolk);
    CInstrument_X_7& x7 = bench.X7();
    // Entries from an earlier read. Finding them unchanged at the end shows that the lists are not
    // cleared until the answer has been accepted.
    x7.m_channelPlanList.Add(0x07);
    x7.m_directoryPairs.vec() = {0x01, 0x07};
    // Written out by hand because the data is deliberately uneven: 01 05 is a whole record, 03 is
    // half of one, and then comes the 0x11. The 10000 ms wait expected below is the silence that
    // settles that the 0x11 was the end.
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 7B 00 00 00 00"), {{Hex("08 13 01 05 03 11"), 0}})});

    EXPECT_FALSE(bench.Run([&] { return x7.ReadDirectory(); }, {10000}));

    EXPECT_EQ(ItemCommandsListed(x7.m_channelPlanList), "07");
    EXPECT_EQ(ItemCommandsListed(x7.m_directoryPairs), "01 07");
}

TEST(ReadDirectory, WithoutAnAnswerTheListsStay) {
    FfBench bench(Link::Bolk);
    CInstrument_X_7& x7 = bench.X7();
    x7.m_loggerList.Add(0x02);
    // Unlike the cut record above, nothing arrives at all, so the shorter 3000 ms wait runs out
    // and the logger list must still hold its old entry.
    bench.Sim().SilenceNext(1);
    EXPECT_FALSE(bench.Run([&] { return x7.ReadDirectory(); }, {3000}));
    EXPECT_EQ(ItemCommandsListed(x7.m_loggerList), "02");
}

TEST(ReadDirectory, StoredItemsAreListedInTheOrderTheInstrumentKeepsThem) {
    FfBench bench(Link::Kelvo5);
    CInstrument_X_7& x7 = bench.X7();
    // The items are put in neither category nor number order. A store or a read that sorted them
    // would give 01 01 first, so the expected pairs below pin the order of insertion.
    bench.Sim().Items().Put({2, 4}, Hex("02 04 00 00"));
    bench.Sim().Items().Put({1, 1}, Hex("01 01 00 00"));
    bench.Sim().Items().Put({3, 9}, Hex("03 09 00 00"));
    // The K-7 line pauses before its directory command.
    EXPECT_TRUE(bench.Run([&] { return x7.ReadDirectory(); }, {1000, 200}));
    EXPECT_EQ(ItemCommandsListed(x7.m_directoryPairs), "02 04 01 01 03 09");
    EXPECT_EQ(ItemCommandsListed(x7.m_memoryPlanList), "04");
    EXPECT_EQ(ItemCommandsListed(x7.m_channelPlanList), "01");
    EXPECT_EQ(ItemCommandsListed(x7.m_loggerList), "09");
}

// Needs no bench, since the call touches members only. The item lists survive it, so code that
// wants them empty cannot rely on this reset.
TEST(ResetRxBuffer, EmptiesTheDirectoryPairsOnly) {
    CInstrument_X_7 x7;
    x7.m_directoryPairs.vec() = {0x01, 0x05};
    x7.m_channelPlanList.Add(0x05);
    x7.ResetRxBuffer();
    EXPECT_EQ(x7.m_directoryPairs.GetSize(), 0);
    EXPECT_EQ(ItemCommandsListed(x7.m_channelPlanList), "05");
}

// ---- The imported directory --------------------------------------------------------------------------

struct ParseCase {
    const char* name;
    // Pairs of category and item number, as in the directory answer, but the categories accepted
    // here are not the same ones: user data, listed by ReadDirectory, is refused.
    const char* imported;
    // FALSE once a pair is refused, though the lists may by then hold the pairs before it. A FALSE
    // result does not mean that nothing was changed.
    BOOL result;
    const char* pairs;
    const char* channelPlans;
    const char* memoryPlans;
    const char* loggers;
    const char* autoscans;
    const char* left;  // what stays in the imported directory
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Traced for the first case: 01 03 goes to the channel plans, 10 02 to the loggers, and 05 01 is
// refused after it has been added to the pairs and taken out of the import, so nothing is left. In
// the second case the refusal comes first, and 01 03 stays behind unread. Categories 03, 10 and 12
// all feed the logger list, and 0B feeds the autoscans.
const ParseCase kParseCases[] = {
    {"RefusedPairIsAlreadyListed", "01 03 10 02 05 01", FALSE, "01 03 10 02 05 01", "03", "", "02", "", ""},
    {"RefusalEndsTheParse", "05 01 01 03", FALSE, "05 01", "", "", "", "", "01 03"},
    {"EveryAcceptedCategory", "02 04 03 01 12 07 0B 02 01 09", TRUE, "02 04 03 01 12 07 0B 02 01 09", "09", "04",
     "01 07", "02", ""},
    {"EmptyIsAccepted", "", TRUE, "", "", "", "", "", ""},
    {"UserDataIsNotImported", "09 01", FALSE, "09 01", "", "", "", "", ""},
};

class ParseDirectoryTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseDirectoryTest, TakesThePairsOutOfTheImportedDirectory) {
    const ParseCase& c = GetParam();
    CInstrument_X_7 x7;
    // Stale entries again, which the parse must clear even for an empty import.
    for (CByteArray* list : {&x7.m_channelPlanList, &x7.m_memoryPlanList, &x7.m_loggerList, &x7.m_directoryPairs}) {
        list->Add(0x63);
    }
    // The parse takes its input from this member and uses it up as it goes, which is why the test
    // also checks what remains in it. No frame is sent, so there is no bench.
    x7.m_directoryAnswer.vec() = Hex(c.imported);

    EXPECT_EQ(x7.ParseDirectory(), c.result);

    EXPECT_EQ(ItemCommandsListed(x7.m_directoryPairs), c.pairs);
    EXPECT_EQ(ItemCommandsListed(x7.m_channelPlanList), c.channelPlans);
    EXPECT_EQ(ItemCommandsListed(x7.m_memoryPlanList), c.memoryPlans);
    EXPECT_EQ(ItemCommandsListed(x7.m_loggerList), c.loggers);
    EXPECT_EQ(ItemCommandsListed(x7.m_autoscanList), c.autoscans);
    EXPECT_EQ(ItemCommandsListed(x7.m_directoryAnswer), c.left);
}

// The case names become part of the test names, so they must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Imports, ParseDirectoryTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Items and the block buffer ------------------------------------------------------------------------

struct LoggerFlagCase {
    Link link;
    int model;
    BYTE category;
    // Category and item number are in bytes 2 and 3, counted from 0, and the flag is in byte 4.
    // Model 18 appears twice to show that the flag depends on the category too: 1 for category 3,
    // but 0 for category 1.
    const char* frame;
};

void PrintTo(const LoggerFlagCase& c, std::ostream* os) { *os << "model " << c.model << " category " << int(c.category); }

// Byte 4 of the item frame asks for a logger's own block on the models that take it.
const LoggerFlagCase kLoggerFlagCases[] = {
    {Link::Usb, 18, 3, "72 7C 03 02 01 00"},   {Link::Usb, 18, 1, "72 7C 01 02 00 00"},
    {Link::Usb, 28, 3, "72 7C 03 02 01 00"},   {Link::Usb, 36, 3, "72 7C 03 02 01 00"},
    {Link::Bolk, 51, 3, "72 7C 03 02 00 00"},  {Link::Bolk, 82, 3, "72 7C 03 02 00 00"},
    {Link::Kelvo5, 39, 3, "72 7C 03 02 00 00"}, {Link::Kelvo5, 48, 3, "72 7C 03 02 00 00"},
};

class ReadBlock2Test : public ::testing::TestWithParam<LoggerFlagCase> {};

TEST_P(ReadBlock2Test, HoldsTheItemWithTwoZeroBytesMore) {
    const LoggerFlagCase& c = GetParam();
    CBenchOptions options;
    // The model code has to be in the options before the bench is built, because the bench takes
    // them in its constructor.
    options.modelCode = c.model;
    FfBench bench(c.link, options);
    bench.Sim().Items().Put({c.category, 2}, Hex("41 42 43"));

    // Read by its announced length: no pause for an end byte on the serial line.
    EXPECT_TRUE(bench.Run([&] { return bench.X7().ReadBlock2(c.category, 2); }));

    CInstrument_X_7& x7 = bench.X7();
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex(c.frame)});
    EXPECT_EQ(x7.m_bBlockBufferHeld, 1);
    // Asserted rather than expected, because the next check reads through the buffer pointer and
    // would make no sense if no block were held.
    ASSERT_EQ(x7.m_dwBlockBufferLength, 3u);
    // The length counts the item's 3 bytes, yet 5 are read here: the buffer is two zero bytes
    // larger than the length says, and m_dwBlockBufferLength must not be taken as its full size.
    EXPECT_EQ(SimBytes(x7.m_pBlockBuffer.get(), x7.m_pBlockBuffer.get() + 5), Hex("41 42 43 00 00"));
}

// Model 18 has two cases, and parameter names must be unique within a suite, so the category is
// part of the name.
INSTANTIATE_TEST_SUITE_P(Models, ReadBlock2Test, ::testing::ValuesIn(kLoggerFlagCases), [](const auto& info) {
    return "Model" + std::to_string(info.param.model) + "Category" + std::to_string(info.param.category);
});

// An item that is not there is announced with the length 0: every try lets go of the block held.
TEST(ReadBlock2, EmptyAnswersAreTriedFiveTimesAndLetTheBlockGo) {
    FfBench bench(Link::Usb);
    CInstrument_X_7& x7 = bench.X7();
    bench.Sim().Items().Put({1, 5}, Hex("01 05 AA"));
    ASSERT_TRUE(bench.Run([&] { return x7.ReadBlock2(1, 5); }));

    // Each of the five empty answers is followed by a pause of 200 ms, the last one too. The log
    // then holds six frames: one from the successful read and five from these tries.
    EXPECT_FALSE(bench.Run([&] { return x7.ReadBlock2(1, 6); }, std::vector<DWORD>(5, 200)));

    EXPECT_EQ(bench.Sim().Log().Frames().size(), 6u);
    EXPECT_EQ(x7.m_bBlockBufferHeld, 0);
    // The block of item 5 is gone although the failed read was for item 6. A caller cannot fall
    // back on the earlier block after this kind of failure.
    EXPECT_EQ(x7.m_pBlockBuffer, nullptr);
}

TEST(ReadBlock2, SilenceKeepsTheBlockHeld) {
    FfBench bench(Link::Bolk);
    CInstrument_X_7& x7 = bench.X7();
    bench.Sim().Items().Put({1, 5}, Hex("01 05 AA"));
    ASSERT_TRUE(bench.Run([&] { return x7.ReadBlock2(1, 5); }));
    // Exactly as many silences as there are tries, so the whole call goes unanswered. The item is
    // in the store, which leaves the silence as the sole reason for the failure.
    bench.Sim().SilenceNext(5);

    // Each try waits for the item's header, then pauses.
    std::vector<DWORD> waits;
    for (int i = 0; i < 5; ++i) waits.insert(waits.end(), {15000, 200});
    EXPECT_FALSE(bench.Run([&] { return x7.ReadBlock2(1, 5); }, waits));

    EXPECT_EQ(bench.Sim().Log().Frames().size(), 6u);
    // Silence and an empty answer both return FALSE but leave different states: here the earlier
    // block is still held, while an announced length of 0 releases it. The return value alone does
    // not tell which of the two happened.
    EXPECT_EQ(x7.m_bBlockBufferHeld, 1);
    EXPECT_EQ(SimBytes(x7.m_pBlockBuffer.get(), x7.m_pBlockBuffer.get() + 3), Hex("01 05 AA"));
}

TEST(ReadBlock2, AFailedTryIsFollowedByTheNext) {
    FfBench bench(Link::Bolk);
    bench.Sim().Items().Put({1, 5}, Hex("01 05 AA"));
    // The first try loses 15000 ms to the wait and 200 ms to the pause, and the second is
    // answered. Both requests must be the same frame.
    bench.Sim().SilenceNext(1);
    EXPECT_TRUE(bench.Run([&] { return bench.X7().ReadBlock2(1, 5); }, {15000, 200}));
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>(2, Hex("72 7C 01 05 00 00")));
}

// Without the item class the serial line reads the answer up to its last 0x11, length bytes
// included; USB reads it by its length.
struct ReadBlockCase {
    Link link;
    std::vector<DWORD> waits;
    // The same 3-byte item gives 01 05 AA over USB, but 00 03 01 05 AA on the serial line, where
    // 00 03 is the item's length. The position of the item in the buffer therefore depends on the
    // link.
    const char* block;
};

void PrintTo(const ReadBlockCase& c, std::ostream* os) { *os << LinkName(c.link); }

class ReadBlockTest : public ::testing::TestWithParam<ReadBlockCase> {};

TEST_P(ReadBlockTest, PausesThenHoldsTheAnswer) {
    const ReadBlockCase& c = GetParam();
    FfBench bench(c.link);
    bench.Sim().Items().Put({1, 5}, Hex("01 05 AA"));
    EXPECT_TRUE(bench.Run([&] { return bench.X7().ReadBlock(1, 5); }, c.waits));
    CInstrument_X_7& x7 = bench.X7();
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 7C 01 05 00 00")});
    // The frame goes out at 100 ms on the virtual clock, so the pause comes before the request.
    // ReadBlock2 sends its request without such a pause.
    EXPECT_EQ(bench.Sim().Log().FrameTimes(), std::vector<uint64_t>{100});
    // The held length sets how much is compared, so it is checked along with the contents: 3 bytes
    // over USB and 5 on the serial line.
    EXPECT_EQ(SimBytes(x7.m_pBlockBuffer.get(), x7.m_pBlockBuffer.get() + x7.m_dwBlockBufferLength), Hex(c.block));
}

INSTANTIATE_TEST_SUITE_P(Links, ReadBlockTest,
                         ::testing::Values(ReadBlockCase{Link::Usb, {100}, "01 05 AA"},
                                           ReadBlockCase{Link::Bolk, {100, 200}, "00 03 01 05 AA"}),
                         [](const auto& info) { return std::string(LinkName(info.param.link)); });

TEST(EraseItem, SendsTheItemAndTheSeparator) {
    FfBench bench(Link::Usb);
    bench.Sim().Items().Put({1, 5}, Hex("01 05"));
    EXPECT_TRUE(bench.Run([&] { return bench.X7().EraseItem(1, 5); }));
    // The separator 2C stands in byte 4, where the read request for an item has its logger flag.
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 7D 01 05 2C 00")});
    EXPECT_EQ(bench.Sim().Items().Size(), 0u);
    // An item that is not there is answered all the same.
    EXPECT_TRUE(bench.Run([&] { return bench.X7().EraseItem(1, 5); }));
}

// A cell's answer on the serial line can be longer than the 12 bytes of a USB one: no more than
// those reach the caller's 14-byte cell.
TEST(ReadMeasureBlock, CopiesAtMostTwelveBytes) {
    FfBench bench(Link::Bolk);
    // The three arguments 2, 3 and 4 go into bytes 2 to 4 in the order given. The answer is 20
    // bytes long, 8 more than may be copied.
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 85 02 03 04 00"), Answered(ItemCommandsCounting(20)))});
    BYTE cell[14];
    // Filled with a value that the answer does not contain, so that any byte written past the
    // twelfth would show in the last two places.
    std::fill(std::begin(cell), std::end(cell), 0xEE);
    EXPECT_TRUE(bench.Run([&] { return bench.X7().ReadMeasureBlock(2, 3, 4, cell); }, {200}));
    SimBytes expected = ItemCommandsCounting(12);
    expected.insert(expected.end(), {0xEE, 0xEE});
    EXPECT_EQ(SimBytes(cell, cell + 14), expected);
}

TEST(ReadMeasureBlock, UsbCellIsTwelveBytes) {
    FfBench bench(Link::Usb);
    bench.Sim().SetLoggerCells(2, {{"0", "DVB-T"}});
    BYTE cell[14] = {};
    EXPECT_TRUE(bench.Run([&] { return bench.X7().ReadMeasureBlock(2, 1, 1, cell); }));
    // The text takes 5 of the 12 bytes and zeros fill the rest. The last two bytes of the array
    // were zero from the start.
    EXPECT_EQ(SimBytes(cell, cell + 14), ItemCommandsPadded(SimBytes{'D', 'V', 'B', '-', 'T'}, 14));
}

TEST(ReadMeasureBlock, EmptyAnswerFails) {
    FfBench bench(Link::Bolk);
    // The instrument does answer, but without data. An acknowledged but empty cell is a failure
    // for the caller, not an empty text.
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 85 02 03 04 00"), Answered({}))});
    BYTE cell[14] = {};
    EXPECT_FALSE(bench.Run([&] { return bench.X7().ReadMeasureBlock(2, 3, 4, cell); }, {200}));
}

// ---- Memory, data and transfers ----------------------------------------------------------------------

// The write is announced in a 6-byte frame, sent, and 6-byte frames announced again in a frame
// of the write's length.
TEST(WriteBlock, AnnouncesItsLengthBeforeAndAfter) {
    FfBench bench(Link::Usb);
    const SimBytes data = ItemCommandsCounting(10);
    // The write frame is 5 bytes of header and 10 of data, 15 in all, hence 0F in the first
    // announcement. The closing announcement must itself be 15 bytes long, because the instrument
    // goes on cutting frames at that length until it has taken this one in.
    EXPECT_TRUE(bench.Run([&] { return bench.X7().WriteBlock(0x0010, data.data(), 10); }));

    EXPECT_EQ(bench.Sim().Log().Frames(), (std::vector<SimBytes>{Hex("72 60 0F 00 00 00"), ItemCommandsJoin({Hex("72 80 00 10 2C"), data}),
                                                                ItemCommandsPadded(Hex("72 60 06"), 15)}));
    // Back at 6, the length the other commands use. If the closing announcement were left out, the
    // next 6-byte command would not fill a frame for the instrument.
    EXPECT_EQ(bench.Sim().FrameLength(), 6u);
    // The staged bytes start at address 0, so a write at 0x0010 leaves 16 zeros in front of its
    // data.
    EXPECT_EQ(bench.Sim().Items().Staged(), ItemCommandsJoin({SimBytes(0x10, 0), data}));
}

// A write is sent once: unanswered, it fails, and 6-byte frames are announced all the same.
TEST(WriteBlock, FailedWriteStillAnnouncesTheShortFramesAgain) {
    FfBench bench(Link::Usb);
    const SimBytes data = ItemCommandsCounting(3);
    const SimBytes write = ItemCommandsJoin({Hex("72 80 01 00 2C"), data});
    // The header of 5 and 3 data bytes make 8, the length announced first and the length of the
    // closing frame. The empty answer in the middle is silence, so the write uses up the whole
    // acknowledgement wait.
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 60 08 00 00 00"), Answered({})), CSimStep::Expect(write, {}),
                           CSimStep::Expect(Hex("72 60 06 00 00 00 00 00"), Answered({}))});
    EXPECT_FALSE(bench.Run([&] { return bench.X7().WriteBlock(0x0100, data.data(), 3); }, {kAckWait}));
    // Three frames in all: the write was not repeated, and the closing announcement followed in
    // spite of the failure.
    EXPECT_EQ(bench.Sim().Log().Frames().size(), 3u);
}

TEST(WriteBlock, SerialLineCutsTheFramesByTheAnnouncedLengths) {
    FfBench bench(Link::Kelvo5);
    const SimBytes data = ItemCommandsCounting(10, 0x30);
    // Each answer ends at its 0x11, after the pause.
    EXPECT_TRUE(bench.Run([&] { return bench.X7().WriteBlock(0x0002, data.data(), 10); }, {200, 200, 200}));
    EXPECT_EQ(bench.Sim().Log().Frames().size(), 3u);
    EXPECT_EQ(bench.Sim().Items().Staged(), ItemCommandsJoin({SimBytes(2, 0), data}));
    EXPECT_EQ(bench.Sim().FrameLength(), 6u);
}

TEST(WriteMemoryBlock, AnnouncesPausesAndWrites) {
    FfBench bench(Link::Usb);
    const SimBytes data = ItemCommandsCounting(138);
    EXPECT_TRUE(bench.Run([&] { return bench.X7().WriteMemoryBlock(0x012345, data.data(), 138); }, {100}));
    // The header is 6 bytes here, as the address takes three, high byte first. With 138 data bytes
    // the frame is 144 long, which is 0x90 in the announcement.
    EXPECT_EQ(bench.Sim().Log().Frames(),
              (std::vector<SimBytes>{Hex("72 60 90 00 00 00"), ItemCommandsJoin({Hex("72 6A 01 23 45 2C"), data}),
                                     ItemCommandsPadded(Hex("72 60 06"), 144)}));
    EXPECT_EQ(bench.Sim().Log().FrameTimes()[1], 100u) << "the write comes after the pause";
    EXPECT_EQ(bench.Sim().Memory(0x012345, 138), data);
}

struct MemoryAnswerCase {
    // The count written is 138, which is 8A. 7F 8A 01 therefore passes whatever stands around byte
    // 1, 00 8B is off by one, and a lone 8A fails because it is byte 0 and there is no byte 1.
    const char* answer;  // null: silence
    BOOL result;
};

void PrintTo(const MemoryAnswerCase& c, std::ostream* os) { *os << (c.answer ? c.answer : "silence"); }

// Only byte 1 of the answer counts: it must be the count written.
class WriteMemoryAnswerTest : public ::testing::TestWithParam<MemoryAnswerCase> {};

TEST_P(WriteMemoryAnswerTest, SucceedsOnlyWithTheCountInByteOne) {
    const MemoryAnswerCase& c = GetParam();
    FfBench bench(Link::Bolk);
    const SimBytes data = ItemCommandsCounting(138);
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 60 90 00 00 00"), Answered({})),
                           CSimStep::Expect(ItemCommandsJoin({Hex("72 6A 00 00 10 2C"), data}),
                                            c.answer ? Answered(Hex(c.answer)) : SimAnswer{}),
                           CSimStep::Expect(ItemCommandsPadded(Hex("72 60 06"), 144), Answered({}))});
    // The pauses follow the order of the steps: the announcement's answer, the 100 ms before the
    // write, the write's answer, and the closing announcement. Silence changes just the third,
    // from 200 to 3000 ms, and the closing announcement still takes place.
    const std::vector<DWORD> waits = c.answer ? std::vector<DWORD>{200, 100, 200, 200}
                                              : std::vector<DWORD>{200, 100, 3000, 200};
    EXPECT_EQ(bench.Run([&] { return bench.X7().WriteMemoryBlock(0x10, data.data(), 138); }, waits), c.result);
}

INSTANTIATE_TEST_SUITE_P(Answers, WriteMemoryAnswerTest,
                         ::testing::Values(MemoryAnswerCase{"00 8A", TRUE}, MemoryAnswerCase{"7F 8A 01", TRUE},
                                           MemoryAnswerCase{"00 8B", FALSE}, MemoryAnswerCase{"8A", FALSE},
                                           MemoryAnswerCase{nullptr, FALSE}));

// A count beyond a byte cannot be answered: the write fails even when byte 1 is its low byte.
TEST(WriteMemoryBlock, CountBeyondAByteNeverSucceeds) {
    FfBench bench(Link::Usb);
    // 394 is 256 + 138, so its low byte is 8A, the very value answered below. Comparing low bytes
    // alone would accept it; comparing the whole count does not.
    const SimBytes data = ItemCommandsCounting(394);
    bench.Sim().SetScript({CSimStep::Expect(Hex("72 60 90 00 00 00"), Answered({})),
                           CSimStep::Expect(ItemCommandsJoin({Hex("72 6A 00 00 10 2C"), data}), Answered(Hex("00 8A"))),
                           CSimStep::Expect(ItemCommandsPadded(Hex("72 60 06"), 400), Answered({}))});
    EXPECT_FALSE(bench.Run([&] { return bench.X7().WriteMemoryBlock(0x10, data.data(), 394); }, {100}));
    // The announcement holds the low byte of the length only (144 for 400).
    EXPECT_EQ(bench.Sim().Log().TakeErrors().size(), 2u);
}

TEST(WriteByte, WritesOneByteAtItsAddress) {
    FfBench bench(Link::Usb);
    EXPECT_TRUE(bench.Run([&] { return bench.X7().WriteByte(0x0021, 0x55); }));
    // With one data byte the frame is 5 + 1 = 6 bytes, the usual length, so no announcement is
    // needed before or after it.
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 80 00 21 2C 55")});
    EXPECT_EQ(bench.Sim().Items().Staged(), ItemCommandsJoin({SimBytes(0x21, 0), {0x55}}));
}

// The one-frame commands: their frames, and TRUE exactly when an answer came.
struct SimpleCommandCase {
    const char* name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing.
    BOOL (*run)(CInstrument_X_7& x7);
    const char* frame;
    DWORD silenceMs;  // on the serial line, the acknowledgement's wait
};

void PrintTo(const SimpleCommandCase& c, std::ostream* os) { *os << c.name; }

const SimpleCommandCase kSimpleCommands[] = {
    {"CommitTransfer", [](CInstrument_X_7& x7) { return x7.CommitTransfer(); }, "72 81 00 00 00 00", 25000},
    {"AbortTransfer", [](CInstrument_X_7& x7) { return x7.AbortTransfer(); }, "72 F0 00 00 00 00", 3000},
    {"SendCommand8B", [](CInstrument_X_7& x7) { return x7.SendCommand8B(); }, "72 8B 00 00 00 00", 3000},
    {"SendDCommand", [](CInstrument_X_7& x7) { return x7.SendDCommand(0x42); }, "72 64 42 00 00 00", 3000},
    {"BeginWrite", [](CInstrument_X_7& x7) { return x7.BeginWrite(6, 6); }, "72 60 06 00 00 00", 3000},
};

class SimpleCommandTest : public ::testing::TestWithParam<SimpleCommandCase> {};

TEST_P(SimpleCommandTest, AnswerMeansSuccess) {
    const SimpleCommandCase& c = GetParam();
    FfBench bench(Link::Bolk);
    // The same command runs twice on one bench, first answered and then met with silence, so that
    // the result can be put down to the answer alone.
    bench.Sim().SetScript({CSimStep::Expect(Hex(c.frame), Answered(Hex("01"))), CSimStep::Expect(Hex(c.frame), {})});
    EXPECT_TRUE(bench.Run([&] { return c.run(bench.X7()); }, {200}));
    // Announcing a frame length is taken as done whatever comes back.
    const BOOL silentResult = std::string(c.name) == "BeginWrite" ? TRUE : FALSE;
    EXPECT_EQ(bench.Run([&] { return c.run(bench.X7()); }, {c.silenceMs}), silentResult);
}

INSTANTIATE_TEST_SUITE_P(Commands, SimpleCommandTest, ::testing::ValuesIn(kSimpleCommands),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommitTransfer, StoresWhatWasWritten) {
    FfBench bench(Link::Usb);
    const SimBytes image = Hex("02 07 AA BB");
    // One write per byte, at addresses 0 to 3, builds up the staged image. Nothing is read back
    // until the commit below.
    for (BYTE i = 0; i < image.size(); ++i) {
        ASSERT_TRUE(bench.Run([&] { return bench.X7().WriteByte(i, image[i]); }));
    }
    EXPECT_TRUE(bench.Run([&] { return bench.X7().CommitTransfer(); }));
    // The image names its own place: its first two bytes, 02 07, are the category and number it is
    // stored under, and they stay part of the stored item.
    EXPECT_EQ(bench.Sim().Items().Get({2, 7}), image);
}

// ---- Reads by address -------------------------------------------------------------------------------

TEST(ReadByte, SerialAnswerGivesTheByte) {
    FfBench bench(Link::Bolk);
    bench.Sim().SetMemory(0x012345, {0x5A});
    BYTE value = 0;
    EXPECT_TRUE(bench.Run([&] { return bench.X7().ReadByte(0x012345, &value); }, {200}));
    EXPECT_EQ(value, 0x5A);
    // The address takes three bytes, high byte first. The last byte is 0 for a single byte,
    // whereas ReadBlockAt puts its length there.
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 69 01 23 45 00")});
}

// Five tries in one go, with no pause between them.
TEST(ReadByte, EmptyAnswersAreTriedFiveTimes) {
    FfBench bench(Link::Bolk);
    std::vector<CSimStep> steps(5, CSimStep::Expect(Hex("72 69 00 00 07 00"), Answered({})));
    bench.Sim().SetScript(steps);
    BYTE value = 0x77;
    EXPECT_FALSE(bench.Run([&] { return bench.X7().ReadByte(7, &value); }, std::vector<DWORD>(5, 200)));
    // The caller's value is written on success and left alone on failure, so a default set
    // beforehand survives.
    EXPECT_EQ(value, 0x77);
}

TEST(ReadBlockAt, TakesAnAnswerOfExactlyTheLength) {
    FfBench bench(Link::Bolk);
    const SimBytes stored = ItemCommandsCounting(138, 0x40);
    bench.Sim().SetMemory(0x020000, stored);
    SimBytes block(138, 0);
    EXPECT_TRUE(bench.Run([&] { return bench.X7().ReadBlockAt(0x020000, 138, block.data()); }, {200}));
    EXPECT_EQ(block, stored);
    // The length 138 goes out as 8A in the last byte of the frame.
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 69 02 00 00 8A")});
}

TEST(ReadBlockAt, AnswerOfAnotherLengthIsTriedAgain) {
    FfBench bench(Link::Bolk);
    // Four answers are one byte short and the fifth is complete. A short answer must count as a
    // failed try and not be handed on as a partial block.
    std::vector<CSimStep> steps(4, CSimStep::Expect(Hex("72 69 00 00 00 04"), Answered(Hex("01 02 03"))));
    steps.push_back(CSimStep::Expect(Hex("72 69 00 00 00 04"), Answered(Hex("01 02 03 04"))));
    bench.Sim().SetScript(steps);
    SimBytes block(4, 0);
    EXPECT_TRUE(bench.Run([&] { return bench.X7().ReadBlockAt(0, 4, block.data()); }, std::vector<DWORD>(5, 200)));
    EXPECT_EQ(block, Hex("01 02 03 04"));
}

// ---- Tuning and data blocks ----------------------------------------------------------------------------

TEST(SetFrequency, SendsSixteenthsOfAMegahertz) {
    FfBench bench(Link::Usb);
    EXPECT_TRUE(bench.Run([&] { return bench.X7().SetFrequency(500000); }));
    // The argument is in kilohertz: 500000 × 16 / 1000 = 8000, which is 1F 40, sent high byte
    // first.
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 61 1F 40 00 00")});
    EXPECT_EQ(bench.Sim().Frequencies(), std::vector<WORD>{8000});
    // 474,031 kHz: 7584.4 sixteenths, truncated.
    EXPECT_TRUE(bench.Run([&] { return bench.X7().SetFrequency(474031); }));
    EXPECT_EQ(bench.Sim().Frequencies(), (std::vector<WORD>{8000, 7584}));
}

TEST(SetFrequency, TriesFiveTimesWithAPauseAfterEach) {
    FfBench bench(Link::Bolk);
    bench.Sim().SilenceNext(5);
    std::vector<DWORD> waits;
    for (int i = 0; i < 5; ++i) waits.insert(waits.end(), {3000, 200});
    EXPECT_FALSE(bench.Run([&] { return bench.X7().SetFrequency(500000); }, waits));
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>(5, Hex("72 61 1F 40 00 00")));
    // Five tries of 3000 ms waiting and 200 ms pause make 16000 ms, so the pause follows the last
    // try as well.
    EXPECT_EQ(bench.EndedAt(), 16000u);
}

TEST(SendDataBlock, EchoedDataIsStoredFromTheStart) {
    FfBench bench(Link::Bolk);
    const SimBytes data = Hex("11 22 33 44 55");
    CByteArray answer;
    // Nine bytes are held already, and the echo with its 06 11 is seven. The answer overwrites
    // from the start and leaves the array's size alone, so the last two old bytes remain; callers
    // must not take the array's size as the length of the answer.
    answer.vec() = Hex("EE EE EE EE EE EE EE EE EE");
    // The header, then the data and 06 11; the line falls quiet with enough held.
    EXPECT_TRUE(bench.Run([&] { return bench.X7().SendDataBlock(data.data(), 5, answer); }));
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 8F 05 11 22 33 44 55")});
    EXPECT_EQ(ItemCommandsListed(answer), "11 22 33 44 55 06 11 EE EE");
}

TEST(SendDataBlock, ShortDataIsPaddedToTheFrameLength) {
    FfBench bench(Link::Bolk);
    const SimBytes data = Hex("AB");
    CByteArray answer;
    EXPECT_TRUE(bench.Run([&] { return bench.X7().SendDataBlock(data.data(), 1, answer); }));
    // Three header bytes and one data byte make 4, so two zeros bring the frame to 6. Byte 2 still
    // gives the true count, 1, which keeps the padding apart from the data.
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 8F 01 AB 00 00")});
    // Starting from an empty array, the answer makes it grow to the three bytes received.
    EXPECT_EQ(ItemCommandsListed(answer), "AB 06 11");
}

struct InfoTextCase {
    const char* text;
    BOOL result;
    const char* stored;
};

void PrintTo(const InfoTextCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ReadInfoTextTest : public ::testing::TestWithParam<InfoTextCase> {};

// More than one byte makes a text.
TEST_P(ReadInfoTextTest, TakesTwoBytesOrMore) {
    const InfoTextCase& c = GetParam();
    CBenchOptions options;
    options.identity.hardwareModelText = c.text;
    FfBench bench(Link::Usb, options);
    // A text from before the call. It must still be there when the answer is too short, so a
    // refused text does not blank the caller's string.
    CString text = "before";
    EXPECT_EQ(bench.Run([&] { return bench.X7().ReadInfoText(2, text); }), c.result);
    EXPECT_STREQ(text.GetString(), c.stored);
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>{Hex("72 97 00 02 00 00")});
}

INSTANTIATE_TEST_SUITE_P(Texts, ReadInfoTextTest,
                         ::testing::Values(InfoTextCase{"Model 'XW9-2'", TRUE, "Model 'XW9-2'"},
                                           InfoTextCase{"AB", TRUE, "AB"}, InfoTextCase{"A", FALSE, "before"},
                                           InfoTextCase{"", FALSE, "before"}));

// ---- The screen ----------------------------------------------------------------------------------------

struct ScreenCase {
    const char* name;
    Link link;
    // The size of the screen sent for the second capture. The first capture in the test is always
    // a good one of 1024 bytes.
    size_t bytes;
    std::vector<DWORD> waits;
    BOOL result;
};

void PrintTo(const ScreenCase& c, std::ostream* os) { *os << c.name; }

const ScreenCase kScreenCases[] = {
    {"UsbWholeScreen", Link::Usb, 1024, {}, TRUE},
    // 1024 bytes with the end byte where 1025 are due: the answer's time-out runs out.
    {"UsbScreenOneShort", Link::Usb, 1023, {5512, 200}, FALSE},
    {"SerialWholeScreen", Link::Bolk, 1024, {200}, TRUE},
    {"SerialScreenOneShort", Link::Bolk, 1023, {200}, FALSE},
    {"SerialScreenOneLong", Link::Kelvo5, 1025, {200}, FALSE},
};

class CaptureScreenTest : public ::testing::TestWithParam<ScreenCase> {};

TEST_P(CaptureScreenTest, TakesExactly1024Bytes) {
    const ScreenCase& c = GetParam();
    CBenchOptions options;
    // The two screens start their counting at different values, 0x10 and 0x80, so a buffer left
    // over from the first cannot pass for the second.
    options.identity.screen = ItemCommandsCounting(1024, 0x10);
    FfBench bench(c.link, options);
    CInstrument_X_7& x7 = bench.X7();
    ASSERT_TRUE(bench.Run([&] { return x7.CaptureScreen(); }, c.link == Link::Usb ? std::vector<DWORD>{}
                                                                                   : std::vector<DWORD>{200}));
    ASSERT_EQ(x7.m_nScreenDataLength, 1024);

    CSimFfIdentity next;
    next.screen = ItemCommandsCounting(c.bytes, 0x80);
    bench.Sim().SetIdentity(next);
    if (c.link == Link::Usb) SetUsbReadTimeout(60000);  // the answer's own deadline shows whole
    EXPECT_EQ(bench.Run([&] { return x7.CaptureScreen(); }, c.waits), c.result);

    // A refused capture must leave the earlier screen and its length in place, so a partly
    // received screen never replaces a good one.
    const SimBytes& expected = c.result ? next.screen : options.identity.screen;
    ASSERT_NE(x7.m_pScreenData, nullptr);
    EXPECT_EQ(SimBytes(x7.m_pScreenData, x7.m_pScreenData + x7.m_nScreenDataLength), expected);
    // Two captures, two frames: a capture that fails is not tried again.
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>(2, Hex("72 86 00 00 00 00")));
}

INSTANTIATE_TEST_SUITE_P(Screens, CaptureScreenTest, ::testing::ValuesIn(kScreenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CaptureScreen, SerialSilenceIsReported) {
    FfBench bench(Link::Bolk);
    bench.Sim().SilenceNext(1);
    EXPECT_FALSE(bench.Run([&] { return bench.X7().CaptureScreen(); }, {3512}));
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Instrument not responding"});
    // No screen had been captured before, so the pointer is still null after the failure. Code
    // that draws the screen has to allow for that.
    EXPECT_EQ(bench.X7().m_pScreenData, nullptr);
}

// ---- Flash and boot-loader steps ----------------------------------------------------------------------

TEST(ExecFlashOp, TriesFiveTimesWithoutAPause) {
    FfBench bench(Link::Bolk);
    bench.Sim().SilenceNext(4);
    // Four unanswered tries of 8000 ms and 200 ms for the answered fifth give the 32200 ms checked
    // below. No pause shows up between the tries.
    EXPECT_TRUE(bench.Run([&] { return bench.X7().ExecFlashOp(5); }, {8000, 8000, 8000, 8000, 200}));
    EXPECT_EQ(bench.Sim().Log().Frames(), std::vector<SimBytes>(5, Hex("72 83 05 00 00 00")));
    EXPECT_EQ(bench.EndedAt(), 32200u);
}

TEST(ExternalFlashChecks, AnswerTrueWithoutAFrame) {
    FfBench bench(Link::Bolk);
    CByteArray record;
    // Called directly and not through Run, since these steps neither send nor wait.
    EXPECT_TRUE(bench.X7().CheckExternalFlash(record));
    EXPECT_TRUE(bench.X7().VerifyExternalFlash(record, 1));
    EXPECT_TRUE(bench.X7().BootEndWrite(1));
    // With 0 the two begin steps send nothing and report success. The boot-loader tests further
    // down pass 1 to make them send.
    EXPECT_TRUE(bench.X7().BootBeginWrite(0));
    EXPECT_TRUE(bench.X7().BootBeginVerify(0));
    EXPECT_TRUE(bench.Sim().Log().Entries().empty());
}


// The boot loader's bytes go to the serial port as they are; the simulator is taken off the line
// and the test answers them itself. Each try waits for the acknowledgement on the root's
// count-down: the test moves the virtual clock through it until the write that it acknowledges
// has gone out, and never after, so that only the acknowledgement ends that try.
class BootStepTest : public ::testing::Test {
protected:
    // Detached before any step runs, so that the acknowledgements come from the test's own write
    // handler.
    BootStepTest() : m_bench(Link::Bolk) { m_bench.Sim().Detach(); }
    // The handler holds this and uses the mutex and the counter. Members are destroyed in reverse
    // order, so those go before the bench and its serial port; without this line the port would be
    // left with a handler that points at dead members.
    ~BootStepTest() override { m_bench.Serial().SetWriteHandler(nullptr); }

    // The instrument acknowledges the byte on the write given (1 for the first), not before.
    void AcknowledgeWrite(int which) {
        // Set before the step starts, so AcknowledgeWrite has to be called before Run. A test that
        // never calls it leaves 0 here, and Run then moves the clock through every wait.
        m_acknowledged = which;
        m_bench.Serial().SetWriteHandler([this, which](const std::vector<BYTE>&) {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Counting and queuing happen under one lock, so Run cannot see the write counted
            // without its acknowledgement already waiting at the port.
            if (++m_writes == which) m_bench.Serial().QueueChunk({0x06});
        });
    }

    template <class F>
    BOOL Run(F step) {
        auto run = m_bench.Start(step);
        // Real time, not the virtual clock: it bounds this loop should the step never finish, and
        // Await then deals with the run.
        const auto giveUp = std::chrono::steady_clock::now() + kHangGuard;
        while (run.Result().wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
               std::chrono::steady_clock::now() < giveUp) {
            const long next = m_bench.Clock().NextSleep(kLookAgainMs);
            // No sleep to move through at the moment, so go round again and look at the result
            // first.
            if (next <= 0) continue;
            // Under the lock no write can go out between the look and the move.
            std::lock_guard<std::mutex> lock(m_mutex);
            // With the third write acknowledged, the count is below 3 during the first two tries,
            // so their waits are moved through and run out. The third write makes it 3, the clock
            // stands still, and the queued 0x06 ends the try. Moving the clock any further could
            // let the time-out win over the acknowledgement.
            if (m_acknowledged == 0 || m_writes < m_acknowledged) m_bench.Clock().Advance(static_cast<DWORD>(next));
        }
        return m_bench.Await(run);
    }

    static constexpr DWORD kLookAgainMs = 10;
    FfBench m_bench;
    std::mutex m_mutex;
    int m_writes = 0;        // under m_mutex
    int m_acknowledged = 0;  // the write acknowledged; 0: none
};

TEST_F(BootStepTest, BeginWriteSendsPFiveTimesWhenNoAcknowledgementComes) {
    EXPECT_FALSE(Run([this] { return m_bench.X7().BootBeginWrite(1); }));
    // One letter for each try, with no frame around it.
    EXPECT_EQ(m_bench.Serial().Written(), SimBytes(5, 'P'));
}

TEST_F(BootStepTest, BeginWriteStopsAtTheAcknowledgement) {
    AcknowledgeWrite(3);
    EXPECT_TRUE(Run([this] { return m_bench.X7().BootBeginWrite(1); }));
    // No fourth letter goes out once the acknowledgement has been read.
    EXPECT_EQ(m_bench.Serial().Written(), SimBytes(3, 'P'));
}

TEST_F(BootStepTest, BeginVerifySendsV) {
    AcknowledgeWrite(1);
    EXPECT_TRUE(Run([this] { return m_bench.X7().BootBeginVerify(1); }));
    EXPECT_EQ(m_bench.Serial().Written(), SimBytes{'V'});
}

TEST_F(BootStepTest, EndVerifySendsXOnce) {
    // The end step gets a single try, unlike the begin step, which repeats its letter five times.
    // Here 0 means send, the opposite of the argument of the begin steps.
    EXPECT_FALSE(Run([this] { return m_bench.X7().BootEndVerify(0); }));
    EXPECT_EQ(m_bench.Serial().Written(), SimBytes{'X'});
}

TEST_F(BootStepTest, EndVerifyWithSkipSendsNothingAndFails) {
    // An acknowledgement is prepared but never comes into play, as it needs a write to set it off.
    // The FALSE therefore comes from the skip itself and not from a missing answer.
    AcknowledgeWrite(1);
    EXPECT_FALSE(Run([this] { return m_bench.X7().BootEndVerify(1); }));
    EXPECT_TRUE(m_bench.Serial().Written().empty());
}

// ---- The restarts after flash programming ---------------------------------------------------------------

using Line = CFakeSerialBackend::Line;
using LineChange = CFakeSerialBackend::LineChange;

struct RestartCase {
    const char* name;
    int (*run)(CInstrument_X_7& x7);
    // The flow control of each setting applied, from the rate change on.
    std::vector<BYTE> dtrControls;
};

void PrintTo(const RestartCase& c, std::ostream* os) { *os << c.name; }

const RestartCase kRestartCases[] = {
    {"AfterExternalFlash", [](CInstrument_X_7& x7) { return x7.RestartAfterExternalFlash(); }, {DTR_CONTROL_ENABLE}},
    // The micro-flash restart holds the lines on for the first rate change and lets them go for
    // the second.
    {"AfterMicroFlash", [](CInstrument_X_7& x7) { return x7.RestartAfterMicroFlash(); },
     {DTR_CONTROL_ENABLE, DTR_CONTROL_DISABLE}},
};

class RestartTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(RestartTest, SerialLineGoesTo38400AndTheModemLinesRestartTheInstrument) {
    const RestartCase& c = GetParam();
    FfBench bench(Link::Bolk);
    constexpr HWND kReceiver = 77;
    bench.Port().SetReceiverWindow(kReceiver);
    // Opening the port may already have applied settings and moved lines, so both counts are noted
    // here and the checks look only at what the restart adds.
    const size_t settingsBefore = bench.Serial().AppliedSettings().size();
    const size_t linesBefore = bench.Serial().LineChanges().size();

    // The five pauses add up to the 2720 ms checked below; the two of 10 ms appear on the serial
    // line alone.
    EXPECT_TRUE(bench.Run([&] { return c.run(bench.X7()); }, {100, 100, 10, 10, 2500}));

    const std::vector<DCB> settings = bench.Serial().AppliedSettings();
    // Asserted because the loop below indexes from settingsBefore and would run past the end if
    // fewer settings had been applied.
    ASSERT_EQ(settings.size(), settingsBefore + c.dtrControls.size());
    for (size_t i = 0; i < c.dtrControls.size(); ++i) {
        EXPECT_EQ(settings[settingsBefore + i].BaudRate, 38400u) << i;
        EXPECT_EQ(settings[settingsBefore + i].fDtrControl, c.dtrControls[i]) << i;
    }
    const std::vector<LineChange> lines = bench.Serial().LineChanges();
    EXPECT_EQ(std::vector<LineChange>(lines.begin() + static_cast<std::ptrdiff_t>(linesBefore), lines.end()),
              (std::vector<LineChange>{{Line::Dtr, TRUE}, {Line::Rts, FALSE}, {Line::Dtr, FALSE}}));
    // The restart takes the receiver window off the port, so whoever still wants its messages has
    // to set it again afterwards.
    EXPECT_EQ(bench.Port().GetReceiverWindow(), 0u);
    EXPECT_EQ(bench.EndedAt(), 2720u);
    // The instrument is restarted through the lines alone, without a command frame.
    EXPECT_TRUE(bench.Sim().Log().Frames().empty());
}

INSTANTIATE_TEST_SUITE_P(Restarts, RestartTest, ::testing::ValuesIn(kRestartCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Over USB there are no modem lines to move: only the pauses remain.
TEST(Restart, UsbModelOnlyPauses) {
    FfBench bench(Link::Usb);
    // The same pauses as on the serial line without the two of 10 ms, which gives 2700 ms in place
    // of 2720.
    EXPECT_TRUE(bench.Run([&] { return bench.X7().RestartAfterMicroFlash(); }, {100, 100, 2500}));
    EXPECT_EQ(bench.EndedAt(), 2700u);
}

}  // namespace
