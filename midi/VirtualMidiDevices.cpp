#include "midi/VirtualMidiDevices.h"
#include "midi/SystemMidiDevices.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <iostream>
#include <mutex>
#include <atomic>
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

bool readDecimal (const juce::String& text, double& result)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
        return false;
    result = text.getDoubleValue();
    return true;
}

using Clock = std::chrono::steady_clock;

// What every port of one virtual device shares: its pace, its buffer, its
// capture file, how many messages it has taken and whether it is in the list.
class VirtualDevice final
{
public:
    VirtualDevice (VirtualDeviceDescription d, const ProblemReporter& report) : description (std::move (d))
    {
        // Plugged in later: not listed until then, and listed after the others.
        if (description.plugAfterSeconds >= 0)
        {
            gone = true;
            backAt = Clock::now() + seconds (description.plugAfterSeconds);
        }

        if (description.unplugAtSeconds >= 0)
            unplugAt = Clock::now() + seconds (description.unplugAtSeconds);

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

    // Whether the device is in the list now, and since when: a device back
    // from an unplug stands after the ones that never went.
    bool isPresent (Clock::time_point& listedSince)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        comeBackIfDue();
        listedSince = presentSince;
        return ! gone;
    }

    // A port works only with the device as it was when the port was opened.
    int currentGeneration()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return generation;
    }

    // With a buffer, a send returns once its bytes are in the buffer; without
    // one it is held until its last byte is through.
    bool isBuffered() const { return description.bufferBytes > 0 && description.bytesPerSecond > 0; }

    // When every byte taken so far is through.
    Clock::time_point emptyAt()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return busyUntil;
    }

    using Waiter = std::function<bool (Clock::time_point)>;  // false when a stop came first

    enum class Taken { yes, gone, stalled, stopped };

    // Takes a whole message or nothing. askedAt: when the send reached the
    // device; takenAt: when its first byte went in; doneAt: when its last byte
    // is through. With a buffer nothing is in flight while bytes go in: each
    // piece of at most the buffer's size waits (through `waitUntil`) for the
    // buffer to empty and then goes in whole.
    Taken take (int portGeneration, const juce::uint8* data, int numBytes, const Waiter& waitUntil,
                Clock::time_point& askedAt, Clock::time_point& takenAt, Clock::time_point& doneAt)
    {
        std::unique_lock<std::mutex> lock (mutex);
        askedAt = takenAt = doneAt = Clock::now();
        comeBackIfDue();

        if (gone || portGeneration != generation)
            return Taken::gone;

        if (description.stallAfter >= 0 && messagesTaken >= description.stallAfter)
            return Taken::stalled;

        if (isBuffered())
        {
            for (int offset = 0; offset < numBytes;)
            {
                const auto until = busyUntil;
                if (Clock::now() < until)
                {
                    lock.unlock();
                    const bool waited = waitUntil (until);
                    lock.lock();
                    if (! waited)
                        return Taken::stopped;
                    continue;   // another port may have added to the buffer meanwhile
                }

                const auto now = Clock::now();
                const int piece = std::min (description.bufferBytes, numBytes - offset);
                if (offset == 0)
                    takenAt = now;
                busyUntil = now + wireTime (piece);
                offset += piece;
            }
            doneAt = busyUntil;
        }
        else if (description.bytesPerSecond > 0)
        {
            // The device is busy until its previous bytes are through; keeping
            // the schedule here rather than sleeping per message adds no drift.
            doneAt = std::max (takenAt, busyUntil) + wireTime (numBytes);
            busyUntil = doneAt;
        }

        if (capture != nullptr)
        {
            std::fwrite (data, 1, static_cast<size_t> (numBytes), capture);
            std::fflush (capture);
        }

        ++messagesTaken;
        if (description.unplugAfter >= 0 && messagesTaken >= description.unplugAfter && ! unpluggedOnce)
        {
            gone = true;
            unpluggedOnce = true;
            if (description.replugAfterSeconds >= 0)
                backAt = Clock::now() + seconds (description.replugAfterSeconds);
        }

        return Taken::yes;
    }

    void logSend (Clock::time_point askedAt, Clock::time_point takenAt, Clock::time_point doneAt, int numBytes)
    {
        if (log == nullptr)
            return;

        const auto returnedAt = Clock::now();
        const auto sinceEpoch = [] (Clock::time_point t)
        { return static_cast<long long> (std::chrono::duration_cast<std::chrono::nanoseconds> (t.time_since_epoch()).count()); };

        const std::lock_guard<std::mutex> lock (mutex);
        std::fprintf (log, "%lld %lld %lld %d %lld\n", sinceEpoch (takenAt), sinceEpoch (doneAt), sinceEpoch (returnedAt),
                      numBytes, sinceEpoch (askedAt));
        std::fflush (log);
    }

