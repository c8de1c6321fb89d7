// Header and body reads of single files against the simulated instrument, which keeps the files
// given to it: what each read takes from where, the model's slots and programme layout, the file
// held between a header and a body read, and files cut short. Files are built here byte by byte.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "platform/ui/progress_dlg.h"
#include "testing/wait_cursor_counter.h"

namespace {

using Face = SimSerialFace;

// The command byte of a file fetch. It stands fourth in a frame, after 72 and the two length
// bytes, as in 72 00 04 7C 18 06 00.
constexpr BYTE kReadFile = 0x7C;

// Counts requests sent, not files delivered, so a fetch that is retried counts once per try. The
// size test comes first because a shorter frame has no byte 3 to look at.
size_t FileReads(CLfBench& bench) {
    size_t n = 0;
    for (const SimBytes& frame : bench.sim.Log().Frames()) n += frame.size() > 3 && frame[3] == kReadFile;
    return n;
}

// A file of `size` bytes numbered by position, with the header fields given.
SimBytes NumberedFile(BYTE kind, BYTE index, size_t size) {
    SimBytes file(size);
    // The step of 5 is odd, so the values repeat only after 256 bytes, and a read that is off by a
    // few positions gives different bytes. Byte 33, the plans' count, comes out as 168 unless a
    // test sets it.
    for (size_t i = 0; i < size; ++i) file[i] = static_cast<BYTE>(i * 5 + 3);
    file[0] = kind;
    file[1] = index;
    return file;
}

// Overwrites in place and never grows the file: `at` plus the length of `bytes` must stay within
// its size.
void SingleReadsPut(SimBytes& file, size_t at, const SimBytes& bytes) { std::copy(bytes.begin(), bytes.end(), file.begin() + static_cast<long>(at)); }

// ---- Channel plans ----------------------------------------------------------------------------------

struct OldPlanCase {
    const char* name;
    int model;
    size_t slots;
    // Equals 40 + 3 × slots, 640 for 200 slots and 490 for 150. As a literal in the table it does
    // not depend on the reader's own arithmetic.
    size_t wordsAt;
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name in its messages;
// without it the struct would be printed as raw bytes.
void PrintTo(const OldPlanCase& c, std::ostream* os) { *os << c.name; }

class LfOldPlanTest : public ::testing::TestWithParam<OldPlanCase> {};

TEST_P(LfOldPlanTest, LabelsThenTwoBytesPerSlotFromAfterTheLabels) {
    const OldPlanCase& c = GetParam();
    CLfBench bench(Face::Backend, c.model, static_cast<WORD>(c.model), LfClock::kAutomatic);
    // Exactly what the read demands, 40 + 5 × slots: 1040 bytes for 200 slots, 790 for 150. A
    // reader that asked for one byte more would fail here.
    SimBytes file = NumberedFile(1, 4, c.wordsAt + 2 * c.slots);
    SingleReadsPut(file, 40, LfText("E21"));
    // The last label ends right before the words: with 200 slots it takes bytes 637 to 639 and the
    // words start at 640. Marking first and last slot catches a wrong stride as well as a wrong
    // start.
    SingleReadsPut(file, 40 + 3 * (c.slots - 1), LfText("S40"));
    SingleReadsPut(file, c.wordsAt, LfHex("12 34"));
    SingleReadsPut(file, c.wordsAt + 2 * (c.slots - 1), LfHex("AB CD"));
    bench.sim.Files().Put({1, 4}, file);

    // One record more than the model has slots, so that a write past the last slot lands in 0xEE
    // bytes and is seen instead of running off the array.
    std::vector<BYTE> entries(16 * (c.slots + 1), 0xEE);
    ASSERT_TRUE(bench.instrument->ReadTerStdPlan(4, entries.data()));

    // Three label characters, the zero the reader adds, then the slot's two bytes in file order,
    // not swapped.
    EXPECT_EQ(SimBytes(entries.begin(), entries.begin() + 6), LfHex("45 32 31 00 12 34"));
    const size_t last = 16 * (c.slots - 1);
    EXPECT_EQ(SimBytes(entries.begin() + last, entries.begin() + last + 6), LfHex("53 34 30 00 AB CD"));
    EXPECT_EQ(entries[6], 0xEE) << "the rest of the record is the record's";
    EXPECT_EQ(entries[16 * c.slots], 0xEE) << "no slot beyond the model's";
    EXPECT_FALSE(bench.instrument->m_block1.IsHeld());
}

const OldPlanCase kOldPlans[] = {
    {"Model37Has200Slots", 37, 200, 640},
    {"Model64Has150Slots", 64, 150, 490},
};

// The generator's result becomes part of the test name, so the case names must be unique and hold
// only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Models, LfOldPlanTest, ::testing::ValuesIn(kOldPlans),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfSingleReads, NewPlanTakesCodesAndAsManyExtensionsAsItsCountCappedAtTheSlots) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    // Count 250 on 200 slots: 40 + 4 × 200 + 10 × 200 bytes are needed, and read.
    SimBytes file = NumberedFile(1, 0, 40 + 800 + 2000);
    // Taken as it stands, 250 would need 40 + 800 + 2500 = 3340 bytes and the read would fail on
    // this file of 2840. It passes only because the count is cut to 200 before the length is
    // checked.
    file[33] = 250;
    SingleReadsPut(file, 40, LfText("C05"));
    file[640] = 0x83;
    // The extensions start at 40 + (3 + 1) × 200 = 840. The first value is 0x000B3A5C big-endian
    // and must come out as 5C 3A 0B 00.
    SingleReadsPut(file, 840, LfHex("00 0B 3A 5C  12 34 56 78  07 09"));
    SingleReadsPut(file, 840 + 10 * 199, LfHex("01 02 03 04  05 06 07 08  0A 0B"));
    bench.sim.Files().Put({1, 0}, file);

