// Child windows in the main frame as the desktop's MDI has them: Qt's own keys of a child (its
// Close takes Ctrl+W on X11 desktops) must not make a key of the frame's accelerator table
// ambiguous, which would leave the key doing nothing at all; and closing the active child
// activates the one active before it, not the first one opened. Cascade leaves every window
// most of the client area, Tile sets them side by side where they stay, and the Window menu lists
// the open windows.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QString>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/doc_view.h"
#include "platform/ui/frame.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/resources.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/win_app.h"
#include "testing/gui_test_support.h"

// What QtTest uses to hand a key press to the shortcut map, as a desktop's key press reaches it.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace {

enum : UINT { kWriteCommand = 41001, kFrameId = 9600 };

std::vector<std::string>& MdiFrameLog() {
    static std::vector<std::string> log;
    return log;
}

const AccelEntry kAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'W', kWriteCommand},
    // Qt's other key for a child's Close: the table's too, so that nothing closes the child.
    {FVIRTKEY | FCONTROL, VK_F4, kWriteCommand},
};
const AcceleratorResource kAcceleratorTable{kFrameId, kAccelerators, std::size(kAccelerators)};

const MenuEntry kMdiFrameMenu[] = {
    MENU_POPUP("&File"), MENU_ITEM(kWriteCommand, "&Write"), MENU_END,
    MENU_POPUP("&Window"), MENU_ITEM(ID_WINDOW_CASCADE, "&Cascade"), MENU_ITEM(ID_WINDOW_TILE_HORZ, "&Tile"), MENU_END,
};

class KeyDoc : public CDocument {
    DECLARE_DYNCREATE(KeyDoc)
};
IMPLEMENT_DYNCREATE(KeyDoc, CDocument)

class KeyView : public CView {
    DECLARE_DYNCREATE(KeyView)
public:
    void OnDraw(CDC*) override {}
    void OnWrite() { MdiFrameLog().push_back("view"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(KeyView, CView)
BEGIN_MESSAGE_MAP(KeyView, CView)
    ON_COMMAND(kWriteCommand, &KeyView::OnWrite)
END_MESSAGE_MAP()

class KeyChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(KeyChild)
};
IMPLEMENT_DYNCREATE(KeyChild, CMDIChildWnd)

class MdiFrameTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        MdiFrameLog().clear();
        AfxRegisterAccelerators(kAcceleratorTable);
        AfxRegisterMenu(MenuResource{kFrameId, kMdiFrameMenu, std::size(kMdiFrameMenu)});
        m_app = std::make_unique<CWinApp>();
        m_template = new CMultiDocTemplate(kFrameId, RUNTIME_CLASS(KeyDoc), RUNTIME_CLASS(KeyChild),
                                           RUNTIME_CLASS(KeyView));
        m_app->AddDocTemplate(m_template);
        m_main = new CMDIFrameWnd;
        ASSERT_TRUE(m_main->LoadFrame(kFrameId));
        m_app->m_pMainWnd = m_main;
        m_main->ShowWindow(SW_SHOWMAXIMIZED);
    }
    void TearDown() override {
        m_app->CloseAllDocuments(TRUE);
        if (m_app->m_pMainWnd) m_app->m_pMainWnd->DestroyWindow();
        m_app.reset();
        GuiTest::TearDown();
    }
    // A key press as the desktop delivers it to the focus widget: the shortcut map decides.
    bool Press(int key) {
        QWidget* main = AfxGetWidget(m_main);
        QApplication::setActiveWindow(main);
        AfxProcessEvents();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : main;
        return qt_sendShortcutOverrideEvent(target, 0, key, Qt::ControlModifier, QString(), false, 1);
    }

    // Three documents, each in its window, titled "one", "two", "three"; "three" active.
    std::vector<CMDIChildWnd*> OpenThree() {
        std::vector<CMDIChildWnd*> frames;
        for (const char* title : {"one", "two", "three"}) {
            CDocument* doc = m_template->OpenDocumentFile(nullptr);
            if (!doc) return {};
            doc->SetTitle(title);
            AfxProcessEvents();
            frames.push_back(m_main->MDIGetActive());
        }
        return frames;
    }
    // The texts of the Window menu as it opens, a check mark shown as "*" before the text.
    std::vector<std::string> WindowMenu(QMenu** shown = nullptr) {
        QMenu* window = nullptr;
        for (QAction* a : AfxGetWidget(m_main)->findChild<QMenuBar*>()->actions())
            if (a->menu() && a->text() == "&Window") window = a->menu();
        if (!window) return {};
        emit window->aboutToShow();
        if (shown) *shown = window;
        std::vector<std::string> texts;
        for (QAction* a : window->actions())
            texts.push_back(a->isSeparator() ? "-" : (a->isChecked() ? "*" : "") + a->text().toStdString());
        return texts;
    }

