/*
 * Drives the property dialogs with typed text, list choices, clicks and keys, and checks what
 * reaches the record. Most cases start from a record's Edit(), so they cover the registered runner
 * as well as the form; one opens the custom dialog by itself to test the list logic without a
 * record. Prepare gives a record known contents and an old date, so a new date or a set modified
 * flag reveals that an edit was applied. Where nothing may change, archived bytes are compared as
 * well, which also covers stored fields the tests do not name.
 */
#include "views/dialogs/propriety_dlg.h"

#include "plan/propriety_plans.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "views/dialogs/dialogs_test_support.h"

namespace {

// The dialog's own constants are hidden in an unnamed namespace, so the ids are repeated here and
// must be changed together with them.
constexpr int kProprietyName = 1040, kInfo = 1042, kNumPrograms = 1044, kMaxPrograms = 1058, kCreate = 1055;
constexpr int kModify = 1004, kProprietyPlan = 1046, kProprietySoundMono = 1045, kProprietySoundStereo = 1053, kTvSystem = 1054;
constexpr int kProprietyStandard = 1001, kTab = 1060;

// A fixed moment in the past, so a date stamped during the test cannot equal it.
const COleDateTime kCreated(2020, 5, 17, 10, 30, 0);

class ProprietyDlgTest : public EditDialogTest {
protected:
    template <class Record>
    static void Prepare(Record& record, const char* name, BYTE file) {
        // Several tests expect IsModified() to be false afterwards, so they depend on these
        // setters leaving that flag clear. The date is set last, so it stands whatever the setters
        // before it do.
        record.SetName(name);
        record.SetText("info");
        record.SetFileNumber(file);
        record.SetCapacity(160);
        record.SetCount(12);
        record.SetDate(kCreated);
    }
};

TEST_F(ProprietyDlgTest, EnterClosesTheLoggerDialogAsModifyDoes) {
    CPropriety_Bin record;
    Prepare(record, "LOG1", 4);
    CString created, plan, title;
    EXPECT_EQ(Drive([&] { return record.Edit(); },
                    [&](CDialog& d) {
                        // Texts are copied out here because the controls exist only while the
                        // dialog is open; the expectations follow once it has closed.
                        d.GetWindowText(title);
                        created = Text(d, kCreate);
                        plan = Text(d, kProprietyPlan);
                        AfxTypeText(&d, kProprietyName, "LOGGER");
                        AfxTypeText(&d, kProprietyPlan, "9");
                        // The focus is put on a text field so that Enter does not press whichever
                        // button might have it.
                        AfxSetFocusTo(&d, kProprietyName);
                        AfxSendKey(&d, VK_RETURN);
                    }),
              1);
    EXPECT_EQ(title, CString("Propriety Logger"));
    EXPECT_EQ(plan, CString("5")) << "the stored plan + 1";
    EXPECT_EQ(created, kCreated.Format("%x %X"));
    EXPECT_EQ(record.GetName(), CString("LOGGER"));
    // The offset works both ways: the stored 4 was shown as 5, and the typed 9 is stored as 8.
    EXPECT_EQ(record.GetFileNumber(), 8);
    EXPECT_TRUE(record.IsModified());
    EXPECT_FALSE(record.GetDate() == kCreated) << "confirming stamps the date";
}

TEST_F(ProprietyDlgTest, PlanNumbersOutside1To99AreRefused) {
    // The nearest values on either side of the accepted range.
    for (const char* typed : {"0", "100"}) {
        // The box list belongs to the fixture and outlives a pass of the loop; without clearing,
        // the second pass would find two messages where it expects one.
        m_boxes.Clear();
        CPropriety_Bin record;
        Prepare(record, "LOG1", 4);
        bool open = false;
        EXPECT_EQ(Drive([&] { return record.Edit(); },
                        [&](CDialog& d) {
                            AfxTypeText(&d, kProprietyPlan, typed);
                            AfxClickDlgButton(&d, kModify);
                            // Read straight after the click, since a refused entry must leave the
                            // dialog open; after Drive has returned, the window would tell
                            // nothing.
                            open = d.IsWindowCreated() != FALSE;
                        }),
                  0)
            << typed;
        EXPECT_TRUE(open) << typed;
        EXPECT_EQ(m_boxes.Texts(), std::vector<CString>{CString("Please enter an integer between 1 and 99.")});
        EXPECT_EQ(record.GetFileNumber(), 4);
    }
}

TEST_F(ProprietyDlgTest, CancelLeavesTheRecordItsDateAndItsModifiedState) {
    CPropriety_Broad broad;
    Prepare(broad, "CCIR", 0);
    CPropriety_Custom custom;
    Prepare(custom, "LIST", 2);
    CPropriety_Bin logger;
    Prepare(logger, "LOG", 1);
    const auto cancel = [](CDialog& d) {
        // Real changes are typed first. A Cancel on an untouched form would also pass if the edits
        // were wrongly kept.
        AfxTypeText(&d, kProprietyName, "CHANGED");
        AfxTypeText(&d, kInfo, "changed");
        AfxClickDlgButton(&d, IDCANCEL);
    };
    // Taken after Prepare and before the first dialog opens, so a difference can only come from
    // the editing.
    const std::vector<BYTE> broadBytes = Archived(broad), customBytes = Archived(custom), loggerBytes = Archived(logger);
    EXPECT_EQ(Drive([&] { return broad.Edit(); }, cancel), 0);
    EXPECT_EQ(Drive([&] { return custom.Edit(); }, cancel), 0);
    EXPECT_EQ(Drive([&] { return logger.Edit(); }, cancel), 0);
    EXPECT_EQ(Archived(broad), broadBytes);
    EXPECT_EQ(Archived(custom), customBytes);
    EXPECT_EQ(Archived(logger), loggerBytes);
    for (CPropriety* record : std::initializer_list<CPropriety*>{&broad, &custom, &logger}) {
        EXPECT_FALSE(record->IsModified());
        EXPECT_TRUE(record->GetDate() == kCreated);
    }
}

TEST_F(ProprietyDlgTest, BroadcastEnterDoesNothingAndTheTabKeepsTheOpeningName) {
    CPropriety_Broad record;
    Prepare(record, "CCIR", 0);
    // These are list positions, not frequencies: 4 is the last mono entry, 2 the third stereo
    // entry and 1 the second system.
    BYTE sound1 = 4, sound2 = 2, noise = 1;
    record.SetValue(PVT_SOUND1, &sound1);
    record.SetValue(PVT_SOUND2, &sound2);
    record.SetValue(PVT_DEV_NOISE, &noise);
    std::vector<CString> mono, stereo, systems;
    EXPECT_EQ(Drive([&] { return record.Edit(); },
                    [&](CDialog& d) {
                        mono = Entries(d, kProprietySoundMono);
                        stereo = Entries(d, kProprietySoundStereo);
                        systems = Entries(d, kTvSystem);
                        // This selection appears only if the form is exchanged again after the
                        // lists have been filled.
                        EXPECT_EQ(Combo(d, kProprietySoundMono).GetCurSel(), 4);
                        EXPECT_EQ(Text(d, kNumPrograms), CString("12"));
                        EXPECT_EQ(Text(d, kMaxPrograms), CString("160"));
                        AfxTypeText(&d, kProprietyName, "EUROPE");
                        AfxSetFocusTo(&d, kInfo);
                        // Enter reaches the empty OnOK, so the window must still be there for the
                        // steps below.
                        AfxSendKey(&d, VK_RETURN);
                        EXPECT_TRUE(d.IsWindowCreated()) << "Enter closed it";
                        auto* tab = dynamic_cast<CTabCtrl*>(d.GetDlgItem(kTab));
                        ASSERT_NE(tab, nullptr);
                        EXPECT_EQ(tab->GetItemCount(), 1);
                        // The name field already holds "EUROPE" here, so the tab must have taken
                        // its text on opening and not follow the typing.
                        EXPECT_EQ(tab->GetItemText(0), CString("CCIR"));
                        Choose(d, kTvSystem, 2);
                        AfxClickDlgButton(&d, kModify);
                    }),
              1);
    // The trailing blanks of the mono texts are part of the strings and must match.
    EXPECT_EQ(mono, (std::vector<CString>{"4.500 ", "5.500 ", "6.000 ", "6.500 ", "5.742 "}));
    EXPECT_EQ(stereo, (std::vector<CString>{"4.750", "5.740", "5.850", "6.552", "6.750"}));
    EXPECT_EQ(systems, (std::vector<CString>{"NTSC", "PAL", "SECAM"}));
    EXPECT_EQ(record.GetName(), CString("EUROPE"));
    BYTE value = 0;
    record.GetValue(PVT_SOUND1, &value);
    // The mono list was not touched, so its index must return unchanged beside the system, which
    // went from 1 to 2.
    EXPECT_EQ(value, 4);
    record.GetValue(PVT_DEV_NOISE, &value);
    EXPECT_EQ(value, 2);
    EXPECT_TRUE(record.IsModified());
}

// No record takes part, so the members are set by hand, as the hand-over would do, and read again
// after IDOK.
TEST_F(ProprietyDlgTest, CustomStandardChangeTakesThatPlansDefaults) {
    CProprietyCustomDlg dialog;
    dialog.name = "LIST";
    dialog.info = "info";
    dialog.planNumber = 3;
    dialog.country = 0;
    dialog.soundMonoIndex = 0;
    dialog.soundStereoIndex = 0;
    dialog.tvSystem = 0;
    dialog.countryNames = {"EUROPE", "ITALY"};
    // The second plan's three defaults differ from one another and from the zeros set above, so a
    // default put into the wrong list would show.
    dialog.countryDefaults = {{0, 0, 0}, {4, 3, 2}};
    EXPECT_EQ(Drive(dialog,
                    [&](CDialog& d) {
                        EXPECT_EQ(Entries(d, kProprietyStandard), (std::vector<CString>{"EUROPE", "ITALY"}));
                        AfxTypeText(&d, kProprietyName, "NEW");
                        // Choosing the entry must trigger OnStandardChange, which fills the three
                        // lists checked next.
                        Choose(d, kProprietyStandard, 1);
                        EXPECT_EQ(Combo(d, kProprietySoundMono).GetCurSel(), 4);
                        EXPECT_EQ(Combo(d, kProprietySoundStereo).GetCurSel(), 3);
                        EXPECT_EQ(Combo(d, kTvSystem).GetCurSel(), 2);
                        // The typed name survives because the handler reads the form before
                        // rewriting it.
                        EXPECT_EQ(Text(d, kProprietyName), CString("NEW"));
                        EXPECT_EQ(Text(d, kInfo), CString("info"));
                        // The number appears as set, without the plus one seen with a logger
                        // record: the offset does not come from the dialog.
                        EXPECT_EQ(Text(d, kProprietyPlan), CString("3"));
                        AfxSendKey(&d, VK_RETURN);
                        EXPECT_TRUE(d.IsWindowCreated()) << "Enter closed it";
                        // Also writes a picture of the open dialog; an empty result would mean
                        // that none was saved.
                        EXPECT_FALSE(AfxSaveWindowPicture(&d, "kavlo_dialog_182.png").IsEmpty());
                        AfxClickDlgButton(&d, kModify);
                    }),
              IDOK);
    EXPECT_EQ(dialog.country, 1);
    EXPECT_EQ(dialog.soundMonoIndex, 4);
    EXPECT_EQ(dialog.soundStereoIndex, 3);
    EXPECT_EQ(dialog.tvSystem, 2);
    EXPECT_EQ(dialog.name, CString("NEW"));
}

// Dialog 182 shows the plan's count; an OK that changed nothing leaves the record as it was, its
// date and its name bytes too, past the lists' entries included.
TEST_F(ProprietyDlgTest, CustomUntouchedModifyChangesNothing) {
    CPropriety_Custom record;
    Prepare(record, "LIST", 2);
    // The mono list ends at index 4, so nothing can be selected for 7. If the exchange turned it
    // into -1, the comparison would see a change and the record would be rewritten.
    BYTE sound1 = 7;  // no such entry
    record.SetValue(PVT_SOUND1, &sound1);
    const std::vector<BYTE> bytes = Archived(record);
    CString programs, maximum;
    EXPECT_EQ(Drive([&] { return record.Edit(); },
                    [&](CDialog& d) {
                        programs = Text(d, kNumPrograms);
                        maximum = Text(d, kMaxPrograms);
                        // "Modify" does close the dialog with IDOK here; the 0 expected from
                        // Edit() comes from the comparison that finds nothing changed.
                        AfxClickDlgButton(&d, kModify);
                    }),
              0);
    EXPECT_EQ(programs, CString("12"));
    EXPECT_EQ(maximum, CString("160"));
    EXPECT_EQ(Archived(record), bytes);
    EXPECT_TRUE(record.GetDate() == kCreated);
    EXPECT_FALSE(record.IsModified());
}

}  // namespace
