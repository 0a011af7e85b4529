#include "midi/AlsaSystemMidiDevices.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <future>
#include <mutex>
#include <poll.h>
#include <set>
#include <string>
#include <thread>

namespace
{
// A sound system with made-up cards and one port's output buffer. The device
// takes bytes from the buffer while the port waits on it; writes, drains and
// the buffer's state do what their scripts say, in turn, and once a script is
// used up a write takes what fits and a drain succeeds.
struct FakeSoundSystem
{
    struct Card
    {
        int number;
        juce::String name;
        std::vector<AlsaRawMidiFunctions::Subdevice> outputs;
    };

    std::vector<Card> cards { { 0, "UM-ONE", { { 0, 0, "UM-ONE MIDI 1" } } } };
    std::set<std::string> busy;      // ports another program holds
    ssize_t bufferSize = 4096;       // or the error setting the port up gives
    std::deque<ssize_t> writeScript; // n > 0 takes up to n bytes; other values are returned as they are
    std::deque<int> drainScript;
    std::deque<ssize_t> pendingScript; // errors for the buffer's state; n >= 0 lets the real state through
    std::deque<int> waitScript;

    // How the device takes bytes while the port waits: this many per wait, in
    // waits that last this long on the fake clock. With realTimeWaits the
    // device takes nothing and a wait really waits, on the port's wake-up
    // descriptor too.
    size_t takesPerWait = SIZE_MAX;
    int millisecondsPerWait = 1;
    bool realTimeWaits = false;
    std::function<int (snd_rawmidi_t*)> blockingClose; // in place of an instant close

    std::string openedName;
    int openedMode = -1;
    std::vector<juce::uint8> received;
    size_t pending = 0;
    double clockMs = 0;
    bool drainedSinceLastWrite = true;
    std::vector<size_t> writeSizes;
    int writes = 0, waits = 0, drains = 0, unsafeWrites = 0, drainsOfAFullBuffer = 0;
    std::atomic<int> opens { 0 }, closes { 0 };
    std::atomic<std::thread::id> closedOn;
    std::mutex mutex; // the device's state, between a test and a port it drives from another thread

    // A port that may still hold bytes closes on a thread of its own: the fake
    // stays until that close is through.
    ~FakeSoundSystem()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);
        while (closes < opens && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }

    snd_rawmidi_t* handle() { return reinterpret_cast<snd_rawmidi_t*> (this); }