    std::vector<BYTE> entries(20 * 201, 0xEE);
    ASSERT_TRUE(bench.instrument->ReadTerStdNewPlan(0, entries.data()));

    // In the new record the code comes first, the label at 1 and its zero at 4. Bytes 5 to 7 are
    // not written, and the two values follow at 8 and 12.
    EXPECT_EQ(SimBytes(entries.begin(), entries.begin() + 18),
              LfHex("83 43 30 35 00 EE EE EE  5C 3A 0B 00  78 56 34 12  07 09"));
    const size_t last = 20 * 199;
    EXPECT_EQ(SimBytes(entries.begin() + last + 8, entries.begin() + last + 18),
              LfHex("04 03 02 01 08 07 06 05 0A 0B"));
    EXPECT_EQ(entries[20 * 200], 0xEE) << "nothing past the caller's slots";
}

TEST(LfSingleReads, ChannelHeaderCapsItsCountAt200AndStaysHeldForTheBody) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    SimBytes file = NumberedFile(1, 2, 640 + 400);
    SingleReadsPut(file, 4, LfText("PLAN-ONE"));
    // The count 0xFA is 250 and is handed over as 0xC8, 200; the four bytes after it pass
    // unchanged.
    SingleReadsPut(file, 33, LfHex("FA 11 22 33 44"));
    SingleReadsPut(file, 40, LfText("K01"));
    bench.sim.Files().Put({1, 2}, file);
    // This file exists so that a fetch of it would succeed and show other bytes where the name
    // stands, starting with 4 × 5 + 3 = 23.
    bench.sim.Files().Put({1, 3}, NumberedFile(1, 3, 1040));

