/*
 * Exercises the channel-plan view from the outside: its commands, keys, context menu, columns,
 * level units and programme editing. Most tests open the view on a logging record, select rows,
 * run a handler and then compare the record's log, the rows, the modified flag or the message
 * texts. Fake instruments and scripted dialogs take the place of a meter and a user. The profile
 * path and the registered instrument constructors outlive a single test, so the tests that change
 * them put them back at the end.
 */
#include "views/plans/program_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "channels/custom/channel_custom.h"
#include "channels/custom/custom_program.h"
#include "link/factory.h"
#include "link/instrument_type_dialog.h"
#include "plan/memory_doc.h"
#include "plan/propriety_plans.h"
#include "platform/base/profile.h"
#include "platform/base/test_support.h"
#include "testing/fake_instrument.h"
#include "testing/master_folder.h"
#include "testing/scripted_modify_program.h"
#include "platform/ui/menu.h"
#include "platform/ui/ui_test_support.h"
#include "platform/ui/resources.h"
#include "platform/ui/win_app.h"
#include "testing/scripted_messagebox.h"
#include "views/plans/mem_views_common.h"
#include "views/plans/plans_test_support.h"

namespace {

using ::testing::ElementsAre;

// The context menu as the application registers it (menu 156).
const MenuEntry kContextMenu[] = {
    MENU_POPUP("Plan"),
    MENU_ITEM(ID_CONTEXT_CUT, "Cu&t\tCtrl+X"),
    MENU_ITEM(ID_CONTEXT_COPY, "&Copy\tCtrl+C"),
    MENU_ITEM(ID_CONTEXT_PASTE, "&Paste\tCtrl+V"),
    MENU_SEPARATOR,
    MENU_ITEM(ID_CONTEXT_ADD, "&Add"),
    MENU_ITEM(ID_CONTEXT_DELETE, "&Delete"),
    MENU_ITEM(ID_CONTEXT_MODIFY, "&Modify"),
    MENU_END,
};

// Adds the context menu and a message box script to the common plan-view fixture.
class ProgramViewTest : public PlanViewTest {
protected:
    void SetUp() override {
        PlanViewTest::SetUp();
        AfxRegisterMenu(MenuResource{IDR_PLAN_CONTEXT_MENU, kContextMenu, std::size(kContextMenu)});
    }
    std::vector<CString> Column(int column) {
        std::vector<CString> texts;
        CListCtrl& list = m_view->GetListCtrl();
        for (int r = 0; r < list.GetItemCount(); ++r) texts.push_back(list.GetItemText(r, column));
        return texts;
    }
    // Opens the context menu; answers the grayed states by command, choosing nothing.
    std::map<UINT, bool> ContextMenu(bool* shown = nullptr) {
        std::map<UINT, bool> grayed;
        // Cleared first, so it stays false when the view opens no menu at all.
        if (shown) *shown = false;
        // The hook takes the place of the open menu, and its result 0 means that no command was
        // chosen. It holds references to locals of this function, so it is removed before the
        // return.
        AfxSetPopupMenuHook([&](const CMenu& popup, POINT) -> UINT {
            if (shown) *shown = true;
            for (const CMenu::Item& item : popup.Items())
                if (!item.separator) grayed[item.id] = (item.state & MF_GRAYED) != 0;
            return 0;
        });
        m_view->OnRButtonDown(0, CPoint(5, 30));
        AfxSetPopupMenuHook(nullptr);
        return grayed;
    }
    // Catches the message boxes so that a test can check their texts without a user to close them.
    CScriptedMessageBox m_boxes;
};

// Each deletion moves the later rows up by one, so the selected rows 2, 5 and 6 are deleted as 2,
// 5 - 1 = 4 and 6 - 2 = 4. Of ten entries seven remain.
TEST_F(ProgramViewTest, DeleteRemovesTheEntriesSelectedBeforeTheCommand) {
    ASSERT_NE(Open(new CLoggingRecord(13), 13), nullptr);
    Select({2, 5, 6});
    m_view->OnCommand(ID_PLAN_DELETE);
    EXPECT_THAT(m_record->log, ElementsAre("Delete 2", "Delete 4", "Delete 4"));
    EXPECT_EQ(m_view->GetListCtrl().GetItemCount(), 7);
    // A cell's text is the entry's number followed by the column, so "1030" is entry 103 in column
    // 0, which moved up into row 2.
    EXPECT_EQ(m_view->GetListCtrl().GetItemText(2, 0), "1030");
    EXPECT_TRUE(m_doc->IsModified());
}

TEST_F(ProgramViewTest, RefusedDeletionStillShowsWhatWasRemoved) {
    auto* record = new CLoggingRecord(13);
    // Counted from 0: the first deletion succeeds and the second is refused. The log shows that
    // the third is not tried, and nine of the ten rows remain.
    record->m_refuseDeleteCall = 1;
    ASSERT_NE(Open(record, 13), nullptr);
    Select({2, 5, 6});
    m_view->OnDelete();
    EXPECT_THAT(m_record->log, ElementsAre("Delete 2", "Delete 4"));
    EXPECT_EQ(m_view->GetListCtrl().GetItemCount(), 9);
    EXPECT_TRUE(m_doc->IsModified());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// Each of the three commands shows the message once, and none of them reaches the record.
TEST_F(ProgramViewTest, DeleteWithoutSelectionSaysSo) {
    ASSERT_NE(Open(new CLoggingRecord(13), 13), nullptr);
    m_view->OnDelete();
    m_view->OnModify();
    m_view->OnCopy();
    EXPECT_THAT(m_boxes.Texts(), ElementsAre("The selected line can't be modified", "The selected line can't be modified",
                                             "The selected line can't be modified"));
    EXPECT_TRUE(m_record->log.empty());
}

// With rows 3 and 7 selected the new entry goes in before row 7. The second Add finds no selection
// and appends, which makes 12 rows from 10.
TEST_F(ProgramViewTest, AddInsertsBeforeTheLastSelectedRowOrAppends) {
    ASSERT_NE(Open(new CLoggingRecord(13), 13), nullptr);
    Select({3, 7});
    m_view->OnAdd();
    m_view->OnAdd();  // the rebuild selected nothing
    EXPECT_THAT(m_record->log, ElementsAre("Insert 7", "Append"));
    EXPECT_EQ(m_view->GetListCtrl().GetItemCount(), 12);
    // The logging record numbers an inserted entry 999, so row 7 now starts with "9990".
    EXPECT_EQ(m_view->GetListCtrl().GetItemText(7, 0), "9990");
}

TEST_F(ProgramViewTest, AddToAFullRecordSaysOutOfMemory) {
    // The arguments after the type are the number of entries and the capacity: ten of ten, so
    // there is no room left.
    ASSERT_NE(Open(new CLoggingRecord(13, 10, 10), 13), nullptr);
    m_view->OnAdd();
    EXPECT_THAT(m_boxes.Texts(), ElementsAre("Out of Memory Program"));
    EXPECT_TRUE(m_record->log.empty());
    EXPECT_FALSE(m_doc->IsModified());
}

// An instrument object that only knows its model's frequency limits.
class CLimitsInstrument : public CFakeInstrument {
public:
    CLimitsInstrument(int model, double terrMin, double terrMax, double satMin, double satMax)
        : CFakeInstrument(model), m_limits{terrMin, terrMax, satMin, satMax} {}
    double GetTerrMinFreqMHz() override { return m_limits[0]; }
    double GetTerrMaxFreqMHz() override { return m_limits[1]; }
    double GetSatMinFreqMHz() override { return m_limits[2]; }
    double GetSatMaxFreqMHz() override { return m_limits[3]; }

private:
    // In the order of the constructor: terrestrial minimum and maximum, then satellite minimum and
    // maximum, in MHz.
    double m_limits[4];
};

// Keeps the order of CLimitsInstrument, so a record's limits can be compared with a model's in one
// check.
std::vector<float> Limits(CProgram& record) {
    return {record.GetTerrMinFreq(), record.GetTerrMaxFreq(), record.GetSatMinFreq(), record.GetSatMaxFreq()};
}

// A plan opened from a file keeps the limits it was saved with, none for a file made without an
// instrument. Add and Modify give it those of the model it was made for (its model code) without
// that instrument; a plan that names no model takes the current instrument's, or the remembered
// model's while none is current.
TEST_F(ProgramViewTest, AddAndModifyTakeTheLimitsOfThePlansModel) {
    // A fresh profile remembers no model, so the test decides when one becomes known.
    basetest::TempFolder folder;
    CProfile::SetPath(folder.File("profile.ini").c_str());
    // Makes model 57 constructible with known limits. The constructor registered before is kept
    // and put back at the end, so later tests do not meet this one.
    const InstrumentConstructor previous = RegisterInstrumentClass(
        57, [](CSerialPortEx*) { return new CLimitsInstrument(57, 45.0, 862.0, 950.0, 2150.0); });
    const std::vector<float> model57 = {45.0f, 862.0f, 950.0f, 2150.0f};
    // Differs from model 57 in all four limits, so the result shows which of the two models they
    // came from.
    CLimitsInstrument current(40, 5.0, 1000.0, 900.0, 2200.0);

    auto* record = new CLoggingRecord(13);
    record->m_nModelCode = 57;
    ASSERT_NE(Open(record, 13), nullptr);
    Select({0});
    m_view->OnModify();
    EXPECT_EQ(Limits(*m_record), model57) << "without an instrument";
    m_state.m_pInstrument = &current;
    // Spoils one limit, so the next check passes only if Add fills it in again and not on what
    // Modify left behind.
    m_record->SetTerrMaxFreq(0.0f);
    m_view->OnAdd();
    EXPECT_EQ(Limits(*m_record), model57) << "another model current";
    CloseView();

    // This record has no model code, and the model 40 instrument is still the current one.
    ASSERT_NE(Open(new CLoggingRecord(13), 13), nullptr);
    Select({0});
    m_view->OnModify();
    EXPECT_EQ(Limits(*m_record), (std::vector<float>{5.0f, 1000.0f, 900.0f, 2200.0f})) << "no model: the current one";
    CloseView();

    m_state.m_pInstrument = nullptr;
    // Neither an instrument nor a remembered model is left here, so the record keeps its own 47 to
    // 860 MHz, and its satellite limits stay 0.
    auto* unknown = new CLoggingRecord(13);
    unknown->SetTerrMinFreq(47.0f);
    unknown->SetTerrMaxFreq(860.0f);
    ASSERT_NE(Open(unknown, 13), nullptr);
    Select({0});
    m_view->OnModify();
    EXPECT_EQ(Limits(*m_record), (std::vector<float>{47.0f, 860.0f, 0.0f, 0.0f})) << "nothing known: its own";
    // Once a model is remembered, its limits replace even those the record already had.
    CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", 57);
    m_view->OnAdd();
    EXPECT_EQ(Limits(*m_record), model57) << "no model, none current: the remembered one";
    RegisterInstrumentClass(57, previous);
    CProfile::SetPath("");
}

// A custom list that names no model, opened at a fresh start (no meter, no remembered model) and
// holding no limits of its own: Add and Modify ask for the model with the instrument-type dialog
// and hand the programme dialog that model's limits, not 0 to 0; the answer is remembered, so the
// next edit asks nothing. Cancelling the question starts no edit.
TEST_F(ProgramViewTest, ACustomListWithoutAnyKnownModelAsksForTheModelOnceAndRemembersIt) {
    basetest::TempFolder folder;
    CProfile::SetPath(folder.File("profile.ini").c_str());
    const InstrumentConstructor previous = RegisterInstrumentClass(
        57, [](CSerialPortEx*) { return new CLimitsInstrument(57, 45.0, 862.0, 950.0, 2150.0); });
    std::vector<int> asked;
    // The hook reads this variable by reference, so setting it to IDOK later changes how the same
    // hook answers.
    int answer = IDCANCEL;
    AfxSetModalDialogHook([&](CDialog& dialog) {
        auto* type = dynamic_cast<CInstrumentTypeDlg*>(&dialog);
        // A failed assertion leaves only the hook, not the test, because it returns from the
        // lambda.
        ASSERT_NE(type, nullptr) << "only the instrument-type dialog is shown";
        asked.push_back(type->m_nModelCode);
        // The model is filled in even when the answer is Cancel. The check that the profile still
        // holds 0 therefore proves that a cancelled choice is not remembered.
        type->m_nModelCode = 57;
        dialog.EndDialog(answer);
    });
    // One programme in a list with room for four, with no model code and no limits set. It is
    // built by a function because the test opens two such lists.
    const auto list = [] {
        auto plan = std::make_unique<CChannel_Custom>(new CPropriety_Custom);
        plan->SetCapacity(4);
        plan->SetCount(1);
        return plan;
    };
    CScriptedModifyProgramDialog programme;

    ASSERT_NE(OpenProgram(list(), 13), nullptr);
    Select({0});
    // Both edits ask, since the cancelled first question leaves no model behind for the second.
    m_view->OnModify();
    m_view->OnAdd();
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(programme.Runs(), 0) << "cancelled: no edit";
    EXPECT_EQ(CProfile::Instance().GetProfileInt("Instrument Settings", "Instrument", 0), 0u);

    answer = IDOK;
    // Scripts the programme dialog to be cancelled: the test needs only the limits it was opened
    // with, not a changed list.
    programme.Cancel();
    m_view->OnAdd();
    EXPECT_EQ(asked.size(), 3u);
    ASSERT_EQ(programme.Runs(), 1);
    // The dialog gets the limits of the model just chosen, in the same edit that asked for it.
    EXPECT_EQ(programme.Inputs()[0].terrMinimum, 45.0);
    EXPECT_EQ(programme.Inputs()[0].terrMaximum, 862.0);
    EXPECT_EQ(CProfile::Instance().GetProfileInt("Instrument Settings", "Instrument", 0), 57u);
    CloseView();

    // Another such list later: the remembered model, no question.
    ASSERT_NE(OpenProgram(list(), 13), nullptr);
    Select({0});
    programme.Cancel();
    m_view->OnModify();
    // Still three questions: the model now comes from the profile, although the new list names
    // none.
    EXPECT_EQ(asked.size(), 3u);
    ASSERT_EQ(programme.Runs(), 2);
    EXPECT_EQ(programme.Inputs()[1].terrMaximum, 862.0);
    CloseView();
    // The hook refers to locals of this test, so it must not stay registered after they are gone.
    AfxSetModalDialogHook(nullptr);
    RegisterInstrumentClass(57, previous);
    CProfile::SetPath("");
}

// A custom list saved without its memory plan links to no standard plans. While one of its
// programmes is edited it offers those of the open memory plan of its model (its stored model,
// else the remembered one), a channel chosen there is stored, and afterwards the list holds no
// pointer into that memory plan, whose plans keep their model.
TEST_F(ProgramViewTest, AnUnlinkedCustomListOffersTheStandardPlansOfTheOpenMemoryPlanOfItsModel) {
    // A marker for the case where no memory plan is opened, and not a model code to look up.
    constexpr int kNoMemoryPlan = -1;
    // The expected countries are also the switch for the later checks: an empty list means that no
    // standard plan is offered and no channel can be stored.
    struct Case {
        const char* what;
        int memoryModel;
        int listModel;
        std::vector<std::string> countries;
    } cases[] = {
        {"no model: the remembered one's memory plan", 48, 0, {"CCIR", "OIRT"}},
        {"its own model's memory plan", 57, 57, {"CCIR", "OIRT"}},
        {"a memory plan of another model", 57, 0, {}},
        {"no memory plan open", kNoMemoryPlan, 48, {}},
    };
    basetest::TempFolder folder;
    CProfile::SetPath(folder.File("profile.ini").c_str());
    // Model 48 is remembered in all the cases. A list without a model therefore finds the memory
    // plan of model 48 but not the one of model 57.
    CProfile::Instance().WriteProfileInt("Instrument Settings", "Instrument", 48);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new application for each case, so that no memory plan of the case before is still
        // open.
        CWinApp app;
        auto* memories = new CMultiDocTemplate(kMemoryTemplate, RUNTIME_CLASS(CMemoryDoc), RUNTIME_CLASS(CFrameWnd),
                                               RUNTIME_CLASS(CProgramView));
        app.AddDocTemplate(memories);
        auto* memory = new CMemoryDoc;
        memory->m_nModelCode = c.memoryModel;
        // Fills the memory plan with two standard plans. Only CCIR gets channels, E2 and E3, which
        // the scripted dialog picks from.
        CMasterFolder master({{.name = "CCIR", .channels = {"E2", "E3"}}, {.name = "OIRT"}}, memory->m_Root);
        // The plans carry their memory plan's model, so the check after the edit can see whether
        // it was changed.
        for (size_t i = 0; i < 2; ++i) master.Plan(i).m_nModelCode = c.memoryModel;
        // A document that was not added to the template does not count as open. In that case it is
        // deleted here, and its plans are not looked at again below.
        if (c.memoryModel != kNoMemoryPlan)
            memories->AddDocument(memory);
        else
            delete memory;

        auto list = std::make_unique<CChannel_Custom>(new CPropriety_Custom);
        list->SetCapacity(4);
        list->SetCount(1);
        list->m_nModelCode = c.listModel;
        // Kept because the list itself is moved into OpenProgram, while the checks below still
        // need to read it.
        CChannel_Custom* plan = list.get();
        ASSERT_NE(OpenProgram(std::move(list), 13), nullptr);
        CScriptedModifyProgramDialog dialog;
        // Picks the first country and its second channel, counted from 0: CCIR and E3. Where no
        // plans are offered the same choice stores an empty channel.
        dialog.Confirm([](CModifyProgramData& d) {
            d.country = 0;
            d.channel = 1;
        });
        Select({0});
        m_view->OnModify();
        ASSERT_EQ(dialog.Runs(), 1);
        std::vector<std::string> offered;
        for (CProgram* standard : dialog.Inputs()[0].standardPlans) offered.push_back(standard->GetName().str());
        EXPECT_EQ(offered, c.countries);
        CustomProgram stored;
        ASSERT_EQ(plan->GetRecord(0, stored.Bytes()), 1);
        EXPECT_EQ(stored.Channel().str(), c.countries.empty() ? "" : "E3");
        EXPECT_TRUE(plan->GetStandardPlans().empty()) << "withdrawn after the edit";
        if (c.memoryModel != kNoMemoryPlan) { EXPECT_EQ(master.Plan(0).m_nModelCode, c.memoryModel); }
        CloseView();
    }
    CProfile::SetPath("");
}

// The copied entries 100, 101 and 102 go in before row 4, between 103 and 104. Ten entries become
// 13, and the pasted rows 4 to 6 are selected.
TEST_F(ProgramViewTest, PasteInsertsAtTheSelectedRowAndSelectsThePastedRows) {
    ASSERT_NE(Open(new CLoggingRecord(13), 13), nullptr);
    Select({0, 1, 2});
    m_view->OnCopy();
    ASSERT_EQ(m_state.m_ChannelClipboard.GetSize(), 3);
    EXPECT_EQ(m_state.m_byChannelClipboard, 13);
    Select({4});
    m_view->OnPaste();
    EXPECT_EQ(m_record->m_entries.size(), 13u);
    EXPECT_THAT(std::vector<int>(m_record->m_entries.begin() + 3, m_record->m_entries.begin() + 8),
                ElementsAre(103, 100, 101, 102, 104));
    EXPECT_THAT(Selected(), ElementsAre(4, 5, 6));
    EXPECT_TRUE(m_doc->IsModified());
}

// Copies from a plan of type 21 and pastes into one of type 13. The context menu grays Paste, but
// the Edit menu's command still inserts the entry.
TEST_F(ProgramViewTest, CustomTypesPasteFromTheEditMenuButTheContextMenuGraysPaste) {
    ASSERT_NE(Open(new CLoggingRecord(21), 21), nullptr);
    Select({0});
    m_view->OnCopy();
    // The frame goes first, then the pending events are handled, and only then is the document
    // deleted. The clipboard is kept in m_state, so it outlives the first view.
    m_frame->DestroyWindow();
    m_frame = nullptr;
    AfxProcessEvents();
    delete m_doc;
    ASSERT_NE(Open(new CLoggingRecord(13), 13), nullptr);
    EXPECT_TRUE(ContextMenu()[ID_CONTEXT_PASTE]);
    Select({1});
    m_view->OnCommand(ID_EDIT_PASTE);
    EXPECT_EQ(m_record->m_entries.at(1), 100);
    EXPECT_EQ(m_record->m_entries.size(), 11u);
}

TEST_F(ProgramViewTest, ContextMenuStatesFollowCountCapacityAndClipboard) {
    // One entry in a record with room for two: Cut and Delete are grayed for the only entry, Add
    // still has room, and Paste is grayed because nothing was copied yet.
    ASSERT_NE(Open(new CLoggingRecord(13, 1, 2), 13), nullptr);
    std::map<UINT, bool> grayed = ContextMenu();
    EXPECT_TRUE(grayed[ID_CONTEXT_CUT]);
    EXPECT_TRUE(grayed[ID_CONTEXT_DELETE]);
    EXPECT_FALSE(grayed[ID_CONTEXT_ADD]);
    EXPECT_TRUE(grayed[ID_CONTEXT_PASTE]);
    EXPECT_FALSE(grayed[ID_CONTEXT_COPY]);
    EXPECT_FALSE(grayed[ID_CONTEXT_MODIFY]);
    // One entry on the clipboard and count + entries equal to the capacity: no Paste offered,
    // though the command accepts it.
    Select({0});
    m_view->OnCopy();
    EXPECT_TRUE(ContextMenu()[ID_CONTEXT_PASTE]);
    m_view->OnPaste();
    EXPECT_EQ(m_record->m_entries.size(), 2u);
    // The paste brought the record to its capacity of two, so Add is grayed now as well.
    EXPECT_TRUE(ContextMenu()[ID_CONTEXT_ADD]);
}

TEST_F(ProgramViewTest, ChosenContextCommandReachesTheView) {
    ASSERT_NE(Open(new CLoggingRecord(13), 13), nullptr);
    Select({3});
    // Answers the menu with Modify, as if the user had clicked it. The log and the selection show
    // that the command ran on row 3 and left it selected.
    AfxSetPopupMenuHook([](const CMenu&, POINT) -> UINT { return ID_CONTEXT_MODIFY; });
    m_view->OnRButtonDown(0, CPoint(5, 30));
    EXPECT_THAT(m_record->log, ElementsAre("Edit 3"));
    EXPECT_THAT(Selected(), ElementsAre(3));
}

// The copy before the model is set fills the clipboard, so only model 99 can be the reason why the
// ten entries stay as they are.
TEST_F(ProgramViewTest, PasteDoesNothingUnderModel99) {
    ASSERT_NE(Open(new CLoggingRecord(13), 13), nullptr);
    Select({0});
    m_view->OnCopy();
    m_state.m_nModelCode = 99;
    m_view->OnPaste();
    EXPECT_EQ(m_record->m_entries.size(), 10u);
}

TEST_F(ProgramViewTest, Type11ShowsTwoColumnsFewerWidenedByTen) {
    // Two entries, room for 100, six columns. The last two columns, titled "Hidden", must not
    // appear.
    auto* record = new CLoggingRecord(11, 2, 100, 6);
    record->m_titles = {"N", "Channel", "Power", "Level", "Hidden", "Hidden"};
    ASSERT_NE(Open(record, 11), nullptr);
    CListCtrl& list = m_view->GetListCtrl();
    ASSERT_EQ(list.GetColumnCount(), 4);
    // The first column keeps the plain width of its title; those after it get ten more.
    EXPECT_EQ(list.GetColumnWidth(0), list.GetStringWidth("N"));
    EXPECT_EQ(list.GetColumnWidth(1), list.GetStringWidth("Channel") + 10);
    EXPECT_EQ(list.GetColumnWidth(3), list.GetStringWidth("Level") + 10);
    // The view has found the level column by itself: "Level" is the fourth title, index 3.
    EXPECT_EQ(m_view->m_nLevelColumn, 3);
    EXPECT_NE(list.GetExtendedStyle() & LVS_EX_FULLROWSELECT, 0u);
    EXPECT_NE(list.GetExtendedStyle() & LVS_EX_GRIDLINES, 0u);
}

// One plan type and model, with the columns whose cells are expected to stay empty.
struct EmptyColumnCase {
    BYTE type;
    int model;
    std::vector<int> empty;
};

// For type 27 the model matters too: model 39 fills column 6, while models 0 and 22 leave it
// empty. Type 13 leaves no column empty.
TEST_F(ProgramViewTest, ColumnsLeftEmptyByPlanType) {
    const EmptyColumnCase cases[] = {
        {21, 0, {2}},
        {23, 0, {6, 7, 8, 9}},
        {27, 0, {6, 7, 8, 9}},
        {27, 39, {7, 8, 9}},
        {27, 22, {6, 7, 8, 9}},
        {13, 0, {}},
    };
    for (const EmptyColumnCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << int(c.type) << " model " << c.model);
        ASSERT_NE(Open(new CLoggingRecord(c.type, 1, 100, 10), c.type, c.model), nullptr);
        CListCtrl& list = m_view->GetListCtrl();
        ASSERT_EQ(list.GetColumnCount(), 10);
        for (int col = 0; col < 10; ++col) {
            const bool empty = std::find(c.empty.begin(), c.empty.end(), col) != c.empty.end();
            EXPECT_EQ(list.GetItemText(0, col).IsEmpty(), empty) << "column " << col;
            CString title;
            m_record->GetColumnHeader(col, title);
            // A column left empty is as wide as its title, and a filled one is ten wider. Here
            // this holds for column 0 as well, unlike in type 11.
            EXPECT_EQ(list.GetColumnWidth(col), list.GetStringWidth(title) + (empty ? 0 : 10)) << "column " << col;
        }
        // Closes the view and its document by hand, because the next case opens another one in the
        // same test.
        m_frame->DestroyWindow();
        m_frame = nullptr;
        AfxProcessEvents();
        delete m_doc;
        m_doc = nullptr;
    }
}

