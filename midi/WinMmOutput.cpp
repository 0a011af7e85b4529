#include "midi/WinMmOutput.h"
#include "midi/WinMmSendThread.h"
#include <algorithm>
#include <limits>

namespace
{
using Result = WinMmFunctions::Result;
using Header = WinMmFunctions::Header;
using Failure = MidiOutputPort::Failure;
using Headers = std::vector<std::shared_ptr<Header>>;

// A header's done flag is polled in steps this short; every other wait ends
// at once on the send thread's return or on stop().
constexpr int waitStepMs = 2;

// How long a header may take to come back after a reset before it is given up
// for lost; short enough that a stop stays prompt.
constexpr int handBackLimitMs = 50;

// The system's device list lags behind a device that left: an error is looked
// up in the list only this long after it.
constexpr int listSettleMs = 500;

// WinMM tells nothing of a long message until it is all out, so the stall limit
// for one also allows the time its bytes take on a 31250 baud MIDI cable
// (0.32 ms a byte); a message of a few kilobytes still stalls in about 10 s.
juce::int64 stallLimitForMs (int numBytes)
{
    return MidiOutputPort::stallTimeoutMs + static_cast<juce::int64> (numBytes) * 32 / 100;
}

// Polls `ready` until it holds or `untilMs` passes on the table's clock,
// waiting on `wake` in between (at most stepMs at a time).
template <typename Ready>
bool waitFor (const WinMmFunctions& winmm, juce::WaitableEvent& wake, Ready&& ready, juce::int64 untilMs,
              int stepMs = std::numeric_limits<int>::max())
{
    for (;;)
    {
        if (ready())
            return true;

        const auto left = untilMs - winmm.now();
        if (left <= 0)
            return false;

        winmm.wait (wake, static_cast<int> (std::min<juce::int64> (left, stepMs)));
    }
}

// Unprepares the headers; while the system still holds any, it gets one reset
// (the port resets only then, or when it gives up on a call with its header)
// and a short while to hand them back. Returns those it kept.
Headers giveBack (const WinMmFunctions& winmm, WinMmFunctions::Handle handle, juce::WaitableEvent& wake, Headers headers)
{
    const auto unprepareAll = [&]
    {
        for (auto& header : headers)
            if (header != nullptr && winmm.unprepare (handle, *header) == Result::ok)
                header.reset();

        headers.erase (std::remove (headers.begin(), headers.end(), nullptr), headers.end());
        return headers.empty();
    };

    if (! unprepareAll())
    {
        winmm.reset (handle);
        waitFor (winmm, wake, unprepareAll, winmm.now() + handBackLimitMs, waitStepMs);
    }

    return headers;
}

// What the port's close does, on whichever thread the close falls to: headers
// the system still holds come back first; a normal close sends nothing.
void closeDevice (const WinMmFunctions& winmm, WinMmFunctions::Handle handle, Headers headers)
{
    juce::WaitableEvent pause;
    headers = giveBack (winmm, handle, pause, std::move (headers));

    // A header the system never gave back may still be read by the driver: it
    // is left alive rather than freed under it.
    if (winmm.close (handle) != Result::ok)
        for (auto& header : headers)
            [[maybe_unused]] const auto* keptForGood = new std::shared_ptr<Header> (std::move (header));
}

class WinMmOutputPort final : public MidiOutputPort
{
public:
    WinMmOutputPort (WinMmFunctions f, WinMmFunctions::Handle h, WinMmOutput o, std::unique_ptr<WinMmSendThread> s)
        : winmm (std::move (f)), handle (h), output (std::move (o)), sender (std::move (s))
    {
    }

    ~WinMmOutputPort() override
    {
        // A call given up on still holds its header (alive through the call
        // itself); the device closes once it returns, on the send thread, so
        // that nobody waits for the system here.
        auto headers = std::move (heldBySystem);
        if (stuck != nullptr)
            headers.push_back (std::move (stuck));

        // The headers go with the close, which frees each as soon as it is back.
        sender->leave ([winmm = winmm, handle = handle, headers = std::move (headers)]() mutable
                       { closeDevice (winmm, handle, std::move (headers)); });
    }

    bool sendMessage (const juce::uint8* data, int numBytes) override
    {
        if (stopWasRequested())
            return failWith (Failure::stopped);

        if (broken != Failure::none)
            return failWith (broken);

        if (numBytes <= 0)
            return succeed();

        const auto why = (numBytes <= 3 && data[0] != 0xf0) ? sendShort (data, numBytes)
                                                           : sendLong (data, numBytes);
        if (why == Failure::none)
            return succeed();

        // A device that failed or stalled may hold half a message; nothing sent
        // after it could be trusted. Nothing is ever sent again by itself.
        if (why != Failure::stopped)
            broken = why;

        return failWith (why);
    }

