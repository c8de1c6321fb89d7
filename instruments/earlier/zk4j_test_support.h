// The bench of the ZK4J line's tests (earlier_test_support.h) on its simulated instrument.
#pragma once

#include "instruments/earlier/earlier_test_support.h"
#include "instruments/earlier/zk4j_models.h"
#include "testing/sim_zk4j.h"

template <class Model = CInstrument_ZK4J>
using CZk4jBench = CEarlierBench<CSimZk4j, CSimZk4jIdentity, Model>;

// Bytes of a frame or an answer, for scripted steps.
inline SimBytes Zk4jBytes(const char* hex) { return SimFromHex(hex); }
