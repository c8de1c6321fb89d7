// The one real-time bound of the tests. A test waits on the event it expects (a condition
// variable, the virtual clock's requests, a pipe); this bound only ends a wait that would
// otherwise hang, so it is far beyond anything a loaded machine needs. Nothing passes or fails
// because it ran out early or late.
#pragma once

#include <chrono>

#include "platform/base/types.h"

inline constexpr std::chrono::milliseconds kHangGuard{60000};
inline constexpr DWORD kHangGuardMs = static_cast<DWORD>(kHangGuard.count());
