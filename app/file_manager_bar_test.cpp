// The instrument file manager bar and the link monitor it runs: started by the first showing,
// held while the bar is closed, stopped with the program, and its request to drop a lost
// link's files handled on the main thread. The monitor runs on the virtual clock, so the test
// decides when its pauses end.
#include "app/file_manager_bar.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "app/app_test_support.h"
#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "link/monitor_thread.h"
#include "plan/plan_memory.h"
#include "platform/base/messages.h"
#include "platform/ui/ui.h"
#include "platform/ui/ui_test_support.h"
#include "testing/scripted_messagebox.h"
#include "testing/virtual_clock.h"

// A file manager form that counts the requests to empty its list.
class CFileListTestForm : public CDialog {
    DECLARE_DYNCREATE(CFileListTestForm)
public:
    void OnPostedMessage(UINT message, WPARAM, LPARAM) override {
        if (message == CInstrumentFileManagerBar::ResetFileListMessage()) ++m_nResets;
    }
    int m_nResets = 0;
};
IMPLEMENT_DYNCREATE(CFileListTestForm, CDialog)

namespace {

// A tree of instrument files that notes the thread it is deleted on.
class CWatchedTree : public CPlan_Memory {
public:
    explicit CWatchedTree(std::thread::id* deletedOn) : m_pDeletedOn(deletedOn) {}
    ~CWatchedTree() override { *m_pDeletedOn = std::this_thread::get_id(); }

private:
    std::thread::id* m_pDeletedOn;
};

class FileManagerMonitorTest : public testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        PumpPostedMessages();
        m_app = std::make_unique<COrvaneApp>();
        m_app->m_wndFileManagerBar.m_strFormClass = m_formClass;
        m_frame = StartApplication(*m_app);
        ASSERT_NE(m_frame, nullptr);
    }

    void TearDown() override {
        Exit();
        m_app.reset();
    }

    void Exit() {
        if (m_bExited) return;
        if (m_frame != nullptr) {
            m_frame->DestroyWindow();
            m_frame = nullptr;
            m_app->m_pMainWnd = nullptr;
            AfxProcessEvents();
        }
        m_app->ExitInstance();
        m_bExited = true;
    }

    CInstrumentFileManagerBar& Bar() { return m_app->m_wndFileManagerBar; }

    // Takes the clock's requests until the monitor asks for this pause (the count-down it armed
    // asks for its own steps meanwhile).
    void AwaitPause(DWORD milliseconds) {
        for (;;) {
            const long next = m_clock.NextSleep();
            ASSERT_NE(next, -1) << "the monitor never asked for " << milliseconds << " ms";
            if (next == static_cast<long>(milliseconds)) return;
        }
    }

    // Connected with a tree of files, the file manager shown and the monitor watching the link.
    void ShowConnected() {
        m_app->m_bConnected = 1;
        m_app->m_pInstrumentFileTree = new CWatchedTree(&m_treeDeletedOn);
        m_frame->ShowFileManagerBar();
        ASSERT_NE(m_app->m_pMonitorThread, nullptr);
        AwaitPause(CMonitorThread::kConnectedPauseMs);
    }

    // The link drops and the monitor's pause runs out.
    void DropLink() {
        m_app->m_bConnected = 0;
        m_clock.Advance(CMonitorThread::kConnectedPauseMs);
    }

    // The main thread handles its messages until the tree has gone; FALSE when the monitor and
    // the count-down ask for no more time and the tree is still there.
    bool DeliverUntilTreeGone() {
        for (;;) {
            PumpPostedMessages();
            if (m_app->m_pInstrumentFileTree == nullptr) return true;
            if (m_clock.NextSleep() == -1) return false;
        }
    }

    // Takes every request until every thread waits (then nothing more can come without the
    // test), then handles the messages.
    void DeliverWhatCame() {
        while (m_clock.NextSleepOrIdle() >= 0) {
        }
        PumpPostedMessages();
    }

    CString m_formClass = "CFileListTestForm";
    IsolatedUserFolders m_folders;
    CScriptedMessageBox m_boxes;
    CVirtualClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    std::thread::id m_treeDeletedOn;
    std::unique_ptr<COrvaneApp> m_app;
    CMainFrame* m_frame = nullptr;
    bool m_bExited = false;
};

