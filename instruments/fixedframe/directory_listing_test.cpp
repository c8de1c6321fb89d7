// The directory readers of the model lines, the listing of the directory, the clean-up of items
// that a downloaded folder no longer holds, and the sort of item lists, against the simulated
// instrument (its items listed in the order they were stored).
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "instruments/fixedframe/test_support.h"
#include "testing/wait_cursor_counter.h"

namespace {

using namespace fftest;

// Turns a list into hex text so that it can be compared directly with the expected strings: the
// bytes 01 and 03 give "01 03", and an empty list gives "".
std::string Listed(const CByteArray& array) { return SimHex(array.vec()); }

// Takes the same flat (category, number) form that the listing writes. Each item's content is just
// its own pair, since these tests look only at which items exist. A last byte without a partner is
// ignored.
void Store(CSimFixedFrame& sim, const SimBytes& pairs) {
    for (size_t i = 0; i + 1 < pairs.size(); i += 2) sim.Items().Put({pairs[i], pairs[i + 1]}, {pairs[i], pairs[i + 1]});
}

// The erase frames the instrument took, as "category number" pairs.
std::string Erased(CSimFixedFrame& sim) {
    SimBytes erased;
    for (const SimBytes& frame : sim.Log().Frames()) {
        // An erase frame carries '}' in its second byte, then the category and the number. Other
        // traffic, such as the directory command '{', is skipped, so the result keeps the order of
        // the erasures.
        if (frame[1] == '}') erased.insert(erased.end(), {frame[2], frame[3]});
    }
    return SimHex(erased);
}

// ---- The line readers and the listing ------------------------------------------------------------

struct ListingCase {
    // Also becomes the suffix of the test's name, so it must be unique and hold only characters
    // that GoogleTest accepts there.
    const char* name;
    int model;
    // Not compared for model 18, whose reader does not touch this list.
    const char* autoscans;
    const char* spectra;
    const char* userData;
    // Compared only for models 22 and 39.
    const char* further;
    // Includes the end byte. Its length also tells the test which buffer byte must still be
    // untouched.
    const char* listing;
};

void PrintTo(const ListingCase& c, std::ostream* os) { *os << c.name; }

// Categories 08, 09 and 0A tell the lines apart. Where 08 02 is filed as a spectrum, 09 00 is user
// data; on the ZV32Y rows 09 00 is the spectrum and 0A 05 the user data. The pair 05 04 reaches a
// list only on the K-7 rows and is never part of the listing.
constexpr const char* kDirectory = "01 03 02 00 0B 01 08 02 09 00 0A 05 05 04";

// In a listing that ends in 09 02 09 00 FF, the first 09 is the fixed category given to spectrum
// 2, while the second belongs to a user data pair copied as it was stored.
const ListingCase kListingCases[] = {
    // The root reader files no autoscan list, and the listing leaves it out.
    {"X7KeepsNoAutoscans", 18, "", "02", "09 00", "", "01 03 02 00 09 02 09 00 FF"},
    {"W7", 19, "01", "02", "09 00", "", "01 03 02 00 0B 01 09 02 09 00 FF"},
    {"W8ReadsAsW7", 23, "01", "02", "09 00", "", "01 03 02 00 0B 01 09 02 09 00 FF"},
    {"XW7ReadsAsW7", 20, "01", "02", "09 00", "", "01 03 02 00 0B 01 09 02 09 00 FF"},
    {"ZV32K", 24, "01", "02", "09 00", "", "01 03 02 00 0B 01 09 02 09 00 FF"},
    {"ZV32Y", 28, "01", "00", "0A 05", "", "01 03 02 00 0B 01 09 00 0A 05 FF"},
    {"ZV32YLineModel47", 47, "01", "00", "0A 05", "", "01 03 02 00 0B 01 09 00 0A 05 FF"},
    {"ZV32YLineSerialBranch", 51, "01", "00", "0A 05", "", "01 03 02 00 0B 01 09 00 0A 05 FF"},
    {"K7KeepsFurtherItems", 22, "01", "02", "09 00", "04", "01 03 02 00 0B 01 09 02 09 00 FF"},
    {"K7LineCableMeter", 39, "01", "02", "09 00", "04", "01 03 02 00 0B 01 09 02 09 00 FF"},
};

class ListingTest : public ::testing::TestWithParam<ListingCase> {};

TEST_P(ListingTest, FilesEachCategoryAsTheLineDoesAndListsThePairs) {
    const ListingCase& c = GetParam();
    FfBench bench(LinkOfModel(c.model), AutomaticModel(c.model));
    Store(bench.Sim(), Hex(kDirectory));
    CInstrument_X_7& x7 = bench.X7();
    // What an earlier read left in the lists that the line empties.
    x7.m_autoscanList.Add(0x63);
    x7.m_furtherItemList.Add(0x63);
    // The 0xEE fill appears in no expected listing, so a byte that was never written can be
    // recognised.
    std::vector<BYTE> buffer(1000, 0xEE);

    ASSERT_TRUE(bench.Run([&] { return x7.ListDirectoryEntries(buffer.data(), 1000); }));

    EXPECT_EQ(Listed(x7.m_channelPlanList), "03");
    EXPECT_EQ(Listed(x7.m_memoryPlanList), "00");
    // Model 18 still holds the 0x63 added above, so comparing it with the empty string would fail.
    if (c.model != 18) { EXPECT_EQ(Listed(x7.m_autoscanList), c.autoscans); }
    EXPECT_EQ(Listed(x7.m_spectrumList), c.spectra);
    EXPECT_EQ(Listed(x7.m_userDataPairs), c.userData);
    if (c.model == 22 || c.model == 39) { EXPECT_EQ(Listed(x7.m_furtherItemList), c.further); }
    // The raw pairs are kept complete and in stored order, including those that the line files in
    // no list.
    EXPECT_EQ(Listed(x7.m_directoryPairs), kDirectory);
    const SimBytes listing = Hex(c.listing);
    EXPECT_EQ(SimHex(SimBytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(listing.size()))),
              c.listing);
    EXPECT_EQ(buffer[listing.size()], 0xEE) << "nothing is written after the end byte";
}

