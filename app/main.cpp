// KAVLO: the one application object, then the class library's start-up, main loop and exit.
#include <cstdio>

#include "app/orvane_app.h"
#include "app/program_options.h"

int main(int argc, char** argv) {
    if (const auto text = InfoOptionText(argc, argv))
        return std::fputs(text->c_str(), stdout) < 0 || std::fflush(stdout) != 0 ? 1 : 0;
    // Made here rather than as a global so that it is built after every static table it uses.
    COrvaneApp app;
    return AfxWinMain(argc, argv);
}
