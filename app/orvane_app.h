// The application object: starts the program (folders, profile, document templates, main
// frame, command line), owns what every subsystem shares (CAppState: the serial port, the
// current instrument, the timers, the instrument-file tree, the clipboards, the folders) and
// tears it down at exit.
#pragma once

#include <atomic>

#include "app/file_manager_bar.h"
#include "firmware/firmware_header.h"
#include "link/monitor_thread.h"
#include "plan/app_state.h"
#include "platform/io/serial_port.h"
#include "platform/ui/win_app.h"

class CMainFrame;

// It is also the link monitor's host: the monitor asks it from its own thread whether the
// file-manager bar shows and whether the link is up, and runs the application's count-down.
class COrvaneApp : public CWinApp, public CAppState, public IMonitorHost {
    DECLARE_DYNAMIC(COrvaneApp)
public:
    COrvaneApp();
    ~COrvaneApp() override;

    BOOL InitInstance() override;
    int ExitInstance() override;
    // Opens through the templates, keeps "Load KOJ Plans" out of the menu bar and shows the
    // document's window maximised.
    CDocument* OpenDocumentFile(const char* pathName) override;
    // The application's count-down belongs to the link monitor; it stops it when it ends.
    void StopTimer() override;

    void OnAppAbout();
    void OnFileNew();

    // The factory: makes the model's instrument current (link/factory.h).
    BOOL CreateInstrument(int modelCode);
    // The automatic search over the open serial port.
    BOOL DetectInstrument();
    // The application's count-down, used by the link monitor.
    BOOL StartTimer(WORD milliseconds, std::atomic<int>* expired) override;
    // Starts the link monitor unless it runs already; FALSE when its thread cannot be made.
    BOOL StartMonitorThread();

    // The link monitor's questions, answered safely on its thread.
    BOOL IsFileManagerVisible() override;
    BOOL IsConnected() override;
    // Main thread, once the monitor has dropped the tree of a lost link.
    void ResetFileList() override;
    BOOL IsBusy() override;
    // 0..15 for a hexadecimal digit of either case, 255 for anything else.
    static BYTE HexDigitValue(char ch);
    // Reads the ".vrn" header at path into header; 0 after saying why it could not (the header
    // then stays as it was).
    static int ReadFirmwareHeader(const char* path, FirmwareHeader& header);
    // 1 with the model code of the header's tag; 0 when no model carries it.
    static int FindFirmwareModel(const FirmwareHeader& header, int& model);

    CMainFrame* GetMainFrame() const;

    CInstrumentFileManagerBar m_wndFileManagerBar;
    CSerialPortEx m_serialPort;

    // The profile value of the last model.
    static constexpr const char* kInstrumentSection = "Instrument Settings";
    static constexpr const char* kInstrumentEntry = "Instrument";
    static constexpr const char* kRegistryKey = "KAVLO Applications";
    static constexpr const char* kTitle = "K.A.V.L.O.";

protected:
    void RegisterDocTemplates();

    DECLARE_MESSAGE_MAP()
};

// The running application object, or null (tests that make only a CAppState).
COrvaneApp* GetOrvaneApp();

// The channel-plan clipboard holds heap buffers made with new BYTE[]; this frees them all.
void FreeChannelClipboard(CAppState& state);

// The documents folder: the user's documents folder, or the home folder when that does not
// exist.
CString ChooseDocumentsFolder();
