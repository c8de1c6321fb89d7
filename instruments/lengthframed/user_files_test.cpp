// User data, spectra, erasing and the list sorts against the simulated instrument: the bytes the
// user data goes out as, its verification and its failures, reading it and a spectrum back, the
// erase commands with their refresh, and the erase of files a folder no longer holds.
#include <gtest/gtest.h>

#include <array>
#include <ostream>
#include <vector>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "platform/ui/progress_dlg.h"
#include "testing/scripted_messagebox.h"
#include "testing/wait_cursor_counter.h"

namespace {

using Face = SimSerialFace;
using Lines = std::array<CString, 13>;

SimBytes UserFilesConcat(std::initializer_list<SimBytes> parts) {
    SimBytes all;
    for (const SimBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Byte 3 is the first byte after the three-byte head whose last byte counts what follows: 72 00 05
// is followed by five bytes, beginning with 80. Frames without a byte 3 are passed over, so the
// index stays inside the frame. The order of the log is kept, which the checks on writes[0] and
// writes[16] rely on.
std::vector<SimBytes> FramesOf(CLfBench& bench, BYTE subCommand) {
    std::vector<SimBytes> frames;
    for (const SimBytes& frame : bench.sim.Log().Frames())
        if (frame.size() > 3 && frame[3] == subCommand) frames.push_back(frame);
    return frames;
}

struct UserDataBench {
    UserDataBench() : bench(Face::Backend, 37, 37, LfClock::kAutomatic) {}
    CLfBench bench;
    CScriptedMessageBox boxes;
    CWaitCursorCounter cursor;
};

// ---- Writing user data ------------------------------------------------------------------------------

TEST(LfUserData, ThirteenEmptyLinesGoOutAsHeaderAndThirteenZeros) {
    // Default-constructed strings are empty, and an empty line still goes out as its closing zero.
    // The file is therefore 16 header bytes and 13 zeros, 29 bytes, and the header's byte 3 counts
    // the line bytes alone: 0D is 13.
    UserDataBench u;
    const Lines lines;

    ASSERT_TRUE(u.bench.instrument->WriteUserData("ABC", lines.data()));

    // A three-character name and five zeros; byte 12 is 0.
    const SimBytes expected =
        UserFilesConcat({LfHex("09 00 00 0D"), LfText("ABC"), LfHex("00 00 00 00 00  00 00 00 37"), SimBytes(13, 0)});
    EXPECT_EQ(u.bench.sim.Files().Get({9, 0}), expected);
    // 16 header bytes one by one, 13 one-byte blocks, the commit, the read-back, the key.
    const std::vector<SimBytes> writes = FramesOf(u.bench, 0x80);
    ASSERT_EQ(writes.size(), 29u);
    EXPECT_EQ(writes[0], LfHex("72 00 05 80 00 00 2C 09"));
    // Offset 0x10 is 16, the first byte after the header, so this is the first line's block. Its
    // only data byte is the zero that ends the empty line.
    EXPECT_EQ(writes[16], LfHex("72 00 05 80 00 10 2C 00"));
    // The comparison needs exactly one read of kind 9, file 0, made after the commit.
    EXPECT_EQ(FramesOf(u.bench, 0x7C), std::vector<SimBytes>{LfHex("72 00 03 7C 09 00")});
    // SendKey(14) reaches the simulator's key list as 17 hex. It is sent only once the read-back
    // has matched.
    EXPECT_EQ(u.bench.sim.Keys(), LfHex("17"));
    EXPECT_TRUE(u.boxes.Boxes().empty());
    // One wait cursor spans both the writing and the verifying, so a second show would mean that
    // the operation had been split.
    EXPECT_EQ(u.cursor.Shows(), 1);
    EXPECT_TRUE(u.cursor.Paired());
    EXPECT_FALSE(u.bench.instrument->m_block1.IsHeld());
}

TEST(LfUserData, LongLinesAreCutAt38AndNamesAt8) {
    UserDataBench u;
    Lines lines;
    lines[0] = CString(std::string(45, 'x').c_str());
    lines[1] = "ab";

    ASSERT_TRUE(u.bench.instrument->WriteUserData("LONGERNAME", lines.data()));

    const std::optional<SimBytes> file = u.bench.sim.Files().Get({9, 0});
    ASSERT_TRUE(file);
    EXPECT_EQ(SimBytes(file->begin(), file->begin() + 16),
              UserFilesConcat({LfHex("09 00 00 35"), LfText("LONGERNA"), LfHex("00 00 00 37")}))
        << "39 + 3 + 11 bytes of lines";
    EXPECT_EQ(SimBytes(file->begin() + 16, file->begin() + 16 + 39), UserFilesConcat({LfText(std::string(38, 'x')), LfHex("00")}));
    EXPECT_EQ(SimBytes(file->begin() + 55, file->begin() + 58), LfHex("61 62 00"));
}

TEST(LfUserData, ChangedReadBackFailsWithVerificationFail) {
    UserDataBench u;
    // The sending itself is left alone, so the failure has to come from comparing the read-back
    // with the bytes that were sent. WriteUserData then returns before the refresh key, hence the
    // empty key list below.
    u.bench.sim.ChangeReadBacksNext(1);
    const Lines lines;

    EXPECT_FALSE(u.bench.instrument->WriteUserData("OWNER", lines.data()));

    EXPECT_EQ(u.boxes.Texts(), std::vector<CString>{"Verification Fail!"});
    EXPECT_TRUE(u.bench.sim.Keys().empty());
    EXPECT_TRUE(u.cursor.Paired());
}

TEST(LfUserData, RefusedBlockAbortsTheTransferAndFails) {
    UserDataBench u;
    // The script fixes the whole conversation: sixteen header bytes accepted, the first line's
    // block refused, then the abort. No commit, read-back or key has a step, because WriteUserData
    // stops both loops as soon as one write fails.
    std::vector<CSimStep> steps;
    for (int offset = 0; offset < 16; ++offset) {
        SimBytes frame = LfHex("72 00 05 80 00");
        frame.push_back(static_cast<BYTE>(offset));
        frame.push_back(0x2C);
        // The header MakeUserDataImage builds for "OWNER" with thirteen empty lines: kind 9, file
        // 0, 13 line bytes, the name padded with zeros to eight bytes, then the closing four
        // bytes.
        const BYTE header[16] = {9, 0, 0, 13, 'O', 'W', 'N', 'E', 'R', 0, 0, 0, 0, 0, 0, 0x37};
        frame.push_back(header[offset]);
        // An accepted write is answered with two bytes after the head, the second being the low
        // byte of the offset written.
        steps.push_back(CSimStep::Expect(frame, {{UserFilesConcat({LfHex("08 00 02 00"), SimBytes{static_cast<BYTE>(offset)}}), 0}}));
    }
    // The answer carries one byte and no offset, unlike the accepted writes above, and so
    // WriteBlock reports failure.
    steps.push_back(CSimStep::Expect(LfHex("72 00 05 80 00 10 2C 00"), {{LfHex("08 00 01 00"), 0}}));
    // F0 is what AbortTransfer sends. It must follow the refused block directly.
    steps.push_back(CSimStep::Expect(LfHex("72 00 01 F0"), {{LfHex("08 00 00"), 0}}));
    u.bench.sim.SetScript(std::move(steps));
    const Lines lines;

    EXPECT_FALSE(u.bench.instrument->WriteUserData("OWNER", lines.data()));

    // A refused transfer shows the same text as a failed comparison, although nothing was read
    // back here.
    EXPECT_EQ(u.boxes.Texts(), std::vector<CString>{"Verification Fail!"});
    EXPECT_TRUE(u.cursor.Paired());
}

// ---- Reading user data ------------------------------------------------------------------------------

SimBytes UserFilesUserDataFile(int lines) {
    // The name field holds 4D 45, "ME", and six zeros. The count in bytes 2 and 3 is left at zero
    // because ReadUserData finds the lines by their closing zeros and does not consult it.
    SimBytes file = UserFilesConcat({LfHex("09 00 00 00"), LfHex("4D 45 00 00 00 00 00 00"), LfHex("00 00 00 37")});
    // The lines differ in length, "L0" taking 3 bytes with its zero and "L10" taking 4, so a
    // reader that stepped by a fixed width would lose its place.
    for (int i = 0; i < lines; ++i) file = UserFilesConcat({file, LfText("L" + std::to_string(i)), LfHex("00")});
    return file;
}

TEST(LfUserData, ReadTakesNameAndThirteenLines) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    bench.sim.Files().Put({9, 0}, UserFilesUserDataFile(13));
    CString name;
    Lines lines;
    ASSERT_TRUE(bench.instrument->ReadUserData(name, lines.data()));
    EXPECT_EQ(name, CString("ME"));
    EXPECT_EQ(lines[0], CString("L0"));
    EXPECT_EQ(lines[12], CString("L12"));
    EXPECT_FALSE(bench.instrument->m_block1.IsHeld());
}

TEST(LfUserData, FileEndingBeforeTheThirteenthLineFailsAndKeepsTheLines) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    // After twelve lines the position equals the file's size, the rest is empty and no zero is
    // found for the thirteenth. The twelve lines already parsed sit in a local array that is
    // copied out only on full success, so the caller's lines survive; the name is replaced by the
    // default.
    bench.sim.Files().Put({9, 0}, UserFilesUserDataFile(12));
    CString name = "OLD";
    Lines lines;
    lines[0] = "kept";
    EXPECT_FALSE(bench.instrument->ReadUserData(name, lines.data()));
    EXPECT_EQ(name, CString("UserData"));
    EXPECT_EQ(lines[0], CString("kept"));
}

TEST(LfUserData, DefaultIsTheTemplate) {
    CLfBench bench(Face::Backend);
    CString name;
    Lines lines;
    EXPECT_TRUE(bench.instrument->GetDefaultUserData(name, lines.data()));
    EXPECT_EQ(name, CString("UserData"));
    EXPECT_EQ(lines[0], CString("           * COMPANY NAME *"));
    EXPECT_EQ(lines[11], CString("       TO BE REPLACED BY USER"));
    EXPECT_EQ(lines[12], CString(""));
}

// ---- Spectra ----------------------------------------------------------------------------------------

TEST(LfSpectrum, CopiesTheBlockAndTakesTheName) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    SimBytes file(2604);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<BYTE>(i);
    // The escape ends before the x, so eight bytes are copied: SPEC, a zero and xyz. They fill the
    // name field at byte 4, and the letters after the zero must not turn up in the name.
    std::copy_n("SPEC\0xyz", 8, file.begin() + 4);
    bench.sim.Files().Put({9, 3}, file);
    CProgressDlg window;
    window.Show("Reading");
    bench.instrument->m_pProgress = &window;

