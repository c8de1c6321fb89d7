/*
 * Tests the main frame against a running application: start-up, menus, toolbar, status panes,
 * command states, opening files and shutdown. The fixture starts the application for each test and
 * closes it afterwards in a fixed order. Tests set the connection flag, model code and instrument
 * directly on the application object, send a command to the frame, then read back panes, menu
 * entries, boxes or child windows. Modal dialogs are answered through hooks that are installed
 * before the command and put back after it. A separate group checks the saved window placement as
 * plain rectangle arithmetic, with no window.
 */
#include "app/main_frame.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QToolBar>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "app/app_test_support.h"
#include "app/child_frames.h"
#include "app/main_window_placement.h"
#include "app/orvane_app.h"
#include "app/resources/commands.h"
#include "app/status_panes.h"
#include "link/port_settings_dialog.h"
#include "plan/plan_memory.h"
#include "plan/program.h"
#include "plan/program_doc.h"
#include "platform/base/file.h"
#include "views/plans/program_view.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/test_probe.h"
#include "platform/ui/ui.h"
#include "platform/io/serial_port.h"
#include "platform/ui/ui_test_support.h"
#include "testing/pty_peer.h"
#include "testing/scripted_messagebox.h"

// A document kind for the window tests; the real document classes come with their own parts.
class CWindowTestDoc : public CDocument {
    DECLARE_DYNCREATE(CWindowTestDoc)
};
// A document template creates its document and view from their runtime classes, so both test
// classes need the dynamic-creation macros and a constructor without arguments.
IMPLEMENT_DYNCREATE(CWindowTestDoc, CDocument)

class CWindowTestView : public CView {
    DECLARE_DYNCREATE(CWindowTestView)
public:
    // CView leaves drawing to its derived classes, so even a view that paints nothing has to
    // override this before it can be created.
    void OnDraw(CDC*) override {}
};
IMPLEMENT_DYNCREATE(CWindowTestView, CView)

namespace {

// The application started as the program starts it, with no file on the command line.
class MainFrameTest : public testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        m_app = std::make_unique<COrvaneApp>();
        m_frame = StartApplication(*m_app);
        // A fatal failure here skips the test body, but TearDown still runs; CloseFrame therefore
        // has to cope with a null frame.
        ASSERT_NE(m_frame, nullptr);
    }

    // The order matters: the frame goes first, while the application it works on still exists,
    // then ExitInstance, then the application object itself. ExitInstance is skipped when the test
    // has already called Exit.
    void TearDown() override {
        CloseFrame();
        if (!m_bExited) m_app->ExitInstance();
        m_app.reset();
    }

    // Can be called repeatedly: the null check makes a second call do nothing, which lets a test
    // close the frame itself and still go through Exit or TearDown.
    void CloseFrame() {
        if (m_frame == nullptr) return;
        m_frame->DestroyWindow();
        m_frame = nullptr;
        // The application must not keep a pointer to the destroyed window; events still pending
        // from the closing are then handled before anything else is torn down.
        m_app->m_pMainWnd = nullptr;
        AfxProcessEvents();
    }

    // For tests that check the state after ExitInstance. The flag keeps TearDown from ending the
    // same application a second time.
    void Exit() {
        CloseFrame();
        m_app->ExitInstance();
        m_bExited = true;
    }

    CString PaneText(UINT id) {
        // Pane texts are refreshed by the idle update, so it is run first; otherwise a state the
        // test has just set would not show yet.
        m_frame->OnIdleUpdateCmdUI();
        CStatusBar& bar = m_frame->GetStatusBar();
        return bar.GetPaneText(bar.CommandToIndex(id));
    }

    // Asks the frame's update handlers for the command's state without a menu or button. As in
    // MFC, TRUE asks for a command that nothing handles to be disabled.
    BOOL IsEnabled(UINT id) {
        CCmdUI ui;
        ui.m_nID = id;
        ui.DoUpdate(m_frame, TRUE);
        return ui.m_bEnabled;
    }

    // Declared first, so the folders are set up before the other members and removed after them.
    IsolatedUserFolders m_folders;
    CScriptedMessageBox m_boxes;
    CFailUnansweredModals m_unanswered;
    std::unique_ptr<COrvaneApp> m_app;
    // Not owned: the window is ended through DestroyWindow, and null means that it is already
    // closed.
    CMainFrame* m_frame = nullptr;
    // Set by Exit; it has to be cleared again when a test starts a second application.
    bool m_bExited = false;
};

