// The view of a channel-plan document: one row per entry of the document's working copy and
// one column per record column, drawn by CListViewEx, with the entry commands (add, delete,
// modify, cut, copy, paste) and the transfers to and from the instrument. Every change goes to
// the record through its own operations; the rows are then rebuilt from it.
#pragma once

#include <functional>
#include <vector>

#include "views/plans/list_view_ex.h"

class CDC;
class CDialogBar;
class CFont;
class CFrameWnd;
class CMirrorFile;
class CPrintInfo;
class CPlanRecordDoc;
class CProgram;
class CPropertiesBarHost;
class CPropriety;

// Commands of the channel-plan menu (132) and of its context menu (156).
enum : UINT {
    ID_PLAN_EXPORT = 2787,
    ID_PLAN_UPLOAD = 2788,
    ID_PLAN_DOWNLOAD = 2789,
    ID_PLAN_ADD = 2791,
    ID_PLAN_DELETE = 2792,
    ID_PLAN_MODIFY = 2793,
    ID_CONTEXT_CUT = 2811,
    ID_CONTEXT_COPY = 2812,
    ID_CONTEXT_PASTE = 2813,
    ID_CONTEXT_ADD = 2814,
    ID_CONTEXT_DELETE = 2815,
    ID_CONTEXT_MODIFY = 2816,
    ID_PLAN_WRITE_FILE = 2821,
    IDR_PLAN_CONTEXT_MENU = 156,
    IDR_MEMORY_CONTEXT_MENU = 157,
    IDC_PLAN_LIST = 1014,
};

// Controls of the properties forms that the view handles.
enum : int {
    IDC_BAR_CUSTOMER = 1059,
    IDC_BAR_NOTES = 1050,
    IDC_BAR_INSTALLER = 1103,
    IDC_BAR_UNIT = 1504,
    IDC_BAR_LOGGER_CUSTOMER = 1165,
    IDC_BAR_LOGGER_NOTES = 1166,
    IDC_BAR_CH_PLAN_NAME = 1108,
    IDC_BAR_CH_PLAN_NUMBER = 1113,
    IDC_BAR_AUDIO1 = 1109,
    IDC_BAR_AUDIO2 = 1110,
    IDC_BAR_AUDIO2_LABEL = 1052,
    IDC_BAR_STANDARD = 1111,
    IDC_BAR_USER_DATA_NAME = 1124,
    IDC_BAR_MASK1 = 1137,
    IDC_BAR_MASK2 = 1138,
    IDC_BAR_KELVO_NAME = 1143,
    IDC_BAR_KELVO_NUMBER = 1144,
    IDC_BAR_KELVO_AUDIO1 = 1145,
    IDC_BAR_KELVO_AUDIO2 = 1146,
    IDC_BAR_KELVO_STANDARD = 1147,
    IDC_BAR_CCN = 30001,
    IDC_BAR_HUM = 30002,
    IDC_BAR_RPL_NAME = 1150,
    IDC_BAR_MEM_NAME = 30000,
    IDC_BAR_MEM_NUMBER = 1114,
    IDC_BAR_COUNTRY = 1002,
    IDC_BAR_MEM_AUDIO1 = 1003,
    IDC_BAR_MEM_STANDARD = 1004,
    IDC_BAR_MEM_AUDIO2 = 1005,
    IDC_BAR_READ_ONLY = 1186,
    IDC_BAR_SAT_FINDER1 = 1093,
    IDC_BAR_SAT_FINDER2 = 1094,
    IDC_BAR_SAT_FINDER3 = 1095,
    IDC_BAR_QUICK_DISEQC = 1115,
    IDC_BAR_TO_INSTRUMENT = 1174,
    ID_VIEW_IMPORT_FROM_DATABASE = 32887,
};

// Columns of the record that the list leaves empty and the text export leaves out.
BOOL IsOmittedColumn(BYTE planType, int modelCode, int column);
// Records whose level cells are held in dBuV and shown in the unit of the bar's combo 1504.
BOOL HasConvertibleLevels(BYTE planType, int modelCode);

// The custom-list families whose lists take the read-only flag, the Sat Finder programmes and
// the quick DiSEqC choice, sorted by the list's model code.
enum class CustomModelGroup { kNone, kZX, kZXW, kZV32Y, kZV38 };
CustomModelGroup CustomModelGroupOf(int modelCode);
// A programme name of the list may have at most six characters under the model.
BOOL IsSixCharacterNameModel(int modelCode);
// Under such a model the form's name field stops at those six characters.
void LimitShortListName(CWnd* form, int modelCode);
// The index of the "Not Selected" entry of the quick DiSEqC list under the model.
int QuickDiseqcNotSelected(int modelCode);

class CProgramView : public CListViewEx {
    DECLARE_DYNCREATE(CProgramView)
public:
    CProgramView();
    ~CProgramView() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    void OnInitialUpdate() override;
    // Font, extended styles and columns of the list, then the record's properties bar docked at
    // the main frame's right edge (the bar the frame showed before is hidden).
    virtual void SetupColumnsAndPropertiesBar();

