// The Instrument menu's logger reports in the running shell, with a scripted meter made by the
// factory: the items' states over the model lists and the print-capture flag, the loggers read
// through the file manager, the group choice of the logger-group models, the report dialogs
// opened on the chosen group, and what stops a report before its dialog.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/app_test_support.h"
#include "app/instrument_file_manager_dlg.h"
#include "app/resources/commands.h"
#include "link/factory.h"
#include "plan/plan_memory.h"
#include "reports/loggers_group_dlg.h"
#include "reports/loggers_manager.h"
#include "reports/report_test_support.h"
#include "reports/zel_report_dialog.h"
#include "testing/fake_instrument.h"

namespace {

// What the meter's logger folder holds: groups of loggers (the group names), or loggers
// straight in the folder (an empty group name).
struct LoggerScript {
    // Groups are inserted in this order, so entry 1 is item 1 of the choice dialog's combo and
    // GetAt(1) of the logger folder.
    std::vector<std::pair<std::string, int>> groups;  // name, loggers in it
    bool folder = true;  // the read lists the logger folder
    // 1 lets the report go on; the ReadFails case scripts 0 and expects the "doesn't respond"
    // message.
    int readAnswer = 1;
    int loggerReads = 0;
};

// The factory's constructor gets only the model code, so meters reach the running test's script
// through this pointer. ReadLoggers dereferences it unchecked, so it has to be set whenever a read
// can happen.
LoggerScript* g_loggerScript = nullptr;

// Makes a new heap object on each call, so every tree node holds a logger of its own. The count is
// set before record 0 is filled.
CChannel_Bin* TvLogger() {
    auto* logger = new CChannel_Bin(4);
    logger->SetCount(1);
    const RecordBytes record = MakeRecord({.type = "COFDM", .channel = "C48", .frequency = "690.00", .level = "60.0"});
    logger->SetRecord(0, record.data());
    return logger;
}

// Stands in for a meter without any link: identifying and connecting succeed at once, and a read
// builds its tree from the current script instead of exchanging data.
class LoggerMeter : public CFakeInstrument {
public:
    explicit LoggerMeter(int modelCode) : CFakeInstrument(modelCode) { m_dwSerialNumber = 77; }
    BOOL Identify() override { return TRUE; }
    BOOL Connect() override { return TRUE; }
    // The call is counted before anything else, so a read that fails or lists nothing still shows
    // in loggerReads.
    int ReadLoggers(CPlan_Memory* root) override {
        ++g_loggerScript->loggerReads;
        root->MakeDirectory("Instrument Files");
        // Leaves the root without a logger folder while still giving the scripted answer, so a
        // successful read with nothing listed can be told from one with an empty folder.
        if (!g_loggerScript->folder) return g_loggerScript->readAnswer;
        auto* folder = new CPlan_Memory;
        root->AddChild("Logger", folder);
        for (const auto& [name, loggers] : g_loggerScript->groups) {
            // With an empty name the group stays the folder itself: {"", 4} puts LOG0 to LOG3
            // straight into it.
            CPlan_Memory* group = folder;
            if (!name.empty()) {
                group = new CPlan_Memory;
                // Every group goes in under the same placeholder and gets its scripted text
                // through SetName. The test with 300 groups relies on equal names staying separate
                // children.
                folder->InsertChild("x", group);
                group->SetName(name.c_str());
            }
            // Numbering restarts at LOG0 in each group, and a count of 0 leaves the group empty.
            for (int k = 0; k < loggers; ++k) group->InsertChild(("LOG" + std::to_string(k)).c_str(), TvLogger());
        }
        // Answered after the tree is filled, so ReadFails has three loggers listed and must still
        // end in the failure message: the answer decides, not the tree.
        return g_loggerScript->readAnswer;
    }
    int SendHomeKey() override { return 1; }
};

// Every nonzero model code used in these tests has to be here; one left out would be made by
// whatever constructor the factory already holds for it.
constexpr int kReportCommandsModels[] = {6, 7, 17, 18, 24, 25, 29, 30, 34, 37, 105, 1001};

class ReportCommandsTest : public RunningShellTest {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        g_loggerScript = &m_script;
        // Registering hands back the constructor that was in place, which is kept for TearDown.
        // The lambda captures the model by value because it is called long after the loop has
        // ended.
        for (int model : kReportCommandsModels)
            m_saved.emplace_back(model, RegisterInstrumentClass(model, [model](CSerialPortEx*) { return new LoggerMeter(model); }));
    }
    // The constructors are put back so that later tests get the factory's own classes. The script
    // pointer is cleared last, after the base class has taken the shell down, so a meter used
    // until then still finds its script.
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        for (auto& [model, constructor] : m_saved) RegisterInstrumentClass(model, constructor);
        RunningShellTest::TearDown();
        g_loggerScript = nullptr;
    }

    // Sets the connected state by hand, as no port is opened. A failed assertion here leaves only
    // this helper, and the calling test runs on.
    void Connect(int model) {
        ASSERT_TRUE(CreateInstrument(*m_app, model));
        m_app->m_bConnected = 1;
        m_app->m_nSerialNumber = 77;
    }

    // Runs the command; each modal dialog that opens is noted and handled by answer.
    void RunCommand(UINT id, const std::function<void(CDialog&)>& answer) {
        // The hook holds references to this call's arguments, so it is removed as soon as the
        // command returns. The caption is noted before the answer, which may close the dialog.
        AfxSetModalDialogHook([&](CDialog& d) {
            m_dialogs.push_back(d.GetWindowText());
            answer(d);
        });
        Command(id);
        AfxSetModalDialogHook(nullptr);
    }
    // Relies on the logger folder being the root's first child; null when there is no tree or the
    // tree is empty.
    CPlan_Memory* LoggerFolder() {
        CPlan_Memory* root = m_app->m_pInstrumentFileTree;
        return root != nullptr && root->GetCount() > 0 ? root->GetAt(0) : nullptr;
    }

    LoggerScript m_script;
    std::vector<std::pair<int, InstrumentConstructor>> m_saved;
    std::vector<CString> m_dialogs;
};