private:
    Clock::duration wireTime (int numBytes) const
    {
        return std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (numBytes / description.bytesPerSecond));
    }

    static Clock::duration seconds (double s)
    {
        return std::chrono::duration_cast<Clock::duration> (std::chrono::duration<double> (s));
    }

    // Called with the mutex held.
    void comeBackIfDue()
    {
        if (! gone && unplugAt != Clock::time_point() && Clock::now() >= unplugAt)
        {
            gone = true;
            unplugAt = {};
        }

        if (! gone || backAt == Clock::time_point() || Clock::now() < backAt)
            return;

        gone = false;
        ++generation;
        messagesTaken = 0;
        presentSince = backAt;
    }

    const VirtualDeviceDescription description;
    std::mutex mutex;
    std::FILE* capture = nullptr;
    std::FILE* log = nullptr;
    Clock::time_point busyUntil {};
    Clock::time_point backAt {};        // when a device that is gone is listed again; the epoch: never
    Clock::time_point unplugAt {};      // when a listed device goes, whatever it is doing; the epoch: never
    Clock::time_point presentSince {};   // the epoch: listed from the start
    int messagesTaken = 0;
    int generation = 0;
    bool gone = false;
    bool unpluggedOnce = false;
};

class VirtualOutputPort final : public MidiOutputPort
{
public:
    explicit VirtualOutputPort (std::shared_ptr<VirtualDevice> d)
        : device (std::move (d)), generation (device->currentGeneration()) {}

    bool sendMessage (const juce::uint8* data, int numBytes) override
    {
        if (stopWasRequested())
            return failWith (Failure::stopped);

        Clock::time_point askedAt, takenAt, doneAt;

        switch (device->take (generation, data, numBytes, waiter, askedAt, takenAt, doneAt))
        {
            case VirtualDevice::Taken::gone:
                return failWith (Failure::gone);

            case VirtualDevice::Taken::stopped:
                return failWith (Failure::stopped);

            case VirtualDevice::Taken::stalled:
                return waitUntil (takenAt + std::chrono::milliseconds (stallTimeoutMs)) ? failWith (Failure::stalled)
                                                                                         : failWith (Failure::stopped);

            case VirtualDevice::Taken::yes:
                break;
        }

        if (! device->isBuffered() && ! waitUntil (doneAt))
            return failWith (Failure::stopped);

        device->logSend (askedAt, takenAt, doneAt, numBytes);
        return succeed();
    }

    // Returns once the device's buffer is empty (at once without a buffer:
    // each send was held until its bytes were through).
    bool drain() override
    {
        if (stopWasRequested() || ! waitUntil (device->emptyAt()))
            return failWith (Failure::stopped);
        return succeed();
    }

    void stop() override
    {
        {
            const std::lock_guard<std::mutex> lock (waitMutex);
            MidiOutputPort::stop();
        }
        woken.notify_all();
    }

private:
    // False when a stop came first.
    bool waitUntil (Clock::time_point when)
    {
        [[maybe_unused]] const PromptWakeUp promptly;
        std::unique_lock<std::mutex> lock (waitMutex);
        return ! woken.wait_until (lock, when, [this] { return stopWasRequested(); });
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

    const std::shared_ptr<VirtualDevice> device;
    const int generation;
    std::mutex waitMutex;
    std::condition_variable woken;
    const VirtualDevice::Waiter waiter = [this] (Clock::time_point when) { return waitUntil (when); };
};

class VirtualMidiDevices final : public MidiDeviceLayer
{
public:
    VirtualMidiDevices (const std::vector<VirtualDeviceDescription>& descriptions, const ProblemReporter& report)
    {
        for (const auto& d : descriptions)
            all.push_back (std::make_shared<VirtualDevice> (d, report));
    }

