// The instrument's usage statistics (16 counters: seconds spent in its functions and a count of
// power-ons) and the defragmentation of its file memory.
//
// Statistics block: 55 55, then 16 counters, each 32-bit big-endian.
#include <cstring>

#include "instruments/lengthframed/frames.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "platform/base/byte_order.h"
#include "platform/base/messagebox.h"

namespace {

const LfCommandRow kReadStatistics{
    .name = "ReadStatisticsBlock", .subCommand = 0xB2, .answer = LfAnswer::kData, .attempts = 5};
const LfCommandRow kDefragment{
    .name = "DefragMemory", .subCommand = 0x82, .answer = LfAnswer::kByteEquals, .value = 0x06};

constexpr BYTE kMarker[] = {0x55, 0x55};
constexpr size_t kCounters = 16;
constexpr size_t kCounterBytes = 4;
constexpr size_t kBlockSize = sizeof kMarker + kCounters * kCounterBytes;  // 66
constexpr BYTE kRefreshKey = 14;
constexpr const char kUploadFailed[] = "Error during Instrument Statistics upload!";
constexpr const char kInvalid[] = "Invalid Instrument Statistics!";

}  // namespace

int CInstrument_ZV38::ReadStatisticsBlock() {
    std::vector<BYTE> block;
    if (!RunCommand(kReadStatistics, {}, &block)) return 0;
    m_block1.Hold(block, CLfBlockBuffer::Origin::kStatistics);
    return 1;
}

int CInstrument_ZV38::ReadInstrumentStatistics(BYTE* destination) {
    // Only a statistics block is taken as one; a file left from another read is not.
    if (m_block1.IsHeld() && m_block1.GetOrigin() != CLfBlockBuffer::Origin::kStatistics) m_block1.Free();
    int result = 0;
    if (!m_block1.IsHeld() && !ReadStatisticsBlock()) {
        AfxMessageBox(kUploadFailed, MB_ICONWARNING);
    } else if (const std::span<const BYTE> block = m_block1.At(0, kBlockSize);
               block.empty() || std::memcmp(block.data(), kMarker, sizeof kMarker) != 0) {
        // A block too short for its counters is as invalid as one with the wrong marker.
        AfxMessageBox(kInvalid, MB_ICONWARNING);
    } else {
        // The counters in host order, as the caller reads them.
        for (size_t i = 0; i < kCounters; ++i) {
            const DWORD counter = LoadBE32(&block[sizeof kMarker + i * kCounterBytes]);
            if (destination) std::memcpy(destination + i * sizeof counter, &counter, sizeof counter);
        }
        result = 1;
    }
    m_block1.Free();
    SendKey(kRefreshKey);
    return result;
}

int CInstrument_ZV38::DefragMemory() { return RunCommand(kDefragment, {}, nullptr); }
