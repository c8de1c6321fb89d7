// OEM, OEM-reference and threshold files against the simulated instrument, which keeps the
// images it is sent: the fields and where they lie, the packed decimals, the name read that the
// file read shares, the verified writes with their repeats and messages, the exports and files cut
// short. Images are written out here byte by byte.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "instruments/lengthframed/lengthframed_test_support.h"
#include "platform/base/byte_order.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress_dlg.h"
#include "platform/ui/ui_test_support.h"
#include "testing/scripted_messagebox.h"
#include "testing/wait_cursor_counter.h"

namespace {

using Face = SimSerialFace;

// The tests run CInstrument_ZV38 against a simulated instrument and compare whole images byte by
// byte. Each test builds its own SettingsBench, puts files into the simulator's store or reads
// them back from it under {kind, number}, and looks at the logged frames, keys and message boxes.
// Expected images are pieced together in order by the concatenation helper. Faulted writes are
// table rows, run by one parameterized test that is instantiated once for the OEM files and once
// for the thresholds.
SimBytes OemFilesConcat(std::initializer_list<SimBytes> parts) {
    SimBytes all;
    for (const SimBytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

size_t Count(CLfBench& bench, BYTE subCommand) {
    size_t n = 0;
    // The size test comes first because frame[3] does not exist in shorter frames; the comparison
    // then adds 0 or 1.
    for (const SimBytes& frame : bench.sim.Log().Frames()) n += frame.size() > 3 && frame[3] == subCommand;
    return n;
}

// The members are built in this order and destroyed in reverse, so the message boxes and the
// cursor counter go before the bench does.
struct SettingsBench {
    SettingsBench() : bench(Face::Backend, 37, 37, LfClock::kAutomatic) {}
    CLfBench bench;
    CScriptedMessageBox boxes;
    CWaitCursorCounter cursor;
};

// An OEM block whose byte i is 0xA0 + i, a file that numbers its bytes.
std::array<BYTE, 40> OemFilesOemBlock() {
    std::array<BYTE, 40> block{};
    // The values run from 0xA0 to 0xC7 without repeating, so a field copied to a wrong place shows
    // up in the comparison.
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<BYTE>(0xA0 + i);
    return block;
}

SimBytes Numbered(size_t size) {
    SimBytes bytes(size);
    // Each byte equals its own offset, so a copied byte tells where in the file it came from.
    // Values would repeat from 256 on; the sizes used here stay below that.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i);
    return bytes;
}

// The block above as the file holds it, header first (name "OEMNAME1", read-only byte 0).
SimBytes OemImage(BYTE n) {
    // 0x12 is kind 18 and 28 00 the 40 data bytes. The zeros further on stand where B2 B3, C3 and
    // C6 C7 would be, the block bytes that belong to no field.
    return OemFilesConcat({SimBytes{0x12, n, 0x28, 0x00}, LfText("OEMNAME1"), LfHex("00 00 00 37"),
                   LfHex("A0  A1 A2 A3 A4 A5 A6 A7 A8 A9 AA AB AC AD AE AF B0 B1  00 00  B4 B5 B6 B7  B8 B9 BA BB"),
                   LfHex("BC  BD  BE BF  C0 C1  C2  00  C4 C5  00 00")});
}

// Eight letters and no terminator, as in the file. The calls cast the const away because the
// methods take a plain BYTE pointer.
const BYTE kOemName[8] = {'O', 'E', 'M', 'N', 'A', 'M', 'E', '1'};

// ---- OEM settings -----------------------------------------------------------------------------------

TEST(LfOemFiles, NameThenFileCostOneFetchAndTheOemByteBecomesTheMemoryVersion) {
    SettingsBench s;
    // Offsets serve as contents, except for the kind and the OEM byte, which get values of their
    // own.
    SimBytes file = Numbered(56);
    file[0] = 18;
    file[16] = 7;
    s.bench.sim.Files().Put({18, 2}, file);

    std::array<BYTE, 8> name{};
    ASSERT_TRUE(s.bench.instrument->ReadOemName(2, name.data()));
    // File bytes 4 to 11, the header's name field.
    EXPECT_EQ(SimBytes(name.begin(), name.end()), LfHex("04 05 06 07 08 09 0A 0B"));
    std::array<BYTE, 40> block;
    // A fill that occurs nowhere in the file, so bytes the read does not write can be recognised.
    block.fill(0xEE);
    ASSERT_TRUE(s.bench.instrument->ReadOemFile(2, block.data()));

    // One file read for two calls: the name read left the file held and the full read used it.
    EXPECT_EQ(Count(s.bench, 0x7C), 1u);
    EXPECT_EQ(s.bench.app.m_byMemoryVersion, 7);
    // 0xEE remains at block bytes 18, 19, 35, 38 and 39, which no field covers. File byte 17 lands
    // at block byte 1, file byte 36 at block byte 20.
    const SimBytes expected = OemFilesConcat({LfHex("07  11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21  EE EE"),
                                      LfHex("24 25 26 27  28 29 2A 2B  2C  2D  2E 2F  30 31  32  EE  34 35  EE EE")});
    EXPECT_EQ(SimBytes(block.begin(), block.end()), expected);
    EXPECT_FALSE(s.bench.instrument->m_block1.IsHeld());
}

TEST(LfOemFiles, WriteSendsTheImageVerifiesItAndSendsNoKey) {
    SettingsBench s;
    std::array<BYTE, 40> block = OemFilesOemBlock();
    CProgressDlg window;
    window.Show("Writing");
    // The OEM write reports through the instrument's own progress pointer, so the window has to be
    // attached to see the text.
    s.bench.instrument->m_pProgress = &window;

    ASSERT_TRUE(s.bench.instrument->WriteOemFile(3, block.data(), const_cast<BYTE*>(kOemName)));

    EXPECT_EQ(s.bench.sim.Files().Get({18, 3}), OemImage(3));
    EXPECT_EQ(window.GetOperationText(), CString("Writing Oem File OEMNAME1"));
    EXPECT_TRUE(s.bench.sim.Keys().empty());
    EXPECT_TRUE(s.boxes.Boxes().empty());
    EXPECT_TRUE(s.cursor.Paired());
    EXPECT_FALSE(s.bench.instrument->m_block1.IsHeld()) << "the read-back goes with the write";
    // The window is destroyed before the bench, so the pointer must not outlive it.
    s.bench.instrument->m_pProgress = nullptr;
}

TEST(LfOemFiles, HeaderCarriesTheLastReadOnlyByte) {
    SettingsBench s;
    // Set directly here; the image builder copies it into header byte 12.
    s.bench.instrument->m_byReadOnly = 1;
    std::array<BYTE, 40> block = OemFilesOemBlock();
    ASSERT_TRUE(s.bench.instrument->WriteOemFile(0, block.data(), const_cast<BYTE*>(kOemName)));
    const std::optional<SimBytes> file = s.bench.sim.Files().Get({18, 0});
    ASSERT_TRUE(file);
    EXPECT_EQ((*file)[12], 1);
}

// A verified write that meets a fault: how often each step ran and what it said. No write sends
// the key after a failure or after an OEM file.
struct FaultedWriteCase {
    const char* name{};
    // A plain function pointer, so one test body can run writes of different kinds; captureless
    // lambdas fit as well.
    BOOL (*write)(SettingsBench& s);
    void (*arm)(CSimLengthFramed& sim);
    bool written{};
    // An unset count is not checked, whereas 0 is: `.fileReads = 0` demands that no read took
    // place.
    std::optional<size_t> imageBegins{};  // 0xA4
    std::optional<size_t> drops{};        // 0xF0
    std::optional<size_t> fileReads{};    // 0x7C
    // Compared in every case, so an empty list means that no message may appear.
    std::vector<CString> texts{};
};

// GoogleTest finds this by its name and prints the case's name instead of its raw bytes.
void PrintTo(const FaultedWriteCase& c, std::ostream* os) { *os << c.name; }

BOOL WriteOemFile3(SettingsBench& s) {
    std::array<BYTE, 40> block = OemFilesOemBlock();
    return s.bench.instrument->WriteOemFile(3, block.data(), const_cast<BYTE*>(kOemName));
}

// With three spoiled read-backs the first write is read three times, then the second write's
// read-back matches: 2 writes and 4 reads. When every read-back differs, the counts are the same
// but the fourth one ends the write with a message. A refused download never reaches a read-back;
// its 33 refusals are three times the 11 armed for the single threshold download.
const FaultedWriteCase kOemFaultedWriteCases[] = {
    {.name = "DifferingReadBackIsReadTwiceAgainThenWrittenAgain",
     .write = WriteOemFile3,
     .arm = [](CSimLengthFramed& sim) { sim.ChangeReadBacksNext(3); },
     .written = true,
     .imageBegins = 2,
     .fileReads = 4},
    {.name = "ReadBackDifferingEveryTimeFailsAfterTwoWrites",
     .write = WriteOemFile3,
     .arm = [](CSimLengthFramed& sim) { sim.ChangeReadBacksNext(10); },
     .written = false,
     .imageBegins = 2,
     .fileReads = 4,
     .texts = {"Verification Fail!"}},
    {.name = "RefusedDownloadIsAbortedAndTriedThreeTimes",
     .write = WriteOemFile3,
     .arm = [](CSimLengthFramed& sim) { sim.RefusePagesNext(33); },
     .written = false,
     .imageBegins = 3,
     .drops = 3,
     .fileReads = 0,
     .texts = {"Transmission Fault!"}},
    {.name = "FailedReadBackShowsItsOwnMessage",
     .write = WriteOemFile3,
     .arm = [](CSimLengthFramed& sim) { sim.FailFileReadsNext(5, true); },
     .written = false,
     .texts = {"Error reading oem file. Verification failed!"}},
};

// Adds nothing to the base; it only gives both instantiations a common fixture.
class LfFaultedWrite : public ::testing::TestWithParam<FaultedWriteCase> {};

TEST_P(LfFaultedWrite, RepeatsAndReports) {
    const FaultedWriteCase& c = GetParam();
    SettingsBench s;
    // The fault must be armed before the write, because the simulator applies it to the frames
    // that come next.
    c.arm(s.bench.sim);

    // BOOL is an integer type, so it is reduced to true or false before the comparison.
    EXPECT_EQ(c.write(s) != FALSE, c.written);

    if (c.imageBegins) { EXPECT_EQ(Count(s.bench, 0xA4), *c.imageBegins); }
    if (c.drops) { EXPECT_EQ(Count(s.bench, 0xF0), *c.drops); }
    if (c.fileReads) { EXPECT_EQ(Count(s.bench, 0x7C), *c.fileReads); }
    EXPECT_EQ(s.boxes.Texts(), c.texts);
    // Holds for every row because the only successful one is an OEM write. A threshold write that
    // succeeds sends a key and could not be a row here.
    EXPECT_TRUE(s.bench.sim.Keys().empty());
    EXPECT_TRUE(s.cursor.Paired());
}

// GoogleTest builds the test names from these, so a case name must be unique within its table and
// use only letters, digits and underscores.
std::string CaseName(const ::testing::TestParamInfo<FaultedWriteCase>& info) { return info.param.name; }

INSTANTIATE_TEST_SUITE_P(LfOemFiles, LfFaultedWrite, ::testing::ValuesIn(kOemFaultedWriteCases), CaseName);

// ---- OEM reference ----------------------------------------------------------------------------------

TEST(LfOemFiles, ReferenceIsSeventeenBytesNamedStatoRef) {
    SettingsBench s;
    ASSERT_TRUE(s.bench.instrument->WriteOemRefFile(4, 0x5A));
    // 10 is kind 16, 04 the item number and 01 00 the length of one data byte, which follows the
    // mark at offset 16.
    EXPECT_EQ(s.bench.sim.Files().Get({16, 4}), OemFilesConcat({LfHex("10 04 01 00"), LfText("StatoRef"), LfHex("00 00 00 37 5A")}));

    BYTE reference = 0;
    ASSERT_TRUE(s.bench.instrument->ReadOemRefFile(4, &reference));
    EXPECT_EQ(reference, 0x5A);
}

// ---- Thresholds -------------------------------------------------------------------------------------

using Table = std::array<BYTE, 424>;

// `at` is a byte offset into the table; the bits go in little-endian, as the instrument code
// expects them.
void SetDouble(Table& table, size_t at, double value) {
    uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    StoreLE64(&table[at], bits);
}

double GetDouble(const Table& table, size_t at) {
    const uint64_t bits = LoadLE64(&table[at]);
    double value = 0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Fills all 424 bytes: negative limits in five groups of 80, ratios of -1.0 except for the very
// first and the very last, and twelve further values from offset 400.
Table ThresholdTable() {
    Table table{};
    for (size_t g = 0; g < 5; ++g) {
        // Group 1, limit 2 is -12, stored as F4 FF at offset 84; negative values show that the 16
        // bits travel unchanged.
        for (size_t i = 0; i < 8; ++i) StoreLE16(&table[80 * g + 2 * i], static_cast<WORD>(-(static_cast<int>(10 * g + i))));
        for (size_t i = 0; i < 8; ++i) SetDouble(table, 80 * g + 16 + 8 * i, -1.0);
    }
    SetDouble(table, 16, 1e-5);
    // Offset 320 + 16 + 56 = 392, the last double before the further values, so an error in the
    // group stride would move it.
    SetDouble(table, 80 * 4 + 16 + 8 * 7, 2e-3);
    for (size_t i = 0; i < 12; ++i) StoreLE16(&table[400 + 2 * i], static_cast<WORD>(100 + i));
    return table;
}

TEST(LfThresholdFiles, WriteLaysOutLimitsAndPackedDecimalsAndEndsWithTheKey) {
    SettingsBench s;
    Table table = ThresholdTable();
    const BYTE name[8] = {'T', 'H', 'R', 'E', 'S', 'H', '0', '1'};

    ASSERT_TRUE(s.bench.instrument->WriteThresholdFile(1, table.data(), const_cast<BYTE*>(name)));

    const std::optional<SimBytes> file = s.bench.sim.Files().Get({15, 1});
    ASSERT_TRUE(file);
    ASSERT_EQ(file->size(), 440u);
    // 0F is kind 15, and A8 01 is 0x01A8 = 424, the 440 bytes less the header.
    EXPECT_EQ(SimBytes(file->begin(), file->begin() + 16), OemFilesConcat({LfHex("0F 01 A8 01"), LfText("THRESH01"), LfHex("00 00 00 37")}));
    EXPECT_EQ(SimBytes(file->begin() + 16, file->begin() + 20), LfHex("00 00 FF FF")) << "0 and -1";
    EXPECT_EQ(SimBytes(file->begin() + 32, file->begin() + 36), LfHex("05 01 FF FF")) << "1e-5 as 0x0105, and none";
    EXPECT_EQ(SimBytes(file->begin() + 16 + 4 * 32 + 30, file->begin() + 16 + 4 * 32 + 32), LfHex("03 02"))
        << "2e-3 as 2 / 10^3, low byte first";
    // 16 + 5 * 32 = 176, where the groups end; 0x64 is the first further value, 100.
    EXPECT_EQ(SimBytes(file->begin() + 176, file->begin() + 178), LfHex("64 00"));
    // The twelfth further value, 111 = 0x6F, ends at 200, where the zero bytes begin.
    EXPECT_EQ(SimBytes(file->begin() + 198, file->begin() + 200), LfHex("6F 00"));
    EXPECT_EQ(SimBytes(file->begin() + 200, file->end()), SimBytes(240, 0));
    // The successful threshold write sends exactly one key; the OEM write sends none.
    EXPECT_EQ(s.bench.sim.Keys(), LfHex("17"));
    EXPECT_TRUE(s.cursor.Paired());

    // After the write a read fetches its own file: the read-back was not kept.
    s.bench.sim.Files().Put({18, 0}, OemFilesConcat({OemImage(0)}));
    std::array<BYTE, 40> block{};
    ASSERT_TRUE(s.bench.instrument->ReadOemFile(0, block.data()));
    EXPECT_EQ(block[0], 0xA0);

    Table back{};
    ASSERT_TRUE(s.bench.instrument->ReadThresholdFile(1, back.data()));
    EXPECT_EQ(SimBytes(back.begin(), back.begin() + 16), SimBytes(table.begin(), table.begin() + 16));
    // Compared with a tolerance of a few units in the last place, since the value comes back from
    // a decimal code; -1.0 is compared exactly below.
    EXPECT_DOUBLE_EQ(GetDouble(back, 16), 1e-5);
    EXPECT_EQ(GetDouble(back, 24), -1.0);
    EXPECT_DOUBLE_EQ(GetDouble(back, 80 * 4 + 16 + 8 * 7), 2e-3);
    EXPECT_EQ(SimBytes(back.begin() + 400, back.end()), SimBytes(table.begin() + 400, table.end()));
}

BOOL WriteThresholdFile1(SettingsBench& s) {
    Table table = ThresholdTable();
    // The null header also covers a write without a name.
    return s.bench.instrument->WriteThresholdFile(1, table.data(), nullptr);
}

// Three spoiled read-backs, which an OEM write survives, fail here: each one is answered by a new
// download, giving 3 downloads and 3 reads. A refused download is dropped once and ends the write.
const FaultedWriteCase kThresholdFaultedWriteCases[] = {
    {.name = "ReadBackDifferingThreeTimesFailsAfterThreeDownloads",
     .write = WriteThresholdFile1,
     .arm = [](CSimLengthFramed& sim) { sim.ChangeReadBacksNext(3); },
     .written = false,
     .imageBegins = 3,
     .fileReads = 3,
     .texts = {"Verification Fail!"}},
    {.name = "RefusedDownloadIsNotRepeated",
     .write = WriteThresholdFile1,
     .arm = [](CSimLengthFramed& sim) { sim.RefusePagesNext(11); },
     .written = false,
     .imageBegins = 1,
     .drops = 1,
     .texts = {"Transmission Fault!"}},
};

// The same test body with the threshold rows; the prefix keeps these test names apart from the OEM
// ones.
INSTANTIATE_TEST_SUITE_P(LfThresholdFiles, LfFaultedWrite, ::testing::ValuesIn(kThresholdFaultedWriteCases), CaseName);

// ---- Files cut short --------------------------------------------------------------------------------

TEST(LfSettingsFiles, FilesShorterThanTheirLayoutFailAndLeaveTheRecords) {
    SettingsBench s;
    // Each file is one byte short of what its read asks for: 55 of 56, 16 of 17 and 199 of 200.
    s.bench.sim.Files().Put({18, 0}, Numbered(55));
    s.bench.sim.Files().Put({16, 0}, Numbered(16));
    s.bench.sim.Files().Put({15, 0}, Numbered(199));
    // Byte 16 of the numbered file is 16, so a version taken from the short file would differ from
    // this 3.
    s.bench.app.m_byMemoryVersion = 3;

    std::array<BYTE, 40> block;
    block.fill(0xEE);
    EXPECT_FALSE(s.bench.instrument->ReadOemFile(0, block.data()));
    EXPECT_EQ(block[0], 0xEE);
    EXPECT_EQ(s.bench.app.m_byMemoryVersion, 3);
    BYTE reference = 0xEE;
    EXPECT_FALSE(s.bench.instrument->ReadOemRefFile(0, &reference));
    EXPECT_EQ(reference, 0xEE);
    Table table;
    table.fill(0xEE);
    EXPECT_FALSE(s.bench.instrument->ReadThresholdFile(0, table.data()));
    EXPECT_EQ(table[0], 0xEE);
    // A short file must not stay held, or a later request for the same file would be answered from
    // it.
    EXPECT_FALSE(s.bench.instrument->m_block1.IsHeld());
}

// ---- Exports ----------------------------------------------------------------------------------------


SimBytes FileBytes(const std::string& path) {
    // Binary mode keeps line-end bytes in the image from being translated.
    std::ifstream in(path, std::ios::binary);
    return SimBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

TEST(LfOemExports, OemImageGoesToTheChosenFile) {
    SettingsBench s;
    // The proposed path starts from this folder; only its ending is compared below, as the folder
    // differs between runs.
    s.bench.app.m_strDocumentsFolder = s.bench.profile.Folder().File("").c_str();
    const std::string path = s.bench.profile.Folder().File("oem.txt");
    CFileDialogAnswers dialogs({path.c_str()});
    std::array<BYTE, 40> block = OemFilesOemBlock();

    ASSERT_TRUE(s.bench.instrument->ExportOemData(6, block.data(), const_cast<BYTE*>(kOemName)));

    // The same expected image as for the write, because both go through LfOemImage.
    EXPECT_EQ(FileBytes(path), OemImage(6));
    ASSERT_EQ(dialogs.m_proposed.size(), 1u);
    EXPECT_TRUE(dialogs.m_proposed[0].str().ends_with("/oem_data_ZV38.txt"));
    EXPECT_EQ(dialogs.m_filters[0], CString("Text Files (*.txt)|*.txt||"));
    // An export puts nothing on the line to the instrument.
    EXPECT_TRUE(s.bench.sim.Log().Frames().empty());
    EXPECT_TRUE(s.boxes.Boxes().empty());
}

TEST(LfOemExports, CancelAtTheOverwriteQuestionOpensTheDialogAgain) {
    SettingsBench s;
    const std::string first = s.bench.profile.Folder().File("first.txt");
    const std::string second = s.bench.profile.Folder().File("second.txt");
    // The temporary stream closes at the end of the statement, so the old text is on disk before
    // the export looks for the file.
    std::ofstream(first) << "old";
    CFileDialogAnswers dialogs({first.c_str(), second.c_str()});
    s.boxes.Answer(IDCANCEL);

    ASSERT_TRUE(s.bench.instrument->ExportOemRefData(2, 0x33));

    EXPECT_EQ(s.boxes.Texts(), std::vector<CString>{"The file yet exist, do you want to overwrite it?"});
    // Two dialogs but only one question: the second path does not exist yet, so nothing is asked
    // about it.
    EXPECT_EQ(dialogs.m_proposed.size(), 2u);
    EXPECT_TRUE(dialogs.m_proposed[0].str().ends_with("/oem_ref_data_ZV38.txt"));
    EXPECT_EQ(FileBytes(first), LfText("old"));
    EXPECT_EQ(FileBytes(second), OemFilesConcat({LfHex("10 02 01 00"), LfText("StatoRef"), LfHex("00 00 00 37 33")}));
}

TEST(LfOemExports, OverwriteReplacesTheFileAndCancelInTheDialogWritesNothing) {
    SettingsBench s;
    const std::string path = s.bench.profile.Folder().File("ref.txt");
    // At 37 characters the old text is longer than the 17-byte image, so any tail left behind
    // would show in the size.
    std::ofstream(path) << "a much longer old file than the image";
    {
        // The scope removes these scripted answers before the empty list below takes over.
        CFileDialogAnswers dialogs({path.c_str()});
        ASSERT_TRUE(s.bench.instrument->ExportOemRefData(0, 1));
    }
    EXPECT_EQ(FileBytes(path).size(), 17u);
    // With no answer scripted the dialog counts as cancelled, and the export returns FALSE.
    CFileDialogAnswers none({});
    EXPECT_FALSE(s.bench.instrument->ExportOemRefData(0, 1));
    // Only the first export asked; cancelling the dialog adds no message.
    EXPECT_EQ(s.boxes.Texts(), std::vector<CString>{"The file yet exist, do you want to overwrite it?"});
}

TEST(LfOemExports, UnwritableFileIsReported) {
    SettingsBench s;
    // The folder is never created, so the path cannot be opened for writing. The file does not
    // exist either, which is why no overwrite question precedes the error message.
    const std::string path = s.bench.profile.Folder().File("missing/oem.txt");
    CFileDialogAnswers dialogs({path.c_str()});
    std::array<BYTE, 40> block = OemFilesOemBlock();

    EXPECT_FALSE(s.bench.instrument->ExportOemData(0, block.data(), const_cast<BYTE*>(kOemName)));

    EXPECT_EQ(s.boxes.Texts(), std::vector<CString>{"The selected text file or the data file don't exist. "});
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
