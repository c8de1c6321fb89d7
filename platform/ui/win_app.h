// The application object: one per program, reached by AfxGetApp. It owns the document
// templates, the main window, the recent-file list and the command line, runs the main loop
// and forwards the profile calls to CProfile. The program's main calls AfxWinMain, which
// starts Qt, installs the message-box handler and the posted-message waker, then runs
// InitInstance, the main loop and ExitInstance.
#pragma once

#include <memory>
#include <vector>

#include "platform/base/collections.h"
#include "platform/ui/doc_view.h"

class CCommandLineInfo {
public:
    enum Shell { FileNew, FileOpen, FilePrint, FilePrintTo, FileDDE, AppUnregister, FileNothing };

    CCommandLineInfo() = default;
    virtual ~CCommandLineInfo() = default;
    // One argument: a switch ("/p", "-p", ...; flag TRUE, without its "/" or "-") or a file.
    virtual void ParseParam(const char* param, BOOL flag, BOOL last);

    BOOL m_bShowSplash = TRUE;
    BOOL m_bRunEmbedded = FALSE;
    BOOL m_bRunAutomated = FALSE;
    Shell m_nShellCommand = FileNew;
    CString m_strFileName;
    CString m_strPrinterName;
};

// The most recently used files, newest first, kept in the profile section "Recent File List"
// under "File1", "File2", ...
class CRecentFileList {
public:
    CRecentFileList(UINT start, const char* section, const char* entryFormat, int size);
    void Add(const char* pathName);  // a path already listed moves to the top
    void Remove(int index);
    int GetSize() const { return m_size; }
    int GetCount() const { return static_cast<int>(m_files.size()); }
    CString operator[](int index) const;
    void ReadList();
    void WriteList() const;
    // The menu texts: "&1 name", ... (the file name, or the path when names repeat).
    CString GetDisplayName(int index) const;

private:
    UINT m_start;
    CString m_section;
    CString m_entryFormat;
    int m_size;
    std::vector<CString> m_files;
};

class CWinApp : public CCmdTarget {
    DECLARE_DYNAMIC(CWinApp)
public:
    explicit CWinApp(const char* appName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance();
    virtual int ExitInstance();
    virtual int Run();
    // Called when the main loop has nothing to do: updates the main frame's bars.
    virtual BOOL OnIdle(LONG count);

    // Templates and documents
    void AddDocTemplate(CDocTemplate* tmpl);  // the application owns it
    POSITION GetFirstDocTemplatePosition() const;
    CDocTemplate* GetNextDocTemplate(POSITION& pos) const;
    virtual CDocument* OpenDocumentFile(const char* pathName);
    virtual void AddToRecentFileList(const char* pathName);
    BOOL SaveAllModified();
    void CloseAllDocuments(BOOL endSession);
    BOOL HasOpenDocuments() const;
    // The file dialog for Open and Save As, with the templates' filters.
    virtual BOOL DoPromptFileName(CString& fileName, const char* title, DWORD flags, BOOL openFileDialog,
                                  CDocTemplate* tmpl);

    // Commands the class library provides (ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_PRINT_SETUP,
    // ID_APP_EXIT, ID_FILE_MRU_FILE1..4).
    void OnFileNew();
    void OnFileOpen();
    void OnFilePrintSetup();
    void OnAppExit();
    BOOL OnOpenRecentFile(UINT id);
    void OnUpdateRecentFileMenu(CCmdUI* cmdUI);

    // Command line: ParseCommandLine reads the arguments given to AfxWinMain (or SetCommandLine).
    void SetCommandLine(int argc, const char* const* argv);
    void ParseCommandLine(CCommandLineInfo& info);
    BOOL ProcessShellCommand(CCommandLineInfo& info);

    // Profile
    void SetRegistryKey(const char* key);
    void LoadStdProfileSettings(UINT maxMRU = 4);
    void SaveStdProfileSettings();
    UINT GetProfileInt(const char* section, const char* entry, int defaultValue);
    CString GetProfileString(const char* section, const char* entry, const char* defaultValue = nullptr);
    CString GetProfilePath(const char* section, const char* entry, const char* defaultValue = nullptr);
    BOOL GetProfileBinary(const char* section, const char* entry, std::vector<BYTE>& data);
    BOOL WriteProfileInt(const char* section, const char* entry, int value);
    BOOL WriteProfileString(const char* section, const char* entry, const char* value);
    BOOL WriteProfileBinary(const char* section, const char* entry, const BYTE* data, UINT size);

    // The shell registration happens at install time on Linux (packaging/): these keep the
    // start-up order and write nothing.
    void EnableShellOpen() {}
    void RegisterShellFileTypes(BOOL compat = FALSE) {}

    CRecentFileList* GetRecentFileList() const { return m_pRecentFileList.get(); }

    CWnd* m_pMainWnd = nullptr;
    CString m_pszAppName;
    CString m_pszRegistryKey;
    CString m_pszProfileName;

protected:
    std::vector<std::unique_ptr<CDocTemplate>> m_templates;
    std::unique_ptr<CRecentFileList> m_pRecentFileList;
    std::vector<CString> m_args;

    DECLARE_MESSAGE_MAP()
};

CWinApp* AfxGetApp();

// The program's entry: Qt, handlers, InitInstance, main loop, ExitInstance. Answers the exit code.
int AfxWinMain(int argc, char** argv);
