#include "midi/WinMmOutput.h"

namespace
{
using Result = WinMmFunctions::Result;
using Header = WinMmFunctions::Header;

// Waits poll in steps this short, so stop() is noticed at once.
constexpr int waitStepMs = 2;

// How long a header may take to come back after a reset before it is given up
// for lost; short enough that a stop stays prompt.
constexpr int handBackLimitMs = 50;

// WinMM tells nothing of a long message until it is all out, so the stall limit
// for one also allows the time its bytes take on a 31250 baud MIDI cable
// (0.32 ms a byte); a message of a few kilobytes still stalls in about 10 s.
juce::int64 stallLimitForMs (int numBytes)
{
    return MidiOutputPort::stallTimeoutMs + static_cast<juce::int64> (numBytes) * 32 / 100;
}

class WinMmOutputPort : public MidiOutputPort
{
public:
    WinMmOutputPort (WinMmFunctions f, WinMmFunctions::Handle h) : winmm (std::move (f)), handle (h) {}

    ~WinMmOutputPort() override
    {
        winmm.reset (handle);
        for (auto& header : handedOver)
            if (winmm.unprepare (handle, *header) == Result::ok)
                header.reset();

        // A header the system never gave back may still be read by the driver:
        // it is left alive rather than freed under it.
        if (winmm.close (handle) != Result::ok)
            for (auto& header : handedOver)
                header.release();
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
        // after it could be trusted.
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

private:
    // Polls in short sleeps until ready() holds; none when it did, otherwise
    // why the wait ended.
    template <typename Ready>
    Failure waitUntil (Ready&& ready, juce::int64 limitMs = stallTimeoutMs)
    {
        const auto start = winmm.now();

        for (;;)
        {
            if (ready())
                return Failure::none;

            if (stopWasRequested())
                return Failure::stopped;

            if (winmm.now() - start >= limitMs)
                return Failure::stalled;

            winmm.sleep (waitStepMs);
        }
    }

    Failure sendShort (const juce::uint8* data, int numBytes)
    {
        juce::uint32 packed = 0;
        for (int i = numBytes; --i >= 0;)
            packed = (packed << 8) | data[i];

        auto result = Result::ok;
        const auto why = waitUntil ([&] { return (result = winmm.sendShort (handle, packed)) != Result::busy; });

        if (why != Failure::none)
            return why;

        return result == Result::ok ? Failure::none : Failure::gone;
    }

    Failure sendLong (const juce::uint8* data, int numBytes)
    {
        auto header = winmm.makeHeader (data, numBytes);

        if (winmm.prepare (handle, *header) != Result::ok)
            return Failure::gone;

        auto result = Result::ok;
        auto why = waitUntil ([&] { return (result = winmm.sendLong (handle, *header)) != Result::busy; });

        if (why == Failure::none && result != Result::ok)
            why = Failure::gone;

        if (why != Failure::none)
        {
            takeBack (std::move (header), false);
            return why;
        }

        why = waitUntil ([&] { return winmm.isDone (*header); }, stallLimitForMs (numBytes));
        takeBack (std::move (header), why != Failure::none);
        return why;
    }

    // Unprepares a header, after a reset when the device still has it. One
    // that won't come back is kept until the port closes.
    void takeBack (std::unique_ptr<Header> header, bool stillQueued)
    {
        if (stillQueued)
            winmm.reset (handle);

        const auto start = winmm.now();

        for (;;)
        {
            const auto result = winmm.unprepare (handle, *header);

            if (result == Result::ok)
                return;

            if (result != Result::busy || winmm.now() - start >= handBackLimitMs)
                break;

            winmm.sleep (waitStepMs);
        }

        handedOver.push_back (std::move (header));
    }

    const WinMmFunctions winmm;
    const WinMmFunctions::Handle handle;
    Failure broken = Failure::none; // set for good once the device failed or stalled
    std::vector<std::unique_ptr<Header>> handedOver;
};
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
        outputs.push_back ({ index, {}, {} });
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
    for (const auto& output : listWinMmOutputs (winmm))
    {
        if (output.identifier != identifier)
            continue;

        if (output.name != name)
            return {};

        WinMmFunctions::Handle handle = nullptr;
        if (winmm.open (output.index, handle) != Result::ok)
            return {};

        return std::make_unique<WinMmOutputPort> (winmm, handle);
    }

    return {};
}
