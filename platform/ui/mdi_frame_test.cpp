// Child windows in the main frame as the desktop's MDI has them: Qt's own keys of a child (its
// Close takes Ctrl+W on X11 desktops) must not make a key of the frame's accelerator table
// ambiguous, which would leave the key doing nothing at all; and closing the active child
// activates the one active before it, not the first one opened.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QString>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ui/doc_view.h"
#include "platform/ui/frame.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"
#include "testing/gui_test_support.h"

// What QtTest uses to hand a key press to the shortcut map, as a desktop's key press reaches it.
Q_GUI_EXPORT bool qt_sendShortcutOverrideEvent(QObject* o, ulong timestamp, int k, Qt::KeyboardModifiers mods,
                                               const QString& text, bool autorep, ushort count);

namespace {

enum : UINT { kWriteCommand = 41001, kFrameId = 9600 };

std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

const AccelEntry kAccelerators[] = {
    {FVIRTKEY | FCONTROL, 'W', kWriteCommand},
    // Qt's other key for a child's Close: the table's too, so that nothing closes the child.
    {FVIRTKEY | FCONTROL, VK_F4, kWriteCommand},
};
const AcceleratorResource kAcceleratorTable{kFrameId, kAccelerators, std::size(kAccelerators)};

class KeyDoc : public CDocument {
    DECLARE_DYNCREATE(KeyDoc)
};
IMPLEMENT_DYNCREATE(KeyDoc, CDocument)

class KeyView : public CView {
    DECLARE_DYNCREATE(KeyView)
public:
    void OnDraw(CDC*) override {}
    void OnWrite() { Log().push_back("view"); }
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
        Log().clear();
        AfxRegisterAccelerators(kAcceleratorTable);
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
        Log().clear();
        EXPECT_TRUE(Press(key)) << "Ctrl+" << QKeySequence(key).toString().toStdString();
        AfxProcessEvents();
        EXPECT_EQ(Log(), std::vector<std::string>{"view"}) << QKeySequence(key).toString().toStdString();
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

}  // namespace