    CString name;
    std::vector<BYTE> block(2604);
    ASSERT_TRUE(bench.instrument->ReadSpectrum(name, 3, block.data(), 2604));

    // The block is copied from byte 0, so it includes the header and the name bytes as well as the
    // data.
    EXPECT_EQ(SimBytes(block.begin(), block.end()), file);
    EXPECT_EQ(name, CString("SPEC"));
    EXPECT_EQ(window.GetOperationText(), CString("Reading Spettro File"));
    EXPECT_EQ(window.GetPosition(), 2604);
    // The window is declared after the bench and is destroyed first. Clearing the pointer keeps
    // the instrument from holding the address of a dead window.
    bench.instrument->m_pProgress = nullptr;
}

TEST(LfSpectrum, ShorterFileFailsAndLeavesTheDestination) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    // This file is 58 bytes long: 16 of header, ten lines of 3 and three of 4. ReadSpectrum wants
    // the full 2604 and rejects anything shorter before it copies a byte.
    bench.sim.Files().Put({9, 0}, UserFilesUserDataFile(13));  // the user data sits among the spectra
    CString name = "old";
    std::vector<BYTE> block(2604, 0xEE);
    EXPECT_FALSE(bench.instrument->ReadSpectrum(name, 0, block.data(), 2604));
    EXPECT_EQ(block, std::vector<BYTE>(2604, 0xEE));
    EXPECT_FALSE(bench.instrument->m_block1.IsHeld());
}

