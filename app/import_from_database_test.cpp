// Import from Database in the running application: offered only while no instrument is
// connected, Export to Database always greyed; a satellite transponder list with its workbook
// goes through the generation dialog to a memory file that opens again; a file of another kind
// makes no database.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/app_test_support.h"
#include "app/resources/commands.h"
#include "exchange/database_import_dlg.h"
#include "exchange/plan_generation.h"
#include "exchange/text_plan_database.h"
#include "plan/memory_doc.h"
#include "plan/plan_memory.h"
#include "plan/program.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/ui_test_support.h"

namespace {

// Each test gets a running shell whose satellite data and XDG_DATA_HOME both lead into the
// fixture's own folder, so the results do not depend on what the machine has installed. The
// environment variable, the installed folder and the dialog hooks belong to the whole process, so
// TearDown has to put each of them back.
class ImportFromDatabaseTest : public RunningShellTest {
protected:
    void SetUp() override {
        RunningShellTest::SetUp();
        const std::string data = m_folders.Folder().File("data");
        std::filesystem::create_directories(data);
        // The temporary stream closes at the end of the statement, so the file is complete before
        // it is read. The literal is split after \xB0 because a hex escape takes in every hex
        // digit that follows, and E is one.
        std::ofstream(data + "/Sat_data", std::ios::binary)
            << "1,19.2\xB0" "E,ASTRA 19.2E,CCIR,Loc.Osc.: 9750 - 10600\r\n";
        m_previousFolder = CTextPlanDatabase::SetSatelliteDataInstalledFolder(data.c_str());
        // The value is copied into a string before setenv, which may invalidate the pointer getenv
        // returned. The flag keeps "not set" apart from "set but empty", so that TearDown restores
        // the right one.
        const char* dataHome = getenv("XDG_DATA_HOME");
        m_hadDataHome = dataHome != nullptr;
        if (dataHome) m_previousDataHome = dataHome;
        setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    void TearDown() override {
        // The file dialog hook captures this and the modal hook captures a test's locals by
        // reference, so neither may outlive the test.
        AfxSetFileDialogHook(nullptr);
        AfxSetModalDialogHook(nullptr);
        CTextPlanDatabase::SetSatelliteDataInstalledFolder(m_previousFolder);
        if (m_hadDataHome)
            setenv("XDG_DATA_HOME", m_previousDataHome.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        RunningShellTest::TearDown();
    }

    // The file dialogs answer with these paths in turn, then Cancel; each one's filter is noted.
    void AnswerFiles(std::deque<std::string> paths) {
        m_paths = std::move(paths);
        AfxSetFileDialogHook([this](CFileDialog& dialog) {
            // The filter is noted before the answer is chosen, so a cancelled dialog counts too
            // and the size of m_filters is the number of file dialogs shown.
            m_filters.push_back(dialog.m_strFilter.GetString());
            if (m_paths.empty()) return static_cast<int>(IDCANCEL);
            dialog.m_chosen = {CString(m_paths.front().c_str())};
            m_paths.pop_front();
            return static_cast<int>(IDOK);
        });
    }

    CString m_previousFolder;
    std::string m_previousDataHome;
    bool m_hadDataHome = false;
    std::deque<std::string> m_paths;
    std::vector<std::string> m_filters;
};

TEST_F(ImportFromDatabaseTest, OfferedOnlyWithoutAConnectedInstrument) {
    EXPECT_TRUE(IsEnabled(ID_IMPORT_FROM_DATABASE));
    EXPECT_FALSE(IsEnabled(ID_EXPORT_TO_DATABASE));
    // Only the flag changes, so the test shows that the flag alone decides whether the import is
    // offered.
    m_app->m_bConnected = 1;
    EXPECT_FALSE(IsEnabled(ID_IMPORT_FROM_DATABASE));
    EXPECT_FALSE(IsEnabled(ID_EXPORT_TO_DATABASE));
    m_app->m_bConnected = 0;
    EXPECT_TRUE(IsEnabled(ID_IMPORT_FROM_DATABASE));
}

TEST_F(ImportFromDatabaseTest, TextDatabaseGoesThroughTheDialogToASavedMemoryFile) {
    // Two transponders of one satellite: they must come back as one program with two entries at
    // the end of the test.
    const std::string list = m_folders.Folder().File("SATS.TXT");
    std::ofstream(list, std::ios::binary) << "Astra,19.2\xB0" "E,1,11000,V,DVB-S,QPSK,27500,3/4,,a\r\n"
                                             "Astra,19.2\xB0" "E,2,12000,H,DVB-S,QPSK,27500,3/4,,b\r\n";
    const std::string saved = m_folders.Folder().File("generated.mem");
    // The order matters: the transponder list, its companion workbook, then the path to save to.
    AnswerFiles({list, KAVLO_EXCHANGE_TESTDATA "/plan_database.xls", saved});
    // A value other than 0, so that the later check for 0 proves the import reset it.
    m_app->m_byMemoryVersion = 7;
    int shown = 0;
    // A failed ASSERT leaves only this lambda, not the test. The counter rises after the template
    // check, so a wrong dialog leaves it at 0 and the check on it fails as well.
    AfxSetModalDialogHook([&](CDialog& dialog) {
        ASSERT_EQ(dialog.GetTemplateId(), static_cast<UINT>(CDatabaseImport::IDD));
        ++shown;
        auto& generation = static_cast<CDatabaseImport&>(dialog);
        const int model = generation.m_comboModel.FindStringExact(-1, GenerationModelName(28));
        ASSERT_TRUE(AfxChooseComboItem(&dialog, CDatabaseImport::IDC_MODEL_COMBO, model));
        ASSERT_TRUE(AfxClickListCheck(&dialog, CDatabaseImport::IDC_TV_LIST, 0));
        ASSERT_TRUE(AfxClickListCheck(&dialog, CDatabaseImport::IDC_SATELLITE_LIST, 0));
        ASSERT_TRUE(AfxClickDlgButton(&dialog, CDatabaseImport::IDC_OPTION_A));
        ASSERT_TRUE(AfxClickDlgButton(&dialog, IDOK));
    });
    Command(ID_IMPORT_FROM_DATABASE);
    AfxProcessEvents();

    EXPECT_EQ(shown, 1);
    ASSERT_EQ(m_filters.size(), 3u);
    EXPECT_EQ(m_filters[0], "Excel Database (*.xlsx;*.xls)|*.xlsx;*.xls|CSV Database (*.txt)|*.txt||");
    EXPECT_EQ(m_app->m_byMemoryVersion, 0);
    EXPECT_EQ(m_app->m_pPlanDatabase, nullptr);
    // The one message: the satellite's name, longer than the meter shows, is noted.
    ASSERT_EQ(m_boxes.Texts().size(), 1u);
    EXPECT_EQ(m_boxes.Texts()[0], CString("Rows left out or read with a default: 0. Sheets left out: 0. Names changed "
                                          "to fit the meter: 1. The import log \"") +
                                      (m_folders.Documents() + "/db_log.txt").c_str() + "\" lists each of them.");
    EXPECT_TRUE(std::filesystem::exists(m_folders.Documents() + "/csv_database.txt"));
    EXPECT_TRUE(std::filesystem::exists(m_folders.Documents() + "/db_log.txt"));

    CMemoryDoc document;
    // The document lives on the stack, so the framework must not delete it when it closes.
    document.m_bAutoDelete = FALSE;
    ASSERT_TRUE(document.OnOpenDocument(saved.c_str()));
    m_app->m_bMemoryFileOpen = 0;
    EXPECT_EQ(document.m_nModelCode, 28);
    // At least two folders are needed because entries 0 and 1 are read next.
    ASSERT_GE(document.m_Root.GetCount(), 2);
    EXPECT_EQ(document.m_Root.GetAt(0)->GetCount(), 1) << "CCIR";
    ASSERT_EQ(document.m_Root.GetAt(1)->GetCount(), 1) << "Astra";
    // The cast gives null for a node that is not a program, so the next check also proves the
    // node's type.
    auto* astra = dynamic_cast<CProgram*>(document.m_Root.GetAt(1)->GetAt(0));
    ASSERT_NE(astra, nullptr);
    EXPECT_EQ(astra->GetCount(), 2);
}

TEST_F(ImportFromDatabaseTest, AnotherKindOfFileMakesNoDatabase) {
    // The .csv extension is in neither of the dialog's filters.
    const std::string other = m_folders.Folder().File("plans.csv");
    std::ofstream(other) << "x\n";
    // With a single answer queued, a request for a companion workbook would be cancelled but would
    // still raise the filter count to 2.
    AnswerFiles({other});
    Command(ID_IMPORT_FROM_DATABASE);
    EXPECT_EQ(m_filters.size(), 1u) << "no companion workbook asked for";
    ASSERT_EQ(m_boxes.Texts().size(), 1u) << "the user is told why nothing happens";
    const CString text = m_boxes.Texts()[0];
    // Find answers -1 when the text is absent. Only parts are compared, and the whole message is
    // printed on failure.
    EXPECT_NE(text.Find("plans.csv\" is not a database that Import from Database reads"), -1) << text.GetString();
    EXPECT_NE(text.Find("Nothing was made."), -1) << text.GetString();
    EXPECT_EQ(m_app->m_pPlanDatabase, nullptr);
    EXPECT_FALSE(std::filesystem::exists(m_folders.Documents() + "/db_log.txt")) << "no database was opened";
}

}  // namespace
