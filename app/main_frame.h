// The program's MDI main window: the menu bar of the active document kind, the toolbar, the
// status bar with the connected instrument, and the docking bar of the instrument file
// manager. Its handler table takes every command that no view or document handles; this file
// holds the frame itself and its general commands.
#pragma once

#include <vector>

#include "app/instrument_file_commands.h"
#include "platform/ui/frame.h"
#include "views/plans/mem_views_common.h"
#include "views/plans/properties_bar_host.h"

class CAppState;
class CInstrument;
class CMemoryDoc;
class CDocTemplate;
class CDocument;
class CMenu;
class CView;
class COrvaneView;

// The properties bar it shows (CPropertiesBarHost) is set and cleared by the channel-plan views.
// The file manager's operations (CInstrumentFileCommands) are in main_frame_files.cpp.
class CMainFrame : public CMDIFrameWnd, public CPropertiesBarHost, public CInstrumentFileCommands {
    DECLARE_DYNAMIC(CMainFrame)
public:
    CMainFrame();
    // Closes an open link and deletes the instrument (the frame goes before the application).
    ~CMainFrame() override;

    BOOL PreCreateWindow(CREATESTRUCT& cs) override;
    int OnCreate(LPCREATESTRUCT cs) override;
    void OnDestroy() override;
    void OnClose() override;
    void OnSize(UINT type, int cx, int cy) override;

    // Creates the file-manager bar docked at the bottom, hidden. FALSE when it cannot be made.
    BOOL CreateFileManagerBar();
    // The file-manager commands show the bar through this: the first showing starts the link
    // monitor, every showing sets its run flag and releases a monitor that closing the bar held.
    void ShowFileManagerBar();

    // The export folder for the import command: the path the user chose (the folder plus the
    // extension of the chosen kind) after the folder was made, or empty.
    CString ChooseExportFolder();

    // ---- Instrument files (main_frame_files.cpp) ----
    int ReadInstrumentFileTree() override;
    int ReadInstrumentLoggerTree() override;
    int ReidentifyInstrument() override;
    int DeleteInstrumentFileAsk(CProgram* leaf) override;
    int DeleteInstrumentFile(CProgram* leaf) override;
    int OpenInstrumentFile(CPlan_Memory* record, int mode, const CString& name) override;
    BOOL ActivateInstrumentFileWindow(CProgram* record) override;
    void DropInstrumentFileTree() override;
    void OnInstrumentFileManager();
    void OnUpdateInstrumentFileManager(CCmdUI* cmdUI);
    void OpenReadProgram();
    void ShowInstrumentFileManager();
    int LoadInstrumentFileList();
    void OnDeleteFile();
    void OnUpdateDeleteFile(CCmdUI* cmdUI);

    // ---- Logger reports and statistics (main_frame_reports.cpp) ----
    // Reads the meter's loggers into the file manager and answers the logger group a report
    // works on (the logger folder, or the group the user chose in it) with its logger count;
    // null when no report is to open (after the message that says why, if any).
    CPlan_Memory* ChooseLoggerGroup(int& count);
    void OnIctReports();
    void OnUpdateIctReports(CCmdUI* cmdUI);
    void OnExcelLoggerReport();
    void OnUpdateExcelLoggerReport(CCmdUI* cmdUI);
    void OnPdfLoggerReport();
    void OnUpdatePdfLoggerReport(CCmdUI* cmdUI);
    void OnUpdateFileOpen(CCmdUI* cmdUI);
    void OnInstrumentStatistics();

    CToolBar& GetToolBar() { return m_wndToolBar; }
    CStatusBar& GetStatusBar() { return m_wndStatusBar; }

    // The link view of the last capture or printout, looked up by its handle before each use
    // (null once it has closed).
    COrvaneView* GetCaptureView() const;
    // Makes a new link document with its frame and view for a capture (printing 0) or a
    // printout (printing 1); answers the view, or null when none was made.
    COrvaneView* OpenCaptureView(int printing);

    // The memory commands (main_frame_memory.cpp).
    void OnReadMem();
    // Command 2800: a new memory document filled by the instrument, in its maximised window.
    void OnMemoryManager();
    // The same, filled from the imported files that the instrument's directory answer lists.
    void OpenMemoryDocForImport();

    // The import command (main_frame_import.cpp): memory plans and loggers in XML, binary
    // loggers and the satellite channel list of model 4, without a meter.
    void OnImport();
    void OnUpdateImport(CCmdUI* cmdUI);
    // The memory-file generation tool (main_frame_database.cpp): memory plans made from a plan
    // database, offered while no instrument is connected; the export to a database stays greyed.
    void OnImportFromDatabase();
    void OnUpdateImportFromDatabase(CCmdUI* cmdUI);
    void OnUpdateExportToDatabase(CCmdUI* cmdUI);
    // The logger imports (main_frame_logger_import.cpp): the ".chn2" files after the import has
    // checked and indexed them (TRUE when every file was imported), and the ".bin" files.
    bool ImportLoggerFiles(const CString* paths, int count);
    void ImportBinaryLoggerFiles(const CString* paths, int count);

