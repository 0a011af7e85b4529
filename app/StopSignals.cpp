/*
 * Keeps one process-wide flag that a handler for SIGINT and SIGTERM sets and stopWasAsked reads.
 * The scoped object installs that handler and puts back the previous ones.
 */
#include "app/StopSignals.h"
#include <atomic>
#include <csignal>

namespace
{
    std::atomic<bool> stopAsked { false };
    static_assert (std::atomic<bool>::is_always_lock_free, "set from a signal handler");

    void noteStop (int signalNumber)
    {
        stopAsked = true;
        std::signal (signalNumber, SIG_DFL);
    }
}

ScopedStopSignals::ScopedStopSignals()
{
    // Cleared so a signal from an earlier scope does not carry over.
    stopAsked = false;
    previousInterrupt = std::signal (SIGINT, noteStop);
    previousTerminate = std::signal (SIGTERM, noteStop);
}

ScopedStopSignals::~ScopedStopSignals()
{
    // SIG_ERR means installing failed, so the default is put back instead.
    std::signal (SIGINT, previousInterrupt != SIG_ERR ? previousInterrupt : SIG_DFL);
    std::signal (SIGTERM, previousTerminate != SIG_ERR ? previousTerminate : SIG_DFL);
}

bool ScopedStopSignals::stopWasAsked()
{
    return stopAsked.load();
}
