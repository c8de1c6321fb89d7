// Small readers of a frame's bytes and the fault countdown that every simulator uses, in one place.
// A simulator's .cpp takes them with `using namespace simframe;`.
#pragma once

#include <cstddef>
#include <string>

#include "testing/sim_faces.h"

namespace simframe {

// Frame byte i, 0 beyond the frame's end (the padding).
inline BYTE At(const SimBytes& frame, size_t i) { return i < frame.size() ? frame[i] : 0; }

// The frame's bytes from `from` on; none beyond its end.
inline SimBytes Tail(const SimBytes& frame, size_t from) {
    return from < frame.size() ? SimBytes(frame.begin() + static_cast<std::ptrdiff_t>(from), frame.end()) : SimBytes{};
}

// A 16-bit big-endian parameter at `at`.
inline WORD Word(const SimBytes& frame, size_t at) { return static_cast<WORD>(SimFromBigEndian(frame, at, 2)); }

inline SimBytes Text(const std::string& text) { return SimBytes(text.begin(), text.end()); }

inline std::string HexByte(BYTE b) { return SimHex({b}); }

// Counts a fault down; true while it lasts.
inline bool Take(int& remaining) {
    if (remaining <= 0) return false;
    --remaining;
    return true;
}

}  // namespace simframe
