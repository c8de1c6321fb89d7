// Spectrum windows in the running application: ".spt" files open in the spectrum view, each
// view's properties bar shows while it has the focus, and the bar's controls work on the record.
#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <string>
#include <vector>

#include "app/app_test_support.h"
#include "channels/broadcast/channel_ter_std.h"
#include "plan/directory.h"
#include "plan/program_doc.h"
#include "plan/propriety_plans.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_bar.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_bridge.h"
#include "views/plans/program_view.h"
#include "views/plans/properties_bar_host.h"
#include "channels/broadcast/installer_template.h"
#include "views/spectrum/spectrum_test_records.h"

namespace {

// Drives spectrum windows from file to screen. Save writes a record to a temporary document,
// OpenFile loads it through the application and returns the typed view, and Focus stands in for
// the window system so that the view's bar appears. OpenSpectrum joins these steps for a simulated
// record of a given type.
class SpectrumWindowTest : public RunningShellTest {
protected:
    void TearDown() override {
        RegisterInstallerInfoDialog(m_savedInstallerDialog);
        RunningShellTest::TearDown();
    }

    // Saves the record as a file of the document and answers the file's path.
    template <class Doc>
    std::string Save(const char* file, CProgram* record, const char* name) {
        const std::string path = m_folders.Folder().File(file);
        // The record is placed in a small tree of its own, root then folder then record, before
        // the document attaches it.
        CPlan_Memory root;
        auto* folder = new CDirectory("Files");
        root.AddChild("Files", folder);
        record->SetName(name);
        // The next line dereferences the propriety, so a record that has none is given a custom
        // one first.
        if (!record->GetPropriety()) record->SetPropriety(new CPropriety_Custom);
        record->GetPropriety()->SetName(name);
        folder->InsertChild(name, record);
        Doc saved;
        // The document lives on the stack, so it must not delete itself when it is closed.
        saved.m_bAutoDelete = FALSE;
        EXPECT_TRUE(saved.AttachNode(record));
        EXPECT_TRUE(saved.OnSaveDocument(path.c_str()));
        return path;
    }
    template <class View>
    View* OpenFile(const std::string& path) {
        // A null result means either that the file did not open or that the active view is of
        // another type, which is why callers assert on it before using the view.
        if (!m_app->OpenDocumentFile(path.c_str())) return nullptr;
        AfxProcessEvents();
        CMDIChildWnd* child = m_frame->MDIGetActive();
        auto* view = child ? dynamic_cast<View*>(child->GetActiveView()) : nullptr;
        if (view) Focus(view);
        return view;
    }
    // The type selects the kind of record and with it the bar's template: the tests expect 210 for
    // type 16, 224 for 20 and 265 for 38 and 39. The installer lines are optional; without them
    // SetCaption is not called here.
    CProgramViewSpettro* OpenSpectrum(const char* file, BYTE type, const SpectrumBlock& block = {},
                                      const std::vector<CString>* installer = nullptr) {
        std::unique_ptr<CSpectrumRecord> record = ReadSpectrumRecord(*m_app, type, block);
        if (installer) {
            CStringArray lines;
            for (const CString& line : *installer) lines.Add(line);
            record->SetCaption(7, "MODEL", lines, "", "", "SECOND");
        }
        // Save takes a plain pointer, so the unique_ptr gives up the record here and will not
        // delete it.
        return OpenFile<CProgramViewSpettro>(Save<CProgramSpettroDoc>(file, record.release(), "SPEC"));
    }
    // Offscreen windows get no focus events of their own.
    void Focus(CView* view) {
        view->OnSetFocus(nullptr);
        AfxProcessEvents();
    }
    CDialogBar* Shown() const { return m_frame->m_pShownPropertiesBar; }
    std::vector<CDialogBar*> VisibleBars() const { return VisibleDialogBars(m_frame); }
    void Close(CView* view) {
        // The close command acts on the active child window, so the view's frame has to be
        // activated first.
        m_frame->MDIActivate(view->GetParentFrame());
        Command(ID_FILE_CLOSE);
        AfxProcessEvents();
    }
    CString ShownInstallerText(CProgramViewSpettro* view) {
        // Static storage lets the lambda below write to the text without capturing anything.
        static CString shown;
        // Reset on each call, so a click that shows nothing returns "(none)" and not the text of
        // the previous call.
        shown = "(none)";
        RegisterInstallerInfoDialog([](const CString& text) { shown = text; });
        EXPECT_TRUE(AfxClickDlgButton(view->dialogBar, IDC_SPT_INSTALLER));
        AfxProcessEvents();
        return shown;
    }

