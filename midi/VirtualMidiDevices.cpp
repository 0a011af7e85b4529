#include "midi/VirtualMidiDevices.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>

#if JUCE_LINUX
 #include <sys/prctl.h>
#endif

namespace
{
bool readWholeNumber (const juce::String& text, int& result)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
        return false;
    result = text.getIntValue();
    return true;
}

bool readRate (const juce::String& text, double& result)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
        return false;
    result = text.getDoubleValue();
    return true;
}

// What every port of one virtual device shares: its pace, its capture file
// and how many messages it has taken.
class VirtualDevice
{
public:
    VirtualDevice (VirtualDeviceDescription d, const ProblemReporter& report) : description (std::move (d))
    {
        if (description.capturePath.isNotEmpty())
        {
            capture = std::fopen (description.capturePath.toRawUTF8(), "wb");
            if (capture == nullptr)
                report ("virtual MIDI device \"" + description.name + "\": cannot write " + description.capturePath);
        }

        if (description.logPath.isNotEmpty())
        {
            log = std::fopen (description.logPath.toRawUTF8(), "w");
            if (log == nullptr)
                report ("virtual MIDI device \"" + description.name + "\": cannot write " + description.logPath);
        }
    }

    ~VirtualDevice()
    {
        if (capture != nullptr)
            std::fclose (capture);
        if (log != nullptr)
            std::fclose (log);
    }

    const VirtualDeviceDescription& getDescription() const { return description; }

    bool isGone() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return gone;
    }

    enum class Taken { yes, gone, stopped };

    // Takes one message; `stopRequested` is asked while the send waits.
    Taken take (const juce::uint8* data, int numBytes, const std::function<bool()>& stopRequested)
    {
        std::unique_lock<std::mutex> lock (mutex);

        if (gone)
            return Taken::gone;

        const auto askedAt = Clock::now();
        auto takenAt = askedAt;
        auto returnAt = askedAt;

        if (isBuffered())
        {
            // Nothing is in flight while bytes go in: each piece waits for the
            // buffer to empty and then goes in whole.
            for (int offset = 0; offset < numBytes;)
            {
                if (! waitUntil (lock, busyUntil, stopRequested))
                    return Taken::stopped;

                const auto now = Clock::now();
                const int piece = std::min (description.bufferBytes, numBytes - offset);
                if (offset == 0)
                    takenAt = now;
                busyUntil = now + wireTime (piece);
                offset += piece;
            }
        }
        else if (description.bytesPerSecond > 0)
        {
            // Held until its last byte is through; keeping the schedule here
            // rather than sleeping per message adds no drift.
            busyUntil = std::max (askedAt, busyUntil) + wireTime (numBytes);
            returnAt = busyUntil;
        }

        const auto throughAt = std::max (busyUntil, takenAt);

        if (capture != nullptr)
        {
            std::fwrite (data, 1, static_cast<size_t> (numBytes), capture);
            std::fflush (capture);
        }

        ++messagesTaken;
        if (description.unplugAfter >= 0 && messagesTaken >= description.unplugAfter)
            gone = true;

        lock.unlock();
        std::this_thread::sleep_until (returnAt);

        if (log != nullptr)
        {
            const auto returnedAt = Clock::now();
            const auto sinceEpoch = [] (Clock::time_point t)
            { return static_cast<long long> (std::chrono::duration_cast<std::chrono::nanoseconds> (t.time_since_epoch()).count()); };

            lock.lock();
            std::fprintf (log, "%lld %lld %lld %d %lld\n", sinceEpoch (takenAt), sinceEpoch (throughAt), sinceEpoch (returnedAt),
                          numBytes, sinceEpoch (askedAt));
            std::fflush (log);
        }

        return Taken::yes;
    }

    // Waits until every byte taken is through; false when stopped first.
    bool waitUntilEmpty (const std::function<bool()>& stopRequested)
    {
        std::unique_lock<std::mutex> lock (mutex);
        return waitUntil (lock, busyUntil, stopRequested);
    }

private:
    using Clock = std::chrono::steady_clock;

    bool isBuffered() const { return description.bufferBytes > 0 && description.bytesPerSecond > 0; }

    Clock::duration wireTime (int numBytes) const
    {
        return std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (numBytes / description.bytesPerSecond));
    }

    // Sleeps until `when` (re-read after each wake, as another port may have
    // added to it), looking at the stop request at least every 50 ms.
    static bool waitUntil (std::unique_lock<std::mutex>& lock, const Clock::time_point& when,
                           const std::function<bool()>& stopRequested)
    {
        const PromptWakeUp promptly;

        for (;;)
        {
            if (stopRequested())
                return false;

            const auto now = Clock::now();
            if (now >= when)
                return true;

            const auto wakeAt = std::min (when, now + std::chrono::milliseconds (50));
            lock.unlock();
            std::this_thread::sleep_until (wakeAt);
            lock.lock();
        }
    }

    // A real port wakes its sender from the device's interrupt when the buffer
    // has emptied; this one wakes from a timer, which the system may let run
    // late by the thread's timer slack (50 us by default) to save wake-ups.
    // For the length of the wait the slack is cut, so the stand-in wakes as a
    // port would.
    struct PromptWakeUp
    {
       #if JUCE_LINUX
        PromptWakeUp() : saved (prctl (PR_GET_TIMERSLACK, 0, 0, 0, 0)) { prctl (PR_SET_TIMERSLACK, 1, 0, 0, 0); }
        ~PromptWakeUp() { if (saved > 0) prctl (PR_SET_TIMERSLACK, saved, 0, 0, 0); }
        const int saved;
       #endif
    };

    const VirtualDeviceDescription description;
    mutable std::mutex mutex;
    std::FILE* capture = nullptr;
    std::FILE* log = nullptr;
    Clock::time_point busyUntil {};
    int messagesTaken = 0;
    bool gone = false;
};

