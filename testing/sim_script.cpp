/*
 * Walks an ordered table, comparing each frame only with the step at the cursor. A match returns
 * that step's answer and moves the cursor on; a mismatch is noted and leaves it, so a later frame
 * can still meet the step.
 */
#include "testing/sim_script.h"

CSimStep CSimStep::Expect(SimBytes frame, SimAnswer answer) {
    // Named first, because the frame is moved into the predicate below.
    std::string name = SimHex(frame);
    return {std::move(name), [frame = std::move(frame)](const SimBytes& got) { return got == frame; },
            std::move(answer)};
}

CSimStep CSimStep::When(std::string name, std::function<bool(const SimBytes& frame)> matches, SimAnswer answer) {
    return {std::move(name), std::move(matches), std::move(answer)};
}

std::optional<SimAnswer> CSimScript::Take(const SimBytes& frame) {
    if (m_next < m_steps.size() && m_steps[m_next].matches(frame)) return m_steps[m_next++].answer;
    std::string text = "unexpected frame " + SimHex(frame);
    text += m_next < m_steps.size() ? ", step " + std::to_string(m_next + 1) + " expects " + m_steps[m_next].name
                                    : ", after the last step";
    m_unexpected.push_back(std::move(text));
    return std::nullopt;
}

std::vector<std::string> CSimScript::TakeProblems() {
    std::vector<std::string> problems;
    problems.swap(m_unexpected);
    // Leaves the cursor at the end, so a second call does not report these steps again.
    for (; m_next < m_steps.size(); ++m_next)
        problems.push_back("step " + std::to_string(m_next + 1) + " (" + m_steps[m_next].name + ") left unused");
    return problems;
}
