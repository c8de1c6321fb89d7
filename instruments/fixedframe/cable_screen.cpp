// The display dump of model 48: the meter's screen, a 20278-byte bitmap file, written unchanged
// to the work file "Display.hex" (in the program's own work folder, never the user's documents),
// which the link view turns into its picture.
#include "instruments/fixedframe/models.h"
#include "platform/base/file.h"
#include "platform/base/run_work_folder.h"

using namespace fixedframe;

namespace {

constexpr BYTE kCommandScreen = 0x86;
constexpr WORD kScreenMode = 1025;
constexpr int kDumpAttempts = 5;
constexpr WORD kAttemptMs = 500;

// The dump goes to a new file beside the old one, renamed over it once complete: a failed write
// leaves the old file as it was.
bool WriteDump(const CByteArray& dump) {
    const CString path = RunWorkFilePath(CInstrument::kDisplayDumpFile);
    if (path.IsEmpty()) return false;
    try {
        CMirrorFile file;
        if (!file.Open(path, CFile::modeCreate | CFile::modeWrite)) return false;
        file.Write(dump.GetData(), static_cast<UINT>(dump.GetSize()));
        file.Commit();
        return true;
    } catch (const CFileException&) {
        return false;
    }
}

}  // namespace

int CInstrument_KELVO48::CaptureScreen() {
    for (int attempt = 0; attempt < kDumpAttempts; ++attempt) {
        const std::unique_ptr<CByteArray> answer =
            Command(MakeCommandFrame(kCommandScreen), {.mode = kScreenMode, .showProgress = 1, .reportNoAnswer = 1});
        if (answer && answer->GetSize() == kDisplayDumpSize && WriteDump(*answer)) {
            // The screen view reads the file's picture by the size the capture reports.
            m_dwCaptureSize = static_cast<DWORD>(kDisplayDumpSize);
            return TRUE;
        }
        // An attempt without a dump lasts its whole time.
        WaitMs(kAttemptMs);
    }
    return FALSE;
}