    AlsaRawMidiFunctions functions()
    {
        AlsaRawMidiFunctions f;
        f.nextCard = [this] (int after)
        {
            for (const auto& c : cards)
                if (c.number > after)
                    return c.number;
            return -1;
        };
        f.cardName = [this] (int number) { return card (number).name; };
        f.outputSubdevices = [this] (int number) { return card (number).outputs; };
        f.open = [this] (snd_rawmidi_t** output, const char* name, int mode)
        {
            if (busy.count (name) != 0)
            {
                // The kernel lets a blocking open wait until the port is free.
                EXPECT_TRUE (mode & SND_RAWMIDI_NONBLOCK) << "would wait for " << name;
                return -EBUSY;
            }
            openedName = name;
            openedMode = mode;
            *output = handle();
            ++opens;
            return 0;
        };
        f.wakeOnlyWhenEmpty = [this] (snd_rawmidi_t* h) { EXPECT_EQ (h, handle()); return bufferSize; };
        f.write = [this] (snd_rawmidi_t* h, const void* data, size_t size) -> ssize_t
        {
            const std::lock_guard<std::mutex> lock (mutex);
            EXPECT_EQ (h, handle());
            ++writes;
            writeSizes.push_back (size);
            // A write may copy only while nothing is in flight (see the port).
            if (pending != 0 || ! drainedSinceLastWrite || size > static_cast<size_t> (bufferSize))
                ++unsafeWrites;

            auto result = static_cast<ssize_t> (std::min (size, static_cast<size_t> (bufferSize) - pending));
            if (! writeScript.empty())
            {
                result = writeScript.front();
                writeScript.pop_front();
                if (result > 0)
                    result = std::min (result, static_cast<ssize_t> (size));
            }
            if (result > 0)
            {
                received.insert (received.end(), static_cast<const juce::uint8*> (data),
                                 static_cast<const juce::uint8*> (data) + result);
                pending += static_cast<size_t> (result);
                drainedSinceLastWrite = false;
            }
            return result == 0 ? -EAGAIN : result;
        };
        f.pendingBytes = [this] (snd_rawmidi_t*) -> ssize_t
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (! pendingScript.empty())
            {
                const auto result = pendingScript.front();
                pendingScript.pop_front();
                if (result < 0)
                    return result;
            }
            return static_cast<ssize_t> (pending);
        };
        f.waitForOutput = [this] (snd_rawmidi_t*, int wakeFd, int timeoutMs)
        {
            std::unique_lock<std::mutex> lock (mutex);
            ++waits;
            if (! waitScript.empty())
            {
                const auto result = waitScript.front();
                waitScript.pop_front();
                if (result != 0)
                    return result;
            }
            EXPECT_GT (timeoutMs, 0);
            if (realTimeWaits)
            {
                lock.unlock();
                pollfd wake { wakeFd, POLLIN, 0 };
                ::poll (&wake, 1, timeoutMs);
                return 0;
            }
            clockMs += millisecondsPerWait;
            pending -= std::min (pending, takesPerWait);
            return 0;
        };
        f.drain = [this] (snd_rawmidi_t*)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            ++drains;
            if (pending != 0)
                ++drainsOfAFullBuffer;
            auto result = 0;
            if (! drainScript.empty())
            {
                result = drainScript.front();
                drainScript.pop_front();
            }
            if (result == 0)
                drainedSinceLastWrite = true;
            return result;
        };
        f.close = [this] (snd_rawmidi_t* h)
        {
            EXPECT_EQ (h, handle());
            const auto result = blockingClose ? blockingClose (h) : 0;
            closedOn = std::this_thread::get_id();
            ++closes;
            return result;
        };
        f.milliseconds = [this]
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return clockMs;
        };
        return f;
    }

    const Card& card (int number) const
    {
        return *std::find_if (cards.begin(), cards.end(), [number] (const Card& c) { return c.number == number; });
    }

    std::unique_ptr<MidiOutputPort> openFirstPort()
    {
        return createSystemMidiDevices (functions())->openOutput (0);
    }

    // Waits (in real time) for a close that runs on a thread of its own.
    bool closedWithin (std::chrono::milliseconds limit) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (closes == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        return closes == 1;
    }
};

std::vector<juce::uint8> sysex (int length, int seed)
{
    std::vector<juce::uint8> message (static_cast<size_t> (length));
    for (size_t i = 0; i < message.size(); ++i)
        message[i] = static_cast<juce::uint8> ((i * 7 + static_cast<size_t> (seed)) % 0x80);
    message.front() = 0xf0;
    message.back() = 0xf7;
    return message;
}

bool send (MidiOutputPort& port, const std::vector<juce::uint8>& message)
{
    return port.sendMessage (message.data(), static_cast<int> (message.size()));
}

using Failure = MidiOutputPort::Failure;
}

TEST (AlsaRawMidi, ListsEveryOutputPortInCardDeviceSubdeviceOrderAndOpensItAlone)
{
    FakeSoundSystem fake;
    // Card 2's ports come back out of order; one is named after its card, one is not.
    fake.cards.push_back ({ 2, "MIDISPORT 2x2", { { 0, 1, "Port B" }, { 0, 0, "MIDISPORT 2x2 MIDI 1" } } });
    auto devices = createSystemMidiDevices (fake.functions());

    EXPECT_EQ (devices->getOutputNames(), juce::StringArray ({ "UM-ONE", "MIDISPORT 2x2 MIDI 1", "MIDISPORT 2x2 Port B" }));

    const char* expectedNames[] = { "hw:0,0,0", "hw:2,0,0", "hw:2,0,1" };
    for (int position = 0; position < 3; ++position)
    {
        auto port = devices->openOutput (position);
        ASSERT_NE (port, nullptr);
        EXPECT_EQ (fake.openedName, expectedNames[position]);
        EXPECT_EQ (fake.openedMode, SND_RAWMIDI_NONBLOCK) << "no append mode, no waiting for a busy port";
    }
    EXPECT_EQ (fake.closes, 3);
    EXPECT_EQ (fake.closedOn, std::this_thread::get_id()) << "an idle port closes at once";

    EXPECT_EQ (devices->openOutput (3), nullptr);
    EXPECT_EQ (devices->openOutput (-1), nullptr);
}

