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
    std::deque<int> dropScript;
    // In place of the kernel's close with bytes left in the buffer, which drains them.
    std::function<int (snd_rawmidi_t*)> blockingClose;
    std::function<void()> afterWrite; // called (with the device's state locked) after each write

    std::string openedName;
    int openedMode = -1;
    std::vector<juce::uint8> received;
    size_t pending = 0;
    double clockMs = 0;
    bool drainedSinceLastWrite = true;
    std::vector<size_t> writeSizes;
    int writes = 0, waits = 0, drains = 0, unsafeWrites = 0, drainsOfAFullBuffer = 0;
    size_t dropped = 0;          // bytes a drop threw away
    size_t pendingAtClose = 0;   // bytes the kernel's close would have had to drain
    int waitsOnAReadyWakeUp = 0; // each would return at once, again and again
    int generation = 0;          // the device's handles die with an unplug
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

    snd_rawmidi_t* handle() { return reinterpret_cast<snd_rawmidi_t*> (reinterpret_cast<char*> (this) + generation); }
    bool isDead (snd_rawmidi_t* h) { return h != handle(); }

    // The device comes back under the same card, id and name; the handle open
    // on it answers everything with -ENODEV, as the kernel's does.
    void unplugAndPlugBack()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        ++generation;
        pending = 0;
        drainedSinceLastWrite = true;
    }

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
            if (isDead (h))
                return -ENODEV;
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
            if (afterWrite)
                afterWrite();
            return result == 0 ? -EAGAIN : result;
        };
        f.pendingBytes = [this] (snd_rawmidi_t* h) -> ssize_t
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (isDead (h))
                return -ENODEV;
            if (! pendingScript.empty())
            {
                const auto result = pendingScript.front();
                pendingScript.pop_front();
                if (result < 0)
                    return result;
            }
            return static_cast<ssize_t> (pending);
        };
        f.waitForOutput = [this] (snd_rawmidi_t* h, int wakeFd, int timeoutMs)
        {
            std::unique_lock<std::mutex> lock (mutex);
            if (isDead (h))
                return -ENODEV;
            ++waits;
            pollfd wake { wakeFd, POLLIN, 0 };
            if (::poll (&wake, 1, 0) > 0)
                ++waitsOnAReadyWakeUp;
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
                const auto start = std::chrono::steady_clock::now();
                ::poll (&wake, 1, timeoutMs);
                const std::chrono::duration<double, std::milli> waited = std::chrono::steady_clock::now() - start;
                lock.lock();
                clockMs += waited.count();
                return 0;
            }
            clockMs += millisecondsPerWait;
            pending -= std::min (pending, takesPerWait);
            return 0;
        };
        f.drain = [this] (snd_rawmidi_t* h)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            if (isDead (h))
                return -ENODEV;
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
        f.reportsError = [this] (snd_rawmidi_t* h)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            return isDead (h);
        };
        f.drop = [this] (snd_rawmidi_t* h)
        {
            const std::lock_guard<std::mutex> lock (mutex);
            auto result = isDead (h) ? -ENODEV : 0;
            if (! dropScript.empty())
            {
                result = dropScript.front();
                dropScript.pop_front();
            }
            if (result == 0)
            {
                dropped += pending;
                pending = 0;
            }
            return result;
        };
        f.close = [this] (snd_rawmidi_t* h)
        {
            size_t left = 0;
            {
                const std::lock_guard<std::mutex> lock (mutex);
                left = isDead (h) ? 0 : pending;
                pendingAtClose += left;
            }
            const auto result = blockingClose && left != 0 ? blockingClose (h) : 0;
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
        int writes; // 0: as the script makes it
    };
    const Case cases[] = {
        { "a fast device: the messages gather into one write", 4096, SIZE_MAX, {}, {}, 1 },
        { "a device that takes a few bytes at a time", 4096, 37, {}, {}, 1 },
        { "messages larger than the buffer: a write per buffer", 256, 100, {}, {}, 4 },
        { "short writes and retries", 4096, 50, { 1, -EAGAIN, 7, -EINTR, 100, 0, 4096 }, { -EINTR, 0, -EINTR }, 0 },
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
        if (c.writes != 0)
        {
            EXPECT_EQ (fake.writes, c.writes);
        }
        EXPECT_EQ (port->failure(), Failure::none);

        port.reset();
        EXPECT_EQ (fake.closedOn, std::this_thread::get_id()) << "a drained port closes at once";
    }
}

