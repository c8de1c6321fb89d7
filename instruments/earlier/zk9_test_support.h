// The bench of the ZK9 line's tests (earlier_test_support.h) on the memory-map meter, and the
// small helpers they share.
#pragma once

#include <algorithm>
#include <memory>
#include <string>

#include "instruments/earlier/earlier_test_support.h"
#include "instruments/earlier/zk9_instrument.h"
#include "testing/sim_zk9.h"

template <class Model = CInstrument_ZK9>
using CZk9Bench = CEarlierBench<CSimZk9, CSimZk9Identity, Model>;

// Bytes of a frame or an answer, for scripted steps.
inline SimBytes Zk9Bytes(const char* hex) { return SimFromHex(hex); }

inline std::unique_ptr<CByteArray> Zk9Frame(const SimBytes& bytes) {
    auto frame = std::make_unique<CByteArray>();
    frame->vec() = bytes;
    return frame;
}

// A standard plan's 22-byte header: the name, the channel count in byte 17.
inline SimBytes Zk9PlanHeader(const std::string& name, BYTE count) {
    SimBytes header(22, 0);
    std::copy(name.begin(), name.end(), header.begin());
    header[17] = count;
    return header;
}

// The answer's bytes, or "null".
inline std::string Zk9Shown(const CByteArray* answer) { return answer ? SimHex(answer->vec()) : std::string("null"); }