// Unit 1 subtracts 60 from the dBuV value, 45 - 60 = -15 dBmV, and unit 2 subtracts 107, 45 - 107
// = -62 dBm. Cells that are not a plain number, "<20 dBuV" and "----", stay as they are in every
// unit.
TEST_F(ProgramViewTest, LevelCellsInTheChosenUnit) {
    auto* record = new CLoggingRecord(33, 3, 100, 2);
    record->m_titles = {"N", "Level"};
    record->m_cell = [](int row, int column) -> CString {
        if (column == 0) return "1";
        return row == 0 ? "45.0 dBuV" : row == 1 ? "<20 dBuV" : "----";
    };
    ASSERT_NE(Open(record, 33), nullptr);
    const struct {
        int unit;
        std::vector<CString> expected;
    } rows[] = {
        {0, {"45.0 dBuV", "<20 dBuV", "----"}},
        {1, {"-15.0 dBmV", "<20 dBuV", "----"}},
        {2, {"-62.0 dBm", "<20 dBuV", "----"}},
        {-1, {"45.0 dBuV", "<20 dBuV", "----"}},
    };
    for (const auto& row : rows) {
        // Does what the unit combo's handler does: sets the unit, then rebuilds the rows. The case
        // -1 is a combo without a selection and leaves the text unconverted.
        m_view->m_nLevelUnit = row.unit;
        m_view->FillList();
        EXPECT_EQ(Column(1), row.expected) << "unit " << row.unit;
    }
}

