/*
 * Opens each shared dialog for real and plays the user's part from inside its modal loop. A test
 * sets the dialog's members, passes a lambda to Run, and the lambda types, clicks or reads
 * controls while the window exists. After Run returns, the test checks the modal result and the
 * members the dialog left behind. Reads of controls have to happen in the lambda, since the window
 * is gone afterwards.
 */
#include "app/shared_dialogs.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <algorithm>
#include <functional>
#include <string>

#include "app/app_resources.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "testing/scripted_messagebox.h"
#include "testing/unanswered_modals.h"

namespace {

// Shared base of these tests. Run installs the lambda as the modal hook for one DoModal call and
// then puts the earlier hook back; TearDown puts it back once more.
class SharedDialogTest : public testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        RegisterShellResources();
    }
    void TearDown() override { AfxSetModalDialogHook(m_previous); }

    // Runs the dialog with the user's actions given.
    INT_PTR Run(CDialog& dialog, std::function<void(CDialog&)> user) {
        // The hook must be in place before DoModal, which does not return until something ends the
        // dialog. A lambda that closes nothing would leave the test waiting.
        m_previous = AfxSetModalDialogHook(std::move(user));
        const INT_PTR result = dialog.DoModal();
        AfxSetModalDialogHook(m_previous);
        return result;
    }

    ModalDialogHook m_previous;
    CFailUnansweredModals m_unanswered;
};

// One row per button: the name becomes the test's suffix, the button is the control ID to click,
// and the choice is the value expected in m_byChoice.
struct ChoiceCase {
    const char* name;
    int button;
    BYTE choice;
};

const ChoiceCase kChoiceCases[] = {
    {"Yes", 6, CDeleteChoice::kYes},
    {"No", 7, CDeleteChoice::kNo},
    {"YesToAll", 8, CDeleteChoice::kYesToAll},
    {"NoToAll", 9, CDeleteChoice::kNoToAll},
};

class DeleteChoiceButtons : public SharedDialogTest, public testing::WithParamInterface<ChoiceCase> {};

// The custom message also proves that the member set before DoModal replaces the constructor's
// default text in control 1189.
TEST_P(DeleteChoiceButtons, StoreTheirChoiceAndEndWithOk) {
    CDeleteChoice dialog;
    dialog.m_strMessage = "Delete \"Logger 1\" from ZV38 ?";
    CString shown;
    const INT_PTR result = Run(dialog, [&](CDialog& d) {
        d.GetDlgItemText(1189, shown);
        EXPECT_TRUE(AfxClickDlgButton(&d, GetParam().button));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_byChoice, GetParam().choice);
    EXPECT_EQ(shown, CString("Delete \"Logger 1\" from ZV38 ?"));
}

// The generator returns the row's name, giving suffixes such as YesToAll instead of a bare index.
// Names must be unique and free of spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(Cases, DeleteChoiceButtons, testing::ValuesIn(kChoiceCases),
                         [](const testing::TestParamInfo<ChoiceCase>& info) { return info.param.name; });

