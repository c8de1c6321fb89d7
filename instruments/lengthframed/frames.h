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

// The answer time-out of a selector.
WORD LfTimeoutMs(BYTE selector);
// The bytes that follow the whole-screen answer's L = 0 on this model; 0 for a model without it.
DWORD LfWholeScreenSize(int modelCode);
// 'r', N, the sub-command and the parameters; null when they do not fit the 16-bit length.
std::unique_ptr<CByteArray> LfBuildFrame(BYTE subCommand, std::span<const BYTE> parameters);
