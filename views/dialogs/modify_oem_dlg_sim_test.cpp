// "Oem settings" (260) end to end: the record's dialog writes its form into a simulated cable
// meter (model 48, serial line) and saves it as the OEM data file. Golden bytes of the 300-byte
// image computed with Python struct.
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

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

}  // namespace
