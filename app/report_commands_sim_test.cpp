// The DRAVIMO report command against the simulated length-framed meter 37 holding the loggers of
// a building in two groups: the meter connected through its USB-serial bridge on a
// pseudo-terminal, the command run by its id (its menu item stays greyed), the group chosen and
// the report dialog given that group's loggers; a document made from them and read back; and
// what ends the command before its dialog when the meter holds no logger or stops answering.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "app/resources/commands.h"
#include "link/model_table.h"
#include "plan/plan_memory.h"
#include "platform/ui/file_dialog.h"
#include "reports/dravimo_report_dialog.h"
#include "reports/loggers_group_dlg.h"
#include "testing/pdf_probe.h"
#include "testing/sim_lengthframed_loggers.h"
#include "testing/virtual_clock.h"

namespace {

using Dravimo = CLogger_Manager_Dravimo;

constexpr DWORD kReportCommandsSimBridgeVendor = 1221;
constexpr DWORD kModel37Bridge = 2016;
constexpr DWORD kSerialNumber = 4711;
constexpr BYTE kSpectra = 9;
constexpr size_t kSpectrumSize = 2604;

class DravimoCommandTest : public RunningShellTest {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        CSimLfIdentity identity(37);
        identity.serialNumber = kSerialNumber;
        m_sim.SetIdentity(identity);
    }
    void TearDown() override {
        AfxSetModalDialogHook(nullptr);
        AfxSetFileDialogHook(nullptr);
        // The link and the model object go while their clock and simulator still exist.
        if (m_app->m_pSerialPort != nullptr) m_app->m_pSerialPort->Close();
        m_app->CreateInstrument(kNoModel);
        RunningShellTest::TearDown();
    }

    void Connect() {
        ConnectThroughBridge(*m_app, m_folders, 37, kReportCommandsSimBridgeVendor, kModel37Bridge, m_sim.AttachPty().PortName().str());
        ASSERT_EQ(m_app->m_nModelCode, 37);
        ASSERT_EQ(m_app->m_bConnected.load(), 1);
        m_boxes.Clear();
    }

    // Runs the DRAVIMO command by its id; each modal dialog that opens is noted by its caption
    // and handled by answer.
    void RunCommand(const std::function<void(CDialog&)>& answer) {
        AfxSetModalDialogHook([&](CDialog& d) {
            m_dialogs.push_back(d.GetWindowText());
            answer(d);
        });
        Command(ID_PDF_LOGGER_REPORT);
        AfxSetModalDialogHook(nullptr);
    }

    static std::vector<CString> Entries(CWnd& d, int id) {
        std::vector<CString> texts;
        if (auto* combo = dynamic_cast<CComboBox*>(d.GetDlgItem(id))) {
            for (int i = 0; i < combo->GetCount(); ++i) {
                CString text;
                combo->GetLBText(i, text);
                texts.push_back(text);
            }
        } else if (auto* list = dynamic_cast<CListBox*>(d.GetDlgItem(id))) {
            for (int i = 0; i < list->GetCount(); ++i) {
                CString text;
                list->GetText(i, text);
                texts.push_back(text);
            }
        }
        return texts;
    }

    // The files the meter holds: kind, index and bytes.
    std::vector<std::string> Held() {
        std::vector<std::string> files;
        for (const CSimItemKey& key : m_sim.Files().List())
            files.push_back(std::to_string(key.category) + "." + std::to_string(key.number) + " " +
                            SimHex(*m_sim.Files().Get(key)));
        return files;
    }

    // Answers come in real time; the meter's pauses pass once every thread waits.
    CAutoClock m_clock;
    CScopedClock m_scopedClock{&m_clock};
    CSimLengthFramed m_sim{CSimLfIdentity(37)};
    std::vector<CString> m_dialogs;
};

