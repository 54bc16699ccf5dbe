// Ctrl+C (or SIGTERM) during a run of many pairs: the first interrupt lets
// the pairs under way finish and their outputs be completed, and starts no
// others; a second one ends the program at once.
#pragma once

#include <csignal>

namespace quirn {

// Watches for interrupts while it lives; one at a time.
class TInterruptWatch {
public:
    TInterruptWatch();
    ~TInterruptWatch();
    TInterruptWatch(const TInterruptWatch&) = delete;
    TInterruptWatch& operator=(const TInterruptWatch&) = delete;

    bool Interrupted() const;

private:
    void (*FOldInt)(int);
    void (*FOldTerm)(int);
};

}  // namespace quirn
