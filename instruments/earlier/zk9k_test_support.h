// The bench of the ZK9K tests: the ZK9 line's bench with the model-10 object and a meter that
// answers "ZK9K" and keeps its four tables apart in the channel-table memory.
#pragma once

#include "instruments/earlier/zk9_test_support.h"
#include "instruments/earlier/zk9k_instrument.h"

// Where the meter keeps the tables (areas 9, 11, 13, 14), in table-kind order.
constexpr WORD kZk9kTableAt[CInstrument_ZK9K::kTables] = {0x2000, 0x3000, 0x4000, 0x5000};
constexpr WORD kZk9kTableSize[CInstrument_ZK9K::kTables] = {2240, 1920, 1920, 2240};

inline CSimZk9Identity Zk9kIdentity() {
    CSimZk9Identity identity;
    identity.identifyReply = "ZK9K";
    identity.slowTableWrites = true;
    return identity;
}

class CZk9kBench : public CZk9Bench<CInstrument_ZK9K> {
public:
    explicit CZk9kBench(SimSerialFace face = SimSerialFace::Backend) : CEarlierBench(face, Zk9kIdentity()) {
        const BYTE areas[] = {9, 11, 13, 14};
        for (int t = 0; t < CInstrument_ZK9K::kTables; ++t) m_sim.SetArea(areas[t], kZk9kTableAt[t]);
    }
};

// A table of `size` bytes: byte p is (p * step + offset) mod 256.
inline SimBytes Zk9kPattern(size_t size, int step, int offset) {
    SimBytes bytes(size);
    for (size_t p = 0; p < size; ++p) bytes[p] = static_cast<BYTE>(p * step + offset);
    return bytes;
}
