/*
 * Drives a real monitor thread on a virtual clock and checks when a lost link leads to a reset of
 * the file list. A test waits for the monitor's next pause and reads from its length which branch
 * the pass took: 5000 ms when connected, 100 ms when hidden or not connected. It then changes the
 * fake host, advances the clock and pumps the posted messages, taking the main thread's part. The
 * reset is posted before the pass pauses, so a message is already queued once that pause is seen.
 */
#include "link/monitor_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "plan/app_state.h"
#include "plan/plan_memory.h"
#include "platform/base/messages.h"
#include "testing/virtual_clock.h"

namespace {

// The program around the monitor: what the bar shows and the link does, set by the test; the
// count-down and the file manager's reset recorded.
class FakeMonitorHost : public IMonitorHost {
public:
    BOOL IsFileManagerVisible() override { return visible.load(); }
    BOOL IsConnected() override { return connected.load(); }
    BOOL StartTimer(WORD milliseconds, std::atomic<int>* expired) override {
        // The arguments are kept so that a test can check the period and later set the flag
        // itself, as an expiring count-down would.
        timerMs = milliseconds;
        timerFlag = expired;
        ++timerStarts;
        return TRUE;
    }
    void StopTimer() override { ++timerStops; }
    void ResetFileList() override {
        // Records the calling thread, so that a test can tell the main thread from the monitor's.
        resetThread = std::this_thread::get_id();
        ++resets;
    }
    BOOL IsBusy() override { return busy.load(); }

    // The fields are atomic because the monitor's thread reads or writes them while the test does
    // the same. Only resetThread is plain: it is written and read on the thread that pumps the
    // messages.
    std::atomic<int> visible{1};
    std::atomic<int> connected{1};
    std::atomic<int> timerMs{0};
    std::atomic<std::atomic<int>*> timerFlag{nullptr};
    std::atomic<int> timerStarts{0};
    std::atomic<int> timerStops{0};
    std::atomic<int> resets{0};
    std::atomic<int> busy{0};
    std::thread::id resetThread;
};

// The monitor is the last member, so it is destroyed first, while the clock, the state and the
// host it refers to still exist.
class MonitorThreadTest : public testing::Test {
protected:
    void SetUp() override {
        // Takes messages an earlier test may have left in the queue before this test has a tree
        // they could affect.
        PumpPostedMessages();
        m_app.m_bConnected = 1;
        m_app.m_pInstrumentFileTree = new CPlan_Memory;
    }
    void TearDown() override {
        // The thread is stopped before the state is taken apart. Tests that have already called
        // Stop are not disturbed, since a joined thread is no longer joinable.
        m_monitor.Stop();
        // In these tests the pointer refers to the member m_monitor, which was not allocated with
        // new, so it is cleared and not deleted.
        m_app.m_pMonitorThread = nullptr;
        delete m_app.m_pInstrumentFileTree;
        m_app.m_pInstrumentFileTree = nullptr;
    }

    // The link drops as the program sees it on the main thread and as the monitor reads it.
    void DropLink() {
        // Two flags stand for one link: OnLinkLost reads the state's flag on the main thread,
        // while the loop asks the host.
        m_app.m_bConnected = 0;
        m_host.connected = 0;
    }

    CVirtualClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    CAppState m_app;
    FakeMonitorHost m_host;
    CMonitorThread m_monitor{m_app, m_host};
};

// Follows one loss from the connected pass to the reset, then a second loss after a new
// connection. The was-connected flag is cleared by the pass that posts, which is why the idle
// passes in between ask for nothing.
TEST_F(MonitorThreadTest, LinkLostWhileShownResetsTheTreeOnTheMainThreadOnce) {
    ASSERT_TRUE(m_monitor.CreateThread());
    EXPECT_EQ(m_monitor.GetRunFlag(), 1);
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));

    DropLink();
    m_clock.Advance(CMonitorThread::kConnectedPauseMs);
    // The idle pause shows that the pass has found the link down and has already posted its
    // request.
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
    // Nothing happens on the monitor's thread: the request waits for the main thread.
    EXPECT_NE(m_app.m_pInstrumentFileTree, nullptr);
    EXPECT_EQ(m_host.resets.load(), 0);

    PumpPostedMessages();
    EXPECT_EQ(m_app.m_pInstrumentFileTree, nullptr);
    EXPECT_EQ(m_host.resets.load(), 1);
    EXPECT_EQ(m_host.resetThread, std::this_thread::get_id());

    // Nothing more until the link comes back and drops again.
    for (int pass = 0; pass < 3; ++pass) {
        m_clock.Advance(CMonitorThread::kIdlePauseMs);
        ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
        PumpPostedMessages();
    }
    EXPECT_EQ(m_host.resets.load(), 1);

    m_app.m_pInstrumentFileTree = new CPlan_Memory;
    m_app.m_bConnected = 1;
    m_host.connected = 1;
    // The idle pause must run out before the monitor sees the new link. That pass sets the
    // was-connected flag again, which the second loss needs.
    m_clock.Advance(CMonitorThread::kIdlePauseMs);
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));
    DropLink();
    m_clock.Advance(CMonitorThread::kConnectedPauseMs);
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
    PumpPostedMessages();
    EXPECT_EQ(m_host.resets.load(), 2);
    EXPECT_EQ(m_app.m_pInstrumentFileTree, nullptr);
}

TEST_F(MonitorThreadTest, ALinkLostByThePortIsActedOnAtOnce) {
    // NoteInstrumentLinkLost reaches the monitor through the state, so the state has to point to
    // it.
    m_app.m_pMonitorThread = &m_monitor;
    ASSERT_TRUE(m_monitor.CreateThread());
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));

    // Set before the wake: a woken pass that still found the link up would go back into the 5000
    // ms pause and leave the request pending.
    m_host.connected = 0;  // what the program answers once its flag is down
    NoteInstrumentLinkLost(m_app);
    EXPECT_EQ(m_app.m_bConnected.load(), 0);
    // Woken within its five-second pause: the clock has not moved.
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
    PumpPostedMessages();
    // The was-connected flag and the pending flag are both set here, yet the pass takes both
    // together and posts one message.
    EXPECT_EQ(m_host.resets.load(), 1);
    EXPECT_EQ(m_app.m_pInstrumentFileTree, nullptr);
}

// The monitor runs at the lowest priority: on a busy machine the port may see the line go
// before the monitor ever looked while the link was up, right after its start or while it paused
// for a bar still hidden. The port's loss is acted on all the same, once.
class MonitorLateLookTest : public MonitorThreadTest, public testing::WithParamInterface<bool> {};

// In both cases no pass has gone through the connected branch, so the was-connected flag cannot
// cause the reset; the request comes from m_bResetPending alone.
TEST_P(MonitorLateLookTest, ALinkLostBeforeTheMonitorSawItUpIsActedOnOnce) {
    const bool shownDuringPause = GetParam();
    m_app.m_pMonitorThread = &m_monitor;
    if (shownDuringPause) {
        // A hidden bar makes the pass pause before it asks about the link, so the monitor is
        // running but has not seen the connection.
        m_host.visible = 0;
        ASSERT_TRUE(m_monitor.CreateThread());
        ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
        m_host.visible = 1;
    }
    m_host.connected = 0;
    NoteInstrumentLinkLost(m_app);
    // Here the loss is noted before the thread exists. The request and the wake are kept in the
    // monitor's fields, so the first pass still finds them.
    if (!shownDuringPause) ASSERT_TRUE(m_monitor.CreateThread());
    // The clock has not moved: the loss is looked at now.
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
    PumpPostedMessages();
    EXPECT_EQ(m_host.resets.load(), 1);
    EXPECT_EQ(m_app.m_pInstrumentFileTree, nullptr);

    // The pending flag was taken by exchange, so further passes find it at 0 and post nothing.
    for (int pass = 0; pass < 3; ++pass) {
        m_clock.Advance(CMonitorThread::kIdlePauseMs);
        ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
        PumpPostedMessages();
    }
    EXPECT_EQ(m_host.resets.load(), 1);
}