// ---- The items' states --------------------------------------------------------------------------

struct StateCase {
    const char* name;
    int model;  // 0: no instrument object
    int connected, printing;
    bool reports;  // ICT and ZEL
};

TEST_F(ReportCommandsTest, ItemsFollowTheModelListsAndThePrintCapture) {
    // The cases sit on both sides of each edge: 17 greyed and 18 enabled, 24 enabled and 25
    // greyed, 29 greyed and 30 enabled. NotConnected and PrintCaptureRunning each differ from
    // LoggerGroupModel37 in one flag, so that flag alone explains the change.
    const StateCase cases[] = {
        {"ReportModelButNotEnabled6", 6, 1, 0, false},
        {"Model17", 17, 1, 0, false},
        {"FirstEnabled18", 18, 1, 0, true},
        {"Model24", 24, 1, 0, true},
        {"Gap25", 25, 1, 0, false},
        {"Gap29", 29, 1, 0, false},
        {"Model30", 30, 1, 0, true},
        {"LoggerGroupModel37", 37, 1, 0, true},
        {"Last105", 105, 1, 0, true},
        {"Model1001", 1001, 1, 0, true},
        {"NotConnected", 37, 0, 0, false},
        {"PrintCaptureRunning", 37, 1, 1, false},
        {"NoInstrumentObject", 0, 1, 0, false},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.model != 0) {
            Connect(c.model);
        } else {
            CreateInstrument(*m_app, 0);
        }
        // Must follow Connect, which writes 1 and would undo the 0 of NotConnected.
        m_app->m_bConnected = c.connected;
        m_app->m_bPrintingReception = c.printing;
        EXPECT_EQ(IsEnabled(ID_ICT_REPORTS), c.reports);
        EXPECT_EQ(IsEnabled(ID_EXCEL_LOGGER_REPORT), c.reports);
        EXPECT_FALSE(IsEnabled(ID_PDF_LOGGER_REPORT)) << "DRAVIMO is always greyed";
        // A control: an unrelated item stays enabled in every case, so a greyed report item is not
        // just a lookup that always says no.
        EXPECT_TRUE(IsEnabled(ID_FILE_OPEN));
    }
    m_app->m_bPrintingReception = 0;
}

