// The family's exchanges: the framed command with its answer, and the single chunk of the
// boot-loader steps. Every wait is on the port's receive queue with a deadline of the clock;
// the time-out runs again from each chunk of an answer's data.
#include "instruments/lengthframed/frames.h"

#include <algorithm>

#include "instruments/lengthframed/instrument_zv38.h"
#include "link/exchange.h"
#include "plan/app_state.h"
#include "platform/base/byte_order.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"

namespace {

const struct TimeoutRow {
    BYTE selector;
    WORD timeoutMs;
} kTimeouts[] = {
    {.selector = 0x81, .timeoutMs = 10000},
    {.selector = 0x86, .timeoutMs = 10000},
    {.selector = 0xD3, .timeoutMs = 10000},
    {.selector = 0x41, .timeoutMs = 25000},
    {.selector = 0xA0, .timeoutMs = 3000},
    {.selector = 0xAD, .timeoutMs = 15000},
};

constexpr int kLargeScreenModels[] = {55, 58, 59, 62, 63, 64, 68, 69, 70, 72, 73, 75, 78, 79, 80, 81, 83, 85, 87,
                                      88, 89, 91, 92, 93, 95, 96, 97, 98, 99, 100, 101, 102, 103, 104, 105};
constexpr int kSmallScreenModels[] = {65, 67, 71, 84, 86, 90, 94};

const struct WholeScreenRow {
    DWORD size;
    std::span<const int> models;
} kWholeScreens[] = {
    {.size = 1244214, .models = kLargeScreenModels},
    {.size = 1036854, .models = kSmallScreenModels},
};

constexpr size_t kLengthBytes = 2;
constexpr size_t kMaxParameters = 0xFFFE;  // N counts the sub-command too

// The chunks of one answer as they come, each within the time-out of the last restart.
class CChunkWait {
public:
    // onLineUs: when the command's last byte can have reached the meter (0: not judged); a chunk
    // read before then answered an earlier command and is dropped.
    CChunkWait(CSerialPortEx& port, DWORD timeoutMs, uint64_t onLineUs = 0)
        : m_port(port), m_timeoutMs(timeoutMs), m_onLineUs(onLineUs) {
        Restart();
    }

    void Restart() { m_deadlineMs = GetClock().NowMs() + m_timeoutMs; }

    // The oldest chunk waiting or the next to come; null when the time-out ran out first or the
    // port closed (a lost device closes it).
    std::unique_ptr<CByteArray> Next() {
        for (;;) {
            if (std::unique_ptr<CByteArray> chunk = Pop()) return chunk;
            if (!m_port.IsOpen()) return nullptr;
            const uint64_t now = GetClock().NowMs();
            // One last look: a chunk queued while the time ran out came in time.
            if (now >= m_deadlineMs) return Pop();
            m_port.WaitReceived(static_cast<DWORD>(m_deadlineMs - now));
        }
    }

private:
    std::unique_ptr<CByteArray> Pop() { return PopAnswerChunk(m_port, m_onLineUs); }

    CSerialPortEx& m_port;
    DWORD m_timeoutMs;
    uint64_t m_onLineUs;
    uint64_t m_deadlineMs = 0;
};

void AppendFrom(CByteArray& answer, const std::vector<BYTE>& bytes, size_t first) {
    if (first < bytes.size()) answer.vec().insert(answer.vec().end(), bytes.begin() + first, bytes.end());
}

}  // namespace

int LfCurrentModelCode() {
    const CAppState* app = GetAppState();
    return app ? app->m_nModelCode : 0;
}

WORD LfTimeoutMs(BYTE selector) {
    for (const TimeoutRow& row : kTimeouts)
        if (row.selector == selector) return row.timeoutMs;
    return kLfDefaultTimeoutMs;
}

DWORD LfWholeScreenSize(int modelCode) {
    for (const WholeScreenRow& row : kWholeScreens)
        if (std::find(row.models.begin(), row.models.end(), modelCode) != row.models.end()) return row.size;
    return 0;
}

std::unique_ptr<CByteArray> LfBuildFrame(BYTE subCommand, std::span<const BYTE> parameters) {
    if (parameters.size() > kMaxParameters) return nullptr;
    auto frame = std::make_unique<CByteArray>();
    std::vector<BYTE>& bytes = frame->vec();
    bytes.resize(1 + kLengthBytes);
    bytes[0] = kLfCommandByte;
    StoreBE16(&bytes[1], static_cast<WORD>(parameters.size() + 1));
    bytes.push_back(subCommand);
    bytes.insert(bytes.end(), parameters.begin(), parameters.end());
    return frame;
}

