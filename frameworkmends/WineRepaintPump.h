#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// True when this is the Windows build running under Wine rather than on Windows.
bool isRunningUnderWine();

// Under Wine the framework's Windows windows stop updating after their first
// paint: the framework flushes pending repaints on Windows only from a thread
// that waits for the display's vertical blank, and Wine's version of that wait
// (IDXGIOutput::WaitForVBlank) is a stub that never returns. This pump flushes
// every window's pending repaints itself, 60 times a second, on the message
// thread. It costs some processor time at idle, so it runs only under Wine.
class WineRepaintPump final : private juce::Timer
{
public:
    WineRepaintPump();
    ~WineRepaintPump() override;

private:
    void timerCallback() override;
};

// A running pump when isRunningUnderWine(), otherwise null.
std::unique_ptr<WineRepaintPump> startRepaintPumpIfUnderWine();
