// The properties bar of the channel-plan windows in the running application: one bar docked at
// the main frame's right edge for the focused window, the record's form in it, and every field
// writing into the record.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "channels/broadcast/channel_plan_kelvo.h"
#include "channels/broadcast/channel_sat_xzv7.h"
#include "channels/broadcast/channel_ter_std.h"
#include "channels/custom/channel_custom.h"
#include "channels/custom/channel_custom_zv38.h"
#include "channels/custom/channel_custom_zx.h"
#include "channels/custom/channel_custom_zxw.h"
#include "channels/custom/channel_custom_zv32y.h"
#include "channels/measure/channel_bin.h"
#include "channels/measure/channel_logger.h"
#include "channels/measure/measure_test_support.h"
#include "plan/channel_types.h"
#include "plan/directory.h"
#include "plan/program_doc.h"
#include "plan/propriety_plans.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_bar.h"
#include "views/plans/program_view.h"

namespace {

// Opens channel plans in a running main frame and works on their properties bars. Open is the
// usual way in: it writes a record to a file and loads it again, so the tests look at a record
// that has been through saving and reading.
class PropertiesBarTest : public RunningShellTest {
protected:
    void TearDown() override {
        // The saved handler is null here, so this takes away the one a test registered, before the
        // base class closes the application down.
        RegisterInstallerInfoDialog(m_savedInstallerDialog);
        RunningShellTest::TearDown();
    }

    // Saves the record (with its property record) as a channel-plan file, opens it and answers
    // its view, focused as a click into it makes it.
    CProgramView* Open(const char* file, CProgram* record, const char* name = "PLAN") {
        const std::string path = m_folders.Folder().File(file);
        {
            // The tree and the document used for saving live for this block alone. What the tests
            // work on afterwards is the record read back from the file, reached through
            // view->GetRecord(), and not the one they passed in.
            CPlan_Memory root;
            auto* plans = new CDirectory("Plans");
            root.AddChild("Plans", plans);
            record->SetName(name);
            // A record that brings its own property record keeps it; the others get a plain custom
            // one, because its name is set next.
            if (!record->GetPropriety()) record->SetPropriety(new CPropriety_Custom);
            record->GetPropriety()->SetName(name);
            plans->InsertChild(name, record);
            CProgramDoc saved;
            // The document stands on the stack, so it must not delete itself when it closes.
            saved.m_bAutoDelete = FALSE;
            if (!saved.AttachNode(record) || !saved.OnSaveDocument(path.c_str())) return nullptr;
        }
        if (!m_app->OpenDocumentFile(path.c_str())) return nullptr;
        // Lets the pending window messages run, so that the new child window is active before it
        // is asked for.
        AfxProcessEvents();
        CMDIChildWnd* child = m_frame->MDIGetActive();
        // Stays null when no child window is active or its view is of another class. Callers
        // therefore assert on the result before they use it.
        auto* view = child ? dynamic_cast<CProgramView*>(child->GetActiveView()) : nullptr;
        if (view) Focus(view);
        return view;
    }
    // Offscreen windows get no focus events of their own.
    void Focus(CProgramView* view) {
        // Calls the handler directly, as if the focus came from no other window, and then runs the
        // messages this leaves behind.
        view->OnSetFocus(nullptr);
        AfxProcessEvents();
    }
    CDialogBar* Shown() const { return m_frame->m_pShownPropertiesBar; }
    std::vector<CDialogBar*> VisibleBars() const { return VisibleDialogBars(m_frame); }
    static CProgramDoc* Doc(CProgramView* view) { return dynamic_cast<CProgramDoc*>(view->GetDocument()); }
    static CString Text(CProgramView* view, int id) {
        CString text;
        view->m_pPropertiesBar->GetDlgItemText(id, text);
        return text;
    }
    // Answers a copy of one row, sized by the record's own row length. Changing the copy does
    // nothing to the record until SetRecord writes it back.
    static std::vector<BYTE> Program(CProgram* record, WORD row) {
        std::vector<BYTE> bytes(record->GetRecordSize());
        record->GetRecord(row, bytes.data());
        return bytes;
    }
    // The first standard code the list decodes as the kind.
    static BYTE CodeOfKind(CCustomPlanRecord* list, int wanted) {
        // The other bytes stay zero; the standard code in byte 0 alone is varied from 0 to 63. If
        // no code fits, the test is marked as failed and 0 is returned, so the caller goes on with
        // a usable byte.
        std::vector<BYTE> program(list->GetRecordSize());
        for (int code = 0; code < 64; ++code) {
            program[0] = static_cast<BYTE>(code);
            int kind = -1, subIndex = 0;
            if (list->DecodeStandard(program.data(), kind, subIndex) && kind == wanted) return static_cast<BYTE>(code);
        }
        ADD_FAILURE() << "no code of kind " << wanted;
        return 0;
    }
    // A custom list of the class with programmes of the given standard codes under the model.
    template <class List>
    List* CustomList(int model, const std::vector<int>& kinds) {
        auto* list = new List;
        // The model code is set before the rows are filled, so the list already belongs to its
        // model when the standard codes are looked up.
        list->m_nModelCode = model;
        list->SetPropriety(new CPropriety_Custom);
        // Five rows more than are used, so capacity and count differ: three kinds give a capacity
        // of 8 and a count of 3.
        list->SetCapacity(static_cast<WORD>(kinds.size() + 5));
        list->SetCount(static_cast<WORD>(kinds.size()));
        for (WORD i = 0; i < kinds.size(); ++i) {
            std::vector<BYTE> program(list->GetRecordSize());
            program[0] = CodeOfKind(list, kinds[i]);
            list->SetRecord(i, program.data());
        }
        return list;
    }

