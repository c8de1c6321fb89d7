// The ZK9K class against the memory-map meter: what the factory makes, the answers it gives
// without an exchange, the identity, the directory, the memory stamp and the change check.
#include <gtest/gtest.h>

#include <vector>

#include "instruments/earlier/zk9k_test_support.h"
#include "link/factory.h"
#include "link/model_table.h"
#include "plan/app_state.h"
#include "testing/isolated_profile.h"

namespace {

using Zk9kModelsBench = CZk9kBench;

// Model code 10 must lead to exactly this class, built on the port that the application holds and
// not on one of its own.
TEST(Zk9kModel, FactoryMakesTheClassOnTheApplicationsPort) {
    Zk9kModelsBench bench;
    CIsolatedProfile profile{"kavlo_zk9k"};
    CAppState app;
    app.m_pSerialPort = &bench.m_link.Port();
    ASSERT_TRUE(CreateInstrument(app, 10));
    CInstrument* object = app.m_pInstrument;
    ASSERT_NE(object, nullptr);
    EXPECT_TRUE(IsExactly<CInstrument_ZK9K>(*object));
    EXPECT_TRUE(DerivesFrom<CInstrument_ZK9>(*object));
    EXPECT_EQ(object->m_nModelCode, 10);
    EXPECT_EQ(object->m_strModelName, CString("ZK9K"));
    EXPECT_EQ(object->m_pPort, &bench.m_link.Port());
    // The port belongs to the bench, so the application lets go of the instrument first and then
    // of its pointer to the port.
    CreateInstrument(app, kNoModel);
    app.m_pSerialPort = nullptr;
}

// The values set by the constructors and the fixed answers are checked together, and the empty
// frame log at the end shows that none of these calls used the link.
TEST(Zk9kModel, FreshObjectAnswersWithoutTraffic) {
    Zk9kModelsBench bench;
    CInstrument_ZK9K& model = bench.m_model;
    EXPECT_EQ(model.m_nModelCode, 10);
    EXPECT_EQ(model.m_strModelName, CString("ZK9K"));
    EXPECT_EQ(model.m_wFlashPageSize, 32);
    EXPECT_EQ(model.m_wBootBaudRate, 57600);
    EXPECT_EQ(model.GetMaxMemories(), 10);
    EXPECT_EQ(model.GetTerrMinFreqMHz(), 4.0);
    EXPECT_EQ(model.GetTerrMaxFreqMHz(), 878.0);
    EXPECT_TRUE(model.CanWriteMemory());
    EXPECT_EQ(model.m_memoryStamp, 0u);
    EXPECT_EQ(model.m_kindBlockHeld, 0);
    for (int t = 0; t < CInstrument_ZK9K::kTables; ++t) {
        EXPECT_EQ(model.m_images[t], std::vector<BYTE>(kZk9kTableSize[t], 0)) << t;
        EXPECT_EQ(model.m_sortedCounts[t], 0u);
    }

    // The rate is taken before and after the two baud calls, because their 0 alone would not show
    // that the port was left as it was.
    int baud = 0;
    bench.m_link.Port().GetBaudRate(&baud);
    EXPECT_EQ(model.SetFastBaud(), 0);
    EXPECT_EQ(model.RestoreBaud(), 0);
    int after = 0;
    bench.m_link.Port().GetBaudRate(&after);
    EXPECT_EQ(after, baud);
    // The 7 is a mark: if either read stored something through its pointer, the later comparison
    // with 7 would fail.
    WORD value = 7;
    BYTE entries[16 * 160] = {};
    WORD address = 0x2000;
    EXPECT_EQ(model.ReadConfigByte(&value), 0);
    EXPECT_EQ(model.ReadParameterByIndex(0, &value), 0);
    EXPECT_EQ(model.ReadDirTVAnalog(&address, entries), 0);
    EXPECT_EQ(model.WriteDirSATDigital(&address, entries), 0);
    EXPECT_EQ(model.WriteMemPlanD(0, entries, 1, "x"), 0);
    EXPECT_EQ(model.SendDCommand(244), 0);
    EXPECT_EQ(value, 7);
    EXPECT_TRUE(bench.m_sim.Log().Frames().empty());
}

// The comparison is case sensitive: ZK9K is accepted and ZK9k is refused, although the refused
// text still replaces the model name.
TEST(Zk9kModel, IdentifiesOnlyItsOwnExactReply) {
    Zk9kModelsBench bench;
    EXPECT_TRUE(bench.m_model.Identify());
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 72 00 00 00 00"});
    EXPECT_EQ(bench.m_model.m_strModelName, CString("ZK9K"));

    CSimZk9Identity other = Zk9kIdentity();
    other.identifyReply = "ZK9k";
    bench.m_sim.SetIdentity(other);
    EXPECT_FALSE(bench.m_model.Identify());
    EXPECT_EQ(bench.m_model.m_strModelName, CString("ZK9k")) << "the received text stays as the name";
}

// The answer holds six pairs, with kinds 1, 1, 6, 7, 8 and 4. Each number must land in the list of
// its kind, in the order received, while the raw directory keeps all 12 bytes.
TEST(Zk9kModel, DirectorySortsThePairsByKind) {
    Zk9kModelsBench bench;
    bench.m_sim.SetDirectory(Zk9Bytes("01 00 01 01 06 03 07 00 08 02 04 05"));
    CInstrument_ZK9K& model = bench.m_model;
    ASSERT_TRUE(model.ReadDirectory());
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 84 00 00 00 00"});
    EXPECT_EQ(model.m_standardPlanNumbers, (std::vector<BYTE>{0, 1}));
    EXPECT_EQ(model.m_analogAutoscanNumbers, (std::vector<BYTE>{3}));
    EXPECT_EQ(model.m_digitalAutoscanNumbers, (std::vector<BYTE>{0}));
    EXPECT_EQ(model.m_extraKindPairs, (std::vector<BYTE>{8, 2}));
    EXPECT_EQ(model.m_miscFileNumbers, (std::vector<BYTE>{5}));
    EXPECT_TRUE(model.m_kindZeroPairs.empty());
    EXPECT_EQ(SimHex(model.m_rawDirectory), "01 00 01 01 06 03 07 00 08 02 04 05");

    // An odd answer is no directory: the lists of the last one stay.
    bench.m_sim.SetDirectory(Zk9Bytes("00 07 01"));
    EXPECT_FALSE(model.ReadDirectory());
    EXPECT_EQ(model.m_standardPlanNumbers, (std::vector<BYTE>{0, 1}));
    EXPECT_EQ(model.m_rawDirectory.size(), 12u);

    // A good answer replaces the lists instead of adding to them: no pair here has kind 1, so the
    // standard plans 0 and 1 from the first answer must be gone.
    bench.m_sim.SetDirectory(Zk9Bytes("00 07 02 09"));
    ASSERT_TRUE(model.ReadDirectory());
    EXPECT_EQ(model.m_kindZeroPairs, (std::vector<BYTE>{0, 7}));
    EXPECT_EQ(model.m_miscFileNumbers, (std::vector<BYTE>{9}));
    EXPECT_TRUE(model.m_standardPlanNumbers.empty());
}

TEST(Zk9kModel, LastStandardFileIsTheOnlyOneListed) {
    struct Case {
        const char* directory;
        bool last;
    };
    // File 1 is asked for each time. The rows are one standard plan with that number, two standard
    // plans, none at all, and a single one with another number.
    const Case cases[] = {
        {"01 01 06 00", true},
        {"01 00 01 01", false},
        {"06 01", false},
        {"01 02", false},
    };
    // A new bench for each case keeps the command log down to the one directory request that the
    // call makes.
    for (const Case& c : cases) {
        Zk9kModelsBench bench;
        bench.m_sim.SetDirectory(Zk9Bytes(c.directory));
        EXPECT_EQ(bench.m_model.IsLastStandardFile(1), c.last ? TRUE : FALSE) << c.directory;
        EXPECT_EQ(bench.m_sim.Letters(), "\x84") << "it reads the directory";
    }
}

// Erasing goes through the directory check: with plan 3 as the sole standard plan the user gets a
// message and no erase command is sent.
TEST(Zk9kModel, LastStandardPlanOnTheInstrumentIsNotErased) {
    Zk9kModelsBench bench;
    bench.m_sim.SetDirectory(Zk9Bytes("01 03 06 00"));
    EXPECT_FALSE(bench.m_model.EraseChPlanItem(3, "Plan"));
    EXPECT_TRUE(bench.m_sim.Erases().empty());
    EXPECT_EQ(bench.m_boxes.Texts(), std::vector<CString>{"Cannot delete the last standard file"});

    bench.m_sim.SetDirectory(Zk9Bytes("01 03 01 04"));
    EXPECT_TRUE(bench.m_model.EraseChPlanItem(3, "Plan"));
    // The range is inclusive and covers one plan of 800 bytes: 256 + 3 * 800 = 2656 up to 256 + 4
    // * 800 - 1 = 3455.
    EXPECT_EQ(bench.m_sim.Erases(), (std::vector<std::pair<WORD, WORD>>{{0x0100 + 3 * 800, 0x0100 + 4 * 800 - 1}}));
}

// The bytes 01 02 03 give 1 * 65536 + 2 * 256 + 3 = 66051. A failed read must leave that value in
// place.
TEST(Zk9kModel, StampIsThreeBytesHighFirst) {
    Zk9kModelsBench bench;
    bench.m_sim.SetStamp(Zk9Bytes("01 02 03"));
    ASSERT_TRUE(bench.m_model.ReadLongParameter());
    EXPECT_EQ(bench.m_model.m_memoryStamp, 66051u);
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{"72 85 00 00 00 00"});