// Escape takes the cancel route, so no button handler runs and m_byChoice keeps its starting
// value. The text read here is the constructor's default, as the test sets none.
TEST_F(SharedDialogTest, DeleteChoiceEscapeCancelsWithoutAChoice) {
    CDeleteChoice dialog;
    CString shown;
    const INT_PTR result = Run(dialog, [&](CDialog& d) {
        d.GetDlgItemText(1189, shown);
        AfxSendKey(&d, VK_ESCAPE);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(dialog.m_byChoice, CDeleteChoice::kNoChoice);
    EXPECT_EQ(shown, CString("Are you sure to delete these files on your meter?"));
}

// Enter reaches the Yes handler through the default button, so the result is the same as clicking
// button 6.
TEST_F(SharedDialogTest, DeleteChoiceEnterPressesYes) {
    CDeleteChoice dialog;
    EXPECT_EQ(Run(dialog, [](CDialog& d) { AfxSendKey(&d, VK_RETURN); }), IDOK);
    EXPECT_EQ(dialog.m_byChoice, CDeleteChoice::kYes);
}

TEST_F(SharedDialogTest, PageSetupOkButtonHandsBackTheFiveTexts) {
    CPageSetupDlg dialog;
    dialog.m_strTitle = "Old title";
    CString initialTitle;
    const INT_PTR result = Run(dialog, [&](CDialog& d) {
        // Reads the title before typing, which shows that the member was copied into the control
        // when the dialog opened.
        d.GetDlgItemText(1031, initialTitle);
        AfxTypeText(&d, 1031, "Installation Via Roma 3");
        AfxTypeText(&d, 1033, "Line 1");
        AfxTypeText(&d, 1035, "Line 2");
        AfxTypeText(&d, 1037, "Line 3");
        AfxTypeText(&d, 1039, "Line 4");
        EXPECT_TRUE(AfxClickDlgButton(&d, 3));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(initialTitle, CString("Old title"));
    EXPECT_EQ(dialog.m_strTitle, CString("Installation Via Roma 3"));
    EXPECT_EQ(dialog.m_strInfo1, CString("Line 1"));
    EXPECT_EQ(dialog.m_strInfo2, CString("Line 2"));
    EXPECT_EQ(dialog.m_strInfo3, CString("Line 3"));
    EXPECT_EQ(dialog.m_strInfo4, CString("Line 4"));
}

TEST_F(SharedDialogTest, PageSetupEnterDoesNotCloseAndCancelKeepsTheTexts) {
    CPageSetupDlg dialog;
    dialog.m_strInfo2 = "kept";
    bool stillOpen = false;
    const INT_PTR result = Run(dialog, [&](CDialog& d) {
        AfxTypeText(&d, 1035, "changed");
        AfxSendKey(&d, VK_RETURN);
        // A modal result of -1 means that no EndDialog call has happened yet, so Enter left the
        // dialog running.
        stillOpen = d.IsWindowCreated() && d.GetModalResult() == -1;
        EXPECT_TRUE(AfxClickDlgButton(&d, IDCANCEL));
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(result, IDCANCEL);
    // Cancelling ends the dialog without copying the controls back, so the typed "changed" never
    // reaches the member.
    EXPECT_EQ(dialog.m_strInfo2, CString("kept"));
}

TEST_F(SharedDialogTest, PageSetupFieldsHoldAtMostEightyCharacters) {
    CPageSetupDlg dialog;
    // One character over kMaxChars. Setting it through the member gets the long text into the
    // control without typing it.
    dialog.m_strTitle = CString('T', 81);  // too long already when the dialog opens
    CScriptedMessageBox boxes;
    bool stillOpen = false;
    const INT_PTR result = Run(dialog, [&](CDialog& d) {
        // The first click fails the length check: one message box appears and the dialog stays
        // open. Replacing the title with exactly 80 characters lets the second click through, so
        // 80 is still allowed.
        AfxClickDlgButton(&d, 3);
        stillOpen = d.IsWindowCreated() && d.GetModalResult() == -1;
        AfxTypeText(&d, 1031, std::string(80, 'A').c_str());
        EXPECT_TRUE(AfxClickDlgButton(&d, 3));
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(boxes.Boxes().size(), 1u);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_strTitle, CString(std::string(80, 'A')));
}

TEST_F(SharedDialogTest, InstallerInformationShowsItsTextInAFixedPitchFont) {
    CInstallerInfoDlg dialog;
    EXPECT_EQ(dialog.SetText("Installer  : Rossi\nChannel    : 21"), 1);
    CString shown;
    const INT_PTR result = Run(dialog, [&](CDialog& d) {
        d.GetDlgItemText(1126, shown);
        EXPECT_TRUE(AfxClickDlgButton(&d, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(shown, CString("Installer  : Rossi\nChannel    : 21"));
    // The font belongs to the dialog template, so it is checked there and not on the open window.
    const DialogTemplate* tmpl = AfxFindDialog(CInstallerInfoDlg::IDD);
    ASSERT_NE(tmpl, nullptr);
    EXPECT_STREQ(tmpl->fontName, "Courier New");
}

TEST_F(SharedDialogTest, AboutShowsTheVersionAndOnlyTheFirstPicture) {
    CAboutDlg dialog;
    CString version;
    bool visible[4] = {};
    Run(dialog, [&](CDialog& d) {
        d.GetDlgItemText(1190, version);
        // The four pictures have consecutive IDs, so index 0 is 1192 and index 3 is 1195.
        for (int i = 0; i < 4; ++i) visible[i] = d.GetDlgItem(1192 + i)->IsWindowVisible();
        EXPECT_TRUE(AfxClickDlgButton(&d, IDOK));
    });
    EXPECT_EQ(version, CString("Ver: 5.91"));
    EXPECT_TRUE(visible[0]);
    EXPECT_FALSE(visible[1]);
    EXPECT_FALSE(visible[2]);
    EXPECT_FALSE(visible[3]);
}

// The About box's picture is the program's icon, drawn as large as the box is high, centred,
// in place of an empty framed box.
TEST_F(SharedDialogTest, AboutShowsTheProgramsIcon) {
    CAboutDlg dialog;
    QPixmap shown;
    QSize box;
    Run(dialog, [&](CDialog& d) {
        // If the control is not backed by a label, the cast gives null and the pixmap stays null,
        // which the assertion after Run reports.
        if (auto* label = qobject_cast<QLabel*>(AfxGetWidget(d.GetDlgItem(1192)))) {
            shown = label->pixmap();
            box = label->size();
            EXPECT_EQ(label->frameStyle(), int(QFrame::NoFrame));
        }
        EXPECT_TRUE(AfxClickDlgButton(&d, IDOK));
    });
    ASSERT_FALSE(shown.isNull()) << "no picture in the box";
    // Converts from physical pixels to layout units, so the comparison with the label's size also
    // holds on a scaled display.
    const QSize side = shown.deviceIndependentSize().toSize();
    EXPECT_EQ(side, QSize(std::min(box.width(), box.height()), std::min(box.width(), box.height())));
    // The icon's body (a blue-grey meter) at its middle left, its screen's dark green above the
    // middle, nothing drawn in the corner.
    const QImage image = shown.toImage();
    // Takes positions as fractions of the picture, so the checks do not depend on its size.
    // Scaling by width minus one keeps 1.0 on the last pixel; in a picture 101 wide, 0.2 reads
    // column 20.
    const auto at = [&image](double x, double y) {
        return image.pixelColor(int(x * (image.width() - 1)), int(y * (image.height() - 1)));
    };
    const QColor body = at(0.2, 0.75), screen = at(0.5, 0.3), corner = at(0.02, 0.98);
    EXPECT_EQ(body.alpha(), 255);
    EXPECT_GT(body.blue(), body.red()) << body.name().toStdString();
    EXPECT_EQ(screen.alpha(), 255);
    // The three channels can add up to 765, so a sum below 200 means a dark colour whatever its
    // hue.
    EXPECT_LT(screen.red() + screen.green() + screen.blue(), 200) << screen.name().toStdString();
    EXPECT_EQ(corner.alpha(), 0);
}

}  // namespace
