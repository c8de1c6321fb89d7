// String-table ids of the texts that the file senders show.
#pragma once

#include "platform/base/types.h"

constexpr UINT kIdsUpdatingMpeg = 21619;         // "Updating MPEG Firmware"
constexpr UINT kIdsUpdatingCableModem = 21933;   // "Updating Cable Modem Firmware"
constexpr UINT kIdsMpegEraseFailure = 22012;     // "MPEG Flash Erasing Failure!\nProgramming Flash is aborted"
