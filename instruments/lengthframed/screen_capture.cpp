// The screen capture: the instrument's display as a bitmap file, fetched block-wise (the header,
// the palette of a palette picture, then every line part) or, on the VY line's newer firmware,
// in one whole-screen transfer. The bitmap goes to a work file that takes the place of
// "Display.hex" among the program's work files only when the capture is complete (capture_file.h).
#include <algorithm>
#include <iterator>

#include "instruments/lengthframed/capture_file.h"
#include "instruments/lengthframed/frames.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/models.h"
#include "platform/base/run_work_folder.h"
#include "platform/base/byte_order.h"
#include "platform/ui/progress_dlg.h"

namespace {

constexpr WORD kOlderLineSizes[] = {720};
// Either size is taken on the VY line, whatever kind of picture the header announced.
constexpr WORD kVyLineSizes[] = {800, 2400};

// The picture of each model: its lines, the parts of a true-colour line (a palette line is one
// part), the file sizes that the header states for the two kinds of picture, and the sizes a
// line part may have. Rows in the order of the family's table; the last row takes every other code.
const struct ScreenLayout {
    bool (*applies)(int modelCode);
    int lines;
    int trueColourParts;
    DWORD paletteSize;
    DWORD trueColourSize;
    std::span<const WORD> lineSizes;
} kLayouts[] = {
    {.applies = [](int code) { return code == 44; },
     .lines = 566, .trueColourParts = 3, .paletteSize = 408598, .trueColourSize = 1222614,
     .lineSizes = kOlderLineSizes},
    {.applies = LfIsVyLine,
     .lines = 480, .trueColourParts = 1, .paletteSize = 384000, .trueColourSize = 1152000,
     .lineSizes = kVyLineSizes},
    {.applies = [](int) { return true; },
     .lines = 545, .trueColourParts = 3, .paletteSize = 392454, .trueColourSize = 1177254,
     .lineSizes = kOlderLineSizes},
};

const ScreenLayout& LayoutOf(int modelCode) {
    return *std::find_if(std::begin(kLayouts), std::end(kLayouts),
                         [modelCode](const ScreenLayout& row) { return row.applies(modelCode); });
}

enum ScreenCommand { kCmdReadScreenPart, kCmdReadScreenLine, kCmdQueryScreenMode, kCmdReadWholeScreen, kScreenCommandCount };

constexpr WORD kScreenRetryPauseMs = 500;

// In the order of ScreenCommand.
const LfCommandRow kScreenCommands[] = {
    {.name = "ReadScreenPart", .subCommand = 0x86, .answer = LfAnswer::kBytes, .size = kLfFromCaller,
     .selector = 0x86, .attempts = 2, .retryPauseMs = kScreenRetryPauseMs, .pauseBetweenOnly = true,
     .ackEnds = true},
    {.name = "ReadScreenLine", .subCommand = 0x86, .answer = LfAnswer::kSizeIn, .attempts = 3,
     .retryPauseMs = kScreenRetryPauseMs, .pauseBetweenOnly = true, .ackEnds = true},
    {.name = "QueryScreenMode", .subCommand = 0xD2, .answer = LfAnswer::kBytes, .size = 1},
    {.name = "ReadWholeScreen", .subCommand = kLfWholeScreenCommand, .answer = LfAnswer::kWholeScreen,
     .selector = kLfWholeScreenCommand},
};
static_assert(std::size(kScreenCommands) == kScreenCommandCount);

// The parts that ReadScreenPart asks for, with their sizes.
constexpr BYTE kLinePart = 0;
constexpr BYTE kHeaderPart = 1;
constexpr BYTE kPalettePart = 2;
constexpr int kHeaderSize = 54;
constexpr int kPaletteSize = 1024;
constexpr size_t kFileSizeField = 2;  // in the header, 32-bit little-endian

constexpr char kCaptureTitle[] = "Wait acquiring screen";
constexpr int kWholeScreenSteps = 3;

// The kinds of capture that the VY line's firmware names.
constexpr BYTE kBlockwiseCapture = 1;
constexpr BYTE kWholeScreenCapture = 2;
// Firmware below 1.73 captures block-wise.
constexpr BYTE kWholeScreenMinor = 73;
// Models that capture block-wise without asking.
constexpr int kAlwaysBlockwise[] = {73, 99, 100, 101, 102};

}  // namespace

