/*
 * Shows one spectrum record in a scrolling view, on screen and on paper, with a properties bar
 * docked in the main frame. The record comes from the document's working copy and is looked up
 * anew for each use. Choices and edits in the bar arrive as notifications: zoom and level unit
 * change view state and repaint, while customer and notes go into the record and mark the document
 * modified. A resting mouse brings up a read-out through a timer. The frame's pointer to the shown
 * bar is shared with other views, so creation, focus changes and destruction must keep it in step.
 */
#include "views/spectrum/program_view_spettro.h"

#include <cmath>

#include "channels/broadcast/channel_spettro.h"
#include "channels/broadcast/installer_template.h"
#include "plan/app_state.h"
#include "plan/program_doc.h"
#include "platform/io/serial_port.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog_bar.h"
#include "platform/ui/print_support.h"
#include "views/link/orvane_view.h"
#include "views/plans/properties_bar_host.h"

namespace {

constexpr UINT kPropertiesBarStyle = CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT | CBRS_FLYBY | CBRS_TOOLTIPS;
constexpr UINT ID_PLAN_ADD = 2791;
constexpr UINT ID_PLAN_DELETE = 2792;
constexpr UINT ID_PLAN_MODIFY = 2793;

// The static lives inside the function, so it is ready even when a registration runs during static
// initialisation. The reference lets the same function serve for reading and setting.
CaptureViewClearer& CaptureClearer() {
    static CaptureViewClearer clearer = nullptr;
    return clearer;
}

void ClearCaptureView() {
    if (CaptureViewClearer clearer = CaptureClearer()) clearer();
}

// The edits of the three forms: customer and notes by kind.
struct BarEdits {
    BYTE typeCode;
    int customer;
    int notes;
};
// Types 38 and 39 share one form and so the same edits. A type missing here has no edits as far as
// KindControl is concerned, and typed text would not reach its record.
const BarEdits kBarEdits[] = {
    {.typeCode = 16, .customer = IDC_SPT_CUSTOMER, .notes = IDC_SPT_NOTES},
    {.typeCode = 20, .customer = IDC_SPT_KELVO_CUSTOMER, .notes = IDC_SPT_KELVO_NOTES},
    {.typeCode = 38, .customer = IDC_SPT_ZV_CUSTOMER, .notes = IDC_SPT_ZV_NOTES},
    {.typeCode = 39, .customer = IDC_SPT_ZV_CUSTOMER, .notes = IDC_SPT_ZV_NOTES},
};

}  // namespace

// Replaces whatever was registered before; null switches the clearing off again.
void RegisterCaptureViewClearer(CaptureViewClearer clearer) { CaptureClearer() = clearer; }

IMPLEMENT_DYNCREATE(CProgramViewSpettro, CScrollView)

