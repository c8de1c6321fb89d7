// Moves the virtual clock through an instrument's pauses (CInstrument::WaitMs) while the test's
// own thread runs a longer operation, such as a connection, that the test cannot step itself.
// The clock moves only while the instrument waits on its pause timer, so the exchanges between
// the pauses, which wait on the clock too, never time out while a simulated instrument answers
// in real time. After the hang guard it moves the clock whatever happens, so that a hang ends
// in time-outs and failures instead of never ending.
#pragma once

#include <atomic>
#include <thread>

class CInstrument;
class CVirtualClock;

class CSimPauseDriver {
public:
    // The instrument must outlive the driver.
    CSimPauseDriver(CVirtualClock& clock, CInstrument& instrument);
    ~CSimPauseDriver();
    CSimPauseDriver(const CSimPauseDriver&) = delete;
    CSimPauseDriver& operator=(const CSimPauseDriver&) = delete;

private:
    void Run();

    CVirtualClock& m_clock;
    CInstrument& m_instrument;
    std::atomic<bool> m_bStop{false};
    std::thread m_thread;
};