    std::unique_ptr<CWinApp> m_app;
    CMultiDocTemplate* m_template = nullptr;
    CMDIFrameWnd* m_main = nullptr;
};

TEST_F(MdiFrameTest, TheTablesKeysReachTheChildsViewAndCloseNothing) {
    CDocument* doc = m_template->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    AfxProcessEvents();
    auto* sub = qobject_cast<QMdiSubWindow*>(AfxGetWidget(m_main->MDIGetActive()));
    ASSERT_NE(sub, nullptr);
    for (int key : {static_cast<int>(Qt::Key_W), static_cast<int>(Qt::Key_F4)}) {
        MdiFrameLog().clear();
        EXPECT_TRUE(Press(key)) << "Ctrl+" << QKeySequence(key).toString().toStdString();
        AfxProcessEvents();
        EXPECT_EQ(MdiFrameLog(), std::vector<std::string>{"view"}) << QKeySequence(key).toString().toStdString();
    }
    EXPECT_TRUE(sub->isVisible());
    EXPECT_EQ(m_main->MDIGetActive()->GetActiveDocument(), doc);
}

// A window opened and closed at once over the active one (as the capture window's maximising
// helper is) hands the activation back to it, with the older window staying behind.
TEST_F(MdiFrameTest, ClosingTheActiveChildActivatesThePreviousOne) {
    CDocument* older = m_template->OpenDocumentFile(nullptr);
    CDocument* newer = m_template->OpenDocumentFile(nullptr);
    ASSERT_NE(older, nullptr);
    ASSERT_NE(newer, nullptr);
    AfxProcessEvents();
    CMDIChildWnd* active = m_main->MDIGetActive();
    ASSERT_NE(active, nullptr);
    ASSERT_EQ(active->GetActiveDocument(), newer);
    auto* extra = dynamic_cast<CMDIChildWnd*>(m_template->CreateNewFrame(newer, nullptr));
    ASSERT_NE(extra, nullptr);
    m_main->MDIMaximize(extra);
    m_main->MDIActivate(extra);
    AfxProcessEvents();
    ASSERT_EQ(m_main->MDIGetActive(), extra);
    m_main->MDIDestroy(extra);
    AfxProcessEvents();
    EXPECT_EQ(m_main->MDIGetActive(), active);
}

TEST_F(MdiFrameTest, CascadeLeavesEveryWindowMostOfTheClientAreaAndTheActiveOneInFront) {
    const std::vector<CMDIChildWnd*> frames = OpenThree();
    ASSERT_EQ(frames.size(), 3u);
    auto* area = qobject_cast<QMdiArea*>(AfxGetClientWidget(m_main));
    ASSERT_NE(area, nullptr);
    m_main->MDIActivate(frames[1]);
    AfxProcessEvents();
    m_main->OnCommand(ID_WINDOW_CASCADE);
    AfxProcessEvents();

    const QRect client = area->viewport()->rect();
    // Behind to front: "one", "three", then the active "two".
    std::vector<QRect> placed;
    for (CMDIChildWnd* frame : {frames[0], frames[2], frames[1]}) {
        auto* sub = qobject_cast<QMdiSubWindow*>(AfxGetWidget(frame));
        ASSERT_NE(sub, nullptr);
        EXPECT_FALSE(sub->isMaximized());
        EXPECT_GE(sub->width(), client.width() * 2 / 3) << sub->windowTitle().toStdString();
        EXPECT_GE(sub->height(), client.height() * 2 / 3) << sub->windowTitle().toStdString();
        EXPECT_TRUE(client.contains(sub->geometry())) << sub->windowTitle().toStdString();
        placed.push_back(sub->geometry());
    }
    EXPECT_EQ(placed[0].topLeft(), client.topLeft());
    EXPECT_GT(placed[1].top(), placed[0].top());
    EXPECT_GT(placed[1].left(), placed[0].left());
    EXPECT_GT(placed[2].top(), placed[1].top());
    EXPECT_EQ(m_main->MDIGetActive(), frames[1]);
    EXPECT_EQ(area->subWindowList(QMdiArea::StackingOrder).back(), AfxGetWidget(frames[1]));
}

