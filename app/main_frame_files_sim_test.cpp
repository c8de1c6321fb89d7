// The main frame's file-tree reads against the simulated fixed-frame meter (model 34 over USB,
// on the automatic virtual clock): one read, reuse while the memory is unchanged, a new read
// once the meter gains an item, and the logger and full trees replacing each other.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "instruments/fixedframe/test_support.h"
#include "plan/instrument_file_tree.h"
#include "plan/plan_memory.h"
#include "platform/base/profile.h"

namespace {

using namespace fftest;

// Item reads ('|') and the items of a folder of the tree.
size_t ItemReads(CSimFixedFrame& sim) { return Count(sim, '|'); }

INT_PTR CountIn(CPlan_Memory* root, const char* folder) {
    CPlan_Memory* found = nullptr;
    return root != nullptr && root->FindChild(CString("Instrument Files\\") + folder, found) ? found->GetCount() : -1;
}

TEST(FileTreeOnTheFixedFrameSimulator, Model34ReadsOnceReusesAnUnchangedMemoryAndReadsAgainAfterAChange) {
    AfxEnsureGuiApplication();  // the reads show their progress window
    IsolatedUserFolders folders;
    CBenchOptions options = AutomaticModel(34);
    FfBench bench(Link::Usb, options);
    CAppState& app = bench.App();
    app.m_bConnected = 1;
    app.m_nSerialNumber = options.identity.serialNumber;
    CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", 34);
    bench.Sim().Items().Put({2, 0}, FfPlanImage(2, 0, "MEM0", 0, {SimBytes{1}}));
    auto frame = std::make_unique<CMainFrame>();

    ASSERT_EQ(bench.Run([&] { return frame->ReadInstrumentFileTree(); }), 1);
    CPlan_Memory* first = app.m_pInstrumentFileTree;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(CountIn(first, "Mem. Plan"), 1);
    const size_t reads = ItemReads(bench.Sim());
    EXPECT_GT(reads, 0u);

    EXPECT_EQ(bench.Run([&] { return frame->ReadInstrumentFileTree(); }), 1);
    EXPECT_EQ(app.m_pInstrumentFileTree, first) << "the same tree";
    EXPECT_EQ(ItemReads(bench.Sim()), reads) << "no item frames";

    bench.Sim().Items().Put({2, 1}, FfPlanImage(2, 1, "MEM1", 0, {SimBytes{1}}));
    EXPECT_EQ(bench.Run([&] { return frame->ReadInstrumentFileTree(); }), 1);
    EXPECT_GT(ItemReads(bench.Sim()), reads);
    EXPECT_EQ(CountIn(app.m_pInstrumentFileTree, "Mem. Plan"), 2);

    // A logger read replaces the full tree, a full read the logger-only one.
    EXPECT_EQ(bench.Run([&] { return frame->ReadInstrumentLoggerTree(); }), 1);
    EXPECT_EQ(app.m_bLoggerOnlyTree, 1);
    EXPECT_EQ(CountIn(app.m_pInstrumentFileTree, "Mem. Plan"), -1);
    EXPECT_EQ(bench.Run([&] { return frame->ReadInstrumentFileTree(); }), 1);
    EXPECT_EQ(app.m_bLoggerOnlyTree, 0);
    EXPECT_EQ(CountIn(app.m_pInstrumentFileTree, "Mem. Plan"), 2);
    EXPECT_TRUE(bench.Messages().empty());

    // The frame would close the bench's link as it goes.
    app.m_bConnected = 0;
    frame.reset();
    DropInstrumentFileTree(app);
}

// An unplugged meter is told as such, once: the read's own failure adds nothing.
TEST(FileTreeOnTheFixedFrameSimulator, UnpluggedMeterReportsOnceAndClosesTheLink) {
    AfxEnsureGuiApplication();
    IsolatedUserFolders folders;
    CBenchOptions options = AutomaticModel(34);
    FfBench bench(Link::Usb, options);
    CAppState& app = bench.App();
    app.m_bConnected = 1;
    app.m_nSerialNumber = options.identity.serialNumber;
    CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", 34);
    auto frame = std::make_unique<CMainFrame>();
    bench.Hid().Vanish();  // unplugged

    EXPECT_EQ(bench.Run([&] { return frame->ReadInstrumentFileTree(); }), 0);
    EXPECT_EQ(bench.Messages(), std::vector<std::string>{"Connection lost: the USB instrument /dev/hidraw-ff is no "
                                                         "longer available. The link has been closed."});
    EXPECT_EQ(app.m_bConnected.load(), 0);
    frame.reset();
    DropInstrumentFileTree(app);
}

}  // namespace
