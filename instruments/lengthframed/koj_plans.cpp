// Two operations that no command of the program calls: the KOJ plans file written into the
// instrument's flash (a flash erase, then the file's images one block download each, in up to
// three passes), and the 0xDB command with four bytes of a caller's record.
#include <algorithm>
#include <iterator>
#include <memory>
#include <vector>

#include "instruments/lengthframed/frames.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "platform/base/byte_order.h"
#include "platform/base/file.h"
#include "platform/base/file_checks.h"
#include "platform/base/messagebox.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

// The plans file: a prefix that is not sent, then file images one after the other, each as long
// as its length field (bytes 2 and 3, low byte first) + 16.
constexpr long kPlansPrefix = 40;
constexpr size_t kWorkBufferSize = 131072;
constexpr size_t kLengthField = 2;
constexpr size_t kImageUncounted = 16;
constexpr size_t kLargestImage = 0xFFFF;  // one block download
constexpr BYTE kBufferFill = 0xFF;

constexpr BYTE kEraseKojFlash = 55;
constexpr int kPasses = 3;
constexpr WORD kAfterImageMs = 50;
constexpr int kPageBytes = 256;
constexpr int kExtraGlobalSteps = 6;
constexpr int kEraseSteps = 3;
constexpr int kExtraDownloadSteps = 3;

constexpr char kWindowTitle[] = "Downloading KOJ plans file";
constexpr char kEraseFunction[] = "Erasing Flash";
constexpr char kDownloadFunction[] = "Download File";
constexpr char kDownloadLabel[] = "Downloading KOJ plans";
constexpr char kEraseFailed[] = "Flash Erasing Failure!";
constexpr UINT IDS_TRANSMISSION_FAULT = 21907;
constexpr UINT IDS_INVALID_FILE_FORMAT = 22264;

// The 0xDB command: four bytes of the caller's record.
constexpr size_t kRawFirst = 20;
constexpr size_t kRawCount = 4;
const LfCommandRow kRawCommand{.name = "SendRawCommand", .subCommand = 0xDB, .answer = LfAnswer::kAck};

size_t ImageLength(const std::vector<BYTE>& images, size_t offset) {
    return LoadLE16(&images[offset + kLengthField]) + kImageUncounted;
}

// Every image lies within the bytes read, fits one block download, and the last one ends where
// the bytes end; there is at least one.
bool ImagesFillExactly(const std::vector<BYTE>& images, size_t length) {
    if (length == 0 || length > kWorkBufferSize) return false;
    size_t offset = 0;
    while (offset < length) {
        if (length - offset < kLengthField + 2) return false;
        const size_t image = ImageLength(images, offset);
        if (image > kLargestImage || image > length - offset) return false;
        offset += image;
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

int CInstrument_ZV38::DownloadKojPlans(const CString& path) {
    if (!AfxCheckReadableFile(path)) return 0;
    std::unique_ptr<std::FILE, FileCloser> file(AfxOpenForReading(path));
    if (!file) return 0;
    m_pPlansFile = file.get();
    struct ClearHandle {
        std::FILE*& handle;
        ~ClearHandle() { handle = nullptr; }
    } clearHandle{m_pPlansFile};

    // One byte more than the buffer holds shows a file too long for it.
    std::vector<BYTE> images(kWorkBufferSize + 1, kBufferFill);
    size_t length = 0;
    if (std::fseek(file.get(), kPlansPrefix, SEEK_SET) == 0) length = std::fread(images.data(), 1, images.size(), file.get());
    if (!ImagesFillExactly(images, length)) {
        AfxMessageBox(IDS_INVALID_FILE_FORMAT, MB_ICONERROR);
        return 0;
    }

    m_pUpgradeProgress = std::make_shared<CUpgradeProgressDlg>();
    CUpgradeProgressDlg& window = *m_pUpgradeProgress;
    const int pages = static_cast<int>(length / kPageBytes);
    window.Show(kWindowTitle);
    window.SetGlobalRange(pages + kExtraGlobalSteps);
    window.SetFunction(kEraseFunction, kEraseSteps);
    window.Step();

    int result = 0;
    if (!ExecFlashOp(kEraseKojFlash)) {
        AfxMessageBox(kEraseFailed, MB_ICONERROR);
    } else {
        window.Step();
        for (int pass = 0; pass < kPasses && !result; ++pass) {
            window.SetFunction(kDownloadFunction, pages + kExtraDownloadSteps);
            window.SetFunctionLabel(kDownloadLabel);
            window.Step();
            for (size_t offset = 0; offset < length;) {
                const size_t image = ImageLength(images, offset);
                const BOOL sent = DownloadBlock(&images[offset], static_cast<WORD>(image));
                WaitMs(kAfterImageMs);
                if (!sent) {
                    AbortTransfer();
                    break;
                }
                offset += image;
                window.Step();
                if (offset >= length) result = 1;
            }
        }
        if (!result) AfxMessageBox(IDS_TRANSMISSION_FAULT, MB_ICONERROR);
    }

    window.Close();
    m_pUpgradeProgress.reset();
    return result;
}

int CInstrument_ZV38::SendRawCommand(std::span<const BYTE> record) {
    if (record.size() < kRawFirst + kRawCount) return 0;
    return RunCommand(kRawCommand, record.subspan(kRawFirst, kRawCount), nullptr) ? 1 : 0;
}