INSTANTIATE_TEST_SUITE_P(Looks, MonitorLateLookTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool>& info) {
                             // The text becomes part of the test's name, where GoogleTest accepts
                             // only letters, digits and underscores.
                             return info.param ? "BarShownDuringAPause" : "FirstLookAfterTheLoss";
                         });

TEST_F(MonitorThreadTest, TheResetWaitsUntilNoOperationIsUnderWay) {
    m_host.busy = 1;
    ASSERT_TRUE(m_monitor.CreateThread());
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));
    DropLink();
    m_clock.Advance(CMonitorThread::kConnectedPauseMs);
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
    // The message is delivered but finds the host busy, so the handler sets the pending flag again
    // and leaves the tree alone.
    PumpPostedMessages();
    EXPECT_EQ(m_host.resets.load(), 0);
    EXPECT_NE(m_app.m_pInstrumentFileTree, nullptr) << "an operation may still hold it";

    m_host.busy = 0;
    // One idle pause later the pass takes the pending flag and posts a second request, which now
    // goes through.
    m_clock.Advance(CMonitorThread::kIdlePauseMs);
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
    PumpPostedMessages();
    EXPECT_EQ(m_host.resets.load(), 1);
    EXPECT_EQ(m_app.m_pInstrumentFileTree, nullptr);
}

// While the bar is hidden each pass pauses before it looks at the link, so the was-connected flag
// from the first pass stays set until the bar shows.
TEST_F(MonitorThreadTest, LinkLostWhileHiddenWaitsUntilTheBarShowsAgain) {
    ASSERT_TRUE(m_monitor.CreateThread());
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));

    m_host.visible = 0;
    DropLink();
    m_clock.Advance(CMonitorThread::kConnectedPauseMs);
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
        PumpPostedMessages();
        m_clock.Advance(CMonitorThread::kIdlePauseMs);
    }
    EXPECT_EQ(m_host.resets.load(), 0);
    EXPECT_NE(m_app.m_pInstrumentFileTree, nullptr);

    m_host.visible = 1;
    m_clock.Advance(CMonitorThread::kIdlePauseMs);
    // The pass that sees the bar again acts on the lost link before it pauses.
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
    // The last advance in the loop above was not waited for, so the pass under way may have seen
    // the bar either hidden or shown. Pumping until the reset arrives covers both cases, and the
    // count below still requires exactly one.
    while (m_host.resets.load() == 0) {
        PumpPostedMessages();
        m_clock.Advance(CMonitorThread::kIdlePauseMs);
        ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
    }
    EXPECT_EQ(m_host.resets.load(), 1);
    EXPECT_EQ(m_app.m_pInstrumentFileTree, nullptr);
}

TEST_F(MonitorThreadTest, NeverConnectedWhileShownResetsNothing) {
    // The link is down before the thread starts and no loss is noted, so neither of the two
    // conditions for a request holds.
    DropLink();
    ASSERT_TRUE(m_monitor.CreateThread());
    for (int pass = 0; pass < 3; ++pass) {
        ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
        m_clock.Advance(CMonitorThread::kIdlePauseMs);
    }
    PumpPostedMessages();
    EXPECT_EQ(m_host.resets.load(), 0);
    EXPECT_NE(m_app.m_pInstrumentFileTree, nullptr);
}

TEST_F(MonitorThreadTest, ARequestOvertakenByANewConnectionKeepsTheNewTree) {
    ASSERT_TRUE(m_monitor.CreateThread());
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));
    DropLink();
    m_clock.Advance(CMonitorThread::kConnectedPauseMs);
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));

    // The user connected again before the main thread looked at its messages.
    m_app.m_bConnected = 1;
    CPlan_Memory* fresh = m_app.m_pInstrumentFileTree;
    PumpPostedMessages();
    // The same pointer shows that the tree was neither dropped nor replaced.
    EXPECT_EQ(m_app.m_pInstrumentFileTree, fresh);
    EXPECT_EQ(m_host.resets.load(), 0);
}

