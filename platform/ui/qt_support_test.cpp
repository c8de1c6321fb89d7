/*
 * Checks that message boxes and posted messages pass correctly through Qt. The message box tests
 * install a hook that receives the description of each box and returns the button to answer with,
 * so both the request and the result can be compared. The last test posts from a second thread and
 * then runs the main loop by hand to see the messages arrive.
 */
#include "platform/ui/qt_support.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "platform/base/messagebox.h"
#include "platform/base/messages.h"
#include "platform/ui/dialog.h"
#include "testing/gui_test_support.h"

namespace {

class QtMessageBoxTest : public GuiTest {};

TEST_F(QtMessageBoxTest, ButtonSetsMapToTheirResultCodes) {
    struct Case {
        UINT type;
        std::vector<int> buttons;
        // The first button unless the type names another: MB_YESNO | MB_DEFBUTTON2 expects IDNO.
        int defaultButton;
        // 0 when the set has neither IDCANCEL nor a lone IDOK, as with MB_YESNO.
        int escape;
    } cases[] = {
        {MB_OK, {IDOK}, IDOK, IDOK},
        {MB_OKCANCEL, {IDOK, IDCANCEL}, IDOK, IDCANCEL},
        {MB_ABORTRETRYIGNORE, {IDABORT, IDRETRY, IDIGNORE}, IDABORT, 0},
        {MB_YESNOCANCEL, {IDYES, IDNO, IDCANCEL}, IDYES, IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, IDNO, 0},
        {MB_RETRYCANCEL, {IDRETRY, IDCANCEL}, IDRETRY, IDCANCEL},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {IDYES, IDNO, IDCANCEL}, IDCANCEL, IDCANCEL},
    };
    for (const Case& c : cases) {
        for (int answer : c.buttons) {
            // Starts empty for each answer, so a hook that was not called fails the buttons
            // comparison.
            QtMessageBoxShown seen{};
            AfxSetQtMessageBoxHook([&](const QtMessageBoxShown& shown) {
                seen = shown;
                return answer;
            });
            EXPECT_EQ(AfxQtMessageBox("Question?", "KAVLO", c.type), answer) << c.type;
            EXPECT_EQ(seen.buttons, c.buttons) << c.type;
            EXPECT_EQ(seen.defaultButton, c.defaultButton) << c.type;
            EXPECT_EQ(seen.escapeButton, c.escape) << c.type;
        }
    }
}

TEST_F(QtMessageBoxTest, TextsCaptionsAndIconsReachTheBox) {
    CString caption = GetMessageBoxCaption();
    SetMessageBoxCaption("KAVLO");
    std::vector<QtMessageBoxShown> seen;
    AfxSetQtMessageBoxHook([&](const QtMessageBoxShown& shown) {
        seen.push_back(shown);
        // Answering with the default button is what makes the results below IDOK, IDYES and IDOK.
        return shown.defaultButton;
    });
    AfxInstallQtMessageBoxHandler();
    EXPECT_EQ(AfxMessageBox(W1252("Señales 5°C"), MB_ICONINFORMATION), IDOK);
    EXPECT_EQ(AfxMessageBox("Save changes?", MB_YESNOCANCEL | MB_ICONEXCLAMATION), IDYES);
    EXPECT_EQ(AfxMessageBox("Stop", MB_OK | MB_ICONERROR), IDOK);
    // Handler and caption are put back before the ASSERT, which leaves the test at once when it
    // fails.
    SetMessageBoxHandler(nullptr);
    SetMessageBoxCaption(caption);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, W1252("Señales 5°C"));  // through Qt's Unicode and back unchanged
    EXPECT_EQ(seen[0].caption, "KAVLO");
    EXPECT_EQ(seen[0].icon, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(seen[1].icon, static_cast<UINT>(MB_ICONWARNING));
    EXPECT_EQ(seen[2].icon, static_cast<UINT>(MB_ICONERROR));
}

TEST_F(QtMessageBoxTest, AnAnswerTheBoxDoesNotOfferActsAsEscape) {
    // IDRETRY is not among OK and Cancel, so the result must be the escape button, IDCANCEL.
    AfxSetQtMessageBoxHook([](const QtMessageBoxShown&) { return IDRETRY; });
    EXPECT_EQ(AfxQtMessageBox("x", "c", MB_OKCANCEL), IDCANCEL);
}

class Receiver : public CWnd {
public:
    std::vector<WPARAM> received;
    void OnPostedMessage(UINT, WPARAM wParam, LPARAM) override { received.push_back(wParam); }
};

TEST_F(QtMessageBoxTest, PostedMessagesArriveThroughTheMainLoop) {
    AfxInstallPostedMessageWaker();
    // A sink without a window is refused; the layer's windows post only while they exist.
    Receiver gone;
    EXPECT_FALSE(PostMessage(gone.GetSafeHwnd(), 0xC001, 1, 0));
    struct Sink : CMessageSink {
        std::vector<WPARAM> received;
        void OnPostedMessage(UINT, WPARAM wParam, LPARAM) override { received.push_back(wParam); }
    } sink;
    std::thread worker([&] {
        for (WPARAM i = 0; i < 3; ++i) PostMessage(sink.GetSafeHwnd(), 0xC001, i, 0);
    });
    // Joining first means all three posts are queued, in order, and nothing else touches the list
    // when it is read.
    worker.join();
    EXPECT_TRUE(sink.received.empty());  // never delivered on the worker
    // Runs the queued pump call on this thread, which fills the list.
    AfxProcessEvents();
    EXPECT_EQ(sink.received, (std::vector<WPARAM>{0, 1, 2}));
}

}  // namespace