    InstallerInfoDialog m_savedInstallerDialog = nullptr;
};

// Opens three kinds of window, moves the focus among them and then closes them, checking after
// each step which bar the frame holds and which is visible.
TEST_F(PropertiesBarTest, OneBarShowsAtATimeAndItIsTheFocusedView) {
    auto* plan = new CChannel_ter_std_new(new CPropriety_Broad);
    plan->m_nModelCode = 40;
    CProgramView* planView = Open("plan.chn", plan, "CCIR");
    ASSERT_NE(planView, nullptr);
    auto* table = new CChannel_Bin;
    CProgramView* tableView = Open("table.chn", table, "TABLE");
    ASSERT_NE(tableView, nullptr);
    auto* logger = new CChannel_Logger_analog;
    CProgramView* loggerView = Open("logger.chn", logger, "LOG");
    ASSERT_NE(loggerView, nullptr);

    for (CProgramView* view : {planView, tableView, loggerView}) EXPECT_FALSE(Doc(view)->IsModified());
    ASSERT_NE(planView->m_pPropertiesBar, nullptr);
    // The form depends on the record: the terrestrial plan gets template 204, the measurement
    // table 203.
    EXPECT_EQ(planView->m_pPropertiesBar->GetTemplateId(), 204u);
    EXPECT_EQ(tableView->m_pPropertiesBar->GetTemplateId(), 203u);
    // The logger list has no form: its bar has no window, and no bar shows.
    ASSERT_NE(loggerView->m_pPropertiesBar, nullptr);
    EXPECT_FALSE(loggerView->m_pPropertiesBar->IsWindowCreated());
    // The frame still remembers the logger's bar as the current one, although it has no window to
    // show. Being current and being visible are therefore checked apart.
    EXPECT_EQ(Shown(), loggerView->m_pPropertiesBar);
    EXPECT_TRUE(VisibleBars().empty());

    // The order returns to a bar that was hidden before, and goes both into and out of the view
    // without a form, so hiding and showing again are both covered.
    const struct {
        CProgramView* view;
        bool barShows;
    } focusOrder[] = {{planView, true}, {tableView, true}, {planView, true}, {loggerView, false}, {tableView, true}};
    for (const auto& step : focusOrder) {
        Focus(step.view);
        EXPECT_EQ(Shown(), step.view->m_pPropertiesBar);
        const std::vector<CDialogBar*> visible = VisibleBars();
        if (step.barShows) {
            ASSERT_EQ(visible.size(), 1u);
            EXPECT_EQ(visible[0], step.view->m_pPropertiesBar);
        } else {
            EXPECT_TRUE(visible.empty());
        }
    }
    // Docked at the right of the main frame.
    CRect frameRect, barRect;
    // Both rectangles are in screen coordinates, so the frame's own left edge has to be added: a
    // frame at 100 with a width of 1000 needs a bar starting beyond 600.
    m_frame->GetWindowRect(&frameRect);
    tableView->m_pPropertiesBar->GetWindowRect(&barRect);
    EXPECT_GT(barRect.left, frameRect.left + frameRect.Width() / 2);

    // Closing the focused window deletes its bar; the window that takes the focus next shows
    // its own, or none.
    m_frame->MDIActivate(tableView->GetParentFrame());
    Focus(tableView);
    // Kept for comparing addresses only. The bar is gone after the close command and must not be
    // reached through this pointer.
    const CDialogBar* closedBar = tableView->m_pPropertiesBar;
    ASSERT_EQ(m_frame->MDIGetActive(), tableView->GetParentFrame());
    Command(ID_FILE_CLOSE);
    AfxProcessEvents();
    ASSERT_EQ(m_frame->GetChildFrames().size(), 2u);
    EXPECT_NE(Shown(), closedBar);
    for (CControlBar* bar : m_frame->ControlBars()) EXPECT_NE(bar, closedBar);
    // Zero or one, because the window that comes forward may be the logger, whose bar is never
    // visible.
    EXPECT_LE(VisibleBars().size(), 1u);
    for (CProgramView* view : {planView, loggerView}) EXPECT_FALSE(Doc(view)->IsModified());
    // Closing the last windows leaves the frame without a bar.
    while (!m_frame->GetChildFrames().empty()) {
        // Each round brings one window to the front and closes it, so the list gets shorter until
        // it is empty.
        m_frame->MDIActivate(m_frame->GetChildFrames().front());
        Command(ID_FILE_CLOSE);
        AfxProcessEvents();
    }
    EXPECT_EQ(Shown(), nullptr);
    EXPECT_TRUE(VisibleBars().empty());
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// Filling a form writes into its fields, and such writes must not count as edits by the user. Each
// record class here is opened once and has to come out unmodified.
TEST_F(PropertiesBarTest, OpeningEveryKindOfRecordLeavesTheDocumentUnmodified) {
    // Functions and not finished records, so each record is made just before it is opened. In the
    // custom lists kind 4 stands for digital satellite and kind 1 for QAM.
    const std::vector<std::function<CProgram*()>> records = {
        [] { return new CChannel_sat_xzv7; },
        [] { return CreateChannelRecord(17); },
        [this] { return CustomList<CChannel_Custom_ZX>(57, {4, 1, 4}); },
        [this] { return CustomList<CChannel_Custom_ZXW>(20, {4, 1}); },
        [this] { return CustomList<CChannel_Custom_ZV32Y>(31, {4, 1}); },
        [this] { return CustomList<CChannel_Custom_ZV38>(59, {4, 1}); },
        [this] { return CustomList<CChannel_Custom>(30, {0}); },
    };
    int file = 0;
    for (const auto& make : records) {
        CProgram* record = make();
        // Read before Open, since the record passed in is not used after it. The number labels the
        // failure messages.
        const int form = record->GetPropertiesDialogId();
        // The counter gives each record a file of its own, from 1.chn on, so no document is opened
        // twice.
        CProgramView* view = Open((std::to_string(++file) + ".chn").c_str(), record);
        ASSERT_NE(view, nullptr) << form;
        EXPECT_TRUE(view->m_pPropertiesBar->IsWindowCreated()) << form;
        EXPECT_FALSE(Doc(view)->IsModified()) << form;
    }
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

TEST_F(PropertiesBarTest, Form204StandardHidesTheSecondCarrierAndAudio1SetsEveryEntrysNibble) {
    m_app->m_nModelCode = 40;  // a model whose plans keep the bandwidth byte
    // The property record starts with three distinct settings, so a form that mixed up two of the
    // fields would show. Standard 1 is the one with a second carrier.
    BYTE audio1 = 1, audio2 = 2, standard = 1;
    auto* propriety = new CPropriety_Broad;
    propriety->SetValue(PVT_SOUND1, &audio1);
    propriety->SetValue(PVT_SOUND2, &audio2);
    propriety->SetValue(PVT_DEV_NOISE, &standard);
    propriety->SetCount(3);
    propriety->SetCapacity(150);
    auto* plan = new CChannel_ter_std_new(propriety);
    plan->m_nModelCode = 40;
    CProgramView* view = Open("std.chn", plan, "UHF");
    ASSERT_NE(view, nullptr);
    CDialogBar* bar = view->m_pPropertiesBar;
    CProgram* record = view->GetRecord();
    // Confirms that count, plan type and model code came through the file, because the fields
    // checked below depend on them.
    ASSERT_EQ(record->GetCount(), 3);
    ASSERT_EQ(Doc(view)->m_byPlanType, 29);
    ASSERT_EQ(record->m_nModelCode, 40);
    EXPECT_EQ(Text(view, 1112), CString("3"));
    EXPECT_TRUE(bar->GetDlgItem(1110)->IsWindowVisible());

    // Standard 0 hides the second carrier's fields 1052 and 1110, and choosing standard 1 again
    // brings both back.
    ASSERT_TRUE(AfxChooseComboItem(bar, 1111, 0));
    EXPECT_FALSE(bar->GetDlgItem(1052)->IsWindowVisible());
    EXPECT_FALSE(bar->GetDlgItem(1110)->IsWindowVisible());
    EXPECT_TRUE(Doc(view)->IsModified());
    ASSERT_TRUE(AfxChooseComboItem(bar, 1111, 1));
    EXPECT_TRUE(bar->GetDlgItem(1052)->IsWindowVisible());
    EXPECT_TRUE(bar->GetDlgItem(1110)->IsWindowVisible());

    // Index 3 has to arrive in two places: in the property record as the value 3, and in byte 16
    // of each row as the upper four bits. A row byte from 0x30 to 0x3F passes; its lower half is
    // not checked.
    ASSERT_TRUE(AfxChooseComboItem(bar, 1109, 3));
    BYTE value = 0;
    record->GetPropriety()->GetValue(PVT_SOUND1, &value);
    EXPECT_EQ(value, 3);
    for (WORD row = 0; row < 3; ++row) EXPECT_EQ(Program(record, row)[16] >> 4, 3) << row;

    // The number takes the file number without rebuilding the rows.
    Doc(view)->SetModifiedFlag(FALSE);
    // The modified flag was cleared just before, so finding it set again can only come from this
    // choice.
    ASSERT_TRUE(AfxChooseComboItem(bar, 1113, 4));
    EXPECT_TRUE(Doc(view)->IsModified());
    EXPECT_EQ(record->GetPropriety()->GetFileNumber(), 4);

    // A name typed into the form names the record and its property record.
    ASSERT_TRUE(AfxTypeText(bar, 1108, "VHF"));
    EXPECT_EQ(record->GetName(), CString("VHF"));
    EXPECT_EQ(record->GetPropriety()->GetName(), CString("VHF"));
}

TEST_F(PropertiesBarTest, Form218CcnChannelIsCheckedAndStoredOnLeaving) {
    CProgram* plan = CreateChannelRecord(17);
    ASSERT_NE(plan, nullptr);
    // Capacity and count differ on purpose: the limit for the field is the 20 programmes in use,
    // not the 25 there is room for.
    plan->SetCapacity(25);
    plan->SetCount(20);
    CProgramView* view = Open("kelvo.chn", plan, "KELVO");
    ASSERT_NE(view, nullptr);
    CDialogBar* bar = view->m_pPropertiesBar;
    auto* record = dynamic_cast<CChannel_PlanKELVO*>(view->GetRecord());
    ASSERT_NE(record, nullptr);
    ASSERT_EQ(record->GetCount(), 20);
    // Points into the record itself, so the checks below see what the form writes without fetching
    // the header again.
    BYTE* header = record->GetPlanHeader();
    // The header keeps the channel counted from 0 while the field shows it counted from 1, so 4
    // here belongs to "5" there.
    header[CChannel_PlanKELVO::kHeaderCcn] = 4;
    bar->SetDlgItemText(30001, "5");

    // "0" and leaving: "1", index 0, not modified.
    ASSERT_TRUE(AfxTypeText(bar, 30001, "0"));
    // Moving the focus to another field is what makes the form check and store the number.
    AfxSetFocusTo(bar, 30002);
    EXPECT_EQ(Text(view, 30001), CString("1"));
    EXPECT_EQ(header[CChannel_PlanKELVO::kHeaderCcn], 0);
    EXPECT_FALSE(Doc(view)->IsModified());
    EXPECT_TRUE(m_boxes.Boxes().empty());

    // "21" of 20 programmes: the message at once and the stored value back.
    ASSERT_TRUE(AfxTypeText(bar, 30001, "21"));
    // No focus change comes before this: a number that is too large is refused while it is being
    // typed.
    ASSERT_EQ(m_boxes.Boxes().size(), 1u);
    EXPECT_EQ(m_boxes.Boxes()[0].text, CString("The value must be an existing program from active plan!\nFrom 1 to  20"));
    EXPECT_EQ(Text(view, 30001), CString("1"));
    EXPECT_EQ(header[CChannel_PlanKELVO::kHeaderCcn], 0);

    // "2.7" and leaving: index 1, shown 2, modified.
    ASSERT_TRUE(AfxTypeText(bar, 30001, "2.7"));
    AfxSetFocusTo(bar, 30002);
    EXPECT_EQ(header[CChannel_PlanKELVO::kHeaderCcn], 1);
    EXPECT_EQ(Text(view, 30001), CString("2"));
    EXPECT_TRUE(Doc(view)->IsModified());
    // Still the one box from "21"; this correction is made without a message.
    EXPECT_EQ(m_boxes.Boxes().size(), 1u);

    // The KELVO name goes into the plan's name field too.
    ASSERT_TRUE(AfxTypeText(bar, 1143, "ABC"));
    // The name stands at the very start of the header. Four bytes are compared, with an explicit
    // length on both sides, so that the closing zero is checked too.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(header), 4), std::string("ABC\0", 4));
    EXPECT_EQ(record->GetPropriety()->GetName(), CString("ABC"));
}

TEST_F(PropertiesBarTest, Form216PresentationMaskKeepsPrintableTextOnly) {
    auto* list = new CChannel_sat_xzv7;
    list->SetText1("MASK ONE");
    CProgramView* view = Open("xzv7.chn", list, "XZV7");
    ASSERT_NE(view, nullptr);
    CDialogBar* bar = view->m_pPropertiesBar;
    CProgram* record = view->GetRecord();
    EXPECT_EQ(Text(view, 1137), CString("MASK ONE"));

    bar->SetDlgItemText(1137, "MASK ONE");  // the held text: nothing changes
    EXPECT_FALSE(Doc(view)->IsModified());
    // The escape ends before the 'T', which is no hex digit, so the text holds one control
    // character between the two words. The form refuses the whole text and shows the held one
    // again; it does not just drop the character.
    bar->SetDlgItemText(1137, "MASK\x01TWO");
    EXPECT_EQ(Text(view, 1137), CString("MASK ONE"));
    EXPECT_EQ(record->GetText1(), CString("MASK ONE"));
    EXPECT_FALSE(Doc(view)->IsModified());
    bar->SetDlgItemText(1137, "MASK TWO");
    EXPECT_EQ(record->GetText1(), CString("MASK TWO"));
    EXPECT_TRUE(Doc(view)->IsModified());
}

TEST_F(PropertiesBarTest, InstallerButtonShowsTheLinesOrThatThereAreNone) {
    // Static, so that the handler below can reach it without a capture. It outlives the test for
    // the same reason and is cleared first.
    static std::vector<CString> shown;
    shown.clear();
    RegisterInstallerInfoDialog([](const CString& text) { shown.push_back(text); });
    // The thirteen lines of an installer block nobody has filled in. Text that still equals them
    // counts as no information, and the button then shows a fixed sentence.
    const char* const lines[] = {"           * COMPANY NAME *", "", "ADDRESS:", "", "COUNTRY:", "TEL.:", "FAX.:",
                                 "E-MAIL:", "PATENT N.:", "", "               EXAMPLE",
                                 "       TO BE REPLACED BY USER", ""};
    CStringArray installer;
    for (const char* line : lines) installer.Add(line);
    auto* table = new CChannel_Bin;
    table->SetCaption(305, "K-7", installer, "Customer", "Notes", "");
    CProgramView* view = Open("table.chn", table, "TABLE");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(AfxClickDlgButton(view->m_pPropertiesBar, 1103));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], CString("  There're no Info About Installer  "));

    // Index 5 is the "TEL.:" line. One changed line is enough for the whole block to be shown, the
    // untouched lines included.
    installer[5] = "TEL.: 123";
    auto* changed = new CChannel_Bin;
    changed->SetCaption(305, "K-7", installer, "Customer", "Notes", "");
    view = Open("changed.chn", changed, "TABLE");
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(AfxClickDlgButton(view->m_pPropertiesBar, 1103));
    ASSERT_EQ(shown.size(), 2u);
    // The expected text joins all thirteen lines with line breaks between them and none at the
    // end. Empty lines keep their place.
    CString all = installer[0];
    for (int i = 1; i < 13; ++i) all += "\n" + installer[i];
    EXPECT_EQ(shown[1], all);

    // The customer typed into the form is the table's.
    ASSERT_TRUE(AfxTypeText(view->m_pPropertiesBar, 1059, "ACME"));
    EXPECT_EQ(view->GetRecord()->GetCustomer(), CString("ACME"));
    EXPECT_TRUE(Doc(view)->IsModified());
}

// The test before puts a handler in the dialog's place; here none is registered, so the button
// opens the real dialog, template 209.
TEST_F(PropertiesBarTest, InstallerTextReachesTheInstallerInformationDialog) {
    auto* table = new CChannel_Bin;
    CStringArray installer;
    installer.Add("ACME");
    table->SetCaption(305, "K-7", installer, "", "", "");
    CProgramView* view = Open("table.chn", table, "TABLE");
    ASSERT_NE(view, nullptr);
    CString seen;
    // Runs while the dialog is open, reads its text field and ends it. Without EndDialog the click
    // below would not return.
    AfxSetModalDialogHook([&](CDialog& dialog) {
        EXPECT_EQ(dialog.GetTemplateId(), 209u);
        dialog.GetDlgItemText(1126, seen);
        dialog.EndDialog(IDOK);
    });
    ASSERT_TRUE(AfxClickDlgButton(view->m_pPropertiesBar, 1103));
    // Taken away before the test ends, because the hook refers to the local variable seen.
    AfxSetModalDialogHook(nullptr);
    // Only the first four characters are compared, so whatever follows the installer's line is
    // left open.
    EXPECT_EQ(seen.Left(4), CString("ACME"));
}

TEST_F(PropertiesBarTest, PictureOfACustomListWithItsFormDockedRight) {
    CProgramView* view = Open("zv38.chn", CustomList<CChannel_Custom_ZV38>(59, {4, 1, 4}), "MYLIST");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->m_pPropertiesBar->GetTemplateId(), 257u);
    // A fixed size, so the picture does not depend on the size the frame opened with.
    m_frame->MoveWindow(0, 0, 1000, 600);
    AfxProcessEvents();
    const CString picture = AfxSaveWindowPicture(m_frame, "kavlo_properties_bar.png");
    // The file name is checked only when the variable for test output is set; without it an empty
    // answer is accepted.
    if (std::getenv("KAVLO_TEST_OUTPUT") != nullptr) { EXPECT_FALSE(picture.IsEmpty()); }
}