    // Every send waits until the device is done with its message, so nothing
    // is ever pending here.
    bool drain() override
    {
        if (stopWasRequested())
            return failWith (Failure::stopped);

        return broken == Failure::none ? succeed() : failWith (broken);
    }

    void stop() override
    {
        MidiOutputPort::stop();
        sender->wake().signal();
    }

private:
    // Waits for ready() until the deadline; none when it held, otherwise why
    // the wait ended.
    template <typename Ready>
    Failure waitUntil (Ready&& ready, juce::int64 deadline, int stepMs = std::numeric_limits<int>::max())
    {
        bool stopped = false;
        const auto done = waitFor (winmm, sender->wake(), [&] { return ready() || (stopped = stopWasRequested()); },
                                   deadline, stepMs);
        if (! done)
            return Failure::stalled;

        return stopped ? Failure::stopped : Failure::none;
    }

    // Makes one call on the send thread and waits for it to return. None once
    // it has (its result in `result`); otherwise why the port stopped waiting,
    // with `inSystem` telling whether the call is still inside the system.
    Failure call (std::function<Result()> systemCall, juce::int64 deadline, Result& result, bool& inSystem)
    {
        sender->hand (std::move (systemCall));

        std::optional<Result> returned;
        const auto why = waitUntil ([&] { return (returned = sender->result()).has_value(); }, deadline);

        if (! returned.has_value() && sender->withdraw())
            return why;

        // It may have returned since the last look; then what it did counts.
        if (! returned.has_value())
            returned = sender->result();

        if (! returned.has_value())
        {
            inSystem = true;
            return why;
        }

        result = *returned;
        return Failure::none;
    }

    Failure sendShort (const juce::uint8* data, int numBytes)
    {
        juce::uint32 packed = 0;
        for (int i = numBytes; --i >= 0;)
            packed = (packed << 8) | data[i];

        const auto deadline = winmm.now() + stallTimeoutMs;

        for (;;)
        {
            auto result = Result::ok;
            bool inSystem = false;
            const auto why = call ([send = winmm.sendShort, h = handle, packed] { return send (h, packed); },
                                   deadline, result, inSystem);
            if (why != Failure::none)
                return why;

            if (result != Result::busy)
                return result == Result::ok ? Failure::none : Failure::gone;

            if (const auto paused = pause (waitStepMs, deadline); paused != Failure::none)
                return paused;
        }
    }

    Failure sendLong (const juce::uint8* data, int numBytes)
    {
        // Shared with the call on the send thread, which keeps it alive for as
        // long as the call runs, whoever waits for it.
        std::shared_ptr<Header> header = winmm.makeHeader (data, numBytes);

        if (winmm.prepare (handle, *header) != Result::ok)
            return Failure::gone;

        const auto deadline = winmm.now() + stallLimitForMs (numBytes);
        auto result = Result::busy;

        while (result == Result::busy)
        {
            bool inSystem = false;
            auto why = call ([send = winmm.sendLong, h = handle, header] { return send (h, *header); },
                             deadline, result, inSystem);

            if (why == Failure::none && result == Result::busy)
                why = pause (waitStepMs, deadline);

            if (why != Failure::none)
                return inSystem ? giveUp (std::move (header), why) : takeBack (std::move (header), why);
        }

        if (result != Result::ok)
        {
            takeBack (std::move (header), Failure::none);
            return whyTheSendFailed();
        }

        const auto why = waitUntil ([&] { return winmm.isDone (*header); }, deadline, waitStepMs);
        return takeBack (std::move (header), why);
    }

    // A short wait between tries that stop() ends; none when it ran its course.
    Failure pause (int ms, juce::int64 deadline)
    {
        const auto why = waitUntil ([] { return false; }, std::min (deadline, winmm.now() + ms));
        return why == Failure::stopped || winmm.now() >= deadline ? why : Failure::none;
    }

    // The call has returned: the header comes back (after a reset only when the
    // device still holds it); one that won't is kept until the port closes.
    Failure takeBack (std::shared_ptr<Header> header, Failure why)
    {
        for (auto& kept : giveBack (winmm, handle, sender->wake(), { std::move (header) }))
            heldBySystem.push_back (std::move (kept));

        return why;
    }