TEST_F(MainFrameTest, OpensMaximisedWithTitleMenuToolbarAndStatusPanes) {
    EXPECT_TRUE(m_frame->IsWindowVisible());
    EXPECT_TRUE(m_frame->IsZoomed());
    EXPECT_EQ(m_frame->GetWindowText(), CString("K.A.V.L.O."));
    EXPECT_EQ(m_frame->GetTitle(), CString("K.A.V.L.O."));

    CMenu* menu = m_frame->GetMenu();
    ASSERT_NE(menu, nullptr);
    const char* popups[] = {"&File", "&Edit", "&Instrument", "&Help"};
    ASSERT_EQ(menu->GetMenuItemCount(), static_cast<int>(std::size(popups)));
    for (int i = 0; i < menu->GetMenuItemCount(); ++i) {
        CString text;
        menu->GetMenuString(i, text, MF_BYPOSITION);
        EXPECT_EQ(text, CString(popups[i])) << "popup " << i;
    }
    CMenu* instrument = menu->GetSubMenu(2);
    ASSERT_NE(instrument, nullptr);
    // GetMenuState answers -1 for an entry that does not exist, so this checks that the command is
    // absent, not merely greyed. The next line asks the same of the whole menu.
    EXPECT_EQ(instrument->GetMenuState(ID_LOAD_KOJ_PLANS, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_EQ(menu->GetMenuState(ID_LOAD_KOJ_PLANS, MF_BYCOMMAND), static_cast<UINT>(-1));
    CString connect;
    instrument->GetMenuString(ID_CONNECT_INSTRUMENT, connect, MF_BYCOMMAND);
    EXPECT_EQ(connect, CString("&Connect Instrument\tCtrl+N"));

    // The expected commands in order, with 0 for a separator: 18 entries less 5 zeros give 13 real
    // buttons, the number the icon test below counts.
    const UINT buttons[] = {57601, 57603, 0, 57635, 57634, 57637, 0, 57607, 0,
                            2784, 2801, 2820, 0, 2778, 2835, 0, 57664, 57667};
    CToolBar& toolbar = m_frame->GetToolBar();
    EXPECT_TRUE(toolbar.IsWindowVisible());
    ASSERT_EQ(toolbar.GetCount(), static_cast<int>(std::size(buttons)));
    for (int i = 0; i < toolbar.GetCount(); ++i) EXPECT_EQ(toolbar.GetItemID(i), buttons[i]) << "button " << i;

    CStatusBar& status = m_frame->GetStatusBar();
    const UINT panes[] = {ID_SEPARATOR, 19146, 19144, 19145, 19143};
    ASSERT_EQ(status.GetCount(), static_cast<int>(std::size(panes)));
    for (int i = 0; i < status.GetCount(); ++i) EXPECT_EQ(status.GetItemID(i), panes[i]) << "pane " << i;
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), CString("DISCONNECT"));
    EXPECT_EQ(PaneText(ID_INDICATOR_MODEL), CString(""));
    EXPECT_EQ(PaneText(ID_INDICATOR_SERIAL), CString(""));
    EXPECT_EQ(PaneText(ID_INDICATOR_FIRMWARE), CString(""));

    // Lets pending layout and paint events run, so that the picture shows the finished window.
    AfxProcessEvents();
    const CString picture = AfxSaveWindowPicture(m_frame, "kavlo_main_frame.png");
    ASSERT_FALSE(picture.IsEmpty());
    EXPECT_TRUE(std::filesystem::exists(AfxOsPath(picture)));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(MainFrameTest, EveryToolbarButtonShowsAPictureOfTheIconTheme) {
    // The Adwaita theme that scripts/deps installs stands behind the desktop's own theme, so no
    // button falls back to drawn initials.
    auto* bar = qobject_cast<QToolBar*>(AfxGetWidget(&m_frame->GetToolBar()));
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QAction* action : bar->actions()) {
        if (action->isSeparator()) continue;
        ++buttons;
        EXPECT_EQ(action->property("kavloPicture").toString().toStdString(), "theme") << action->toolTip().toStdString();
        EXPECT_FALSE(action->icon().isNull()) << action->toolTip().toStdString();
    }
    EXPECT_EQ(buttons, 13);
}