// The form's "PC -> Instrument" button is not tied to the menu item's state: it stays enabled and
// runs Write File, which then says why it cannot write.
TEST_F(PropertiesBarTest, ToInstrumentButtonOfAnAutoscanListRunsWriteFileWhileTheMenuItemIsDisabled) {
    auto* list = CustomList<CChannel_Custom_ZV38>(59, {4, 1});
    // Set before saving. The check on the reopened record below proves that the category is kept
    // in the file, without which the rest would test an ordinary list.
    list->SetCategory(kAutoscanCategory);
    CProgramView* view = Open("autoscan.chn", list, "AUTOSCAN");
    ASSERT_NE(view, nullptr);
    auto* shown = dynamic_cast<CChannel_Custom_ZV38*>(view->GetRecord());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->GetCategory(), kAutoscanCategory);
    ASSERT_TRUE(view->m_pPropertiesBar->IsWindowCreated());

    // Unconnected: the menu item's rule disables it.
    m_app->m_bConnected = 0;
    EXPECT_FALSE(IsEnabled(ID_PLAN_WRITE_FILE));
    // The idle pass updates the state of controls tied to commands. It runs before the click, so a
    // button that followed the menu item would be disabled by now.
    m_frame->OnIdleUpdateCmdUI();
    EXPECT_TRUE(AfxClickDlgButton(view->m_pPropertiesBar, IDC_BAR_TO_INSTRUMENT)) << "the button is enabled";
    AfxProcessEvents();
    // This is the only message: the missing connection is reported and nothing is said about the
    // autoscan list.
    EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{"No instrument connected!"});
}

