/*
 * Detects Wine by an export in ntdll and, only there, runs a timer that flushes each window's
 * pending repaints on the message thread.
 */
#include "frameworkmends/WineRepaintPump.h"

bool isRunningUnderWine()
{
   #if JUCE_WINDOWS
    // Wine's ntdll exports its version; Windows' does not.
    juce::DynamicLibrary ntdll;
    return ntdll.open ("ntdll.dll") && ntdll.getFunction ("wine_get_version") != nullptr;
   #else
    return false;
   #endif
}

WineRepaintPump::WineRepaintPump()  { startTimerHz (60); }
WineRepaintPump::~WineRepaintPump() { stopTimer(); }

void WineRepaintPump::timerCallback()
{
    for (int i = juce::ComponentPeer::getNumPeers(); --i >= 0;)
        if (auto* peer = juce::ComponentPeer::getPeer (i))
            peer->performAnyPendingRepaintsNow();
}

std::unique_ptr<WineRepaintPump> startRepaintPumpIfUnderWine()
{
    // Null off Wine, so the caller can hold the result either way.
    return isRunningUnderWine() ? std::make_unique<WineRepaintPump>() : nullptr;
}
