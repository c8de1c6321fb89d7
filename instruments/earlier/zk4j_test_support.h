// The bench of the ZK4J line's tests: the virtual clock, a simulated instrument, the program's
// serial port on it (fake serial backend unless asked), a scripted user, and an instrument
// object of the line on the port. Time moves only when a test moves it: an answer that comes
// ends its exchange without time passing, and a time-out passes when the test advances to it.
//
// The bench's instrument pauses (WaitMs) by moving the virtual clock itself, and notes each
// pause, so that the frames the simulator logs carry the times the pauses give them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <vector>

#include "instruments/earlier/zk4j_models.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_serial_link.h"
#include "testing/sim_zk4j.h"
#include "testing/virtual_clock.h"

template <class Model>
class CPacedModel : public Model {
public:
    CPacedModel(CSerialPortEx* port, CVirtualClock& clock) : Model(port), m_clock(clock) {}

    BOOL WaitMs(WORD milliseconds) override {
        m_pauses.push_back(milliseconds);
        m_clock.Advance(milliseconds);
        return TRUE;
    }

    std::vector<WORD> m_pauses;

private:
    CVirtualClock& m_clock;
};

template <class Model = CInstrument_ZK4J>
class CZk4jBench {
public:
    explicit CZk4jBench(SimSerialFace face = SimSerialFace::Backend, CSimZk4jIdentity identity = {})
        : m_sim(std::move(identity)), m_link(face, m_sim) {}

    // Runs an operation on a thread of its own, for the tests that move the clock while it
    // waits; the clock's time when it returned is noted.
    template <class Result>
    class Running {
    public:
        explicit Running(std::function<Result()> operation)
            : m_future(std::async(std::launch::async, [this, operation] {
                  Result result = operation();
                  m_endedAt = GetClock().NowMs();
                  return result;
              })) {}
        ~Running() {
            if (m_future.valid()) m_future.wait();
        }
        // The result, once the operation has returned (hang guard).
        Result Get() {
            if (m_future.wait_for(kHangGuard) != std::future_status::ready) {
                // The thread cannot be stopped: end the program rather than wait for it forever.
                ADD_FAILURE() << "the operation hangs";
                std::fflush(stdout);
                std::abort();
            }
            return m_future.get();
        }
        uint64_t EndedAt() const { return m_endedAt; }

    private:
        std::atomic<uint64_t> m_endedAt{0};
        std::future<Result> m_future;
    };

    // The duration of the next wait on the clock (the next exchange's time left); -1 when none
    // came within the hang guard.
    long NextWait() { return m_clock.NextSleep(kHangGuardMs); }

    CVirtualClock m_clock;
    CScopedClock m_useClock{&m_clock};
    CSimZk4j m_sim;
    CSimSerialLink m_link;
    CScriptedMessageBox m_boxes;
    CPacedModel<Model> m_model{&m_link.Port(), m_clock};
};

// Bytes of a frame or an answer, for scripted steps.
inline SimBytes Zk4jBytes(const char* hex) { return SimFromHex(hex); }
