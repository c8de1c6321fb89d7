// A simulated instrument's script: a table of steps, each the frame it expects (or a predicate
// over the frame) and its answer, taken in order. A frame that is not the next step's, and a
// step that never came, are the test's failures; the owner reports them (Problems) when the
// test ends. Not thread-safe: the owner locks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "testing/sim_faces.h"

struct CSimStep {
    std::string name;  // names the step in failure messages
    std::function<bool(const SimBytes& frame)> matches;
    SimAnswer answer;  // empty: silence

    // The step for exactly this frame.
    static CSimStep Expect(SimBytes frame, SimAnswer answer);
    static CSimStep When(std::string name, std::function<bool(const SimBytes& frame)> matches, SimAnswer answer);
};

class CSimScript {
public:
    CSimScript() = default;
    explicit CSimScript(std::vector<CSimStep> steps) : m_steps(std::move(steps)) {}

    // The next step's answer when the frame matches it; none (and the frame is noted as
    // unexpected) when it does not or no step is left.
    std::optional<SimAnswer> Take(const SimBytes& frame);
    size_t StepsUsed() const { return m_next; }
    size_t StepsLeft() const { return m_steps.size() - m_next; }
    // Unexpected frames and the steps left unused, one text each; forgets them.
    std::vector<std::string> TakeProblems();

private:
    std::vector<CSimStep> m_steps;
    size_t m_next = 0;
    std::vector<std::string> m_unexpected;
};
