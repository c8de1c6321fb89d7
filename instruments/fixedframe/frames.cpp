/*
 * Builds command frames and works out how long an exchange waits for its answer. The answer mode
 * gives a base time, and a row found by the caller's time-out class replaces it. USB has one class
 * table; each serial branch reaches its own through its row. Everything here is constant tables
 * and arguments, so calls may come in any order.
 */
#include "instruments/fixedframe/frames.h"

#include <iterator>

namespace fixedframe {

namespace {

constexpr WORD kUsbBaseTimeoutMs = 5000;
constexpr WORD kUsbMinTimeoutMs = 3000;
constexpr WORD kDirectoryExtraMs = 2500;  // added for the directory command, by its frame byte
constexpr WORD kSerialBaseTimeoutMs = 3000;
constexpr WORD kLongAnswerTimeoutMs = 8000;  // mode 0xFFFD

constexpr CTimeoutClass kUsbTimeoutClasses[] = {
    {.timeoutClass = 0x81, .ms = 10000},
    {.timeoutClass = 'A', .ms = 40000},
    {.timeoutClass = 0xA0, .fromFrame = true},
    {.timeoutClass = 0xAB, .ms = 15000},
    {.timeoutClass = '|', .ms = 20000},
};

constexpr CTimeoutClass kBolkHeaderClasses[] = {
    {.timeoutClass = '|', .ms = 15000},
    {.timeoutClass = 0x81, .ms = 25000},
    {.timeoutClass = 0x99, .ms = 15000},
    {.timeoutClass = 0xA6, .ms = 15000},
    {.timeoutClass = 0x80, .ms = 10000},
    {.timeoutClass = '{', .ms = 15000, .pauseMs = 500},
};

// Class 0x99 has no row here, so on this branch it keeps the time of the answer mode.
constexpr CTimeoutClass kKelvo5HeaderClasses[] = {
    {.timeoutClass = '|', .ms = 15000},
    {.timeoutClass = 0x81, .ms = 25000},
    {.timeoutClass = 0xA6, .ms = 15000},
    {.timeoutClass = 0x80, .ms = 10000},
    {.timeoutClass = '{', .ms = 15000, .pauseMs = 500},
    {.timeoutClass = 0x93, .ms = 5000},
};

// On these models a 0x11 that nothing waits behind ends an answer at once, without the pause.
constexpr int kKelvo5EndWithoutPause[] = {46, 48};

// Rows in the order of SerialBranch.
constexpr CSerialBranch kSerialBranches[] = {
    {
        .name = "CInstrument_BOLK_JVReu",
        .headerClasses = kBolkHeaderClasses,
        .countKeepingClass = 0,
        .lateChunkEndsAnswer = false,
        .drainsOneChunkAtEnd = false,
    },
    {
        .name = "CInstrument_KELVO5",
        .headerClasses = kKelvo5HeaderClasses,
        .countKeepingClass = 'l',
        .lateChunkEndsAnswer = true,
        .drainsOneChunkAtEnd = true,
        .endWithoutPauseModels = kKelvo5EndWithoutPause,
    },
};

// Null means the class is not listed, and the callers then keep the mode's time; class 0, the
// default of an exchange, is in no table.
const CTimeoutClass* FindClass(std::span<const CTimeoutClass> rows, BYTE timeoutClass) {
    for (const CTimeoutClass& row : rows) {
        if (row.timeoutClass == timeoutClass) return &row;
    }
    return nullptr;
}

// At most 32765 for a fixed count, so adding either base still fits 16 bits.
WORD HalfCount(WORD mode) { return static_cast<WORD>(mode / 2); }

}  // namespace

std::unique_ptr<CByteArray> MakeCommandFrame(BYTE command, BYTE p1, BYTE p2, BYTE p3, BYTE p4, INT_PTR length) {
    auto frame = std::make_unique<CByteArray>();
    frame->vec() = {kFrameStart, command, p1, p2, p3, p4};
    // A length below six never shortens the frame.
    if (length > kFrameLength) frame->SetSize(length);
    return frame;
}

BYTE FrameByte(const CByteArray& frame, INT_PTR i) { return i < frame.GetSize() ? frame.GetAt(i) : 0; }

WORD UsbAnswerTimeoutMs(const CByteArray& frame, WORD mode, BYTE timeoutClass) {
    WORD ms = kUsbBaseTimeoutMs;
    if (IsFixedCount(mode)) ms = static_cast<WORD>(kUsbBaseTimeoutMs + HalfCount(mode));
    if (mode == kModeUntilEndLong) ms = kLongAnswerTimeoutMs;
    if (const CTimeoutClass* row = FindClass(kUsbTimeoutClasses, timeoutClass)) {
        // Bytes 0x13 0x88 give 5000; a six-byte frame has neither byte and gives 0, which the
        // minimum below lifts to 3000.
        ms = row->fromFrame ? static_cast<WORD>(FrameByte(frame, 6) << 8 | FrameByte(frame, 7)) : row->ms;
    }
    // Only a time taken from the frame can be this low.
    if (ms < kUsbMinTimeoutMs) ms = kUsbMinTimeoutMs;
    // Added after the minimum, so a directory command in mode 0xFFFF without a listed class waits
    // 7500.
    if (FrameByte(frame, 1) == kCommandDirectory) ms = static_cast<WORD>(ms + kDirectoryExtraMs);
    return ms;
}

const CSerialBranch& SerialBranchRow(SerialBranch branch) { return kSerialBranches[static_cast<int>(branch)]; }

CHeaderTimeout SerialHeaderTimeout(const CSerialBranch& branch, WORD mode, BYTE timeoutClass) {
    CHeaderTimeout timeout{.ms = SerialBaseTimeoutMs(mode), .pauseMs = 0};
    if (const CTimeoutClass* row = FindClass(branch.headerClasses, timeoutClass)) {
        // The row wins even when it is shorter: class 0x93 in mode 0xFFFD waits 5000 on the Kelvo5
        // branch, not 8000.
        timeout.ms = row->ms;
        timeout.pauseMs = row->pauseMs;
    }
    return timeout;
}

WORD SerialBaseTimeoutMs(WORD mode) {
    // Mode 260 gives 3130; mode 0 also passes here and gives 3000.
    if (IsFixedCount(mode)) return static_cast<WORD>(kSerialBaseTimeoutMs + HalfCount(mode));
    return mode == kModeUntilEndLong ? kLongAnswerTimeoutMs : kSerialBaseTimeoutMs;
}

}  // namespace fixedframe
