// Shared pieces of the shell's tests: a temporary folder, an isolated profile and documents
// folder, an instrument model that counts its deletions and answers scripted values, and the
// running application for the tests of its commands.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/main_frame.h"
#include "app/orvane_app.h"
#include "link/connection.h"
#include "link/instrument.h"
#include "platform/base/file.h"
#include "platform/base/profile.h"
#include "platform/io/serial_port.h"
#include "platform/ui/dialog_bar.h"
#include "platform/ui/file_dialog.h"
#include "platform/ui/qt_support.h"
#include "platform/ui/ui_test_support.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_instruments.h"
#include "testing/unanswered_modals.h"

class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/kavlo_app_XXXXXX";
        if (::mkdtemp(pattern) != nullptr) m_path = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        if (!m_path.empty()) std::filesystem::remove_all(m_path, error);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    std::string File(const char* name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// The profile and the documents folder of one test, in a temporary folder; the documents
// folder may be named in any language, as the user's system names it.
class IsolatedUserFolders {
public:
    explicit IsolatedUserFolders(const char* documentsName = "Documents") : m_documentsName(documentsName) {
        std::filesystem::create_directory(Documents());
        CProfile::SetPath(m_folder.File("KAVLO Applications.ini").c_str());
        Remember("XDG_DOCUMENTS_DIR", m_savedDocuments, m_hadDocuments);
        ::setenv("XDG_DOCUMENTS_DIR", Documents().c_str(), 1);
    }
    ~IsolatedUserFolders() {
        CProfile::SetPath("");
        if (m_hadDocuments)
            ::setenv("XDG_DOCUMENTS_DIR", m_savedDocuments.c_str(), 1);
        else
            ::unsetenv("XDG_DOCUMENTS_DIR");
    }

    std::string Documents() const { return m_folder.File(m_documentsName.c_str()); }
    const TempFolder& Folder() const { return m_folder; }

private:
    static void Remember(const char* name, std::string& value, bool& had) {
        const char* current = std::getenv(name);
        had = current != nullptr;
        if (had) value = current;
    }

    TempFolder m_folder;
    std::string m_documentsName;
    std::string m_savedDocuments;
    bool m_hadDocuments = false;
};

class CountingInstrument : public CInstrument {
public:
    explicit CountingInstrument(int* deletions = nullptr, int modelCode = 37) : m_pDeletions(deletions) {
        m_nModelCode = modelCode;
    }
    ~CountingInstrument() override {
        if (m_pDeletions != nullptr) ++*m_pDeletions;
    }

    int SendHomeKey() override { return 0; }
    int SendKey(BYTE) override { return 0; }
    CByteArray* Transact(CByteArray* frame, WORD, int, int, BYTE) override {
        delete frame;
        return nullptr;
    }
    int DefragMemory() override {
        ++m_nDefragCalls;
        return m_nDefragAnswer;
    }
    int ResetViaModemLines() override {
        ++m_nModemResets;
        return 1;
    }
    CString& GetModelName(CString& name) override {
        name = m_strDisplayName;
        return name;
    }
    DWORD GetSerialNumber() override { return m_dwSerial; }

    int m_nDefragAnswer = 1;
    int m_nDefragCalls = 0;
    int m_nModemResets = 0;
    CString m_strDisplayName;
    DWORD m_dwSerial = 0;

private:
    int* m_pDeletions;
};

// The program's port on a simulated serial instrument, as a connection leaves it: open at 38400
// 8N1 with DTR and RTS on, reception suspended, the link counted as connected.
inline void OpenPortAsConnected(COrvaneApp& app, const CString& device) {
    CSerialPortEx& port = app.m_serialPort;
    port.SetPortName(device);
    port.SetBaudSetting(38400);
    port.SetDataBits(8);
    port.SetFlowControl(kFlowDtrRtsOn);
    ASSERT_EQ(port.Open(), 1);
    port.SuspendRx();
    app.m_bConnected = 1;
}

// Connects the model as the program does a USB-serial model: its bridge (the two identification
// numbers) plugged on a fake sysfs tree in the test's folder, the simulator's pseudo-terminal at
// `tty` as its device, the model object made first.
inline void ConnectThroughBridge(COrvaneApp& app, const IsolatedUserFolders& folders, int model, DWORD vendor,
                                 DWORD product, const std::string& tty) {
    const std::string sysfs = folders.Folder().File("sys");
    const std::string devices = folders.Folder().File("dev");
    ASSERT_TRUE(SimPlugUsbSerialBridge(sysfs, devices, vendor, product, tty));
    ASSERT_TRUE(app.CreateInstrument(model));
    CConnection connection(app);
    connection.m_strSysfsRoot = sysfs.c_str();
    connection.m_strDeviceRoot = devices.c_str();
    BYTE opened = 0;
    CString port;
    connection.ConnectAutoComAndIdentify(1, &opened, port);
}

// A firmware package written into the test's folder under `name`, which the next file box
// chooses.
inline void ChooseFirmwarePackage(const IsolatedUserFolders& folders, const char* name, const std::vector<BYTE>& package) {
    const std::string path = folders.Folder().File(name);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(package.data()),
                                                 static_cast<std::streamsize>(package.size()));
    AfxSetFileDialogHook([path](CFileDialog& box) {
        // As the dialog gives a name the system spells in UTF-8.
        box.m_chosen = {AfxPathFromOs(path)};
        return IDOK;
    });
}

