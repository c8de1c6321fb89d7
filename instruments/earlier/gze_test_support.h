// The bench of the GZE2_3 family's tests (earlier_test_support.h) on the memory-map meter, which
// answers the family's letters ('|' block reads, 'i' byte reads, 'j' byte writes in one memory).
#pragma once

#include "instruments/earlier/gze_instrument.h"
#include "instruments/earlier/zk9_test_support.h"

// The meter as a GZE2_3 instrument: its name, version 3.00, revision 0x0102, serial 0x1234,
// the plans at 0x0100 + 800 n, the analog table at 0x1000, the digital one at 0x2000.
inline CSimZk9Identity GzeIdentity(const char* reply = "GZE2") {
    CSimZk9Identity identity;
    identity.identifyReply = reply;
    return identity;
}

template <class Model = CInstrument_GZE2_3>
class CGzeBench : public CEarlierBench<CSimZk9, CSimZk9Identity, Model> {
public:
    static constexpr WORD kPlan0 = 0x0100;
    static constexpr WORD kAnalog = 0x1000;
    static constexpr WORD kDigital = 0x2000;

    explicit CGzeBench(const char* reply = "GZE2")
        : CEarlierBench<CSimZk9, CSimZk9Identity, Model>(SimSerialFace::Backend, GzeIdentity(reply)) {
        CSimZk9& sim = this->m_sim;
        const BYTE plans[] = {29, 20, 21, 22};
        for (int n = 0; n < 4; ++n) sim.SetArea(plans[n], static_cast<WORD>(kPlan0 + 800 * n));
        sim.SetArea(9, kAnalog);
        sim.SetArea(10, 0x1800);
        sim.SetArea(11, kDigital);
        sim.SetArea(18, 0x0042);
        sim.SetTableMemory(0x10E1, {0x12, 0x34});
    }
};
