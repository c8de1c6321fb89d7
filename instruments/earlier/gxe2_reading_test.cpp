// Reading a GXE2 into a memory document against the simulated meter: the identity, then the
// analog and digital satellite folders filled through their directories; and a folder written
// back through its directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "instruments/earlier/gxe2_test_support.h"
#include "plan/app_state.h"
#include "plan/directory_bands.h"
#include "plan/memory_doc.h"
#include "plan/program.h"
#include "plan/propriety_directory.h"
#include "testing/wait_cursor_counter.h"

namespace {

using Gxe2ReadingBench = CGxe2Bench<>;

const char kAnalogPath[] = "Instrument Files\\Satellite\\Analog";
const char kDigitalPath[] = "Instrument Files\\Satellite\\Digital";

class Gxe2ReadingTest : public ::testing::Test {
protected:
    Gxe2ReadingTest() {
        m_app.m_pInstrument = &m_bench.m_model;
        m_doc->m_bAutoDelete = FALSE;
        CSimGxe2& sim = m_bench.m_sim;
        sim.SetMemory(kGxe2SerialAddress, SimFromHex("12 34"));
        // Two analog channels of satellite 0, one of satellite 2; one digital channel of
        // satellite 1.
        sim.SetMemory(kGxe2AnalogArea, SimFromHex("00 00 00 12 D6 87 26 16 01 02"));
        sim.SetMemory(kGxe2AnalogArea + 10, SimFromHex("00 01 00 13 D6 87 26 16 01 02"));
        sim.SetMemory(kGxe2AnalogArea + 20, SimFromHex("08 00 00 14 D6 87 26 16 00 02"));
        sim.SetMemory(kGxe2AnalogArea + 30, SimFromHex("00 FF"));
        sim.SetMemory(kGxe2DigitalArea, SimFromHex("04 00 00 12 D6 87 26 16 01 02 6B 6C 03 04"));
        sim.SetMemory(kGxe2DigitalArea + 14, SimFromHex("00 FF"));
    }
    ~Gxe2ReadingTest() override {
        m_doc.reset();
        m_app.m_pInstrument = nullptr;
    }

    CDirectory* Folder(const char* path) {
        CPlan_Memory* node = &m_doc->m_Root;
        return m_doc->m_Root.FindChild(path, node) ? dynamic_cast<CDirectory*>(node) : nullptr;
    }

    Gxe2ReadingBench m_bench;
    CAppState m_app;
    std::unique_ptr<CMemoryDoc> m_doc = std::make_unique<CMemoryDoc>();
};

TEST_F(Gxe2ReadingTest, ReadsTheIdentityAndBothSatelliteFolders) {
    CWaitCursorCounter cursor;
    EXPECT_EQ(m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()), 1);
    EXPECT_EQ(cursor.Shows(), 1);
    EXPECT_TRUE(cursor.Paired());

    EXPECT_EQ(m_doc->GetTitle(), CString("GXE2"));
    EXPECT_EQ(m_doc->m_strModelName, CString("GXE2"));
    EXPECT_EQ(m_doc->m_nModelCode, 3) << "the instrument's model";
    EXPECT_EQ(m_doc->m_nExportModelCode, 1) << "the plan's model";
    EXPECT_EQ(m_doc->m_dwSerialNumber, 0x1234u);
    EXPECT_EQ(m_doc->m_byFirmwareMajor, 3);
    EXPECT_EQ(m_doc->m_byFirmwareMinor, 0);
    EXPECT_EQ(m_app.m_nSerialNumber, 0x1234u);
    EXPECT_EQ(m_app.m_byFirmwareMajor, 3);
    EXPECT_EQ(m_bench.m_model.GetFirmwareRevision(), 0x0102);
    EXPECT_EQ(m_doc->m_Root.GetName(), CString("Instrument Files"));