    std::array<BYTE, 22> header{};
    header.fill(0xEE);
    ASSERT_TRUE(bench.instrument->ReadChPlanHeader(2, header.data()));
    EXPECT_EQ(SimBytes(header.begin(), header.end()),
              LfHex("50 4C 41 4E 2D 4F 4E 45 00  EE EE EE EE EE EE EE EE  C8 11 22 33 44"));
    std::array<BYTE, 22> again{};
    // TakeFile asks only whether block 1 is held, not which file it holds. A caller must therefore
    // do the body read, which frees the block, before going on to another file's header.
    ASSERT_TRUE(bench.instrument->ReadChPlanHeader(3, again.data())) << "the held file, whatever the number";
    EXPECT_EQ(SimBytes(again.begin(), again.begin() + 8), LfText("PLAN-ONE"));
    std::vector<BYTE> entries(16 * 201);
    ASSERT_TRUE(bench.instrument->ReadTerStdPlan(2, entries.data()));
    EXPECT_EQ(SimBytes(entries.begin(), entries.begin() + 3), LfText("K01"));

    EXPECT_EQ(FileReads(bench), 1u) << "header and body cost one fetch";
    EXPECT_FALSE(bench.instrument->m_block1.IsHeld());
}

// ---- Memory plans -----------------------------------------------------------------------------------

TEST(LfSingleReads, MemoryHeaderCarriesTheReadOnlyByteIntoTheFamily) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    // 40 bytes suffice, since the header read checks only bytes 0 to 37; the programmes are
    // checked by the body read.
    SimBytes file = NumberedFile(2, 1, 40);
    SingleReadsPut(file, 4, LfText("MEMPLAN1"));
    file[12] = 1;
    SingleReadsPut(file, 33, LfHex("03 0A 0B 0C 0D"));
    bench.sim.Files().Put({2, 1}, file);

    std::array<BYTE, 23> header{};
    ASSERT_TRUE(bench.instrument->ReadMemPlanHeader(1, header.data()));
    EXPECT_EQ(SimBytes(header.begin(), header.begin() + 9), LfHex("4D 45 4D 50 4C 41 4E 31 00"));
    // The five bytes from 33 land at 18 here, one place later than in the channel plan's header.
    // The read-only byte goes to the member and not into this array.
    EXPECT_EQ(SimBytes(header.begin() + 18, header.end()), LfHex("03 0A 0B 0C 0D"));
    EXPECT_EQ(bench.instrument->m_byReadOnly, 1);
}

// One programme record of 32 bytes: standard 37, parameter FF FF, the name 8 bytes at `nameAt`.
SimBytes ProgrammeRecord(BYTE standard, const SimBytes& parameter, size_t nameAt) {
    SimBytes record(32);
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<BYTE>(0x40 + i);
    record[0] = standard;
    // Standard and parameter sit at 0 and 12 in both layouts. Only the name and the fields around
    // it shift, by two bytes.
    SingleReadsPut(record, 12, parameter);
    SingleReadsPut(record, nameAt, LfText("PROGRAMM"));
    return record;
}

struct ProgrammeCase {
    const char* name;
    int model;
    BYTE standard;
    const char* parameter;  // in the file
    const char* kept;       // in the record
    // Also tells the layouts apart: 18 for A, 20 for B. It must agree with the layout the reader
    // picks for `model`.
    size_t nameAt;
};

void PrintTo(const ProgrammeCase& c, std::ostream* os) { *os << c.name; }

class LfProgrammeTest : public ::testing::TestWithParam<ProgrammeCase> {};

