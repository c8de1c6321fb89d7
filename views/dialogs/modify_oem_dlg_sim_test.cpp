// "Oem settings" (260) end to end: the record's dialog writes its form into a simulated cable
// meter (model 48, serial line) and saves it as the OEM data file. Golden bytes of the 300-byte
// image computed with Python struct.
#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <system_error>
#include <tuple>
#include <vector>

#include "channels/broadcast/channel_oem.h"
#include "instruments/fixedframe/test_support.h"
#include "platform/ui/file_dialog.h"
#include "testing/archive_bytes.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

using namespace fftest;
constexpr size_t kImageSize = 300;

class OemDialogSimTest : public ::testing::Test, public DialogDriver {
protected:
    OemDialogSimTest() : m_bench(Link::Kelvo5, AutomaticModel(48)) {
        std::string pattern = "/tmp/kavlo_oem_dialog_XXXXXX";
        if (::mkdtemp(pattern.data())) m_folder = pattern;
        m_bench.App().m_strDocumentsFolder = m_folder.string().c_str();
        m_bench.App().m_bConnected = 1;
        m_previous = AfxSetFileDialogHook([this](CFileDialog& dialog) {
            dialog.m_chosen.push_back(Path().c_str());
            return static_cast<int>(IDOK);
        });
    }
    ~OemDialogSimTest() override {
        AfxSetFileDialogHook(m_previous);
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }
    std::string Path() const { return (m_folder / "oem_data.txt").string(); }
    SimBytes FileBytes() const {
        std::ifstream in(Path(), std::ios::binary);
        return SimBytes(std::istreambuf_iterator<char>(in), {});
    }
    static SimBytes Slice(const SimBytes& bytes, size_t offset, size_t size) {
        return SimBytes(bytes.begin() + static_cast<long>(offset), bytes.begin() + static_cast<long>(offset + size));
    }

    FfBench m_bench;
    std::filesystem::path m_folder;
    FileDialogHook m_previous;
};

TEST_F(OemDialogSimTest, PcToInstrumentAndSaveCarryTheFormIntoTheMetersImage) {
    m_bench.Sim().SetOemImage(SimBytes(kImageSize, 0));
    CChannel_Oem record;
    record.SetDefaults();
    Drive([&] { return record.InitOemData(); }, [](CDialog& d) {
        Choose(d, 1092, 3);  // "60%"
        Choose(d, 1348, 1);  // "RF-DOCSIS"
        d.OnCommand(1174, BN_CLICKED);
        d.OnCommand(1175, BN_CLICKED);
        d.OnCommand(1304, BN_CLICKED);
    });
    EXPECT_EQ(m_bench.Messages(), (std::vector<std::string>{"Do you really want to download this file on Instrument",
                                                            "Download succesfully!",
                                                            "OEM Files creating successfully!"}));
    const SimBytes image = m_bench.Sim().Memory(kFfOemAddress, kImageSize);
    const SimBytes file = FileBytes();
    ASSERT_EQ(file.size(), kImageSize);
    EXPECT_EQ(file, image);
    // struct.unpack_from: '<H' at 112, 'B' at 129, '<h' at 140 and 188 (threshold groups 4 bytes
    // lower than in the record), '<d' at 156 and 204, '<h' at 236.
    EXPECT_EQ(Slice(image, 112, 2), FromHex("55aa"));
    EXPECT_EQ(image[129], 60);
    EXPECT_EQ(image[56], '1');
    EXPECT_EQ(image[57], 0);
    EXPECT_EQ(Slice(image, 140, 2), FromHex("c201"));
    EXPECT_EQ(Slice(image, 188, 2), FromHex("c201"));
    EXPECT_EQ(Slice(image, 156, 8), FromHex("8dedb5a0f7c6b03e"));
    EXPECT_EQ(Slice(image, 204, 8), FromHex("8dedb5a0f7c6b03e"));
    EXPECT_EQ(Slice(image, 236, 2), FromHex("f401"));
    // Cancel: the record keeps its own bytes.
    EXPECT_EQ(record.GetBlock()[129], 20);
}

// "PC -> Instrument" failing at each step of the write: the line hung up as the step's frame
// arrives, or the meter there but from that frame on silent, or refusing the step's frames with a
// wrong acknowledgement. The confirmation,
// then one box: the loss first where the line went, then the write's failure text and what the
// meter may now hold, never success. The meter's image is read back: untouched before the first
// block, its first part written when the first block reached it, whole when both did.
enum class OemFault { kLineCut, kSilent, kRefused };
enum class OemHeld { kUntouched, kFirstPart, kWhole };

