// KAVLO: the one application object, then the class library's start-up, main loop and exit.
#include <iostream>

#include "app/orvane_app.h"
#include "app/program_options.h"

int main(int argc, char** argv) {
    if (const auto status = AnswerInfoOption(argc, argv, std::cout)) return *status;
    // Made here rather than as a global so that it is built after every static table it uses.
    COrvaneApp app;
    return AfxWinMain(argc, argv);
}
