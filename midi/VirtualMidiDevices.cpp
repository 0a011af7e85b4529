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
            logFile = std::fopen (description.logPath.toRawUTF8(), "w");
            if (logFile == nullptr)
                report ("virtual MIDI device \"" + description.name + "\": cannot write " + description.logPath);
        }
    }

    ~VirtualDevice()
    {
        if (capture != nullptr)
            std::fclose (capture);
        if (logFile != nullptr)
            std::fclose (logFile);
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

    // When the buffer has emptied into the device's driver, which then still
    // sends its last transfer (as a USB-MIDI driver does).
    Clock::time_point bufferEmptyAt()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return busyUntil - wireTime (std::min (description.bufferBytes, driverTransferBytes));
    }

    static constexpr int driverTransferBytes = 256;

    using Waiter = std::function<bool (Clock::time_point)>;  // false when a stop came first

    enum class Taken { yes, gone, stalled, stopped };

    // One message of a write, and what became of it: when its first byte went
    // in and when its last byte is through.
    struct Message
    {
        const juce::uint8* data;
        int numBytes;
        Clock::time_point askedAt, returnedAt;   // when its send reached the port; when it returned
        Clock::time_point takenAt {}, doneAt {};
    };

    // Takes the messages of one write in order, each whole, and sets `taken`
    // to how many it took before it stopped taking (the result says why).
    // With a buffer nothing is in flight while a write goes in: it waits
    // (through `waitUntil`) until the device is idle, then goes in whole, in
    // pieces of at most the buffer's size (only a message longer than the
    // buffer, which a write holds alone, needs more than one), each after the
    // buffer emptied.
    Taken take (int portGeneration, std::vector<Message>& messages, const Waiter& waitUntil, size_t& taken)
    {
        std::unique_lock<std::mutex> lock (mutex);
        taken = 0;
        const auto askedAt = Clock::now();
        for (auto& m : messages)
        {
            if (m.askedAt == Clock::time_point())
                m.askedAt = askedAt;
            m.takenAt = m.doneAt = askedAt;
        }
        comeBackIfDue();

        if (gone || portGeneration != generation)
            return Taken::gone;

        if (stallsNow())
            return Taken::stalled;

        // The messages the device takes before it stalls or goes.
        auto count = messages.size();
        if (description.stallAfter >= 0)
            count = std::min (count, static_cast<size_t> (description.stallAfter - messagesTaken));
        if (description.unplugAfter >= 0 && ! unpluggedOnce)
            count = std::min (count, static_cast<size_t> (std::max (1, description.unplugAfter - messagesTaken)));

        int numBytes = 0;
        for (size_t i = 0; i < count; ++i)
            numBytes += messages[i].numBytes;

        Clock::time_point firstByteAt = askedAt;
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
                    firstByteAt = now;
                busyUntil = now + wireTime (piece);
                offset += piece;
            }

            int through = 0;
            for (size_t i = 0; i < count; ++i)
            {
                through += messages[i].numBytes;
                messages[i].takenAt = firstByteAt;
                messages[i].doneAt = std::min (busyUntil, firstByteAt + wireTime (through));
            }
        }
        else if (description.bytesPerSecond > 0)
        {
            // The device is busy until its previous bytes are through; keeping
            // the schedule here rather than sleeping per message adds no drift.
            for (size_t i = 0; i < count; ++i)
            {
                messages[i].doneAt = std::max (askedAt, busyUntil) + wireTime (messages[i].numBytes);
                busyUntil = messages[i].doneAt;
            }
        }

        for (size_t i = 0; i < count; ++i)
        {
            if (capture != nullptr)
                std::fwrite (messages[i].data, 1, static_cast<size_t> (messages[i].numBytes), capture);

            ++messagesTaken;
            if (description.unplugAfter >= 0 && messagesTaken >= description.unplugAfter && ! unpluggedOnce)
            {
                gone = true;
                unpluggedOnce = true;
                if (description.replugAfterSeconds >= 0)
                    backAt = Clock::now() + seconds (description.replugAfterSeconds);
            }
        }
        if (capture != nullptr)
            std::fflush (capture);

        taken = count;
        if (count == messages.size())
            return Taken::yes;
        return gone ? Taken::gone : Taken::stalled;
    }

    // One line per message taken; returnedAt unset: the send returns now.
    void log (const std::vector<Message>& messages, size_t count)
    {
        if (logFile == nullptr)
            return;

        const auto now = Clock::now();
        const auto sinceEpoch = [] (Clock::time_point t)
        { return static_cast<long long> (std::chrono::duration_cast<std::chrono::nanoseconds> (t.time_since_epoch()).count()); };

        const std::lock_guard<std::mutex> lock (mutex);
        for (size_t i = 0; i < count; ++i)
        {
            const auto& m = messages[i];
            std::fprintf (logFile, "%lld %lld %lld %d %lld\n", sinceEpoch (m.takenAt), sinceEpoch (m.doneAt),
                          sinceEpoch (m.returnedAt == Clock::time_point() ? now : m.returnedAt), m.numBytes, sinceEpoch (m.askedAt));
        }
        std::fflush (logFile);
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
    bool stallsNow() const { return description.stallAfter >= 0 && messagesTaken >= description.stallAfter; }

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
    std::FILE* logFile = nullptr;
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

    // Without a buffer each message goes to the device at once. With one, as
    // the program's raw MIDI port does, messages gather while the last write
    // goes out: gathering starts once the buffer has emptied into the
    // device's driver, and what gathered goes in one write (at most a buffer)
    // once the driver is idle. A send returns once the port has taken it.
    bool sendMessage (const juce::uint8* data, int numBytes) override
    {
        if (stopWasRequested())
            return stopped();
        if (failedWith != Failure::none)
            return failWith (failedWith);

        if (! device->isBuffered())
        {
            // Reaches the device at once: asked when taken.
            std::vector<VirtualDevice::Message> one { { data, numBytes, {}, {} } };
            if (! write (one))
                return false;
            if (! waitUntil (one.front().doneAt))
                return failWith (Failure::stopped);
            device->log (one, 1);
            return succeed();
        }

        const auto askedAt = Clock::now();
        const auto bufferBytes = static_cast<size_t> (device->getDescription().bufferBytes);
        if (! gatheredBytes.empty() && gatheredBytes.size() + static_cast<size_t> (numBytes) > bufferBytes && ! writeGathered())
            return false;

        // Nothing gathers while the buffer still holds written bytes.
        if (gatheredBytes.empty() && ! waitUntil (device->bufferEmptyAt()))
            return stopped();

        gatheredBytes.insert (gatheredBytes.end(), data, data + numBytes);
        gathered.push_back ({ nullptr, numBytes, askedAt, Clock::now() });
        return succeed();
    }

    // Returns once the device's buffer is empty (at once without a buffer:
    // each send was held until its bytes were through).
    bool drain() override
    {
        if (stopWasRequested())
            return stopped();
        if (failedWith != Failure::none)
            return failWith (failedWith);
        if (! gatheredBytes.empty() && ! writeGathered())
            return false;
        if (! waitUntil (device->emptyAt()))
            return stopped();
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
    // Hands the messages to the device as one write; false (with the failure
    // kept for every later send) when the device did not take them all.
    bool write (std::vector<VirtualDevice::Message>& messages)
    {
        size_t taken = 0;
        const auto result = device->take (generation, messages, waiter, taken);
        if (result == VirtualDevice::Taken::yes)
            return true;

        device->log (messages, taken);
        switch (result)
        {
            case VirtualDevice::Taken::stopped:
                return stopped();

            case VirtualDevice::Taken::stalled:
                if (! waitUntil (Clock::now() + std::chrono::milliseconds (stallTimeoutMs)))
                    return stopped();
                failedWith = Failure::stalled;
                return failWith (Failure::stalled);

            case VirtualDevice::Taken::gone:
            case VirtualDevice::Taken::yes:
                break;
        }
        failedWith = Failure::gone;
        return failWith (Failure::gone);
    }

    bool writeGathered()
    {
        size_t offset = 0;
        for (auto& m : gathered)
        {
            m.data = gatheredBytes.data() + offset;
            offset += static_cast<size_t> (m.numBytes);
        }

        const auto written = write (gathered);
        if (written)
            device->log (gathered, gathered.size());
        gathered.clear();
        gatheredBytes.clear();
        return written;
    }

    // What gathered and was never written is dropped: a stop sends less, never a cut message.
    bool stopped()
    {
        gathered.clear();
        gatheredBytes.clear();
        return failWith (Failure::stopped);
    }

    // False when a stop came first.
    bool waitUntil (Clock::time_point when)
    {
        // Already due (always so for a device without a rate): no system call.
        if (Clock::now() >= when)
            return ! stopWasRequested();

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
    std::vector<juce::uint8> gatheredBytes;
    std::vector<VirtualDevice::Message> gathered;   // their data is set as they are written
    Failure failedWith = Failure::none;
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
    // list every 50 ms is the notice. Where no device ever comes or goes, the
    // list never changes and nothing looks (an idle window wakes for nothing).
    std::unique_ptr<OutputChangeWatch> watchOutputs (std::function<void()> outputsMayHaveChanged) override
    {
        const auto mayChange = std::any_of (all.begin(), all.end(), [] (const auto& device)
        {
            const auto& d = device->getDescription();
            return d.unplugAfter >= 0 || d.plugAfterSeconds >= 0 || d.unplugAtSeconds >= 0;
        });

        auto subscribe = [this, mayChange] (std::function<void()> notice) -> std::function<void()>
        {
            if (! mayChange)
                return [] {};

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
