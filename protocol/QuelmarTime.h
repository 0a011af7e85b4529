#pragma once

#include <juce_core/juce_core.h>

// Millisecond timing on the framework's 32-bit millisecond counter, which
// wraps to 0 after 2^32 ms.
class QuelmarTime : public juce::Time
{
public:
    static juce::uint32 now() noexcept { return juce::Time::getMillisecondCounter(); }

    // later - earlier, right across a wrap of the counter.
    static juce::uint32 elapsed (juce::uint32 later, juce::uint32 earlier) noexcept { return later - earlier; }

    static juce::uint32 elapsedSince (juce::uint32 earlier) noexcept { return elapsed (now(), earlier); }

    // Blocks the calling thread in 10 ms sleeps until at least `ms` have passed
    // (always at least one sleep); returns the milliseconds actually waited.
    static juce::uint32 waitFor (juce::uint32 ms);
};
