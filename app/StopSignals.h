#pragma once

#include <juce_core/juce_core.h>

// While alive, Ctrl+C (SIGINT) and SIGTERM do not end the process: they are
// only noted, for whoever looks to stop in an orderly way. A second one of
// the same signal ends the process at once, as it would have without this.
class ScopedStopSignals final
{
public:
    ScopedStopSignals();
    ~ScopedStopSignals();

    // True once either signal has come since construction. Safe from any thread.
    static bool stopWasAsked();

private:
    using Handler = void (*) (int);
    Handler previousInterrupt = nullptr, previousTerminate = nullptr;

    JUCE_DECLARE_NON_COPYABLE (ScopedStopSignals)
};