TEST_P(LfProgrammeTest, RecordTakesItsFieldsFromTheModelsLayoutAndMasksTheParameter) {
    const ProgrammeCase& c = GetParam();
    CLfBench bench(Face::Backend, c.model, static_cast<WORD>(c.model), LfClock::kAutomatic);
    SimBytes file = NumberedFile(2, 0, 40);
    file[33] = 1;
    const SimBytes record = ProgrammeRecord(c.standard, LfHex(c.parameter), c.nameAt);
    // Appended to the 40 header bytes, so the record starts at 40, where the body read looks. The
    // number of records comes from the argument, not from byte 33.
    file.insert(file.end(), record.begin(), record.end());
    bench.sim.Files().Put({2, 0}, file);

    std::vector<BYTE> entries(40, 0xEE);
    ASSERT_TRUE(bench.instrument->ReadMemPlanEx(0, entries.data(), 1));

    const bool b = c.nameAt == 20;
    // Starting from 0xEE makes the gaps part of the check: bytes 1 to 3, 8 to 11, 18 to 19 and 33
    // to 35 must stay as the caller left them.
    SimBytes expected(40, 0xEE);
    expected[0] = c.standard;
    SingleReadsPut(expected, 4, SimBytes(record.begin() + 4, record.begin() + 7));
    expected[7] = 0;
    SingleReadsPut(expected, 12, SimBytes(record.begin() + 8, record.begin() + 12));
    SingleReadsPut(expected, 16, LfHex(c.kept));
    const size_t lnb = b ? 16 : 14;
    SingleReadsPut(expected, 20, SimBytes(record.begin() + static_cast<long>(lnb), record.begin() + static_cast<long>(lnb) + 4));
    SingleReadsPut(expected, 24, LfText("PROGRAMM"));
    expected[32] = 0;
    const size_t last = b ? 28 : 26;
    SingleReadsPut(expected, 36, SimBytes(record.begin() + static_cast<long>(last), record.begin() + static_cast<long>(last) + 4));
    EXPECT_EQ(SimBytes(entries.begin(), entries.end()), expected);
}

// The mask depends on the standard, not on the layout: 37 turns FF FF into 7F 03 on both, 20 loses
// only the top bit of the first byte, and 1 keeps everything.
const ProgrammeCase kProgrammes[] = {
    {"Standard37OnLayoutA", 44, 37, "FF FF", "7F 03", 18},
    {"Standard20OnLayoutA", 44, 20, "FF FF", "7F FF", 18},
    {"Standard1OnLayoutA", 37, 1, "FF FF", "FF FF", 18},
    {"Standard37OnLayoutB", 55, 37, "FF FF", "7F 03", 20},
    {"Standard36OnLayoutB", 105, 36, "F0 F0", "70 F0", 20},
};