TEST_F(MainFrameTest, StartUpKeepsTheFoldersAndCreatesNoDocument) {
    EXPECT_EQ(m_app->m_strDocumentsFolder, CString(m_folders.Documents()));
    // Start-up only works out the temporary file's path; the check two lines below makes sure that
    // the file itself is not created.
    EXPECT_EQ(m_app->m_strTempFile, CString(m_folders.Documents() + "/tmp$.tmp"));
    EXPECT_EQ(m_app->m_strProgramDirectory, CString(std::filesystem::current_path().string()));
    EXPECT_FALSE(std::filesystem::exists(m_folders.Documents() + "/tmp$.tmp"));
    EXPECT_TRUE(m_frame->GetChildFrames().empty());
    EXPECT_FALSE(m_app->m_bFirstFileNew);
    EXPECT_EQ(m_app->m_pInstrument, nullptr);
}

TEST_F(MainFrameTest, StatusBarFollowsTheConnectionState) {
    // Only the flag and the firmware numbers are set, with no instrument and no open port. The
    // connection pane therefore reads "CONNECT " with nothing after the space.
    m_app->m_bConnected = 1;
    m_app->m_byFirmwareMajor = 1;
    m_app->m_byFirmwareMinor = 5;
    EXPECT_EQ(PaneText(ID_INDICATOR_MODEL), CString("NONE"));
    EXPECT_EQ(PaneText(ID_INDICATOR_SERIAL), CString(""));
    // The minor number is written with two digits, so 1 and 5 give 1.05. The padding spaces are
    // part of the expected text.
    EXPECT_EQ(PaneText(ID_INDICATOR_FIRMWARE), CString("FW     1.05            "));
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), CString("CONNECT "));

    m_frame->OnCommand(ID_DISCONNECT_PORT);
    EXPECT_EQ(m_app->m_bConnected, 0);
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), CString("DISCONNECT"));
    EXPECT_EQ(PaneText(ID_INDICATOR_FIRMWARE), CString(""));
    EXPECT_EQ(m_app->m_strModelName, CString("NONE"));
    // Disconnecting empties the firmware pane but leaves the stored number, so the pane follows
    // the connection flag and not the value.
    EXPECT_EQ(m_app->m_byFirmwareMinor, 5);
}

TEST_F(MainFrameTest, SerialConnectionPaneNamesTheOpenPort) {
    // The peer supplies a pseudo-terminal whose name serves as the port, so the port can really be
    // opened without hardware.
    CPtyPeer instrument;
    CSerialPortEx& port = m_app->m_serialPort;
    port.SetPortName(instrument.PortName());
    port.SetBaudSetting(38400);
    port.SetDataBits(8);
    ASSERT_EQ(port.Open(), 1);
    m_app->m_bConnected = 1;

    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), "CONNECT " + instrument.PortName());

    m_frame->OnCommand(ID_DISCONNECT_PORT);
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(PaneText(ID_INDICATOR_CONNECTION), CString("DISCONNECT"));
}

// A connected frame deletes the instrument when it closes and resets the identification fields.
// ExitInstance follows later and has to find a null pointer, or the instrument would be deleted
// twice.
TEST_F(MainFrameTest, ExitingWhileConnectedDeletesTheInstrumentOnce) {
    int deletions = 0;
    m_app->m_pInstrument = new CountingInstrument(&deletions);
    m_app->m_bConnected = 1;
    m_app->m_strModelName = "ZV38";
    m_app->m_nSerialNumber = 77;
    m_app->m_byFirmwareMajor = 2;

    CloseFrame();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(m_app->m_pInstrument, nullptr);
    EXPECT_EQ(m_app->m_bConnected, 0);
    EXPECT_TRUE(m_app->m_strModelName.IsEmpty());
    EXPECT_EQ(m_app->m_nSerialNumber, 0u);
    EXPECT_EQ(m_app->m_byFirmwareMajor, 0);

    // CloseFrame returns at once here because the frame is already gone, so only ExitInstance runs
    // and the count has to stay at 1.
    Exit();
    EXPECT_EQ(deletions, 1);
}

TEST_F(MainFrameTest, ExitingWhileNotConnectedDeletesTheInstrumentAtExit) {
    int deletions = 0;
    m_app->m_pInstrument = new CountingInstrument(&deletions);
    CloseFrame();
    // Without a connection the closing frame leaves the instrument alone, and ExitInstance is the
    // one that deletes it.
    EXPECT_EQ(deletions, 0);
    Exit();
    EXPECT_EQ(deletions, 1);
    EXPECT_EQ(m_app->m_pInstrument, nullptr);
}