// ---- Erasing ----------------------------------------------------------------------------------------

struct UserFilesEraseCase {
    const char* name;
    // A plain function pointer is enough because the lambdas in the table capture nothing.
    int (*erase)(CInstrument_ZV38& instrument);
    const char* erased;  // kind and index of each erase command
    bool alwaysRefreshes;
};

// GoogleTest finds this overload by argument lookup and prints the case's name instead of the
// struct's raw bytes.
void PrintTo(const UserFilesEraseCase& c, std::ostream* os) { *os << c.name; }

// The kinds are in hex here and decimal in kEraseRows: 0B is 11, 13 is 19, 18 is 24. All rows pass
// 7, so the 00 in the user-data row shows that the number is ignored. The logger has two pairs, in
// the order in which they must be sent.
const UserFilesEraseCase kUserFilesErases[] = {
    {"ChannelPlan", [](CInstrument_ZV38& i) { return i.EraseChPlanItem(7, "x"); }, "01 07", false},
    {"MemoryPlan", [](CInstrument_ZV38& i) { return i.EraseMemPlanItem(7); }, "02 07", false},
    {"AutoscanList", [](CInstrument_ZV38& i) { return i.EraseMemPlanItemEx(7); }, "0B 07", false},
    {"LoggerAndItsDetailBlock", [](CInstrument_ZV38& i) { return i.EraseLoggerItem(7); }, "03 07 13 07", false},
    {"KojLogger", [](CInstrument_ZV38& i) { return i.EraseKojLoggerItem(7); }, "18 07", false},
    {"Spectrum", [](CInstrument_ZV38& i) { return i.EraseSpectrumItem(7); }, "09 07", true},
    {"UserDataWhateverTheNumber", [](CInstrument_ZV38& i) { return i.EraseUserData(7); }, "09 00", true},
    {"Oem", [](CInstrument_ZV38& i) { return i.EraseOemItem(7, "x"); }, "12 07", false},
    {"Threshold", [](CInstrument_ZV38& i) { return i.EraseThresholdItem(7, "x"); }, "0F 07", false},
    {"OemReference", [](CInstrument_ZV38& i) { return i.EraseOemRefItem(7, "x"); }, "10 07", false},
};