INSTANTIATE_TEST_SUITE_P(Lines, ListingTest, ::testing::ValuesIn(kListingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Listing, TheRootLeavesTheAutoscanListToTheImport) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    Store(bench.Sim(), Hex("0B 01"));
    // The preset 07 differs from the stored autoscan 01, so a list left alone can be told from one
    // that was cleared or refilled.
    bench.X7().m_autoscanList.Add(0x07);
    std::vector<BYTE> buffer(8, 0xEE);
    ASSERT_TRUE(bench.Run([&] { return bench.X7().ListDirectoryEntries(buffer.data(), 8); }));
    EXPECT_EQ(Listed(bench.X7().m_autoscanList), "07");
    EXPECT_EQ(buffer[0], 0xFF);
}

// Whole pairs while a pair and the end byte fit, then the end byte; nothing past the size.
TEST(Listing, KeepsWithinTheSizeGiven) {
    struct Row {
        int size;
        const char* written;
    } rows[] = {{6, "01 03 02 00 FF EE EE"}, {5, "01 03 02 00 FF EE EE"}, {4, "01 03 FF EE EE EE EE"},
                {1, "FF EE EE EE EE EE EE"}, {0, "EE EE EE EE EE EE EE"}};
    // A pair is written only if at + 3 <= size. With size 6 the third pair would need 4 + 3 = 7,
    // so the end byte goes to index 4, just as with size 5. With size 1 only the end byte fits,
    // and with size 0 the call returns before it writes anything.
    for (const Row& row : rows) {
        FfBench bench(Link::Usb, AutomaticModel(19));
        Store(bench.Sim(), Hex("01 03 02 00 0B 01"));
        std::vector<BYTE> buffer(7, 0xEE);
        // Truncation still counts as success: the return value tells only whether the directory
        // could be read.
        ASSERT_TRUE(bench.Run([&] { return bench.X7().ListDirectoryEntries(buffer.data(), row.size); }));
        EXPECT_EQ(SimHex(buffer), row.written) << "size " << row.size;
    }
}

