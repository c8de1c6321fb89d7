// The exchanges with the boot loader during an upgrade: single command bytes and fixed-size
// records, each answered by one chunk of one or two bytes (the single-chunk exchange), and the
// framed command 0xAD that prepares the upgrade. TRUE means the boot loader acknowledged.
#include <algorithm>
#include <span>

#include "instruments/lengthframed/frames.h"
#include "instruments/lengthframed/instrument_zv38.h"
#include "instruments/lengthframed/models.h"
#include "platform/base/byte_order.h"
#include "platform/io/clock.h"
#include "platform/io/serial_port.h"
#include "platform/ui/upgrade_progress_dlg.h"

namespace {

constexpr BYTE kBootL = 'L';
constexpr BYTE kBootProbeLower = 'l';
constexpr BYTE kBootVersion = 'V';
constexpr BYTE kBootC = 'C';
constexpr BYTE kBootS = 'S';
constexpr BYTE kSecondRecordLetters[] = {'P', 'p'};
constexpr BYTE kBootStartVy = 'S';
constexpr BYTE kBootStartOthers = 'G';
constexpr BYTE kBootErase = 'E';

constexpr DWORD kBootLTimeoutMs = 3000;
constexpr DWORD kBeforeStartReplyMs = 3000;
constexpr DWORD kStartTimeoutMs = 15000;
constexpr DWORD kEraseTimeoutMs = 20000;
constexpr DWORD kRecordTimeoutMs = 10000;
constexpr DWORD kPollPauseMs = 2000;
// The erase gets this many pauses, each a step of the upgrade window, before its reply is awaited.
constexpr DWORD kEraseStepMs = 2000;
constexpr int kEraseStepsVy = 40;
constexpr int kEraseStepsOthers = 15;
constexpr UINT IDS_ERASING_EXTERNAL_FLASH = 21809;

constexpr size_t kBootLReplySize = 2;
constexpr size_t kOneByteReply = 1;
constexpr size_t kVersionReplySize = 2;
constexpr DWORD kSingleByteTimeoutMs = 3000;

// The models whose boot loaders take the probe and the second processor's records in lower case.
constexpr LfCodeRange kLowerCaseProbeModels[] = {{55, 55}, {58, 59}, {62, 63}, {65, 65}, {67, 73}, {75, 75},
                                                 {78, 81}, {83, 99}, {101, 101}, {103, 104}};

const LfCommandRow kPrepareUpgrade{
    .name = "UpgradeCommandAD", .subCommand = 0xAD, .answer = LfAnswer::kByteEquals, .value = 0x06, .selector = 0xAD};

// ---- Record lengths -----------------------------------------------------------------------------

constexpr int kAnyOtherFirstByte = -1;
constexpr int kQModels262[] = {43, 49};
constexpr int kQModels261[] = {37, 42, 44, 1001};
constexpr int kLongRecordModels[] = {43, 44, 49, 1001};
constexpr int kLongestRecordModels[] = {37, 42};

// By the record's first byte and the model; the first row that applies holds.
const struct BootRecordRow {
    int first{};                 // or kAnyOtherFirstByte
    std::span<const int> models{};
    bool vyLine = false;         // the VY line as well
    bool allModels = false;
    size_t length{};
} kBootRecords[] = {
    {.first = 'Q', .models = kQModels262, .vyLine = true, .length = 262},
    {.first = 'Q', .models = kQModels261, .length = 261},
    {.first = 'F', .allModels = true, .length = 261},
    {.first = kAnyOtherFirstByte, .models = kLongRecordModels, .length = 1029},
    {.first = kAnyOtherFirstByte, .vyLine = true, .length = 261},
    {.first = kAnyOtherFirstByte, .models = kLongestRecordModels, .length = 2053},
};

}  // namespace

size_t LfBootRecordLength(int model, BYTE first) {
    for (const BootRecordRow& row : kBootRecords) {
        if (row.first != kAnyOtherFirstByte && row.first != first) continue;
        const bool listed = std::find(row.models.begin(), row.models.end(), model) != row.models.end();
        if (row.allModels || listed || (row.vyLine && LfIsVyLine(model))) return row.length;
    }
    return 0;
}

namespace {

// The language records are built 261 bytes long; where the row wants 262 they end with 0xFF.
constexpr BYTE kLanguageRecordFirst = 'Q';
constexpr size_t kLanguageRecordSize = 261;
constexpr BYTE kLanguageRecordEnd = 0xFF;

// The reply: exactly `size` bytes, the first one the expected byte.
BOOL Replied(const std::unique_ptr<CByteArray>& chunk, size_t size, BYTE expected) {
    return chunk && static_cast<size_t>(chunk->GetSize()) == size && chunk->GetAt(0) == expected ? TRUE : FALSE;
}

}  // namespace

int CInstrument_ZV38::BootCommandL(BYTE expected) {
    return Replied(ExchangeSingleChunk({kBootL}, kBootLTimeoutMs), kBootLReplySize, expected);
}