TEST_F(DravimoCommandTest, TheChosenGroupsLoggersGoIntoTheReportDialogAndItsDocument) {
    SimLfPutBuildingLoggers(m_sim);
    const std::vector<std::string> before = Held();
    Connect();
    EXPECT_FALSE(IsEnabled(ID_PDF_LOGGER_REPORT)) << "the item stays greyed with a report model connected";

    const std::string pdf = m_folders.Folder().File("building.pdf");
    AfxSetFileDialogHook([&](CFileDialog& dialog) {
        EXPECT_FALSE(dialog.m_bOpenFileDialog);
        dialog.m_chosen = {CString(pdf.c_str())};
        return static_cast<int>(IDOK);
    });
    std::vector<CString> groups, listed;
    CPlan_Memory* opened = nullptr;
    int count = -1;
    CString total;
    RunCommand([&](CDialog& d) {
        if (dynamic_cast<CLoggersGroupDlg*>(&d) != nullptr) {
            groups = Entries(d, CLoggersGroupDlg::IDC_GROUP_LIST);
            AfxClickDlgButton(&d, CLoggersGroupDlg::IDC_GROUP_OK);  // the first group, as it starts
            return;
        }
        auto& report = dynamic_cast<Dravimo&>(d);
        opened = report.m_pLoggerGroup;
        count = report.m_loggerCount;
        total = report.GetDlgItem(Dravimo::IDC_LOGGER_COUNT)->GetWindowText();
        listed = Entries(report, Dravimo::IDC_LOGGER_LIST);
        const auto flat = std::find(listed.begin(), listed.end(), CString("FLAT1A"));
        ASSERT_NE(flat, listed.end());
        ASSERT_TRUE(AfxClickListCheck(&report, Dravimo::IDC_LOGGER_LIST, static_cast<int>(flat - listed.begin())));
        ASSERT_TRUE(AfxTypeText(&report, Dravimo::IDC_TECHNICIAN, "ANNA"));
        ASSERT_TRUE(AfxClickDlgButton(&report, IDOK));
        EXPECT_EQ(report.GetModalResult(), -1) << "the dialog stays open after a document";
        AfxClickDlgButton(&report, IDCANCEL);
    });

    EXPECT_EQ(m_dialogs, (std::vector<CString>{"Loggers Group Selection", ""}));
    EXPECT_EQ(groups, (std::vector<CString>{"Zone1A", "SPARE"}));
    CPlan_Memory* root = m_app->m_pInstrumentFileTree;
    ASSERT_NE(root, nullptr);
    ASSERT_GT(root->GetCount(), 0);
    CPlan_Memory* folder = root->GetAt(0);
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(opened, folder->GetAt(0));
    EXPECT_EQ(count, 4);
    EXPECT_EQ(total, "4");
    std::vector<CString> sorted = listed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<CString>{"FLAT1A", "FLAT9C", "HEADOUT", "ROOF"}));
    EXPECT_TRUE(m_app->m_wndFileManagerBar.IsBarShown()) << "the bar stays with the loggers listed";
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"pdf file generated correctly!"});

    // The document carries the meter that was read and the one logger ticked.
    ASSERT_TRUE(std::filesystem::exists(pdf));
    EXPECT_TRUE(QpdfCheckPasses(pdf));
    const std::string text = ShellOutput("pdftotext -layout '" + pdf + "' -");
    EXPECT_NE(text.find("Serial number: " + std::to_string(kSerialNumber)), std::string::npos) << text;
    EXPECT_NE(text.find("Technician: ANNA"), std::string::npos);
    EXPECT_NE(text.find("FLAT1A"), std::string::npos);
    EXPECT_NE(text.find("MUX 1"), std::string::npos) << "the logger's own measurements";
    for (const char* other : {"HEADOUT", "FLAT9C", "SPARE"}) EXPECT_EQ(text.find(other), std::string::npos) << other;
    // Reading the loggers for a report leaves them all on the meter.
    EXPECT_EQ(Held(), before);
}

TEST_F(DravimoCommandTest, TheSecondGroupIsALoggerAlone) {
    SimLfPutBuildingLoggers(m_sim);
    Connect();
    std::vector<CString> listed;
    int count = -1;
    RunCommand([&](CDialog& d) {
        if (dynamic_cast<CLoggersGroupDlg*>(&d) != nullptr) {
            AfxChooseComboItem(&d, CLoggersGroupDlg::IDC_GROUP_LIST, 1);
            AfxClickDlgButton(&d, CLoggersGroupDlg::IDC_GROUP_OK);
            return;
        }
        auto& report = dynamic_cast<Dravimo&>(d);
        count = report.m_loggerCount;
        listed = Entries(report, Dravimo::IDC_LOGGER_LIST);
        AfxClickDlgButton(&report, IDCANCEL);
    });
    EXPECT_EQ(count, 1);
    EXPECT_EQ(listed, std::vector<CString>{"SPARE"});
    EXPECT_TRUE(m_boxes.Texts().empty());
}

// One connection, the meter's files changed between the cases; the meter that stops answering
// comes last. The read says why it failed, and nothing more.
TEST_F(DravimoCommandTest, WhatEndsTheReportBeforeItsDialog) {
    struct Case {
        const char* name;
        bool loggers;       // the meter holds the building's loggers
        bool cancelChoice;  // the group selection is cancelled
        bool silent;        // the meter stops answering
        std::vector<CString> dialogs;
        std::vector<CString> messages;
    };
    const Case cases[] = {
        {"NoLoggerOnTheMeter", false, false, false, {}, {"No logger files in instrument!"}},
        {"ChoiceCancelled", true, true, false, {"Loggers Group Selection"}, {}},
        {"MeterStopsAnswering", true, false, true, {}, {"Instrument doesn't respond. Test instrument connection"}},
    };
    Connect();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A meter without loggers still holds its user data and a spectrum.
        m_sim.Files().Clear();
        m_sim.Files().Put({kSpectra, 0}, SimLfImage(kSpectra, 0, 16, "OWNER"));
        m_sim.Files().Put({kSpectra, 3}, SimLfImage(kSpectra, 3, kSpectrumSize, "SPEC3"));
        if (c.loggers) SimLfPutBuildingLoggers(m_sim);
        if (c.silent) m_sim.SilenceNext(1000);
        m_boxes.Clear();
        m_dialogs.clear();
        RunCommand([&](CDialog& d) { AfxClickDlgButton(&d, c.cancelChoice ? IDCANCEL : IDOK); });
        EXPECT_EQ(m_dialogs, c.dialogs);
        EXPECT_EQ(m_boxes.Texts(), c.messages);
        if (!c.loggers && !m_boxes.Boxes().empty()) {
            EXPECT_EQ(m_boxes.Boxes()[0].type & MB_ICONMASK, static_cast<UINT>(MB_ICONWARNING));
        }
    }
}

}  // namespace
