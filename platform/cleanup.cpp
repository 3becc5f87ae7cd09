/*
 * Runs registered functions when the process exits or is ended by one of a fixed set of signals.
 * atEveryEnd keeps them in a small table, and its first call installs the exit hook and the signal
 * handlers, which both walk that table. endSignalsHeld blocks the same set of signals for the
 * length of a scope.
 */
#include "platform/cleanup.h"

#include <cstdlib>

namespace {

constexpr int kEndSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGABRT, SIGXFSZ};
// The terminal's mode and the module's temporary file.
constexpr int kMaxActions = 4;

void (*actions[kMaxActions])();
volatile sig_atomic_t actionCount = 0;

sigset_t endSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kEndSignals) {
        sigaddset(&set, sig);
    }
    return set;
}

void runActions() {
    for (int i = 0; i < actionCount; ++i) {
        actions[i]();
    }
}

void endBySignal(int sig) {
    runActions();
    // The signal is blocked while its handler runs, so the raise stays pending and ends the
    // process by the default action once the handler returns.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

void install() {
    std::atexit(runActions);
    struct sigaction handler {};
    handler.sa_handler = endBySignal;
    // A second ending signal waits until the handler is through, so it cannot interrupt the
    // actions.
    handler.sa_mask = endSignalSet();
    for (int sig : kEndSignals) {
        struct sigaction old {};
        if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler != SIG_IGN) {
            sigaction(sig, &handler, nullptr);
        }
    }
}

}  // namespace

void atEveryEnd(void (*action)()) {
    for (int i = 0; i < actionCount; ++i) {
        if (actions[i] == action) {
            return;
        }
    }
    if (actionCount == kMaxActions) {
        std::abort();
    }
    if (actionCount == 0) {
        install();
    }
    // Stored before the count grows, since a signal arriving here runs the actions up to the
    // count.
    actions[actionCount] = action;
    actionCount = actionCount + 1;
}

endSignalsHeld::endSignalsHeld() {
    sigset_t held = endSignalSet();
    sigprocmask(SIG_BLOCK, &held, &previous);
}

endSignalsHeld::~endSignalsHeld() {
    // Puts the earlier mask back instead of unblocking the set, so an inner guard leaves an outer
    // one's signals held.
    sigprocmask(SIG_SETMASK, &previous, nullptr);
}