BEGIN_MESSAGE_MAP(CProgramViewSpettro, CScrollView)
    ON_COMMAND(ID_FILE_OPEN, &CProgramViewSpettro::OnFileOpen)
    ON_COMMAND(ID_LINK_UPGRADE_FIRMWARE, &CProgramViewSpettro::OnUpgradeFirmware)
    ON_UPDATE_COMMAND_UI(ID_LINK_UPGRADE_FIRMWARE, &CProgramViewSpettro::OnUpdateUpgradeFirmware)
    ON_COMMAND(ID_FILE_PRINT, &CView::OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_DIRECT, &CView::OnFilePrintDirect)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, &CProgramViewSpettro::OnFilePrintPreview)
    ON_UPDATE_COMMAND_UI(ID_FILE_PRINT_PREVIEW, &CProgramViewSpettro::OnUpdateFilePrintPreview)
    ON_COMMAND(ID_EDIT_UNDO, &CProgramViewSpettro::OnEditUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, &CProgramViewSpettro::OnUpdateEditUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CUT, &CProgramViewSpettro::OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(ID_EDIT_COPY, &CProgramViewSpettro::OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, &CProgramViewSpettro::OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(ID_PLAN_ADD, &CProgramViewSpettro::OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(ID_PLAN_DELETE, &CProgramViewSpettro::OnUpdateDisabled)
    ON_UPDATE_COMMAND_UI(ID_PLAN_MODIFY, &CProgramViewSpettro::OnUpdateDisabled)
    ON_COMMAND(ID_SPECTRUM_EXPORT, &CProgramViewSpettro::OnExport)
    ON_UPDATE_COMMAND_UI(ID_SPECTRUM_EXPORT, &CProgramViewSpettro::OnUpdateExport)
    ON_CBN_SELCHANGE(IDC_SPT_ZOOM, &CProgramViewSpettro::OnSelchangeZoom)
    ON_CBN_SELCHANGE(IDC_SPT_KELVO_ZOOM, &CProgramViewSpettro::OnSelchangeZoom)
    ON_CBN_SELCHANGE(IDC_SPT_ZV_ZOOM, &CProgramViewSpettro::OnSelchangeZoom)
    ON_CBN_SELCHANGE(IDC_SPT_KELVO_UNIT, &CProgramViewSpettro::OnSelchangeLevelUnit)
    ON_EN_CHANGE(IDC_SPT_CUSTOMER, &CProgramViewSpettro::OnChangeCustomer)
    ON_EN_CHANGE(IDC_SPT_KELVO_CUSTOMER, &CProgramViewSpettro::OnChangeCustomer)
    ON_EN_CHANGE(IDC_SPT_ZV_CUSTOMER, &CProgramViewSpettro::OnChangeCustomer)
    ON_EN_CHANGE(IDC_SPT_NOTES, &CProgramViewSpettro::OnChangeNotes)
    ON_EN_CHANGE(IDC_SPT_KELVO_NOTES, &CProgramViewSpettro::OnChangeNotes)
    ON_EN_CHANGE(IDC_SPT_ZV_NOTES, &CProgramViewSpettro::OnChangeNotes)
    ON_BN_CLICKED(IDC_SPT_INSTALLER, &CProgramViewSpettro::OnInstallerInfo)
END_MESSAGE_MAP()

CProgramViewSpettro::CProgramViewSpettro() = default;

// OnDestroy nulls the pointer after its own delete, so the bar is deleted once whichever way the
// view ends.
CProgramViewSpettro::~CProgramViewSpettro() {
    // A view destroyed without its window's destruction still owns its bar.
    delete dialogBar;
}

CPlanRecordDoc* CProgramViewSpettro::GetDocument() const { return dynamic_cast<CPlanRecordDoc*>(m_pDocument); }

// Null without a document and also when the working copy is some other kind of record, so callers
// check before use.
CSpectrumRecord* CProgramViewSpettro::GetRecord() const {
    CPlanRecordDoc* doc = GetDocument();
    return doc ? dynamic_cast<CSpectrumRecord*>(doc->GetWorkingCopy()) : nullptr;
}

SpectrumScale CProgramViewSpettro::GetScale() const {
    const CAppState* app = GetAppState();
    return SpectrumScaleOf(GetRecord(), app ? app->m_nModelCode : 0);
}

// The bar comes last because its form is chosen and filled from the document's record, which is
// attached by the time this runs.
void CProgramViewSpettro::OnInitialUpdate() {
    CScrollView::OnInitialUpdate();
    SetScrollSizes(MM_LOMETRIC, CSize(256, 256));
    CRect client;
    GetClientRect(&client);
    FitPageToWindow(client.Width(), client.Height());
    CreatePropertiesBar();
}

void CProgramViewSpettro::OnSize(UINT type, int cx, int cy) {
    CScrollView::OnSize(type, cx, cy);
    FitPageToWindow(cx, cy);
}

// At 100 % the page fills the window (the zooms enlarge that); on paper it keeps its size.
void CProgramViewSpettro::FitPageToWindow(int cx, int cy) {
    // The window's own DC supplies the pixels per inch, so the fit follows the display the view is
    // on.
    CClientDC dc(this);
    SetDisplayScale(PageFitScale(cx, cy, dc.GetDeviceCaps(LOGPIXELSX), dc.GetDeviceCaps(LOGPIXELSY)));
}

void CProgramViewSpettro::RedrawAll() {
    // With no sender named, the document repaints this view along with its others.
    if (CDocument* doc = GetDocument()) doc->UpdateAllViews(nullptr);
}

// ---- Printing ----

BOOL CProgramViewSpettro::OnPreparePrinting(CPrintInfo* info) {
    // The limit must be set before the print dialog is prepared, since the dialog takes its page
    // range from it.
    info->SetMaxPage(1);
    return DoPreparePrinting(info);
}

// Puts the name, the information lines and the diagram on the one page. Negative y runs down the
// paper.
void CProgramViewSpettro::OnPrint(CDC* dc, CPrintInfo*) {
    CSpectrumRecord* record = GetRecord();
    CFont nameFont;
    nameFont.CreateFont(80, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, FF_ROMAN, nullptr);
    CFont* previous = dc->SelectObject(&nameFont);
    if (record) dc->TextOut(850, -100, record->GetSpectrumName());
    CFont infoFont;
    infoFont.CreateFont(30, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, FF_ROMAN, "Courier New");
    dc->SelectObject(&infoFont);
    if (record) {
        int y = -200;
        int more = 0;
        // The record hands out its next line on each call and returns zero with the last one,
        // which is still printed; hence the test at the end. y is lowered before each output, so
        // the lines stand at -250, -300 and so on.
        do {
            y -= 50;
            CString line;
            more = record->GetInfoLine(line);
            dc->TextOut(150, y, line);
        } while (more);
    }
    // The diagram is printed at index 1 whatever zoom the screen has; the user's choice is put
    // back right after the drawing.
    const int keptZoom = zoomIndex;
    zoomIndex = 1;
    OnDraw(dc);
    zoomIndex = keptZoom;
    // The fonts are local and are destroyed on return, and a GDI font must not be deleted while it
    // is still selected into a DC.
    dc->SelectObject(previous);
    // The printer's paint left its extents, scroll size and zoom box behind: the screen paints
    // them back.
    Invalidate();
}

// ---- Messages and commands ----

BOOL CProgramViewSpettro::PreTranslateMessage(UINT message) {
    // Claims only the serial port's receive message; without an application state or a port
    // nothing is claimed.
    const CAppState* app = GetAppState();
    const CSerialPortEx* port = app ? app->m_pSerialPort : nullptr;
    return port && message == port->GetRxMessageId();
}

// A message that PreTranslateMessage claims ends here and is not passed to the base class.
void CProgramViewSpettro::OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (!PreTranslateMessage(message)) CScrollView::OnPostedMessage(message, wParam, lParam);
}

void CProgramViewSpettro::OnFileOpen() { OpenPlanOrSpectrumFile(this); }

void CProgramViewSpettro::OnUpgradeFirmware() { UpgradeFirmwareFromView(this); }

void CProgramViewSpettro::OnUpdateUpgradeFirmware(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

void CProgramViewSpettro::OnUpdateEditUndo(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }
// Shared by cut, copy and paste and by the plan's add, delete and modify commands, which stay
// greyed while this view handles them.
void CProgramViewSpettro::OnUpdateDisabled(CCmdUI* cmdUI) { cmdUI->Enable(FALSE); }
void CProgramViewSpettro::OnFilePrintPreview() { AfxPrintPreview(this); }
void CProgramViewSpettro::OnUpdateFilePrintPreview(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }
void CProgramViewSpettro::OnUpdateExport(CCmdUI* cmdUI) { cmdUI->Enable(TRUE); }

// ---- Read-out ----

void CProgramViewSpettro::OnMouseMove(UINT, CPoint point) {
    // Windows can send a mouse move without any movement. Taking it for a real one would hide the
    // read-out under a resting mouse.
    if (point == mousePoint) return;
    mousePoint = point;
    if (showReadout) {
        showReadout = FALSE;
        RedrawAll();
    }
    // Setting a timer that is already running restarts it, so OnTimer fires only once the mouse
    // has rested for the whole delay.
    SetTimer(kReadoutTimer, kReadoutDelay);
}

// A window timer repeats until it is killed, so each path that handles this one kills it: one rest
// of the mouse gives one search. When no sample is hit, the read-out stays hidden, as the last
// move left it.
void CProgramViewSpettro::OnTimer(UINT_PTR id) {
    if (id != kReadoutTimer) return;
    const double zoom = ZoomFactor(zoomIndex);
    // The conversion needs the extents the view is painted with and the scroll position, or the
    // point would miss the curve in a zoomed or scrolled view.
    const POINT logical = ReadoutMouseToLogical(mousePoint, windowExt, viewportExt, GetScrollPosition());
    if (!InsideReadoutFrame(logical.x, logical.y, zoom)) {
        KillTimer(kReadoutTimer);
        return;
    }
    const ReadoutHit hit = FindReadoutSample(GetScale(), zoom, logical);
    if (hit.hit) {
        // The cursor takes the position of the sample found, while the anchor stays where the
        // mouse is.
        cursorPoint = hit.cursorPoint;
        readoutAnchor = CPoint(logical.x, logical.y);
        showReadout = TRUE;
        readoutLive = hit.live;
        RedrawAll();
    }
    KillTimer(kReadoutTimer);
}

// ---- The properties bar ----

CFrameWnd* CProgramViewSpettro::MainFrame() { return dynamic_cast<CFrameWnd*>(AfxGetMainWnd()); }

// Asks the same main window as MainFrame for a different interface. Either answer can be null
// without the other, so the callers test them separately.
CPropertiesBarHost* CProgramViewSpettro::BarHost() { return dynamic_cast<CPropertiesBarHost*>(AfxGetMainWnd()); }

// A null bar is accepted: the frame is still repainted and laid out anew, which closes the gap a
// hidden bar leaves.
void CProgramViewSpettro::ShowBar(CDialogBar* bar, BOOL show) {
    if (bar) bar->ShowWindow(show ? SW_RESTORE : SW_HIDE);
    if (CFrameWnd* frame = MainFrame()) {
        frame->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        frame->RecalcLayout();
    }
}

BOOL CProgramViewSpettro::CreatePropertiesBar() {
    CFrameWnd* frame = MainFrame();
    CPropertiesBarHost* host = BarHost();
    // The bar another view left showing is hidden before this view names its own, so two bars
    // never stand side by side.
    if (host && host->m_pShownPropertiesBar) {
        ShowBar(host->m_pShownPropertiesBar, FALSE);
        host->m_pShownPropertiesBar = nullptr;
    }
    if (!dialogBar) {
        CSpectrumRecord* record = GetRecord();
        dialogBar = new CDialogBar;
        if (host) host->m_pShownPropertiesBar = dialogBar;
        // The record picks the form that suits its kind, and the same number serves as dialog
        // template and as control id of the bar.
        const UINT form = record ? static_cast<UINT>(record->GetPropertiesDialogId()) : 0;
        if (!frame || !dialogBar->Create(frame, form, kPropertiesBarStyle, form)) return FALSE;
        record->FillPropertiesForm(dialogBar);
        // What the record wrote while filling was not typed: only from now on do the form's
        // notifications reach the handlers.
        dialogBar->SetOwner(this);
        frame->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    if (frame) frame->RecalcLayout();
    return frame != nullptr;
}

// Hides the bar that is named, then names and shows this view's own. When both are the same bar it
// is hidden and shown again.
void CProgramViewSpettro::OnSetFocus(CWnd* oldWnd) {
    CScrollView::OnSetFocus(oldWnd);
    CPropertiesBarHost* host = BarHost();
    if (!host) return;
    if (host->m_pShownPropertiesBar) ShowBar(host->m_pShownPropertiesBar, FALSE);
    host->m_pShownPropertiesBar = dialogBar;
    ShowBar(dialogBar, TRUE);
}

void CProgramViewSpettro::OnKillFocus(CWnd* newWnd) {
    ClearCaptureView();
    CScrollView::OnKillFocus(newWnd);
}

// The frame's pointer has to be cleared before the delete, or the next focus change would use a
// bar that is gone.
void CProgramViewSpettro::OnDestroy() {
    CScrollView::OnDestroy();
    ClearCaptureView();
    if (!dialogBar) return;
    CPropertiesBarHost* host = BarHost();
    // Only the frame's pointer to this bar goes: a bar another view shows stays named, so the
    // next focus change still hides it.
    if (host && host->m_pShownPropertiesBar == dialogBar) host->m_pShownPropertiesBar = nullptr;
    delete dialogBar;
    dialogBar = nullptr;
    if (CFrameWnd* frame = MainFrame()) {
        frame->RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        frame->RecalcLayout();
    }
}

// Zero for which selects the customer edit, anything else the notes: type 39 with 1 gives
// IDC_SPT_ZV_NOTES. The result 0 means there is no such edit, and BarTextToRecord then does
// nothing.
int CProgramViewSpettro::KindControl(int which) const {
    CSpectrumRecord* record = GetRecord();
    if (!record) return 0;
    for (const BarEdits& row : kBarEdits)
        if (row.typeCode == record->GetTypeCode()) return which == 0 ? row.customer : row.notes;
    return 0;
}

// Each form has a zoom box with its own id, so the record's kind says which one to read. If the
// box cannot be found, the zoom stays as it is.
void CProgramViewSpettro::OnSelchangeZoom() {
    CSpectrumRecord* record = GetRecord();
    const SpectrumKind* kind = record ? SpectrumKindOf(record->GetTypeCode()) : nullptr;
    auto* combo = kind && dialogBar ? dynamic_cast<CComboBox*>(dialogBar->GetDlgItem(kind->zoomCombo)) : nullptr;
    if (!combo) return;
    zoomIndex = combo->GetCurSel();
    RedrawAll();
}

// The handler is tied to the unit box of one form; on a bar without that box the lookup yields
// null and the unit is kept.
void CProgramViewSpettro::OnSelchangeLevelUnit() {
    auto* combo = dialogBar ? dynamic_cast<CComboBox*>(dialogBar->GetDlgItem(IDC_SPT_KELVO_UNIT)) : nullptr;
    if (!combo) return;
    levelUnit = combo->GetCurSel();
    RedrawAll();
}

// Carries one edit's text into the record through the getter and setter passed in. The comparison
// must come before the set, as afterwards the two texts would agree and a real edit would not mark
// the document modified. A notification with unchanged text leaves the flag alone.
template <class Get, class Set>
void CProgramViewSpettro::BarTextToRecord(int which, Get get, Set set) {
    CSpectrumRecord* record = GetRecord();
    const int id = KindControl(which);
    CWnd* edit = dialogBar && id ? dialogBar->GetDlgItem(id) : nullptr;
    if (!record || !edit) return;
    CString text;
    edit->GetWindowText(text);
    if (text != (record->*get)())
        if (CPlanRecordDoc* doc = GetDocument()) doc->SetModifiedFlag(TRUE);
    (record->*set)(text);
    // Only this view is repainted, and at once, so the drawing keeps up with the typing.
    Invalidate();
    UpdateWindow();
}

void CProgramViewSpettro::OnChangeCustomer() { BarTextToRecord(0, &CSpectrumRecord::GetCustomer, &CSpectrumRecord::SetCustomer); }

void CProgramViewSpettro::OnChangeNotes() { BarTextToRecord(1, &CSpectrumRecord::GetNotes, &CSpectrumRecord::SetNotes); }

// Without a record the answer is FALSE, so InstallerInfoText goes on to build its text from an
// empty list.
BOOL CProgramViewSpettro::IsInstallerInfoTemplate() const {
    CSpectrumRecord* record = GetRecord();
    if (!record) return FALSE;
    CStringArray lines;
    record->GetInstallerLines(lines);
    return IsInstallerTemplate(lines) ? TRUE : FALSE;
}

// Builds a fixed number of lines: stored lines A and B give A, B and then B again for each place
// left, and lines beyond the limit are dropped. With no lines at all, only the line breaks remain.
CString CProgramViewSpettro::InstallerInfoText() const {
    if (IsInstallerInfoTemplate()) return "  There're no Info About Installer  ";
    CStringArray lines;
    if (CSpectrumRecord* record = GetRecord()) record->GetInstallerLines(lines);
    CString text;
    CString last;
    for (int i = 0; i < kInstallerTemplateLines; ++i) {
        // A missing line repeats the last one present.
        if (i < lines.GetSize()) last = lines[i];
        if (i > 0) text += "\n";
        text += last;
    }
    return text;
}

void CProgramViewSpettro::OnInstallerInfo() { ShowInstallerInfo(InstallerInfoText()); }