struct DefragCase {
    const char* name;
    int connected;
    int modelCode;
    int answer;       // to the question; 0: none queued
    // What the instrument's defrag call returns; 0 makes the command show its error box. It has no
    // effect in cases where the call is not reached.
    int defragResult;
    // The texts of all the boxes, in the order they are shown; empty when the command must stay
    // silent.
    std::vector<const char*> texts;
    // Compared only when a box was shown, so the silent cases can leave it at 0.
    UINT lastIcon;
    int defragCalls;
    bool asks;  // the first box is the OK / Cancel question
};

const char kDefragQuestion[] =
    "\t\tInstrument Defrag!\n\nThis process takes few minutes. Please wait the Instrument reboot.";

class DefragMessages : public MainFrameTest, public testing::WithParamInterface<DefragCase> {};

TEST_P(DefragMessages, ShowTheExactTexts) {
    const DefragCase& c = GetParam();
    // The application takes this pointer over and deletes it at exit; the test may read its
    // counters until then.
    auto* instrument = new CountingInstrument(nullptr, c.modelCode);
    instrument->m_nDefragAnswer = c.defragResult;
    m_app->m_pInstrument = instrument;
    m_app->m_nModelCode = c.modelCode;
    m_app->m_bConnected = c.connected;
    if (c.answer != 0) m_boxes.Answer(c.answer);

    m_frame->OnCommand(ID_DEFRAG_MEMORY);

    std::vector<CString> expected(c.texts.begin(), c.texts.end());
    EXPECT_EQ(m_boxes.Texts(), expected);
    if (!m_boxes.Boxes().empty()) {
        EXPECT_EQ(m_boxes.Boxes().back().type & MB_ICONMASK, c.lastIcon);
    }
    EXPECT_EQ(instrument->m_nDefragCalls, c.defragCalls);
    // The question is the first box and the icon check above looks at the last. They differ when
    // the instrument refuses: the question comes first and the warning second.
    if (c.asks) {
        EXPECT_EQ(m_boxes.Boxes().front().type & MB_TYPEMASK, static_cast<UINT>(MB_OKCANCEL));
    }
    // Makes TearDown close the frame as not connected, so the instrument is left for ExitInstance
    // to delete.
    m_app->m_bConnected = 0;
}

// The rows follow the command's decisions: no connection, a model it ignores, a cancelled question
// (0 calls), a refusal (1 call, second box) and success (1 call, no further box). The last row
// queues an answer that must not be used, because code 1001 gets no question.
const DefragCase kDefragCases[] = {
    {"NotConnected", 0, 37, 0, 1, {"No instrument connected!"}, MB_ICONINFORMATION, 0, false},
    {"FixedFrameModelDoesNothing", 1, 28, 0, 1, {}, 0, 0, false},
    {"CancelledQuestion", 1, 37, IDCANCEL, 1, {kDefragQuestion}, MB_ICONQUESTION, 0, true},
    {"InstrumentRefuses", 1, 83, IDOK, 0, {kDefragQuestion, "Instrument Defrag Error!"}, MB_ICONWARNING, 1, true},
    {"InstrumentDefragments", 1, 105, IDOK, 1, {kDefragQuestion}, MB_ICONQUESTION, 1, true},
    {"CodeOutsideTheFamily", 1, 1001, IDOK, 1, {}, 0, 0, false},
};

// The case name becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Cases, DefragMessages, testing::ValuesIn(kDefragCases),
                         [](const testing::TestParamInfo<DefragCase>& info) { return info.param.name; });

TEST_F(MainFrameTest, CancelledPortSettingsOpenNothingAndResetTheInstrument) {
    auto* instrument = new CountingInstrument(nullptr, 28);  // a model whose port the user picks
    m_app->m_pInstrument = instrument;
    // The command runs the dialog modally and returns only once it is closed, so the hook that
    // presses Cancel must be in place beforehand.
    ModalDialogHook previous = AfxSetModalDialogHook([](CDialog& d) { AfxClickDlgButton(&d, IDCANCEL); });
    m_frame->OnCommand(ID_CONFIG_SERIAL_PORT);
    AfxSetModalDialogHook(previous);
    EXPECT_EQ(m_app->m_bConnected, 0);
    EXPECT_FALSE(m_app->m_serialPort.IsOpen());
    EXPECT_EQ(instrument->m_nModemResets, 1);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{});
}

