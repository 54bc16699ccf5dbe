/*
 * The constructor clears a shared flag and puts OnInterrupt in place for SIGINT and SIGTERM; the
 * destructor restores the earlier handlers.
 */
#include "cli/InterruptWatch.h"

namespace quirn {

namespace {

volatile std::sig_atomic_t GInterrupted = 0;

extern "C" void OnInterrupt(int signal) {
    GInterrupted = 1;
    // With the default handler back, a second signal ends the program.
    std::signal(signal, SIG_DFL);
}

}  // namespace

TInterruptWatch::TInterruptWatch() {
    GInterrupted = 0;
    FOldInt = std::signal(SIGINT, OnInterrupt);
    FOldTerm = std::signal(SIGTERM, OnInterrupt);
}

TInterruptWatch::~TInterruptWatch() {
    std::signal(SIGINT, FOldInt);
    std::signal(SIGTERM, FOldTerm);
}

bool TInterruptWatch::Interrupted() const { return GInterrupted != 0; }

}  // namespace quirn