TEST_F(FileManagerMonitorTest, TheFirstShowingStartsTheMonitorAndLaterOnesKeepIt) {
    EXPECT_EQ(m_app->m_pMonitorThread, nullptr);
    EXPECT_FALSE(m_app->IsFileManagerVisible());

    m_frame->ShowFileManagerBar();
    CMonitorThread* monitor = m_app->m_pMonitorThread;
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->GetRunFlag(), 1);
    EXPECT_TRUE(Bar().IsVisible());
    EXPECT_TRUE(m_app->IsFileManagerVisible());

    Bar().OnCloseButton();
    EXPECT_FALSE(m_app->IsFileManagerVisible());
    m_frame->ShowFileManagerBar();
    EXPECT_EQ(m_app->m_pMonitorThread, monitor);
    EXPECT_EQ(monitor->GetRunFlag(), 1);
    EXPECT_TRUE(m_app->IsFileManagerVisible());
}

TEST_F(FileManagerMonitorTest, TheMonitorSeesTheBarHoweverItIsShownOrHidden) {
    m_frame->ShowControlBar(&Bar(), TRUE, FALSE);
    EXPECT_TRUE(m_app->IsFileManagerVisible());
    m_frame->ShowControlBar(&Bar(), FALSE, FALSE);
    EXPECT_FALSE(m_app->IsFileManagerVisible());
    EXPECT_EQ(m_app->m_pMonitorThread, nullptr);
}

TEST_F(FileManagerMonitorTest, LinkLostWhileShownDropsTheTreeOnTheMainThreadAndEmptiesTheForm) {
    auto* form = dynamic_cast<CFileListTestForm*>(Bar().GetForm());
    ASSERT_NE(form, nullptr);
    ShowConnected();

    DropLink();
    ASSERT_TRUE(DeliverUntilTreeGone());
    EXPECT_EQ(m_treeDeletedOn, std::this_thread::get_id());
    EXPECT_EQ(form->m_nResets, 1);

    // Once is enough: the monitor waits for the next connection.
    m_clock.Advance(CMonitorThread::kIdlePauseMs);
    DeliverWhatCame();
    EXPECT_EQ(form->m_nResets, 1);
}

class FileManagerWithoutFormTest : public FileManagerMonitorTest {
protected:
    FileManagerWithoutFormTest() { m_formClass = ""; }
};

TEST_F(FileManagerWithoutFormTest, LinkLostWhileShownStillDropsTheTree) {
    ASSERT_EQ(Bar().GetForm(), nullptr);
    ShowConnected();
    DropLink();
    ASSERT_TRUE(DeliverUntilTreeGone());
    EXPECT_EQ(m_treeDeletedOn, std::this_thread::get_id());
}

TEST_F(FileManagerMonitorTest, ClosingTheBarHoldsTheMonitorUntilTheFileManagerShowsItAgain) {
    ShowConnected();
    // Closed twice (the frame closes the bar again when it goes): one showing still releases.
    Bar().OnCloseButton();
    Bar().CloseBar();
    // Shown by other means than the file manager: the monitor stays held.
    m_frame->ShowControlBar(&Bar(), TRUE, FALSE);
    ASSERT_TRUE(m_app->IsFileManagerVisible());

    DropLink();
    DeliverWhatCame();
    EXPECT_NE(m_app->m_pInstrumentFileTree, nullptr);

    m_frame->ShowFileManagerBar();
    ASSERT_TRUE(DeliverUntilTreeGone());
    EXPECT_EQ(m_treeDeletedOn, std::this_thread::get_id());
}

TEST_F(FileManagerMonitorTest, ExitStopsAndWaitsForAHeldMonitorAndItsCountDown) {
    ShowConnected();
    // The frame goes first and closes the bar, which holds the monitor.
    Exit();
    EXPECT_EQ(m_app->m_pMonitorThread, nullptr);
    EXPECT_EQ(m_app->m_pTimerThread, nullptr);
    EXPECT_EQ(m_app->m_pInstrumentFileTree, nullptr);
    EXPECT_EQ(m_treeDeletedOn, std::this_thread::get_id());
    // Nothing of the monitor is left to deliver.
    EXPECT_EQ(PumpPostedMessages(), 0);
}

}  // namespace