TEST (AlsaRawMidi, PortThatCannotBeOpenedForUsAloneGivesNoPort)
{
    struct Case { bool heldByAnotherProgram; ssize_t setUpResult; int closes; };
    for (const auto& c : { Case { true, 4096, 0 }, Case { false, -EIO, 1 } })
    {
        FakeSoundSystem fake;
        if (c.heldByAnotherProgram)
            fake.busy.insert ("hw:0,0,0");
        fake.bufferSize = c.setUpResult;

        EXPECT_EQ (fake.openFirstPort(), nullptr);
        EXPECT_EQ (fake.closes, c.closes);
    }
}

TEST (AlsaRawMidi, EveryByteGoesOnceInOrderAndEachWriteGoesIntoAnIdleEmptyBuffer)
{
    struct Case
    {
        const char* what;
        ssize_t bufferSize;
        size_t takesPerWait;
        std::deque<ssize_t> writeScript;
        std::deque<int> drainScript;
    };
    const Case cases[] = {
        { "a fast device", 4096, SIZE_MAX, {}, {} },
        { "a device that takes a few bytes at a time", 4096, 37, {}, {} },
        { "messages larger than the buffer", 256, 100, {}, {} },
        { "short writes and retries", 4096, 50, { 1, -EAGAIN, 7, -EINTR, 100, 0, 4096 }, { -EINTR, 0, -EINTR } },
    };
    const std::vector<std::vector<juce::uint8>> messages { sysex (599, 1), sysex (2, 2), sysex (300, 3) };
    std::vector<juce::uint8> all;
    for (const auto& m : messages)
        all.insert (all.end(), m.begin(), m.end());

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeSoundSystem fake;
        fake.bufferSize = c.bufferSize;
        fake.takesPerWait = c.takesPerWait;
        fake.writeScript = c.writeScript;
        fake.drainScript = c.drainScript;

        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);
        for (const auto& m : messages)
            EXPECT_TRUE (send (*port, m));
        EXPECT_TRUE (port->drain());

        EXPECT_EQ (fake.received, all);
        EXPECT_EQ (fake.pending, 0u) << "drain returns once the device has everything";
        EXPECT_EQ (fake.unsafeWrites, 0) << "a write copied while earlier bytes were still going out";
        EXPECT_EQ (fake.drainsOfAFullBuffer, 0) << "the kernel's drain waits uninterruptibly on a full buffer";
        EXPECT_LE (*std::max_element (fake.writeSizes.begin(), fake.writeSizes.end()), static_cast<size_t> (c.bufferSize));
        EXPECT_EQ (port->failure(), Failure::none);

        port.reset();
        EXPECT_EQ (fake.closedOn, std::this_thread::get_id()) << "a drained port closes at once";
    }
}