// ---- The custom programme lists ----------------------------------------------------------------

TEST(CustomModelGroups, ModelsSortIntoTheirFamiliesAndRules) {
    // The three answers do not follow from one another. Models 57 and 1000 share a group but have
    // 7 and 5 as their "not selected" index, and models 30 and 25 both have no group but differ in
    // the length of their names.
    const struct {
        int model;
        CustomModelGroup group;
        BOOL sixCharacters;
        int notSelected;
    } rows[] = {
        {57, CustomModelGroup::kZX, TRUE, 7},      {61, CustomModelGroup::kZX, TRUE, 7},
        {1000, CustomModelGroup::kZX, TRUE, 5},    {20, CustomModelGroup::kZXW, TRUE, 5},
        {31, CustomModelGroup::kZV32Y, TRUE, 7},   {52, CustomModelGroup::kZV32Y, TRUE, 7},
        {59, CustomModelGroup::kZV38, TRUE, 5},    {1001, CustomModelGroup::kZV38, TRUE, 5},
        {105, CustomModelGroup::kZV38, TRUE, 5},   {30, CustomModelGroup::kNone, TRUE, 5},
        {25, CustomModelGroup::kNone, FALSE, 5},   {29, CustomModelGroup::kNone, FALSE, 5},
        {49, CustomModelGroup::kNone, FALSE, 5},   {17, CustomModelGroup::kNone, FALSE, 5},
        {18, CustomModelGroup::kZX, TRUE, 7},      {106, CustomModelGroup::kNone, FALSE, 5},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(CustomModelGroupOf(row.model), row.group) << row.model;
        EXPECT_EQ(IsSixCharacterNameModel(row.model), row.sixCharacters) << row.model;
        EXPECT_EQ(QuickDiseqcNotSelected(row.model), row.notSelected) << row.model;
    }
}