    CPlanRecordDoc* GetDocument() const;
    // The record shown (the document's working copy); null without one.
    CProgram* GetRecord() const;

    // Rebuilds every row from the record; selects nothing.
    void FillList();
    void FillRow(int row);

    // Custom programme-list types that share one entry layout paste into each other.
    static BOOL IsPasteCompatible(BYTE typeA, BYTE typeB);

    void OnAdd();
    void OnDelete();
    void OnModify();
    void OnCut();
    void OnCopy();
    void OnPaste();
    void OnDownload();
    void OnUpload();
    // The save dialog, then the spreadsheet or the text export of the record.
    void OnExport();
    void OnUpdateExport(CCmdUI* cmdUI);
    void OnUpdateAdd(CCmdUI* cmdUI);
    void OnUpdateDelete(CCmdUI* cmdUI);
    void OnUpdateCut(CCmdUI* cmdUI);
    void OnUpdatePaste(CCmdUI* cmdUI);
    void OnDblClkList(NMHDR* header, LRESULT* result);

    // The view's properties bar becomes the one the main frame shows.
    void OnSetFocus(CWnd* oldWnd) override;
    // Deletes the properties bar.
    void OnDestroy() override;
    void OnFileOpen();
    void OnUpdateCopy(CCmdUI* cmdUI);
    void OnUpdateModify(CCmdUI* cmdUI);
    void OnUpdateImportFromDatabase(CCmdUI* cmdUI);

    // ---- Properties bar handlers ----
    void OnChangeCustomer();
    void OnChangeLoggerCustomer();
    void OnChangeNotes();
    void OnChangeLoggerNotes();
    void OnChangeUserDataName();
    void OnChangeChPlanName();
    void OnChangePlanKelvoName();
    void OnChangeRplName() {}  // the RPL name is not edited here
    void OnSelAudio1();
    void OnSelAudio2();
    void OnSelStandard();
    void OnSelChPlanNumber();
    void OnSelPlanKelvoNumber();
    void OnSelPlanKelvoAudio1();
    void OnSelPlanKelvoAudio2();
    void OnSelPlanKelvoStandard();
    void OnChangePresentationMask1();
    void OnChangePresentationMask2();
    void OnChangeCcnChannel();
    void OnKillFocusCcnChannel();
    void OnChangeHumChannel();
    void OnKillFocusHumChannel();
    void OnSelLevelUnit();
    void OnInstallerInfo();
    // The custom programme lists.
    void OnChangeMemPlanName();
    void OnSelMemPlanNumber();
    void OnSelCountry();
    void OnSelMemAudio1();
    void OnSelMemAudio2();
    void OnSelMemStandard();
    void OnReadOnlyFile();
    void OnChangeSatFinderProgram1();
    void OnChangeSatFinderProgram2();
    void OnChangeSatFinderProgram3();
    void OnSelQuickDiseqc();

    // ---- Write File (program_view_write.cpp) ----
    // Command 2821 and the forms' button 1174: the record into the connected meter.
    void OnWriteFile();
    void OnUpdateWriteFile(CCmdUI* cmdUI);
    // Before a write into the meter: TRUE when the meter connected before still answers as the
    // same model with the same serial number.
    BOOL ReidentifyInstrument();

    // ---- Export (program_export.cpp) ----
    // Writes the record as TAB-separated CR LF text under the model code: 1 when the whole file
    // was written, 0 (no file made, an old one kept) when it could not be; then `failure` (when
    // given) names the file and the system's reason. Nothing is shown.
    int ExportToText(CString path, CProgram* record, int modelCode, CString* failure = nullptr);
    // Writes the record as a workbook (".xlsx"): 1 when it was saved; 0 for a record without
    // info lines (no file made) or a failed save (shown, an old file kept). `quiet` 0 repaints
    // the view while the rows are written.
    int ExportToExcel(CString path, CProgram* record, int quiet);
    void WriteExportTitles(CProgram* record);
    void WriteExportRow(CProgram* record, int row);
    // Some records count what they have drawn since ClearSelection (the K7 plans show eight tilt
    // channels at most): rows drawn anew start that count afresh, from the first row up to row.
    static void RecountDrawnRows(CProgram* record, int row);
    // The number of DOCSIS rows; the section heading and titles when there are any.
    int WriteDocsisTitles(CProgram* record);
    void WriteDocsisRow(CProgram* record, int row);
    void WriteUpstreamSection(CProgram* record);