    InstallerInfoDialog m_savedInstallerDialog = nullptr;
};

// Opens a channel plan and two spectra with different bars, then checks that the frame names and
// shows exactly one bar, the one of the focused view. The second half closes the windows one at a
// time, those in the background first, to show that only closing the focused one takes the bar
// away.
TEST_F(SpectrumWindowTest, EachFocusShowsTheFocusedViewsBar) {
    auto* plan = new CChannel_ter_std_new(new CPropriety_Broad);
    plan->m_nModelCode = 40;
    auto* planView = OpenFile<CProgramView>(Save<CProgramDoc>("plan.chn", plan, "CCIR"));
    ASSERT_NE(planView, nullptr);
    CProgramViewSpettro* first = OpenSpectrum("first.spt", 16);
    ASSERT_NE(first, nullptr);
    CProgramViewSpettro* second = OpenSpectrum("second.spt", 38);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first->dialogBar, nullptr);
    EXPECT_EQ(first->dialogBar->GetTemplateId(), 210u);
    EXPECT_EQ(second->dialogBar->GetTemplateId(), 265u);
    EXPECT_FALSE(first->GetDocument()->IsModified());

    // The order covers the changes that matter: spectrum to plan, plan to spectrum, and spectrum
    // to spectrum in both directions. Each step differs from the one before, so a bar left over
    // from the last step would fail.
    const std::vector<std::pair<CView*, CDialogBar*>> order = {
        {first, first->dialogBar}, {planView, planView->m_pPropertiesBar}, {second, second->dialogBar},
        {first, first->dialogBar}, {second, second->dialogBar}};
    for (const auto& [view, bar] : order) {
        Focus(view);
        EXPECT_EQ(Shown(), bar);
        const std::vector<CDialogBar*> visible = VisibleBars();
        // Stops the test when the list is empty, since the next line reads its first element.
        ASSERT_EQ(visible.size(), 1u);
        EXPECT_EQ(visible[0], bar);
    }
    // Docked at the right of the main frame.
    CRect frameRect, barRect;
    m_frame->GetWindowRect(&frameRect);
    second->dialogBar->GetWindowRect(&barRect);
    // The bar starts in the right half of the frame, which is a loose check that holds at any
    // frame size.
    EXPECT_GT(barRect.left, frameRect.left + frameRect.Width() / 2);

    // Closing the spectrum behind leaves the focused one's bar named and shown.
    CDialogBar* secondBar = second->dialogBar;
    Close(first);
    EXPECT_EQ(Shown(), secondBar);
    ASSERT_EQ(VisibleBars().size(), 1u);
    EXPECT_EQ(VisibleBars()[0], secondBar);

    // Closing the channel plan behind it changes nothing either.
    Close(planView);
    EXPECT_EQ(Shown(), secondBar);
    ASSERT_EQ(VisibleBars().size(), 1u);

    // Closing the focused spectrum removes its bar, and the layout closes the gap.
    Focus(second);
    // Measured while the bar is still docked, so that the growth after closing can be compared
    // with it.
    const int before = AfxGetClientWidget(m_frame)->width();
    Close(second);
    EXPECT_EQ(Shown(), nullptr);
    // After the view has closed, the pointer serves only for comparison and must not be
    // dereferenced.
    for (CControlBar* bar : m_frame->ControlBars()) EXPECT_NE(bar, secondBar);
    EXPECT_TRUE(VisibleBars().empty());
    EXPECT_GT(AfxGetClientWidget(m_frame)->width(), before);
    EXPECT_TRUE(m_boxes.Boxes().empty());
}

