// The bench of the ZK4J line's tests (earlier_test_support.h) on its simulated instrument.
#pragma once

#include <string>
#include <vector>

#include "instruments/earlier/earlier_test_support.h"
#include "instruments/earlier/zk4j_models.h"
#include "testing/sim_zk4j.h"

template <class Model = CInstrument_ZK4J>
using CZk4jBench = CEarlierBench<CSimZk4j, CSimZk4jIdentity, Model>;

// Bytes of a frame or an answer, for scripted steps.
inline SimBytes Zk4jBytes(const char* hex) { return SimFromHex(hex); }

// The frames of one command (the byte after 'r'), in hex.
inline std::vector<std::string> FramesOf(CSimDevice& sim, BYTE command) {
    std::vector<std::string> frames;
    for (const SimBytes& frame : sim.Log().Frames())
        if (frame.size() > 1 && frame[1] == command) frames.push_back(SimHex(frame));
    return frames;
}

// The frames of erasing one file: 'd' F0, the erasure, the directory, key 14.
inline std::vector<std::string> EraseFrames(const char* erasure) {
    return {"72 64 F0 00 00 00", erasure, "72 7B 00 00 00 00", "72 6E 0E 00 00 00"};
}
