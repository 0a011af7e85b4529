#pragma once

#include "midi/SysexOutput.h"
#include "protocol/ProgressClass.h"
#include <atomic>
#include <mutex>
#include <condition_variable>
#include <vector>

// A device output that records every message and what the reporter said
// while it was being sent; it can be slowed down and made to fail.
struct FakeOutput : public SysexOutput
{
    struct Send
    {
        std::vector<juce::uint8> bytes;
        double progressBefore;
        juce::String statusBefore;
    };

    ProgressClass* reporter = nullptr;
    int millisecondsPerMessage = 0;
    int failFromMessage = -1;        // this and every later send fails; -1: never
    bool drainFails = false;
    MidiOutputPort::Failure failure = MidiOutputPort::Failure::gone;   // what a failed send or drain reports
    int blockFromMessage = -1;       // this and every later send waits until stopOutput(); -1: never
    bool systemDevice = false;
    std::atomic<bool> stopped { false };
    std::atomic<bool> blocked { false };
    std::atomic<int> drains { 0 };
    std::atomic<int> sendsAtDrain { -1 };

    std::vector<Send> sends;
    mutable std::mutex mutex;
    std::condition_variable wake;

    int sendCount() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return static_cast<int> (sends.size());
    }

    MidiOutputPort::Failure outputFailure() const override { return stopped ? MidiOutputPort::Failure::stopped : failure; }
    bool outputIsSystemDevice() override { return systemDevice; }

    void stopOutput() override
    {
        {
            const std::lock_guard<std::mutex> lock (mutex);
            stopped = true;
        }
        wake.notify_all();
    }

    int sendSysex (const juce::uint8* data, int numBytes) override
    {
        {
            std::unique_lock<std::mutex> lock (mutex);
            if (blockFromMessage >= 0 && static_cast<int> (sends.size()) >= blockFromMessage)
            {
                blocked = true;
                wake.wait (lock, [this] { return stopped.load(); });
            }
            if (stopped)
                return -1;
            if (failFromMessage >= 0 && static_cast<int> (sends.size()) >= failFromMessage)
                return -1;
            sends.push_back ({ std::vector<juce::uint8> (data, data + numBytes),
                               reporter != nullptr ? reporter->getProgress() : 0.0,
                               reporter != nullptr ? reporter->getStatusText() : juce::String() });
        }
        if (millisecondsPerMessage > 0)
            juce::Thread::sleep (millisecondsPerMessage);
        return 0;
    }

    bool drainOutput() override
    {
        sendsAtDrain = sendCount();
        ++drains;
        return ! drainFails;
    }
};