TEST (AlsaRawMidi, DeviceGoneFailsTheSendAndEverythingAfterAndTheCloseWaitsForNobody)
{
    // The kernel says the device is gone in a write, in the buffer's state, in a wait, or in a drain.
    struct Case
    {
        const char* what;
        std::deque<ssize_t> writeScript;
        std::deque<ssize_t> pendingScript;
        std::deque<int> waitScript;
        std::deque<int> drainScript;
        size_t receivedBeforeFailure;
    };
    const Case cases[] = {
        { "write", { 200, -ENODEV }, {}, {}, {}, 200 },
        { "write, other error", { 200, -EIO }, {}, {}, {}, 200 },
        { "buffer state", { 200 }, { 0, 0, -ENODEV }, {}, {}, 200 },
        { "wait", { 200 }, {}, { -ENODEV }, {}, 200 },
        { "drain", {}, {}, {}, { 0, -ENODEV }, 599 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeSoundSystem fake;
        fake.takesPerWait = 100;
        fake.writeScript = c.writeScript;
        fake.pendingScript = c.pendingScript;
        fake.waitScript = c.waitScript;
        fake.drainScript = c.drainScript;

        // Closing a gone port waits out the kernel's drain timeout; here, until the
        // test lets go (or two seconds, should the close hold up the test itself).
        std::promise<void> letGo;
        auto released = letGo.get_future().share();
        fake.blockingClose = [released] (snd_rawmidi_t*) { released.wait_for (std::chrono::seconds (2)); return 0; };

        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);
        const auto message = sysex (599, 1);

        const auto first = send (*port, message);
        const auto firstFailed = ! first || ! port->drain();
        EXPECT_TRUE (firstFailed);
        EXPECT_EQ (port->failure(), Failure::gone);
        EXPECT_EQ (fake.received, std::vector<juce::uint8> (message.begin(), message.begin() + static_cast<long> (c.receivedBeforeFailure)));

        // The device would take what follows if it came back, but the message before it is cut.
        const auto writes = fake.writes;
        EXPECT_FALSE (send (*port, sysex (10, 2)));
        EXPECT_FALSE (port->drain());
        EXPECT_EQ (port->failure(), Failure::gone);
        EXPECT_EQ (fake.writes, writes);

        const auto start = std::chrono::steady_clock::now();
        port.reset();
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (500));
        letGo.set_value();
        EXPECT_TRUE (fake.closedWithin (std::chrono::seconds (5)));
        EXPECT_NE (fake.closedOn, std::this_thread::get_id());
    }
}

TEST (AlsaRawMidi, StopWakesASendOrDrainThatWaitsForTheDevice)
{
    for (const bool inDrain : { false, true })
    {
        SCOPED_TRACE (inDrain ? "drain" : "send");
        FakeSoundSystem fake;
        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);

        // The first message sits in the buffer; the device takes nothing more.
        ASSERT_TRUE (send (*port, sysex (599, 1)));
        fake.realTimeWaits = true;

        std::promise<std::chrono::steady_clock::time_point> returned;
        std::atomic<bool> result { true };
        std::thread waiting ([&]
        {
            result = inDrain ? port->drain() : send (*port, sysex (599, 2));
            returned.set_value (std::chrono::steady_clock::now());
        });

        auto whenReturned = returned.get_future();
        EXPECT_EQ (whenReturned.wait_for (std::chrono::milliseconds (300)), std::future_status::timeout) << "it should wait";
        const auto stopped = std::chrono::steady_clock::now();
        port->stop();
        ASSERT_EQ (whenReturned.wait_for (std::chrono::seconds (5)), std::future_status::ready);
        EXPECT_LT (whenReturned.get() - stopped, std::chrono::milliseconds (100));
        waiting.join();

        EXPECT_FALSE (result);
        EXPECT_EQ (port->failure(), Failure::stopped);
        EXPECT_EQ (fake.received.size(), 599u);

        EXPECT_FALSE (send (*port, sysex (5, 3)));
        EXPECT_FALSE (port->drain());
        EXPECT_EQ (port->failure(), Failure::stopped);

        // Its bytes may still be in the buffer: the close must not hold up the caller.
        port.reset();
        EXPECT_TRUE (fake.closedWithin (std::chrono::seconds (5)));
        EXPECT_NE (fake.closedOn, std::this_thread::get_id());
    }
}

