/*
 * Runs the real dialog modally against a temporary profile and a made-up sysfs tree and checks
 * what it shows and answers. Run sets the inputs, installs a hook that acts as the user while the
 * dialog is open, and returns DoModal's result. The hooks copy what the controls show into locals,
 * and the expectations on them follow once Run has returned, along with those on the dialog's
 * result members. The parameterised tests take the two directions of the position and index
 * mapping around the model left out.
 */
#include "link/upgrade_firmware_dialog.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QWidget>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "link/model_table.h"
#include "platform/base/profile.h"
#include "platform/ui/qt_bridge.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "testing/fake_tty_tree.h"

namespace {

namespace fs = std::filesystem;

// A profile of the test's own and a sysfs tree with the UARTs ttyS0 and ttyS300 and an STM32
// CDC device on ttyACM0.
class UpgradeFirmwareDlgTest : public testing::Test {
protected:
    void SetUp() override {
        AfxEnsureGuiApplication();
        char pattern[] = "/tmp/kavlo_upgrade_dlg_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_folder = pattern;
        // Redirects the profile into the new, still empty folder, so a port stored by an earlier
        // test or by the user cannot change the preselection.
        CProfile::SetPath((m_folder / "KAVLO Applications.ini").c_str());
        m_sysfs = m_folder / "sys";
        m_tree = std::make_unique<CFakeTtyTree>(m_sysfs);
    }

    void TearDown() override {
        // Cleared here too, in case an exception left Run before it removed the hook, which may
        // refer to locals that are gone.
        AfxSetModalDialogHook(nullptr);
        CProfile::SetPath("");
        std::error_code error;
        // The overload with an error code reports a failed removal without throwing out of
        // TearDown.
        fs::remove_all(m_folder, error);
    }

    // Separate from SetUp because some tests need a tree with no ports, or with a single one of
    // their own.
    void PlugPorts() { m_tree->PlugUartsAndStm32(); }

    // Runs the dialog for the model on the fake tree; the user's actions come from the hook,
    // which sees the dialog after its initialisation (still open: it is cancelled afterwards).
    INT_PTR Run(CUpgradeFirmwareDlg& dialog, int modelCode, std::function<void(CUpgradeFirmwareDlg&)> user) {
        // The device root keeps its default, so listed paths begin with /dev although the tree
        // lies in the temporary folder.
        dialog.m_strSysfsRoot = m_sysfs.c_str();
        dialog.m_nModelCode = modelCode;
        dialog.m_strFileName = "zk4j_207.vrn";
        AfxSetModalDialogHook([user](CDialog& d) { user(dynamic_cast<CUpgradeFirmwareDlg&>(d)); });
        const INT_PTR result = dialog.DoModal();
        AfxSetModalDialogHook(nullptr);
        return result;
    }

    static CComboBox& Combo(CDialog& dialog, int id) { return *dynamic_cast<CComboBox*>(dialog.GetDlgItem(id)); }

    // Answers an empty text when nothing is selected; GetLBText is not asked for position -1.
    static CString SelectedText(CDialog& dialog, int id) {
        CComboBox& combo = Combo(dialog, id);
        CString text;
        if (combo.GetCurSel() >= 0) combo.GetLBText(combo.GetCurSel(), text);
        return text;
    }

    static BOOL PortListEnabled(CDialog& dialog) {
        return dialog.GetDlgItem(CUpgradeFirmwareDlg::IDC_COM_PORT)->IsWindowEnabled();
    }