TEST_F(PropertiesBarTest, NameKeepsSixCharactersUnderTheShortNameModels) {
    const struct {
        int model;
        // Serves twice: as the text that must remain and, by its length, as the limit of the
        // field, 6 for model 61 and 8 for model 25.
        const char* kept;
    } rows[] = {{61, "ABCDEF"}, {25, "ABCDEFGH"}};
    int file = 0;
    for (const auto& row : rows) {
        CProgramView* view = Open((std::to_string(++file) + ".chn").c_str(), CustomList<CChannel_Custom>(row.model, {0}));
        ASSERT_NE(view, nullptr);
        // The field stops at the six characters where the model says so, else at eight.
        auto* name = dynamic_cast<CEdit*>(view->m_pPropertiesBar->GetDlgItem(30000));
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(name->GetLimitText(), strlen(row.kept)) << row.model;
        // Ten characters are typed, more than either model takes. The shortened text has to reach
        // the field, the record and the property record alike.
        ASSERT_TRUE(AfxTypeText(view->m_pPropertiesBar, 30000, "ABCDEFGHIJ"));
        EXPECT_EQ(Text(view, 30000), CString(row.kept)) << row.model;
        EXPECT_EQ(view->GetRecord()->GetName(), CString(row.kept)) << row.model;
        EXPECT_EQ(view->GetRecord()->GetPropriety()->GetName(), CString(row.kept)) << row.model;
        EXPECT_TRUE(Doc(view)->IsModified());
    }
}