INSTANTIATE_TEST_SUITE_P(Layouts, LfProgrammeTest, ::testing::ValuesIn(kProgrammes),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Files cut short --------------------------------------------------------------------------------

struct ShortCase {
    const char* name;
    BYTE kind;
    size_t size;
    // The lambdas below capture nothing and so convert to this plain pointer, which lets one test
    // body drive reads with different signatures.
    int (*read)(CInstrument_ZV38& instrument, std::vector<BYTE>& buffer);
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

// Needed against given: old plan 1040 and 1039, new plan with three extensions 870 and 869, three
// programmes 136 and 100, plan headers 38 and 37, logger header 46 and 45.
const ShortCase kShortFiles[] = {
    {"OldPlanOneByteShort", 1, 1039, [](CInstrument_ZV38& i, std::vector<BYTE>& b) { return i.ReadTerStdPlan(0, b.data()); }},
    {"NewPlanShortOfItsExtensions", 1, 840 + 10 * 3 - 1,
     [](CInstrument_ZV38& i, std::vector<BYTE>& b) { return i.ReadTerStdNewPlan(0, b.data()); }},
    {"ThreeProgrammesIn100Bytes", 2, 100,
     [](CInstrument_ZV38& i, std::vector<BYTE>& b) { return i.ReadMemPlanEx(0, b.data(), 3); }},
    {"ChannelHeaderOf37Bytes", 1, 37, [](CInstrument_ZV38& i, std::vector<BYTE>& b) { return i.ReadChPlanHeader(0, b.data()); }},
    {"MemoryHeaderOf37Bytes", 2, 37, [](CInstrument_ZV38& i, std::vector<BYTE>& b) { return i.ReadMemPlanHeader(0, b.data()); }},
    {"LoggerHeaderOf45Bytes", 3, 45, [](CInstrument_ZV38& i, std::vector<BYTE>& b) { return i.ReadBinPropertyExA(0, b.data()); }},
};

class LfShortFileTest : public ::testing::TestWithParam<ShortCase> {};

TEST_P(LfShortFileTest, FailsAndLeavesTheCallersBufferAndNothingHeld) {
    const ShortCase& c = GetParam();
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    SimBytes file = NumberedFile(c.kind, 0, c.size);
    // The new plan case depends on this count: three extensions make 870 bytes the length it
    // needs. Every size in the table is above 33, so the index is valid.
    file[33] = 3;
    bench.sim.Files().Put({c.kind, 0}, file);
    // Room for 200 new-layout records and one more, so even a read that wrongly went ahead would
    // stay inside the buffer and show up in the comparison.
    std::vector<BYTE> buffer(20 * 201, 0xEE);

    EXPECT_FALSE(c.read(*bench.instrument, buffer));

    EXPECT_EQ(buffer, std::vector<BYTE>(20 * 201, 0xEE));
    EXPECT_FALSE(bench.instrument->m_block1.IsHeld()) << "a later read fetches its own file";
}

INSTANTIATE_TEST_SUITE_P(Files, LfShortFileTest, ::testing::ValuesIn(kShortFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfSingleReads, ThousandBytePlanOnModel37FailsTheRecordsRead) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    // All 200 labels and (1000 - 640) / 2 = 180 words are there, yet nothing may be copied: the
    // length is checked as a whole before the first write.
    bench.sim.Files().Put({1, 0}, NumberedFile(1, 0, 1000));
    std::vector<BYTE> entries(16 * 201, 0xEE);
    EXPECT_FALSE(bench.instrument->ReadTerStdPlan(0, entries.data()));
    EXPECT_EQ(entries, std::vector<BYTE>(16 * 201, 0xEE));
}

TEST(LfSingleReads, MissingFileFailsWithoutTouchingTheRecords) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    std::array<BYTE, 23> header{};
    header.fill(0xEE);
    EXPECT_FALSE(bench.instrument->ReadMemPlanHeader(5, header.data()));
    EXPECT_EQ(header[0], 0xEE);
}

// ---- Loggers ----------------------------------------------------------------------------------------

TEST(LfSingleReads, LoggerHeaderKeepsNameAndGroupAndCapsItsFirstByte) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    SimBytes file = NumberedFile(24, 6, 48);
    SingleReadsPut(file, 4, LfHex("4C 4F 47 00 00 00 00 00"));
    file[16] = 230;
    // Fills its 8 bytes without a closing zero, so the text must end at the field's edge; the name
    // above ends at its first zero.
    SingleReadsPut(file, 38, LfText("GROUP-AB"));
    bench.sim.Files().Put({24, 6}, file);

    std::array<BYTE, 30> header{};
    ASSERT_TRUE(bench.instrument->ReadBinPropertyExB(6, header.data()));

    EXPECT_EQ(header[0], 200);
    // Only the first byte is capped. The other 29 are file bytes 17 to 45 as they stand, the group
    // text among them.
    EXPECT_EQ(SimBytes(header.begin() + 1, header.end()), SimBytes(file.begin() + 17, file.begin() + 46));
    EXPECT_EQ(bench.instrument->m_strLoggerName, CString("LOG"));
    EXPECT_EQ(bench.instrument->m_strLoggerGroup, CString("GROUP-AB"));
    EXPECT_TRUE(bench.instrument->m_block1.IsHeld());
    EXPECT_EQ(bench.sim.Log().Frames(), std::vector<SimBytes>{LfHex("72 00 04 7C 18 06 00")});
}

