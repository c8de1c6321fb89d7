// The file-system commands against the simulated instrument: each command's frame and the
// answers it takes and refuses, its attempts and their pauses on the virtual clock; the directory
// and its lists; whole files into the block buffers. Frames and answers are written out by hand.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "platform/ui/upgrade_progress_dlg.h"
#include "testing/scripted_messagebox.h"

namespace {

using Face = SimSerialFace;
using Zv38 = CInstrument_ZV38;

// Scripts one step per attempt with the same frame and answer, so a case states exactly how many
// times a command may send before it gives up. SetFrequency with five refusals, for instance,
// needs five steps.
std::vector<CSimStep> Repeated(const char* frame, const char* answer, int times) {
    std::vector<CSimStep> steps;
    for (int i = 0; i < times; ++i) steps.push_back(CSimStep::Expect(LfHex(frame), {{LfHex(answer), 0}}));
    return steps;
}

// Both overloads return a copy, so bytes taken before a command can still be compared after it has
// changed the list or the block.
SimBytes Bytes(const CByteArray& array) { return array.vec(); }
SimBytes Bytes(const CLfBlockBuffer& block) { return SimBytes(block.Bytes().begin(), block.Bytes().end()); }

// ---- Every command: its frame, an answer it takes, one it refuses, its attempts ----------------

struct CommandCase {
    // Also becomes the suffix of the generated test's name, so it has to be unique in the table
    // and made of letters, digits and underscores.
    const char* name;
    // Starts with 72, then a big-endian count of the bytes that follow, the sub-command and its
    // parameters. WriteByte counts 00 05: the sub-command 80, two address bytes, the separator 2C
    // and the value.
    const char* frame;
    // Starts with 08, then a big-endian data length and the data itself.
    const char* taken;    // the instrument's whole answer
    // Differs from the taken answer in what the command's row checks: the start byte, the length
    // or the value. EraseItem, for one, takes 01 and refuses 00.
    const char* refused;  // answered to every attempt
    // Must equal the attempts of the command's row; a row that names none is tried once.
    int attempts;
    // Measured from one frame to the next on the virtual clock.
    DWORD pauseMs;  // after a refused attempt
    // A plain function pointer, so the lambdas in the table may capture nothing. Their arguments
    // have to agree with the frame written beside them.
    int (*call)(Zv38& instrument);
};

// Without this the test framework would print a failing case as raw bytes. It is found through the
// struct's namespace, so it has to stay in the same one.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.name; }

// The payload of both block writes; it appears as the closing 11 22 33 of their frames.
const BYTE kThreeBytes[] = {0x11, 0x22, 0x33};

// Parameters are given in decimal or hex in the calls but appear as hex in the frames: kind 19
// goes out as 13. A new command needs both kinds of answer here, since the two tests below run
// over the whole table.
const CommandCase kCommandCases[] = {
    {"ReadDirectory", "72 00 01 7B", "08 00 02 01 05", "08 00 03 01 05 03", 1, 0,
     [](Zv38& i) { return i.ReadDirectory(); }},
    {"ReadBlock2", "72 00 04 7C 01 05 00", "08 00 02 AA BB", "06", 5, 200,
     [](Zv38& i) { return i.ReadBlock2(1, 5); }},
    {"ReadBlock", "72 00 03 7C 09 00", "08 00 01 AA", "08 00 00", 5, 200, [](Zv38& i) { return i.ReadBlock(9, 0); }},
    {"ReadDetailBlock", "72 00 04 7C 13 02 00", "08 00 02 AA BB", "08 00 01 AA BB", 5, 200,
     [](Zv38& i) { return i.ReadDetailBlock(19, 2, nullptr); }},
    {"EraseItem", "72 00 04 7D 02 03 2C", "08 00 01 01", "08 00 01 00", 1, 0,
     [](Zv38& i) { return i.EraseItem(2, 3); }},
    {"WriteByte", "72 00 05 80 12 34 2C AB", "08 00 02 12 34", "08 00 01 12", 1, 0,
     [](Zv38& i) { return i.WriteByte(0x1234, 0xAB); }},
    {"WriteBlock", "72 00 07 80 00 10 2C 11 22 33", "08 00 02 00 10", "08 00 00", 1, 0,
     [](Zv38& i) { return i.WriteBlock(0x0010, kThreeBytes, 3); }},
    {"CommitTransfer", "72 00 01 81", "08 00 02 01 03", "08 00 03 01 02 03", 1, 0,
     [](Zv38& i) { return i.CommitTransfer(); }},
    {"ExecFlashOp", "72 00 02 83 07", "08 00 01 01", "08 00 01 00", 5, 0, [](Zv38& i) { return i.ExecFlashOp(7); }},
    {"SendCommand85", "72 00 05 85 01 02 03 04", "08 00 03 0A 0B 0C", "08 00 00", 5, 0,
     [](Zv38& i) {
         // Receives the answer's data, which is dropped here; this table judges the return value
         // and the traffic.
         std::vector<BYTE> cell;
         return i.SendCommand85(1, 2, 3, 4, cell);
     }},
    {"SendCommand8B", "72 00 01 8B", "08 00 00", "08 00 01 06", 1, 0, [](Zv38& i) { return i.SendCommand8B(); }},
    {"AbortTransfer", "72 00 01 F0", "08 00 00", "06", 1, 0, [](Zv38& i) { return i.AbortTransfer(); }},
    {"SendDCommand", "72 00 02 64 05", "08 00 00", "08 00 01 00", 1, 0, [](Zv38& i) { return i.SendDCommand(5); }},
    {"SetFrequency", "72 00 03 61 00 0A", "08 00 00", "08 00 01 06", 5, 200,
     [](Zv38& i) {
         // 625 × 10 ÷ 625 = 10, which is the 00 0A in the frame.
         const DWORD frequency = 625;
         return i.SetFrequency(&frequency);
     }},
    {"ReadByte", "72 00 04 69 12 34 56", "08 00 01 5A", "08 00 02 5A 5B", 5, 0,
     [](Zv38& i) {
         BYTE value = 0;
         return i.ReadByte(0x123456, &value);
     }},
    {"ReadBlockAt", "72 00 05 69 01 02 03 04", "08 00 04 01 02 03 04", "08 00 03 01 02 03", 5, 0,
     [](Zv38& i) {
         // Has to hold as many bytes as the count passed below, because ReadBlockAt copies the
         // whole answer without knowing the buffer's size.
         BYTE buffer[4] = {};
         return i.ReadBlockAt(0x010203, 4, buffer);
     }},
    {"WriteMemoryBlock", "72 00 08 6A 0A 0B 0C 2C 11 22 33", "08 00 02 00 03", "08 00 02 00 02", 1, 0,
     [](Zv38& i) { return i.WriteMemoryBlock(0x0A0B0C, kThreeBytes, 3); }},
    {"UpgradeCommandAD", "72 00 01 AD", "08 00 01 06", "08 00 01 15", 1, 0,
     [](Zv38& i) { return i.UpgradeCommandAD(); }},
    {"DefragMemory", "72 00 01 82", "08 00 01 06", "08 00 02 06 06", 1, 0, [](Zv38& i) { return i.DefragMemory(); }},
};

class LfFileCommandTest : public ::testing::TestWithParam<CommandCase> {};

// The script has a single step, so a command that sent its frame twice would not match the log.
// The clock still at zero shows that no retry pause follows an accepted answer.
TEST_P(LfFileCommandTest, TakesItsAnswerAtTheFirstAttempt) {
    const CommandCase& c = GetParam();
    CLfBench bench(Face::Backend);
    bench.sim.SetScript(Repeated(c.frame, c.taken, 1));

    EXPECT_TRUE(c.call(*bench.instrument));

    EXPECT_EQ(bench.sim.Log().Frames(), std::vector<SimBytes>{LfHex(c.frame)});
    EXPECT_EQ(bench.clock.NowMs(), 0u);
}

TEST_P(LfFileCommandTest, RefusedAnswerIsTriedAgainWithItsPausesThenFails) {
    const CommandCase& c = GetParam();
    // The clock has to move by itself here: the call runs on the test's own thread, so nothing
    // else could carry it through the retry pauses.
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    bench.sim.SetScript(Repeated(c.frame, c.refused, c.attempts));

    EXPECT_FALSE(c.call(*bench.instrument));

    std::vector<uint64_t> expectedTimes;
    // Attempt i goes out after i pauses: five attempts with 200 ms give 0, 200, 400, 600 and 800.
    // Commands without a pause repeat at time 0. Comparing the whole list checks the number of
    // attempts too, and that no pause comes before the first.
    for (int i = 0; i < c.attempts; ++i) expectedTimes.push_back(i * c.pauseMs);
    EXPECT_EQ(bench.sim.Log().FrameTimes(), expectedTimes) << bench.sim.Log().Dump();
}

INSTANTIATE_TEST_SUITE_P(Commands, LfFileCommandTest, ::testing::ValuesIn(kCommandCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfFileCommands, CommitWaitsTenSecondsForItsAnswer) {
    CLfBench bench(Face::Backend);
    // The empty answer list leaves the frame unanswered, so the command can end by its timeout
    // alone.
    bench.sim.SetScript({CSimStep::Expect(LfHex("72 00 01 81"), {})});
    auto running = LfStart([&] { return bench.instrument->CommitTransfer(); });
    // The command runs beside the test and is held in its wait until the test moves the clock,
    // which makes the ten seconds exact and costs no real time.
    ASSERT_EQ(LfNextWait(bench.clock), 10000);
    ASSERT_TRUE(LfEndsExactlyAfter(running, bench.clock, 10000));
    EXPECT_FALSE(running.get());
}

// ---- What the commands hand back ------------------------------------------------------------------

TEST(LfFileCommands, ByteMemoryAndCellsComeBackAsTheInstrumentHoldsThem) {
    CLfBench bench(Face::Pty);
    // Nothing is scripted here: the simulator answers from the memory and the cell set up in these
    // lines, so the values read must have travelled through real frames.
    bench.sim.Memory().Write(0x012345, LfHex("A1 A2 A3 A4 A5"));
    bench.sim.SetCell(1, 2, 3, 4, LfHex("C1 C2 C3"));

    BYTE value = 0;
    // One past the start of the stored bytes, so the second one, A2, is expected. An address sent
    // with its bytes in the wrong order would miss it.
    ASSERT_TRUE(bench.instrument->ReadByte(0x012346, &value));
    EXPECT_EQ(value, 0xA2);
    BYTE block[5] = {};
    ASSERT_TRUE(bench.instrument->ReadBlockAt(0x012345, 5, block));
    EXPECT_EQ(SimBytes(block, block + 5), LfHex("A1 A2 A3 A4 A5"));
    std::vector<BYTE> cell;
    ASSERT_TRUE(bench.instrument->SendCommand85(1, 2, 3, 4, cell));
    EXPECT_EQ(cell, LfHex("C1 C2 C3"));
}

TEST(LfFileCommands, ReadBlockAtRefusesMoreBytesThanItAskedForAndLeavesTheBufferAlone) {
    CLfBench bench(Face::Backend);
    // The frame asks for two bytes and the answer brings three, five times over, as the row of
    // ReadBlockAt allows five attempts.
    bench.sim.SetScript(Repeated("72 00 05 69 00 00 10 02", "08 00 03 01 02 03", 5));
    // One byte larger than the request, so that a third byte copied by mistake would show as a
    // changed EE and not as memory damage.
    BYTE block[3] = {0xEE, 0xEE, 0xEE};
    EXPECT_FALSE(bench.instrument->ReadBlockAt(0x10, 2, block));
    EXPECT_EQ(SimBytes(block, block + 3), LfHex("EE EE EE"));
}

TEST(LfFileCommands, MemoryBlockOfHundredBytesNeedsItsCountBack) {
    CLfBench bench(Face::Backend);
    SimBytes data(100);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i);
    SimBytes frame = LfHex("72 00 69 6A 00 01 00 2C");  // N = 100 + 5
    frame.insert(frame.end(), data.begin(), data.end());
    // The count returned is 0x63 = 99, one short of the 100 bytes sent. The command compares it
    // with the length and fails, although the answer is well formed.
    bench.sim.SetScript({CSimStep::Expect(frame, {{LfHex("08 00 02 00 63"), 0}})});

    EXPECT_FALSE(bench.instrument->WriteMemoryBlock(0x100, data.data(), 100));

    // The same block against a simulator that keeps its own memory: the count it sends back now
    // matches, and the bytes must have landed at the address.
    CLfBench stateful(Face::Pty);
    EXPECT_TRUE(stateful.instrument->WriteMemoryBlock(0x100, data.data(), 100));
    EXPECT_EQ(stateful.sim.Memory().Read(0x100, 100), data);
}

TEST(LfFileCommands, FrequencyIsSentInUnitsOf62Point5KilohertzLowSixteenBits) {
    CLfBench bench(Face::Backend);
    // The first two stay within 16 bits: 625 gives 10, and 474000 × 10 ÷ 625 = 7584. The third
    // exceeds them and loses its top bit, leaving 128000 − 65536 = 62464.
    for (DWORD frequency : {625u, 474000u, 8000000u}) EXPECT_TRUE(bench.instrument->SetFrequency(&frequency));
    // 8000000 × 10 ÷ 625 = 128000 = 0x1F400
    EXPECT_EQ(bench.sim.Frequencies(), (std::vector<WORD>{10, 7584, 0xF400}));
}

// ---- The directory ----------------------------------------------------------------------------------

struct ListContent {
    Zv38::DirectoryList list;
    const char* bytes;
};

struct DirectoryCase {
    const char* name;
    const char* entries;  // the directory answer's data
    std::vector<ListContent> lists;  // the lists that are not empty afterwards, the snapshot aside
};

void PrintTo(const DirectoryCase& c, std::ostream* os) { *os << c.name; }

// Kinds are hex in the entries and decimal in the list names: 14 is kind 20, 0A is kind 10, 18 is
// kind 24. Kind 7 has no row, so its entry is taken as two bytes and the walk goes on with the
// next; a wrong length there would shift the entries after it.
const DirectoryCase kDirectoryCases[] = {
    {"OneEntry", "01 05", {{Zv38::kListKind1, "05"}}},
    {"Kind7OnlyInTheSnapshot", "07 02 02 04", {{Zv38::kListKind2, "04"}}},
    {"Kind4EntryTakesFourBytesItsListThree", "04 01 02 03 01 07", {{Zv38::kListKind4, "01 02 03"}, {Zv38::kListKind1, "07"}}},
    {"Kind20EntryTakesFourBytes", "14 06 00 02 14 07 01 02", {{Zv38::kListKind20, "06 00 02 07 01 02"}}},
    {"Kinds0And10KeepTheirPairs", "00 03 0A 04 00 09", {{Zv38::kListKind0, "00 03 00 09"}, {Zv38::kListKind10, "0A 04"}}},
    {"EveryIndexKind",
     "01 01 02 02 03 03 09 09 0B 0B 0F 0F 10 10 12 12 13 13 18 18",
     {{Zv38::kListKind1, "01"},
      {Zv38::kListKind2, "02"},
      {Zv38::kListKind3, "03"},
      {Zv38::kListKind9, "09"},
      {Zv38::kListKind11, "0B"},
      {Zv38::kListKind15, "0F"},
      {Zv38::kListKind16, "10"},
      {Zv38::kListKind18, "12"},
      {Zv38::kListKind19, "13"},
      {Zv38::kListKind24, "18"}}},
    {"IndexesInTheOrderReceived", "02 09 02 01 02 05", {{Zv38::kListKind2, "09 01 05"}}},
};

// The lists named hold these bytes, every other list is empty.
void ExpectLists(const Zv38& instrument, const std::vector<ListContent>& lists) {
    // Starts with an empty expectation for each list, the snapshot included, so a caller has to
    // name the snapshot whenever it should hold something. If a list is named twice, the later
    // content counts.
    std::vector<SimBytes> expected(Zv38::kListCount);
    for (const ListContent& content : lists) expected[content.list] = LfHex(content.bytes);
    for (int i = 0; i < Zv38::kListCount; ++i)
        EXPECT_EQ(SimHex(Bytes(instrument.m_lists[i])), SimHex(expected[i])) << "list " << i;
}

// Puts recognisable old bytes into the lists before a read. Afterwards they tell whether the lists
// were replaced or left alone, which empty lists could not show.
void FillEveryList(Zv38& instrument, BYTE value) {
    for (CByteArray& list : instrument.m_lists) list.vec() = {value, value};
}

class LfDirectoryTest : public ::testing::TestWithParam<DirectoryCase> {};

TEST_P(LfDirectoryTest, EntriesGoToTheirKindsListsAndAllToTheSnapshot) {
    const DirectoryCase& c = GetParam();
    CLfBench bench(Face::Backend);
    const SimBytes entries = LfHex(c.entries);
    bench.sim.SetScript({CSimStep::Expect(LfHex("72 00 01 7B"), {{LfAnswerFrame(entries), 0}})});
    // ReadDirectory has to replace these bytes even in lists for which the directory has no entry.
    FillEveryList(*bench.instrument, 0xEE);

    ASSERT_TRUE(bench.instrument->ReadDirectory());

    std::vector<ListContent> lists = c.lists;
    // The snapshot takes the entries whole and in order, kind bytes included, also those of kinds
    // without a list.
    lists.push_back({Zv38::kListSnapshot, c.entries});
    ExpectLists(*bench.instrument, lists);
}

INSTANTIATE_TEST_SUITE_P(Cases, LfDirectoryTest, ::testing::ValuesIn(kDirectoryCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct RefusedDirectoryCase {
    const char* name;
    const char* answer;  // the whole answer
};

void PrintTo(const RefusedDirectoryCase& c, std::ostream* os) { *os << c.name; }

// The two entries cut short have an even data length, so a length check alone lets them through
// and the walk has to find the cut. In the first, 01 05 is already filed when 04 01 turns out to
// have two of its four bytes.
const RefusedDirectoryCase kRefusedDirectories[] = {
    {"OddLength", "08 00 03 01 05 03"},
    {"Empty", "08 00 00"},
    {"FourByteEntryCutShort", "08 00 04 01 05 04 01"},
    {"Kind20EntryCutShort", "08 00 06 01 05 01 06 14 01"},
    {"MoreBytesThanL", "08 00 02 01 05 02 06"},
    {"WrongStart", "06 00 02 01 05"},
};

class LfRefusedDirectoryTest : public ::testing::TestWithParam<RefusedDirectoryCase> {};

TEST_P(LfRefusedDirectoryTest, FailsWithEveryListAsItWas) {
    const RefusedDirectoryCase& c = GetParam();
    CLfBench bench(Face::Backend);
    bench.sim.SetScript({CSimStep::Expect(LfHex("72 00 01 7B"), {{LfHex(c.answer), 0}})});
    FillEveryList(*bench.instrument, 0xEE);

    EXPECT_FALSE(bench.instrument->ReadDirectory());

    // Holds because ReadDirectory files into lists of its own and swaps them in after a complete
    // walk; filing straight into the members would lose the old bytes.
    for (const CByteArray& list : bench.instrument->m_lists) EXPECT_EQ(SimHex(Bytes(list)), "EE EE");
}

INSTANTIATE_TEST_SUITE_P(Cases, LfRefusedDirectoryTest, ::testing::ValuesIn(kRefusedDirectories),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfDirectory, InstrumentsFilesListedInTheOrderStoredOverThePseudoTerminal) {
    CLfBench bench(Face::Pty);
    // Stored as kinds 2, 4 and 1, so the snapshot checked below would differ if the entries were
    // sorted by kind.
    bench.sim.Files().Put({2, 7}, LfHex("02 07"));
    // The last argument supplies the two extra bytes of a four-byte entry: the directory shows 04
    // 03 05 01, and the list keeps 03 05 01.
    bench.sim.Files().Put({4, 3}, LfHex("04 03"), LfHex("05 01"));
    bench.sim.Files().Put({1, 0}, LfHex("01 00"));

    ASSERT_TRUE(bench.instrument->ReadDirectory());

    EXPECT_EQ(SimHex(Bytes(bench.instrument->m_lists[Zv38::kListKind2])), "07");
    EXPECT_EQ(SimHex(Bytes(bench.instrument->m_lists[Zv38::kListKind4])), "03 05 01");
    EXPECT_EQ(SimHex(Bytes(bench.instrument->m_lists[Zv38::kListKind1])), "00");
    EXPECT_EQ(SimHex(Bytes(bench.instrument->m_lists[Zv38::kListSnapshot])), "02 07 04 03 05 01 01 00");

    // An instrument without files answers an empty directory: refused, the lists kept.
    bench.sim.Files().Clear();
    EXPECT_FALSE(bench.instrument->ReadDirectory());
    EXPECT_EQ(SimHex(Bytes(bench.instrument->m_lists[Zv38::kListKind2])), "07");
}

TEST(LfDirectory, CutAndOddDirectoriesFromTheInstrumentAreRefused) {
    CLfBench bench(Face::Backend);
    bench.sim.Files().Put({1, 1}, LfHex("01 01"));
    bench.sim.Files().Put({20, 3}, LfHex("14 03"), LfHex("00 01"));
    ASSERT_TRUE(bench.instrument->ReadDirectory());
    // A copy of the good directory, against which the lists are compared after both refusals.
    const SimBytes snapshot = Bytes(bench.instrument->m_lists[Zv38::kListSnapshot]);

    // Each fault is set just before the read it spoils. Neither refused directory may leave a
    // trace, so the checks at the end expect the first read's content.
    bench.sim.CutDirectoryNext(1, 2);
    EXPECT_FALSE(bench.instrument->ReadDirectory());
    bench.sim.OddDirectoryNext();
    EXPECT_FALSE(bench.instrument->ReadDirectory());

    EXPECT_EQ(Bytes(bench.instrument->m_lists[Zv38::kListSnapshot]), snapshot);
    EXPECT_EQ(SimHex(Bytes(bench.instrument->m_lists[Zv38::kListKind20])), "03 00 01");
}

struct ParseCase {
    const char* name;
    const char* entries;
    // False does not mean that the lists are untouched: unlike ReadDirectory, the import path
    // fills the members directly and keeps what it filed before it stopped.
    bool complete;
    std::vector<ListContent> lists;  // the snapshot included
};

void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Kinds 9, 0 and 15 have lists but are not read on import, so they end the walk. Their entry is in
// the snapshot by then but not in its list: after 01 02 02 03 09 00 the closing 02 04 is not
// reached. An entry cut short is in neither, as the length is checked before anything is filed.
const ParseCase kParseCases[] = {
    {"ImportKinds",
     "01 01 02 02 03 03 04 04 00 01 0B 0B 10 10 12 12 13 13 14 14 00 02 18 18",
     true,
     {{Zv38::kListKind1, "01"},
      {Zv38::kListKind2, "02"},
      {Zv38::kListKind3, "03"},
      {Zv38::kListKind4, "04 00 01"},
      {Zv38::kListKind11, "0B"},
      {Zv38::kListKind16, "10"},
      {Zv38::kListKind18, "12"},
      {Zv38::kListKind19, "13"},
      {Zv38::kListKind20, "14 00 02"},
      {Zv38::kListKind24, "18"},
      {Zv38::kListSnapshot, "01 01 02 02 03 03 04 04 00 01 0B 0B 10 10 12 12 13 13 14 14 00 02 18 18"}}},
    {"StopsAtKind9KeepingTheEntriesBefore",
     "01 02 02 03 09 00 02 04",
     false,
     {{Zv38::kListKind1, "02"}, {Zv38::kListKind2, "03"}, {Zv38::kListSnapshot, "01 02 02 03 09 00"}}},
    {"StopsAtKind0", "00 01 01 01", false, {{Zv38::kListSnapshot, "00 01"}}},
    {"StopsAtKind15", "01 07 0F 01", false, {{Zv38::kListKind1, "07"}, {Zv38::kListSnapshot, "01 07 0F 01"}}},
    {"OddTrailingByte", "01 07 02", false, {{Zv38::kListKind1, "07"}, {Zv38::kListSnapshot, "01 07"}}},
    {"FourByteEntryCutShort", "01 07 04 01 00", false, {{Zv38::kListKind1, "07"}, {Zv38::kListSnapshot, "01 07"}}},
};

class LfParseDirectoryTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LfParseDirectoryTest, ImportListFillsTheListsOfTheKindsItKnowsAndIsConsumed) {
    const ParseCase& c = GetParam();
    CLfBench bench(Face::Backend);
    // These bytes must be gone even when the walk stops early, because it empties the lists before
    // it looks at the first entry.
    FillEveryList(*bench.instrument, 0xEE);
    bench.instrument->m_directoryAnswer.vec() = LfHex(c.entries);

    EXPECT_EQ(bench.instrument->ParseDirectory(), c.complete ? TRUE : FALSE);

    ExpectLists(*bench.instrument, c.lists);
    // The entries are moved out before the walk, so they are used up whether or not it completes;
    // a second call would find an empty directory.
    EXPECT_TRUE(bench.instrument->m_directoryAnswer.IsEmpty());
    // Parsing works on bytes already received and sends nothing.
    EXPECT_TRUE(bench.sim.Log().Frames().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, LfParseDirectoryTest, ::testing::ValuesIn(kParseCases),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Whole files into the block buffers ---------------------------------------------------------

SimBytes FileOf(size_t length, BYTE kind, BYTE index) {
    // The length must be at least 2, since the kind and the index are written without a check.
    SimBytes file(length);
    // Multiples of 7 modulo 256 go through 256 different values before they repeat, so a lost,
    // doubled or shifted piece of the file shows up. At i = 37 the byte is 259 − 256 = 3.
    for (size_t i = 0; i < length; ++i) file[i] = static_cast<BYTE>(i * 7);
    file[0] = kind;
    file[1] = index;
    return file;
}

TEST(LfBlockRead, FileAfterFourRefusalsComesWholeAfterFourPausesOf200Ms) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);  // each refused answer one chunk
    const SimBytes file = FileOf(300, 1, 5);
    bench.sim.Files().Put({1, 5}, file);
    // Four answers start with 06 in place of 08. That uses up all but the last of the five
    // attempts, so the file comes through at the final one.
    bench.sim.WrongStartNext(4, 0x06);

    EXPECT_TRUE(bench.instrument->ReadBlock2(1, 5));

    EXPECT_EQ(bench.sim.Log().FrameTimes(), (std::vector<uint64_t>{0, 200, 400, 600, 800}));
    const CLfBlockBuffer& block = bench.instrument->m_block1;
    EXPECT_TRUE(block.IsHeld());
    EXPECT_EQ(block.GetLength(), 300u);
    EXPECT_EQ(Bytes(block), file);
}

TEST(LfBlockRead, FiveFailuresLeaveTheHeldBufferAsItWas) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    bench.sim.Files().Put({2, 1}, FileOf(40, 2, 1));
    const SimBytes before = LfHex("01 02 03");
    // Gives the first buffer content to lose; ReadBlock2 may replace it only after a successful
    // answer.
    bench.instrument->SetDataBuffer(before.data(), 3);
    // Five failures cover the attempts of the next read exactly and leave none for the one after
    // it.
    bench.sim.FailFileReadsNext(5, true);

    EXPECT_FALSE(bench.instrument->ReadBlock2(2, 1));
    // The injected failures are spent by now. This read fails because nothing was stored under
    // kind 2, index 9, and it makes five attempts of its own, hence ten frames in total.
    EXPECT_FALSE(bench.instrument->ReadBlock2(2, 9))
        << "no such file: answered empty";

    EXPECT_TRUE(bench.instrument->m_block1.IsHeld());
    EXPECT_EQ(Bytes(bench.instrument->m_block1), before);
    EXPECT_EQ(bench.sim.Log().Frames().size(), 10u);
}

TEST(LfBlockRead, NewFileReplacesTheHeldOneAndTheBlockReadTakesTwoBytes) {
    CLfBench bench(Face::Backend);
    bench.sim.Files().Put({9, 0}, FileOf(12, 9, 0));
    bench.sim.Files().Put({3, 2}, FileOf(70, 3, 2));

    ASSERT_TRUE(bench.instrument->ReadBlock2(3, 2));
    // The second file is shorter, 12 bytes after 70, so a tail left over from the first would be
    // noticed. ReadBlock sends no third parameter, which is why its frame counts 03 and not 04.
    ASSERT_EQ(bench.instrument->ReadBlock(9, 0), 1);

    EXPECT_EQ(Bytes(bench.instrument->m_block1), FileOf(12, 9, 0));
    EXPECT_EQ(bench.sim.Log().Frames(), (std::vector<SimBytes>{LfHex("72 00 04 7C 03 02 00"), LfHex("72 00 03 7C 09 00")}));
}

TEST(LfBlockRead, DetailBlockGoesToTheSecondBufferWithItsLength) {
    CLfBench bench(Face::Pty);
    const SimBytes detail = FileOf(1000, 19, 4);
    bench.sim.Files().Put({19, 4}, detail);
    // Marks the first buffer, so that a detail block stored in the wrong place would overwrite it.
    const SimBytes first = LfHex("AA");
    bench.instrument->SetDataBuffer(first.data(), 1);

    DWORD length = 0;
    ASSERT_TRUE(bench.instrument->ReadDetailBlock(19, 4, &length));

    EXPECT_EQ(length, 1000u);
    EXPECT_EQ(Bytes(bench.instrument->m_block2), detail);
    EXPECT_EQ(Bytes(bench.instrument->m_block1), first) << "the first buffer is not touched";
}

TEST(LfBlockBuffer, FieldsBeyondTheBlockAreNotHandedOut) {
    CLfBlockBuffer block;
    EXPECT_TRUE(block.At(0, 1).empty());
    block.Hold(LfHex("01 02 03 04"), CLfBlockBuffer::Origin::kFile);
    // Offset 1 plus 3 bytes ends exactly at the block's length of 4, the largest range allowed
    // from there.
    EXPECT_EQ(SimBytes(block.At(1, 3).begin(), block.At(1, 3).end()), LfHex("02 03 04"));
    EXPECT_EQ(block.At(4, 0).size(), 0u);
    // 2 + 3 = 5 goes one byte past the end, and the whole range is refused, not shortened.
    EXPECT_TRUE(block.At(2, 3).empty());
    // An offset past the end gives nothing even for zero bytes. SIZE_MAX + 2 wraps round to 1, so
    // a bounds check that simply adds offset and size would accept it.
    EXPECT_TRUE(block.At(5, 0).empty() && block.At(SIZE_MAX, 2).empty());
    // The same wrap from the other side: 1 + SIZE_MAX gives 0.
    EXPECT_TRUE(block.At(1, SIZE_MAX).empty());

    block.Free();
    EXPECT_FALSE(block.IsHeld());
    EXPECT_EQ(block.GetLength(), 0u);
    EXPECT_EQ(block.GetOrigin(), CLfBlockBuffer::Origin::kNone);
}

// ---- Erasing the external flash ----------------------------------------------------------------

class LfExternalFlashTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_window->Show("Upgrade");
        // Both ranges are 100, so a step of ten in the function's bar reads directly as ten.
        m_window->SetGlobalRange(100);
        m_window->SetFunction("Erasing", 100);
        // Hands the window to the instrument, which steps it after each operation that succeeds.
        m_bench.instrument->m_pUpgradeProgress = m_window;
    }

    CLfBench m_bench{Face::Backend};
    std::shared_ptr<CUpgradeProgressDlg> m_window = std::make_shared<CUpgradeProgressDlg>();
};