TEST_F(PropertiesBarTest, QuickDiseqcSetsTheSwitchBitsOfEveryProgrammeOfTheFamily) {
    // ZX list under 57: byte 16, top three bits kept; index 7 is "Not Selected".
    auto* zx = CustomList<CChannel_Custom_ZX>(57, {4, 1, 4});
    CProgramView* view = Open("zx.chn", zx, "ZX");
    ASSERT_NE(view, nullptr);
    CProgram* record = view->GetRecord();
    for (WORD row = 0; row < 3; ++row) {
        std::vector<BYTE> program = Program(record, row);
        // 0xA7 is 101 00111 in bits: the upper three are the ones to keep, the lower five hold 7,
        // the index for "Not Selected".
        program[16] = 0xA7;
        record->SetRecord(row, program.data());
    }
    // Choosing the index the rows already hold changes nothing, so the document stays unmodified.
    // It also shows that the SetRecord calls above did not set the flag.
    ASSERT_TRUE(AfxChooseComboItem(view->m_pPropertiesBar, 1115, 7));
    for (WORD row = 0; row < 3; ++row) EXPECT_EQ(Program(record, row)[16], 0xA7) << row;
    EXPECT_FALSE(Doc(view)->IsModified());
    // Index 2 replaces the lower five bits: 101 00111 becomes 101 00010, which is 0xA2.
    ASSERT_TRUE(AfxChooseComboItem(view->m_pPropertiesBar, 1115, 2));
    for (WORD row = 0; row < 3; ++row) EXPECT_EQ(Program(record, row)[16], 0xA2) << row;
    EXPECT_TRUE(Doc(view)->IsModified());

    // ZV38 list under 59: byte 20 of the 40-byte programmes, byte 16 untouched.
    view = Open("zv38.chn", CustomList<CChannel_Custom_ZV38>(59, {4, 1}), "ZV38");
    ASSERT_NE(view, nullptr);
    record = view->GetRecord();
    ASSERT_EQ(record->GetRecordSize(), 40);
    // A copy of row 1 from before the choice, to show that byte 16, the one used by the ZX lists,
    // is not written in this family.
    const std::vector<BYTE> before = Program(record, 1);
    ASSERT_TRUE(AfxChooseComboItem(view->m_pPropertiesBar, 1115, 3));
    for (WORD row = 0; row < 2; ++row) {
        const std::vector<BYTE> program = Program(record, row);
        // The mask takes the lower five bits, where this family keeps the index as well, only in
        // byte 20.
        EXPECT_EQ(program[20] & 0x1F, 3) << row;
        EXPECT_EQ(program[16], row == 1 ? before[16] : program[16]) << row;
    }
    EXPECT_EQ(Program(record, 1)[16], before[16]);

    // A ZX-class list under a ZV38 model code is left alone.
    view = Open("zx59.chn", CustomList<CChannel_Custom_ZX>(59, {4, 4}), "ZX59");
    ASSERT_NE(view, nullptr);
    record = view->GetRecord();
    // Whole rows are kept and compared, so a write to any byte would be noticed. The class of the
    // list and the group of its model have to agree before the form writes.
    const std::vector<BYTE> first = Program(record, 0), second = Program(record, 1);
    ASSERT_TRUE(AfxChooseComboItem(view->m_pPropertiesBar, 1115, 2));
    EXPECT_EQ(Program(record, 0), first);
    EXPECT_EQ(Program(record, 1), second);
    EXPECT_FALSE(Doc(view)->IsModified());
}

