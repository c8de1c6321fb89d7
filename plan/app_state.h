// Program-wide state that the application object owns and every subsystem reads: the current
// instrument and model, the connection and identification state, the plan documents' flags and
// the folders. The application object derives from CAppState; tests make one of their own.
// Lower layers reach it through GetAppState() instead of including the application.
#pragma once

#include <atomic>

#include "plan/node_link.h"
#include "platform/base/collections.h"
#include "platform/base/cstring.h"

class CInstrument;
class CPlan_Memory;
class CProgram;
class CSerialPortEx;
class CTimerThread;
class CMonitorThread;
class CMultiDocTemplate;
class CPlanDatabase;

class CAppState {
public:
    CAppState();           // becomes the current state
    virtual ~CAppState();  // stops being the current state

    int m_nMonitorWasConnected = 0;
    CMonitorThread* m_pMonitorThread = nullptr;
    CPlan_Memory* m_pInstrumentFileTree = nullptr;  // owned
    int m_bLoggerOnlyTree = 0;
    int m_nModelCode = 0;                        // written only by the factory
    CSerialPortEx* m_pSerialPort = nullptr;      // the program's one port, not owned here
    std::atomic<int> m_bConnected{0};   // also read by the link monitor's thread
    CInstrument* m_pInstrument = nullptr;        // owned; created and deleted by the factory
    CString m_strModelName;
    DWORD m_nSerialNumber = 0;
    BYTE m_byFirmwareMajor = 0;
    BYTE m_byFirmwareMinor = 0;
    int m_bLastItemOfBatchErase = 1;
    CString m_strMemoryFileName;
    CMultiDocTemplate* m_pSpectrumTemplate = nullptr;
    int m_bMemoryFileOpen = 0;        // one memory-plan document at a time
    int m_nMemoryChannelWindows = 0;  // open channel-plan windows of the memory plan
    int m_nMemoryDocFlag3 = 0;
    BYTE m_byMemoryVersion = 0;
    CString m_strDocumentsFolder;
    CString m_strTempFile;            // documents folder + "/tmp$.tmp"
    CString m_strProgramDirectory;
    int m_nFileManagerMode = 0;
    int m_bExcelExport = 0;
    int m_bPrintingReception = 0;
    int m_bFirstFileNew = 1;
    BYTE m_byChannelClipboard = 0;
    CPtrArray m_ChannelClipboard;
    // The record copied in the memory-plan views; it belongs to its plan, and the clipboard
    // empties when the plan deletes it.
    CNodeLink<CProgram> m_pMemoryClipboardRecord;
    CTimerThread* m_pTimerThread = nullptr;
    int m_nFirmwareDownloadState = 0;
    CPlanDatabase* m_pPlanDatabase = nullptr;
    CByteArray m_ImportBuffer;
};

// The current state; null before one is made.
CAppState* GetAppState();