TEST_F(MonitorThreadTest, SuspendedMonitorActsOnlyAfterItIsResumed) {
    ASSERT_TRUE(m_monitor.CreateThread());
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));

    // The previous count is 0. The pause already running is not cut short; the suspension takes
    // hold at the top of the next pass.
    EXPECT_EQ(m_monitor.SuspendThread(), 0u);
    DropLink();
    m_clock.Advance(CMonitorThread::kConnectedPauseMs);
    // Held: it asks for no pause and posts nothing.
    EXPECT_EQ(m_clock.NextSleepOrIdle(), -1);
    PumpPostedMessages();
    EXPECT_EQ(m_host.resets.load(), 0);

    // The count goes from 1 to 0, which releases the thread. It still has the was-connected flag
    // from before, so its first pass notices the link that dropped while it was held.
    EXPECT_EQ(m_monitor.ResumeThread(), 1u);
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));
    PumpPostedMessages();
    EXPECT_EQ(m_host.resets.load(), 1);
}

TEST_F(MonitorThreadTest, TheThirtySecondCountDownIsRearmedOnlyWhenItExpired) {
    ASSERT_TRUE(m_monitor.CreateThread());
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));
    EXPECT_EQ(m_host.timerStarts.load(), 1);
    EXPECT_EQ(m_host.timerMs.load(), CMonitorThread::kTimerMs);
    // This is the address of the monitor's own flag, so storing 1 through it acts as the expiry.
    std::atomic<int>* flag = m_host.timerFlag.load();
    ASSERT_NE(flag, nullptr);

    m_clock.Advance(CMonitorThread::kConnectedPauseMs);
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));
    // A connected pass that finds the flag at 0 leaves the running count-down alone.
    EXPECT_EQ(m_host.timerStarts.load(), 1);

    flag->store(1);  // the count-down ran out
    m_clock.Advance(CMonitorThread::kConnectedPauseMs);
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));
    EXPECT_EQ(m_host.timerStarts.load(), 2);
    // The monitor clears the flag before it starts the count-down again, so the next expiry can be
    // told from this one.
    EXPECT_EQ(flag->load(), 0);
    EXPECT_EQ(m_host.resets.load(), 0);
}

TEST_F(MonitorThreadTest, StopEndsAPauseJoinsAndStopsTheCountDown) {
    ASSERT_TRUE(m_monitor.CreateThread());
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));
    m_monitor.Stop();  // returns without the clock moving: the pause was cut short
    EXPECT_EQ(m_monitor.GetRunFlag(), 0);
    // The count-down is stopped at the end of Run, and Stop joins the thread, so the count is
    // final here.
    EXPECT_EQ(m_host.timerStops.load(), 1);
}

// No resume follows the suspend: the waits for a pause and for a resume both give way to the stop
// flag, so Stop can join the thread.
TEST_F(MonitorThreadTest, StopEndsASuspendedMonitor) {
    ASSERT_TRUE(m_monitor.CreateThread());
    ASSERT_EQ(m_clock.NextSleep(), static_cast<long>(CMonitorThread::kConnectedPauseMs));
    m_monitor.SuspendThread();
    m_monitor.Stop();
    EXPECT_EQ(m_host.timerStops.load(), 1);
}

TEST(MonitorThreadStartTest, TheStateKeepsOneMonitorUntilItIsStopped) {
    CVirtualClock clock;
    CScopedClock scoped(&clock);
    CAppState app;
    FakeMonitorHost host;
    // With the bar hidden the monitor stays in its 100 ms pauses and posts nothing.
    host.visible = 0;

    ASSERT_TRUE(StartMonitorThread(app, host));
    CMonitorThread* first = app.m_pMonitorThread;
    ASSERT_NE(first, nullptr);
    // The second call finds a monitor in the state and answers TRUE without making another.
    ASSERT_TRUE(StartMonitorThread(app, host));
    EXPECT_EQ(app.m_pMonitorThread, first);
    EXPECT_EQ(clock.NextSleep(), static_cast<long>(CMonitorThread::kIdlePauseMs));

    StopMonitorThread(app);
    EXPECT_EQ(app.m_pMonitorThread, nullptr);
    // One stop of the count-down fits one thread having run, and it was joined before its object
    // was deleted.
    EXPECT_EQ(host.timerStops.load(), 1);
}

}  // namespace