    // ---- Printing (program_print.cpp) ----
    BOOL OnPreparePrinting(CPrintInfo* info) override;
    void OnBeginPrinting(CDC* dc, CPrintInfo* info) override;
    void OnPrint(CDC* dc, CPrintInfo* info) override;
    void OnEndPrinting(CDC* dc, CPrintInfo* info) override;
    void DrawPrintHeader(CDC* dc);
    void DrawPageNumber(CDC* dc);
    // Pages of the record with rows per page: the table pages and, for the cable meters'
    // tables, the DOCSIS pages (*docsisPages) and the upstream page.
    int CountPages(int rowsPerPage, int* docsisPages = nullptr, int* docsisRows = nullptr);
    void OnFilePrintPreview();

    // The 13 installer lines that stand for "no installer information".
    static BOOL IsInstallerTemplate(const CStringArray& lines);

    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) override;
    void OnRButtonDown(UINT nFlags, CPoint point) override;
    void OnLButtonDblClk(UINT nFlags, CPoint point) override;

    int m_nLevelUnit = -1;    // 0 dBuV, 1 dBmV, 2 dBm
    int m_nLevelColumn = -1;  // the column whose title holds "Level" or "Power"
    CDialogBar* m_pPropertiesBar = nullptr;  // owned; without a window when the record has no form
    // 0 only while the view itself writes into the CCN or HUM edit.
    BOOL m_bCcnEditGuard = TRUE;
    BOOL m_bHumEditGuard = TRUE;
    CString m_strExportPath;  // the path chosen last in the Export dialog

    // Printing state
    int m_nCurrentPage = 0;
    int m_nPrintRow = 0;
    int m_nRowsPerPage = 0;
    int m_nPrintRowLimit = 0;
    int m_nFirstPageRows = 0;
    CFont* m_pSavedFont = nullptr;
    CFont* m_pTableFont = nullptr;  // the four print fonts, owned from OnBeginPrinting to OnEndPrinting
    CFont* m_pTitleFont = nullptr;
    CFont* m_pSmallFont = nullptr;
    CFont* m_pLargeFont = nullptr;
    int m_nSavedMapMode = 0;
    int m_nPageHeight = 0;  // 0.1 mm
    int m_nPageWidth = 0;

private:
    // Export state: the file, open only while an export runs, and what the export runs under.
    CMirrorFile* m_pExportFile = nullptr;
    int m_nExportModel = 0;
    BYTE m_byExportType = 0;
    BOOL m_bRepaintWhileExporting = FALSE;
    void ExportWrite(const CString& text);
    std::vector<int> ExportColumns(CProgram* record) const;
    // The unit of the level cells: the bar's combo 1504, or the file manager's combo 1092, as the
    // record type says; FALSE when neither applies.
    BOOL ChosenLevelUnit(int& unit) const;
    CString ExportTitle(CProgram* record, int column);
    CString ExportCell(const CString& raw);
    // The unit chosen in the bar's or the file manager's combo, when one applies and has a choice.
    BOOL ExportUnitChosen(int& unit) const;
    // A workbook cell: the text cut before its unit, a level converted to the chosen unit.
    CString WorkbookCell(const CString& raw);
    BOOL IsDocsisRow(CProgram* record, int row) const;
    BOOL IsCableModemExport(CProgram* record) const;
    BOOL HasBarWindow() const;

    // The selected rows in increasing order.
    std::vector<int> SelectedRows() const;
    int LastSelectedRow() const;
    // Records that are shown but not edited (autoscan results, measurement tables, spectra).
    BOOL IsEditable() const;
    // Level cells in the chosen unit.
    CString ApplyLevelRule(int column, const CString& text) const;
    BOOL CopySelection(const std::vector<int>& rows);
    void DeleteRows(const std::vector<int>& rows);

    // The main frame and what it keeps of the properties bars; null without a main frame.
    static CFrameWnd* MainFrame();
    static CPropertiesBarHost* BarHost();
    // Hides the frame's shown bar, or shows it restored, and lays the frame out again.
    static void ShowBar(CDialogBar* bar, BOOL show);
    void MarkModified();
    // The selection of a combo box of the bar (CB_ERR without one).
    int BarSelection(int id) const;
    CString BarText(int id) const;
    // Read the edit; when it differs from the held text mark the document modified; store it
    // and repaint.
    void TextToRecord(int id, const CString& held, const std::function<void(const CString&)>& store);
    // The record's node name, then the property record's name by the text-to-record pattern.
    void NameToRecord(const CString& text);
    void OnChangePresentationMask(int id, BOOL second);
    void OnChangePlanProgramme(int id, int headerPosition, BOOL& guard);
    void OnKillFocusPlanProgramme(int id, int headerPosition, BOOL& guard);
    void OnSelPlanKelvoHeader(int id, int headerPosition);
    void OnSelPropertyValue(int id, BYTE item);
    // The combo's selection as the property record's file number; the rows are rebuilt.
    void OnSelPropertyFileNumber(int id);
    void OnChangeSatFinderProgram(int id);
    // While the view rebuilds the rows the record rewrites numbers on its form: those changes are
    // the record's, not the user's.
    BOOL m_bRecordWritesForm = FALSE;

    DECLARE_MESSAGE_MAP()
};
