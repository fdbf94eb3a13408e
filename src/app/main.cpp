/*
 * Passes the command line to the game, first registering the window loop where built.
 */
#include <iostream>

#include "app/run.h"
#include "app/window_loop.h"

int main(int argc, char** argv) {
#ifdef TS_HAVE_DEVICE
    ts::setWindowLoop(&ts::runWindowLoop);
#endif
    std::vector<std::string> args(argv + 1, argv + argc);
    return ts::runTightSpot(args, std::cout, std::cerr);
}