TEST_F(ReportCommandsTest, TheItemsFollowTheFileManagerInTheInstrumentMenuGreyedAtFirst) {
    CMenu* bar = m_frame->GetMenu();
    ASSERT_NE(bar, nullptr);
    CMenu* instrument = bar->GetSubMenu(2);
    ASSERT_NE(instrument, nullptr);
    std::vector<UINT> ids;
    for (int i = 0; i < static_cast<int>(instrument->GetMenuItemCount()); ++i) ids.push_back(instrument->GetMenuItemID(i));
    const auto at = std::find(ids.begin(), ids.end(), static_cast<UINT>(ID_INSTRUMENT_FILE_MANAGER));
    ASSERT_NE(at, ids.end());
    // Four counts the file manager item and the three after it, which keeps at + 4 within the
    // vector.
    ASSERT_GE(ids.end() - at, 4);
    EXPECT_EQ(std::vector<UINT>(at + 1, at + 4),
              (std::vector<UINT>{ID_ICT_REPORTS, ID_EXCEL_LOGGER_REPORT, ID_PDF_LOGGER_REPORT}));
    EXPECT_FALSE(IsEnabled(ID_ICT_REPORTS));
    EXPECT_FALSE(IsEnabled(ID_EXCEL_LOGGER_REPORT));
}

// ---- The commands -------------------------------------------------------------------------------

