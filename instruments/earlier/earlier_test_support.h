// The bench of the older families' tests: the virtual clock, a simulated instrument, the
// program's serial port on it (fake serial backend unless asked), a scripted user, and an
// instrument object of the family on the port. Time moves only when a test moves it: an answer
// that comes ends its exchange without time passing, and a time-out passes when the test
// advances to it.
//
// The bench's instrument pauses (WaitMs) by moving the virtual clock itself, and notes each
// pause, so that the frames the simulator logs carry the times the pauses give them.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <ostream>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "link/instrument.h"
#include "platform/io/clock.h"
#include "testing/hang_guard.h"
#include "testing/scripted_messagebox.h"
#include "testing/sim_serial_link.h"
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

template <class Sim, class Identity, class Model>
class CEarlierBench {
public:
    explicit CEarlierBench(SimSerialFace face = SimSerialFace::Backend, Identity identity = {})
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
    // Passes over the waits before one of `ms`: TRUE when it came within the hang guard. Over the
    // pseudo-terminal an answer may come in more reads than it was sent in, each after a wait.
    bool TakeWait(long ms) {
        for (long next = NextWait(); next >= 0; next = NextWait())
            if (next == ms) return true;
        return false;
    }
    // Drops the waits of exchanges that have ended, so that NextWait follows the next one.
    void ForgetWaits() {
        while (m_clock.NextSleep(0) >= 0) {
        }
    }

    CVirtualClock m_clock;
    CScopedClock m_useClock{&m_clock};
    Sim m_sim;
    CSimSerialLink m_link;
    CScriptedMessageBox m_boxes;
    CPacedModel<Model> m_model{&m_link.Port(), m_clock};
};

// What a model test asks of the factory's object: its very class, or a class it derives from.
template <class Class>
bool IsExactly(CInstrument& object) {
    return typeid(object) == typeid(Class);
}
template <class Class>
bool DerivesFrom(CInstrument& object) {
    // Every model is a CInstrument; only the classes below it are a question for the cast.
    if constexpr (std::is_same_v<Class, CInstrument>) {
        return true;
    } else {
        return dynamic_cast<Class*>(&object) != nullptr;
    }
}

// The frames the simulated instrument took, in hex.
inline std::vector<std::string> FramesSent(CSimDevice& sim) {
    std::vector<std::string> frames;
    for (const SimBytes& frame : sim.Log().Frames()) frames.push_back(SimHex(frame));
    return frames;
}

// A row of a command's frame table: how the test calls the command, the one frame it must send
// and what it must answer.
template <class Model>
struct EarlierCommandCase {
    const char* name;
    int (*run)(Model& model);
    const char* frame;
    int result = 1;
};

template <class Model>
void PrintTo(const EarlierCommandCase<Model>& c, std::ostream* os) {
    *os << c.name;
}

// The row's command on a fresh bench: its answer, exactly the row's frame sent, nothing shown.
template <class Bench, class Model>
void ExpectOneFrame(const EarlierCommandCase<Model>& c) {
    Bench bench;
    EXPECT_EQ(c.run(bench.m_model), c.result);
    EXPECT_EQ(FramesSent(bench.m_sim), std::vector<std::string>{c.frame});
    EXPECT_TRUE(bench.m_boxes.Texts().empty());
}

// Runs an operation on a clock that passes each time-out as soon as every thread waits, for
// operations whose silent exchange comes after answered ones; the time it took comes back in
// elapsedMs.
template <class Operation>
auto OnAutoClock(Operation operation, uint64_t* elapsedMs = nullptr) {
    CAutoClock clock;
    CScopedClock use(&clock);
    auto result = operation();
    if (elapsedMs) *elapsedMs = clock.NowMs();
    return result;
}
