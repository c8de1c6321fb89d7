// CProgramViewSpettro: the view of a spectrum document (".spt"). It draws the stored spectrum
// as the meter showed it on a fixed metric page (axes, labels, grid, live and hold traces,
// legend), zoomable from 100 to 600 %; shows the frequency and level of the sample under the
// resting mouse; docks the record's properties form as the main frame's properties bar; and
// prints the spectrum on one page.
#pragma once

#include "platform/ui/scroll_view.h"
#include "views/spectrum/spectrum_scale.h"

class CDialogBar;
class CFile;
class CProgram;
class CFrameWnd;
class CPlanRecordDoc;
class CPrintInfo;
class CPropertiesBarHost;
class CSpectrumRecord;

// Controls of the spectrum forms that the view handles.
enum : int {
    IDC_SPT_ZOOM = 1092,
    IDC_SPT_CUSTOMER = 1132,
    IDC_SPT_NOTES = 1133,
    IDC_SPT_INSTALLER = 1134,
    IDC_SPT_KELVO_CUSTOMER = 1170,
    IDC_SPT_KELVO_NOTES = 1171,
    IDC_SPT_KELVO_ZOOM = 1172,
    IDC_SPT_KELVO_UNIT = 1173,
    IDC_SPT_ZV_CUSTOMER = 1479,
    IDC_SPT_ZV_NOTES = 1480,
    IDC_SPT_ZV_ZOOM = 1481,
};

// The Export command of the plan and spectrum windows.
inline constexpr UINT ID_SPECTRUM_EXPORT = 2787;

// The main frame's capture view (the last link view of Get Screen or Print Instrument) is the
// application's; it registers how the spectrum views clear it.
using CaptureViewClearer = void (*)();
void RegisterCaptureViewClearer(CaptureViewClearer clearer);

class CProgramViewSpettro : public CScrollView {
    DECLARE_DYNCREATE(CProgramViewSpettro)
public:
    static constexpr UINT_PTR kReadoutTimer = 1;
    static constexpr UINT kReadoutDelay = 500;  // ms

    CProgramViewSpettro();
    ~CProgramViewSpettro() override;

    CPlanRecordDoc* GetDocument() const;
    // The spectrum record shown; null without one.
    CSpectrumRecord* GetRecord() const;
    // What the page is drawn from, as the last paint sees it.
    SpectrumScale GetScale() const;

    void OnInitialUpdate() override;
    void OnSize(UINT type, int cx, int cy) override;
    void OnDraw(CDC* dc) override;
    void DrawSpettro(CDC* dc);
    void DrawSpettroKelvo(CDC* dc);
    void DrawSpettroZV38(CDC* dc);
    void DrawSpettroZV32Y(CDC* dc);

    // Printing: one page, the name and info lines above the page drawn at zoom factor 1.5.
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;

    // The serial port's receive message is swallowed: print text belongs to the link view.
    BOOL PreTranslateMessage(UINT message);
    void OnPostedMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    // Read-out
    void OnMouseMove(UINT flags, CPoint point) override;
    void OnTimer(UINT_PTR id) override;

    // Focus and the properties bar
    BOOL CreatePropertiesBar();
    void OnSetFocus(CWnd* oldWnd) override;
    void OnKillFocus(CWnd* newWnd) override;
    void OnDestroy() override;
    void OnSelchangeZoom();
    void OnSelchangeLevelUnit();
    void OnChangeCustomer();
    void OnChangeNotes();
    void OnInstallerInfo();
    BOOL IsInstallerInfoTemplate() const;
    // The text the "->" button shows.
    CString InstallerInfoText() const;

    // Commands
    void OnFileOpen();
    void OnUpgradeFirmware();
    void OnUpdateUpgradeFirmware(CCmdUI* cmdUI);
    void OnEditUndo() {}
    void OnUpdateEditUndo(CCmdUI* cmdUI);
    void OnUpdateDisabled(CCmdUI* cmdUI);
    void OnFilePrintPreview();
    void OnUpdateFilePrintPreview(CCmdUI* cmdUI);
    void OnUpdateExport(CCmdUI* cmdUI);

    // ---- Exports: one row per trace sample (frequency, live level, hold level) ----
    // Asks for the file and writes the spectrum as a workbook or a TAB-separated text.
    void OnExport();
    // The text's name, description block, empty line and column titles, to exportFile.
    void WriteTextHeader();
    // Row i through the row formatter of the record's kind.
    void WriteTextRow(int i);
    // Field 0 writes row i to exportFile and answers ""; fields 1, 2 and 3 write nothing and
    // answer the frequency, live level and hold level texts ("---" for no hold level).
    CString FormatSpettroRow(int i, int field);
    CString FormatSpettroKelvoRow(int i, int field);
    CString FormatSpettroZV38Row(int i, int field);
    CString FormatSpettroZV32YRow(int i, int field);
    // Writes the workbook (table and line chart) at the path; FALSE after a failure, whose
    // text has been shown.
    BOOL ExportToExcel(CString path, CProgram* record);

    // ---- State (the tests read it) ----
    int zoomIndex = 0;
    int levelUnit = 0;
    CPoint mousePoint{-1, -1};
    BOOL showReadout = FALSE;
    int cursorPoint = 0;
    CPoint readoutAnchor;
    BOOL readoutLive = FALSE;
    CSize windowExt;
    CSize viewportExt;
    CDialogBar* dialogBar = nullptr;
    CFile* exportFile = nullptr;  // the text file while a text export runs
    CString exportPath;

private:
    // The page of every kind: the differences come from the record's scale.
    void DrawPage(CDC* dc, BYTE typeCode);
    void DrawReadoutBox(CDC* dc, const SpectrumScale& scale, CFont* font, CPen* fill);
    // The text of an edit of this view's bar into the record (customer or notes).
    template <class Get, class Set>
    void BarTextToRecord(int customerOrNotes, Get get, Set set);
    int KindControl(int which) const;
    static CFrameWnd* MainFrame();
    static CPropertiesBarHost* BarHost();
    void ShowBar(CDialogBar* bar, BOOL show);
    void RedrawAll();
    void FitPageToWindow(int cx, int cy);
    // The one row formatter behind the four kinds'.
    CString FormatRow(int i, int field);
    BOOL ChooseExportFile(DWORD& filter);
    BOOL ExportText();

    DECLARE_MESSAGE_MAP()
};
