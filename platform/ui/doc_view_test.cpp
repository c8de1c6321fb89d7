/*
 * Tests the document/view layer from command to window: who handles a command, how menus and bars
 * follow, how documents are opened, saved and closed, and how the main loop ends. Most tests run
 * on one fixture that builds an application, two document templates and a maximised main frame,
 * then works through the real windows and the Qt widgets beneath them. The classes on the command
 * route write their names to one shared log, so the first entry after a command tells who took it.
 * Scripted message boxes stand in for the user where a question or an error is expected. Work the
 * layer puts off, such as menu commands, toolbar pictures and deletions, is seen only after
 * AfxProcessEvents, so checks on it come after that call.
 */
#include "platform/ui/doc_view.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "platform/base/string_table.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/win_app.h"
#include "testing/gui_test_support.h"
#include "testing/hang_guard.h"
#include "testing/scripted_messagebox.h"

namespace {

// The document strings of the two templates, as the application registers them.
const StringTableEntry kTemplateStrings[] = {
    {128, "\nKAVLO\nKAVLO\nKAVLO Files (*.mem)\n.mem\nKAVLO.Document\nKAVLO Document"},
    {132, "\nKAVLO Channel Map\nKAVLOChannel\nKAVLO Channel Map Files (*.chn)\n.chn\nKAVLOChannel.Document\n"
          "KAVLO Channel Map Document"},
};
// A namespace-scope object, so the strings are registered before a test body runs. The ids 128 and
// 132 are the ones SetUp hands to the two templates; each string starts with a newline, which
// leaves its first field, the window title, empty.
const CStringTableRegistrar kTemplateStringsRegistrar(kTemplateStrings);

// The one list shared by all the handlers. It outlives each test, so whoever reads it clears it
// first; Route and SetUp do so for the fixture's tests.
std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// The handlers overlap on purpose, so that the winner shows the order of the route: 1 is in the
// view and the document, 2 in view, document and child frame, 3 in document, child and
// application, 4 in child, main frame and application, 5 in main frame and application, 6 and 7 in
// the main frame alone. kNoHandler must stay out of all message maps, because tests expect its
// button and menu item to be disabled.
enum : UINT { kCmd1 = 40001, kCmd2, kCmd3, kCmd4, kCmd5, kCmd6, kCmd7, kPane = 40010, kNoHandler = 40099, kLoadKoj = 32909 };

// ---- classes along the route, each naming itself in the log ----
class RouteDoc : public CDocument {
    // Gives the class the runtime information that RUNTIME_CLASS needs; the templates in SetUp
    // create documents, frames and views from it rather than by a constructor call.
    DECLARE_DYNCREATE(RouteDoc)
public:
    CString m_content;
    // Makes a store fail after the content has gone into the archive, so a save breaks off with
    // output already begun, not before it.
    bool m_failAfterWriting = false;
    int m_deleted = 0;
    // The whole file is one string, stored as a length byte and its characters when short: "NEW"
    // becomes the four bytes 3, N, E, W. WriteArchive produces the same form, so its files load
    // here.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << m_content;
            if (m_failAfterWriting) throw CArchiveException(CArchiveException::genericException);
        } else {
            ar >> m_content;
        }
    }
    void DeleteContents() override { ++m_deleted; }
    void On1() { Log().push_back("doc"); }
    void On2() { Log().push_back("doc"); }
    void On3() { Log().push_back("doc"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RouteDoc, CDocument)
BEGIN_MESSAGE_MAP(RouteDoc, CDocument)
    ON_COMMAND(kCmd1, &RouteDoc::On1)
    ON_COMMAND(kCmd2, &RouteDoc::On2)
    ON_COMMAND(kCmd3, &RouteDoc::On3)
END_MESSAGE_MAP()

class RouteView : public CView {
    DECLARE_DYNCREATE(RouteView)
public:
    // One entry for each OnUpdate call, in order of arrival.
    std::vector<LPARAM> hints;
    int initialUpdates = 0;
    void OnDraw(CDC*) override {}
    // Only counts and does not call the base, whose MFC version calls OnUpdate with hint 0. With
    // that call, hints would start with a 0 and the update test, which expects an empty list and
    // then exactly {7}, would fail.
    void OnInitialUpdate() override { ++initialUpdates; }
    void OnUpdate(CView*, LPARAM hint, CObject*) override { hints.push_back(hint); }
    void On1() { Log().push_back("view"); }
    void On2() { Log().push_back("view"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RouteView, CView)
BEGIN_MESSAGE_MAP(RouteView, CView)
    ON_COMMAND(kCmd1, &RouteView::On1)
    ON_COMMAND(kCmd2, &RouteView::On2)
END_MESSAGE_MAP()

class RouteListView : public CListView {
    DECLARE_DYNCREATE(RouteListView)
};
IMPLEMENT_DYNCREATE(RouteListView, CListView)

class RouteChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(RouteChild)
public:
    void On2() { Log().push_back("child"); }
    void On3() { Log().push_back("child"); }
    void On4() { Log().push_back("child"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(RouteChild, CMDIChildWnd)
BEGIN_MESSAGE_MAP(RouteChild, CMDIChildWnd)
    ON_COMMAND(kCmd2, &RouteChild::On2)
    ON_COMMAND(kCmd3, &RouteChild::On3)
    ON_COMMAND(kCmd4, &RouteChild::On4)
END_MESSAGE_MAP()

// A memory-plan window: a tree-like view on the left 130 pixels wide, a list on the right.
class SplitChild : public CMDIChildWnd {
    DECLARE_DYNCREATE(SplitChild)
public:
    CSplitterWnd m_split;
    // The grid has to exist before its panes are created. Both panes get the same context, which
    // ties both views to the one document, so a document in this window has two views. The left
    // pane takes the view class of the template, the right one is fixed as the list. Returning
    // FALSE makes the creation of the window fail.
    BOOL OnCreateClient(LPCREATESTRUCT, CCreateContext* context) override {
        if (!m_split.CreateStatic(this, 1, 2)) return FALSE;
        if (!m_split.CreateView(0, 0, context->m_pNewViewClass, CSize(130, 50), context)) return FALSE;
        if (!m_split.CreateView(0, 1, RUNTIME_CLASS(RouteListView), CSize(0, 0), context)) return FALSE;
        // The right pane, not the first one created, becomes the active view. The cast holds
        // because the pane was just created as a RouteListView, which is a CView.
        SetActiveView(static_cast<CView*>(m_split.GetPane(0, 1)));
        return TRUE;
    }
};
IMPLEMENT_DYNCREATE(SplitChild, CMDIChildWnd)

const UINT kToolbarButtons[] = {kCmd4, ID_SEPARATOR, kNoHandler};
// Shares the id 9500 with the menu below; the frame is loaded by that id and loads its toolbar by
// it. Pictures are 16 by 15. The separator counts as an item, so the button without a handler has
// index 2, not 1.
const ToolBarResource kToolbar{9500, 16, 15, kToolbarButtons, std::size(kToolbarButtons)};
// A flat list in which each MENU_POPUP runs to its MENU_END. Tests address menus and items by
// position, File 0, Edit 1, Instrument 2, and "Recent File" at position 1 of File, so inserting or
// reordering entries breaks them.
const MenuEntry kMenuEntries[] = {
    MENU_POPUP("&File"),
        MENU_ITEM(kCmd5, "&Five"),
        MENU_ITEM(ID_FILE_MRU_FILE1, "Recent File"),
        MENU_SEPARATOR,
        MENU_ITEM(kNoHandler, "&Nothing"),
    MENU_END,
    MENU_POPUP("&Edit"),
        MENU_ITEM(kCmd1, "&One"),
        MENU_ITEM(kCmd7, "Se&ven"),
    MENU_END,
    MENU_POPUP("&Instrument"),
        MENU_ITEM(kLoadKoj, "Load KOJ Plans"),
        MENU_ITEM(kCmd6, "Si&x"),
    MENU_END,
};
const MenuResource kMenu{9500, kMenuEntries, std::size(kMenuEntries)};

class RouteMainFrame : public CMDIFrameWnd {
public:
    CToolBar m_toolbar;
    CStatusBar m_status;
    CString m_paneText = "CONNECT ";
    // The base class comes first, since the bars are made as children of this window. A -1 from
    // any step makes LoadFrame fail, which stops the fixture at its ASSERT.
    int OnCreate(LPCREATESTRUCT cs) override {
        if (CMDIFrameWnd::OnCreate(cs) == -1) return -1;
        if (!m_toolbar.CreateEx(this) || !m_toolbar.LoadToolBar(9500)) return -1;
        // The first indicator is the stretching message pane, so the text set through kPane
        // appears in pane 1.
        static const UINT indicators[] = {ID_SEPARATOR, kPane};
        if (!m_status.Create(this) || !m_status.SetIndicators(indicators, 2)) return -1;
        return 0;
    }
    void On4() { Log().push_back("main"); }
    void On5() { Log().push_back("main"); }
    void On6() { Log().push_back("main"); }
    // Writes nothing to the log itself, so Route(kCmd7) would give an empty string although the
    // command is handled.
    void On7() { if (m_onSeven) m_onSeven(); }
    // Greys the command although On6 exists. This governs only how the item is shown:
    // Route(kCmd6), which calls OnCommand directly, still reaches On6.
    void OnUpdate6(CCmdUI* ui) { ui->Enable(FALSE); }
    // The body of command 7, set by the test that needs one; while it is empty the command does
    // nothing.
    std::function<void()> m_onSeven;
    // Reads m_paneText anew at each update pass, so a test changes the member and the status bar
    // follows at the next pass, not at once.
    void OnUpdatePane(CCmdUI* ui) { ui->SetText(m_paneText); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RouteMainFrame, CMDIFrameWnd)
    ON_COMMAND(kCmd4, &RouteMainFrame::On4)
    ON_COMMAND(kCmd5, &RouteMainFrame::On5)
    ON_COMMAND(kCmd6, &RouteMainFrame::On6)
    ON_COMMAND(kCmd7, &RouteMainFrame::On7)
    ON_UPDATE_COMMAND_UI(kCmd6, &RouteMainFrame::OnUpdate6)
    ON_UPDATE_COMMAND_UI(kPane, &RouteMainFrame::OnUpdatePane)
END_MESSAGE_MAP()

class RouteApp : public CWinApp {
public:
    // Counts how often File New reached the application's own handler. OnNew does not go on to the
    // base class, so no document is created by it.
    int fileNew = 0;
    void On3() { Log().push_back("app"); }
    void On4() { Log().push_back("app"); }
    void On5() { Log().push_back("app"); }
    void OnNew() { ++fileNew; }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RouteApp, CWinApp)
    ON_COMMAND(kCmd3, &RouteApp::On3)
    ON_COMMAND(kCmd4, &RouteApp::On4)
    ON_COMMAND(kCmd5, &RouteApp::On5)
    ON_COMMAND(ID_FILE_NEW, &RouteApp::OnNew)
END_MESSAGE_MAP()

std::string ReadFile(const std::string& path) {
    // Binary mode keeps the bytes as they are, length bytes and line ends included. A file that
    // cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    // Replaces whatever the file held. The stream is a temporary that is destroyed at the end of
    // this statement, so the bytes are flushed and the file closed before the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

// An application with a main frame and two templates: ".chn" in plain child windows and
// ".mem" in split windows.
class DocViewTest : public GuiTest {
protected:
    // The order matters: the profile path is set before an application exists that could read
    // settings, and toolbar and menu are registered before LoadFrame, which needs both under 9500.
    // The frame becomes the application's main window only once it has loaded.
    void SetUp() override {
        GuiTest::SetUp();
        Log().clear();
        CProfile::SetPath(File("profile.ini").c_str());
        AfxRegisterToolBar(kToolbar);
        AfxRegisterMenu(kMenu);
        m_app = std::make_unique<RouteApp>();
        // The fixture keeps plain pointers to both templates and never deletes them; as in MFC,
        // the application takes them over in AddDocTemplate.
        m_chn = new CMultiDocTemplate(132, RUNTIME_CLASS(RouteDoc), RUNTIME_CLASS(RouteChild), RUNTIME_CLASS(RouteView));
        m_mem = new CMultiDocTemplate(128, RUNTIME_CLASS(RouteDoc), RUNTIME_CLASS(SplitChild), RUNTIME_CLASS(RouteView));
        m_app->AddDocTemplate(m_chn);
        m_app->AddDocTemplate(m_mem);
        m_main = new RouteMainFrame;
        ASSERT_TRUE(m_main->LoadFrame(9500));
        m_app->m_pMainWnd = m_main;
        m_main->ShowWindow(SW_SHOWMAXIMIZED);
    }
    // Goes by the application's m_pMainWnd rather than m_main, because some tests have already
    // destroyed the frame; then m_pMainWnd is null while m_main still holds the old address.
    // Documents are closed first, while their frames and templates still exist.
    void TearDown() override {
        m_app->CloseAllDocuments(TRUE);
        if (m_app->m_pMainWnd) m_app->m_pMainWnd->DestroyWindow();
        m_app.reset();
        CProfile::SetPath(CString());
        GuiTest::TearDown();
    }
    // Sends the command from the main frame, as a menu would, and returns the first name logged,
    // or an empty string when no logging handler ran. The log is cleared first, so an earlier
    // command cannot answer for this one.
    std::string Route(UINT id) {
        Log().clear();
        m_main->OnCommand(id);
        return Log().empty() ? "" : Log().front();
    }
    // Writes a file that RouteDoc can load. The archive buffers its output, so it is closed before
    // the file; the other way round the content would have nowhere to go.
    std::string WriteArchive(const std::string& name, const char* content) {
        std::string path = File(name);
        CFile file(path.c_str(), CFile::modeCreate | CFile::modeWrite);
        CArchive ar(&file, CArchive::store);
        ar << CString(content);
        ar.Close();
        file.Close();
        return path;
    }

    std::unique_ptr<RouteApp> m_app;
    CMultiDocTemplate* m_chn = nullptr;
    CMultiDocTemplate* m_mem = nullptr;
    // Not owned: the frame deletes itself when its window is destroyed, so after that the pointer
    // must not be used until a new frame is assigned.
    RouteMainFrame* m_main = nullptr;
};

class FirstWins : public CCmdTarget {
public:
    void A() { Log().push_back("A"); }
    void B() { Log().push_back("B"); }
    // Logs "A" only if the handler is given the actual command id, 15, and not, say, the start of
    // its range.
    void Range(UINT id) { Log().push_back(id == 15 ? "A" : "?"); }
    // Sets the check mark and leaves the enabled state alone, which lets a test see that an update
    // handler's silence about enabling is respected.
    void Update(CCmdUI* ui) { ui->SetCheck(1); }
    DECLARE_MESSAGE_MAP()
};
// Command 1 stands here twice so that the order within one table decides: A is first, and B must
// not run for it.
BEGIN_MESSAGE_MAP(FirstWins, CCmdTarget)
    ON_COMMAND(1, &FirstWins::A)
    ON_COMMAND(1, &FirstWins::B)
    ON_COMMAND(2, &FirstWins::B)
    ON_COMMAND_RANGE(10, 19, &FirstWins::Range)
END_MESSAGE_MAP()

class DerivedWins : public FirstWins {
public:
    void C() { Log().push_back("C"); }
    DECLARE_MESSAGE_MAP()
};
// This table is searched before the base's. Command 1 therefore runs C, while 2, which has only an
// update entry here, still finds its command handler B in the base table.
BEGIN_MESSAGE_MAP(DerivedWins, FirstWins)
    ON_COMMAND(1, &DerivedWins::C)
    ON_UPDATE_COMMAND_UI(2, &DerivedWins::Update)
END_MESSAGE_MAP()

TEST(CommandRouting, FirstEntryForACommandWins) {
    // Each case is a command and the handler that must run, with "" for none: 1 is overridden, 2
    // inherited, 15 inside the range 10 to 19, and 20 just past its end.
    struct Case {
        UINT id;
        const char* ran;
    } cases[] = {{1, "C"}, {2, "B"}, {15, "A"}, {20, ""}};
    DerivedWins target;
    for (const Case& c : cases) {
        Log().clear();
        BOOL handled = target.OnCmdMsg(c.id, CN_COMMAND, nullptr, nullptr);
        EXPECT_EQ(handled, *c.ran != 0) << c.id;
        EXPECT_EQ(Log().empty() ? "" : Log().front(), c.ran) << c.id;
        // Finding a handler ends the search; two entries would mean that a later match ran as
        // well.
        EXPECT_LE(Log().size(), 1u);
    }
    // The same command on a base object runs A, so the derived table affects only derived objects.
    FirstWins base;
    Log().clear();
    base.OnCmdMsg(1, CN_COMMAND, nullptr, nullptr);
    EXPECT_EQ(Log(), (std::vector<std::string>{"A"}));
}

// DoUpdate returns whether an update handler was found, not whether the command is enabled. Its
// second argument asks for commands without a command handler to be disabled.
TEST(CommandRouting, UpdateHandlersDecideAndCommandsWithoutHandlersAreDisabled) {
    DerivedWins target;
    CCmdUI withUpdate;
    withUpdate.m_nID = 2;
    EXPECT_TRUE(withUpdate.DoUpdate(&target, TRUE));
    EXPECT_EQ(withUpdate.m_nCheck, 1);
    EXPECT_FALSE(withUpdate.m_bEnableChanged);
    CCmdUI commandOnly;
    commandOnly.m_nID = 1;
    // No update handler exists for 1, hence FALSE, but its command handler is enough to keep it
    // enabled.
    EXPECT_FALSE(commandOnly.DoUpdate(&target, TRUE));
    EXPECT_TRUE(commandOnly.m_bEnabled);
    CCmdUI nothing;
    nothing.m_nID = 99;
    EXPECT_FALSE(nothing.DoUpdate(&target, TRUE));
    EXPECT_FALSE(nothing.m_bEnabled);
    CCmdUI nothingKept;
    nothingKept.m_nID = 99;
    // With FALSE the missing handler is not acted on, so the enabled state is not even touched.
    nothingKept.DoUpdate(&target, FALSE);
    EXPECT_FALSE(nothingKept.m_bEnableChanged);
    EXPECT_TRUE(Log().empty() || Log().back() != "B");  // probing never runs a handler
}

TEST_F(DocViewTest, CommandsGoViewDocumentFrameApplicationInOrder) {
    // Without a document window: the main frame, then the application.
    EXPECT_EQ(Route(kCmd3), "app");
    EXPECT_EQ(Route(kCmd5), "main");
    // Only the view and the document handle kCmd1, and without a document window neither is on the
    // route.
    EXPECT_EQ(Route(kCmd1), "");
    // A null path makes a new, empty document with its window instead of loading a file.
    ASSERT_NE(m_chn->OpenDocumentFile(nullptr), nullptr);
    ASSERT_NE(m_main->MDIGetActive(), nullptr);
    struct Case {
        UINT id;
        const char* first;
    } cases[] = {
        {kCmd1, "view"},   // view before document
        {kCmd2, "view"},   // view before document and child frame
        {kCmd3, "doc"},    // document before child frame and application
        {kCmd4, "child"},  // child frame before application and main frame
        {kCmd5, "app"},    // the child frame's route ends at the application, before the main frame
        {kCmd6, "main"},
    };
    for (const Case& c : cases) EXPECT_EQ(Route(c.id), c.first) << c.id;
}

TEST_F(DocViewTest, BarsAndMenusFollowTheUpdateHandlers) {
    // No main loop runs in this test, so the idle-time update is called by hand; without it the
    // buttons and the pane would not have asked their handlers yet.
    m_main->OnIdleUpdateCmdUI();
    CToolBar& tb = m_main->m_toolbar;
    ASSERT_EQ(tb.GetCount(), 3);
    EXPECT_TRUE(tb.IsButtonEnabled(0));   // kCmd4 has handlers
    EXPECT_FALSE(tb.IsButtonEnabled(2));  // no handler anywhere
    EXPECT_EQ(m_main->m_status.GetPaneText(1), "CONNECT ");
    m_main->m_paneText = "DISCONNECT";
    m_main->OnIdleUpdateCmdUI();
    EXPECT_EQ(m_main->m_status.GetPaneText(1), "DISCONNECT");

    CMenu* instrument = m_main->GetMenu()->GetSubMenu(2);
    ASSERT_NE(instrument, nullptr);
    EXPECT_TRUE(instrument->RemoveMenu(kLoadKoj, MF_BYCOMMAND));
    // The second removal starts from the bar itself and must find nothing: the item was really
    // taken out of the menu the bar holds, not out of a copy.
    EXPECT_FALSE(m_main->GetMenu()->RemoveMenu(kLoadKoj, MF_BYCOMMAND));
    m_main->DrawMenuBar();
    // Runs the update handlers for this popup, so OnUpdate6 greys the item; its command handler
    // alone would have left it enabled.
    m_main->UpdateMenuCmdUI(instrument);
    EXPECT_EQ(instrument->GetMenuState(kCmd6, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
    // The menu bar shows the same.
    auto* mw = qobject_cast<QMainWindow*>(AfxGetWidget(m_main));
    QList<QAction*> bar = mw->menuBar()->actions();
    ASSERT_EQ(bar.size(), 3);
    EXPECT_EQ(bar[2]->text(), "&Instrument");
    QMenu* popup = bar[2]->menu();
    // Emitted by hand in place of opening the menu, since this signal is what brings the items up
    // to date before they show.
    emit popup->aboutToShow();
    // Of the two Instrument entries only kCmd6 is left after the removal.
    ASSERT_EQ(popup->actions().size(), 1);
    EXPECT_EQ(popup->actions()[0]->text(), "Si&x");
    EXPECT_FALSE(popup->actions()[0]->isEnabled());
    // Triggering a menu item routes its command.
    Log().clear();
    QMenu* file = bar[0]->menu();
    emit file->aboutToShow();
    file->actions()[0]->trigger();
    // A triggered item does not run its command on the spot, so the log is filled only after
    // events are processed. No document is open, so the main frame comes before the application.
    AfxProcessEvents();
    EXPECT_EQ(Log(), (std::vector<std::string>{"main"}));
    EXPECT_FALSE(file->actions().back()->isEnabled());  // "&Nothing" has no handler
    EXPECT_FALSE(AfxSaveWindowPicture(m_main, "ui_mdi_frame.png").IsEmpty());
}

// The window goes up with its buttons and their commands; the pictures, which take a look through
// the icon themes, come on the event loop's first turn, in place: no button changes its size.
// Loaded again before that turn, the bar's buttons of the second load get theirs.
TEST_F(DocViewTest, ToolbarPicturesComeOnTheFirstTurnOfTheEventLoopWithoutResizingTheButtons) {
    CToolBar& toolbar = m_main->m_toolbar;
    auto* bar = qobject_cast<QToolBar*>(AfxGetWidget(&toolbar));
    ASSERT_NE(bar, nullptr);
    // The first pass looks at the buttons SetUp loaded, the second at those of a fresh load. Up to
    // the first AfxProcessEvents no event may be processed, or the "pending" state would already
    // be gone.
    for (int load = 0; load < 2; ++load) {
        if (load == 1) {
            ASSERT_TRUE(toolbar.LoadToolBar(9500));
        }
        std::vector<QAction*> buttons;
        // Runs parallel to buttons: sizes[i] is the size of buttons[i] before its picture came,
        // and is compared with the size afterwards.
        std::vector<QSize> sizes;
        for (QAction* action : bar->actions()) {
            if (action->isSeparator()) continue;
            buttons.push_back(action);
            EXPECT_EQ(action->property("kavloPicture").toString().toStdString(), "pending") << load;
            ASSERT_NE(bar->widgetForAction(action), nullptr);
            sizes.push_back(bar->widgetForAction(action)->sizeHint());
        }
        // Two buttons, although the toolbar counts three items, because the loop leaves the
        // separator out.
        ASSERT_EQ(buttons.size(), 2u);
        EXPECT_EQ(toolbar.GetItemID(0), kCmd4);

        AfxProcessEvents();
        for (size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->property("kavloPicture").toString().toStdString(), "drawn") << load << " " << i;
            EXPECT_EQ(buttons[i]->icon().pixmap(QSize(16, 15)).size(), QSize(16, 15));
            EXPECT_EQ(bar->widgetForAction(buttons[i])->sizeHint(), sizes[i]) << load << " " << i;
        }
    }
}

TEST_F(DocViewTest, AnOpenMenuStaysOpenThroughIdleTime) {
    auto* mw = qobject_cast<QMainWindow*>(AfxGetWidget(m_main));
    QMenu* instrument = mw->menuBar()->actions()[2]->menu();
    ASSERT_NE(instrument, nullptr);
    // A QPointer turns null when its object is deleted, so a menu bar rebuilt behind the open menu
    // shows as a null pointer instead of a crash.
    QPointer<QMenu> open(instrument);
    instrument->popup(QPoint(0, 0));
    ASSERT_TRUE(instrument->isVisible());
    const QList<QAction*> items = instrument->actions();
    ASSERT_FALSE(items.isEmpty());
    // The program idles four times a second; two seconds of it, with everything pending run. The
    // update handlers change states meanwhile, as a link going up or down would.
    for (int tick = 0; tick < 8; ++tick) {
        // Ticks run from 0 to 7, so the last one is odd and leaves "CONNECT ", the text expected
        // of the pane below.
        m_main->m_paneText = tick % 2 ? "CONNECT " : "DISCONNECT";
        m_app->OnIdle(0);
        AfxProcessEvents();
    }
    ASSERT_FALSE(open.isNull());
    EXPECT_TRUE(open->isVisible());
    // Compares the action pointers, not their texts: items deleted and made again with the same
    // wording would fail here.
    EXPECT_EQ(open->actions(), items);
    EXPECT_EQ(mw->menuBar()->actions()[2]->menu(), instrument);
    EXPECT_EQ(m_main->m_status.GetPaneText(1), "CONNECT ");  // the bars did follow
    // Redrawing the same menu bar keeps it too.
    m_main->DrawMenuBar();
    AfxProcessEvents();
    ASSERT_FALSE(open.isNull());
    EXPECT_TRUE(open->isVisible());
    open->hide();
}

TEST_F(DocViewTest, MenuBarIsRebuiltWhenItsMenusChange) {
    auto* mw = qobject_cast<QMainWindow*>(AfxGetWidget(m_main));
    QPointer<QMenu> file(mw->menuBar()->actions()[0]->menu());
    CMenu* bar = m_main->GetMenu();
    auto* popup = new CMenu;
    popup->CreatePopupMenu();
    popup->AppendMenu(MF_STRING, kCmd5, "&Five");
    // With MF_POPUP the id argument carries the popup itself, here as a CMenu pointer, so it is
    // cast instead of being given a command number.
    ASSERT_TRUE(bar->AppendMenu(MF_POPUP, reinterpret_cast<UINT_PTR>(popup), "&Window"));
    m_app->OnIdle(0);
    AfxProcessEvents();
    EXPECT_EQ(mw->menuBar()->actions().size(), 3);  // idle time never rebuilds the bar
    // A changed menu reaches the Qt menu bar only through this call, so code that edits the menu
    // has to make it.
    m_main->DrawMenuBar();
    AfxProcessEvents();
    ASSERT_EQ(mw->menuBar()->actions().size(), 4);
    EXPECT_EQ(mw->menuBar()->actions()[3]->text(), "&Window");
    EXPECT_TRUE(file.isNull());  // the old popups went with the old bar
}

// Every way the main loop can end returns from Run: the Exit command, the main window's close
// box, and Qt's own quit; the main window is gone and ExitInstance has run.
TEST_F(DocViewTest, TheMainLoopEndsWhileTheMainWindowIsShown) {
    struct Case {
        const char* how;
        std::function<void(CFrameWnd*)> end;
    } cases[] = {
        {"Exit", [](CFrameWnd* frame) { frame->OnCommand(ID_APP_EXIT); }},
        {"close box", [](CFrameWnd* frame) { AfxGetWidget(frame)->close(); }},
        {"quit", [](CFrameWnd*) { QCoreApplication::quit(); }},
    };
    // Creates the recent file list with four places; the cases below add to it and check that Run
    // saves it on its way out.
    m_app->LoadStdProfileSettings(4);
    for (const Case& c : cases) {
        // The case before has destroyed the frame and cleared m_pMainWnd, so from the second case
        // on a new frame is made for the same application.
        if (!m_app->m_pMainWnd) {
            m_main = new RouteMainFrame;
            ASSERT_TRUE(m_main->LoadFrame(9500));
            m_app->m_pMainWnd = m_main;
        }
        m_main->ShowWindow(SW_SHOWMAXIMIZED);
        m_app->AddToRecentFileList("/d/kept.chn");
        bool hung = false;
        // Queued with no delay so that the request comes from inside the loop Run starts. Made
        // before Run, QCoreApplication::quit would have no effect, as no loop would be running.
        QTimer::singleShot(0, [&c, this] { c.end(m_main); });
        // A loop that ignores the request would run for ever: the guard ends it and says so.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [&hung] {
            hung = true;
            QCoreApplication::exit(1);
        });
        guard.start(kHangGuard);
        EXPECT_EQ(m_app->Run(), 0) << c.how;
        EXPECT_FALSE(hung) << c.how;
        EXPECT_EQ(m_app->m_pMainWnd, nullptr) << c.how;
        AfxProcessEvents();
        // ExitInstance saved the settings.
        EXPECT_STREQ(CProfile::Instance().GetProfileString("Recent File List", "File1", ""), "/d/kept.chn") << c.how;
        // A null value removes the entry, so the next case cannot pass on what this one saved.
        CProfile::Instance().WriteProfileString("Recent File List", "File1", nullptr);
    }
}

TEST_F(DocViewTest, RecentFileListKeepsTheFourNewestInTheProfile) {
    m_app->LoadStdProfileSettings(4);
    CRecentFileList* list = m_app->GetRecentFileList();
    ASSERT_NE(list, nullptr);
    // The list holds the newest first and drops the oldest: after five files it is 5, 4, 3, 2.
    // Adding 3 again moves it to the front instead of listing it twice, which gives 3, 5, 4, 2.
    for (const char* p : {"/d/1.chn", "/d/2.chn", "/d/3.chn", "/d/4.chn", "/d/5.chn"}) m_app->AddToRecentFileList(p);
    m_app->AddToRecentFileList("/d/3.chn");
    ASSERT_EQ(list->GetCount(), 4);
    std::vector<CString> files;
    for (int i = 0; i < list->GetCount(); ++i) files.push_back((*list)[i]);
    EXPECT_EQ(files, (std::vector<CString>{"/d/3.chn", "/d/5.chn", "/d/4.chn", "/d/2.chn"}));
    m_app->SaveStdProfileSettings();
    EXPECT_EQ(CProfile::Instance().GetProfileString("Recent File List", "File1"), "/d/3.chn");
    EXPECT_EQ(CProfile::Instance().GetProfileString("Recent File List", "File4"), "/d/2.chn");
    // File5 was never written, so the default comes back.
    EXPECT_EQ(CProfile::Instance().GetProfileString("Recent File List", "File5", "none"), "none");
    // A second list with the same section and entry format reads back what the first one saved,
    // independent of the application's copy in memory.
    CRecentFileList again(ID_FILE_MRU_FILE1, "Recent File List", "File%d", 4);
    again.ReadList();
    ASSERT_EQ(again.GetCount(), 4);
    EXPECT_EQ(again[0], "/d/3.chn");
    EXPECT_EQ(again[3], "/d/2.chn");
    // The File menu lists them in place of its placeholder.
    CMenu* file = m_main->GetMenu()->GetSubMenu(0);
    // Replaces the placeholder at position 1 with one item per file, at positions 1 to 4, which
    // pushes the separator from 2 to 5.
    m_main->UpdateMenuCmdUI(file);
    CString text;
    EXPECT_EQ(file->GetMenuItemID(1), static_cast<UINT>(ID_FILE_MRU_FILE1));
    file->GetMenuString(1, text, MF_BYPOSITION);
    EXPECT_EQ(text, "&1 3.chn");
    EXPECT_EQ(file->GetMenuItemID(4), static_cast<UINT>(ID_FILE_MRU_FILE4));
    EXPECT_EQ(file->GetMenuItemID(5), 0u);  // the separator follows
}

TEST_F(DocViewTest, RecentFileThatCannotBeOpenedLeavesTheList) {
    CScriptedMessageBox boxes;
    m_app->LoadStdProfileSettings(4);
    std::string good = WriteArchive("good.chn", "ABC");
    m_app->AddToRecentFileList(File("gone.chn").c_str());
    m_app->AddToRecentFileList(good.c_str());
    // The newest file is first, so good.chn is entry 1 and gone.chn entry 2. TRUE means the
    // command was dealt with, not that a file was opened.
    EXPECT_TRUE(m_app->OnOpenRecentFile(ID_FILE_MRU_FILE2));
    EXPECT_EQ(m_app->GetRecentFileList()->GetCount(), 1);
    EXPECT_TRUE(m_app->OnOpenRecentFile(ID_FILE_MRU_FILE1));
    // One message, for the missing file; opening the good one must add none.
    EXPECT_EQ(boxes.Texts().size(), 1u);
}

TEST_F(DocViewTest, FailedSaveKeepsTheOldFileAndTheDocumentModified) {
    CScriptedMessageBox boxes;
    std::string path = File("plan.chn");
    WriteFile(path, "OLD CONTENTS");
    RouteDoc doc;
    doc.SetPathName(path.c_str(), FALSE);
    doc.m_content = "NEW";
    doc.m_failAfterWriting = true;
    doc.SetModifiedFlag();
    // The document writes its content and then throws. The save must report failure by one message
    // and its result, and leave the old bytes, the modified flag and the folder as they were.
    EXPECT_FALSE(doc.DoFileSave());
    EXPECT_EQ(ReadFile(path), "OLD CONTENTS");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(boxes.Texts().size(), 1u);
    for (const auto& entry : std::filesystem::directory_iterator(m_folder))  // no temporary left behind
        EXPECT_TRUE(entry.path().filename() == "plan.chn" || entry.path().filename() == "profile.ini") << entry.path();
    doc.m_failAfterWriting = false;
    EXPECT_TRUE(doc.DoFileSave());
    // The explicit length 4 covers the length byte and three letters. The escape ends after 03
    // because N is not a hexadecimal digit; a content starting with A to F would be drawn into it.
    EXPECT_EQ(ReadFile(path), std::string("\x03NEW", 4));
    EXPECT_FALSE(doc.IsModified());
}

// A record that finds its part of the file cut short may not know the file's name (it reads
// through the archive it was given), and one that refuses what its part holds says only that
// something failed: the message names the file all the same, and says what is wrong with it.
TEST_F(DocViewTest, ACutOrDamagedFileIsNamedWithItsFaultWhateverPartFoundIt) {
    class RefusingRecordDoc : public CDocument {
    public:
        explicit RefusingRecordDoc(int cause) : m_cause(cause) {}
        void Serialize(CArchive& ar) override {
            // Throws before reading a byte, so the message depends only on the cause and the path
            // given to OnOpenDocument. The exception itself carries no file name.
            if (ar.IsLoading()) throw CArchiveException(m_cause);
        }
        int m_cause;
    };
    const std::string path = File("logger.chn");
    // The content is never looked at, but the file has to exist and hold something, so that the
    // fault comes from Serialize and not from a missing or empty file.
    WriteFile(path, std::string(12, '\0'));
    const struct {
        const char* name;
        int cause;
        CString said;
    } cases[] = {
        {"Cut", CArchiveException::endOfFile, CString("Unexpected end of file while reading ") + path.c_str() + "."},
        {"Damaged", CArchiveException::genericException,
         CString("The file ") + path.c_str() + " is damaged: KAVLO cannot read what it holds."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CScriptedMessageBox boxes;
        RefusingRecordDoc doc(c.cause);
        // The document lives on the stack, so it must not be deleted by the code that closes
        // documents.
        doc.m_bAutoDelete = FALSE;
        EXPECT_FALSE(doc.OnOpenDocument(path.c_str()));
        EXPECT_EQ(boxes.Texts(), std::vector<CString>{c.said});
    }
}

TEST_F(DocViewTest, SaveModifiedAsksAndFollowsTheAnswer) {
    // The result says whether closing may go on, which is not the same as saved: No gives TRUE and
    // leaves the file alone, Cancel gives FALSE.
    struct Case {
        int answer;
        BOOL result;
        bool saved;
    } cases[] = {{IDYES, TRUE, true}, {IDNO, TRUE, false}, {IDCANCEL, FALSE, false}};
    for (const Case& c : cases) {
        std::string path = File("plan.chn");
        WriteFile(path, "OLD");
        CScriptedMessageBox boxes;
        boxes.Answer(c.answer);
        RouteDoc doc;
        doc.SetPathName(path.c_str(), FALSE);
        doc.m_content = "NEW";
        doc.SetModifiedFlag();
        EXPECT_EQ(doc.SaveModified(), c.result) << c.answer;
        EXPECT_EQ(ReadFile(path) != "OLD", c.saved) << c.answer;
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].text, "Save changes to plan.chn?");
        // The mask leaves only the set of buttons, so the icon may change without breaking the
        // check.
        EXPECT_EQ(boxes.Boxes()[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
    }
    // A document without changes must go through without asking.
    RouteDoc clean;
    CScriptedMessageBox none;
    EXPECT_TRUE(clean.SaveModified());
    EXPECT_TRUE(none.Boxes().empty());
}

TEST_F(DocViewTest, DocumentStringsHaveSevenFields) {
    struct Case {
        CDocTemplate::DocStringIndex index;
        const char* text;
    } cases[] = {
        {CDocTemplate::windowTitle, ""},
        {CDocTemplate::docName, "KAVLO Channel Map"},
        {CDocTemplate::fileNewName, "KAVLOChannel"},
        {CDocTemplate::filterName, "KAVLO Channel Map Files (*.chn)"},
        {CDocTemplate::filterExt, ".chn"},
        {CDocTemplate::regFileTypeId, "KAVLOChannel.Document"},
        {CDocTemplate::regFileTypeName, "KAVLO Channel Map Document"},
    };
    for (const Case& c : cases) {
        CString text;
        // GetDocString returns FALSE for an empty field as well, so the window title, empty in
        // this string, is the one case expected to fail.
        EXPECT_EQ(m_chn->GetDocString(text, c.index), *c.text != 0);
        EXPECT_EQ(text, c.text);
    }
}

TEST_F(DocViewTest, OpeningAFileFindsItsTemplateAndOpensItOnce) {
    CScriptedMessageBox boxes;
    std::string chn = WriteArchive("a.chn", "ABC");
    // The upper-case extension must still find the ".mem" template.
    std::string mem = WriteArchive("b.MEM", "XYZ");
    auto* doc = dynamic_cast<RouteDoc*>(m_app->OpenDocumentFile(chn.c_str()));
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(doc->GetDocTemplate(), m_chn);
    EXPECT_EQ(doc->m_content, "ABC");
    EXPECT_EQ(doc->GetTitle(), "a.chn");
    EXPECT_FALSE(doc->IsModified());
    // Opening the same path again gives the document already open and adds no second window.
    EXPECT_EQ(m_app->OpenDocumentFile(chn.c_str()), doc);
    EXPECT_EQ(m_main->GetChildFrames().size(), 1u);
    CDocument* memDoc = m_app->OpenDocumentFile(mem.c_str());
    ASSERT_NE(memDoc, nullptr);
    EXPECT_EQ(memDoc->GetDocTemplate(), m_mem);
    EXPECT_TRUE(boxes.Texts().empty());
    // A file that is not there, or not readable as its kind, opens no window.
    EXPECT_EQ(m_app->OpenDocumentFile(File("missing.chn").c_str()), nullptr);
    // An empty file has not even the length byte of the string, so loading fails at the first
    // read.
    WriteFile(File("short.chn"), "");
    EXPECT_EQ(m_app->OpenDocumentFile(File("short.chn").c_str()), nullptr);
    // One message each for the missing and the empty file. The window count stays at the two from
    // before.
    EXPECT_EQ(boxes.Texts().size(), 2u);
    AfxProcessEvents();
    EXPECT_EQ(m_main->GetChildFrames().size(), 2u);
    // Dropped files open the same way.
    std::string dropped = WriteArchive("c.chn", "DROP");
    CStringArray paths;
    paths.Add(dropped.c_str());
    m_main->OnDropFiles(paths);
    EXPECT_EQ(m_main->GetChildFrames().size(), 3u);
}

TEST_F(DocViewTest, ViewsHearUpdatesExceptTheSenderAndCloseWithTheirDocument) {
    CDocument* doc = m_chn->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    // An untitled document is named by the template's document name and a running number.
    EXPECT_EQ(doc->GetTitle(), "KAVLO Channel Map1");
    CFrameWnd* second = m_chn->CreateNewFrame(doc, nullptr);
    ASSERT_NE(second, nullptr);
    // CreateNewFrame only builds the window; this call sends its view the initial update.
    m_chn->InitialUpdateFrame(second, doc);
    ASSERT_EQ(doc->Views().size(), 2u);
    auto* first = static_cast<RouteView*>(doc->Views()[0]);
    auto* other = static_cast<RouteView*>(doc->Views()[1]);
    EXPECT_EQ(first->initialUpdates, 1);
    // The first view is named as the sender and is passed over, so only the other one gets hint 7.
    doc->UpdateAllViews(first, 7);
    EXPECT_TRUE(first->hints.empty());
    EXPECT_EQ(other->hints, (std::vector<LPARAM>{7}));
    // Closing one of two windows keeps the document; closing the last closes it.
    second->OnClose();
    AfxProcessEvents();
    ASSERT_EQ(doc->Views().size(), 1u);
    EXPECT_NE(m_chn->GetFirstDocPosition(), nullptr);
    // This closes the last window and with it the document, so afterwards doc and first are gone
    // and only the template and the main frame are asked.
    static_cast<CFrameWnd*>(first->m_pFrame)->OnClose();
    AfxProcessEvents();
    EXPECT_EQ(m_chn->GetFirstDocPosition(), nullptr);
    EXPECT_TRUE(m_main->GetChildFrames().empty());
}

TEST_F(DocViewTest, DestroyingTheMainFrameTakesItsDocumentWindowsAlong) {
    ASSERT_NE(m_chn->OpenDocumentFile(nullptr), nullptr);
    ASSERT_NE(m_mem->OpenDocumentFile(nullptr), nullptr);
    // Deletes the frame object too, so m_main is not used after this line.
    EXPECT_TRUE(m_main->DestroyWindow());
    EXPECT_EQ(m_app->m_pMainWnd, nullptr);
    // The windows deleted their objects and the documents closed with their last view.
    EXPECT_EQ(m_chn->GetFirstDocPosition(), nullptr);
    EXPECT_EQ(m_mem->GetFirstDocPosition(), nullptr);
}

// However a maximised window goes (its document closed, the window closed, or destroyed by the
// frame), the window that comes forward takes the maximised state, as the MDI client keeps it.
TEST_F(DocViewTest, TheWindowBehindAClosedMaximisedOneShowsMaximised) {
    enum class How { closeDocument, closeWindow, mdiDestroy };
    for (How how : {How::closeDocument, How::closeWindow, How::mdiDestroy}) {
        SCOPED_TRACE(static_cast<int>(how));
        CDocument* behind = m_mem->OpenDocumentFile(nullptr);
        ASSERT_NE(behind, nullptr);
        auto* behindFrame = static_cast<CMDIChildWnd*>(behind->Views()[0]->m_pFrame);
        // Done before the second document opens, because its window takes over the maximised
        // state; the ASSERT below makes sure of that before anything is closed.
        behindFrame->MDIMaximize();
        CDocument* front = m_chn->OpenDocumentFile(nullptr);
        ASSERT_NE(front, nullptr);
        CFrameWnd* frontFrame = front->Views()[0]->m_pFrame;
        AfxProcessEvents();
        ASSERT_TRUE(frontFrame->IsZoomed());
        switch (how) {
        case How::closeDocument: front->OnCloseDocument(); break;
        case How::closeWindow: frontFrame->OnClose(); break;
        case How::mdiDestroy: m_main->MDIDestroy(frontFrame); break;
        }
        AfxProcessEvents();
        BOOL maximised = FALSE;
        EXPECT_EQ(m_main->MDIGetActive(&maximised), behindFrame);
        EXPECT_TRUE(maximised);
        EXPECT_TRUE(behindFrame->IsZoomed());
        EXPECT_FALSE(AfxGetWidget(behindFrame)->isMinimized());
        // Leaves no window open, so each way of closing starts from the same state.
        behind->OnCloseDocument();
        AfxProcessEvents();
    }
}

TEST_F(DocViewTest, ModifiedDocumentAsksBeforeItsLastWindowCloses) {
    CScriptedMessageBox boxes;
    boxes.Answer(IDCANCEL);
    CDocument* doc = m_chn->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    doc->SetModifiedFlag();
    CFrameWnd* frame = doc->Views()[0]->m_pFrame;
    // Cancelling leaves the frame and its document alive, which is why the same pointer can be
    // closed once more below.
    frame->OnClose();
    EXPECT_NE(m_chn->GetFirstDocPosition(), nullptr);  // cancelled: still open
    boxes.Answer(IDNO);
    frame->OnClose();
    EXPECT_EQ(m_chn->GetFirstDocPosition(), nullptr);
    // One question per attempt: the answer to the first is not remembered for the second.
    EXPECT_EQ(boxes.Texts().size(), 2u);
}

TEST_F(DocViewTest, SplitWindowHasTheTreeBesideTheActiveList) {
    CDocument* doc = m_mem->OpenDocumentFile(nullptr);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(doc->Views().size(), 2u);
    auto* child = dynamic_cast<SplitChild*>(doc->Views()[0]->m_pFrame);
    ASSERT_NE(child, nullptr);
    child->MDIMaximize();
    AfxProcessEvents();
    CWnd* left = child->m_split.GetPane(0, 0);
    CWnd* right = child->m_split.GetPane(0, 1);
    EXPECT_NE(dynamic_cast<RouteView*>(left), nullptr);
    EXPECT_NE(dynamic_cast<RouteListView*>(right), nullptr);
    EXPECT_EQ(child->GetActiveView(), right);
    // Brings the layout up to date before the column width is read; 130 is the width SplitChild
    // asks for on the left, and the list gets the rest.
    child->m_split.RecalcLayout();
    int current = 0, minimum = 0;
    child->m_split.GetColumnInfo(0, current, minimum);
    EXPECT_EQ(current, 130);
    CRect rect;
    right->GetClientRect(&rect);
    EXPECT_GT(rect.Width(), 130);
    // The list view is a report list of its own.
    CListCtrl& list = static_cast<RouteListView*>(right)->GetListCtrl();
    list.InsertColumn(0, "Name");
    // InsertItem returns the index of the new row, so 0 means success.
    EXPECT_EQ(list.InsertItem(0, "Memory 1"), 0);
    EXPECT_EQ(list.GetItemCount(), 1);
}

TEST_F(DocViewTest, CommandLineNamesAFileOrAskToPrintIt) {
    // Covers no argument, a bare file, and the print switch with either prefix and in either case.
    // The last case starts with a slash too, but it is an absolute path and must not be taken for
    // a switch.
    struct Case {
        std::vector<const char*> args;
        CCommandLineInfo::Shell shell;
        const char* file;
    } cases[] = {
        {{}, CCommandLineInfo::FileNew, ""},
        {{"plan.chn"}, CCommandLineInfo::FileOpen, "plan.chn"},
        {{"/p", "plan.chn"}, CCommandLineInfo::FilePrint, "plan.chn"},
        {{"-p", "plan.chn"}, CCommandLineInfo::FilePrint, "plan.chn"},
        {{"/P", "plan.chn"}, CCommandLineInfo::FilePrint, "plan.chn"},
        {{"/home/tech/plan.chn"}, CCommandLineInfo::FileOpen, "/home/tech/plan.chn"},
    };
    for (const Case& c : cases) {
        // The first argument is the program's name, which the parser has to skip.
        std::vector<const char*> argv{"kavlo"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        m_app->SetCommandLine(static_cast<int>(argv.size()), argv.data());
        CCommandLineInfo info;
        m_app->ParseCommandLine(info);
        EXPECT_EQ(info.m_nShellCommand, c.shell) << argv.size();
        EXPECT_EQ(info.m_strFileName, c.file);
    }
}

TEST_F(DocViewTest, ShellCommandsRunThroughTheApplication) {
    CCommandLineInfo fresh;
    // A new CCommandLineInfo stands for File New, the same as starting the program without
    // arguments.
    EXPECT_TRUE(m_app->ProcessShellCommand(fresh));
    EXPECT_EQ(m_app->fileNew, 1);  // the application's own File New, first in its table
    EXPECT_EQ(m_chn->GetFirstDocPosition(), nullptr);
    CCommandLineInfo open;
    open.m_nShellCommand = CCommandLineInfo::FileOpen;
    open.m_strFileName = WriteArchive("cmd.chn", "CMD").c_str();
    EXPECT_TRUE(m_app->ProcessShellCommand(open));
    EXPECT_NE(m_chn->GetFirstDocPosition(), nullptr);
    // In place before the failing open, so that its error message is answered by the script and
    // does not wait for a user.
    CScriptedMessageBox boxes;
    open.m_strFileName = File("none.chn").c_str();
    EXPECT_FALSE(m_app->ProcessShellCommand(open));
}

// A command chosen by a click on a menu item may change the menu bar and wait in a dialog's
// event loop, which deletes the bar's former menus: it runs only once the menu is done with the
// click, never inside the menu's own mouse handler, which would return into a deleted menu.
TEST_F(DocViewTest, AMenuCommandRunsOnceItsMenuIsDoneWithTheClick) {
    auto* mw = qobject_cast<QMainWindow*>(AfxGetWidget(m_main));
    QMenu* edit = mw->menuBar()->actions()[1]->menu();
    ASSERT_NE(edit, nullptr);
    QPointer<QMenu> chosenFrom(edit);
    bool inClick = false;
    int runs = 0;
    bool ranInsideClick = false;
    // Records whether it runs while the mouse events are still being delivered, then does what is
    // hardest on the menu: it changes the bar and runs an event loop in which the former menus can
    // be deleted.
    m_main->m_onSeven = [&] {
        ++runs;
        ranInsideClick = inClick;
        // The bar loses its Instrument menu, then a dialog's loop runs.
        EXPECT_TRUE(m_main->GetMenu()->RemoveMenu(2, MF_BYPOSITION));
        m_main->DrawMenuBar();
        AfxProcessEvents();
    };
    // The menu has to be shown, so that its items are laid out and actionGeometry gives a real
    // position to click on.
    edit->popup(QPoint(10, 10));
    AfxProcessEvents();
    QAction* seven = edit->actions()[1];
    ASSERT_EQ(seven->text(), "Se&ven");
    const QPointF at = QRectF(edit->actionGeometry(seven)).center();
    QMouseEvent press(QEvent::MouseButtonPress, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, edit->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // sendEvent delivers at once and returns after the menu's handler is done, so the flag is true
    // exactly while the menu handles the click.
    inClick = true;
    QCoreApplication::sendEvent(edit, &press);
    QCoreApplication::sendEvent(edit, &release);
    inClick = false;
    // The postponed command runs here, after the click, and must run just once.
    AfxProcessEvents();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(ranInsideClick);
    // Three menus less the removed Instrument.
    EXPECT_EQ(mw->menuBar()->actions().size(), 2);
    AfxProcessEvents();
    EXPECT_TRUE(chosenFrom.isNull()) << "the rebuilt bar's former menus are deleted";
}

}  // namespace