bool LfUsesLowerCaseProbe(int modelCode) { return LfInRanges(modelCode, kLowerCaseProbeModels); }

// The probe: a boot loader that listens answers the one byte given.
int CInstrument_ZV38::BootCommandC(BYTE expected) {
    const BYTE probe = LfUsesLowerCaseProbe(m_nModelCode) ? kBootProbeLower : kBootL;
    return Replied(ExchangeSingleChunk({probe}, kSingleByteTimeoutMs), kOneByteReply, expected);
}

int CInstrument_ZV38::ReadSecondBootVersion() {
    std::unique_ptr<CByteArray> chunk = ExchangeSingleChunk({kBootVersion}, kSingleByteTimeoutMs);
    if (!chunk || static_cast<size_t>(chunk->GetSize()) != kVersionReplySize) return FALSE;
    const WORD version = LoadBE16(chunk->GetData());
    m_secondBootVersion = {static_cast<BYTE>(version / 100), static_cast<BYTE>(version % 100)};
    return TRUE;
}

int CInstrument_ZV38::SendBootByteC(BYTE expected) {
    return Replied(ExchangeSingleChunk({kBootC}, kSingleByteTimeoutMs), kOneByteReply, expected);
}

// The start byte of the firmware and the 'S' that starts the second processor are one exchange:
// the byte, a pause while the processor starts, then the answer looked for every 2 s.
int CInstrument_ZV38::SendStartingByte(BYTE letter, BYTE expected) {
    auto chunk = ExchangeSingleChunk({letter}, kStartTimeoutMs, kPollPauseMs,
                                     [] { GetClock().SleepMs(kBeforeStartReplyMs); });
    return Replied(chunk, kOneByteReply, expected);
}

int CInstrument_ZV38::SendBootStartByte(BYTE expected) {
    return SendStartingByte(LfIsVyLine(LfCurrentModelCode()) ? kBootStartVy : kBootStartOthers, expected);
}

int CInstrument_ZV38::SendBootByteS(BYTE expected) { return SendStartingByte(kBootS, expected); }

int CInstrument_ZV38::SendSecondProcessorRecord(std::span<const BYTE> record, BYTE expected) {
    if (record.size() < kLfSecondRecordLength ||
        std::find(std::begin(kSecondRecordLetters), std::end(kSecondRecordLetters), record[0]) ==
            std::end(kSecondRecordLetters)) {
        return FALSE;
    }
    const std::vector<BYTE> bytes(record.begin(), record.begin() + kLfSecondRecordLength);
    return Replied(ExchangeSingleChunk(bytes, kRecordTimeoutMs, 0, nullptr, /*answersAfterWire=*/true), kOneByteReply,
                   expected);
}

int CInstrument_ZV38::BootCommandE(DWORD value, DWORD expected) {
    const int steps = LfIsVyLine(LfCurrentModelCode()) ? kEraseStepsVy : kEraseStepsOthers;
    if (m_pUpgradeProgress) m_pUpgradeProgress->SetFunction(IDS_ERASING_EXTERNAL_FLASH, steps);
    std::vector<BYTE> command(5);
    command[0] = kBootErase;
    StoreLE32(&command[1], value);
    // The erase takes its time: the port is not looked at before it is over.
    auto chunk = ExchangeSingleChunk(
        command, kEraseTimeoutMs, kPollPauseMs,
        [this, steps] {
            for (int i = 0; i < steps; ++i) {
                GetClock().SleepMs(kEraseStepMs);
                if (m_pUpgradeProgress) m_pUpgradeProgress->Step();
            }
        },
        /*answersAfterWire=*/true);
    // The erase has one answer: a second byte that came meanwhile leaves the one taken in doubt.
    if (m_pPort && m_pPort->PopReceived()) return FALSE;
    return Replied(chunk, kOneByteReply, static_cast<BYTE>(expected));
}

int CInstrument_ZV38::SendBootRecord(std::span<const BYTE> record, BYTE expected) {
    if (record.empty()) return FALSE;
    const size_t length = LfBootRecordLength(LfCurrentModelCode(), record[0]);
    if (length == 0) return FALSE;
    std::vector<BYTE> bytes;
    if (record.size() >= length) {
        bytes.assign(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(length));
    } else if (record[0] == kLanguageRecordFirst && record.size() == kLanguageRecordSize &&
               length == kLanguageRecordSize + 1) {
        bytes.assign(record.begin(), record.end());
        bytes.push_back(kLanguageRecordEnd);
    } else {
        return FALSE;
    }
    // A byte of an earlier record's answer (a doubled acknowledgement) that comes after the purge
    // is read while this record is still on the wire: it must not answer it, or every later
    // record would be judged by its predecessor's answer.
    return Replied(ExchangeSingleChunk(bytes, kRecordTimeoutMs, 0, nullptr, /*answersAfterWire=*/true), kOneByteReply,
                   expected);
}

int CInstrument_ZV38::UpgradeCommandAD() { return RunCommand(kPrepareUpgrade, {}, nullptr); }