TEST(LfSingleReads, LoggerReadsFetchTheirKindFreeTheFileAndStepTheGlobalBarEvenOnFailure) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    SimBytes logger = NumberedFile(3, 2, 48);
    bench.sim.Files().Put({3, 2}, logger);
    CProgressDlg window;
    window.SetGlobalRange(10);
    bench.instrument->m_pProgress = &window;
    std::vector<BYTE> rows(300, 0);

    EXPECT_TRUE(bench.instrument->ReadLoggerEx(2, 0, rows.data(), 0));
    // Any kind other than 0 is fetched as kind 4; the 5 itself never reaches the instrument.
    EXPECT_FALSE(bench.instrument->ReadLoggerEx(2, 5, rows.data(), 0)) << "an attached logger: kind 4, none here";
    EXPECT_FALSE(bench.instrument->ReadLogger(2, rows.data(), 1)) << "a record the file does not hold";

    // One step for each of the three calls, because the logger reads step after the decode
    // whatever its result. The plan reads step only on success.
    EXPECT_EQ(window.GetGlobalPosition(), 3);
    EXPECT_FALSE(bench.instrument->m_block1.IsHeld());
    std::vector<SimBytes> reads;
    // Bytes 4 and 5 of a fetch are the file's kind and index. The last 03 02 shows that the first
    // read had freed its file, so it was fetched again.
    for (const SimBytes& frame : bench.sim.Log().Frames()) reads.push_back(SimBytes(frame.begin() + 4, frame.begin() + 6));
    EXPECT_EQ(reads, (std::vector<SimBytes>{LfHex("03 02"), LfHex("04 02"), LfHex("04 02"), LfHex("04 02"),
                                            LfHex("04 02"), LfHex("04 02"), LfHex("03 02")}))
        << "a missing file is asked for five times";
    // `window` is declared after `bench` and destroyed before it, so the instrument must not keep
    // the pointer.
    bench.instrument->m_pProgress = nullptr;
}

TEST(LfSingleReads, KojLoggerHandsItsTrailerCountersOver) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    SimBytes file = NumberedFile(24, 1, 102);
    // Three 16-bit values, low byte first: 5, 7 and 9, the first three counters expected below.
    // They end the file at byte 102.
    SingleReadsPut(file, 96, LfHex("05 00 07 00 09 00"));
    bench.sim.Files().Put({24, 1}, file);
    std::array<DWORD, 4> trailer{1, 1, 1, 1};
    std::vector<BYTE> rows(328, 0);

    EXPECT_TRUE(bench.instrument->ReadKojLogger(1, rows.data(), 0, reinterpret_cast<BYTE*>(trailer.data())));
    EXPECT_EQ(trailer, (std::array<DWORD, 4>{5, 7, 9, 12}));

    // The read above freed block 1, so this one has to fetch and fails before the decode runs.
    // Were the trailer copied anyway, the counters would turn to zeros.
    bench.sim.Files().Erase({24, 1});
    EXPECT_FALSE(bench.instrument->ReadKojLogger(1, rows.data(), 0, reinterpret_cast<BYTE*>(trailer.data())));
    EXPECT_EQ(trailer, (std::array<DWORD, 4>{5, 7, 9, 12})) << "a failed fetch leaves the record's counters";
}

// ---- The Rpl record ---------------------------------------------------------------------------------

TEST(LfSingleReads, RplEraseErasesAutoscanList0RefreshesAndPairsTheCursor) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    bench.sim.Files().Put({11, 0}, NumberedFile(11, 0, 40));
    CWaitCursorCounter cursor;

    // The 7 is ignored: the erase frame below names kind 0B, index 00.
    EXPECT_TRUE(bench.instrument->EraseRplItem(7, "RPL"));

    // The order counts: the directory is read after the erase, so that it no longer lists the
    // erased file, and the key goes last.
    EXPECT_EQ(bench.sim.Log().Frames(),
              (std::vector<SimBytes>{LfHex("72 00 04 7D 0B 00 2C"), LfHex("72 00 01 7B"), LfHex("72 00 02 6E 17")}));
    EXPECT_EQ(cursor.Shows(), 1);
    EXPECT_TRUE(cursor.Paired());
}

}  // namespace
