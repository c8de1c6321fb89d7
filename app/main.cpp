// KAVLO: the one application object, then the class library's start-up, main loop and exit.
#include "app/orvane_app.h"

int main(int argc, char** argv) {
    // Made here rather than as a global so that it is built after every static table it uses.
    COrvaneApp app;
    return AfxWinMain(argc, argv);
}