class VirtualOutputPort : public MidiOutputPort
{
public:
    explicit VirtualOutputPort (std::shared_ptr<VirtualDevice> d) : device (std::move (d)) {}

    bool sendMessage (const juce::uint8* data, int numBytes) override
    {
        switch (device->take (data, numBytes, stopRequested))
        {
            case VirtualDevice::Taken::yes:     return succeed();
            case VirtualDevice::Taken::stopped: return failWith (Failure::stopped);
            case VirtualDevice::Taken::gone:    break;
        }
        return failWith (Failure::gone);
    }

    bool drain() override
    {
        return device->waitUntilEmpty (stopRequested) ? succeed() : failWith (Failure::stopped);
    }

private:
    std::shared_ptr<VirtualDevice> device;
    const std::function<bool()> stopRequested = [this] { return stopWasRequested(); };
};

class VirtualMidiDevices : public MidiDeviceLayer
{
public:
    VirtualMidiDevices (const std::vector<VirtualDeviceDescription>& descriptions, const ProblemReporter& report)
    {
        for (const auto& d : descriptions)
            all.push_back (std::make_shared<VirtualDevice> (d, report));
    }

    juce::StringArray getOutputNames() override
    {
        juce::StringArray names;
        for (const auto& d : present())
            names.add (d->getDescription().name);
        return names;
    }

    juce::StringArray getInputNames() override { return {}; }

    std::unique_ptr<MidiOutputPort> openOutput (int position) override
    {
        const auto devices = present();
        if (! juce::isPositiveAndBelow (position, static_cast<int> (devices.size()))
            || devices[static_cast<size_t> (position)]->getDescription().busy)
            return {};

        return std::make_unique<VirtualOutputPort> (devices[static_cast<size_t> (position)]);
    }

    std::unique_ptr<MidiInputPort> openInput (int, MessageCallback) override { return {}; }

private:
    std::vector<std::shared_ptr<VirtualDevice>> present() const
    {
        std::vector<std::shared_ptr<VirtualDevice>> result;
        for (const auto& d : all)
            if (! d->isGone())
                result.push_back (d);
        return result;
    }

    std::vector<std::shared_ptr<VirtualDevice>> all;
};
}

//==============================================================================
std::vector<VirtualDeviceDescription> parseVirtualDevices (const juce::String& text, const ProblemReporter& report)
{
    std::vector<VirtualDeviceDescription> result;

    for (const auto& entry : juce::StringArray::fromTokens (text, ";", {}))
    {
        auto parts = juce::StringArray::fromTokens (entry, ",", {});
        parts.trim();

        if (parts.isEmpty() || (parts.size() == 1 && parts[0].isEmpty()))
            continue;

        VirtualDeviceDescription device;
        device.name = parts[0];

        if (device.name.isEmpty())
        {
            report ("virtual MIDI device without a name ignored: \"" + entry.trim() + "\"");
            continue;
        }

        for (int i = 1; i < parts.size(); ++i)
        {
            const auto& option = parts[i];
            const auto key = option.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto value = option.fromFirstOccurrenceOf ("=", false, false).trim();
            const bool hasValue = option.containsChar ('=');

            bool understood = false;
            if (key == "rate" && hasValue)
                understood = readRate (value, device.bytesPerSecond);
            else if (key == "capture" && hasValue)
                understood = (device.capturePath = value).isNotEmpty();
            else if (key == "buffer" && hasValue)
                understood = readWholeNumber (value, device.bufferBytes);
            else if (key == "log" && hasValue)
                understood = (device.logPath = value).isNotEmpty();
            else if (key == "unplug-after" && hasValue)
                understood = readWholeNumber (value, device.unplugAfter);
            else if (key == "busy" && ! hasValue)
                understood = device.busy = true;

            if (! understood)
                report ("virtual MIDI device \"" + device.name + "\": option \"" + option + "\" not understood, ignored");
        }

        result.push_back (device);
    }

    return result;
}

std::unique_ptr<MidiDeviceLayer> createVirtualMidiDevices (const juce::String& text, const ProblemReporter& report)
{
    return std::make_unique<VirtualMidiDevices> (parseVirtualDevices (text, report), report);
}

std::unique_ptr<MidiDeviceLayer> createMidiDevicesForThisRun()
{
    const auto description = juce::SystemStats::getEnvironmentVariable (virtualMidiVariable, {});

    if (description.isEmpty())
        return createSystemMidiDevices();

    return createVirtualMidiDevices (description, [] (const juce::String& problem)
                                     { std::cerr << "Flashmere: " << problem << std::endl; });
}
