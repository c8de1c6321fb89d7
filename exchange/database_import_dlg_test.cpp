// The memory-file generation dialog driven by control ids: what it lists and offers, which lists a
// model choice enables, the selection string it builds (plan numbers, DiSEqC options), and its
// limits: a TV plan required, at most 75 satellites.
#include "exchange/database_import_dlg.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "exchange/plan_generation.h"
#include "link/instrument.h"
#include "plan/app_state.h"
#include "testing/gui_test_support.h"
#include "testing/isolated_profile.h"
#include "testing/scripted_messagebox.h"

namespace {

using D = CDatabaseImport;

// A database that lists the plans it was given; "OK" and "STOP" are a satellite data file's
// answers for a position it lacks.
class CListedDatabase : public CPlanDatabase {
public:
    // Marks the database open without a file, so OnInitDialog goes on to the scan.
    CListedDatabase(std::vector<std::string> tv, std::vector<std::string> manual, std::vector<std::string> satellites)
        : m_tv(std::move(tv)), m_manual(std::move(manual)), m_satellites(std::move(satellites)) {
        m_bOpen = TRUE;
    }
    void SetOpen(BOOL open) { m_bOpen = open; }
    BOOL ScanDatabase(int& tv, int& manual, int& satellites) override {
        // Sets the dialog's counts and the base class members together, since OnModelChange asks
        // for its counts separately. The listed count takes in manual plans and satellites,
        // including "OK" and "STOP" entries.
        tv = m_nTvPlanCount = static_cast<int>(m_tv.size());
        manual = m_nManualPlanCount = static_cast<int>(m_manual.size());
        satellites = static_cast<int>(m_satellites.size());
        m_nListedPlanCount = manual + satellites;
        return TRUE;
    }
    // Ignores the kind and looks the number up in one row of TV, manual and satellite names. With
    // 2 TV plans and 1 manual plan, plan 4 is all[3], the first satellite; a number outside 1 to
    // the total gives an empty name.
    CString GetPlanName(int kind, int plan) override {
        std::vector<std::string> all = m_tv;
        all.insert(all.end(), m_manual.begin(), m_manual.end());
        all.insert(all.end(), m_satellites.begin(), m_satellites.end());
        return plan >= 1 && static_cast<size_t>(plan) <= all.size() ? CString(all[static_cast<size_t>(plan) - 1])
                                                                       : CString();
    }

private:
    std::vector<std::string> m_tv, m_manual, m_satellites;
};

// Returns the texts in list order, so a test can compare contents and order in one step.
std::vector<std::string> Names(CListBox& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) {
        CString text;
        list.GetText(i, text);
        names.emplace_back(text.GetString());
    }
    return names;
}

std::vector<std::string> Names(CComboBox& combo) {
    std::vector<std::string> names;
    for (int i = 0; i < combo.GetCount(); ++i) {
        CString text;
        combo.GetLBText(i, text);
        names.emplace_back(text.GetString());
    }
    return names;
}

// The id must belong to a control of the dialog, as the pointer is used without a check.
bool Enabled(CDialog& dialog, int id) { return dialog.GetDlgItem(id)->IsWindowEnabled(); }

class DatabaseImportTest : public GuiTest {
protected:
    // The instrument is deleted and its pointer cleared before the base class takes down the rest;
    // deleting a null pointer does nothing, so tests that leave none need no special case.
    void TearDown() override {
        delete m_app.m_pInstrument;
        m_app.m_pInstrument = nullptr;
        GuiTest::TearDown();
    }

    // Runs the dialog; `act` drives it and leaves it open or ended.
    INT_PTR Run(CPlanDatabase& database, const std::function<void(D&)>& act, CString* selection = nullptr) {
        D dialog(database);
        // The cast relies on this dialog being the one that DoModal shows to the hook.
        AfxSetModalDialogHook([&](CDialog& shown) { act(static_cast<D&>(shown)); });
        const INT_PTR answer = dialog.DoModal();
        // The hook holds a reference to act, which ends with this call, so it must not stay
        // installed for a later dialog.
        AfxSetModalDialogHook(nullptr);
        if (selection) *selection = dialog.m_strSelection;
        return answer;
    }