    for (const char* path : {kAnalogPath, kDigitalPath}) {
        CDirectory* folder = Folder(path);
        ASSERT_NE(folder, nullptr) << path;
        ASSERT_NE(folder->GetProperties(), nullptr) << path;
        EXPECT_EQ(folder->GetProperties()->GetCapacity(), 160) << path;
        EXPECT_EQ(folder->GetProperties()->GetPositions(), 19) << path;
    }
    EXPECT_NE(dynamic_cast<CDirectory_SATAnalog*>(Folder(kAnalogPath)), nullptr);
    EXPECT_NE(dynamic_cast<CDirectory_SATDigital*>(Folder(kDigitalPath)), nullptr);
    EXPECT_EQ(Folder(kAnalogPath)->GetCount(), 2) << "satellites 0 and 2";
    EXPECT_EQ(Folder(kAnalogPath)->GetProperties()->GetDefaultValue(), static_cast<short>(kGxe2AnalogArea));
    EXPECT_EQ(Folder(kDigitalPath)->GetCount(), 1) << "satellite 1";
    EXPECT_EQ(Folder(kDigitalPath)->GetProperties()->GetDefaultValue(), static_cast<short>(kGxe2DigitalArea));

    const std::string letters = m_bench.m_sim.Letters();
    EXPECT_EQ(letters.substr(0, 4), "d|zy") << "the d command, the serial number, the versions";
    EXPECT_EQ(letters.substr(4), "kkd|d|n" "kkd|d|n" "n") << "analog, then digital, then the key";
    EXPECT_EQ(SimHex(m_bench.m_sim.Keys()), "0E 0E 0E");
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());
}

// A table that could not be read is no empty folder that a write would copy over the meter.
TEST_F(Gxe2ReadingTest, SilentMeterGivesNoEmptyFolderAndSaysSo) {
    m_bench.m_sim.Mute(true);
    uint64_t elapsed = 0;
    EXPECT_EQ(OnAutoClock([&] { return m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()); }, &elapsed), 0);
    EXPECT_EQ(m_doc->GetTitle(), CString("GXE2"));
    EXPECT_EQ(m_doc->m_dwSerialNumber, 0u);
    EXPECT_EQ(Folder(kAnalogPath), nullptr);
    EXPECT_EQ(Folder(kDigitalPath), nullptr);
    EXPECT_EQ(m_bench.m_boxes.Texts().back(), CString("Error during upload: possible loss of data!!"));
    // d, the serial number, each folder's area and key, the last key.
    EXPECT_EQ(elapsed, 7u * 10000u);
}

TEST_F(Gxe2ReadingTest, AnUnreadableAnalogTableLeavesTheDigitalFolderAlone) {
    m_bench.m_sim.RemoveArea(9);
    EXPECT_EQ(OnAutoClock([&] { return m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()); }), 0);
    EXPECT_EQ(Folder(kAnalogPath), nullptr);
    ASSERT_NE(Folder(kDigitalPath), nullptr);
    EXPECT_EQ(Folder(kDigitalPath)->GetCount(), 1);
    EXPECT_EQ(m_bench.m_boxes.Texts().back(), CString("Error during upload: possible loss of data!!"));
}

TEST_F(Gxe2ReadingTest, RefreshOnlyRenumbersTheTree) {
    EXPECT_EQ(m_bench.m_model.ReadInstrumentFiles(1, m_doc.get()), 1);
    EXPECT_EQ(m_doc->GetTitle(), CString("GXE2"));
    EXPECT_EQ(m_doc->m_nModelCode, 0) << "untouched";
    EXPECT_TRUE(m_bench.m_sim.Log().Frames().empty());
}