class LfEraseTest : public ::testing::TestWithParam<UserFilesEraseCase> {
protected:
    std::vector<SimBytes> Erased(CLfBench& bench) {
        std::vector<SimBytes> erased;
        // In an erase frame, byte 4 is the kind and byte 5 the file number.
        for (const SimBytes& frame : FramesOf(bench, 0x7D)) erased.push_back(SimBytes(frame.begin() + 4, frame.begin() + 6));
        return erased;
    }
    std::vector<SimBytes> Expected() {
        const SimBytes bytes = LfHex(GetParam().erased);
        std::vector<SimBytes> expected;
        for (size_t i = 0; i < bytes.size(); i += 2) expected.push_back(SimBytes(bytes.begin() + i, bytes.begin() + i + 2));
        return expected;
    }
    void StoreErased(CLfBench& bench) {
        // The erase commands succeed only for files that exist, so each pair of the row is stored
        // first, including the logger's second kind.
        for (const SimBytes& pair : Expected()) bench.sim.Files().Put({pair[0], pair[1]}, LfHex("00 00 00 00"));
    }
};

TEST_P(LfEraseTest, ErasesItsFilesAndRefreshesWhileTheFlagIsSet) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    StoreErased(bench);
    CWaitCursorCounter cursor;

    EXPECT_TRUE(GetParam().erase(*bench.instrument));

    EXPECT_EQ(Erased(bench), Expected());
    // 7B is the directory read. One is expected of every row, so the bench must start with the
    // batch flag set; rows that do not always refresh depend on it.
    EXPECT_EQ(FramesOf(bench, 0x7B).size(), 1u);
    EXPECT_EQ(bench.sim.Keys(), LfHex("17"));
    EXPECT_EQ(cursor.Shows(), 1);
    EXPECT_TRUE(cursor.Paired());
}

TEST_P(LfEraseTest, FlagClearedRefreshesOnlyWhereItAlwaysDoes) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    // With the flag down, only the spectrum and user-data rows still read the directory and send
    // the key.
    bench.app.m_bLastItemOfBatchErase = 0;
    StoreErased(bench);

    EXPECT_TRUE(GetParam().erase(*bench.instrument));

    EXPECT_EQ(Erased(bench), Expected());
    EXPECT_EQ(FramesOf(bench, 0x7B).size(), GetParam().alwaysRefreshes ? 1u : 0u);
    EXPECT_EQ(bench.sim.Keys(), GetParam().alwaysRefreshes ? LfHex("17") : SimBytes());
}

TEST_P(LfEraseTest, AnswersTheFirstEraseCommand) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    // Nothing was stored, so the first erase fails and its result is returned. The result of a
    // second kind's erase is not looked at, and a failure does not hold back the refresh.
    EXPECT_FALSE(GetParam().erase(*bench.instrument)) << "no such file";
}