struct OemFaultCase {
    const char* name;
    BYTE command;    // the frame's command byte: 'o' the file's address, 0x83 the flash operation, 'j' a block
    int occurrence;  // counted from 1 among the frames of that command
    OemHeld held;
};

class OemWriteFaultTest : public OemDialogSimTest,
                          public testing::WithParamInterface<std::tuple<OemFault, OemFaultCase>> {};

TEST_P(OemWriteFaultTest, EndsInOneBoxThatSaysWhatTheMeterMayHold) {
    const auto [fault, c] = GetParam();
    m_bench.Sim().SetOemImage(SimBytes(kImageSize, 0));
    const BYTE command = c.command;
    const auto pick = [command](const SimBytes& frame) { return frame.size() > 1 && frame[1] == command; };
    std::atomic<bool> cut{false};
    if (fault == OemFault::kLineCut) {
        m_bench.Sim().DropLineAt(pick, c.occurrence, [&] {
            cut = true;
            m_bench.Serial().Hangup();
        });
    } else if (fault == OemFault::kSilent) {
        m_bench.Sim().OnFrame(pick, c.occurrence, [&] { cut = true; });
        m_bench.Sim().RelayFaultFrom(pick, c.occurrence, CSimDevice::Relay::Silence);
    } else {
        // The step's frame and every later one of its kind taken and answered with a wrong
        // acknowledgement.
        m_bench.Sim().OnFrame(pick, c.occurrence, [&] { cut = true; });
        auto seen = std::make_shared<int>(0);
        m_bench.Sim().WrongAckFor([pick, seen, c](const SimBytes& frame) { return pick(frame) && ++*seen >= c.occurrence; },
                                  1000000);
    }
    CChannel_Oem record;
    record.SetDefaults();
    Drive([&] { return record.InitOemData(); }, [](CDialog& d) {
        d.OnCommand(1174, BN_CLICKED);
        d.OnCommand(1304, BN_CLICKED);
    });

    ASSERT_TRUE(cut) << "the fault never came";
    const std::vector<std::string> texts = m_bench.Messages();
    ASSERT_EQ(texts.size(), 2u) << testing::PrintToString(texts);
    EXPECT_EQ(texts[0], "Do you really want to download this file on Instrument");
    const std::string closing =
        " download  is aborted The meter may now hold its OEM settings only in part, or not at all.";
    if (fault == OemFault::kLineCut) {
        EXPECT_EQ(texts[1], "Connection lost: the serial device /dev/ttyFF0 is no longer available. The port has been "
                            "closed.\n\n" + closing);
    } else {
        ASSERT_GE(texts[1].size(), closing.size());
        EXPECT_EQ(texts[1].substr(texts[1].size() - closing.size()), closing) << texts[1];
        EXPECT_EQ(texts[1].find("succesfully"), std::string::npos) << texts[1];
    }
    // What the meter holds: the image's parts, the form's bytes (its marker at 112, its
    // thresholds from 140) or the zeros it held.
    const SimBytes image = m_bench.Sim().Memory(kFfOemAddress, kImageSize);
    const bool firstWritten = Slice(image, 112, 2) == FromHex("55aa");
    const bool secondWritten = Slice(image, 236, 2) != FromHex("0000");
    EXPECT_EQ(firstWritten, c.held != OemHeld::kUntouched);
    EXPECT_EQ(secondWritten, c.held == OemHeld::kWhole);
    m_bench.Sim().Log().TakeErrors();
}

const OemFaultCase kOemFaultCases[] = {
    {"FileAddress", 'o', 1, OemHeld::kUntouched},
    {"FlashOperation", 0x83, 1, OemHeld::kUntouched},
    {"FirstBlock", 'j', 1, OemHeld::kFirstPart},
    {"SecondBlock", 'j', 2, OemHeld::kWhole},
};

INSTANTIATE_TEST_SUITE_P(
    Steps, OemWriteFaultTest,
    testing::Combine(testing::Values(OemFault::kLineCut, OemFault::kSilent, OemFault::kRefused), testing::ValuesIn(kOemFaultCases)),
    [](const auto& info) {
        const OemFault fault = std::get<0>(info.param);
        return std::string(fault == OemFault::kLineCut ? "LineCutAt" : fault == OemFault::kSilent ? "SilentAt" : "RefusedAt") +
               std::get<1>(info.param).name;
    });

}  // namespace
