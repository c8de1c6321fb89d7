// Tracked popup menus without the test hook: the real Qt menu opens at the point, and what the
// user does in it (Return on an item, Escape) is what TrackPopupMenu answers. The test acts from
// inside the menu's own event loop, on a zero timer that fires once the menu runs.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QTimer>
#include <functional>
#include <vector>

#include "platform/ui/frame.h"
#include "platform/ui/menu.h"
#include "testing/gui_test_support.h"
#include "testing/hang_guard.h"

namespace {

enum : UINT { ID_FIRST = 2001, ID_SECOND = 2002, ID_GRAYED = 2003, ID_INNER = 2004 };

class CommandLog : public CFrameWnd {
public:
    BOOL OnCommand(UINT id, int code) override {
        if (code == CN_COMMAND) commands.push_back(id);
        return TRUE;
    }
    std::vector<UINT> commands;
};

class PopupMenuTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        // The real menu opens with no hook and the test answers it from inside its loop.
        AfxSetUnansweredModalHook(nullptr);
        ASSERT_TRUE(m_menu.CreatePopupMenu());
        m_menu.AppendMenu(MF_STRING, ID_FIRST, "&First");
        m_menu.AppendMenu(MF_SEPARATOR);
        m_menu.AppendMenu(MF_STRING, ID_SECOND, "&Second\tCtrl+S");
        m_menu.AppendMenu(MF_STRING | MF_GRAYED, ID_GRAYED, "&Grayed");
        m_owner = new CommandLog;
        ASSERT_TRUE(m_owner->LoadFrame(0, WS_OVERLAPPEDWINDOW));
        m_owner->MoveWindow(0, 0, 320, 240);
        m_owner->ShowWindow(SW_SHOW);
        AfxProcessEvents();
    }
    void TearDown() override {
        m_owner->DestroyWindow();
        GuiTest::TearDown();
    }

    // Runs act on the open menu as soon as the menu's loop runs. A menu that never opens lets
    // the tracking return at once; one that stays open past the hang guard is closed, and fails.
    BOOL Track(UINT flags, std::function<void(QMenu&)> act) {
        m_sawMenu = false;
        QTimer::singleShot(0, qApp, [this, act] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) return;
            m_sawMenu = true;
            act(*menu);
            // A failed step leaves no menu waiting for the hang guard.
            if (::testing::Test::HasFatalFailure() && menu->isVisible()) menu->close();
        });
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] {
            ADD_FAILURE() << "the popup menu was still open after the hang guard";
            if (QWidget* popup = QApplication::activePopupWidget()) popup->close();
        });
        guard.start(kHangGuard);
        return m_menu.TrackPopupMenu(flags, 40, 50, m_owner);
    }

    static QAction* ActionOf(QMenu& menu, const char* text) {
        for (QAction* a : menu.actions())
            if (a->text() == QString::fromLatin1(text)) return a;
        return nullptr;
    }
    static void Key(QMenu& menu, Qt::Key key) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&menu, &press);
    }
    static void Choose(QMenu& menu, const char* text) {
        QAction* action = ActionOf(menu, text);
        ASSERT_NE(action, nullptr) << text;
        menu.setActiveAction(action);
        Key(menu, Qt::Key_Return);
    }

    CMenu m_menu;
    CommandLog* m_owner = nullptr;
    bool m_sawMenu = false;
};

TEST_F(PopupMenuTest, ReturnOnAnItemAnswersItsCommandWithReturnCmd) {
    const BOOL chosen = Track(TPM_LEFTALIGN | TPM_RETURNCMD, [](QMenu& menu) {
        // The menu shows the items in order, the separator in its place, the shortcut apart
        // from the text and the grayed item disabled.
        const QList<QAction*> items = menu.actions();
        ASSERT_EQ(items.size(), 4);
        EXPECT_EQ(items[0]->text(), QString("&First"));
        EXPECT_TRUE(items[1]->isSeparator());
        EXPECT_EQ(items[2]->text(), QString("&Second"));
        EXPECT_EQ(items[2]->shortcut(), QKeySequence("Ctrl+S"));
        EXPECT_FALSE(items[3]->isEnabled());
        EXPECT_TRUE(items[0]->isEnabled());
        Choose(menu, "&Second");
    });
    EXPECT_TRUE(m_sawMenu);
    EXPECT_EQ(chosen, static_cast<BOOL>(ID_SECOND));
    EXPECT_TRUE(m_owner->commands.empty());  // answered, not sent
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

TEST_F(PopupMenuTest, ChosenItemGoesToTheOwnerWithoutReturnCmd) {
    EXPECT_TRUE(Track(TPM_LEFTALIGN | TPM_RIGHTBUTTON, [](QMenu& menu) { Choose(menu, "&First"); }));
    EXPECT_TRUE(m_sawMenu);
    EXPECT_EQ(m_owner->commands, std::vector<UINT>{ID_FIRST});
}

TEST_F(PopupMenuTest, EscapeChoosesNothing) {
    for (UINT flags : {TPM_LEFTALIGN | TPM_RETURNCMD, UINT{TPM_LEFTALIGN}}) {
        EXPECT_FALSE(Track(flags, [](QMenu& menu) { Key(menu, Qt::Key_Escape); })) << flags;
        EXPECT_TRUE(m_sawMenu);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    }
    EXPECT_TRUE(m_owner->commands.empty());
}

TEST_F(PopupMenuTest, ItemOfAnInnerPopupIsChosenThroughIt) {
    CMenu* inner = new CMenu;
    ASSERT_TRUE(inner->CreatePopupMenu());
    inner->AppendMenu(MF_STRING, ID_INNER, "&Inner");
    m_menu.AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "&More");
    const BOOL chosen = Track(TPM_RETURNCMD, [](QMenu& menu) {
        QAction* more = ActionOf(menu, "&More");
        ASSERT_NE(more, nullptr);
        ASSERT_NE(more->menu(), nullptr);
        // Opening the inner popup and choosing in it, as the keyboard does.
        menu.setActiveAction(more);
        Key(menu, Qt::Key_Right);
        QMenu* sub = more->menu();
        ASSERT_TRUE(sub->isVisible());
        Choose(*sub, "&Inner");
    });
    EXPECT_TRUE(m_sawMenu);
    EXPECT_EQ(chosen, static_cast<BOOL>(ID_INNER));
}

}  // namespace