    fs::path m_folder;
    fs::path m_sysfs;
    std::unique_ptr<CFakeTtyTree> m_tree;
};

TEST_F(UpgradeFirmwareDlgTest, OffersTheModelListWithoutModel56) {
    int entries = 0;
    std::vector<CString> texts;
    CUpgradeFirmwareDlg dialog;
    Run(dialog, 3, [&](CUpgradeFirmwareDlg& d) {
        CComboBox& models = Combo(d, CUpgradeFirmwareDlg::IDC_TARGET_MODEL);
        entries = models.GetCount();
        // Both ends and the two places where the order jumps: 8 to 9 goes from model 4 to 10, and
        // 54 to 55 from model 55 to 57.
        for (int position : {0, 8, 9, 54, 55, 103}) {
            CString text;
            models.GetLBText(position, text);
            texts.push_back(text);
        }
    });
    EXPECT_EQ(entries, 104);
    EXPECT_EQ(texts, (std::vector<CString>{ModelDisplayName(3), ModelDisplayName(4), ModelDisplayName(10),
                                          ModelDisplayName(55), ModelDisplayName(57), ModelDisplayName(105)}));
}

// The expected model is kept apart from the one asked for, because a code with no entry shows
// another model's name: 56 shows 57, and 1000 shows 3.
struct PreselectCase {
    const char* name;
    int modelCode;
    int position;   // selected in the drop-down
    int shownModel;  // whose name it shows
};

class UpgradeFirmwareDlgPreselect : public UpgradeFirmwareDlgTest,
                                    public testing::WithParamInterface<PreselectCase> {};

TEST_P(UpgradeFirmwareDlgPreselect, SelectsTheEntryOfTheModel) {
    const PreselectCase& c = GetParam();
    int position = -1;
    CString shown;
    CUpgradeFirmwareDlg dialog;
    Run(dialog, c.modelCode, [&](CUpgradeFirmwareDlg& d) {
        position = Combo(d, CUpgradeFirmwareDlg::IDC_TARGET_MODEL).GetCurSel();
        shown = SelectedText(d, CUpgradeFirmwareDlg::IDC_TARGET_MODEL);
    });
    EXPECT_EQ(position, c.position);
    EXPECT_EQ(shown, ModelDisplayName(c.shownModel));
}

// Model 57 sits at index 56 and moves down to position 55; model 56 sits at index 55 and lands on
// the same entry. Codes 1000 and 0 are not listed, so their index -1 becomes position 0.
INSTANTIATE_TEST_SUITE_P(Models, UpgradeFirmwareDlgPreselect,
                         testing::Values(PreselectCase{"Model3First", 3, 0, 3}, PreselectCase{"Model4Ninth", 4, 8, 4},
                                         PreselectCase{"Model55", 55, 54, 55},
                                         PreselectCase{"Model56TakesTheEntryOf57", 56, 55, 57},
                                         PreselectCase{"Model57", 57, 55, 57},
                                         PreselectCase{"Model105Last", 105, 103, 105},
                                         PreselectCase{"UnlistedCodeTakesTheFirst", 1000, 0, 3},
                                         PreselectCase{"NoModelTakesTheFirst", 0, 0, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ChoiceCase {
    const char* name;
    int position;
    int index;
    int modelCode;
};

class UpgradeFirmwareDlgChoice : public UpgradeFirmwareDlgTest, public testing::WithParamInterface<ChoiceCase> {};

// The dialog opens on model 3, at position 0, and the hook chooses the position under test before
// pressing Upgrade.
TEST_P(UpgradeFirmwareDlgChoice, UpgradeAnswersTheModelListIndex) {
    const ChoiceCase& c = GetParam();
    CUpgradeFirmwareDlg dialog;
    const INT_PTR result = Run(dialog, 3, [&](CUpgradeFirmwareDlg& d) {
        ASSERT_TRUE(AfxChooseComboItem(&d, CUpgradeFirmwareDlg::IDC_TARGET_MODEL, c.position));
        ASSERT_TRUE(AfxClickDlgButton(&d, IDOK));
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nTargetIndex, c.index);
    EXPECT_EQ(CUpgradeFirmwareDlg::ModelAt(dialog.m_nTargetIndex), c.modelCode);
}

INSTANTIATE_TEST_SUITE_P(Positions, UpgradeFirmwareDlgChoice,
                         testing::Values(ChoiceCase{"First", 0, 0, 3}, ChoiceCase{"Ninth", 8, 8, 4},
                                         ChoiceCase{"Tenth", 9, 9, 10}, ChoiceCase{"BeforeTheGap", 54, 54, 55},
                                         ChoiceCase{"AfterTheGap", 55, 56, 57}, ChoiceCase{"Last", 103, 104, 105}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpgradeFirmwareDlgTest, ThePortListServesOnlyTheModelsWhosePortTheUserChooses) {
    PlugPorts();
    struct Row {
        int modelCode;
        BOOL enabled;
    };
    // 17 and 18 lie on the two sides of the first range's end; 25 and 29 are the single models
    // outside it.
    const Row rows[] = {{1, TRUE}, {6, TRUE}, {17, TRUE}, {25, TRUE}, {29, TRUE}, {18, FALSE}, {37, FALSE}, {105, FALSE}};
    for (const Row& row : rows) {
        // Neither TRUE nor FALSE, so a hook that never ran fails the comparison.
        BOOL enabled = -1;
        CUpgradeFirmwareDlg dialog;
        Run(dialog, row.modelCode, [&](CUpgradeFirmwareDlg& d) { enabled = PortListEnabled(d); });
        EXPECT_EQ(enabled, row.enabled) << "model " << row.modelCode;
    }
    // Choosing another model switches it: model 6 (position 3) and model 18 (position 17).
    BOOL afterManual = FALSE, afterAutomatic = TRUE;
    CUpgradeFirmwareDlg dialog;
    // Starts on a model with the list disabled, so the first choice has to switch it on and the
    // second off again. Both flags begin with the opposite of what is expected.
    Run(dialog, 37, [&](CUpgradeFirmwareDlg& d) {
        AfxChooseComboItem(&d, CUpgradeFirmwareDlg::IDC_TARGET_MODEL, 3);
        afterManual = PortListEnabled(d);
        AfxChooseComboItem(&d, CUpgradeFirmwareDlg::IDC_TARGET_MODEL, 17);
        afterAutomatic = PortListEnabled(d);
    });
    EXPECT_TRUE(afterManual);
    EXPECT_FALSE(afterAutomatic);
}

TEST_F(UpgradeFirmwareDlgTest, ListsThePortsOfThePortSettingsAndPreselectsTheLastOneChosen) {
    PlugPorts();
    // Position 2 is the last of the three plugged ports and differs from the default 1, so the
    // selection can only have come from the profile.
    CProfile::Instance().WriteProfileInt("Port Settings", "Port", 2);
    std::vector<CString> texts;
    CString selected;
    CUpgradeFirmwareDlg dialog;
    const INT_PTR result = Run(dialog, 6, [&](CUpgradeFirmwareDlg& d) {
        CComboBox& ports = Combo(d, CUpgradeFirmwareDlg::IDC_COM_PORT);
        for (int i = 0; i < ports.GetCount(); ++i) {
            CString text;
            ports.GetLBText(i, text);
            texts.push_back(text);
        }
        selected = SelectedText(d, CUpgradeFirmwareDlg::IDC_COM_PORT);
        AfxClickDlgButton(&d, IDOK);
    });
    ASSERT_EQ(texts.size(), 3u);
    // Found at 0 means the text begins with the path; the system's name for the device comes after
    // it.
    EXPECT_EQ(texts[0].Find("/dev/ttyACM0"), 0);
    EXPECT_NE(texts[0].Find("STM32 Virtual ComPort"), -1) << texts[0].str();
    EXPECT_EQ(texts[1], CString("/dev/ttyS0"));
    EXPECT_EQ(texts[2], CString("/dev/ttyS300"));
    EXPECT_EQ(selected, texts[2]);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.m_nPortIndex, 2);
    EXPECT_EQ(dialog.ChosenPort(), CString("/dev/ttyS300")) << "a port numbered above 255 is chosen as itself";
}

// A fresh profile names no port the list has (its default position 1 with a single port): the
// first port shows, and the list is wide enough for a port's device path.
TEST_F(UpgradeFirmwareDlgTest, AFreshProfileShowsTheFirstPortInAListWideEnoughForItsName) {
    m_tree->Tty("ttyS0", "devices/pnp0/00:05", "4");
    CString selected;
    int width = 0, needed = 0;
    CUpgradeFirmwareDlg dialog;
    const INT_PTR result = Run(dialog, 6, [&](CUpgradeFirmwareDlg& d) {
        selected = SelectedText(d, CUpgradeFirmwareDlg::IDC_COM_PORT);
        QWidget* list = AfxGetWidget(&Combo(d, CUpgradeFirmwareDlg::IDC_COM_PORT));
        width = list->width();
        // Measured with the list's own font, so the needed width follows whatever font the widget
        // really has.
        needed = QFontMetrics(list->font()).horizontalAdvance("/dev/ttyUSB10");
        AfxClickDlgButton(&d, IDOK);
    });
    EXPECT_EQ(selected, CString("/dev/ttyS0"));
    EXPECT_GT(width, needed + 30) << "the path and the list's arrow";
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(dialog.ChosenPort(), CString("/dev/ttyS0"));
}

TEST_F(UpgradeFirmwareDlgTest, WithoutPortsNothingIsSelectedAndNoPortIsChosen) {
    CString file;
    // Both start at values the test does not expect, so they show whether the hook ran.
    int count = -1, selected = 0;
    CUpgradeFirmwareDlg dialog;
    const INT_PTR result = Run(dialog, 6, [&](CUpgradeFirmwareDlg& d) {
        count = Combo(d, CUpgradeFirmwareDlg::IDC_COM_PORT).GetCount();
        selected = Combo(d, CUpgradeFirmwareDlg::IDC_COM_PORT).GetCurSel();
        d.GetDlgItemText(CUpgradeFirmwareDlg::IDC_FILE_NAME, file);
        AfxClickDlgButton(&d, IDOK);
    });
    EXPECT_EQ(count, 0);
    EXPECT_EQ(selected, CB_ERR);
    EXPECT_EQ(file, CString("zk4j_207.vrn"));
    EXPECT_EQ(result, IDOK);
    EXPECT_TRUE(dialog.ChosenPort().IsEmpty());
}

TEST_F(UpgradeFirmwareDlgTest, CloseEndsWithCancelAndChoosesNothing) {
    CUpgradeFirmwareDlg dialog;
    const INT_PTR result = Run(dialog, 6, [](CUpgradeFirmwareDlg& d) { AfxClickDlgButton(&d, IDCANCEL); });
    EXPECT_EQ(result, IDCANCEL);
    // Cancel does not go through OnOK, so the index keeps its initial -1.
    EXPECT_EQ(dialog.m_nTargetIndex, -1);
}

}  // namespace