// Tile puts the active window top left and the others beside it; a click into another window,
// and the client area changing size as a bar hides, move none of them.
TEST_F(MdiFrameTest, TileSetsTheWindowsSideBySideWhereTheyStayAsTheAreaChangesSize) {
    const std::vector<CMDIChildWnd*> frames = OpenThree();
    ASSERT_EQ(frames.size(), 3u);
    auto* area = qobject_cast<QMdiArea*>(AfxGetClientWidget(m_main));
    ASSERT_NE(area, nullptr);
    const auto sub = [](CMDIChildWnd* frame) { return qobject_cast<QMdiSubWindow*>(AfxGetWidget(frame)); };
    m_main->MDIMaximize(frames[2]);
    m_main->MDIActivate(frames[1]);
    AfxProcessEvents();
    m_main->OnCommand(ID_WINDOW_TILE_HORZ);
    AfxProcessEvents();

    const QRect client = area->viewport()->rect();
    // "two", active, fills the left column; the last active before it, "three", is above "one".
    const QRect two = sub(frames[1])->geometry(), three = sub(frames[2])->geometry(), one = sub(frames[0])->geometry();
    EXPECT_FALSE(sub(frames[2])->isMaximized());
    EXPECT_EQ(two, QRect(client.left(), client.top(), client.width() / 2, client.height()));
    EXPECT_EQ(three, QRect(two.right() + 1, client.top(), client.right() - two.right(), client.height() / 2));
    EXPECT_EQ(one, QRect(three.left(), three.bottom() + 1, three.width(), client.bottom() - three.bottom()));
    EXPECT_EQ(m_main->MDIGetActive(), frames[1]);

    m_main->MDIActivate(frames[0]);
    AfxProcessEvents();
    area->resize(area->width() - 200, area->height() - 50);
    AfxProcessEvents();
    EXPECT_EQ(sub(frames[1])->geometry(), two);
    EXPECT_EQ(sub(frames[2])->geometry(), three);
    EXPECT_EQ(sub(frames[0])->geometry(), one);
}

TEST_F(MdiFrameTest, TheWindowMenuListsTheOpenWindowsAndBringsTheChosenOneToTheFront) {
    const std::vector<CMDIChildWnd*> frames = OpenThree();
    ASSERT_EQ(frames.size(), 3u);
    QMenu* menu = nullptr;
    EXPECT_EQ(WindowMenu(&menu), (std::vector<std::string>{"&Cascade", "&Tile", "-", "&1 one", "&2 two", "*&3 three"}));
    ASSERT_NE(menu, nullptr);
    menu->actions()[3]->trigger();
    AfxProcessEvents();
    EXPECT_EQ(m_main->MDIGetActive(), frames[0]);
    EXPECT_EQ(WindowMenu(), (std::vector<std::string>{"&Cascade", "&Tile", "-", "*&1 one", "&2 two", "&3 three"}));

    frames[1]->GetActiveDocument()->OnCloseDocument();
    AfxProcessEvents();
    EXPECT_EQ(WindowMenu(), (std::vector<std::string>{"&Cascade", "&Tile", "-", "*&1 one", "&2 three"}));
}

// Past nine windows the menu lists the first nine and "More Windows...", whose "Select Window"
// lists them all with the active one selected; OK brings the chosen one to the front, Cancel
// leaves the active one.
TEST_F(MdiFrameTest, TheWindowMenuOffersMoreWindowsPastNine) {
    std::vector<CMDIChildWnd*> frames;
    std::vector<std::string> expected = {"&Cascade", "&Tile", "-"};
    for (int n = 1; n <= 11; ++n) {
        CDocument* doc = m_template->OpenDocumentFile(nullptr);
        ASSERT_NE(doc, nullptr);
        doc->SetTitle(CString(std::to_string(n).c_str()));
        AfxProcessEvents();
        frames.push_back(m_main->MDIGetActive());
        if (n <= 9) expected.push_back("&" + std::to_string(n) + " " + std::to_string(n));
    }
    expected.push_back("&More Windows...");
    QMenu* menu = nullptr;
    EXPECT_EQ(WindowMenu(&menu), expected) << "none of the nine listed is active";
    ASSERT_NE(menu, nullptr);

    struct Case {
        const char* what;
        int choose;  // -1: Cancel
        size_t active;
    } cases[] = {{"the tenth chosen", 9, 9}, {"the first chosen", 0, 0}, {"cancelled", -1, 0}};
    size_t wasActive = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<CString> listed;
        int selected = -2;
        const auto previous = AfxSetModalDialogHook([&](CDialog& d) {
            EXPECT_EQ(d.GetWindowText(), CString("Select Window"));
            auto* list = dynamic_cast<CListBox*>(d.GetDlgItem(100));
            ASSERT_NE(list, nullptr);
            for (int i = 0; i < list->GetCount(); ++i) {
                CString text;
                list->GetText(i, text);
                listed.push_back(text);
            }
            selected = list->GetCurSel();
            if (c.choose < 0) {
                AfxClickDlgButton(&d, IDCANCEL);
                return;
            }
            list->SetCurSel(c.choose);
            AfxClickDlgButton(&d, IDOK);
        });
        WindowMenu(&menu);
        menu->actions().back()->trigger();
        AfxProcessEvents();
        AfxSetModalDialogHook(previous);
        ASSERT_EQ(listed.size(), 11u);
        EXPECT_EQ(listed[10], CString("11"));
        EXPECT_EQ(selected, static_cast<int>(wasActive));
        EXPECT_EQ(m_main->MDIGetActive(), frames[c.active]);
        wasActive = c.active;
    }
}

}  // namespace