    // Stop or the stall limit came while the call is inside the system. A
    // reset hands the header back on the classic stack, and the call returns;
    // Windows MIDI Services ignores it for outputs and its call returns by
    // itself within seconds. Until it does, the header stays with the call.
    Failure giveUp (std::shared_ptr<Header> header, Failure why)
    {
        winmm.reset (handle);

        std::optional<Result> returned;
        waitFor (winmm, sender->wake(), [&] { return (returned = sender->result()).has_value(); },
                 winmm.now() + handBackLimitMs);

        if (why == Failure::stalled)
            winmm.log ("MIDI output \"" + output.name + "\": the device took nothing for "
                       + juce::String (stallTimeoutMs / 1000) + " s, a message still inside Windows ("
                       + winmm.stackName() + ")");

        if (returned.has_value())
            return takeBack (std::move (header), why);

        stuck = std::move (header);
        return why;
    }

    // Windows refused a long message, which on Windows MIDI Services is also
    // how a device that takes no data for a while ends. The list tells a
    // device that stopped taking data from one that went away.
    Failure whyTheSendFailed()
    {
        if (pause (listSettleMs, winmm.now() + listSettleMs) == Failure::stopped)
            return Failure::stopped;

        const auto outputs = listWinMmOutputs (winmm);
        const auto listed = std::any_of (outputs.begin(), outputs.end(),
                                         [&] (const auto& o) { return o.identifier == output.identifier; });

        winmm.log ("MIDI output \"" + output.name + "\": Windows refused a message and the device "
                   + (listed ? "is still listed: it stopped taking data (" : "is no longer listed: it went away (")
                   + winmm.stackName() + "); nothing is sent again");

        return listed ? Failure::stalled : Failure::gone;
    }

    const WinMmFunctions winmm;
    const WinMmFunctions::Handle handle;
    const WinMmOutput output;
    const std::unique_ptr<WinMmSendThread> sender;
    Failure broken = Failure::none; // set for good once the device failed or stalled
    Headers heldBySystem;           // given up on after their call returned
    std::shared_ptr<Header> stuck;  // with a call that has not returned
};

// Whether another listed device has this name: then the framework's list and
// WinMM's disagree on which device an identifier means.
bool nameOfAnotherDevice (const std::vector<WinMmOutput>& outputs, const WinMmOutput& device, const juce::String& name)
{
    return std::any_of (outputs.begin(), outputs.end(),
                        [&] (const auto& o) { return o.index != device.index && o.name == name; });
}
}

std::vector<WinMmOutput> listWinMmOutputs (const WinMmFunctions& winmm)
{
    std::vector<WinMmOutput> outputs;
    juce::StringArray names, identifiers;

    for (unsigned index = 0, count = winmm.numberOfOutputs(); index < count; ++index)
    {
        juce::String name;
        if (! winmm.outputName (index, name))
            continue;

        const auto path = winmm.interfacePath (index);
        outputs.push_back ({ index, {}, {}, path });
        names.add (name);
        identifiers.add (path.isNotEmpty() ? path : name);
    }

    // As the framework does it, so that its identifiers find the same devices.
    names.appendNumbersToDuplicates (false, false, juce::CharPointer_UTF8 ("-"), juce::CharPointer_UTF8 (""));
    identifiers.appendNumbersToDuplicates (false, false, juce::CharPointer_UTF8 ("-"), juce::CharPointer_UTF8 (""));

    for (size_t i = 0; i < outputs.size(); ++i)
    {
        outputs[i].name = names[static_cast<int> (i)];
        outputs[i].identifier = identifiers[static_cast<int> (i)];
    }

    return outputs;
}

std::unique_ptr<MidiOutputPort> openWinMmOutput (const WinMmFunctions& winmm, const juce::String& identifier,
                                                 const juce::String& name)
{
    const auto outputs = listWinMmOutputs (winmm);

    for (const auto& output : outputs)
    {
        if (output.identifier != identifier)
            continue;

        if (output.name != name)
        {
            if (output.interfacePath.isEmpty() || nameOfAnotherDevice (outputs, output, name))
                return {};

            winmm.log ("MIDI output \"" + name + "\" is now named \"" + output.name
                       + "\" by Windows; opened by its interface path " + output.interfacePath);
        }

        WinMmFunctions::Handle handle = nullptr;
        if (winmm.open (output.index, handle) != Result::ok)
            return {};

        auto sender = WinMmSendThread::start();
        if (sender == nullptr)
        {
            winmm.close (handle);
            return {};
        }

        return std::make_unique<WinMmOutputPort> (winmm, handle, output, std::move (sender));
    }

    return {};
}
