#include "testing/sim_pause_driver.h"

#include <chrono>

#include "link/instrument.h"
#include "link/timer_thread.h"
#include "testing/sim_faces.h"
#include "testing/virtual_clock.h"

namespace {
// How long the driver waits for the pause timer's next step before it looks again.
constexpr unsigned kLookAgainMs = 5;
}  // namespace

CSimPauseDriver::CSimPauseDriver(CVirtualClock& clock, CInstrument& instrument)
    : m_clock(clock), m_instrument(instrument) {
    // The flag reads 0 until the first pause has ended; no pause runs yet.
    m_instrument.m_bWaitExpired = 1;
    m_thread = std::thread([this] { Run(); });
}

CSimPauseDriver::~CSimPauseDriver() {
    m_bStop = true;
    m_thread.join();
}

void CSimPauseDriver::Run() {
    const auto giveUp = std::chrono::steady_clock::now() + kSimHangGuard;
    while (!m_bStop) {
        if (m_instrument.m_bWaitExpired.load() == 0 || std::chrono::steady_clock::now() > giveUp)
            m_clock.Advance(CTimerThread::kStepMs);
        // The timer's next step, or anything else asked of the clock; nothing else is done with it.
        m_clock.NextSleep(kLookAgainMs);
    }
}
