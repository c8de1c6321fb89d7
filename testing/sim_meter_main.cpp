// A simulated meter on a pseudo-terminal of its own, for trials of the real program: it writes
// the terminal's device path as one line on its output and answers the program until its input
// closes; its memory holds one plan. Usage: kavlo_sim_meter MODEL (11, 12 or 25: the KELVO2 family).
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/io/clock.h"
#include "testing/sim_kelvo2.h"
#include "testing/virtual_clock.h"

int main(int argc, char** argv) {
    const int model = argc == 2 ? std::atoi(argv[1]) : 0;
    if (model != 11 && model != 12 && model != 25) {
        std::fprintf(stderr, "usage: %s 11|12|25\n", argv[0]);
        return 2;
    }
    // The meter's pauses pass whenever it waits for the program.
    CAutoClock clock;
    CScopedClock useClock(&clock);
    CSimKelvo2Identity identity = Kelvo2IdentityOf(model);
    // A screen all black but for one white mark at its bottom-left corner.
    identity.screen.assign(kKelvo2ScreenSize, 0xFF);
    identity.screen[0] = 0x7F;
    CSimKelvo2 meter(identity);
    // One memory plan of three entries, for Read Mem.
    meter.Items().Put({1, 0}, Kelvo2PlanItem(0, "MY PLAN", {0, 0, 0}));
    const std::string port = meter.AttachPty().PortName().str();
    std::printf("%s\n", port.c_str());
    std::fflush(stdout);
    // The answers the meter delays (the directory's, after 2.5 s) go out as real time passes.
    char buffer[256];
    auto moved = std::chrono::steady_clock::now();
    for (;;) {
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 10) > 0 && ::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        const auto passed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - moved);
        if (passed.count() > 0) {
            meter.Advance(clock, static_cast<DWORD>(passed.count()));
            moved += passed;
        }
    }
    return 0;
}