// Zoom belongs to the view and leaves the document unmodified, whereas customer and notes are
// written into the record and mark the document as modified.
TEST_F(SpectrumWindowTest, ZoomCustomerAndNotesFromTheBar) {
    CProgramViewSpettro* view = OpenSpectrum("zoom.spt", 16);
    ASSERT_NE(view, nullptr);
    auto* zoom = dynamic_cast<CComboBox*>(view->dialogBar->GetDlgItem(IDC_SPT_ZOOM));
    ASSERT_NE(zoom, nullptr);
    // The list position is also the view's zoomIndex: entry 3 reads "300%", and choosing it sets
    // the index to 3.
    ASSERT_EQ(zoom->GetCount(), 6);
    CString item;
    zoom->GetLBText(3, item);
    EXPECT_EQ(item, "300%");
    ASSERT_TRUE(AfxChooseComboItem(view->dialogBar, IDC_SPT_ZOOM, 3));
    EXPECT_EQ(view->zoomIndex, 3);
    EXPECT_FALSE(view->GetDocument()->IsModified());

    ASSERT_TRUE(AfxTypeText(view->dialogBar, IDC_SPT_CUSTOMER, "ACME"));
    EXPECT_EQ(view->GetRecord()->GetCustomer(), "ACME");
    EXPECT_TRUE(view->GetDocument()->IsModified());
    // Typed back: the record takes it, the document stays modified.
    ASSERT_TRUE(AfxTypeText(view->dialogBar, IDC_SPT_CUSTOMER, ""));
    EXPECT_EQ(view->GetRecord()->GetCustomer(), "");
    EXPECT_TRUE(view->GetDocument()->IsModified());
    ASSERT_TRUE(AfxTypeText(view->dialogBar, IDC_SPT_NOTES, "roof"));
    EXPECT_EQ(view->GetRecord()->GetNotes(), "roof");
}

TEST_F(SpectrumWindowTest, KelvoBarChoosesTheLevelUnit) {
    CProgramViewSpettro* view = OpenSpectrum("kelvo.spt", 20);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->dialogBar->GetTemplateId(), 224u);
    // This template has no installer button, so looking it up must give null. The other controls
    // have IDs of their own as well, hence the KELVO constants.
    EXPECT_EQ(view->dialogBar->GetDlgItem(IDC_SPT_INSTALLER), nullptr);
    ASSERT_TRUE(AfxChooseComboItem(view->dialogBar, IDC_SPT_KELVO_UNIT, 2));
    EXPECT_EQ(view->levelUnit, 2);
    ASSERT_TRUE(AfxChooseComboItem(view->dialogBar, IDC_SPT_KELVO_ZOOM, 5));
    EXPECT_EQ(view->zoomIndex, 5);
    ASSERT_TRUE(AfxTypeText(view->dialogBar, IDC_SPT_KELVO_CUSTOMER, "K"));
    EXPECT_EQ(view->GetRecord()->GetCustomer(), "K");
}

// Covers three cases in turn: lines equal to the untouched template give a fixed "no info"
// message, a template with one changed blank is shown as entered text, and a short list is filled
// up.
TEST_F(SpectrumWindowTest, InstallerInformation) {
    std::vector<CString> lines(kInstallerTemplate.begin(), kInstallerTemplate.end());
    CProgramViewSpettro* view = OpenSpectrum("template.spt", 16, {}, &lines);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(ShownInstallerText(view), "  There're no Info About Installer  ");

    // A changed leading blank counts as entered information.
    lines[0] = CString(kInstallerTemplate[0]).Mid(1);
    view = OpenSpectrum("blank.spt", 16, {}, &lines);
    ASSERT_NE(view, nullptr);
    CString expected;
    // Puts a line break before every line but the first, so the text neither starts nor ends with
    // one.
    for (size_t i = 0; i < lines.size(); ++i) expected += (i ? "\n" : "") + lines[i];
    EXPECT_EQ(ShownInstallerText(view), expected);

    // Twelve lines: the last one stands for the thirteenth too.
    std::vector<CString> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(CString("line ") + CString(std::to_string(i).c_str()));
    view = OpenSpectrum("twelve.spt", 16, {}, &twelve);
    ASSERT_NE(view, nullptr);
    CString twelveText;
    for (int i = 0; i < 12; ++i) twelveText += (i ? "\n" : "") + twelve[static_cast<size_t>(i)];
    twelveText += "\nline 11";
    EXPECT_EQ(ShownInstallerText(view), twelveText);
}

