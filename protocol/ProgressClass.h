#pragma once

#include "protocol/WorkerMessageLock.h"
#include <juce_events/juce_events.h>
#include <atomic>

// How far a transfer has come (0.0 to 1.0, in whole hundredths) and a short
// status text, with change notifications to its listeners. The listeners are
// handed this broadcaster, so they tell their sources apart by comparing it.
//
// Progress changes are told at once, on the calling thread, under the
// message-thread lock; status changes later, on the message thread.
class ProgressClass : public juce::ChangeBroadcaster
{
public:
    ProgressClass() = default;
    ~ProgressClass() override = default;

    // Rounds to the nearest hundredth (halves to even) and tells the listeners
    // when that changed the stored value. Returns false only when the calling
    // thread was asked to exit before the listeners could be told.
    bool setProgress (double newProgress);
    double getProgress() const noexcept { return progress.load(); }

    // Stores the text and tells the listeners when it differs from the stored one.
    void setStatusText (juce::String newText);
    juce::String getStatusText() const;

protected:
    // The message-thread lock for the thread that reports progress.
    WorkerMessageLock& messageThreadLock() noexcept { return notificationLock; }

private:
    WorkerMessageLock notificationLock;
    std::atomic<double> progress { 0.0 };
    juce::String statusText;
    juce::CriticalSection statusLock;

    JUCE_DECLARE_NON_COPYABLE (ProgressClass)
};
