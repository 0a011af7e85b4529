/*
 * Sleeps in 10 ms steps, measured on the wrapping counter, until at least ms have passed.
 */
#include "protocol/QuelmarTime.h"

juce::uint32 QuelmarTime::waitFor (juce::uint32 ms)
{
    const auto start = now();
    juce::uint32 waited = 0;

    do
    {
        juce::Thread::sleep (10);
        waited = elapsedSince (start);
    }
    while (waited < ms);

    return waited;
}
