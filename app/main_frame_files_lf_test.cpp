// The main frame's file-tree reads against the simulated length-framed meter (model 59, on the
// automatic virtual clock): a full tree is reused without asking the meter about its memory; the
// logger read asks.
#include <gtest/gtest.h>

#include <memory>

#include "app/main_frame.h"
#include "link/monitor_thread.h"
#include "instruments/lengthframed/lengthframed_test_support.h"
#include "plan/instrument_file_tree.h"
#include "plan/plan_memory.h"
#include "platform/base/profile.h"
#include "platform/ui/qt_support.h"
#include "testing/scripted_messagebox.h"

namespace {

constexpr BYTE kReadDirectory = 0x7B;
constexpr BYTE kReadFile = 0x7C;

// A channel plan of a 200-slot model (the 16-byte file header, old layout).
SimBytes ChannelPlan(BYTE index, const char* name) {
    SimBytes file(40 + 5 * 200, 0);
    file[0] = 1;
    file[1] = index;
    file[2] = static_cast<BYTE>((file.size() - 16) & 0xFF);
    file[3] = static_cast<BYTE>((file.size() - 16) >> 8);
    const SimBytes text = LfText(name);
    std::copy(text.begin(), text.end(), file.begin() + 4);
    file[15] = 0x37;
    file[640] = 0x01;
    return file;
}

size_t Sent(CLfBench& bench, BYTE command) {
    size_t count = 0;
    for (const SimBytes& frame : bench.sim.Log().Frames())
        if (frame.size() > 3 && frame[3] == command) ++count;
    return count;
}

TEST(FileTreeOnTheLengthFramedSimulator, Model59ReusesItsFullTreeWithoutAskingAndTheLoggerReadAsks) {
    AfxEnsureGuiApplication();  // the reads show their progress window
    CLfBench bench(SimSerialFace::Backend, 59, 59, LfClock::kAutomatic);
    CAppState& app = bench.app;
    app.m_pInstrument = bench.instrument.get();
    app.m_bConnected = 1;
    ASSERT_TRUE(bench.instrument->Connect());
    app.m_nSerialNumber = bench.instrument->GetSerialNumber();
    CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", 59);
    bench.sim.Files().Put({1, 0}, ChannelPlan(0, "PLAN"));
    auto frame = std::make_unique<CMainFrame>();

    ASSERT_EQ(frame->ReadInstrumentFileTree(), 1);
    CPlan_Memory* tree = app.m_pInstrumentFileTree;
    ASSERT_NE(tree, nullptr);
    const size_t directories = Sent(bench, kReadDirectory);
    const size_t files = Sent(bench, kReadFile);

    bench.sim.Files().Put({1, 1}, ChannelPlan(1, "NEW"));  // not looked at
    EXPECT_EQ(frame->ReadInstrumentFileTree(), 1);
    EXPECT_EQ(app.m_pInstrumentFileTree, tree);
    EXPECT_EQ(Sent(bench, kReadDirectory), directories) << "no IsMemoryUnchanged";
    EXPECT_EQ(Sent(bench, kReadFile), files);

    EXPECT_EQ(frame->ReadInstrumentLoggerTree(), 1);
    EXPECT_GE(Sent(bench, kReadDirectory), directories + 2) << "the memory asked, then the loggers' directory";
    EXPECT_EQ(app.m_bLoggerOnlyTree, 1);

    // The frame would close the bench's link as it goes.
    app.m_bConnected = 0;
    frame.reset();
    DropInstrumentFileTree(app);
    app.m_pInstrument = nullptr;
}

// The meter is unplugged while the program is idle; the file manager's read is the first to talk
// to it. The port's message is the only one, and the program ends disconnected.
TEST(FileTreeOnTheLengthFramedSimulator, AMeterUnpluggedBeforeTheReadIsReportedOnce) {
    AfxEnsureGuiApplication();
    CLfBench bench(SimSerialFace::Backend, 59, 59, LfClock::kAutomatic);
    CAppState& app = bench.app;
    app.m_pInstrument = bench.instrument.get();
    app.m_pSerialPort = &bench.link.Port();
    app.m_bConnected = 1;
    ASSERT_TRUE(bench.instrument->Connect());
    app.m_nSerialNumber = bench.instrument->GetSerialNumber();
    CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", 59);
    // What the program does when its port loses the device.
    bench.link.Port().SetDeviceLostHandler([&app] { NoteInstrumentLinkLost(app); });
    CScriptedMessageBox boxes;
    auto frame = std::make_unique<CMainFrame>();

    bench.link.Unplug();
    EXPECT_EQ(frame->ReadInstrumentFileTree(), 0);

    EXPECT_EQ(app.m_bConnected.load(), 0);
    ASSERT_EQ(boxes.Texts().size(), 1u) << "one message for one event";
    EXPECT_TRUE(boxes.Texts()[0].Find("Connection lost") == 0) << boxes.Texts()[0].GetString();
    EXPECT_EQ(Sent(bench, kReadDirectory), 0u);

    frame.reset();
    DropInstrumentFileTree(app);
    app.m_pInstrument = nullptr;
    app.m_pSerialPort = nullptr;
}

}  // namespace