    // Chooses the model in the combo by its name.
    static void ChooseModel(D& dialog, const CString& name) {
        // Looks the index up by name, because the place in the combo depends on which codes were
        // offered. A failed assertion leaves only this helper, not the calling test.
        const int index = dialog.m_comboModel.FindStringExact(-1, name);
        ASSERT_GE(index, 0) << name.GetString();
        ASSERT_TRUE(AfxChooseComboItem(&dialog, D::IDC_MODEL_COMBO, index));
    }

    // Members are built in this order and destroyed in reverse, so the isolated profile is there
    // for the whole life of the application state.
    CIsolatedProfile m_profile;
    CAppState m_app;
    CScriptedMessageBox m_boxes;
};

TEST_F(DatabaseImportTest, OpeningListsThePlansAndOffersTheModels) {
    // The "OK" in the middle shows that the satellite after it is still listed.
    CListedDatabase database({"CCIR", "OIRT"}, {"Astra manual"}, {"ASTRA", "OK", "HOTBIRD"});
    Run(database, [&](D& dialog) {
        EXPECT_EQ(Names(dialog.m_listTv), (std::vector<std::string>{"CCIR", "OIRT"}));
        EXPECT_EQ(Names(dialog.m_listManual), (std::vector<std::string>{"Astra manual"}));
        EXPECT_EQ(Names(dialog.m_listSatellites), (std::vector<std::string>{"ASTRA", "HOTBIRD"}));
        EXPECT_EQ(dialog.m_nSatelliteCount, 2) << "the satellite left out is not counted";
        const std::vector<std::string> models = Names(dialog.m_comboModel);
        // The 84 models and the "ALL INSTRUMENT" entry.
        ASSERT_EQ(models.size(), 85u);
        EXPECT_EQ(models[0], "ALL INSTRUMENT");
        for (const int code : GenerationModelOrder())
            EXPECT_NE(std::find(models.begin(), models.end(), GenerationModelName(code).GetString()), models.end())
                << code;
        EXPECT_NE(std::find(models.begin(), models.end(), "PLOVIS-DURIX kaf"), models.end());
        EXPECT_TRUE(Enabled(dialog, D::IDC_MODEL_COMBO));
        // The casts give the list a single element type; the dialog's enumerators and IDOK have
        // different types, and the loop could not deduce one from the mix.
        for (int id : {int(D::IDC_TV_LIST), int(D::IDC_MANUAL_LIST), int(D::IDC_SATELLITE_LIST), int(D::IDC_TV_ALL),
                       int(D::IDC_MANUAL_ALL), int(D::IDC_SATELLITE_ALL), int(D::IDC_OPTION_NOT_SELECTED),
                       int(D::IDC_OPTION_D), int(IDOK)})
            EXPECT_FALSE(Enabled(dialog, id)) << id;
        EXPECT_EQ(dialog.m_comboModel.GetCurSel(), CB_ERR) << "no model chosen yet";
        AfxClickDlgButton(&dialog, IDCANCEL);
    });
}

TEST_F(DatabaseImportTest, NothingIsListedWithoutAnOpenDatabaseOrAfterStop) {
    CListedDatabase closed({"CCIR"}, {}, {"ASTRA"});
    closed.SetOpen(FALSE);
    // The stop comes after one satellite was added, so lists that are already partly filled must
    // not lead to a filled combo.
    CListedDatabase stopped({"CCIR"}, {}, {"ASTRA", "STOP", "HOTBIRD"});
    // Both roads end in the same state: the closed database returns before the scan, the stopped
    // one in the middle of the satellites.
    for (CListedDatabase* database : {&closed, &stopped}) {
        Run(*database, [&](D& dialog) {
            EXPECT_EQ(dialog.m_comboModel.GetCount(), 0);
            EXPECT_FALSE(Enabled(dialog, IDOK));
            AfxClickDlgButton(&dialog, IDCANCEL);
        });
    }
}