TEST (AlsaRawMidi, MessagesGatherWhileAWriteGoesOutAndAreNeverMoreThanABufferAhead)
{
    // 20 messages of 300 bytes through a 1024-byte buffer: full writes while
    // the device takes what was written, each into an idle, empty buffer.
    for (const size_t takesPerWait : { SIZE_MAX, size_t { 37 } })
    {
        SCOPED_TRACE (takesPerWait);
        FakeSoundSystem fake;
        fake.bufferSize = 1024;
        fake.takesPerWait = takesPerWait;
        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);

        size_t handedOver = 0;
        for (int i = 0; i < 20; ++i)
        {
            ASSERT_TRUE (send (*port, sysex (300, i)));
            handedOver += 300;
            // Progress counts what the port took: at most a buffer beyond what the device has.
            EXPECT_LE (handedOver - (fake.received.size() - fake.pending), 1024u) << "after message " << i;
        }
        ASSERT_TRUE (port->drain());

        EXPECT_EQ (fake.received.size(), 6000u);
        EXPECT_EQ (fake.unsafeWrites, 0);
        EXPECT_EQ (fake.drainsOfAFullBuffer, 0);
        EXPECT_EQ (fake.writeSizes, (std::vector<size_t> { 1024, 1024, 1024, 1024, 1024, 880 }));
    }
}

TEST (AlsaRawMidi, WritesGrowToWhatTheDeviceTakesInATenthOfASecondWithinTheBuffer)
{
    // 60 messages of 1000 bytes through a 65536-byte buffer, the fake device
    // taking so many bytes per millisecond. The first write holds 4096 bytes;
    // the next ones what the device took in 100 ms at the last write's rate.
    struct Case { const char* what; size_t bytesPerMs; std::vector<size_t> writeSizes; };
    const Case cases[] = {
        { "as fast as can be: the whole buffer", SIZE_MAX, { 4096, 55904 } },
        { "400 kB/s: 40 kB, as the rate of the last write gives", 400, { 4096, 37236, 18668 } },
        { "37 kB/s, a slow pedal: the first size all along", 37, { 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096, 4096,
                                                                 4096, 4096, 4096, 4096, 2656 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeSoundSystem fake;
        fake.bufferSize = 65536;
        fake.takesPerWait = c.bytesPerMs;
        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);

        size_t handedOver = 0, mostAhead = 0;
        for (int i = 0; i < 60; ++i)
        {
            ASSERT_TRUE (send (*port, sysex (1000, i)));
            handedOver += 1000;
            mostAhead = std::max (mostAhead, handedOver - (fake.received.size() - fake.pending));
        }
        ASSERT_TRUE (port->drain());

        EXPECT_EQ (fake.received.size(), 60000u);
        EXPECT_EQ (fake.unsafeWrites, 0);
        EXPECT_EQ (fake.writeSizes, c.writeSizes);
        // Progress counts what the port took: never more than a write beyond what the device has.
        EXPECT_LE (mostAhead, *std::max_element (fake.writeSizes.begin(), fake.writeSizes.end()));
    }
}

TEST (AlsaRawMidi, DeviceGoneFailsTheSendAndEverythingAfterAndTheCloseWaitsForNobody)
{
    // The kernel says the device is gone in a write, in the buffer's state, in a
    // wait, or in a drain. What is left in the buffer is dropped before the close;
    // where the device is gone for good, the kernel refuses the drop too.
    struct Case
    {
        const char* what;
        std::deque<ssize_t> writeScript;
        std::deque<ssize_t> pendingScript;
        std::deque<int> waitScript;
        std::deque<int> drainScript;
        int dropResult;
        size_t receivedBeforeFailure;
    };
    const Case cases[] = {
        { "write", { 200, -ENODEV }, {}, {}, {}, -ENODEV, 200 },
        { "write, other error", { 200, -EIO }, {}, {}, {}, 0, 200 },
        { "buffer state", { 200 }, { 0, 0, -ENODEV }, {}, {}, -ENODEV, 200 },
        { "buffer state, the drop goes through", { 200 }, { 0, 0, -ENODEV }, {}, {}, 0, 200 },
        { "wait", { 200 }, {}, { -ENODEV }, {}, -ENODEV, 200 },
        { "drain", {}, {}, {}, { 0, -ENODEV }, -ENODEV, 599 },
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
        fake.dropScript = { c.dropResult };

        // A close with bytes left waits out the kernel's drain timeout; here, until
        // the test lets go (or two seconds, should the close hold up the test itself).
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
        EXPECT_FALSE (port->isAlive());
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
        if (c.dropResult == 0)
        {
            EXPECT_EQ (fake.closedOn, std::this_thread::get_id()) << "nothing left to drain: the close is at once";
            EXPECT_EQ (fake.pendingAtClose, 0u);
        }
        else
        {
            EXPECT_NE (fake.closedOn, std::this_thread::get_id()) << "the kernel's close may drain for 10 s";
        }
    }
}

TEST (AlsaRawMidi, APortThatStalledOrWasStoppedDropsWhatIsLeftAndClosesAtOnce)
{
    // The device takes nothing: the first message stays in the buffer. Closed
    // with those bytes, the kernel's close would wait 10 s holding the device's
    // open lock, and choosing the device again would wait for it.
    for (const bool stopped : { false, true })
    {
        SCOPED_TRACE (stopped ? "stopped" : "stalled");
        FakeSoundSystem fake;
        fake.takesPerWait = 0;
        fake.millisecondsPerWait = 100;
        std::promise<void> letGo;
        auto released = letGo.get_future().share();
        fake.blockingClose = [released] (snd_rawmidi_t*) { released.wait_for (std::chrono::seconds (2)); return 0; };

        // A buffer of one message: the second send writes the first, then waits for it.
        fake.bufferSize = 599;
        std::unique_ptr<MidiOutputPort> port;
        fake.afterWrite = [&] { if (stopped) port->stop(); };

        port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);
        ASSERT_TRUE (send (*port, sysex (599, 1)));

        EXPECT_FALSE (send (*port, sysex (599, 2)));
        EXPECT_EQ (port->failure(), stopped ? Failure::stopped : Failure::stalled);
        EXPECT_EQ (fake.writes, 1) << "nothing of the second message";
        EXPECT_LE (fake.clockMs, (stopped ? MidiOutputPort::stopNoProgressMs : MidiOutputPort::stallTimeoutMs) + 300);

        const auto start = std::chrono::steady_clock::now();
        port.reset();
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::milliseconds (500));
        letGo.set_value();
        EXPECT_EQ (fake.closes, 1);
        EXPECT_EQ (fake.closedOn, std::this_thread::get_id());
        EXPECT_EQ (fake.dropped, 599u);
        EXPECT_EQ (fake.pendingAtClose, 0u);
    }
}