int CInstrument_ZV38::ReadScreenPart(BYTE type, DWORD* captureSize) {
    const int size = type == kHeaderPart ? kHeaderSize : type == kPalettePart ? kPaletteSize : 0;
    if (!size || !m_pCaptureFile) return FALSE;
    const BYTE parameters[] = {type, 0x00, 0x00, 0x00};
    std::vector<BYTE> part;
    if (!RunCommand(kScreenCommands[kCmdReadScreenPart], parameters, &part, size)) return FALSE;
    if (!m_pCaptureFile->Write(part)) return FALSE;
    if (type == kHeaderPart && captureSize) *captureSize += LoadLE32(&part[kFileSizeField]);
    return TRUE;
}

int CInstrument_ZV38::ReadScreenLine(WORD line, BYTE part) {
    if (!m_pCaptureFile) return FALSE;
    const BYTE parameters[] = {kLinePart, static_cast<BYTE>(line >> 8), static_cast<BYTE>(line), part};
    std::vector<BYTE> bytes;
    if (!RunCommand(kScreenCommands[kCmdReadScreenLine], parameters, &bytes, 0,
                    LayoutOf(LfCurrentModelCode()).lineSizes))
        return FALSE;
    return m_pCaptureFile->Write(bytes);
}

int CInstrument_ZV38::QueryScreenMode(BYTE* kind) {
    std::vector<BYTE> answer;
    if (!kind || !RunCommand(kScreenCommands[kCmdQueryScreenMode], {}, &answer)) return FALSE;
    *kind = answer[0];
    return TRUE;
}

int CInstrument_ZV38::ReadWholeScreen() {
    if (!m_pCaptureFile) return FALSE;
    std::vector<BYTE> bitmap;
    if (!RunCommand(kScreenCommands[kCmdReadWholeScreen], {}, &bitmap)) return FALSE;
    return m_pCaptureFile->Write(bitmap);
}

BOOL CInstrument_ZV38::CaptureBlockwise() {
    const ScreenLayout& layout = LayoutOf(LfCurrentModelCode());
    CProgressDlg progress;
    progress.Show(kCaptureTitle);
    progress.SetRange(layout.lines + 1);
    progress.Step();

    m_dwCaptureSize = 0;
    BOOL ok = ReadScreenPart(kHeaderPart, &m_dwCaptureSize);
    const bool palette = m_dwCaptureSize == layout.paletteSize;
    // A size in neither column names no picture this model sends: nothing more is asked.
    if (ok && !palette && m_dwCaptureSize != layout.trueColourSize) ok = FALSE;
    if (ok && palette) ok = ReadScreenPart(kPalettePart, &m_dwCaptureSize);
    const int parts = palette ? 1 : layout.trueColourParts;
    for (int line = 0; ok && line < layout.lines; ++line) {
        for (int part = 0; ok && part < parts; ++part) ok = ReadScreenLine(static_cast<WORD>(line), static_cast<BYTE>(part));
        if (ok) progress.Step();
    }
    progress.Close();
    return ok;
}

BOOL CInstrument_ZV38::OpenCaptureFile() {
    m_pCaptureFile = CLfCaptureFile::Create(RunWorkFolderPath());
    return m_pCaptureFile != nullptr;
}

BOOL CInstrument_ZV38::FinishCapture(BOOL complete) {
    const BOOL placed = complete && m_pCaptureFile && m_pCaptureFile->Commit();
    m_pCaptureFile.reset();
    return placed;
}

int CInstrument_ZV38::CaptureScreen() {
    if (!OpenCaptureFile()) return FALSE;
    return FinishCapture(CaptureBlockwise());
}

int CInstrument_ZV38::CaptureVyScreen() {
    if (m_byVersionMajor == 0 || (m_byVersionMajor == 1 && m_byVersionMinor < kWholeScreenMinor))
        return CInstrument_ZV38::CaptureScreen();
    if (!OpenCaptureFile()) return FALSE;

    const int model = LfCurrentModelCode();
    BYTE kind = kBlockwiseCapture;
    const bool asks = std::find(std::begin(kAlwaysBlockwise), std::end(kAlwaysBlockwise), model) == std::end(kAlwaysBlockwise);
    if (asks && !QueryScreenMode(&kind)) return FinishCapture(FALSE);
    if (kind == kBlockwiseCapture) return FinishCapture(CaptureBlockwise());
    if (kind != kWholeScreenCapture) return FinishCapture(FALSE);

    CProgressDlg progress;
    progress.Show(kCaptureTitle);
    progress.SetRange(kWholeScreenSteps);
    progress.Step();
    m_dwCaptureSize = LfWholeScreenSize(model);
    const BOOL ok = ReadWholeScreen();
    progress.Close();
    return FinishCapture(ok);
}