TEST_F(PropertiesBarTest, SatFinderNumberIsCorrectedToASatelliteProgrammeOfTheList) {
    // Programmes 1, 2 and 4 digital satellite, 3 QAM.
    CProgramView* view = Open("zx.chn", CustomList<CChannel_Custom_ZX>(57, {4, 4, 1, 4}), "ZX");
    ASSERT_NE(view, nullptr);
    CDialogBar* bar = view->m_pPropertiesBar;
    EXPECT_FALSE(Doc(view)->IsModified());
    auto* list = dynamic_cast<CChannel_Custom_ZX*>(view->GetRecord());
    ASSERT_NE(list, nullptr);
    // The list counts its rows from 0 and the field from 1, so row 0 is shown as "1".
    const CString firstSatellite = CString(std::to_string(list->FindFirstSatProgram() + 1).c_str());
    EXPECT_EQ(firstSatellite, CString("1"));
    // Four cases: 0 is raised to 1, 99 is lowered to the last programme, 4, and 3 is a QAM
    // programme and goes to the first satellite one. 2 is valid and stays.
    const struct {
        const char* typed;
        CString shown;
    } rows[] = {{"0", "1"}, {"99", "4"}, {"3", firstSatellite}, {"2", "2"}};
    for (const auto& row : rows) {
        bar->SetDlgItemText(1093, row.typed);
        EXPECT_EQ(Text(view, 1093), row.shown) << row.typed;
    }
    EXPECT_TRUE(Doc(view)->IsModified());

    // A list without programmes shows 1.
    view = Open("empty.chn", CustomList<CChannel_Custom_ZX>(57, {}), "EMPTY");
    ASSERT_NE(view, nullptr);
    // The second finder field follows the same rule. With no programme to point at, 7 becomes 1.
    view->m_pPropertiesBar->SetDlgItemText(1094, "7");
    EXPECT_EQ(Text(view, 1094), CString("1"));
}

TEST_F(PropertiesBarTest, ReadOnlyFlagChangesOnlyListsOfTheGroups) {
    // Model 30 belongs to none of the custom families, so the handler must leave its list alone.
    CProgramView* view = Open("c30.chn", CustomList<CChannel_Custom>(30, {0}), "C30");
    ASSERT_NE(view, nullptr);
    view->OnReadOnlyFile();
    EXPECT_FALSE(Doc(view)->IsModified());

    view = Open("zxw.chn", CustomList<CChannel_Custom_ZXW>(20, {4}), "ZXW");
    ASSERT_NE(view, nullptr);
    auto* list = dynamic_cast<CCustomPlanRecord*>(view->GetRecord());
    ASSERT_NE(list, nullptr);
    // Setting the box from code sends no click, so the handler is called by hand afterwards and
    // has to pick up the ticked state.
    view->m_pPropertiesBar->CheckDlgButton(1186, BST_CHECKED);
    view->OnReadOnlyFile();
    EXPECT_EQ(list->GetReadOnly(), 1);
    EXPECT_TRUE(Doc(view)->IsModified());
}

