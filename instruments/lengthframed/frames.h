// The length-framed family's frames and answers.
//   command: 'r', N (16-bit big-endian: the sub-command and its parameters), sub-command, parameters
//   answer:  08, L (16-bit big-endian), L data bytes; L = 0 is the plain acknowledgement
// The caller of an exchange names a time-out selector: most pass 0, the slow commands their own
// sub-command. The whole-screen transfer (0xD3) is answered with L = 0 followed by a bitmap whose
// size goes by the model code.
#pragma once

#include <memory>
#include <span>

#include "platform/base/collections.h"
#include "platform/base/types.h"

constexpr BYTE kLfCommandByte = 0x72;  // 'r'
constexpr BYTE kLfAnswerByte = 0x08;
constexpr WORD kLfNoLength = 0xFFFF;
constexpr BYTE kLfDefaultSelector = 0;
constexpr BYTE kLfWholeScreenCommand = 0xD3;
constexpr WORD kLfDefaultTimeoutMs = 5000;

// How a command's answer is judged (the answer's size must always equal the L it announced).
enum class LfAnswer {
    kAck,        // the plain acknowledgement: L = 0 and no data
    kData,       // L ≥ 1 bytes
    kEvenData,   // L ≥ 2 bytes, an even number
    kBytes,      // exactly `size` bytes, not examined further
    kByteEquals, // one byte, equal to `value`
    kWordEquals, // two bytes, big-endian, equal to `value`
    kSizeIn,     // L ≥ 1 bytes, L one of the sizes the caller gives
    kWholeScreen,  // L = 0 and the model's whole-screen bitmap after it, exactly its size
};

// `size` or `value` that the caller gives with each call.
constexpr int kLfFromCaller = -1;

// One command of the family: its sub-command, how its answer is judged, its time-out selector
// and how often it is tried. A retry sends a new frame; retryPauseMs is the pause (the
// instrument's wait timer) after each failed attempt, 0 for none, or with pauseBetweenOnly
// only before the next attempt. With ackEnds a plain acknowledgement ends the attempts at once.
struct LfCommandRow {
    const char* name;
    BYTE subCommand;
    LfAnswer answer;
    int size = 0;
    int value = 0;
    BYTE selector = 0;
    int attempts = 1;
    WORD retryPauseMs = 0;
    bool pauseBetweenOnly = false;
    bool ackEnds = false;
};

// The model code of the application's current instrument; 0 without one.
int LfCurrentModelCode();
// The answer time-out of a selector.
WORD LfTimeoutMs(BYTE selector);
// The bytes that follow the whole-screen answer's L = 0 on this model; 0 for a model without it.
DWORD LfWholeScreenSize(int modelCode);
// 'r', N, the sub-command and the parameters; null when they do not fit the 16-bit length.
std::unique_ptr<CByteArray> LfBuildFrame(BYTE subCommand, std::span<const BYTE> parameters);
