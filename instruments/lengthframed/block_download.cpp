// A whole image to the instrument in pages of 256 bytes: the start, the pages at their offsets
// (each acknowledged and tried again on its own), and the end, which the instrument answers with
// the length it took. The pauses between the steps are plain sleeps.
#include <algorithm>
#include <iterator>

#include "instruments/lengthframed/frames.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "platform/base/byte_order.h"
#include "platform/io/clock.h"

namespace {

enum DownloadCommand { kCmdStart, kCmdPage, kCmdEnd, kDownloadCommandCount };

constexpr int kStartAnswer = 260;
constexpr BYTE kPageTaken = 0x06;

// In the order of DownloadCommand.
const LfCommandRow kDownloadCommands[] = {
    {.name = "StartBlockDownload", .subCommand = 0xA4, .answer = LfAnswer::kWordEquals, .value = kStartAnswer},
    {.name = "SendDownloadPage", .subCommand = 0xA5, .answer = LfAnswer::kByteEquals, .value = kPageTaken},
    {.name = "EndBlockDownload", .subCommand = 0xA6, .answer = LfAnswer::kWordEquals, .value = kLfFromCaller},
};
static_assert(std::size(kDownloadCommands) == kDownloadCommandCount);

constexpr WORD kPageSize = 256;
constexpr BYTE kPagePadding = 0xFF;
constexpr int kPageAttempts = 11;

constexpr DWORD kBeforeStartMs = 10;
constexpr DWORD kBeforePageMs = 5;
constexpr DWORD kBetweenPageAttemptsMs = 10;
constexpr DWORD kBeforeEndMs = 10;
constexpr DWORD kBeforeEndSlowMs = 50;  // the models that take longer to close an image
constexpr int kSlowEndModels[] = {1001, 44};

void Pause(DWORD ms) { GetClock().SleepMs(ms); }

}  // namespace

int CInstrument_ZV38::StartBlockDownload() { return RunCommand(kDownloadCommands[kCmdStart], {}, nullptr); }

int CInstrument_ZV38::SendDownloadPage(WORD offset, const BYTE* page, WORD count) {
    if (!page || count == 0 || count > kPageSize) return FALSE;
    BYTE parameters[2 + kPageSize];
    StoreBE16(parameters, offset);
    std::copy(page, page + count, parameters + 2);
    std::fill(parameters + 2 + count, std::end(parameters), kPagePadding);
    return RunCommand(kDownloadCommands[kCmdPage], parameters, nullptr);
}

int CInstrument_ZV38::EndBlockDownload(WORD length) {
    return RunCommand(kDownloadCommands[kCmdEnd], {}, nullptr, length);
}

int CInstrument_ZV38::DownloadBlock(const BYTE* data, WORD length) {
    if (!data && length) return FALSE;
    Pause(kBeforeStartMs);
    if (!StartBlockDownload()) return FALSE;

    // Full pages, then the rest as a short page.
    for (DWORD offset = 0; offset < length; offset += kPageSize) {
        const WORD count = static_cast<WORD>(std::min<DWORD>(kPageSize, length - offset));
        Pause(kBeforePageMs);
        BOOL taken = FALSE;
        for (int attempt = 0; attempt < kPageAttempts && !taken; ++attempt) {
            if (attempt > 0) Pause(kBetweenPageAttemptsMs);
            taken = SendDownloadPage(static_cast<WORD>(offset), data + offset, count);
        }
        if (!taken) return FALSE;
    }

    const int model = LfCurrentModelCode();
    const bool slowEnd = std::find(std::begin(kSlowEndModels), std::end(kSlowEndModels), model) != std::end(kSlowEndModels);
    Pause(slowEnd ? kBeforeEndSlowMs : kBeforeEndMs);
    return EndBlockDownload(length);
}