TEST_F(LfExternalFlashTest, OperationsSevenThenEightEachAdvanceTheWindowByTen) {
    // Has to exist before the call, so that a message box is recorded here and does not wait for a
    // user.
    CScriptedMessageBox boxes;
    EXPECT_TRUE(m_bench.instrument->EraseExternalFlash());
    EXPECT_EQ(SimHex(m_bench.sim.FlashOperations()), "07 08");
    // Two operations of ten steps each.
    EXPECT_EQ(m_window->GetFunctionPosition(), 20);
    EXPECT_EQ(m_window->GetGlobalPosition(), 21);
    EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(LfExternalFlashTest, FailureAtOperationEightIsReportedAfterOneStep) {
    std::vector<CSimStep> steps = Repeated("72 00 02 83 07", "08 00 01 01", 1);
    // Operation 8 is refused at all five attempts that its row allows. The box still appears once,
    // because EraseExternalFlash sees just the final result of ExecFlashOp.
    for (CSimStep& step : Repeated("72 00 02 83 08", "08 00 01 00", 5)) steps.push_back(std::move(step));
    m_bench.sim.SetScript(std::move(steps));
    CScriptedMessageBox boxes;

    EXPECT_FALSE(m_bench.instrument->EraseExternalFlash());

    ASSERT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, CString("External Flash Erasing Failure!\nReply Action"));
    EXPECT_EQ(boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
    // Operation 7 succeeded and was counted; the failed one returns before its step.
    EXPECT_EQ(m_window->GetFunctionPosition(), 10);
}

TEST_F(LfExternalFlashTest, FailureAtOperationSevenSendsNoEightAndStepsNothing) {
    // The script holds nothing but operation 7, so an operation 8 sent after the failure would
    // find no step to match.
    m_bench.sim.SetScript(Repeated("72 00 02 83 07", "06", 5));
    CScriptedMessageBox boxes;
    EXPECT_FALSE(m_bench.instrument->EraseExternalFlash());
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_window->GetFunctionPosition(), 0);
}

// The progress pointer is left unset here, and EraseExternalFlash checks it before stepping, so
// erasing does not depend on a window.
TEST(LfExternalFlash, WithoutAnUpgradeWindowTheOperationsRunAllTheSame) {
    CLfBench bench(Face::Pty);
    EXPECT_TRUE(bench.instrument->EraseExternalFlash());
    EXPECT_EQ(SimHex(bench.sim.FlashOperations()), "07 08");
}

}  // namespace
