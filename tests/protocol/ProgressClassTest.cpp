#include "protocol/ProgressClass.h"
#include "protocol/QuelmarTime.h"
#include "support/FakeMidiDevices.h"
#include <gtest/gtest.h>

namespace
{
// Records each notification with the thread it ran on and what it told.
struct RecordingListener : public juce::ChangeListener
{
    struct Call
    {
        juce::Thread::ThreadID thread;
        double progress;
        juce::String status;
    };

    explicit RecordingListener (ProgressClass& p) : progress (p) { progress.addChangeListener (this); }
    ~RecordingListener() override { progress.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        EXPECT_EQ (source, &progress);
        calls.push_back ({ juce::Thread::getCurrentThreadId(),
                           progress.getProgress(),
                           progress.getStatusText() });
    }

    ProgressClass& progress;
    std::vector<Call> calls;
};

TEST (ProgressClass, RoundsDownToWholeHundredths)
{
    // A hundredth shows only once that share is out, and 1.0 only at the end:
    // 392 and 393 of the built-in image's 394 messages are 99 %. Shares that are
    // whole hundredths stay whole, whatever the doubles make of them (0.29 * 100
    // is 28.999...).
    const std::pair<double, double> cases[] = {
        { 0.125, 0.12 }, { 0.375, 0.37 }, { 0.994, 0.99 }, { 0.995, 0.99 }, { 0.0049, 0.0 }, { 1.0, 1.0 },
        { 234217.0 / 234826.0, 0.99 }, { 234817.0 / 234826.0, 0.99 }, { 0.29, 0.29 }, { 0.57, 0.57 },
        { 29.0 / 100.0, 0.29 }, { -0.5, 0.0 }, { 1.5, 1.0 },
    };

    for (auto [given, stored] : cases)
    {
        ProgressClass progress;
        progress.setProgress (given);
        EXPECT_EQ (progress.getProgress(), stored) << given;
    }
}

// Sweeps the progress from 0 to 1 in thousandths, then sets a status, on a
// thread of its own.
struct Sweep : public juce::Thread
{
    explicit Sweep (ProgressClass& p, juce::String finalStatus = {}) : Thread ("sweep"), progress (p), status (finalStatus) {}

    void run() override
    {
        for (int step = 0; step <= 1000; ++step)
            progress.setProgress (step / 1000.0);
        progress.setStatusText (status);
    }

    ProgressClass& progress;
    juce::String status;
};

TEST (ProgressClass, OnTheMessageThreadAChangedHundredthIsToldAtOnce)
{
    ProgressClass progress;
    RecordingListener listener (progress);

    progress.setProgress (0.0);   // already stored
    EXPECT_TRUE (listener.calls.empty());

    progress.setProgress (0.011);
    progress.setProgress (0.012);  // same hundredth
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].progress, 0.01);
    pumpMessages();
    EXPECT_EQ (listener.calls.size(), 1u);
}

TEST (ProgressClass, AWorkerNeverWaitsAndEveryHundredthIsToldInOrderOnTheMessageThread)
{
    ProgressClass progress;
    RecordingListener listener (progress);

    // The message thread dispatches nothing while the worker runs: the worker
    // must get through without it.
    Sweep sweep (progress, "Update completed");
    sweep.startThread();
    ASSERT_TRUE (sweep.waitForThreadToExit (5000));
    EXPECT_TRUE (listener.calls.empty());
    EXPECT_EQ (progress.getProgress(), 1.0);

    pumpMessages();

    // One call per hundredth, each seeing its own value, then the status after
    // the last of them: the completion is never told before 1.0.
    ASSERT_EQ (listener.calls.size(), 101u);
    for (size_t i = 0; i < 100; ++i)
    {
        EXPECT_EQ (listener.calls[i].progress, juce::roundToInt (static_cast<double> (i + 1)) / 100.0) << i;
        EXPECT_EQ (listener.calls[i].status, "") << i;
    }
    EXPECT_EQ (listener.calls[100].progress, 1.0);
    EXPECT_EQ (listener.calls[100].status, "Update completed");

    for (const auto& call : listener.calls)
        EXPECT_EQ (call.thread, juce::MessageManager::getInstance()->getCurrentMessageThread());
}

TEST (ProgressClass, AResetOnTheMessageThreadIsNotOvertakenByOlderValues)
{
    ProgressClass progress;
    RecordingListener listener (progress);

    Sweep sweep (progress);
    sweep.startThread();
    ASSERT_TRUE (sweep.waitForThreadToExit (5000));

    // Values from the worker are still on their way when a new transfer resets.
    progress.setProgress (0.0);
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].progress, 0.0);

    pumpMessages();
    EXPECT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (progress.getProgress(), 0.0);
}

TEST (ProgressClass, StatusChangesAreToldLaterOnTheMessageThread)
{
    ProgressClass progress;
    RecordingListener listener (progress);

    progress.setStatusText ("");
    progress.setStatusText ("Uploading firmware");
    EXPECT_TRUE (listener.calls.empty());   // not yet
    pumpMessages();
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_EQ (listener.calls[0].thread, juce::MessageManager::getInstance()->getCurrentMessageThread());

    progress.setStatusText ("Uploading firmware");
    pumpMessages();
    EXPECT_EQ (listener.calls.size(), 1u);

    progress.setStatusText ("uploading firmware");
    pumpMessages();
    EXPECT_EQ (listener.calls.size(), 2u);
    EXPECT_EQ (progress.getStatusText(), "uploading firmware");
}

TEST (QuelmarTime, MeasuresAcrossTheCounterWrapAndWaitsAtLeastTheTimeAsked)
{
    EXPECT_EQ (QuelmarTime::elapsed (100, 40), 60u);
    EXPECT_EQ (QuelmarTime::elapsed (5, 0xffffffffu - 4u), 10u);
    EXPECT_GE (QuelmarTime::waitFor (25), 25u);
}
}