    std::vector<OutputDevice> listOutputs() override
    {
        std::vector<OutputDevice> result;
        for (auto index : present())
        {
            const auto& d = all[index]->getDescription();
            result.push_back ({ d.name, identityOf (index), d.usbDevice.isNotEmpty() ? "usb:" + d.usbDevice : identityOf (index) });
        }
        return result;
    }

    juce::StringArray getInputNames() override { return {}; }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identity) override
    {
        for (auto index : present())
            if (identityOf (index) == identity)
                return all[index]->getDescription().busy ? nullptr : std::make_unique<VirtualOutputPort> (all[index]);

        return {};
    }

    bool isSystem() const override { return false; }

    std::unique_ptr<MidiInputPort> openInput (int, MessageCallback) override { return {}; }

    // The devices come and go by their own clocks and counts; a look at the
    // list every 50 ms is the notice.
    std::unique_ptr<OutputChangeWatch> watchOutputs (std::function<void()> outputsMayHaveChanged) override
    {
        auto subscribe = [this] (std::function<void()> notice) -> std::function<void()>
        {
            auto quit = std::make_shared<std::atomic<bool>> (false);
            auto looker = std::make_shared<std::thread> ([this, quit, notice]
            {
                for (auto listed = announced(); ! quit->load(); std::this_thread::sleep_for (std::chrono::milliseconds (50)))
                    if (auto now = announced(); now != listed)
                    {
                        listed = std::move (now);
                        notice();
                    }
            });
            return [quit, looker] { quit->store (true); looker->join(); };
        };

        return OutputChangeWatch::start (subscribe, std::move (outputsMayHaveChanged), 0);
    }

private:
    static juce::String identityOf (size_t index) { return "virtual:" + juce::String (static_cast<int> (index)); }

    // Indices into `all` of the devices in the list now, in list order.
    std::vector<size_t> present() const
    {
        std::vector<std::pair<Clock::time_point, size_t>> listed;
        for (size_t i = 0; i < all.size(); ++i)
        {
            Clock::time_point since;
            if (all[i]->isPresent (since))
                listed.emplace_back (since, i);
        }
        std::stable_sort (listed.begin(), listed.end());

        std::vector<size_t> result;
        for (const auto& entry : listed)
            result.push_back (entry.second);
        return result;
    }

    // The devices present now whose coming and going is announced.
    std::vector<size_t> announced() const
    {
        auto result = present();
        result.erase (std::remove_if (result.begin(), result.end(), [this] (size_t i) { return all[i]->getDescription().unannounced; }),
                      result.end());
        return result;
    }

    std::vector<std::shared_ptr<VirtualDevice>> all;
};
}

//==============================================================================
const std::vector<VirtualDeviceOption>& virtualDeviceOptions()
{
    using D = VirtualDeviceDescription;
    static const std::vector<VirtualDeviceOption> options {
        { "rate", "N", [] (const juce::String& v, D& d) { return readDecimal (v, d.bytesPerSecond); } },
        { "buffer", "N", [] (const juce::String& v, D& d) { return readWholeNumber (v, d.bufferBytes); } },
        { "capture", "PATH", [] (const juce::String& v, D& d) { return (d.capturePath = v).isNotEmpty(); } },
        { "busy", nullptr, [] (const juce::String&, D& d) { return d.busy = true; } },
        { "unplug-after", "N", [] (const juce::String& v, D& d) { return readWholeNumber (v, d.unplugAfter); } },
        { "replug-after", "S", [] (const juce::String& v, D& d) { return readDecimal (v, d.replugAfterSeconds); } },
        { "stall-after", "N", [] (const juce::String& v, D& d) { return readWholeNumber (v, d.stallAfter); } },
        { "log", "PATH", [] (const juce::String& v, D& d) { return (d.logPath = v).isNotEmpty(); } },
        { "plug-after", "S", [] (const juce::String& v, D& d) { return readDecimal (v, d.plugAfterSeconds); } },
        { "unplug-at", "S", [] (const juce::String& v, D& d) { return readDecimal (v, d.unplugAtSeconds); } },
        { "unannounced", nullptr, [] (const juce::String&, D& d) { return d.unannounced = true; } },
        { "usb", "NAME", [] (const juce::String& v, D& d) { return (d.usbDevice = v).isNotEmpty(); } },
    };
    return options;
}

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
            for (const auto& known : virtualDeviceOptions())
                if (key == known.key && hasValue == (known.value != nullptr))
                    understood = known.read (value, device);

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