    // Two bytes are no stamp: the answer waits for a third and its end, and times out.
    bench.m_sim.SetStamp(Zk9Bytes("04 05"));
    EXPECT_FALSE(OnAutoClock([&] { return bench.m_model.ReadLongParameter(); }));
    EXPECT_EQ(bench.m_model.m_memoryStamp, 66051u);
}

// The check moves its own reference: after each reported change the same state, asked again,
// counts as unchanged.
TEST(Zk9kModel, MemoryIsUnchangedWhileDirectoryAndStampStay) {
    Zk9kModelsBench bench;
    CInstrument_ZK9K& model = bench.m_model;
    bench.m_sim.SetDirectory(Zk9Bytes("01 00 06 02"));
    bench.m_sim.SetStamp(Zk9Bytes("00 10 00"));
    ASSERT_TRUE(model.ReadDirectory());
    ASSERT_TRUE(model.ReadLongParameter());
    EXPECT_TRUE(model.IsMemoryUnchanged());
    // The first two codes are the reads made by the test. The check itself adds one directory
    // request and two stamp requests.
    EXPECT_EQ(bench.m_sim.Letters(), "\x84\x85\x84\x85\x85");

    bench.m_sim.SetStamp(Zk9Bytes("00 10 01"));
    EXPECT_FALSE(model.IsMemoryUnchanged()) << "the stamp moved";
    EXPECT_TRUE(model.IsMemoryUnchanged()) << "the new stamp is the one kept";

    // The stamp is left alone here, so the difference must come from the added pair 07 00.
    bench.m_sim.SetDirectory(Zk9Bytes("01 00 06 02 07 00"));
    EXPECT_FALSE(model.IsMemoryUnchanged()) << "a file appeared";
    EXPECT_TRUE(model.IsMemoryUnchanged());

    model.ResetRxBuffer();
    EXPECT_TRUE(model.m_rawDirectory.empty());
    EXPECT_FALSE(model.IsMemoryUnchanged()) << "the directory was forgotten";
}

// With no answer to the directory request the check ends at once; the single letter in the log
// shows that no stamp was asked for.
TEST(Zk9kModel, ChangeCheckFailsWithoutADirectory) {
    Zk9kModelsBench bench;
    bench.m_sim.SilenceNextOf(0x84);
    EXPECT_FALSE(OnAutoClock([&] { return bench.m_model.IsMemoryUnchanged(); }));
    EXPECT_EQ(bench.m_sim.Letters(), "\x84");
}

}  // namespace
