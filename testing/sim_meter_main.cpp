// A simulated meter on a pseudo-terminal of its own, for trials of the real program: it writes
// the terminal's device path as one line on its output and answers the program until its input
// closes. Usage: kavlo_sim_meter MODEL (11, 12 or 25: the KELVO2 family).
#include <unistd.h>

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
    const std::string port = meter.AttachPty().PortName().str();
    std::printf("%s\n", port.c_str());
    std::fflush(stdout);
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
