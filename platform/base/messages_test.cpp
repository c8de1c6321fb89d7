/*
 * Checks the posted-message queue from both ends: worker threads or the test itself post to
 * recording sinks, and the test pumps and compares what arrived. The count the pump answers is the
 * main evidence, since dropped messages are left out of it. The queue, the sinks and the waker are
 * shared by the whole process, so the fixture empties the queue before each test and removes the
 * waker after it.
 */
#include "platform/base/messages.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    std::thread::id thread;
};

// Records each delivery with the thread it ran on, then runs the optional hook. The record comes
// first, so a hook can tell from the size of got which delivery it is in.
class Sink : public CMessageSink {
public:
    void OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
        got.push_back({message, wParam, lParam, std::this_thread::get_id()});
        if (onMessage) onMessage();
    }
    std::vector<Received> got;
    std::function<void()> onMessage;
};

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override { PumpPostedMessages(); }  // nothing left over from another test
    // A test's waker refers to its local counter, so it must not stay installed for a later test's
    // posts.
    void TearDown() override { SetPostedMessageWaker(nullptr); }
};

TEST_F(MessagesTest, RegisteredNamesGetStableIdsFrom0xC000) {
    UINT a = RegisterWindowMessage("WMC_UPDATE");
    UINT b = RegisterWindowMessage("WMC_RX_/dev/ttyUSB0");
    EXPECT_GE(a, 0xC000u);
    EXPECT_LE(a, 0xFFFFu);
    EXPECT_NE(a, b);
    EXPECT_EQ(RegisterWindowMessage("WMC_UPDATE"), a);
    // Names are folded to lower case before the lookup, so this finds the first entry.
    EXPECT_EQ(RegisterWindowMessage("wmc_update"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0u);
    EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

TEST_F(MessagesTest, PumpDeliversInOrderOnTheCallingThread) {
    Sink sink;
    std::thread worker([&] {
        for (int i = 0; i < 100; ++i) PostMessage(sink.GetSafeHwnd(), 0xC100, static_cast<WPARAM>(i), -i);
    });
    // Joined before the checks, so all 100 messages are queued and an empty sink shows that
    // posting alone delivers nothing.
    worker.join();
    EXPECT_TRUE(sink.got.empty());  // nothing is delivered from the worker
    EXPECT_EQ(PumpPostedMessages(), 100);
    ASSERT_EQ(sink.got.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(sink.got[i].wParam, static_cast<WPARAM>(i));
        EXPECT_EQ(sink.got[i].lParam, -i);
        EXPECT_EQ(sink.got[i].thread, std::this_thread::get_id());
    }
    EXPECT_EQ(PumpPostedMessages(), 0);
}

TEST_F(MessagesTest, MessagesForAGoneSinkAreDroppedAndUnknownHandlesRefused) {
    auto gone = std::make_unique<Sink>();
    Sink stays;
    HWND goneHandle = gone->GetSafeHwnd();
    EXPECT_TRUE(PostMessage(goneHandle, 1, 0, 0));
    EXPECT_TRUE(PostMessage(stays.GetSafeHwnd(), 2, 0, 0));
    gone.reset();
    // Both posts were accepted while their sinks lived. The pump finds only the second sink, so
    // two queued messages give 1.
    EXPECT_EQ(PumpPostedMessages(), 1);
    ASSERT_EQ(stays.got.size(), 1u);
    EXPECT_EQ(stays.got[0].message, 2u);
    EXPECT_FALSE(PostMessage(goneHandle, 1, 0, 0));
    EXPECT_FALSE(PostMessage(0, 1, 0, 0));
    Sink fresh;
    EXPECT_NE(fresh.GetSafeHwnd(), goneHandle);  // a handle is never reused
}

TEST_F(MessagesTest, AHandleFindsItsSinkUntilTheSinkHasGone) {
    auto sink = std::make_unique<Sink>();
    // Kept apart from the sink, since the handle is looked up again after the sink is gone.
    const HWND handle = sink->GetSafeHwnd();
    EXPECT_EQ(FindMessageSink(handle), sink.get());
    sink.reset();
    EXPECT_EQ(FindMessageSink(handle), nullptr);
    EXPECT_EQ(FindMessageSink(0), nullptr);
}

TEST_F(MessagesTest, ASinkDestroyedByAnEarlierMessageGetsNoMore) {
    auto victim = std::make_unique<Sink>();
    Sink killer;
    // Runs while the victim's message is already in the batch being delivered; the pump's next
    // lookup finds no sink and skips it.
    killer.onMessage = [&] { victim.reset(); };
    PostMessage(killer.GetSafeHwnd(), 1, 0, 0);
    PostMessage(victim->GetSafeHwnd(), 2, 0, 0);
    EXPECT_EQ(PumpPostedMessages(), 1);
}

TEST_F(MessagesTest, MessagesPostedWhileDeliveringWaitForTheNextPump) {
    Sink sink;
    sink.onMessage = [&] {
        // Posts only in the first delivery, when got holds one record. In the second it holds two,
        // so the chain ends there.
        if (sink.got.size() == 1) PostMessage(sink.GetSafeHwnd(), 9, 0, 0);
    };
    PostMessage(sink.GetSafeHwnd(), 1, 0, 0);
    EXPECT_EQ(PumpPostedMessages(), 1);
    EXPECT_EQ(PumpPostedMessages(), 1);
    EXPECT_EQ(sink.got.back().message, 9u);
}

TEST_F(MessagesTest, TheWakerIsCalledOnEveryPostFromAnyThread) {
    // Atomic because the four workers can run the waker at the same time. Each accepted post wakes
    // once: 4 × 50 = 200.
    std::atomic<int> wakes{0};
    SetPostedMessageWaker([&] { ++wakes; });
    Sink sink;
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&] {
            for (int i = 0; i < 50; ++i) PostMessage(sink.GetSafeHwnd(), 1, 0, 0);
        });
    for (auto& w : workers) w.join();
    EXPECT_EQ(wakes.load(), 200);
    PostMessage(12345678, 1, 0, 0);  // refused: no wake
    EXPECT_EQ(wakes.load(), 200);
    // This waker only counts and never pumps, so all the accepted messages are still queued here.
    EXPECT_EQ(PumpPostedMessages(), 200);
}

}  // namespace
