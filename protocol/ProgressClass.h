#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <deque>

// How far a transfer has come (0.0 to 1.0, in whole hundredths) and a short
// status text, with change notifications to its listeners. The listeners are
// handed this broadcaster, so they tell their sources apart by comparing it.
//
// Listeners are called on the message thread, once for every change, in the
// order the changes were made. A worker thread that makes a change never waits
// for the message thread: the change is queued and told soon after. A progress
// change made on the message thread is told at once, and changes still queued
// from before it are dropped, so a reset is never overtaken by older values.
// The whole hundredths that `progress` (0.0 to 1.0) has reached, 0 to 100:
// rounded down, with room for the error of a share worked out in doubles.
int wholePercentOf (double progress) noexcept;

class ProgressClass : public juce::ChangeBroadcaster
{
public:
    ProgressClass();
    ~ProgressClass() override;

    // Rounds down to a whole hundredth and tells the listeners when that
    // changed the stored value: a hundredth shows only once that share has
    // gone out, and 1.0 only when everything has.
    void setProgress (double newProgress);

    // The stored value. Inside a change callback, the value that callback is
    // telling, which may lag behind what a worker has stored since.
    double getProgress() const noexcept;

    // Stores the text and tells the listeners when it differs from the stored one.
    void setStatusText (juce::String newText);

    // The stored text; inside a change callback, the text that callback is telling.
    juce::String getStatusText() const;

    static constexpr int noEnd = -1;

    // Inside a change callback: the code its owner gave the end this callback
    // tells, or noEnd for a change on the way. Outside one: noEnd.
    int getToldEnd() const noexcept;

protected:
    // Stores the end's status text and tells the listeners, even when the text
    // is unchanged, with an end code of the owner's (0 and up): so whoever
    // listens learns how a run ended from the very change that tells it.
    void tellEnd (juce::String status, int endCode);

private:
    struct Report
    {
        double progress = 0.0;
        juce::String status;
        int endCode = noEnd;
    };

    class Courier : public juce::AsyncUpdater
    {
    public:
        explicit Courier (ProgressClass& p) : owner (p) {}
        ~Courier() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { owner.deliverQueuedReports(); }

    private:
        ProgressClass& owner;
    };

    void queueReport (int endCode = noEnd);   // with reportLock held
    void deliverQueuedReports();         // on the message thread
    void tell (const Report& report);    // on the message thread
    const Report* reportBeingTold() const noexcept;

    std::atomic<double> progress { 0.0 };
    juce::String statusText;                 // guarded by reportLock
    std::deque<Report> queuedReports;        // guarded by reportLock
    juce::CriticalSection reportLock;
    const Report* beingTold = nullptr;       // message thread only
    Courier courier { *this };

    JUCE_DECLARE_NON_COPYABLE (ProgressClass)
};