TEST_F(MainFrameTest, PortSettingsWithoutAPortThatOpensSayCannotConnect) {
    m_app->m_bConnected = 0;
    ModalDialogHook previous = AfxSetModalDialogHook([](CDialog& d) {
        // The cast is unchecked: the command must open no other kind of dialog while this hook is
        // set.
        static_cast<CDialog_PortSettings&>(d).m_listPort.SetCurSel(-1);  // no port chosen
        AfxClickDlgButton(&d, IDOK);
    });
    m_frame->OnCommand(ID_CONFIG_SERIAL_PORT);
    AfxSetModalDialogHook(previous);
    EXPECT_EQ(m_app->m_bConnected, 0);
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("Cannot connect")});
}

TEST_F(MainFrameTest, CommandStatesFollowTheConnection) {
    EXPECT_TRUE(IsEnabled(ID_CONFIG_SERIAL_PORT));
    EXPECT_FALSE(IsEnabled(ID_DISCONNECT_PORT));
    EXPECT_FALSE(IsEnabled(ID_SEARCH_INSTRUMENT_TYPE));
    // Stays enabled without a connection, because the command itself answers with a message in
    // that case.
    EXPECT_TRUE(IsEnabled(ID_DEFRAG_MEMORY));
    EXPECT_FALSE(IsEnabled(ID_PAGE_SETUP));
    EXPECT_FALSE(IsEnabled(ID_HELP));
    // Connecting has no state rule: it is offered connected or not.
    EXPECT_TRUE(IsEnabled(ID_CONNECT_INSTRUMENT));
    // Screen capture needs a connected instrument.
    EXPECT_FALSE(IsEnabled(ID_GET_SCREEN));
    EXPECT_TRUE(IsEnabled(ID_APP_ABOUT));

    m_app->m_bConnected = 1;
    EXPECT_FALSE(IsEnabled(ID_CONFIG_SERIAL_PORT));
    EXPECT_TRUE(IsEnabled(ID_DISCONNECT_PORT));
    EXPECT_TRUE(IsEnabled(ID_SEARCH_INSTRUMENT_TYPE));
    EXPECT_TRUE(IsEnabled(ID_CONNECT_INSTRUMENT));
    EXPECT_FALSE(IsEnabled(ID_PAGE_SETUP));
    m_app->m_bConnected = 0;
}

struct KojCase {
    const char* name;
    int printing;
    int connected;
    // Whether an instrument object exists; this is separate from the connected flag, and the
    // command needs both.
    bool instrument;
    int modelCode;
    bool enabled;
};

// The first row is the enabled pattern, and the print, connection and instrument rows each change
// one of its conditions. Code 66 lies between the enabled codes 55 and 105, so the models cannot
// be treated as one range.
const KojCase kKojCases[] = {
    {"KojModelConnected", 0, 1, true, 55, true},
    {"LastKojModel", 0, 1, true, 105, true},
    {"ModelWithoutKojPlans", 0, 1, true, 37, false},
    {"GapInTheList", 0, 1, true, 66, false},
    {"WhileReceivingPrintOutput", 1, 1, true, 55, false},
    {"NotConnected", 0, 0, true, 55, false},
    {"NoInstrument", 0, 1, false, 55, false},
    {"ModelCodeZero", 0, 1, true, 0, false},
};

class LoadKojPlansState : public MainFrameTest, public testing::WithParamInterface<KojCase> {};

TEST_P(LoadKojPlansState, FollowsTheModel) {
    const KojCase& c = GetParam();
    if (c.instrument) m_app->m_pInstrument = new CountingInstrument(nullptr, c.modelCode);
    m_app->m_nModelCode = c.modelCode;
    m_app->m_bPrintingReception = c.printing;
    m_app->m_bConnected = c.connected;
    EXPECT_EQ(IsEnabled(ID_LOAD_KOJ_PLANS), c.enabled);
    m_app->m_bConnected = 0;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadKojPlansState, testing::ValuesIn(kKojCases),
                         [](const testing::TestParamInfo<KojCase>& info) { return info.param.name; });

