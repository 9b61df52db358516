/*
 * Installs signal handlers and holds the interrupt flag they share with render code. The first
 * SIGINT only sets the flag. interruptFlag hands the flag to host settings, and interrupted() lets
 * command code poll it between steps.
 */
#include "Interrupt.h"

#include <csignal>
#include <unistd.h>

#include "CommandErrors.h"
#include "PendingOutput.h"

namespace quorvane {

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the flag is set from a signal handler");

void onInterrupt(int)
{
    // exchange returns the previous value, so only a second SIGINT removes pending files and
    // exits.
    if (g_interrupted.exchange(true)) {
        removePendingOutputsNow();
        ::_exit(kExitInterrupted);
    }
}

void onTerminate(int signal)
{
    removePendingOutputsNow();
    ::_exit(128 + signal);
}

} // namespace

void installInterruptHandlers()
{
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = onInterrupt;
    ::sigaction(SIGINT, &action, nullptr);
    // A farm stopping a job, a closed terminal or ssh session, Ctrl-backslash: leave nothing behind.
    action.sa_handler = onTerminate;
    for (const int signal : {SIGTERM, SIGHUP, SIGQUIT})
        ::sigaction(signal, &action, nullptr);
}

const std::atomic<bool>& interruptFlag()
{
    return g_interrupted;
}

bool interrupted()
{
    return g_interrupted.load();
}

} // namespace quorvane