// ---- The exchanges ------------------------------------------------------------------------------

CByteArray* CInstrument_ZV38::TransactUsb(CByteArray* frame, WORD*, int, BYTE) {
    // No model of the family talks over USB HID.
    delete frame;
    return nullptr;
}

CByteArray* CInstrument_ZV38::TransactSerial(CByteArray* frame, WORD* length, int, BYTE selector) {
    std::unique_ptr<CByteArray> command(frame);
    if (!m_pPort) return nullptr;
    CSerialPortEx& port = *m_pPort;

    // A chunk left over from an earlier exchange goes first.
    port.PopReceived();
    auto answer = std::make_unique<CByteArray>();
    port.Write(std::move(command));
    CChunkWait wait(port, LfTimeoutMs(selector));

    // The start byte opens the first chunk; any other first chunk ends the exchange at once.
    std::unique_ptr<CByteArray> first = wait.Next();
    m_bLastHeard = first && !first->IsEmpty();
    if (!first || first->IsEmpty() || first->GetAt(0) != kLfAnswerByte) return nullptr;
    std::vector<BYTE> head(first->vec().begin() + 1, first->vec().end());

    // The length: with the start byte, or in the next chunk, or split over both.
    if (head.size() < kLengthBytes) {
        std::unique_ptr<CByteArray> next = wait.Next();
        if (!next) return nullptr;
        // A start byte alone needs both length bytes in the next chunk.
        if (head.empty() && next->GetSize() < static_cast<INT_PTR>(kLengthBytes)) return nullptr;
        if (next->IsEmpty()) return nullptr;
        head.insert(head.end(), next->vec().begin(), next->vec().end());
    }
    *length = LoadBE16(head.data());
    AppendFrom(*answer, head, kLengthBytes);

    DWORD expected = *length;
    if (*length == 0 && selector == kLfWholeScreenCommand) expected = LfWholeScreenSize(LfCurrentModelCode());
    if (*length == kLfNoLength || expected == 0) return nullptr;

    // The data: the time-out runs again from every chunk. The answer grows only by what came.
    wait.Restart();
    while (static_cast<DWORD>(answer->GetSize()) < expected) {
        std::unique_ptr<CByteArray> chunk = wait.Next();
        if (!chunk) {
            answer.reset();
            break;
        }
        AppendFrom(*answer, chunk->vec(), 0);
        wait.Restart();
    }
    port.PopReceived();
    return answer.release();
}

std::unique_ptr<CByteArray> CInstrument_ZV38::ExchangeSingleChunk(const std::vector<BYTE>& bytes, DWORD timeoutMs,
                                                                  DWORD pollPauseMs,
                                                                  const std::function<void()>& beforeWaiting,
                                                                  bool answersAfterWire) {
    m_bBootSilent = true;
    if (!m_pPort) return nullptr;
    CSerialPortEx& port = *m_pPort;
    port.ResumeRx();
    // Only this command's own answer may decide it: a doubled or late byte of an earlier one,
    // queued or still in the device while reception was suspended, goes. Nothing of ours is
    // left to send: every earlier command was answered or waited out.
    port.Purge();
    auto out = std::make_unique<CByteArray>();
    out->vec() = bytes;
    port.Write(std::move(out));
    // The meter cannot answer before the command's last byte reached it.
    const uint64_t onLineUs = answersAfterWire ? port.WrittenOnLineAtUs() : 0;
    if (beforeWaiting) beforeWaiting();
    std::unique_ptr<CByteArray> chunk;
    if (pollPauseMs == 0) {
        chunk = CChunkWait(port, timeoutMs, onLineUs).Next();
    } else {
        // The queue is looked at, then again after each pause, until the time-out has passed.
        const uint64_t deadlineMs = GetClock().NowMs() + timeoutMs;
        for (;;) {
            chunk = PopAnswerChunk(port, onLineUs);
            if (chunk || !port.IsOpen() || GetClock().NowMs() >= deadlineMs) break;
            GetClock().SleepMs(pollPauseMs);
        }
    }
    port.SuspendRx();
    m_bBootSilent = !chunk;
    return chunk;
}

