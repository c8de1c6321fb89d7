// The fake instrument's identity, screen capture and printout start.
#include <cstdio>

#include "platform/base/file.h"
#include "platform/base/run_work_folder.h"
#include "testing/fake_instrument.h"

// Records the identity, connection, printing and capture calls and answers each as scripted. Only
// CaptureScreen does more: on an answer of 1 it publishes the test's capture bytes through the
// root's members and may write a dump file.
BOOL CFakeInstrument::Identify() { return Record("Identify", -1); }
BOOL CFakeInstrument::Connect() { return Record("Connect", -1); }
int CFakeInstrument::ReadVersion(int option) { return Record("ReadVersion", -1, nullptr, CString(), option); }
BOOL CFakeInstrument::OpenUsbLink() { return Record("OpenUsbLink", -1); }
int CFakeInstrument::PrintInstrument() { return Record("PrintInstrument", -1); }

int CFakeInstrument::CaptureScreen() {
    const int answer = Record("CaptureScreen", -1);
    if (answer != 1) return answer;
    // The pointer refers to m_screenCapture's own storage, so changing that vector after a capture
    // can leave it dangling.
    m_pScreenData = m_screenCapture.empty() ? nullptr : m_screenCapture.data();
    m_nScreenDataLength = static_cast<int32_t>(m_screenCapture.size());
    if (m_displayHexFile.empty()) return answer;
    const CString path = RunWorkFilePath(kDisplayDumpFile);
    if (std::FILE* file = path.IsEmpty() ? nullptr : std::fopen(AfxOsPath(path).c_str(), "wb")) {
        std::fwrite(m_displayHexFile.data(), 1, m_displayHexFile.size(), file);
        std::fclose(file);
    }
    // Set even when the file could not be opened.
    m_dwCaptureSize = m_dwCaptureReported;
    return answer;
}