TEST_F(PropertiesBarTest, CountryShowsItsCarriersAndStandardInTheDisabledCombos) {
    CProgramView* view = Open("c30.chn", CustomList<CChannel_Custom>(30, {0}), "C30");
    ASSERT_NE(view, nullptr);
    CDialogBar* bar = view->m_pPropertiesBar;
    CPropriety* propriety = view->GetRecord()->GetPropriety();
    // Without standard plans to link the country keeps the values: the combos show them.
    BYTE audio1 = 2, audio2 = 1, colour = 1;
    // The three values are not all alike, and none is 0, so a combo still standing at its first
    // entry would fail the checks below.
    propriety->SetValue(PVT_SOUND1, &audio1);
    propriety->SetValue(PVT_SOUND2, &audio2);
    propriety->SetValue(PVT_DEV_NOISE, &colour);
    auto* country = dynamic_cast<CComboBox*>(bar->GetDlgItem(1002));
    ASSERT_NE(country, nullptr);
    // The list of countries may be empty here, and an entry is needed before one can be chosen.
    if (country->GetCount() == 0) country->AddString("1-CCIR");
    ASSERT_TRUE(AfxChooseComboItem(bar, 1002, 0));
    EXPECT_TRUE(Doc(view)->IsModified());
    // Combo 1003 shows the first sound carrier, 1005 the second and 1004 the standard, each using
    // the stored value as its index.
    EXPECT_EQ(dynamic_cast<CComboBox*>(bar->GetDlgItem(1003))->GetCurSel(), 2);
    EXPECT_EQ(dynamic_cast<CComboBox*>(bar->GetDlgItem(1005))->GetCurSel(), 1);
    EXPECT_EQ(dynamic_cast<CComboBox*>(bar->GetDlgItem(1004))->GetCurSel(), 1);
}

// The text export of a table with convertible levels writes them in the unit chosen in the bar's
// combo 1504 (the levels are held in dBuV).
TEST_F(PropertiesBarTest, TextExportWritesLevelsInTheUnitChosenInTheBar) {
    auto* table = new CChannel_Bin_K7(MakeLoggerPropriety({}));
    table->SetCount(1);
    // Column 11 is a level and has to be converted; column 12 is a ratio in dB and must stay as it
    // is.
    ASSERT_EQ(table->SetRecord(0, MakeRow({{0, "001"}, {11, "45.0 dBuV"}, {12, "12.5 dB"}}).Bytes()), 1);
    CProgramView* view = Open("k7.chn", table, "K7");
    ASSERT_NE(view, nullptr);
    auto* units = dynamic_cast<CComboBox*>(view->m_pPropertiesBar->GetDlgItem(1504));
    ASSERT_NE(units, nullptr);
    ASSERT_TRUE(units->IsWindowVisible());
    const std::string path = m_folders.Folder().File("k7.txt");

    struct Case {
        int index;
        const char* unit;
        const char* level;
    };
    // 45.0 dBuV is 45 - 107 = -62.0 dBm and 45 - 60 = -15.0 dBmV. The blank in "45.0 " is what
    // remains when the unit is cut from the held text. dBuV comes last, so a conversion that
    // changed the held levels would show as a wrong number there.
    for (const Case& c : {Case{2, "dBm", "-62.0"}, Case{1, "dBmV", "-15.0"}, Case{0, "dBuV", "45.0 "}}) {
        SCOPED_TRACE(c.unit);
        ASSERT_TRUE(AfxChooseComboItem(view->m_pPropertiesBar, 1504, c.index));
        CString shown;
        units->GetLBText(units->GetCurSel(), shown);
        EXPECT_EQ(shown, CString(c.unit));
        ASSERT_EQ(view->ExportToText(path.c_str(), view->GetRecord(), 28), 1);
        std::ifstream in(path, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // The title line and the row after it, cut at their TABs.
        std::vector<std::vector<std::string>> lines;
        // Cuts the file at each CR LF and goes on two bytes behind it. Anything after the last
        // line end is not taken as a line.
        for (size_t at = 0, end; (end = bytes.find("\r\n", at)) != std::string::npos; at = end + 2) {
            std::vector<std::string> cells;
            std::istringstream line(bytes.substr(at, end - at));
            for (std::string cell; std::getline(line, cell, '\t');) cells.push_back(cell);
            lines.push_back(cells);
        }
        ASSERT_GE(lines.size(), 2u);
        // The last two lines are the titles and the single row, whatever the export writes above
        // them.
        const std::vector<std::string>& titles = lines[lines.size() - 2];
        const auto level = std::find(titles.begin(), titles.end(), std::string("Level or Power [") + c.unit + "]");
        ASSERT_NE(level, titles.end()) << bytes;
        const std::vector<std::string>& row = lines.back();
        ASSERT_EQ(row.size(), titles.size());
        // The level is found by its title and not by a fixed number, so the order of the exported
        // columns does not matter.
        EXPECT_EQ(row[static_cast<size_t>(level - titles.begin())], c.level);
        EXPECT_NE(std::find(row.begin(), row.end(), "12.5 "), row.end()) << "MER keeps its number";
    }
}

}  // namespace