TEST_F(SpectrumWindowTest, FileOpenOpensASpectrum) {
    std::unique_ptr<CSpectrumRecord> record = ReadSpectrumRecord(*m_app, 39, {});
    const std::string path = Save<CProgramSpettroDoc>("open.spt", record.release(), "SPEC");
    // The hook answers the file dialog with the saved path, so the command runs its normal course
    // without a user. It is removed straight afterwards because the lambda holds a reference to a
    // local.
    AfxSetFileDialogHook([&path](CFileDialog& dialog) {
        dialog.m_chosen = {CString(path.c_str())};
        return IDOK;
    });
    Command(ID_FILE_OPEN);
    AfxSetFileDialogHook(nullptr);
    AfxProcessEvents();
    CMDIChildWnd* child = m_frame->MDIGetActive();
    auto* view = child ? dynamic_cast<CProgramViewSpettro*>(child->GetActiveView()) : nullptr;
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetRecord()->GetTypeCode(), 39);
    EXPECT_EQ(view->dialogBar->GetTemplateId(), 265u);
    // The view's own Open command offers plans and spectra as well.
    std::string filter;
    // Here the hook only records the filter and cancels, so no second document opens.
    AfxSetFileDialogHook([&filter](CFileDialog& dialog) {
        filter = dialog.m_strFilter.GetString();
        return IDCANCEL;
    });
    view->OnFileOpen();
    AfxSetFileDialogHook(nullptr);
    EXPECT_NE(filter.find("*.spt"), std::string::npos);
}

// A picture of the main frame with a spectrum window: kind 16 with a hold trace, the read-out
// box over a peak and the properties bar (under the build folder's test output).
TEST_F(SpectrumWindowTest, Picture) {
    SpectrumBlock block;
    block.centre = 474;
    block.span = 5;  // 5 MHz per division
    block.hold = 1;
    for (int i = 0; i < 320; ++i) {
        // Two raised stretches stand out of the floor: samples 41 to 89 by 120 and samples 201 to
        // 259 by 95. The remainders add a small ripple that is the same on every run.
        const int hump = (i > 40 && i < 90) ? 120 : (i > 200 && i < 260) ? 95 : 0;
        // For sample 60 this is 55 + 9 + 120 - 3 = 181, and the hold value below is 181 + 6 + 0 =
        // 187.
        const int live = 55 + (i * 37 % 11) + hump - (hump ? (i * 13 % 7) : 0);
        block.live.push_back(static_cast<WORD>(live));
        // Hold lies 6 to 10 above live at every sample, so the two traces stay apart and the mouse
        // can rest on one of them.
        block.holdTrace.push_back(static_cast<WORD>(live + 6 + (i * 7 % 5)));
    }
    std::vector<CString> installer = {"ACME Antennas", "", "ADDRESS: 1 Main St"};
    CProgramViewSpettro* view = OpenSpectrum("picture.spt", 16, block, &installer);
    ASSERT_NE(view, nullptr);
    view->GetParentFrame()->ShowWindow(SW_SHOWMAXIMIZED);
    AfxProcessEvents();
    // The returned name is empty when no picture was written. The second save at the end is
    // therefore only demanded when this one worked, and it uses the same file name.
    const CString saved = AfxSaveWindowPicture(m_frame, "kavlo_spectrum.png");
    // Rest the mouse on the hold trace's peak: the box shows the hold value there.
    const int sample = 60;
    const SpectrumScale scale = view->GetScale();
    // The trace position is asked for with sample + 1, while the view is later expected to report
    // the plain sample index. The two offsets move the point from the trace's own area to the
    // page's coordinates.
    const POINT logical{static_cast<LONG>(std::trunc(scale.TraceX(sample + 1) + kPageLeft)),
                        static_cast<LONG>(std::trunc(scale.TraceY(block.holdTrace[sample]) + kScreenY0))};
    // With a zero extent the conversion below would give x = 0 for every sample, and the mouse
    // would miss the peak.
    ASSERT_NE(view->viewportExt.cx, 0);
    // Converts logical to device coordinates by multiplying with the viewport extent and dividing
    // by the window extent. The two minus signs in the y term cancel out.
    const CPoint mouse(MulDiv(logical.x, view->viewportExt.cx, view->windowExt.cx),
                       MulDiv(-logical.y, -view->viewportExt.cy, view->windowExt.cy));
    view->OnMouseMove(0, mouse);
    // The read-out box appears on a timer after the mouse rests, so the test fires the timer by
    // hand and does not wait.
    ASSERT_TRUE(AfxFireTimer(view, CProgramViewSpettro::kReadoutTimer));
    ASSERT_TRUE(view->showReadout);
    // False means the box took the hold trace, the one the mouse was placed on.
    EXPECT_FALSE(view->readoutLive);
    EXPECT_EQ(view->cursorPoint, sample);
    AfxProcessEvents();
    if (!saved.IsEmpty()) { EXPECT_FALSE(AfxSaveWindowPicture(m_frame, "kavlo_spectrum.png").IsEmpty()); }
}

}  // namespace