TEST_F(DatabaseImportTest, ModelChoiceEnablesTheListsTheModelTakes) {
    struct Case {
        // In a Case, 0 stands for the "ALL INSTRUMENT" entry, not for a model code.
        int model;  // 0: every model
        bool tv, manual, satellites, options;
    };
    const Case cases[] = {
        {28, true, true, true, true},  // all three lists
        {22, true, true, false, false},  // terrestrial and cable
        {61, false, true, true, true},   // satellite
        {0, true, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.model);
        // One plan of each kind keeps all counts above zero, so what is enabled depends on the
        // model's answer alone.
        CListedDatabase database({"CCIR"}, {"Manual"}, {"ASTRA"});
        Run(database, [&](D& dialog) {
            ChooseModel(dialog, c.model ? GenerationModelName(c.model) : CString("ALL INSTRUMENT"));
            EXPECT_EQ(Enabled(dialog, D::IDC_TV_LIST), c.tv);
            EXPECT_EQ(Enabled(dialog, D::IDC_TV_ALL), c.tv);
            EXPECT_EQ(Enabled(dialog, D::IDC_MANUAL_LIST), c.manual);
            EXPECT_EQ(Enabled(dialog, D::IDC_SATELLITE_LIST), c.satellites);
            EXPECT_EQ(Enabled(dialog, D::IDC_SATELLITE_ALL), c.satellites);
            EXPECT_EQ(Enabled(dialog, D::IDC_OPTION_B), c.options);
            AfxClickDlgButton(&dialog, IDCANCEL);
        });
        // The choice must also reach the application state. The row for every model has no single
        // code to compare with.
        if (c.model) { EXPECT_EQ(m_app.m_nModelCode, c.model); }
    }
}

TEST_F(DatabaseImportTest, SelectionNamesThePlansAndTheirOptions) {
    // Plans: TV 0 and 1, manual 2, satellites 3, 4 (left out) and 5.
    CListedDatabase database({"CCIR", "OIRT"}, {"Astra manual"}, {"ASTRA", "OK", "HOTBIRD"});
    CString selection;
    const INT_PTR answer = Run(
        database,
        [&](D& dialog) {
            ChooseModel(dialog, GenerationModelName(28));
            ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_TV_LIST, 0));
            EXPECT_EQ(dialog.m_strTvTokens, "0T;");
            EXPECT_TRUE(Enabled(dialog, IDOK));
            ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_MANUAL_LIST, 0));
            EXPECT_EQ(dialog.m_listTv.GetCurSel(), LB_ERR) << "the other lists lose their selection";
            // Place 1 in the list is HOTBIRD, because the "OK" position was left out; its plan
            // number is still 5.
            ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_SATELLITE_LIST, 1));
            EXPECT_EQ(dialog.m_strSatelliteTokens, "5S-0;") << "the plan number, not the list place";
            // Option b is the fourth button of the group, counted from 0, hence 3 in the token.
            ASSERT_TRUE(AfxClickDlgButton(&dialog, D::IDC_OPTION_B));
            EXPECT_EQ(dialog.m_strSatelliteTokens, "5S-3;");
            EXPECT_EQ(dialog.m_strManualTokens, "2M-0;") << "the manual plan is not the current item";
            // Back on the satellite, the radio group shows its option.
            ASSERT_TRUE(AfxClickDlgButton(&dialog, D::IDC_OPTION_NONE));
            EXPECT_EQ(dialog.m_strSatelliteTokens, "5S-1;");
            ASSERT_TRUE(AfxClickDlgButton(&dialog, D::IDC_OPTION_B));
            // The first click unticks the manual plan and leaves the radio group alone; the second
            // ticks it again and shows its own option, 0, instead of the 3 just given to HOTBIRD.
            ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_MANUAL_LIST, 0));
            ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_MANUAL_LIST, 0));
            EXPECT_EQ(dialog.m_nOption, 0) << "the manual plan's own option";
            ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_SATELLITE_LIST, 0));
            // Unticks and ticks HOTBIRD again, which shows that its option outlives the untick.
            ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_SATELLITE_LIST, 1));
            ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_SATELLITE_LIST, 1));
            EXPECT_EQ(dialog.m_nOption, 3) << "HOTBIRD's option b";
            AfxClickDlgButton(&dialog, IDOK);
        },
        &selection);
    EXPECT_EQ(answer, IDOK);
    // Grouped by kind and then in list order, not in the order of the clicks: HOTBIRD was ticked
    // before ASTRA but comes after it.
    EXPECT_EQ(selection, "0T;2M-0;3S-0;5S-3;");
    EXPECT_TRUE(m_boxes.Texts().empty());
}

