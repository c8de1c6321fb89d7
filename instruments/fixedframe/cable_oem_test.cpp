// The cable meters' OEM record: the image-to-block map, the record from and to the simulated
// meter (file 17), the OEM data file and its dialogs, the ".mem2" element and its import, the
// "Customize" folder, and the data-file text import of the unit and the verdict limits.
#include "instruments/fixedframe/cable_oem.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "channels/broadcast/channel_oem.h"
#include "instruments/fixedframe/test_support.h"
#include "plan/directory.h"
#include "plan/mem2_writer.h"
#include "plan/memory_doc.h"
#include "platform/base/link_loss.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/progress_dlg.h"
#include "platform/ui/ui_test_support.h"
#include "testing/command_output.h"

namespace {

using namespace fftest;
using fixedframe::kOemBlockSize;
using fixedframe::kOemImageSize;

// Bytes no two alike within 251, none zero.
SimBytes Pattern(size_t size, int seed) {
    // The step 7 shares no factor with the prime 251, so the values repeat only after 251 bytes.
    // With seed 3, bytes 0 and 1 are 4 and 11, and byte 251 is 4 again. A field copied from a
    // place 2 or 4 bytes off therefore shows.
    SimBytes bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(1 + (i * 7 + seed) % 251);
    return bytes;
}

// The source must hold at least 288 bytes. The alignment gaps get pattern bytes too, so a block
// made here does not survive a trip through an image unchanged; ReadBlock is for comparisons of
// that kind.
CChannel_Oem::Block BlockOf(const SimBytes& bytes) {
    CChannel_Oem::Block block{};
    std::copy_n(bytes.begin(), block.size(), block.begin());
    return block;
}

// A block as a read leaves it: the image's fields, zeros in the alignment bytes.
CChannel_Oem::Block ReadBlock(int seed) {
    const SimBytes image = Pattern(kOemImageSize, seed);
    // Zeroed first, because OemImageToBlock leaves the gaps as it finds them. A block read back
    // into a zeroed one can then be compared whole.
    CChannel_Oem::Block block{};
    fixedframe::OemImageToBlock(image.data(), block.data());
    return block;
}

// The fixed array becomes SimBytes so that it compares directly with the simulated meter's memory
// and with file contents.
SimBytes ImageOf(const CChannel_Oem::Block& block) {
    const fixedframe::OemImage image = fixedframe::OemBlockToImage(block.data());
    return SimBytes(image.begin(), image.end());
}

// Image offsets that no field covers.
bool Untransferred(size_t i) {
    // Two bytes precede the first set, two follow word c of each set (146, then 48 and 96 further
    // on), and 16 end the image: 24 in all, which leaves 276 of the 300 for fields.
    return i == 138 || i == 139 || i == 146 || i == 147 || i == 194 || i == 195 || i == 242 || i == 243 || i >= 284;
}

// ---- The map ----------------------------------------------------------------------------------

TEST(OemMap, FieldsLieWhereTheRecordAndTheMeterKeepThem) {
    const SimBytes image = Pattern(kOemImageSize, 3);
    CChannel_Oem::Block block{};
    // Filled with a marker rather than zeros, so that a gap the map wrongly wrote would differ
    // from one it left alone.
    block.fill(0xEE);
    fixedframe::OemImageToBlock(image.data(), block.data());
    // (image, block) pairs: the head alike, then each set 4 bytes further on in the block.
    const std::pair<size_t, size_t> same[] = {
        {0, 0},     {39, 39},   {40, 40},   {71, 71},   {112, 112}, {113, 113}, {114, 114}, {126, 126},
        {127, 127}, {131, 131}, {135, 135}, {136, 136}, {137, 137}, {140, 144}, {141, 145}, {142, 146},
        {145, 149}, {148, 152}, {155, 159}, {156, 160}, {163, 167}, {164, 168}, {187, 191}, {188, 192},
        {189, 193}, {196, 200}, {212, 216}, {236, 240}, {260, 264}, {283, 287},
    };
    // The pairs take first and last bytes of fields and reach into all three sets: word a lies at
    // image 140, 188 and 236, and in the block at 144, 192 and 240. An error in the 48-byte stride
    // would show from the second set on.
    for (const auto& [i, b] : same) EXPECT_EQ(block[b], image[i]) << "image " << i << " block " << b;
    // The block's alignment gaps are not written.
    for (size_t b : {138u, 139u, 140u, 141u, 150u, 151u, 198u, 199u, 246u, 247u}) EXPECT_EQ(block[b], 0xEE) << b;
}

TEST(OemMap, AnImageCarriesEveryFieldAndZerosElsewhere) {
    CChannel_Oem::Block block{};
    // Every block byte is nonzero, the gaps included, so a zero in the image can come only from a
    // place that no field fills.
    block.fill(0xAB);
    const SimBytes image = ImageOf(block);
    ASSERT_EQ(image.size(), 300u);
    size_t carried = 0;
    for (size_t i = 0; i < image.size(); ++i) {
        EXPECT_EQ(image[i], Untransferred(i) ? 0x00 : 0xAB) << i;
        // The comparison adds 1 for a carried byte. The head gives 138 and each set 46 (three
        // words, two doubles and 24 bytes): 138 + 3 × 46 = 276.
        carried += image[i] == 0xAB;
    }
    EXPECT_EQ(carried, 276u);  // the block less its 12 alignment bytes
    // The set-1 word a, byte 131 and the f fields go as the block holds them.
    block[192] = 0x12, block[193] = 0x34, block[131] = 0x77, block[168] = 0x55, block[287] = 0x66;
    // The bytes past the head land 4 lower in the image, 192 at 188 and 287 at 283, while byte 131
    // of the head keeps its offset.
    const SimBytes changed = ImageOf(block);
    EXPECT_EQ(changed[188], 0x12);
    EXPECT_EQ(changed[189], 0x34);
    EXPECT_EQ(changed[131], 0x77);
    EXPECT_EQ(changed[164], 0x55);
    EXPECT_EQ(changed[283], 0x66);
}

// ---- The meter --------------------------------------------------------------------------------

class CableOemTest : public ::testing::Test {
protected:
    // The bench is built for one model, so a derived fixture has to hand its model over here; it
    // can't be changed in the test body.
    explicit CableOemTest(int model = 39) : m_bench(Link::Kelvo5, AutomaticModel(model)) {
        // mkdtemp replaces the six X in place, which is why it gets a writable string. Each test
        // has a folder of its own, so files of the same name don't meet.
        std::string pattern = "/tmp/kavlo_cable_oem_XXXXXX";
        if (::mkdtemp(pattern.data())) m_folder = pattern;
        // The OEM file dialogs build their proposed path from the documents folder, so they
        // propose oem_data.txt inside the test's folder.
        m_bench.App().m_strDocumentsFolder = m_folder.string().c_str();
    }
    ~CableOemTest() override {
        // The overload with an error code doesn't throw; an exception leaving a destructor would
        // end the whole test run.
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    CInstrument_KELVO5& Meter() { return dynamic_cast<CInstrument_KELVO5&>(m_bench.X7()); }
    std::string Path(const char* name) const { return (m_folder / name).string(); }

    static SimBytes FileBytes(const std::string& path) {
        // Binary mode and the stream buffer iterator keep every byte, also those that equal blanks
        // or line ends, which the patterns contain. An absent file gives an empty result.
        std::ifstream in(path, std::ios::binary);
        return SimBytes(std::istreambuf_iterator<char>(in), {});
    }
    static void WriteFile(const std::string& path, const SimBytes& bytes) {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    FfBench m_bench;
    std::filesystem::path m_folder;
};

TEST_F(CableOemTest, ConnectedReadTakesFile17InTwoPartsIntoTheBlock) {
    m_bench.App().m_bConnected = 1;
    const SimBytes image = Pattern(kOemImageSize, 5);
    m_bench.Sim().SetOemImage(image, 0x01F400);
    CProgressDlg window;
    window.Show("reading");
    // A range above 1 leaves room to see that the read makes a single global step.
    window.SetGlobalRange(5);
    Meter().m_pProgress = &window;
    CChannel_Oem::Block block{};
    EXPECT_EQ(m_bench.Run([&] { return Meter().ReadOemRecord(block.data()); }), TRUE);
    // The window is a local of this test, so the meter must let go of it before it goes out of
    // scope.
    Meter().m_pProgress = nullptr;

    // One address request for file 17 (hex 11), then two reads. The first takes 138 bytes (8A) at
    // 01F400; the second starts 138 further on, at 01F48A, and takes the remaining 162 (A2).
    EXPECT_EQ(FramesText(m_bench.Sim()), "72 6F 11 00 00 00 | 72 69 01 F4 00 8A | 72 69 01 F4 8A A2");
    EXPECT_EQ(block[192], image[188]);
    EXPECT_EQ(block[193], image[189]);
    EXPECT_EQ(block[131], image[131]);  // read, as the record keeps it
    // Both blocks started as zeros and the map skips the gaps, so comparing all 288 bytes is fair.
    CChannel_Oem::Block expected{};
    fixedframe::OemImageToBlock(image.data(), expected.data());
    EXPECT_EQ(block, expected);
    // TakeImage copies the setting byte to the program's state along with the block.
    EXPECT_EQ(m_bench.App().m_byMemoryVersion, image[114]);
    EXPECT_EQ(std::string(window.GetOperationText().GetString()), "Reading Oem File");
    EXPECT_EQ(window.GetTotal(), 4);
    // Three steps come from ReadFromMeter, one each for the address and the two parts;
    // ReadOemRecord adds the fourth.
    EXPECT_EQ(window.GetPosition(), 4);
    EXPECT_EQ(window.GetGlobalPosition(), 1);
}

// The ways a connected read can end early. Without file 17 the address request fails and no read
// is sent; with a silent second part, the first 138 bytes have already arrived when the read
// fails.
struct ReadFailure {
    const char* name;
    bool hasFile17;
    bool silentSecondPart;
};
class CableOemReadFailureTest : public CableOemTest, public ::testing::WithParamInterface<ReadFailure> {};

TEST_P(CableOemReadFailureTest, AFailedStepAnswers0AndLeavesTheBlock) {
    const ReadFailure& c = GetParam();
    m_bench.App().m_bConnected = 1;
    // A value that stays only if TakeImage isn't reached.
    m_bench.App().m_byMemoryVersion = 9;
    if (c.hasFile17) m_bench.Sim().SetOemImage(Pattern(kOemImageSize, 1));
    // Byte 4 of a read frame is the low byte of its address, 8A for the second part when the file
    // starts at an address ending in 00. The first part's 8A is its length and stands in byte 5,
    // so that read is still answered.
    if (c.silentSecondPart)
        m_bench.Sim().SilenceFor([](const SimBytes& frame) { return frame[1] == 'i' && frame[4] == 0x8A; }, 100);
    CChannel_Oem::Block block{};
    block.fill(0x5A);
    const CChannel_Oem::Block before = block;
    EXPECT_EQ(m_bench.Run([&] { return Meter().ReadOemRecord(block.data()); }), FALSE);
    // The parts are gathered in a local image and reach the block only once both are there, so
    // even the half read of the second case leaves no trace.
    EXPECT_EQ(block, before);
    EXPECT_EQ(m_bench.App().m_byMemoryVersion, 9);
    // The letter i is the 69 of the read frames. None may go out when the address is unknown,
    // since ReadFromMeter skips the reads after a failed step.
    EXPECT_EQ(Count(m_bench.Sim(), 'i') > 0, c.hasFile17);
}

INSTANTIATE_TEST_SUITE_P(Steps, CableOemReadFailureTest,
                         ::testing::Values(ReadFailure{"NoAddress", false, false},
                                           ReadFailure{"SecondPartUnanswered", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// SendOemImage picks the flash operation by model: 36 for model 48 and 40 for the others. The
// expected value is written out here so that a change to that choice fails the test.
struct WriteCase {
    int model;
    BYTE flashOperation;
};
class CableOemWriteTest : public CableOemTest, public ::testing::WithParamInterface<WriteCase> {
protected:
    // GetParam is static, so it can be read here although the parameter interface, the second
    // base, isn't constructed yet.
    CableOemWriteTest() : CableOemTest(GetParam().model) {}
};

TEST_P(CableOemWriteTest, WriteSendsTheFlashOperationThenTheImageInTwoParts) {
    // The old contents are FF throughout, so the uncovered bytes read as 0 afterwards only if the
    // write really sent them.
    m_bench.Sim().SetOemImage(SimBytes(kOemImageSize, 0xFF));
    // This block has nonzero gap bytes. That none of them gets into the image is part of what the
    // test checks.
    CChannel_Oem::Block block = BlockOf(Pattern(kOemBlockSize, 11));
    CProgressDlg window;
    window.Show("reading");
    Meter().m_pProgress = &window;
    EXPECT_EQ(m_bench.Run([&] { return Meter().WriteOemRecord(block.data()); }), TRUE);
    Meter().m_pProgress = nullptr;

    const std::vector<SimBytes> flash = FramesOf(m_bench.Sim(), 0x83);
    ASSERT_EQ(flash.size(), 1u);
    // The operation is the third byte of the frame, after 72 and 83.
    EXPECT_EQ(flash[0][2], GetParam().flashOperation);
    const std::string frames = FramesText(m_bench.Sim());
    // The flash operation must precede the first write frame (6A). An absent write frame would
    // pass this comparison, as find then gives the largest value; the count of two that follows
    // rules that out.
    EXPECT_LT(frames.find("72 83"), frames.find("72 6A")) << frames;
    EXPECT_EQ(Count(m_bench.Sim(), 'j'), 2u);
    const SimBytes written = m_bench.Sim().Memory(kFfOemAddress, kOemImageSize);
    EXPECT_EQ(written, ImageOf(block));
    EXPECT_EQ(written[188], block[192]);
    EXPECT_EQ(written[131], block[131]);
    for (size_t i = 0; i < written.size(); ++i)
        if (Untransferred(i)) { EXPECT_EQ(written[i], 0) << i; }
    EXPECT_EQ(std::string(window.GetOperationText().GetString()), "Writing Oem File");
    // One step after each of the four transfers: address, flash operation and the two parts.
    EXPECT_EQ(window.GetPosition(), 4);
    // The refresh key belongs to WriteOemRecordAlt; this method sends none.
    EXPECT_TRUE(m_bench.Sim().Keys().empty());
}

TEST_P(CableOemWriteTest, TheDialogsWriteRefreshesTheMeterOnlyAfterSuccess) {
    // The same block is used for a call that must fail and one that must succeed. The frame log
    // runs on across both, so the first call has to leave no flash frame for the second check to
    // find its own at index 0.
    CChannel_Oem::Block block = BlockOf(Pattern(kOemBlockSize, 2));
    EXPECT_EQ(m_bench.Run([&] { return Meter().WriteOemRecordAlt(block.data()); }), FALSE);  // no file 17
    EXPECT_EQ(Count(m_bench.Sim(), 0x83), 0u);
    EXPECT_TRUE(m_bench.Sim().Keys().empty());

    m_bench.Sim().SetOemImage(SimBytes(kOemImageSize, 0));
    EXPECT_EQ(m_bench.Run([&] { return Meter().WriteOemRecordAlt(block.data()); }), TRUE);
    EXPECT_EQ(FramesOf(m_bench.Sim(), 0x83).at(0)[2], GetParam().flashOperation);
    EXPECT_EQ(m_bench.Sim().Memory(kFfOemAddress, kOemImageSize), ImageOf(block));
    EXPECT_EQ(m_bench.Sim().Keys().size(), 1u);  // the refresh key, in the model's code
}

// Model 46 shares the operation of model 39, and model 48 has its own, so both branches of the
// choice are run.
INSTANTIATE_TEST_SUITE_P(Models, CableOemWriteTest,
                         ::testing::Values(WriteCase{39, 40}, WriteCase{46, 40}, WriteCase{48, 36}),
                         [](const auto& info) { return "Model" + std::to_string(info.param.model); });

// No OEM image is set, so file 17 has no address. SendOemImage returns at its first failed step,
// before the flash operation and the writes.
TEST_F(CableOemTest, AWriteWithoutAnAddressSendsNothingMore) {
    CChannel_Oem::Block block{};
    EXPECT_EQ(m_bench.Run([&] { return Meter().WriteOemRecord(block.data()); }), FALSE);
    EXPECT_EQ(FramesText(m_bench.Sim()), "72 6F 11 00 00 00");
}

// ---- The OEM data file ------------------------------------------------------------------------

// Answers the file dialogs in turn (Cancel once the paths are used up), noting what each proposed.
class CDialogAnswers {
public:
    // The hook captures this object's address, so the object must stay where it is while the hook
    // is set. It is installed by the last member to be initialised, when the lists it fills
    // already exist.
    explicit CDialogAnswers(std::vector<std::string> paths)
        : m_paths(std::move(paths)), m_previous(AfxSetFileDialogHook([this](CFileDialog& dialog) {
              m_proposed.push_back(dialog.m_strFileName.GetString());
              m_filters.push_back(dialog.m_strFilter.GetString());
              m_open.push_back(dialog.m_bOpenFileDialog);
              // The casts give both returns the type int, which the lambda needs to deduce one
              // return type.
              if (m_paths.empty()) return static_cast<int>(IDCANCEL);
              // The path is copied before the erase, which destroys the string that front() refers
              // to.
              dialog.m_chosen.push_back(m_paths.front().c_str());
              m_paths.erase(m_paths.begin());
              return static_cast<int>(IDOK);
          })) {}
    // Puts back the hook found at construction. Objects that overlap must therefore end in reverse
    // order, as locals do.
    ~CDialogAnswers() { AfxSetFileDialogHook(m_previous); }
    std::vector<std::string> m_proposed;
    std::vector<std::string> m_filters;
    std::vector<BOOL> m_open;

private:
    std::vector<std::string> m_paths;
    FileDialogHook m_previous;
};

TEST_F(CableOemTest, TheDataFileHoldsTheRawImageAndReadsBackIntoTheSameBlock) {
    // ReadBlock rather than BlockOf, because the file doesn't carry the gap bytes and the block
    // read back has zeros there.
    const CChannel_Oem::Block block = ReadBlock(17);
    CChannel_Oem::Block sent = block;
    {
        CDialogAnswers answers({Path("oem_data.txt")});
        EXPECT_EQ(Meter().SaveOemDataText(sent.data()), TRUE);
        EXPECT_EQ(answers.m_proposed, std::vector<std::string>{Path("oem_data.txt")});
        EXPECT_EQ(answers.m_filters, std::vector<std::string>{"Text Files (*.txt)|*.txt||"});
        EXPECT_EQ(answers.m_open, std::vector<BOOL>{FALSE});
    }
    const SimBytes file = FileBytes(Path("oem_data.txt"));
    ASSERT_EQ(file.size(), 300u);
    EXPECT_EQ(file, ImageOf(block));
    EXPECT_EQ(file[188], block[192]);

    CChannel_Oem::Block read{};
    CDialogAnswers answers({Path("oem_data.txt")});
    EXPECT_EQ(Meter().ReadOemRecord(read.data()), TRUE);  // not connected: from the file
    EXPECT_EQ(read, block);
    EXPECT_EQ(answers.m_proposed, std::vector<std::string>{Path("oem_data.txt")});
    EXPECT_EQ(answers.m_filters, std::vector<std::string>{"Txt Files (*.txt)|*.txt||"});
    EXPECT_EQ(answers.m_open, std::vector<BOOL>{TRUE});
    // The head lies alike in block and image, so block byte 114 is the setting byte that was read
    // from the file.
    EXPECT_EQ(m_bench.App().m_byMemoryVersion, block[114]);
    EXPECT_TRUE(m_bench.Sim().Log().Frames().empty());
}

// Cancel at the overwrite question doesn't end the save but opens the dialog again. Two choices of
// an existing file thus give two dialogs and two questions, and the second answer lets the write
// go ahead.
TEST_F(CableOemTest, AnExistingFileIsAskedAboutOnceForEachChoice) {
    WriteFile(Path("old.txt"), {1, 2, 3});
    CChannel_Oem::Block block = BlockOf(Pattern(kOemBlockSize, 4));
    CScriptedMessageBox boxes;
    boxes.Answer(IDCANCEL);  // the dialog again
    boxes.Answer(IDOK);
    CDialogAnswers answers({Path("old.txt"), Path("old.txt")});
    EXPECT_EQ(Meter().SaveOemDataText(block.data()), TRUE);
    EXPECT_EQ(answers.m_proposed.size(), 2u);
    ASSERT_EQ(boxes.Texts().size(), 2u);
    EXPECT_EQ(std::string(boxes.Texts()[0].GetString()), "The file yet exist, do you want to overwrite it?");
    // The low four bits hold the set of buttons; the mask drops any icon or default-button bits.
    EXPECT_EQ(boxes.Boxes()[0].type & 0xF, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(FileBytes(Path("old.txt")), ImageOf(block));
}

TEST_F(CableOemTest, CancelInTheDialogEndsWith0AndTouchesNothing) {
    WriteFile(Path("old.txt"), {1, 2, 3});
    CChannel_Oem::Block block{};
    CScriptedMessageBox boxes;
    boxes.Answer(IDCANCEL);
    // The one path brings up the overwrite question. Its Cancel leads back to the dialog, where no
    // path is left, so the hook answers Cancel and the save returns FALSE.
    CDialogAnswers answers({Path("old.txt")});  // then Cancel
    EXPECT_EQ(Meter().SaveOemDataText(block.data()), FALSE);
    EXPECT_EQ(answers.m_proposed.size(), 2u);
    EXPECT_EQ(boxes.Texts().size(), 1u);
    // The outer parentheses keep the commas of the braces from splitting the macro's arguments.
    EXPECT_EQ(FileBytes(Path("old.txt")), (SimBytes{1, 2, 3}));
}

TEST_F(CableOemTest, AFileThatCannotBeWrittenIsReportedAndTheOldOneKept) {
    WriteFile(Path("locked.txt"), {7, 7});
    ::chmod(Path("locked.txt").c_str(), 0444);
    CChannel_Oem::Block block{};
    // The first path lies in a folder that doesn't exist, so there is no overwrite question and
    // the scripted OK goes to the failure message. The second exists, so its question comes first
    // and the failure message after it.
    for (const std::string& path : {Path("none/oem_data.txt"), Path("locked.txt")}) {
        CScriptedMessageBox boxes;
        boxes.Answer(IDOK);  // overwrite the read-only one
        CDialogAnswers answers({path});
        EXPECT_EQ(Meter().SaveOemDataText(block.data()), FALSE) << path;
        // Asserted rather than expected, since back() on an empty list is undefined.
        ASSERT_FALSE(boxes.Texts().empty());
        EXPECT_EQ(std::string(boxes.Texts().back().GetString()), "The selected text file or the data file don't exist. ");
    }
    EXPECT_EQ(FileBytes(Path("locked.txt")), (SimBytes{7, 7}));
    EXPECT_FALSE(std::filesystem::exists(Path("none")));
}

// A command whose meter was lost asks no question: the record's read fails instead of offering
// the OEM data file, and the block stays as it was.
TEST_F(CableOemTest, ACommandThatLostItsMeterOffersNoFile) {
    // A whole image is on disk and the dialog would choose it, so the read could succeed if it got
    // that far. FALSE can then be put down to the lost link.
    WriteFile(Path("oem_data.txt"), Pattern(kOemImageSize, 0));
    CChannel_Oem::Block block{};
    block.fill(0x42);
    const CChannel_Oem::Block before = block;
    CScriptedMessageBox boxes;
    CDialogAnswers answers({Path("oem_data.txt")});
    {
        // The loss must be told, and the read made, while this scope is open: ReadOemRecord asks
        // whether the link was lost in the current command.
        CLinkLossScope command(EMeterCommand::kReadMem);
        AfxTellLinkLoss("Connection lost");
        EXPECT_EQ(Meter().ReadOemRecord(block.data()), FALSE);
    }
    EXPECT_TRUE(answers.m_open.empty()) << "no file dialog";
    EXPECT_EQ(block, before);
}

TEST_F(CableOemTest, AFileReadThatYieldsNoWholeImageAnswers0AndLeavesTheBlock) {
    // One byte short of an image. The loop in ReadFromChosenFile gets 299 bytes, then a read of 0,
    // and gives up.
    WriteFile(Path("short.txt"), Pattern(299, 0));
    WriteFile(Path("long.txt"), Pattern(310, 0));
    CChannel_Oem::Block block{};
    block.fill(0x42);
    const CChannel_Oem::Block before = block;
    for (const char* name : {"short.txt", "absent.txt"}) {
        CDialogAnswers answers({Path(name)});
        EXPECT_EQ(Meter().ReadOemRecord(block.data()), FALSE) << name;
    }
    {
        // With no paths the first dialog is already answered with Cancel.
        CDialogAnswers cancelled({});
        EXPECT_EQ(Meter().ReadOemRecord(block.data()), FALSE);
    }
    EXPECT_EQ(block, before);
    CDialogAnswers answers({Path("long.txt")});
    EXPECT_EQ(Meter().ReadOemRecord(block.data()), TRUE);
    // Starts from the old block, not from zeros, because a successful read keeps the gap bytes,
    // here 42 hex.
    CChannel_Oem::Block expected = before;
    // A pattern byte depends on its index and the seed alone, so this equals the first 300 bytes
    // of the long file. The ten bytes after them are ignored.
    const SimBytes first300 = Pattern(kOemImageSize, 0);
    fixedframe::OemImageToBlock(first300.data(), expected.data());
    EXPECT_EQ(block, expected);
}

// ---- The memory file and the "Customize" folder ------------------------------------------------

std::string Attribute(const std::string& path, const char* name) {
    // Looks at the first datFile element alone. The XPath string() gives an empty text for a
    // missing attribute, so a comparison fails instead of the command.
    std::string value = CommandOutput("xmllint --xpath 'string(/memfile/content/datFile[1]/@" + std::string(name) +
                                      ")' " + path);
    // xmllint ends its output with a line break. The check for empty text comes first because
    // back() needs a character.
    if (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
}

SimBytes Content(const std::string& path) {
    const std::string decoded =
        CommandOutput("xmllint --xpath 'string(/memfile/content/datFile[1]/binaryContent)' " + path + " | base64 -d");
    // Built from iterators, so zero bytes in the decoded image don't cut it short.
    return SimBytes(decoded.begin(), decoded.end());
}

// Takes the folder's name below "Instrument Files" and gives null when it isn't there.
CPlan_Memory* Folder(CPlan_Memory& root, const char* name) {
    CPlan_Memory* found = nullptr;
    return root.FindChild(CString("Instrument Files\\") + name, found) ? found : nullptr;
}

TEST_F(CableOemTest, TheMemoryFileElementIsTheImageAndImportsIntoACustomizeRecord) {
    CChannel_Oem::Block block = ReadBlock(23);
    const std::string path = Path("meter.mem2");
    CMem2Writer* writer = GetMem2Writer();
    // The writer is shared by the program: SaveOemDat fetches the same one and adds its element to
    // whatever is open. The element must come between the header and the footer for the file to be
    // well-formed.
    ASSERT_TRUE(writer->Open(path.c_str()));
    writer->WriteHeader();
    EXPECT_EQ(Meter().SaveOemDat(block.data()), TRUE);
    writer->WriteFooter();
    writer->Close();

    // xmllint exits with 0 only for a well-formed file, so the attribute checks below work on
    // proper XML.
    ASSERT_EQ(std::system(("xmllint --noout " + path).c_str()), 0);
    EXPECT_EQ(Attribute(path, "type"), "18");
    EXPECT_EQ(Attribute(path, "number"), "0");
    EXPECT_EQ(Attribute(path, "name"), "Oem File");
    EXPECT_EQ(Attribute(path, "size"), "300");
    EXPECT_EQ(Content(path), ImageOf(block));

    m_bench.App().m_strMemoryFileName = path.c_str();
    CChannel_Oem::Block read{};
    EXPECT_EQ(Meter().ReadOemRecordAlt(read.data()), TRUE);
    EXPECT_EQ(read, block);

    // The whole import: the "OEM File" folder holds the record, whose result is the import's.
    m_bench.X7().m_directoryAnswer.vec() = {18, 0};
    CMemoryDoc doc;
    // The document is a local variable and must not delete itself.
    doc.m_bAutoDelete = FALSE;
    EXPECT_EQ(m_bench.Run([&] { return Meter().ReadInstrumentFilesForImport(0, &doc); }), TRUE);
    EXPECT_TRUE(m_bench.Messages().empty());
    std::vector<CProgram*> records = Records(Folder(doc.m_Root, "OEM File"));
    ASSERT_EQ(records.size(), 1u);
    auto* oem = dynamic_cast<CChannel_Oem*>(records[0]);
    ASSERT_NE(oem, nullptr);
    // The imported block can equal the original in full because ReadBlock left zeros in the gaps.
    EXPECT_EQ(oem->GetBlock(), block);
    EXPECT_EQ(Described(Folder(doc.m_Root, "OEM File")), std::vector<std::string>{"Customize/0/Customize"});
    // Both imports take the record from the memory file; the meter isn't asked.
    EXPECT_TRUE(m_bench.Sim().Log().Frames().empty());
}

TEST_F(CableOemTest, AnElementOfAnotherSizeIsAnInvalidFile) {
    const std::string path = Path("short.mem2");
    const SimBytes image = Pattern(299, 0);
    // The layout SaveOemDat uses: type, number, two zero bytes, then the name from byte 4. The
    // eight letters fill the header exactly, with no terminating zero.
    BYTE header[12] = {18, 0, 0, 0, 'O', 'e', 'm', ' ', 'F', 'i', 'l', 'e'};
    CMem2Writer* writer = GetMem2Writer();
    ASSERT_TRUE(writer->Open(path.c_str()));
    writer->WriteHeader();
    writer->WriteDatFileStart(header, 299);
    writer->WriteDatFileContent(image.data(), 299);
    writer->WriteFooter();
    writer->Close();
    m_bench.App().m_strMemoryFileName = path.c_str();
    CChannel_Oem::Block block{};
    EXPECT_EQ(Meter().ReadOemRecordAlt(block.data()), FALSE);
    // The size is checked before TakeImage, so no part of the 299 bytes reaches the block.
    EXPECT_EQ(block, CChannel_Oem::Block{});
    EXPECT_EQ(m_bench.Messages(), std::vector<std::string>{"Error! Invalid file format!"});
}

TEST_F(CableOemTest, TheCustomizeFolderReadsTheRecordFromTheMeter) {
    m_bench.App().m_bConnected = 1;
    const SimBytes image = Pattern(kOemImageSize, 29);
    m_bench.Sim().SetOemImage(image);
    auto read = NewFolder(Meter(), &CInstrument::AddOemDirectory);
    EXPECT_EQ(m_bench.Run([&] { return Meter().ReadCustomizeFolder(&read->info); }), TRUE);
    CPlan_Memory* folder = read->info.m_pNode;
    EXPECT_EQ(Described(folder), std::vector<std::string>{"Customize/0/Customize"});
    std::vector<CProgram*> records = Records(folder);
    ASSERT_EQ(records.size(), 1u);
    CPropriety* propriety = records[0]->GetPropriety();
    EXPECT_EQ(propriety->GetName(), "Customize");
    EXPECT_EQ(propriety->GetCapacity(), 1);
    EXPECT_EQ(propriety->GetPositions(), 1);
    // The default value is set as a short of -1; without the cast it would compare as -1 with
    // 65535 and fail.
    EXPECT_EQ(static_cast<WORD>(propriety->GetDefaultValue()), 0xFFFF);
    auto* oem = dynamic_cast<CChannel_Oem*>(records[0]);
    ASSERT_NE(oem, nullptr);
    EXPECT_EQ(oem->GetBlock()[192], image[188]);
    EXPECT_EQ(m_bench.App().m_byMemoryVersion, image[114]);
}

// Without file 17 the folder still gets its record; the answer is the read's.
TEST_F(CableOemTest, AFailedCustomizeReadStillFilesTheRecord) {
    m_bench.App().m_bConnected = 1;
    auto read = NewFolder(Meter(), &CInstrument::AddOemDirectory);
    // ReadCustomize keeps the read's result, files the record whatever it was, and then returns
    // it.
    EXPECT_EQ(m_bench.Run([&] { return Meter().ReadCustomizeFolder(&read->info); }), FALSE);
    EXPECT_EQ(Described(read->info.m_pNode), std::vector<std::string>{"Customize/0/Customize"});
}

// ---- The data-file text import ------------------------------------------------------------------

constexpr char kHead[] = "<?xml version=\"1.0\"?>\n<memfile>\n\t<datFile type=\"2\" number=\"0\" name=\"PLAN\" size=\"4\">\n"
                         "\t<datFile type=\"3\" number=\"1\" name=\"LOGGER 2\" size=\"10\">\n"
                         "\t<datFile type=\"3\" number=\"0\" name=\"LOGGER 1\" size=\"10\">\n";

// The tags stand in the order in which ApplyTags looks for them, each searched from the end of the
// one before. The two levels at the end test rounding in both directions.
std::string Tags(const char* unit, const char* power) {
    return std::string("<serialNumber>123456</serialNumber>\n<HWVersion>1.5</HWVersion>\n<SWVersion>1.23</SWVersion>\n"
                       "<clientName>ACME Cable</clientName>\n<comment>roof, north side</comment>\n<unit>") +
           unit + "</unit>\n<minQAMPower>" + power +
           "</minQAMPower>\n<minQAMNmarg>3</minQAMNmarg>\n<maxQAMAber>1e-5</maxQAMAber>\n"
           "<minAnLevel>60.04</minAnLevel>\n<minAnCN>43.96</minAnCN>\n</memfile>\n";
}

struct ImportResults {
    // The starting values differ from those in the test texts, so a field that still has its own
    // was not set by the import.
    BYTE result = 0;
    CString name = "unset";
    DWORD serial = 0;
    BYTE hardware = 0, major = 0, minor = 0;
    CString client = "unset", comment = "unset";
};

class CableOemImportTest : public CableOemTest {
protected:
    // The file is written anew for each call, but the meter stays the same: its unit and limits
    // carry over from one Import to the next within a test.
    ImportResults Import(const std::string& text, BYTE type = 3, BYTE number = 0) {
        const std::string path = Path("import.xml");
        WriteFile(path, SimBytes(text.begin(), text.end()));
        m_bench.App().m_strMemoryFileName = path.c_str();
        ImportResults r;
        r.result = Meter().ImportDatFileText(type, number, r.name, r.serial, r.hardware, r.major, r.minor, r.client,
                                             r.comment);
        return r;
    }
};

TEST_F(CableOemImportTest, TheLimitsStartUnset) {
    // The limits are optional values. An unset one differs from a limit of 0, and the later tests
    // use this to show that an import took nothing.
    EXPECT_FALSE(Meter().minQAMPower.has_value());
    EXPECT_FALSE(Meter().minQAMNmarg.has_value());
    EXPECT_FALSE(Meter().maxQAMAber.has_value());
    EXPECT_FALSE(Meter().minAnLevel.has_value());
    EXPECT_FALSE(Meter().minAnCN.has_value());
}

TEST_F(CableOemImportTest, TheNamedElementAndEveryTagAreTaken) {
    const ImportResults r = Import(std::string(kHead) + Tags("dBmV", "45.5"));
    EXPECT_EQ(r.result, 1);
    EXPECT_TRUE(m_bench.Messages().empty());
    // The wanted element is the third. The first has another type and the second another number,
    // so the search has to go on from each name it passes.
    EXPECT_EQ(r.name, "LOGGER 1");
    EXPECT_EQ(r.serial, 123456u);
    // Versions are scaled by 100: 1.5 becomes 150, and 1.23 becomes 123, split into 1 and 23.
    EXPECT_EQ(r.hardware, 150);
    EXPECT_EQ(r.major, 1);
    EXPECT_EQ(r.minor, 23);
    EXPECT_EQ(r.client, "ACME Cable");
    EXPECT_EQ(r.comment, "roof, north side");
    EXPECT_EQ(Meter().m_byLevelUnit, 1);
    // Limits are kept in tenths: 45.5 gives 455, 3 gives 30, 60.04 gives 600.4 and so 600, 43.96
    // gives 439.6 and so 440.
    EXPECT_EQ(Meter().minQAMPower, 455);
    EXPECT_EQ(Meter().minQAMNmarg, 30);
    ASSERT_TRUE(Meter().maxQAMAber.has_value());
    // The import adds the margin to the error ratio, so the limit lies slightly above the number
    // in the text.
    EXPECT_DOUBLE_EQ(*Meter().maxQAMAber, 1e-5 + 5e-11);
    EXPECT_EQ(Meter().minAnLevel, 600);
    EXPECT_EQ(Meter().minAnCN, 440);
}

TEST_F(CableOemImportTest, NumbersKeepTheirDecimalPointUnderADecimalCommaLocale) {
    if (!setlocale(LC_NUMERIC, "de_DE.UTF-8")) GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
    const ImportResults r = Import(std::string(kHead) + Tags("dBm", "-12.35"));
    // The locale holds for the whole process, so it is put back before the checks.
    setlocale(LC_NUMERIC, "C");
    EXPECT_EQ(r.result, 1);
    // Number reads through from_chars, which ignores the locale. A reader that expected a comma
    // would stop after the 1 of 1.5 and give 100.
    EXPECT_EQ(r.hardware, 150);
    EXPECT_EQ(r.minor, 23);
    EXPECT_EQ(Meter().m_byLevelUnit, 2);
    EXPECT_EQ(Meter().minQAMPower, -124);  // -123.5 rounds away from zero
    EXPECT_DOUBLE_EQ(*Meter().maxQAMAber, 1e-5 + 5e-11);
}

TEST_F(CableOemImportTest, OnlyTheThreeUnitTextsSetTheUnit) {
    // Starts at 2, a value none of the four texts may change. The comparison is exact, so another
    // case or a trailing blank doesn't match; the tag was still found, hence the result 1.
    Meter().m_byLevelUnit = 2;
    for (const char* text : {"DBMV", "dBmV ", "dbuv", ""}) {
        EXPECT_EQ(Import(std::string(kHead) + Tags(text, "1")).result, 1) << text;
        EXPECT_EQ(Meter().m_byLevelUnit, 2) << text;
    }
    Import(std::string(kHead) + Tags("dBuV", "1"));
    EXPECT_EQ(Meter().m_byLevelUnit, 0);
}

TEST_F(CableOemImportTest, TagsOutOfOrderFailButKeepTheValuesFound) {
    // The comment comes first: found neither where it stands nor after the client name.
    std::string tags = Tags("dBmV", "45.5");
    const size_t at = tags.find("<comment>");
    // The 11 is the ten characters of the closing tag and the line break after it, so the whole
    // line moves.
    const std::string comment = tags.substr(at, tags.find("</comment>") + 11 - at);
    tags.erase(at, comment.size());
    // The search for the serial number passes over the comment, which is then missing after the
    // client name. ApplyTags marks the import incomplete but goes on from the same place, so the
    // unit and the limits are still found.
    const ImportResults r = Import(std::string(kHead) + comment + tags);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(m_bench.Messages(), std::vector<std::string>{"Error! Invalid file format!"});
    EXPECT_EQ(r.comment, "unset");
    EXPECT_EQ(r.serial, 123456u);
    EXPECT_EQ(r.client, "ACME Cable");
    EXPECT_EQ(Meter().m_byLevelUnit, 1);
    EXPECT_EQ(Meter().minQAMPower, 455);
    EXPECT_EQ(Meter().minAnCN, 440);
}

TEST_F(CableOemImportTest, WithoutTheElementNothingIsTaken) {
    struct Case {
        const char* name;
        std::string text;
        BYTE type, number;
    };
    // Each case stops FindElementName another way: no further element, no closing quote within the
    // 20 characters read for a name, a quote at once where the type should be, and no name
    // keyword. None gets as far as the tags.
    const Case cases[] = {
        {"NoSuchNumber", std::string(kHead) + Tags("dBmV", "45.5"), 3, 2},
        {"NameTooLong", "<datFile type=\"3\" number=\"0\" name=\"ABCDEFGHIJKLMNOPQRST\" size=\"1\">" + Tags("dBmV", "1"), 3, 0},
        {"EmptyType", "<datFile type=\"\" number=\"0\" name=\"A\">" + Tags("dBmV", "1"), 3, 0},
        {"NoName", "<datFile type=\"3\" number=\"0\" size=\"1\">" + Tags("dBmV", "1"), 3, 0},
    };
    for (const Case& c : cases) {
        const ImportResults r = Import(c.text, c.type, c.number);
        EXPECT_EQ(r.result, 0) << c.name;
        EXPECT_EQ(r.name, "unset") << c.name;
        EXPECT_EQ(r.serial, 0u) << c.name;
        // The meter is shared by the cases, so a limit set by one would also show in those after
        // it.
        EXPECT_FALSE(Meter().minQAMPower.has_value()) << c.name;
    }
    EXPECT_EQ(m_bench.Messages().size(), std::size(cases));

    // A file that can't be opened ends in the same message as one without the element.
    m_bench.App().m_strMemoryFileName = Path("absent.xml").c_str();
    ImportResults r;
    EXPECT_EQ(Meter().ImportDatFileText(3, 0, r.name, r.serial, r.hardware, r.major, r.minor, r.client, r.comment), 0);
    EXPECT_EQ(m_bench.Messages().back(), "Error! Invalid file format!");
}

// The longest name accepted. QuotedValue reads one character more than the limit, so the closing
// quote is the 20th and is still seen; with 20 letters it would fall outside.
TEST_F(CableOemImportTest, ANineteenCharacterNameIsTaken) {
    const ImportResults r =
        Import("<datFile type=\"3\" number=\"0\" name=\"ABCDEFGHIJKLMNOPQRS\" size=\"1\">" + Tags("dBmV", "1"));
    EXPECT_EQ(r.result, 1);
    EXPECT_EQ(r.name, "ABCDEFGHIJKLMNOPQRS");
}

}  // namespace
