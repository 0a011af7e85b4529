/*
 * Builds the test-only probe from two environment variables and, once laid over a window, acts on
 * that window's first paint. On that paint it may sleep, print a steady-clock timestamp on
 * standard output, and schedule a later stall of the message thread.
 */
#include "app/StartUpProbe.h"
#include <chrono>
#include <cstdio>

std::unique_ptr<StartUpProbe> StartUpProbe::fromEnvironment()
{
    // Any non-empty value turns the report on.
    const auto report = juce::SystemStats::getEnvironmentVariable ("FLASHMERE_REPORT_FIRST_PAINT", {}).isNotEmpty();
    const auto& slowdown = TestSlowdown::fromEnvironment();
    const auto slowed = slowdown.firstPaintMs > 0 || slowdown.stallMs > 0;

    if (! report && ! slowed)
        return nullptr;

    return std::make_unique<StartUpProbe> (report, slowdown);
}

StartUpProbe::StartUpProbe (bool shouldReportFirstPaint, TestSlowdown slowStart)
    : reportFirstPaint (shouldReportFirstPaint), slowdown (slowStart)
{
    setInterceptsMouseClicks (false, false);
    setWantsKeyboardFocus (false);
    setAccessible (false);
    setOpaque (false);
}

void StartUpProbe::watch (juce::Component& window)
{
    window.addAndMakeVisible (this);
    toFront (false);
    setAlwaysOnTop (true);
    // Called by hand so the probe covers the window at once, not only after its next resize.
    parentSizeChanged();
}

void StartUpProbe::parentSizeChanged()
{
    if (auto* parent = getParentComponent())
        setBounds (parent->getLocalBounds());
}

void StartUpProbe::paint (juce::Graphics&)
{
    // Painted last of the window's children: the first call ends the window's first paint.
    if (std::exchange (painted, true))
        return;

    // Sleeping inside paint, on the message thread, holds back the end of that paint.
    if (slowdown.firstPaintMs > 0)
        juce::Thread::sleep (slowdown.firstPaintMs);

    if (reportFirstPaint)
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        // Flushed at once so that a process reading the pipe sees the line without waiting.
        std::printf ("first-paint %lld\n", static_cast<long long> (std::chrono::duration_cast<std::chrono::nanoseconds> (now).count()));
        std::fflush (stdout);
    }

    if (slowdown.stallMs > 0)
        juce::Timer::callAfterDelay (slowdown.stallAfterMs, [ms = slowdown.stallMs] { juce::Thread::sleep (ms); });
}