TEST (AlsaRawMidi, AStopLetsTheMessageOnItsWayGoOutWholeAndSendsNothingMore)
{
    // Two messages, the first longer than the buffer and so written in pieces;
    // its last piece and the start of the second share the fourth write. The
    // stop comes after a given write (or before the second message, or before
    // the drain); the device goes on taking bytes after it, or takes nothing,
    // or goes away.
    enum class After { takes, takesNothing, goesAway };
    struct Case
    {
        const char* what;
        int stopAfterWrite;       // 0: see the two below
        bool stopBeforeSecond;
        bool stopBeforeDrain;
        After after;
        size_t delivered;         // bytes the device took
        size_t writes;
        Failure failure;
    };
    const Case cases[] = {
        { "between the pieces of a message", 1, false, false, After::takes, 1000, 4, Failure::stopped },
        { "after the write that ends the first message and begins the second", 4, false, false, After::takes, 1100, 5, Failure::stopped },
        { "before a message, the end of the one before still in the buffer", 0, true, false, After::takes, 1000, 4, Failure::stopped },
        { "before the drain", 0, false, true, After::takes, 1100, 5, Failure::stopped },
        { "between the pieces, then the device takes nothing", 1, false, false, After::takesNothing, 0, 1, Failure::stopped },
        { "between the pieces, then the device goes away", 1, false, false, After::goesAway, 0, 1, Failure::gone },
    };
    const auto first = sysex (1000, 1);
    const auto second = sysex (100, 2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeSoundSystem fake;
        fake.bufferSize = 256;
        fake.takesPerWait = 64;
        fake.millisecondsPerWait = 50;
        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);

        double stoppedAtMs = -1;
        const auto stop = [&]
        {
            port->stop();
            stoppedAtMs = fake.clockMs;
            if (c.after == After::takesNothing)
                fake.takesPerWait = 0;
            if (c.after == After::goesAway)
                fake.waitScript = { -ENODEV };
        };
        fake.afterWrite = [&] { if (fake.writes == c.stopAfterWrite) stop(); };

        auto sent = send (*port, first);
        if (sent && c.stopBeforeSecond)
        {
            const std::lock_guard<std::mutex> lock (fake.mutex);
            stop();
        }
        sent = sent && send (*port, second);
        if (sent && c.stopBeforeDrain)
        {
            const std::lock_guard<std::mutex> lock (fake.mutex);
            stop();
        }
        sent = sent && port->drain();

        EXPECT_FALSE (sent);
        EXPECT_EQ (port->failure(), c.failure);
        EXPECT_EQ (fake.received.size() - fake.pending, c.delivered);
        EXPECT_EQ (static_cast<size_t> (fake.writes), c.writes);
        EXPECT_EQ (fake.waitsOnAReadyWakeUp, 0) << "a wait on the stop's wake-up returns at once, again and again";
        if (c.after == After::takesNothing)
        {
            EXPECT_GE (fake.clockMs - stoppedAtMs, MidiOutputPort::stopNoProgressMs);
            EXPECT_LE (fake.clockMs - stoppedAtMs, MidiOutputPort::stopNoProgressMs + 300);
        }

        // Nothing more goes out, and a message that went out whole is not cut by the close.
        EXPECT_FALSE (send (*port, second));
        EXPECT_FALSE (port->drain());
        EXPECT_EQ (static_cast<size_t> (fake.writes), c.writes);
        port.reset();
        EXPECT_EQ (fake.received.size() - fake.dropped, c.delivered + fake.pendingAtClose);
        if (c.after == After::takes)
        {
            EXPECT_EQ (fake.received.size(), c.delivered) << "whole messages only";
        }
    }
}

