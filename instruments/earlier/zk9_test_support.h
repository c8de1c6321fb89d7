// The bench of the ZK9 line's tests (earlier_test_support.h) on the memory-map meter, and the
// small helpers they share.
#pragma once

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "instruments/earlier/earlier_test_support.h"
#include "instruments/earlier/zk9_instrument.h"
#include "testing/process_idle.h"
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

// An exchange with the memory-map meter that does not complete: the answer mode, the one chunk
// the meter answers (empty: silence), the time-out it ends at and the message it shows (none
// when null).
struct Zk9FailureCase {
    const char* name;
    WORD mode;
    const char* answer;
    long timeoutMs;
    const char* message = nullptr;
};

inline void PrintTo(const Zk9FailureCase& c, std::ostream* os) { *os << c.name; }

// Transact of `frame` under the case: no answer, at the time-out and not a millisecond before
// (one timer, never given again), with the case's message or none.
template <class Bench>
void ExpectTimeOut(Bench& bench, const SimBytes& frame, const Zk9FailureCase& c) {
    const SimBytes answer = Zk9Bytes(c.answer);
    bench.m_sim.SetScript({CSimStep::Expect(frame, answer.empty() ? SimAnswer{} : SimAnswer{{answer, 0}})});
    bench.m_link.Port().ResumeRx();

    typename Bench::template Running<CByteArray*> exchange(
        [&] { return bench.m_model.Transact(Zk9Frame(frame).release(), c.mode, 0, 1, 0); });
    ASSERT_TRUE(bench.TakeWait(c.timeoutMs));
    // Every byte of the answer taken and the exchange waiting again, all before the clock moves:
    // a wait entered after the move would start late.
    ASSERT_TRUE(WaitUntilProcessIdle());
    bench.m_clock.Advance(static_cast<DWORD>(c.timeoutMs - 1));
    bench.m_clock.Advance(1);

    std::unique_ptr<CByteArray> got(exchange.Get());
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(exchange.EndedAt(), static_cast<uint64_t>(c.timeoutMs));
    EXPECT_EQ(bench.m_boxes.Texts(), c.message ? std::vector<CString>{CString(c.message)} : std::vector<CString>{});
}
