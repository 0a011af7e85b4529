#include "protocol/ProgressClass.h"
#include "protocol/QuelmarTime.h"
#include "support/FakeMidiDevices.h"
#include <gtest/gtest.h>

namespace
{
// Records each notification with the thread it ran on and whether the
// message-thread lock was held.
struct RecordingListener : public juce::ChangeListener
{
    struct Call
    {
        juce::Thread::ThreadID thread;
        bool messageThreadLocked;
        double progress;
    };

    explicit RecordingListener (ProgressClass& p) : progress (p) { progress.addChangeListener (this); }
    ~RecordingListener() override { progress.removeChangeListener (this); }

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        EXPECT_EQ (source, &progress);
        calls.push_back ({ juce::Thread::getCurrentThreadId(),
                           juce::MessageManager::getInstance()->currentThreadHasLockedMessageManager(),
                           progress.getProgress() });
    }

    ProgressClass& progress;
    std::vector<Call> calls;
};

TEST (ProgressClass, RoundsToHundredthsHalvesToEven)
{
    const std::pair<double, double> cases[] = {
        { 0.125, 0.12 }, { 0.375, 0.38 }, { 0.994, 0.99 }, { 0.995, 1.0 }, { 0.0049, 0.0 }, { 1.0, 1.0 },
    };

    for (auto [given, stored] : cases)
    {
        ProgressClass progress;
        progress.setProgress (given);
        EXPECT_EQ (progress.getProgress(), stored) << given;
    }
}

TEST (ProgressClass, NotifiesOncePerChangedHundredthAtOnceOnTheCallingThread)
{
    ProgressClass progress;
    RecordingListener listener (progress);

    progress.setProgress (0.0);   // already stored
    EXPECT_TRUE (listener.calls.empty());

    progress.setProgress (0.011);
    progress.setProgress (0.012);  // same hundredth
    ASSERT_EQ (listener.calls.size(), 1u);
    EXPECT_TRUE (listener.calls[0].messageThreadLocked);

    // A whole sweep from a worker thread: one call per hundredth, each made
    // before setProgress returned, on the worker, under the message-thread lock.
    ProgressClass sweep;
    RecordingListener sweepListener (sweep);
    std::atomic<juce::Thread::ThreadID> workerId { nullptr };
    std::atomic<bool> allSeenInTime { true };

    struct Sweep : public juce::Thread
    {
        Sweep (ProgressClass& p, RecordingListener& l, std::atomic<juce::Thread::ThreadID>& id, std::atomic<bool>& ok)
            : Thread ("sweep"), progress (p), listener (l), workerId (id), allSeenInTime (ok) {}

        void run() override
        {
            workerId = getCurrentThreadId();
            for (int step = 0; step <= 1000; ++step)
            {
                const auto callsBefore = listener.calls.size();
                const auto storedBefore = progress.getProgress();
                progress.setProgress (step / 1000.0);
                const auto expectedCalls = callsBefore + (progress.getProgress() != storedBefore ? 1u : 0u);
                if (listener.calls.size() != expectedCalls)
                    allSeenInTime = false;
            }
        }

        ProgressClass& progress;
        RecordingListener& listener;
        std::atomic<juce::Thread::ThreadID>& workerId;
        std::atomic<bool>& allSeenInTime;
    } thread (sweep, sweepListener, workerId, allSeenInTime);

    thread.startThread();
    while (thread.isThreadRunning())
        pumpMessages (5);

    EXPECT_TRUE (allSeenInTime);
    ASSERT_EQ (sweepListener.calls.size(), 100u);
    for (const auto& call : sweepListener.calls)
    {
        EXPECT_EQ (call.thread, workerId.load());
        EXPECT_TRUE (call.messageThreadLocked);
    }
    EXPECT_EQ (sweepListener.calls.back().progress, 1.0);
}

TEST (ProgressClass, WorkerAskedToExitDoesNotWaitForTheMessageThread)
{
    // The message thread is busy (this test does not dispatch) while a worker
    // needs the lock to notify; asking the worker to exit frees it.
    ProgressClass progress;
    RecordingListener listener (progress);

    struct Worker : public juce::Thread
    {
        explicit Worker (ProgressClass& p) : Thread ("worker"), progress (p) {}
        void run() override { notified = progress.setProgress (0.5); }
        ProgressClass& progress;
        std::atomic<bool> notified { true };
    } worker (progress);

    // The progress is stored before the worker asks for the lock: once it
    // reads 0.5 the worker is waiting for the lock (or about to), and the
    // exit request must free it either way. No fixed pause that a slow
    // machine could outrun.
    worker.startThread();
    const auto deadline = juce::Time::getMillisecondCounter() + 10000;
    while (progress.getProgress() != 0.5 && juce::Time::getMillisecondCounter() < deadline)
        juce::Thread::sleep (1);
    ASSERT_EQ (progress.getProgress(), 0.5) << "the worker did not start";
    juce::Thread::sleep (20);   // more often than not, well inside the wait
    worker.signalThreadShouldExit();
    EXPECT_TRUE (worker.waitForThreadToExit (2000));
    EXPECT_FALSE (worker.notified);
    EXPECT_TRUE (listener.calls.empty());
    EXPECT_EQ (progress.getProgress(), 0.5);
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
