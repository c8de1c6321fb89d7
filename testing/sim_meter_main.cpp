// A simulated meter on a pseudo-terminal of its own, for trials of the real program: it writes
// the terminal's device path as one line on its output and answers the program until its input
// closes. Usage: kavlo_sim_meter MODEL [files] (MODEL 11, 12 or 25: the KELVO2 family; "files":
// two channel plans in its memory, for the file manager).
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/io/clock.h"
#include "testing/sim_kelvo2.h"
#include "testing/virtual_clock.h"

int main(int argc, char** argv) {
    const int model = argc >= 2 ? std::atoi(argv[1]) : 0;
    const bool files = argc == 3 && std::strcmp(argv[2], "files") == 0;
    if ((model != 11 && model != 12 && model != 25) || argc > 3 || (argc == 3 && !files)) {
        std::fprintf(stderr, "usage: %s 11|12|25 [files]\n", argv[0]);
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
    // Nothing here sends a timed answer: the file listing comes at once (the program looks only
    // after its own two-second pause).
    meter.SetDirectoryDelay(0);
    if (files) {
        meter.Items().Put({1, 2}, Kelvo2PlanImage(2, "PLAN A", {0, 0, 0}));
        meter.Items().Put({1, 5}, Kelvo2PlanImage(5, "PLAN B", {0, 0}));
    }
    const std::string port = meter.AttachPty().PortName().str();
    std::printf("%s\n", port.c_str());
    std::fflush(stdout);
    char buffer[256];
    while (::read(STDIN_FILENO, buffer, sizeof buffer) > 0) {
    }
    return 0;
}