// 99 channel plans, 199 memory plans, 30 autoscan lists, 99 loggers and 99 spectra: 1052 bytes
// of pairs for the caller's 1000.
TEST(Listing, AFullInstrumentGivesATruncatedWellFormedList) {
    FfBench bench(Link::Usb, AutomaticModel(28));
    SimBytes pairs;
    // Category 9 serves for the spectra because model 28 files that category, not 8, into its
    // spectrum list.
    for (const auto& [category, count] : {std::pair{1, 99}, {2, 199}, {11, 30}, {3, 99}, {9, 99}}) {
        for (int n = 0; n < count; ++n) pairs.insert(pairs.end(), {static_cast<BYTE>(category), static_cast<BYTE>(n)});
    }
    Store(bench.Sim(), pairs);
    // One byte more than the size passed, so that a write past the end shows at index 1000.
    std::vector<BYTE> buffer(1001, 0xEE);

    ASSERT_TRUE(bench.Run([&] { return bench.X7().ListDirectoryEntries(buffer.data(), 1000); }));

    // 499 pairs in the listing's order (channel plans, memory plans, autoscans, loggers), then the end.
    SimBytes expected;
    // The first four categories take 427 pairs, or 854 bytes, which leaves room for 72 of the 99
    // spectra. After 998 bytes another pair would need 998 + 3 = 1001, so the end byte lands at
    // index 998 and index 999 stays unused.
    for (const auto& [category, count] : {std::pair{1, 99}, {2, 199}, {11, 30}, {3, 99}, {9, 99}}) {
        for (int n = 0; n < count && expected.size() < 998; ++n)
            expected.insert(expected.end(), {static_cast<BYTE>(category), static_cast<BYTE>(n)});
    }
    expected.push_back(0xFF);
    EXPECT_EQ(SimHex(SimBytes(buffer.begin(), buffer.begin() + 999)), SimHex(expected));
    EXPECT_EQ(buffer[999], 0xEE);
    EXPECT_EQ(buffer[1000], 0xEE);
}

TEST(Listing, AFailedDirectoryReadLeavesTheBufferUntouched) {
    FfBench bench(Link::Usb, AutomaticModel(19));
    Store(bench.Sim(), Hex("01 03"));
    bench.Sim().OddDirectoryNext();
    std::vector<BYTE> buffer(4, 0xEE);
    EXPECT_FALSE(bench.Run([&] { return bench.X7().ListDirectoryEntries(buffer.data(), 4); }));
    // Not even the end byte is written, so after FALSE the buffer must not be read as a list.
    EXPECT_EQ(SimHex(buffer), "EE EE EE EE");
}

// The K-7 line reports a missing answer; the serial branch under it shows the message.
TEST(K7Directory, PausesBeforeTheCommandAndReportsAMissingAnswer) {
    FfBench bench(Link::Kelvo5, AutomaticModel(39));
    bench.Sim().SilenceNext(1);
    EXPECT_FALSE(bench.Run([&] { return bench.X7().ReadDirectory(); }));
    EXPECT_EQ(bench.Messages(), (std::vector<std::string>{"Instrument not responding"}));
    // A single frame also shows that the unanswered command is not repeated.
    ASSERT_EQ(bench.Sim().Log().FrameTimes().size(), 1u);
    EXPECT_EQ(bench.Sim().Log().FrameTimes()[0], 1000u);
}

// ---- The clean-ups ---------------------------------------------------------------------------------

struct CleanUpCase {
    const char* name;
    int model;
    // Takes the base class, so the clean-up is called through CInstrument. Each entry checks its
    // own return value.
    std::function<void(CInstrument&, std::span<const BYTE>)> cleanUp;
    const char* stored;
    // In the order of the directory, not sorted by number: 01 05 comes before 01 01.
    const char* erased;
};

void PrintTo(const CleanUpCase& c, std::ostream* os) { *os << c.name; }

// The occupancy table 1 0 1 in every row: items 1 and 5 are not held.
const CleanUpCase kCleanUpCases[] = {
    {"MemoryPlans", 18, [](CInstrument& m, std::span<const BYTE> o) { EXPECT_TRUE(m.EraseUnlistedMemPlans(o)); }, "02 00 01 04 02 01 02 02 02 05", "02 01 02 05"},
    {"ChannelPlans", 28, [](CInstrument& m, std::span<const BYTE> o) { EXPECT_TRUE(m.EraseUnlistedChPlans(o)); },
     "01 05 02 01 01 00 01 01", "01 05 01 01"},
    {"AutoscansOnTheZV32YLine", 51,
     [](CInstrument& m, std::span<const BYTE> o) { EXPECT_TRUE(m.EraseUnlistedAutoscans(o)); }, "0B 02 0B 01 02 01 0B 03", "0B 01 0B 03"},
};