    // Upgrade Firmware (main_frame_upgrade.cpp): the command, and the upgrade of one file (its
    // full path, name and extension): 0 when nothing is to be reported, 1 after a programming
    // run that succeeded, for model 38 the byte its sequence answered.
    void OnUpgradeFirmware();
    void OnUpdateUpgradeFirmware(CCmdUI* cmdUI);
    int UpgradeFirmware(CString path, CString fileName, CString extension);
    // The success message for the current model code.
    CString GetUpgradeReportText();

    HWND m_hCaptureView = 0;           // the link view of the last capture or printout; not owned
    CView* m_pMemoryView = nullptr;   // the view of the open memory-plan document; not owned
    UINT m_nUpdateMessage = 0;        // the registered "WMC_UPDATE"

protected:
    void OnConfigSerialPort();
    void OnUpdateConfigSerialPort(CCmdUI* cmdUI);
    void OnDisconnectPort();
    void OnUpdateDisconnectPort(CCmdUI* cmdUI);
    void OnUpdateSearchInstrumentType(CCmdUI* cmdUI);
    void OnConnectInstrument();
    void OnSearchInstrumentType();
    void OnDefragMemory();
    void OnEditStub();
    void OnUpdateEditStub(CCmdUI* cmdUI);
    void OnUpdatePageSetup(CCmdUI* cmdUI);
    void OnImportFromWeb();
    void OnUpdateImportFromWeb(CCmdUI* cmdUI);
    void OnUpdateHelpTopics(CCmdUI* cmdUI);
    void OnLoadKojPlans();
    void OnUpdateLoadKojPlans(CCmdUI* cmdUI);
    void OnUpdateModelPane(CCmdUI* cmdUI);
    void OnUpdateSerialPane(CCmdUI* cmdUI);
    void OnUpdateFirmwarePane(CCmdUI* cmdUI);
    void OnUpdateConnectionPane(CCmdUI* cmdUI);
    // Capture and print commands (main_frame_capture.cpp).
    void OnGetScreen();
    void OnUpdateGetScreen(CCmdUI* cmdUI);
    void OnPrintInstrument();
    void OnUpdatePrintInstrument(CCmdUI* cmdUI);
    void OnUpdateExportScreen(CCmdUI* cmdUI);
    // Memory commands (main_frame_memory.cpp).
    void OnUpdateMemoryManager(CCmdUI* cmdUI);
    void OnOpenMem();
    void OnUpdateOpenMem(CCmdUI* cmdUI);
    void OnUpdateSaveMem(CCmdUI* cmdUI);
    void OnUpdateReadMem(CCmdUI* cmdUI);
    void OnWriteMem();
    void OnUpdateWriteMem(CCmdUI* cmdUI);
    void OnFileOpen();
    void OnTreeSetFocus(NMHDR* header, LRESULT* result);
    // The import's two readers of the files chosen (main_frame_import.cpp).
    void ImportSatelliteList(const CString& path);
    void ImportXmlFiles(const std::vector<CString>& paths, BOOL memoryFile, BOOL loggerFiles);
    // Steps 1 to 8 of the memory manager; the new document, or null when none was shown.
    CMemoryDoc* ShowNewMemoryDoc(BOOL forImport);
    // The two reads of the file tree: all files, or the loggers only.
    int ReadFileTree(BOOL loggers);
    // Mode 0 of the file manager shows all files, 1 the loggers: runs the form's refresh and
    // shows the bar. The refresh's result.
    int ShowFileManagerInMode(int mode);
    // A new frame for the document, shown maximised; null (the document closed) when it cannot
    // be made.
    CFrameWnd* ShowInWindow(CDocTemplate* tmpl, CDocument* doc);

    // The upgrade's readiness polls under "Synchronizing meter", and the status panes shown
    // before the programming starts.
    void WaitUntilReady(CInstrument& instrument);
    void ShowUpgradeConnection();

    CStatusBar m_wndStatusBar;
    CToolBar m_wndToolBar;

    DECLARE_MESSAGE_MAP()
};

// The model codes of the length-framed family that can defragment their memory.
BOOL CanDefragMemory(int modelCode);
// The model codes whose printer output Print Instrument takes.
BOOL CanPrintInstrument(int modelCode);
// Clears the print-reception flag once no link view receives print text any more: the port
// closed, or it posts to no window or to another kind of window.
void EndFinishedPrintReception(CAppState& state);

// The model lists of the logger reports and the statistics.
BOOL IsReportModel(int modelCode);
BOOL HasInstrumentStatistics(int modelCode);

// The model codes that take KOJ plans.
BOOL TakesKojPlans(int modelCode);
// The serial port's name as the connection pane shows it (empty for a USB link).
CString ConnectedPortName(const CAppState& state);
