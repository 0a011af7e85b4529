#pragma once

#include "app/TestSlowdown.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// The one seam for the end-to-end tests and the benchmarks, attached by the
// application only when one of its variables is set (never for users):
// - FLASHMERE_REPORT_FIRST_PAINT: the end of the main window's first paint
//   (the panel included) prints "first-paint <steady-clock nanoseconds>" on
//   standard output, for start-up timing and for tests that wait for a window
//   that has painted;
// - FLASHMERE_TEST_SLOW_START: the slow start of TestSlowdown.
// It watches the window as a transparent top child that takes no clicks, no
// focus and no part in accessibility; the window's own drawing knows nothing of it.
class StartUpProbe final : public juce::Component
{
public:
    // Null when neither variable is set.
    static std::unique_ptr<StartUpProbe> fromEnvironment();

    StartUpProbe (bool reportFirstPaint, TestSlowdown slowdown);

    // Lays itself over the window, above everything the window holds.
    void watch (juce::Component& window);

    void paint (juce::Graphics&) override;
    void parentSizeChanged() override;

private:
    const bool reportFirstPaint;
    const TestSlowdown slowdown;
    bool painted = false;

    JUCE_DECLARE_NON_COPYABLE (StartUpProbe)
};