// An instrument-file tree "Instrument Files" > "Loggers" > "Logger 1".
CPlan_Memory* MakeFileTree() {
    auto* root = new CPlan_Memory;
    root->MakeDirectory("Instrument Files");
    auto* folder = new CPlan_Memory;
    root->AddChild("Loggers", folder);
    // This entry's name becomes the first part of the export folder's proposed name.
    folder->InsertChild("Logger 1", new CPlan_Memory);
    return root;
}

TEST_F(MainFrameTest, ExportFolderProposesASafeNameAndCreatesTheChosenFolder) {
    auto* instrument = new CountingInstrument(nullptr, 34);
    // The slash cannot stand in a file name and is proposed as a hyphen. With the logger's name in
    // front and the serial behind, the proposal is "Logger 1_PLOVIS-JVR - JVR+_4021".
    instrument->m_strDisplayName = "PLOVIS-JVR / JVR+";
    instrument->m_dwSerial = 4021;
    m_app->m_pInstrument = instrument;
    m_app->m_pInstrumentFileTree = MakeFileTree();

    CString proposed;
    const std::string typed = m_folders.Folder().File("Logger 1_PLOVIS-JVR - JVR+_4021");
    // The hook stands in for the user: it notes the proposed name before setting the chosen path
    // and filter, and its return value is the dialog's result.
    FileDialogHook previous = AfxSetFileDialogHook([&](CFileDialog& dialog) {
        proposed = dialog.m_strFileName;
        dialog.m_chosen = {CString(typed)};
        dialog.m_ofn.nFilterIndex = 2;  // Excel files
        return static_cast<int>(IDOK);
    });
    const CString chosen = m_frame->ChooseExportFolder();
    AfxSetFileDialogHook(previous);

    EXPECT_EQ(proposed, CString("Logger 1_PLOVIS-JVR - JVR+_4021"));
    EXPECT_EQ(chosen, CString(typed + ".xls"));
    // The folder is created under the name as typed, while the returned path also carries the
    // extension of the chosen filter, ".xls".
    EXPECT_TRUE(std::filesystem::is_directory(typed));
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(MainFrameTest, CancelledExportFolderAnswersEmpty) {
    FileDialogHook previous = AfxSetFileDialogHook([](CFileDialog&) { return static_cast<int>(IDCANCEL); });
    // EXPECT does not leave the test on failure, so the hook is put back in either case.
    EXPECT_EQ(m_frame->ChooseExportFolder(), CString(""));
    AfxSetFileDialogHook(previous);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// The channel-plan template (132), whose menu carries "Load KOJ Plans" in its "&Instrument" popup.
CDocTemplate* AddChannelPlanTemplate(COrvaneApp& app) {
    auto* tmpl = new CMultiDocTemplate(IDR_PROGRAMTYPE, RUNTIME_CLASS(CWindowTestDoc), RUNTIME_CLASS(CChildFrame),
                                       RUNTIME_CLASS(CWindowTestView));
    app.AddDocTemplate(tmpl);
    return tmpl;
}

TEST_F(MainFrameTest, OpeningAFileShowsItMaximisedAndKeepsLoadKojPlansOut) {
    // A custom programme list saved by the channel-plan document opens in the channel-plan view.
    const std::string path = m_folders.Folder().File("plan.chn");
    {
        CProgramDoc saved;
        // This document lives on the stack, so it must not delete itself on closing. The block
        // ends its life before the file is opened, which leaves the file as the only source of the
        // content.
        saved.m_bAutoDelete = FALSE;
        ASSERT_EQ(saved.SetupByType(13), 1);
        ASSERT_TRUE(saved.OnSaveDocument(path.c_str()));
    }

    CDocument* doc = m_app->OpenDocumentFile(path.c_str());
    // The cast also gives null for a null document, so the test stops here before the pointer is
    // used below.
    ASSERT_NE(dynamic_cast<CProgramDoc*>(doc), nullptr);
    AfxProcessEvents();
    POSITION pos = doc->GetFirstViewPosition();
    EXPECT_NE(dynamic_cast<CProgramView*>(doc->GetNextView(pos)), nullptr);

    ASSERT_EQ(m_frame->GetChildFrames().size(), 1u);
    BOOL maximised = FALSE;
    EXPECT_NE(m_frame->MDIGetActive(&maximised), nullptr);
    EXPECT_TRUE(maximised);
    // The menu is fetched after opening, since a document's template can bring its own. Load KOJ
    // Plans has to be gone from it, while Connect Instrument shows that the rest of the popup is
    // still there.
    CMenu* menu = m_frame->GetMenu();
    ASSERT_NE(menu, nullptr);
    CString instrument;
    menu->GetMenuString(2, instrument, MF_BYPOSITION);
    EXPECT_EQ(instrument, CString("&Instrument"));
    EXPECT_EQ(menu->GetMenuState(ID_LOAD_KOJ_PLANS, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_NE(menu->GetMenuState(ID_CONNECT_INSTRUMENT, MF_BYCOMMAND), static_cast<UINT>(-1));
}

// Every window shows the program's icon, the document windows inside the main window too (not
// the toolkit's stand-in).
TEST_F(MainFrameTest, DocumentWindowsShowTheProgramsIcon) {
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    m_app->m_pInstrument = new CountingInstrument;
    m_frame->OnCommand(ID_FILE_NEW);
    AfxProcessEvents();
    ASSERT_EQ(m_frame->GetChildFrames().size(), 1u);
    const std::string dump = AfxTestProbeDump().GetString();
    EXPECT_NE(dump.find("\"icon\": \"program\""), std::string::npos) << dump;
    // One window with the program's icon satisfies the check above; this one makes sure that no
    // window in the dump lacks an icon.
    EXPECT_EQ(dump.find("\"icon\": \"none\""), std::string::npos) << dump;
}

TEST_F(MainFrameTest, OpeningAMissingFileAnswersNoDocument) {
    AddChannelPlanTemplate(*m_app);
    EXPECT_EQ(m_app->OpenDocumentFile(m_folders.Folder().File("missing.chn").c_str()), nullptr);
    EXPECT_TRUE(m_frame->GetChildFrames().empty());
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);
}

TEST_F(MainFrameTest, FileNewWithAnInstrumentOpensOneMaximisedChannelPlan) {
    m_app->m_pInstrument = new CountingInstrument;
    m_frame->OnCommand(ID_FILE_NEW);
    AfxProcessEvents();

    ASSERT_EQ(m_frame->GetChildFrames().size(), 1u);
    BOOL maximised = FALSE;
    CMDIChildWnd* child = m_frame->MDIGetActive(&maximised);
    ASSERT_NE(child, nullptr);
    EXPECT_TRUE(maximised);
    EXPECT_NE(dynamic_cast<CChildFrame*>(child), nullptr);
    EXPECT_NE(dynamic_cast<CProgramDoc*>(child->GetActiveDocument()), nullptr);
}

TEST_F(MainFrameTest, FileManagerBarIsCreatedHiddenAndClosingTheFrameHidesIt) {
    CInstrumentFileManagerBar& bar = m_app->m_wndFileManagerBar;
    EXPECT_TRUE(bar.IsWindowCreated());
    EXPECT_FALSE(bar.IsVisible());
    // The last argument asks for no delay, so the bar's visibility can be checked at once.
    m_frame->ShowControlBar(&bar, TRUE, FALSE);
    EXPECT_TRUE(bar.IsVisible());
    bar.OnCloseButton();
    EXPECT_FALSE(bar.IsVisible());
}

// The first window takes the screen's available area in its logical pixels (shown maximised);
// the size and place the user gives it are kept for the next start.
TEST_F(MainFrameTest, TheFirstWindowFillsTheScreenAndTheNextStartKeepsTheSizeTheUserGave) {
    QWidget* window = AfxGetWidget(m_frame);
    ASSERT_NE(window, nullptr);
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(m_frame->IsZoomed());
    // The window is maximised, so its normal geometry is compared: the area it would return to
    // when restored.
    EXPECT_EQ(window->normalGeometry(), area);

    window->showNormal();
    // Offset by 40 and 30 and half the screen's size, the window lies well inside the available
    // area, so the next start has no reason to move or shrink it.
    const QRect given(area.left() + 40, area.top() + 30, area.width() / 2, area.height() / 2);
    window->setGeometry(given);
    AfxProcessEvents();
    m_frame->OnCmdMsg(ID_APP_EXIT, CN_COMMAND, nullptr, nullptr);
    AfxProcessEvents();
    ASSERT_EQ(m_app->m_pMainWnd, nullptr) << "File > Exit ends the program";
    // File Exit has already destroyed the window, so the pointer is dropped before Exit calls
    // CloseFrame, which would otherwise destroy it again.
    m_frame = nullptr;
    Exit();

    m_app = std::make_unique<COrvaneApp>();
    // The second application has not ended yet; without this, TearDown would skip its
    // ExitInstance.
    m_bExited = false;
    m_frame = StartApplication(*m_app);
    ASSERT_NE(m_frame, nullptr);
    EXPECT_FALSE(m_frame->IsZoomed());
    EXPECT_EQ(AfxGetWidget(m_frame)->geometry(), given);
}

struct PlacementCase {
    const char* name;
    // Left, top, width, height and a maximised flag: "100 80 900 600 0" is the rectangle from
    // 100,80 to 1000,680, not maximised.
    const char* saved;  // the settings' text
    CRect normal;       // on a screen of 1600 x 900 below a panel of 24
    BOOL maximised;
};
// Lets a failing case be reported by its name instead of its raw bytes.
std::ostream& operator<<(std::ostream& out, const PlacementCase& c) { return out << c.name; }

class MainWindowPlacementTest : public testing::TestWithParam<PlacementCase> {
protected:
    static std::string Text(const CRect& r) {
        return std::to_string(r.left) + "," + std::to_string(r.top) + " to " + std::to_string(r.right) + "," +
               std::to_string(r.bottom);
    }
};

TEST_P(MainWindowPlacementTest, TheSavedPlacementIsKeptOnTheScreen) {
    const PlacementCase& c = GetParam();
    const CRect available(0, 24, 1600, 924);
    MainWindowPlacement saved;
    const BOOL read = ReadPlacementText(c.saved, saved);
    // A text that cannot be read is passed on as null, the same as having no saved placement.
    const MainWindowPlacement chosen = ChooseMainWindowPlacement(available, read ? &saved : nullptr);
    EXPECT_EQ(Text(chosen.normal), Text(c.normal));
    EXPECT_EQ(chosen.maximised, c.maximised);
    // Only a text that was read can make the round trip: written out and read again, it must give
    // the same placement.
    if (read) {
        MainWindowPlacement again;
        ASSERT_TRUE(ReadPlacementText(PlacementText(saved), again));
        EXPECT_EQ(Text(again.normal), Text(saved.normal));
        EXPECT_EQ(again.maximised, saved.maximised);
    }
}

// A window that sticks out is moved before it is shrunk: 1500 + 800 passes 1600, so left becomes
// 800, and 500 + 600 passes 924, so top becomes 324. Only a window larger than the screen loses
// size. Texts with a zero width, too few or too many numbers, or a width of 99999999 count as none
// and give the full area, maximised.
INSTANTIATE_TEST_SUITE_P(
    MainWindow, MainWindowPlacementTest,
    testing::Values(
        PlacementCase{"NoneSavedFillsTheAreaMaximised", "", CRect(0, 24, 1600, 924), TRUE},
        PlacementCase{"AWindowWithinTheScreenKeepsItsPlace", "100 80 900 600 0", CRect(100, 80, 1000, 680), FALSE},
        PlacementCase{"AMaximisedWindowKeepsItsRestoreArea", "100 80 900 600 1", CRect(100, 80, 1000, 680), TRUE},
        // Left at a scale factor of 1 on this screen, which now counts half its pixels.
        PlacementCase{"AWindowLargerThanTheScreenShrinksToIt", "0 0 3200 1800 0", CRect(0, 24, 1600, 924), FALSE},
        PlacementCase{"AWindowBeyondTheRightEdgeMovesInside", "1500 500 800 600 0", CRect(800, 324, 1600, 924), FALSE},
        PlacementCase{"AWindowAboveThePanelMovesBelowIt", "-50 0 800 600 0", CRect(0, 24, 800, 624), FALSE},
        PlacementCase{"ATextWithoutASizeIsNone", "100 80 0 600 0", CRect(0, 24, 1600, 924), TRUE},
        PlacementCase{"AShortTextIsNone", "100 80 900", CRect(0, 24, 1600, 924), TRUE},
        PlacementCase{"ATextWithMoreIsNone", "100 80 900 600 0 7", CRect(0, 24, 1600, 924), TRUE},
        PlacementCase{"AnOutlandishSizeIsNone", "0 0 99999999 600 0", CRect(0, 24, 1600, 924), TRUE}),
    [](const testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

}  // namespace