TEST_F(Gxe2ReadingTest, AnalogFolderGoesBackWithItsSatelliteTable) {
    ASSERT_EQ(m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()), 1);
    const SimBytes before = m_bench.m_sim.Memory(kGxe2AnalogArea, 30);
    CDirectory* analog = Folder(kAnalogPath);
    ASSERT_NE(analog, nullptr);
    const int writesBefore = m_bench.m_sim.Writes();

    EXPECT_EQ(analog->DownloadAll(), 1);

    EXPECT_EQ(m_bench.m_sim.Writes() - writesBefore, 22 + 1600);
    // Satellites 0 and 2 in use, 3 channels.
    EXPECT_EQ(SimHex(m_bench.m_sim.Memory(kGxe2DigitalArea + 2246, 2)), "03 02");
    std::string flags;
    for (int s = 0; s < 4; ++s) flags += SimHex(m_bench.m_sim.Memory(static_cast<WORD>(kGxe2DigitalArea + 2250 + 10 * s), 1));
    EXPECT_EQ(flags, "00010001");
    EXPECT_EQ(SimHex(m_bench.m_sim.Memory(kGxe2AnalogArea, 30)), SimHex(before)) << "the channels as they came";
    EXPECT_EQ(SimHex(m_bench.m_sim.Memory(kGxe2AnalogArea + 30, 2)), "FC FF") << "then free records";
}

// Seventeen analog channels: the satellite block's channel count is 0x11, the byte that ends an
// open answer. The block is read to its length, the folder holds every channel, and written back
// it leaves the meter's table as it was.
TEST_F(Gxe2ReadingTest, SeventeenAnalogChannelsAreReadWholeAndWrittenBackUnchanged) {
    CSimGxe2& sim = m_bench.m_sim;
    for (BYTE k = 0; k < 17; ++k) {
        SimBytes record = SimFromHex("00 00 00 12 D6 87 26 16 01 02");
        record[1] = k;
        sim.SetMemory(static_cast<WORD>(kGxe2AnalogArea + 10 * k), record);
    }
    sim.SetMemory(kGxe2AnalogArea + 170, SimFromHex("00 FF"));
    // Header byte 6: the analog channels; satellite 0 in use in both tables.
    sim.SetMemory(kGxe2DigitalArea + 2246, SimFromHex("11 01"));
    const SimBytes before = sim.Memory(kGxe2AnalogArea, 1600);

    ASSERT_EQ(OnAutoClock([&] { return m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()); }), 1);
    CDirectory* analog = Folder(kAnalogPath);
    ASSERT_NE(analog, nullptr);
    ASSERT_EQ(analog->GetCount(), 1) << "satellite 0";
    EXPECT_EQ(analog->GetAtPosition(0)->GetCount(), 17);
    EXPECT_TRUE(m_bench.m_boxes.Texts().empty());

    EXPECT_EQ(OnAutoClock([&] { return analog->DownloadAll(); }), 1);

    EXPECT_EQ(SimHex(sim.Memory(kGxe2AnalogArea, 170)), SimHex(SimBytes(before.begin(), before.begin() + 170)));
    EXPECT_EQ(SimHex(sim.Memory(kGxe2DigitalArea + 2246, 1)), "11");
}

// The satellite table's writer fails (the meter no longer tells where its tables lie): the
// folder's write answers that failure and writes no channel.
TEST_F(Gxe2ReadingTest, AFailedSatelliteTableFailsTheFolderWriteBeforeAnyChannel) {
    ASSERT_EQ(m_bench.m_model.ReadInstrumentFiles(0, m_doc.get()), 1);
    CDirectory* analog = Folder(kAnalogPath);
    ASSERT_NE(analog, nullptr);
    m_bench.m_sim.SetMemory(kGxe2AnalogArea + 30, SimFromHex("00 03 00 15 D6 87 26 16 01 02"));
    const SimBytes before = m_bench.m_sim.Memory(kGxe2AnalogArea, 1600);
    const int writesBefore = m_bench.m_sim.Writes();
    m_bench.m_sim.RemoveArea(10);

    EXPECT_EQ(OnAutoClock([&] { return analog->DownloadAll(); }), 0);

    EXPECT_EQ(m_bench.m_sim.Writes(), writesBefore);
    EXPECT_EQ(SimHex(m_bench.m_sim.Memory(kGxe2AnalogArea, 1600)), SimHex(before));
}

}  // namespace
