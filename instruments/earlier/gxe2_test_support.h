// The bench of the GXE2 tests (earlier_test_support.h) on the simulated satellite meter, and the
// small helpers they share.
#pragma once

#include <memory>
#include <string>

#include "instruments/earlier/earlier_test_support.h"
#include "instruments/earlier/gxe2_instrument.h"
#include "testing/sim_gxe2.h"

template <class Model = CInstrument_GXE2>
using CGxe2Bench = CEarlierBench<CSimGxe2, CSimGxe2Identity, Model>;

inline std::unique_ptr<CByteArray> Gxe2Frame(const char* hex) {
    auto frame = std::make_unique<CByteArray>();
    frame->vec() = SimFromHex(hex);
    return frame;
}

// The answer's bytes, or "null".
inline std::string Gxe2Shown(const CByteArray* answer) { return answer ? SimHex(answer->vec()) : std::string("null"); }
