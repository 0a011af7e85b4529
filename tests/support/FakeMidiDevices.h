#pragma once

#include "midi/MidiDeviceLayer.h"
#include "support/MessageLoop.h"
#include <memory>
#include <mutex>
#include <chrono>
#include <thread>
#include <atomic>
#include <condition_variable>
#include <vector>

// A device layer that records what the program does with it. Its state lives
// in a shared Record, so a test keeps looking after the layer has been handed over.
struct FakeMidiDevices : public MidiDeviceLayer
{
    struct Record
    {
        juce::StringArray outputNames, inputNames;
        std::vector<int> busyPositions;
        std::vector<int> openedOutputs, closedOutputs, openedInputs;
        int failSendsAfter = -1;             // -1: every send succeeds
        MidiOutputPort::Failure failsWith = MidiOutputPort::Failure::gone;
        int blockSendsAfter = -1;            // later sends wait until the port is stopped; -1: never
        std::atomic<int> blockedSends { 0 }; // sends waiting now
        bool system = false;                 // the layer stands for the system's devices
        std::atomic<bool> holdDrains { false };  // drains wait while this is set
        std::atomic<bool> draining { false };    // a drain is waiting on holdDrains
        std::vector<std::vector<juce::uint8>> sent;
        int drains = 0;
        int sendsWhenDrained = -1;           // how many messages had been sent at the last drain
        MessageCallback inputCallback;
        std::function<void()> outputsChanged;   // while watched: tells the watcher the list changed
        std::mutex mutex;

        int sentCount()
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return static_cast<int> (sent.size());
        }
    };

    std::shared_ptr<Record> record = std::make_shared<Record>();

    explicit FakeMidiDevices (juce::StringArray outputs = {}, juce::StringArray inputs = {})
    {
        record->outputNames = outputs;
        record->inputNames = inputs;
    }

    struct Output : public MidiOutputPort
    {
        Output (std::shared_ptr<Record> r, int p) : record (std::move (r)), position (p) {}
        ~Output() override
        {
            // A port that failed is closed on the thread that sent.
            const std::lock_guard<std::mutex> lock (record->mutex);
            record->closedOutputs.push_back (position);
        }

        bool sendMessage (const juce::uint8* data, int numBytes) override
        {
            std::unique_lock<std::mutex> lock (record->mutex);
            if (record->blockSendsAfter >= 0 && static_cast<int> (record->sent.size()) >= record->blockSendsAfter)
            {
                ++record->blockedSends;
                stopped.wait (lock, [this] { return stopWasRequested(); });
                --record->blockedSends;
            }
            if (stopWasRequested())
                return failWith (Failure::stopped);
            if (record->failSendsAfter >= 0 && static_cast<int> (record->sent.size()) >= record->failSendsAfter)
                return failWith (record->failsWith);
            record->sent.emplace_back (data, data + numBytes);
            return succeed();
        }

        bool drain() override
        {
            if (record->holdDrains)
            {
                record->draining = true;
                while (record->holdDrains && ! stopWasRequested())
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                record->draining = false;
            }

            const std::lock_guard<std::mutex> lock (record->mutex);
            ++record->drains;
            record->sendsWhenDrained = static_cast<int> (record->sent.size());
            if (stopWasRequested())
                return failWith (Failure::stopped);
            return record->failSendsAfter < 0 ? succeed() : failWith (record->failsWith);
        }

        void stop() override
        {
            {
                const std::lock_guard<std::mutex> lock (record->mutex);
                MidiOutputPort::stop();
            }
            stopped.notify_all();
        }

        std::condition_variable stopped;

        std::shared_ptr<Record> record;
        int position;
    };

    struct Input : public MidiInputPort
    {
        void start() override {}
        void stop() override {}
    };

    // A device's identity is its name; a test changes the list by changing outputNames.
    std::vector<OutputDevice> listOutputs() override
    {
        std::vector<OutputDevice> outputs;
        for (const auto& name : record->outputNames)
            outputs.push_back ({ name, "fake:" + name, "fake:" + name });
        return outputs;
    }

    // A test that changes outputNames calls record->outputsChanged, as the
    // system's notice would come.
    std::unique_ptr<OutputChangeWatch> watchOutputs (std::function<void()> outputsMayHaveChanged) override
    {
        auto subscribe = [r = record] (std::function<void()> notice) -> std::function<void()>
        {
            r->outputsChanged = std::move (notice);
            return [r] { r->outputsChanged = nullptr; };
        };
        return OutputChangeWatch::start (subscribe, std::move (outputsMayHaveChanged), 0);
    }

    juce::StringArray getInputNames() override  { return record->inputNames; }
    bool isSystem() const override { return record->system; }

    // Records the position the device has in the list now.
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identity) override
    {
        const int position = record->outputNames.indexOf (identity.fromFirstOccurrenceOf ("fake:", false, false));
        if (position < 0)
            return {};

        record->openedOutputs.push_back (position);
        for (int busy : record->busyPositions)
            if (busy == position)
                return {};
        return std::make_unique<Output> (record, position);
    }

    std::unique_ptr<MidiInputPort> openInput (int position, MessageCallback callback) override
    {
        record->openedInputs.push_back (position);
        record->inputCallback = std::move (callback);
        return std::make_unique<Input>();
    }
};

// Counts change messages and remembers who sent the last one.
struct ChangeCounter : public juce::ChangeListener
{
    int count = 0;
    juce::ChangeBroadcaster* lastSource = nullptr;

    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        ++count;
        lastSource = source;
    }
};


