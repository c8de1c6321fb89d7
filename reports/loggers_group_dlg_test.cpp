// The logger group choice (dialog 258): the cleaned names in folder order, OK and Cancel, and a
// folder of more groups than one byte counts.
#include "reports/loggers_group_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "plan/plan_memory.h"
#include "platform/ui/controls.h"
#include "testing/gui_test_support.h"

namespace {

using G = CLoggersGroupDlg;

class LoggersGroupDlgTest : public GuiTest {
protected:
    // The assertion returns from this helper only, so after a failed insertion the calling test
    // goes on with fewer groups.
    void AddGroups(const std::vector<const char*>& names) {
        for (const char* name : names) {
            auto* group = new CPlan_Memory;
            ASSERT_TRUE(m_folder.InsertChild("x", group));
            group->SetName(name);
        }
    }
    // Runs the dialog over the folder; act works on it while it is open.
    void Run(G& dialog, const std::function<void(G&)>& act) {
        // The dialog lists no more groups than this count, which starts at 0, so it has to be set
        // before DoModal.
        dialog.m_nGroupCount = static_cast<int>(m_folder.GetCount());
        dialog.m_strCaption = "Loggers Group Selection";
        // The hook is set before DoModal, which does not return until the dialog ends; act must
        // therefore end it, by a button or a key.
        AfxSetModalDialogHook([&](CDialog& d) { act(dynamic_cast<G&>(d)); });
        dialog.DoModal();
    }
    // Reads the texts back from the control itself, so the tests see what the user would see. A
    // missing list gives an empty vector.
    static std::vector<CString> Entries(G& d) {
        std::vector<CString> entries;
        auto* list = dynamic_cast<CComboBox*>(d.GetDlgItem(G::IDC_GROUP_LIST));
        for (int i = 0; list && i < list->GetCount(); ++i) {
            CString text;
            list->GetLBText(i, text);
            entries.push_back(text);
        }
        return entries;
    }

    CPlan_Memory m_folder;
};

TEST_F(LoggersGroupDlgTest, ListsTheCleanedNamesAndConfirmsTheChosenGroup) {
    // The names carry spaces and the characters / * < > " ? | and \, which the expected entries no
    // longer have: "ROOF*<2>" is listed as "ROOF2".
    AddGroups({"  Zone 1/A  ", "ROOF*<2>", "Block \"C\"?|\\"});
    G dialog(nullptr, &m_folder);
    EXPECT_EQ(dialog.m_bConfirmed, 0);
    Run(dialog, [&](G& d) {
        EXPECT_EQ(d.GetWindowText(), "Loggers Group Selection");
        EXPECT_EQ(d.GetDlgItem(G::IDC_GROUP_LABEL)->GetWindowText(), "Loggers Group");
        EXPECT_EQ(Entries(d), (std::vector<CString>{"Zone1A", "ROOF2", "BlockC"}));
        EXPECT_EQ(dynamic_cast<CComboBox*>(d.GetDlgItem(G::IDC_GROUP_LIST))->GetCurSel(), 0);
        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_258.png").IsEmpty());
        ASSERT_TRUE(AfxChooseComboItem(&d, G::IDC_GROUP_LIST, 2));
        AfxClickDlgButton(&d, G::IDC_GROUP_OK);
    });
    EXPECT_EQ(dialog.m_bConfirmed, 1);
    EXPECT_EQ(dialog.m_nChosenIndex, 2);
}

TEST_F(LoggersGroupDlgTest, CancelAndTheCloseBoxLeaveItUnconfirmed) {
    AddGroups({"ONLY"});
    // Key 0 stands for a click on Cancel, the other for Escape. Each round has its own dialog, so
    // one cannot leave its flag to the next.
    for (UINT key : {0u, static_cast<UINT>(VK_ESCAPE)}) {
        G dialog(nullptr, &m_folder);
        Run(dialog, [&](G& d) {
            // An entry is chosen first to show that a selection alone confirms nothing.
            AfxChooseComboItem(&d, G::IDC_GROUP_LIST, 0);
            if (key == 0) AfxClickDlgButton(&d, IDCANCEL);
            else AfxSendKey(&d, key);
        });
        EXPECT_EQ(dialog.m_bConfirmed, 0) << key;
    }
}

TEST_F(LoggersGroupDlgTest, EveryGroupOfAFolderBeyond255CanBeChosen) {
    std::vector<std::string> names;
    for (int i = 0; i < 300; ++i) names.push_back("G" + std::to_string(i));
    std::vector<const char*> pointers;
    for (const std::string& name : names) pointers.push_back(name.c_str());
    AddGroups(pointers);
    G dialog(nullptr, &m_folder);
    Run(dialog, [&](G& d) {
        const std::vector<CString> entries = Entries(d);
        ASSERT_EQ(entries.size(), 300u);
        EXPECT_EQ(entries[299], "G299");
        // Index 280 does not fit in a byte: cut to eight bits it would come back as 280 - 256 =
        // 24.
        ASSERT_TRUE(AfxChooseComboItem(&d, G::IDC_GROUP_LIST, 280));
        AfxClickDlgButton(&d, G::IDC_GROUP_OK);
    });
    EXPECT_EQ(dialog.m_bConfirmed, 1);
    EXPECT_EQ(dialog.m_nChosenIndex, 280);
}

}  // namespace
