#pragma once

#include "midi/MidiDeviceLayer.h"
#include <memory>
#include <mutex>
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
        std::vector<std::vector<juce::uint8>> sent;
        int drains = 0;
        int sendsWhenDrained = -1;           // how many messages had been sent at the last drain
        MessageCallback inputCallback;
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
        ~Output() override { record->closedOutputs.push_back (position); }

        bool sendMessage (const juce::uint8* data, int numBytes) override
        {
            const std::lock_guard<std::mutex> lock (record->mutex);
            if (record->failSendsAfter >= 0 && static_cast<int> (record->sent.size()) >= record->failSendsAfter)
                return failWith (Failure::gone);
            record->sent.emplace_back (data, data + numBytes);
            return succeed();
        }

        bool drain() override
        {
            const std::lock_guard<std::mutex> lock (record->mutex);
            ++record->drains;
            record->sendsWhenDrained = static_cast<int> (record->sent.size());
            return record->failSendsAfter < 0 ? succeed() : failWith (Failure::gone);
        }

        std::shared_ptr<Record> record;
        int position;
    };

    struct Input : public MidiInputPort
    {
        void start() override {}
        void stop() override {}
    };

    juce::StringArray getOutputNames() override { return record->outputNames; }
    juce::StringArray getInputNames() override  { return record->inputNames; }

    std::unique_ptr<MidiOutputPort> openOutput (int position) override
    {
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

// Lets the message loop deliver what is pending.
inline void pumpMessages (int milliseconds = 30)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
