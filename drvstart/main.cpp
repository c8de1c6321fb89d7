/*
 * Passes the command line on unchanged; Run's result becomes the exit status.
 */
#include "drvstart/launcher.h"

int main(int argc, char** argv) {
    return drvstart::Run(argc, argv);
}