TEST_F(ReportCommandsTest, ALoggerGroupModelChoosesTheGroupAndTheReportOpensOnIt) {
    // The blanks and the slash are dropped in the choice list, so "  Zone 1/A " is expected as
    // "Zone1A". The different counts, 2 and 3, show which group reached the report.
    m_script.groups = {{"  Zone 1/A ", 2}, {"ROOF", 3}};
    Connect(37);
    CPlan_Memory* opened = nullptr;
    int count = -1;
    CString caption;
    std::vector<CString> listed;
    RunCommand(ID_ICT_REPORTS, [&](CDialog& d) {
        if (auto* choice = dynamic_cast<CLoggersGroupDlg*>(&d)) {
            auto* list = dynamic_cast<CComboBox*>(d.GetDlgItem(CLoggersGroupDlg::IDC_GROUP_LIST));
            for (int i = 0; list && i < list->GetCount(); ++i) {
                CString text;
                list->GetLBText(i, text);
                listed.push_back(text);
            }
            // Picks the second item, since a report that ignored the choice and took the first
            // group would pass with item 0.
            AfxChooseComboItem(choice, CLoggersGroupDlg::IDC_GROUP_LIST, 1);
            AfxClickDlgButton(choice, CLoggersGroupDlg::IDC_GROUP_OK);
        } else if (auto* report = dynamic_cast<CLoggersManager*>(&d)) {
            opened = report->m_pLoggerGroup;
            count = report->m_loggerCount;
            caption = report->GetWindowText();
            AfxClickDlgButton(report, CLoggersManager::IDC_EXIT);
        }
    });
    EXPECT_EQ(m_dialogs, (std::vector<CString>{"Loggers Group Selection", "I.C.T. Reports"}));
    EXPECT_EQ(listed, (std::vector<CString>{"Zone1A", "ROOF"}));
    ASSERT_NE(LoggerFolder(), nullptr);
    EXPECT_EQ(opened, LoggerFolder()->GetAt(1));
    EXPECT_EQ(count, 3);
    EXPECT_EQ(caption, "I.C.T. Reports");
    EXPECT_EQ(m_app->m_nFileManagerMode, 1);
    EXPECT_TRUE(m_app->m_wndFileManagerBar.IsBarShown()) << "the bar stays with the loggers listed";
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(ReportCommandsTest, TheZelReportOpensOnTheLoggerFolderOfAModelWithoutGroups) {
    m_script.groups = {{"", 4}};
    Connect(34);
    CPlan_Memory* opened = nullptr;
    int count = -1;
    RunCommand(ID_EXCEL_LOGGER_REPORT, [&](CDialog& d) {
        // A reference cast throws if some other dialog opens, so an unexpected group choice cannot
        // pass unnoticed.
        auto& report = dynamic_cast<CLogger_Manager_ZEL&>(d);
        opened = report.m_pLoggerGroup;
        count = report.m_loggerCount;
        AfxClickDlgButton(&report, CLogger_Manager_ZEL::IDC_EXIT);
    });
    EXPECT_EQ(m_dialogs.size(), 1u) << "no group choice";
    EXPECT_EQ(opened, LoggerFolder());
    EXPECT_EQ(count, 4);
}

TEST_F(ReportCommandsTest, ASingleGroupIsStillChosenAndAnEmptyOneOpensTheReportWithoutLoggers) {
    m_script.groups = {{"EMPTY", 0}};
    Connect(1001);
    // Starts at -1 so that the 0 expected below can only come from a report dialog that really
    // opened.
    int count = -1;
    RunCommand(ID_EXCEL_LOGGER_REPORT, [&](CDialog& d) {
        if (dynamic_cast<CLoggersGroupDlg*>(&d)) {
            AfxClickDlgButton(&d, CLoggersGroupDlg::IDC_GROUP_OK);
        } else {
            count = dynamic_cast<CLogger_Manager_ZEL&>(d).m_loggerCount;
            AfxClickDlgButton(&d, CLogger_Manager_ZEL::IDC_EXIT);
        }
    });
    EXPECT_EQ(m_dialogs, (std::vector<CString>{"Loggers Group Selection", "ZEL Reports"}));
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(ReportCommandsTest, WhatEndsAReportBeforeItsDialog) {
    struct Case {
        const char* name;
        int model;
        std::vector<std::pair<std::string, int>> groups;
        bool folder;
        int readAnswer;
        bool cancelChoice;
        // 0 for model 7, which is turned away before the meter is read; the other cases read
        // exactly once.
        int reads;
        std::vector<CString> dialogs;
        std::vector<CString> messages;
    };
    const Case cases[] = {
        {"NotAReportModel", 7, {{"", 3}}, true, 1, false, 0, {}, {}},
        // A read that fails without a word of its own ends in the file manager's failure text.
        {"ReadFails", 34, {{"", 3}}, true, 0, false, 1, {}, {"Instrument doesn't respond. Test instrument connection"}},
        {"NoLoggerFiles", 34, {}, true, 1, false, 1, {}, {"No logger files in instrument!"}},
        {"NoGroupBeforeAnyChoice", 37, {}, true, 1, false, 1, {}, {"No logger files in instrument!"}},
        // A read that lists nothing at all holds no logger either.
        {"NothingListed", 37, {}, false, 1, false, 1, {}, {"No logger files in instrument!"}},
        {"ChoiceCancelled", 37, {{"A", 2}}, true, 1, true, 1, {"Loggers Group Selection"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces the whole script in place: loggerReads returns to 0, and g_loggerScript still
        // points to it.
        m_script = LoggerScript{.groups = c.groups, .folder = c.folder, .readAnswer = c.readAnswer};
        // Drops the tree the previous case left, so its loggers cannot be taken for this case's.
        m_frame->DropInstrumentFileTree();
        Connect(c.model);
        m_boxes.Clear();
        m_dialogs.clear();
        RunCommand(ID_ICT_REPORTS, [&](CDialog& d) { AfxClickDlgButton(&d, c.cancelChoice ? IDCANCEL : IDOK); });
        EXPECT_EQ(m_script.loggerReads, c.reads);
        EXPECT_EQ(m_dialogs, c.dialogs);
        EXPECT_EQ(m_boxes.Texts(), c.messages);
        if (!c.messages.empty()) {
            EXPECT_EQ(m_boxes.Boxes().back().type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
        }
    }
}

// Guards against a group index held in one byte: 280 would wrap to 24, a group named "G" with one
// logger, and both the name and the count checked at the end would differ.
TEST_F(ReportCommandsTest, AnyGroupOfMoreThan255CanBeReported) {
    m_script.groups.assign(300, {"G", 1});
    m_script.groups[280] = {"CHOSEN", 2};
    Connect(37);
    CPlan_Memory* opened = nullptr;
    RunCommand(ID_ICT_REPORTS, [&](CDialog& d) {
        if (dynamic_cast<CLoggersGroupDlg*>(&d)) {
            EXPECT_EQ(dynamic_cast<CComboBox*>(d.GetDlgItem(CLoggersGroupDlg::IDC_GROUP_LIST))->GetCount(), 300);
            AfxChooseComboItem(&d, CLoggersGroupDlg::IDC_GROUP_LIST, 280);
            AfxClickDlgButton(&d, CLoggersGroupDlg::IDC_GROUP_OK);
        } else {
            opened = dynamic_cast<CLoggersManager&>(d).m_pLoggerGroup;
            AfxClickDlgButton(&d, CLoggersManager::IDC_EXIT);
        }
    });
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->GetName(), CString("CHOSEN"));
    EXPECT_EQ(opened->GetCount(), 2);
}

}  // namespace