TEST_F(DatabaseImportTest, OnlyASatelliteModelGoesWithoutATvPlan) {
    // Model 61 takes satellites alone, while 28 takes all three lists and so needs a TV plan as
    // well.
    for (const int model : {61, 28}) {
        SCOPED_TRACE(model);
        // The fixture lives through both rounds, so boxes from an earlier round would spoil the
        // count.
        m_boxes.Clear();
        CListedDatabase database({"CCIR"}, {"Manual"}, {"ASTRA"});
        CString selection;
        const INT_PTR answer = Run(
            database,
            [&](D& dialog) {
                ChooseModel(dialog, GenerationModelName(model));
                ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_SATELLITE_LIST, 0));
                // For model 28 this press is refused and the dialog stays open, which lets the
                // same run tick a TV plan and press again.
                AfxClickDlgButton(&dialog, IDOK);
                if (model == 28) {
                    ASSERT_EQ(m_boxes.Texts().size(), 1u);
                    EXPECT_EQ(m_boxes.Texts()[0], "A Television Plan must be selected!");
                    ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_TV_LIST, 0));
                    AfxClickDlgButton(&dialog, IDOK);
                }
            },
            &selection);
        EXPECT_EQ(answer, IDOK);
        // The satellite is plan 2, after TV plan 0 and manual plan 1, and keeps that number
        // whether or not a TV plan is chosen.
        EXPECT_EQ(selection, model == 61 ? "2S-0;" : "0T;2S-0;");
    }
}

TEST_F(DatabaseImportTest, AtMost75SatellitesGoIntoOneMemoryFile) {
    std::vector<std::string> satellites;
    // One more than the limit, so that ticking them all is refused and leaving out one is
    // accepted.
    for (int i = 1; i <= 76; ++i) satellites.push_back("SAT" + std::to_string(i));
    CListedDatabase database({"CCIR"}, {}, satellites);
    CString selection;
    const INT_PTR answer = Run(
        database,
        [&](D& dialog) {
            ChooseModel(dialog, GenerationModelName(28));
            ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_TV_LIST, 0));
            // The first press of the button ticks all 76 satellites.
            ASSERT_TRUE(AfxClickDlgButton(&dialog, D::IDC_SATELLITE_ALL));
            AfxClickDlgButton(&dialog, IDOK);
            ASSERT_EQ(m_boxes.Texts().size(), 1u);
            EXPECT_EQ(m_boxes.Texts()[0], "Too many satellites selected: 76 (max 75)");
            // Select - Deselect All unticks them all; then 75 are ticked.
            ASSERT_TRUE(AfxClickDlgButton(&dialog, D::IDC_SATELLITE_ALL));
            EXPECT_EQ(dialog.m_strSatelliteTokens, "");
            // All boxes are unticked at this point, so each click ticks one: places 0 to 74, with
            // the last satellite left out.
            for (int i = 0; i < 75; ++i) ASSERT_TRUE(AfxClickListCheck(&dialog, D::IDC_SATELLITE_LIST, i));
            AfxClickDlgButton(&dialog, IDOK);
        },
        &selection);
    EXPECT_EQ(answer, IDOK);
    // Still the one box from the refused attempt: exactly 75 satellites raise no message.
    EXPECT_EQ(m_boxes.Texts().size(), 1u);
    // "0T;" has 3 characters and "1S-0;" has 5, so 8 characters show the TV plan and the first
    // satellite, whose number follows it directly because there are no manual plans.
    EXPECT_EQ(selection.Left(8), "0T;1S-0;");
    int tokens = 0;
    for (int at = selection.Find(';'); at >= 0; at = selection.Find(';', at + 1)) ++tokens;
    EXPECT_EQ(tokens, 76) << "the TV plan and 75 satellites";
}

// With no satellite tokens OnOK counts 1, which is within the limit, and the TV plan rule does not
// apply as nothing else is ticked.
TEST_F(DatabaseImportTest, TvPlansAloneNeedNoSatelliteCount) {
    CListedDatabase database({"CCIR", "OIRT"}, {}, {});
    CString selection;
    EXPECT_EQ(Run(
                  database,
                  [&](D& dialog) {
                      ChooseModel(dialog, CString("ALL INSTRUMENT"));
                      ASSERT_TRUE(AfxClickDlgButton(&dialog, D::IDC_TV_ALL));
                      AfxClickDlgButton(&dialog, IDOK);
                  },
                  &selection),
              IDOK);
    // The string holds TV tokens alone, which carry no option; the empty manual and satellite
    // parts add nothing, not even a separator.
    EXPECT_EQ(selection, "0T;1T;");
    EXPECT_TRUE(m_boxes.Texts().empty());
}

}  // namespace