// ---- The command builders -----------------------------------------------------------------------

BOOL CInstrument_ZV38::UsesUsbLink() const {
    const CAppState* app = GetAppState();
    return app && app->m_pInstrument && app->m_pInstrument->IsUsbCapable() && !m_bForceSerial;
}

std::unique_ptr<CByteArray> CInstrument_ZV38::Exchange(BYTE subCommand, std::span<const BYTE> parameters,
                                                       BYTE selector, WORD* length) {
    *length = kLfNoLength;
    m_bLastHeard = false;
    std::unique_ptr<CByteArray> frame = LfBuildFrame(subCommand, parameters);
    if (!frame) return nullptr;
    if (UsesUsbLink()) return std::unique_ptr<CByteArray>(TransactUsb(frame.release(), length, 0, selector));
    if (!m_pPort) return nullptr;
    return std::unique_ptr<CByteArray>(TransactSerial(frame.release(), length, 0, selector));
}

namespace {

// The answer's size always equals the L it announced (the whole screen's the model's size);
// the row says what else it must be.
bool AnswerPasses(const LfCommandRow& row, int size, int value, std::span<const WORD> sizes, WORD length,
                  const CByteArray* answer) {
    if (row.answer == LfAnswer::kAck) return length == 0 && !answer;
    if (row.answer == LfAnswer::kWholeScreen) {
        const DWORD expected = LfWholeScreenSize(LfCurrentModelCode());
        return length == 0 && answer && expected && static_cast<DWORD>(answer->GetSize()) == expected;
    }
    if (length == kLfNoLength || length == 0 || !answer || answer->GetSize() != length) return false;
    const std::vector<BYTE>& data = answer->vec();
    switch (row.answer) {
    case LfAnswer::kData:
        return true;
    case LfAnswer::kEvenData:
        return length % 2 == 0;
    case LfAnswer::kBytes:
        return length == size;
    case LfAnswer::kByteEquals:
        return length == 1 && data[0] == value;
    case LfAnswer::kWordEquals:
        return length == 2 && LoadBE16(data.data()) == value;
    case LfAnswer::kSizeIn:
        return std::find(sizes.begin(), sizes.end(), length) != sizes.end();
    case LfAnswer::kAck:
    case LfAnswer::kWholeScreen:
        break;
    }
    return false;
}

}  // namespace

BOOL CInstrument_ZV38::RunCommand(const LfCommandRow& row, std::span<const BYTE> parameters, std::vector<BYTE>* data,
                                  int fromCaller, std::span<const WORD> sizes) {
    const int size = row.size == kLfFromCaller ? fromCaller : row.size;
    const int value = row.value == kLfFromCaller ? fromCaller : row.value;
    const bool serial = m_pPort && !UsesUsbLink();
    if (serial) m_pPort->ResumeRx();
    BOOL passed = FALSE;
    for (int attempt = 0; attempt < row.attempts && !passed; ++attempt) {
        WORD length = kLfNoLength;
        std::unique_ptr<CByteArray> answer = Exchange(row.subCommand, parameters, row.selector, &length);
        passed = AnswerPasses(row, size, value, sizes, length, answer.get());
        if (passed && data) *data = answer ? std::move(answer->vec()) : std::vector<BYTE>();
        if (passed) break;
        if (row.ackEnds && length == 0 && !answer) break;
        const bool last = attempt + 1 == row.attempts;
        if (row.retryPauseMs && !(last && row.pauseBetweenOnly)) WaitMs(row.retryPauseMs);
    }
    if (serial) m_pPort->SuspendRx();
    return passed;
}

BOOL CInstrument_ZV38::CommandData(BYTE subCommand, std::span<const BYTE> parameters, BYTE selector, int expectedSize,
                                   std::vector<BYTE>* data) {
    const LfCommandRow row{.name = "data",
                           .subCommand = subCommand,
                           .answer = expectedSize == kAnySize ? LfAnswer::kData : LfAnswer::kBytes,
                           .size = expectedSize,
                           .selector = selector};
    return RunCommand(row, parameters, data);
}

BOOL CInstrument_ZV38::CommandAck(BYTE subCommand, std::span<const BYTE> parameters, BYTE selector) {
    const LfCommandRow row{.name = "acknowledged", .subCommand = subCommand, .answer = LfAnswer::kAck,
                           .selector = selector};
    return RunCommand(row, parameters, nullptr);
}