class CleanUpTest : public ::testing::TestWithParam<CleanUpCase> {};

// Item 1 goes because its table entry is 0, and items 3 and 5 because they lie beyond the three
// entries. Items 0 and 2 stay, as does any item of another category, such as 01 04 in the memory
// plan row.
TEST_P(CleanUpTest, ErasesTheItemsTheTableDoesNotHold) {
    const CleanUpCase& c = GetParam();
    FfBench bench(LinkOfModel(c.model), AutomaticModel(c.model));
    Store(bench.Sim(), Hex(c.stored));
    const SimBytes occupied = Hex("01 00 01");
    CWaitCursorCounter cursor;

    bench.Run([&] {
        c.cleanUp(bench.X7(), occupied);
        return 0;
    });

    EXPECT_EQ(Erased(bench.Sim()), c.erased);
    EXPECT_EQ(bench.Sim().Log().Frames()[0][1], '{') << "the directory is read afresh first";
    // One wait cursor spans the whole pass, however many items it erases.
    EXPECT_EQ(cursor.Shows(), 1);
    EXPECT_TRUE(cursor.Paired());
    EXPECT_TRUE(bench.Sim().Keys().empty());
}

INSTANTIATE_TEST_SUITE_P(Categories, CleanUpTest, ::testing::ValuesIn(kCleanUpCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The lists of an earlier read may describe another instrument.
TEST(CleanUp, AfterAFailedDirectoryReadNothingIsErased) {
    FfBench bench(Link::Usb, AutomaticModel(18));
    Store(bench.Sim(), Hex("02 01 02 05"));
    // The stale list names exactly the two stored items, and the table holds neither. Had the pass
    // gone on with it after the failed read, both would be erased.
    bench.X7().m_memoryPlanList.vec() = {1, 5};
    bench.Sim().OddDirectoryNext();
    CWaitCursorCounter cursor;
    const SimBytes occupied = Hex("01 00 01");

    EXPECT_FALSE(bench.Run([&] { return bench.X7().EraseUnlistedMemPlans(occupied); }))
        << "a pass that could not look is no success";

    EXPECT_EQ(Erased(bench.Sim()), "");
    EXPECT_EQ(bench.Sim().Items().Size(), 2u);
    // The cursor must be restored on the early return too.
    EXPECT_TRUE(cursor.Paired());
}

TEST(CleanUp, AutoscansOutsideTheZV32YLineAreLeftAlone) {
    for (int model : {18, 19, 22}) {
        FfBench bench(Link::Usb, AutomaticModel(model));
        Store(bench.Sim(), Hex("0B 01"));
        CWaitCursorCounter cursor;
        // With an empty table every listed number below the reading limit would count as not held,
        // so only the line's own setting keeps autoscan 1 from being erased.
        EXPECT_TRUE(bench.Run([&] { return bench.X7().EraseUnlistedAutoscans({}); }));
        // The call returns success before the directory is read, so not a single frame goes out.
        EXPECT_TRUE(bench.Sim().Log().Frames().empty()) << "model " << model;
        EXPECT_EQ(cursor.Shows(), 0);
    }
}

// ---- The sort ------------------------------------------------------------------------------------------

TEST(SortByteArrayAscending, SortsAndKeepsEveryValue) {
    struct Row {
        const char* list;
        const char* sorted;
    } rows[] = {{"07 00 03", "00 03 07"}, {"04 04 01", "01 04 04"}, {"", ""}, {"FF 00 E8 E8", "00 E8 E8 FF"}};
    // The rows cover duplicates, which are all kept, the empty list, and values above 7F: bytes
    // compare as unsigned, so E8 and FF sort behind 00.
    for (const Row& row : rows) {
        CByteArray list;
        list.vec() = Hex(row.list);
        EXPECT_TRUE(CInstrument_X_7::SortByteArrayAscending(list));
        EXPECT_EQ(Listed(list), row.sorted) << row.list;
    }
}

}  // namespace
