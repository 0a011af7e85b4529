#pragma once

#include <juce_core/juce_core.h>

// A slow start made on purpose, for the end-to-end tests: they must wait for a
// window that is ready and confirm their input, and this shows whether they
// do. Read from FLASHMERE_TEST_SLOW_START, a list such as
// "first-paint=1000,stall=400,stall-after=100": hold back the main window's
// first paint by 1000 ms, then, 100 ms after that paint, keep the message
// thread busy for 400 ms. Unset (as for every user), nothing is slowed.
struct TestSlowdown
{
    int firstPaintMs = 0;
    int stallMs = 0;
    int stallAfterMs = 0;

    static TestSlowdown parse (const juce::String& text);
    static const TestSlowdown& fromEnvironment();
};