TEST (AlsaRawMidi, ADeviceThatTakesNothingForTheStallTimeoutStallsASlowOneDoesNot)
{
    struct Case { const char* what; size_t takesPerWait; int millisecondsPerWait; bool completes; };
    const Case cases[] = {
        { "a slow device: one byte a second", 1, 1000, true },
        { "a device that takes nothing", 0, 100, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeSoundSystem fake;
        fake.takesPerWait = c.takesPerWait;
        fake.millisecondsPerWait = c.millisecondsPerWait;
        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);

        EXPECT_TRUE (send (*port, sysex (30, 1))) << "the buffer was empty";
        const auto sent = send (*port, sysex (30, 2)) && port->drain();

        EXPECT_EQ (sent, c.completes);
        EXPECT_EQ (port->failure(), c.completes ? Failure::none : Failure::stalled);
        EXPECT_EQ (fake.received.size(), c.completes ? 60u : 30u);
        if (! c.completes)
        {
            EXPECT_GE (fake.clockMs, MidiOutputPort::stallTimeoutMs);
            EXPECT_LE (fake.clockMs, MidiOutputPort::stallTimeoutMs + 300);
        }
    }
}

//==============================================================================
// The whole update through the raw MIDI path, down to the fake sound system.
#include "midi/MidiInterfaceClass.h"
#include "protocol/BasicSysexProtocolClass.h"
#include "support/FakeMidiDevices.h"

namespace
{
struct UpdateThroughRawMidi
{
    explicit UpdateThroughRawMidi (AlsaRawMidiFunctions functions)
        : midi (true, false, createSystemMidiDevices (std::move (functions))),
          protocol (&midi, &image)
    {
        midi.selectOutputDevice (1);
        pumpMessages();
    }

    void run()
    {
        protocol.startUpdate();
        pumpMessagesUntil ([this] { return ! protocol.isThreadRunning(); });
    }

    // The built-in bytes taken for the pedal's real image: these are system
    // devices, to which a build with the stand-in sends nothing.
    struct RealImage : BuiltInFirmwareImage
    {
        bool isTestImage() const noexcept override { return false; }
    };

    RealImage image;
    MidiInterfaceClass midi;
    BasicSysexProtocolClass protocol;
};
}

TEST (AlsaRawMidi, UpdateDrainsAfterTheLastByteBeforeItSaysCompleted)
{
    FakeSoundSystem sound;
    sound.writeScript = { 100, -EAGAIN, -EINTR, 4096, 1 };

    // The fake's drains, watched: how much had arrived and what the update said by the last.
    size_t receivedAtDrain = 0;
    juce::String statusAtDrain;
    BasicSysexProtocolClass* protocol = nullptr;
    auto functions = sound.functions();
    const auto drain = functions.drain;
    functions.drain = [&] (snd_rawmidi_t* h)
    {
        receivedAtDrain = sound.received.size();
        statusAtDrain = protocol->getStatusText();
        return drain (h);
    };

    UpdateThroughRawMidi update (functions);
    protocol = &update.protocol;
    ASSERT_TRUE (update.midi.isConnected());
    update.run();

    const auto size = static_cast<size_t> (update.image.getSize());
    ASSERT_EQ (sound.received.size(), size);
    EXPECT_EQ (std::memcmp (sound.received.data(), update.image.getData(), size), 0);
    EXPECT_EQ (sound.unsafeWrites, 0);
    EXPECT_EQ (sound.pending, 0u);
    EXPECT_EQ (receivedAtDrain, size);
    EXPECT_EQ (statusAtDrain, "Uploading firmware");
    EXPECT_EQ (update.protocol.getStatusText(), "Update completed");
}

TEST (AlsaRawMidi, UnplugDuringTheUpdateEndsInFailureNotCompletion)
{
    FakeSoundSystem sound;
    sound.writeScript = { 599, 599, 599, 300, -ENODEV };

    UpdateThroughRawMidi update (sound.functions());
    update.run();

    // Messages 1 to 3 whole, then 300 bytes of message 4 before the device went away.
    EXPECT_EQ (sound.received.size(), 9u + 599u + 599u + 300u);
    EXPECT_EQ (update.protocol.getStatusText(), "Update failed: the device went away during the transfer");
    EXPECT_TRUE (update.midi.isEnabled());
}