TEST (AlsaRawMidi, MessagesThatGatheredButNeverBeganToGoOutAreDroppedByAStopOrAClose)
{
    enum class Then { send, drain, close };
    for (const auto then : { Then::send, Then::drain, Then::close })
    {
        FakeSoundSystem fake;
        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE (send (*port, sysex (100, i)));

        if (then == Then::close)
        {
            port.reset();
        }
        else
        {
            port->stop();
            EXPECT_FALSE (then == Then::send ? send (*port, sysex (100, 3)) : port->drain());
            EXPECT_EQ (port->failure(), Failure::stopped);
        }
        EXPECT_EQ (fake.writes, 0);
        EXPECT_TRUE (fake.received.empty());
    }
}

TEST (AlsaRawMidi, StopWakesASendOrDrainThatWaitsForTheDevice)
{
    for (const bool inDrain : { false, true })
    {
        SCOPED_TRACE (inDrain ? "drain" : "send");
        FakeSoundSystem fake;
        fake.bufferSize = 599;
        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);

        // The first message fills the buffer and is written by the next send
        // or the drain; the device takes nothing of it.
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
        ASSERT_EQ (whenReturned.wait_for (std::chrono::seconds (10)), std::future_status::ready);
        // The message in the buffer had its chance to go out: the device took
        // nothing of it for stopNoProgressMs after the stop.
        EXPECT_LT (whenReturned.get() - stopped, std::chrono::milliseconds (MidiOutputPort::stopNoProgressMs + 2000));
        waiting.join();

        EXPECT_FALSE (result);
        EXPECT_EQ (port->failure(), Failure::stopped);
        EXPECT_EQ (fake.received.size(), 599u);
        EXPECT_LT (fake.waits, 100) << "the wait after the stop spins";

        EXPECT_FALSE (send (*port, sysex (5, 3)));
        EXPECT_FALSE (port->drain());
        EXPECT_EQ (port->failure(), Failure::stopped);

        // What is left is dropped: the close does not hold up the caller.
        port.reset();
        EXPECT_EQ (fake.closes, 1);
        EXPECT_EQ (fake.closedOn, std::this_thread::get_id());
        EXPECT_EQ (fake.pendingAtClose, 0u);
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
        EXPECT_EQ (fake.received.size(), 60u) << "both messages go in one write";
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

    // Three writes the kernel took 599 bytes of, and one it took 300 of, before the device went away.
    EXPECT_EQ (sound.received.size(), 599u + 599u + 599u + 300u);
    EXPECT_EQ (update.protocol.getStatusText(), "Update failed: the device went away during the transfer");
    EXPECT_TRUE (update.midi.isEnabled());
}

TEST (AlsaRawMidi, APedalPluggedBackInWhileIdleIsOpenedAfreshAndTheNextUpdateGoesOutWhole)
{
    // It comes back under the same card, id and name, so its entry is still the chosen one.
    struct Case
    {
        const char* what;
        bool unplugged;
        void (*readTheListOrChooseAgain) (MidiInterfaceClass&);
        int opens;
    };
    const Case cases[] = {
        { "the list is read (as the update button does)", true, [] (MidiInterfaceClass& m) { m.refreshOutputList(); }, 2 },
        { "the pedal is chosen again", true, [] (MidiInterfaceClass& m) { m.selectOutputDevice (1); }, 2 },
        { "never unplugged: the open port stays", false, [] (MidiInterfaceClass& m) { m.refreshOutputList(); m.selectOutputDevice (1); }, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FakeSoundSystem sound;
        UpdateThroughRawMidi update (sound.functions());
        update.run();
        ASSERT_EQ (update.protocol.getStatusText(), "Update completed");

        sound.received.clear();
        if (c.unplugged)
            sound.unplugAndPlugBack();
        c.readTheListOrChooseAgain (update.midi);
        pumpMessages();
        EXPECT_TRUE (update.midi.isConnected());
        EXPECT_EQ (sound.opens, c.opens);
        EXPECT_EQ (sound.closes, c.opens - 1);

        update.run();
        const auto size = static_cast<size_t> (update.image.getSize());
        ASSERT_EQ (sound.received.size(), size);
        EXPECT_EQ (std::memcmp (sound.received.data(), update.image.getData(), size), 0);
        EXPECT_EQ (update.protocol.getStatusText(), "Update completed");
    }
}
