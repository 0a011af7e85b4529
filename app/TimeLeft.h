#pragma once

#include <juce_core/juce_core.h>

// How fast a transfer goes and how long it has left, from what it has sent
// since it started, as download tools show it. Nothing is said before its
// first second (too little to go by) nor once it has ended. The figures change
// at most once a second: the rate's last digit would otherwise change with
// nearly every hundredth, which neither reads well nor is worth redrawing.
class TimeLeft final
{
public:
    explicit TimeLeft (juce::int64 totalBytes) : total (totalBytes) {}

    // The transfer started at `nowMs` (any millisecond clock, used throughout).
    void started (double nowMs) { startMs = nowMs; }

    // "24.1 kB/s, 6 s left" at this progress (0.0 to 1.0); empty when there is
    // nothing to say yet. The text given less than a second ago while there is
    // still something to say.
    juce::String text (double progress, double nowMs);

private:
    juce::int64 total;
    double startMs = -1.0;
    juce::String lastText;
    double lastTextMs = 0.0;
};