TEST_F(ProgramViewTest, KeysRunTheCommands) {
    ASSERT_NE(Open(new CLoggingRecord(13), 13), nullptr);
    m_view->SetFocus();
    // Selected anew before each key, so that every key acts on row 4 whatever the one before left
    // selected. Space and Return both edit.
    Select({4});
    AfxSendKey(m_view, VK_SPACE);
    Select({4});
    AfxSendKey(m_view, VK_RETURN);
    Select({4});
    AfxSendKey(m_view, VK_INSERT);
    Select({4});
    AfxSendKey(m_view, VK_DELETE);
    EXPECT_THAT(m_record->log, ElementsAre("Edit 4", "Edit 4", "Insert 4", "Delete 4"));
}

// A measurement table can be looked into but not changed from here: the double click opens entry
// 2, while Add, Delete and Copy leave the log as it was.
TEST_F(ProgramViewTest, MeasurementTableShowsNoContextMenuButOpensEntries) {
    auto* record = new CLoggingRecord(33);
    record->m_installerKind = 1;
    ASSERT_NE(Open(record, 33), nullptr);
    bool shown = true;
    ContextMenu(&shown);
    EXPECT_FALSE(shown);
    Select({2});
    m_view->OnLButtonDblClk(0, CPoint(5, 30));
    EXPECT_THAT(m_record->log, ElementsAre("Edit 2"));
    m_view->OnAdd();
    m_view->OnDelete();
    m_view->OnCopy();
    EXPECT_THAT(m_record->log, ElementsAre("Edit 2"));
}

}  // namespace
