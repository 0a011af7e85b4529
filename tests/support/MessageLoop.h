#pragma once

#include <juce_events/juce_events.h>

// Lets the message loop deliver what is pending.
inline void pumpMessages (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Runs the message loop until `done()` holds, at most `timeoutMs`, then lets
// what the last step posted be delivered. Returns whether `done()` held.
template <typename Condition>
bool pumpMessagesUntil (Condition done, int timeoutMs = 20000, int afterwardsMs = 30)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);
    bool held = done();
    while (! held && juce::Time::getMillisecondCounter() < deadline)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        held = done();
    }

    if (afterwardsMs > 0)
        pumpMessages (afterwardsMs);
    return held;
}
