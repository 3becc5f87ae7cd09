// Work that must be done however the program ends: at its exit, and on each
// signal that ends it (hangup, interrupt, quit, termination, broken pipe,
// abort, file size limit), after which the signal ends the program as it
// would have. A signal that the program was started to ignore stays ignored.
#pragma once

#include <csignal>

// Adds action, once; actions run in the order added. Each must be
// async-signal-safe and do nothing when it has nothing left to do, since a
// signal can arrive while the actions run at exit.
void atEveryEnd(void (*action)());

// Holds back the signals that end the program while it lives, so that a
// step and the record that the actions read happen as one.
class endSignalsHeld {
public:
    endSignalsHeld();
    ~endSignalsHeld();
    endSignalsHeld(const endSignalsHeld&) = delete;
    endSignalsHeld& operator=(const endSignalsHeld&) = delete;

private:
    sigset_t previous;
};
