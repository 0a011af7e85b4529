/*
 * Parses a comma-separated list of key=value pairs into milliseconds and caches the parse of the
 * environment variable.
 */
#include "app/TestSlowdown.h"

TestSlowdown TestSlowdown::parse (const juce::String& text)
{
    TestSlowdown slowdown;
    for (const auto& item : juce::StringArray::fromTokens (text, ",", {}))
    {
        const auto key = item.upToFirstOccurrenceOf ("=", false, false).trim();
        // Negative numbers become 0, and so does a value getIntValue reads as 0; "stall=-5" gives
        // 0.
        const auto ms = juce::jmax (0, item.fromFirstOccurrenceOf ("=", false, false).trim().getIntValue());
        // Unknown keys are ignored, and a repeated key keeps its last value.
        if (key == "first-paint")      slowdown.firstPaintMs = ms;
        else if (key == "stall")       slowdown.stallMs = ms;
        else if (key == "stall-after") slowdown.stallAfterMs = ms;
    }
    return slowdown;
}

const TestSlowdown& TestSlowdown::fromEnvironment()
{
    // The function-local static reads the variable once, so later changes to it are not seen.
    static const TestSlowdown slowdown = parse (juce::SystemStats::getEnvironmentVariable ("FLASHMERE_TEST_SLOW_START", {}));
    return slowdown;
}