// The names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Operations, LfEraseTest, ::testing::ValuesIn(kUserFilesErases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LfEraseUnlisted, ErasesThePlansTheFolderDoesNotHold) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    for (BYTE plan : {0, 2, 6}) bench.sim.Files().Put({2, plan}, LfHex("02 00 00 00"));
    bench.sim.Files().Put({1, 2}, LfHex("01 02 00 00"));
    // Of the listed plans 0, 2 and 6, plan 0 is marked held and stays, plan 2 is marked 0 and
    // goes, and plan 6 lies past the five entries, which counts as not held. Channel plan 2 shares
    // a number with an erased plan but is of another kind, so it stays.
    const BYTE occupied[] = {1, 1, 0, 1, 1};
    CWaitCursorCounter cursor;

    EXPECT_TRUE(bench.instrument->EraseUnlistedMemPlans(occupied));

    std::vector<SimBytes> erased;
    for (const SimBytes& frame : FramesOf(bench, 0x7D)) erased.push_back(SimBytes(frame.begin() + 4, frame.begin() + 6));
    EXPECT_EQ(erased, (std::vector<SimBytes>{LfHex("02 02"), LfHex("02 06")}));
    EXPECT_TRUE(bench.sim.Keys().empty());
    EXPECT_TRUE(cursor.Paired());
}

TEST(LfEraseUnlisted, LoggersEndWithTheKeyAndChannelPlansWalkTheirOwnKind) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    bench.sim.Files().Put({3, 1}, LfHex("03 01 00 00"));
    bench.sim.Files().Put({1, 0}, LfHex("01 00 00 00"));
    bench.sim.Files().Put({1, 1}, LfHex("01 01 00 00"));
    const BYTE none[] = {0, 0};
    const BYTE first[] = {1};

    EXPECT_TRUE(bench.instrument->EraseUnlistedLoggers(none));
    EXPECT_TRUE(bench.instrument->EraseUnlistedChPlans(first));

    std::vector<SimBytes> erased;
    for (const SimBytes& frame : FramesOf(bench, 0x7D)) erased.push_back(SimBytes(frame.begin() + 4, frame.begin() + 6));
    // The logger pass sends only kind 3, without the kind 19 erase that EraseLoggerItem adds.
    // Channel plan 0 is held, and plan 1 is past the end of the one-entry span.
    EXPECT_EQ(erased, (std::vector<SimBytes>{LfHex("03 01"), LfHex("01 01")}));
    // Both passes share one key log, so the single key is the logger pass's; the channel-plan pass
    // sends none.
    EXPECT_EQ(bench.sim.Keys(), LfHex("17"));
}

TEST(LfEraseUnlisted, FailedDirectoryReadErasesNothing) {
    CLfBench bench(Face::Backend, 37, 37, LfClock::kAutomatic);
    bench.sim.Files().Put({2, 6}, LfHex("02 06 00 00"));
    const BYTE occupied[] = {1};
    // This pass erases plan 6 and leaves the instrument with filled lists. If the next one went on
    // after its failed read, it would have old entries to work from.
    EXPECT_TRUE(bench.instrument->EraseUnlistedMemPlans(occupied));  // the lists of a directory that came
    bench.sim.Files().Put({2, 5}, LfHex("02 05 00 00"));
    bench.sim.OddDirectoryNext();
    // The first pass already sent an erase, so the check compares against this count and not
    // against zero.
    const size_t before = FramesOf(bench, 0x7D).size();

    EXPECT_FALSE(bench.instrument->EraseUnlistedMemPlans(occupied)) << "a pass that could not look is no success";

    EXPECT_EQ(FramesOf(bench, 0x7D).size(), before);
}

// ---- Sorts ------------------------------------------------------------------------------------------

CByteArray Array(const SimBytes& bytes) {
    CByteArray array;
    array.vec() = bytes;
    return array;
}

TEST(LfSorts, IndexesAscendingWithRepeatsKept) {
    CByteArray list = Array(LfHex("07 02 05"));
    EXPECT_TRUE(CInstrument_ZV38::SortKindIndexes(list));
    EXPECT_EQ(list.vec(), LfHex("02 05 07"));
    list = Array(LfHex("04 04 01"));
    CInstrument_ZV38::SortKindIndexes(list);
    EXPECT_EQ(list.vec(), LfHex("01 04 04"));
}

TEST(LfSorts, TriplesMoveWholeAndLeaveATrailingPart) {
    // Fourteen bytes make four whole entries, and the last two bytes stay where they are. Only an
    // entry's first byte is compared and equal ones keep their order, so 09 01 02 stays ahead of
    // 09 00 07 despite its larger second byte.
    CByteArray list = Array(LfHex("09 01 02  03 04 05  09 00 07  01 0A 0B  EE FF"));
    EXPECT_TRUE(CInstrument_ZV38::SortKindTriples(list));
    EXPECT_EQ(list.vec(), LfHex("01 0A 0B  03 04 05  09 01 02  09 00 07  EE FF"));
}

}  // namespace