// Starts the application as the program does with no file named, and answers its main frame
// (null when start-up failed).
inline CMainFrame* StartApplication(COrvaneApp& app) {
    const char* argv[] = {"kavlo"};
    app.SetCommandLine(1, argv);
    if (!app.InitInstance()) return nullptr;
    CMainFrame* frame = app.GetMainFrame();
    AfxProcessEvents();
    return frame;
}

// The frame's docked dialog bars that are shown now (the properties bars of the open views).
inline std::vector<CDialogBar*> VisibleDialogBars(CMainFrame* frame) {
    std::vector<CDialogBar*> bars;
    for (CControlBar* bar : frame->ControlBars())
        if (auto* dialogBar = dynamic_cast<CDialogBar*>(bar); dialogBar && dialogBar->IsVisible())
            bars.push_back(dialogBar);
    return bars;
}

// Whether a command is enabled where the menu would ask: the active window first.
inline BOOL CommandEnabled(CFrameWnd* frame, UINT id) {
    CCmdUI ui;
    ui.m_nID = id;
    ui.DoUpdate(frame, TRUE);
    return ui.m_bEnabled;
}

// The running application with its main frame, as a test of the shell's commands starts it: its
// own profile and documents folder, scripted message boxes, a failure for any other modal window
// the test leaves unanswered, the commands routed through the frame and the texts of the status bar.
class RunningShellTest : public testing::Test {
protected:
    explicit RunningShellTest(const char* documentsName = "Documents") : m_folders(documentsName) {}

    void SetUp() override {
        AfxEnsureGuiApplication();
        m_app = std::make_unique<COrvaneApp>();
        m_frame = StartApplication(*m_app);
        ASSERT_NE(m_frame, nullptr);
    }

    void TearDown() override {
        if (m_frame != nullptr) {
            m_frame->DestroyWindow();
            m_app->m_pMainWnd = nullptr;
            AfxProcessEvents();
        }
        m_app->ExitInstance();
        m_app.reset();
    }

    void Command(UINT id) { m_frame->OnCmdMsg(id, CN_COMMAND, nullptr, nullptr); }

    BOOL IsEnabled(UINT id) { return CommandEnabled(m_frame, id); }

    CString PaneText(UINT id) {
        m_frame->OnIdleUpdateCmdUI();
        CStatusBar& bar = m_frame->GetStatusBar();
        return bar.GetPaneText(bar.CommandToIndex(id));
    }

    IsolatedUserFolders m_folders;
    CScriptedMessageBox m_boxes;
    CFailUnansweredModals m_unanswered;
    std::unique_ptr<COrvaneApp> m_app;
    CMainFrame* m_frame = nullptr;
};
