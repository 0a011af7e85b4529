#include "midi/WinMmOutput.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <tuple>
#include <utility>

namespace
{
using Result = WinMmFunctions::Result;
using Failure = MidiOutputPort::Failure;

// A made-up WinMM with one driver behind all its devices, which the port calls
// from two threads. It records what reaches the device (messages, resets and
// the close, in order) and every misuse of the system it would punish.
struct FakeWinMm
{
    struct Device
    {
        juce::String name;
        juce::String interfacePath;
        bool describable = true;
    };

    // What the call for a long message does.
    enum class LongSend
    {
        takes,               // the device takes it; done when the call returns
        neverDone,           // the call returns, the device keeps the header until a reset
        fails,               // the call fails at once (MMSYSERR_ERROR)
        blocksUntilReset,    // the classic driver while the device takes nothing: a reset hands the header back and ends the call
        blocksUntilReleased, // Windows MIDI Services: a reset does nothing; the call fails once the test lets it
    };

    struct FakeHeader : WinMmFunctions::Header
    {
        FakeHeader (FakeWinMm& w, const juce::uint8* data, int n) : winmm (w), bytes (data, data + n) {}

        ~FakeHeader() override
        {
            const std::lock_guard<std::mutex> hold (winmm.mutex);
            if (prepared || inCall)
                winmm.faults.push_back ("a header freed while the system has it");
        }

        FakeWinMm& winmm;
        std::vector<juce::uint8> bytes;
        bool prepared = false, queued = false, inCall = false, done = false;
    };

    std::vector<Device> devices { { "UM-ONE", "\\\\?\\usb#vid_0582&pid_012a#um-one" } };
    std::vector<Device> devicesOnceFailed; // the list from a failed call on, when not empty
    Result openResult = Result::ok, prepareResult = Result::ok, shortResult = Result::ok;
    LongSend longSend = LongSend::takes;
    int busyLongSends = 0; // this many long sends first find the device not ready
    bool virtualClock = false; // waits advance `clock` instead of taking time
    std::function<void()> whileInCall; // runs on the sending thread inside a long send that holds its header

    std::mutex mutex;
    std::condition_variable changed;
    int openedIndex = -1;
    std::vector<std::string> device; // what reached the device, in order
    std::vector<std::string> faults;
    juce::StringArray logged;
    int prepares = 0, unprepares = 0, longCalls = 0;
    std::vector<FakeHeader*> queue;
    FakeHeader* entered = nullptr; // its call has not returned
    bool waiting = false;          // and waits for the device
    bool foundNotDone = false;     // the last look at a header
    std::atomic<juce::int64> clock { 0 };

    static WinMmFunctions::Handle handle() { return reinterpret_cast<WinMmFunctions::Handle> (0x1234); }
    static FakeHeader& fake (WinMmFunctions::Header& h) { return static_cast<FakeHeader&> (h); }

    // Time passes by itself only while the port waits for the system: for a
    // call that blocks, or for a header it has found not done yet. Otherwise
    // the port waits for its own send thread, which must get to run.
    bool holding()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        return waiting || foundNotDone;
    }

    Result blockingSend (std::unique_lock<std::mutex>& hold, FakeHeader& m)
    {
        m.inCall = true;
        entered = &m;
        hold.unlock();
        if (whileInCall)
            whileInCall();
        hold.lock();

        waiting = m.inCall;
        changed.wait (hold, [&] { return ! m.inCall; });
        waiting = false;
        entered = nullptr;

        if (longSend == LongSend::blocksUntilReset)
            return Result::ok;

        return fail();
    }

    Result fail()
    {
        if (! devicesOnceFailed.empty())
            devices = devicesOnceFailed;
        return Result::failed;
    }

    // Ends a call that blocks until released.
    void release()
    {
        const std::lock_guard<std::mutex> hold (mutex);
        if (entered != nullptr)
            entered->inCall = false;
        changed.notify_all();
    }

    // Waits (up to a limit far beyond any test) for something the port's
    // threads do.
    template <typename Condition>
    bool waitFor (Condition&& condition)
    {
        std::unique_lock<std::mutex> hold (mutex);
        return changed.wait_for (hold, std::chrono::seconds (20), condition);
    }

    bool closed() { return waitFor ([this] { return std::find (device.begin(), device.end(), "close") != device.end(); }); }

    WinMmFunctions functions()
    {
        WinMmFunctions f;
        f.numberOfOutputs = [this]
        {
            const std::lock_guard<std::mutex> hold (mutex);
            return static_cast<unsigned> (devices.size());
        };
        f.outputName = [this] (unsigned index, juce::String& name)
        {
            const std::lock_guard<std::mutex> hold (mutex);
            name = devices.at (index).name;
            return devices.at (index).describable;
        };
        f.interfacePath = [this] (unsigned index)
        {
            const std::lock_guard<std::mutex> hold (mutex);
            return devices.at (index).interfacePath;
        };
        f.open = [this] (unsigned index, WinMmFunctions::Handle& opened)
        {
            if (openResult != Result::ok)
                return openResult;
            openedIndex = static_cast<int> (index);
            opened = handle();
            return Result::ok;
        };
        f.makeHeader = [this] (const juce::uint8* data, int n) -> std::unique_ptr<WinMmFunctions::Header>
        {
            return std::make_unique<FakeHeader> (*this, data, n);
        };
        f.prepare = [this] (WinMmFunctions::Handle h, WinMmFunctions::Header& header)
        {
            EXPECT_EQ (h, handle());
            const std::lock_guard<std::mutex> hold (mutex);
            ++prepares;
            fake (header).prepared = prepareResult == Result::ok;
            return prepareResult;
        };
        f.sendLong = [this] (WinMmFunctions::Handle, WinMmFunctions::Header& header)
        {
            std::unique_lock<std::mutex> hold (mutex);
            auto& m = fake (header);
            if (! m.prepared)
                faults.push_back ("a long send of an unprepared header");
            if (busyLongSends > 0 && busyLongSends--)
                return Result::busy;

            ++longCalls;
            switch (longSend)
            {
                case LongSend::takes:
                    device.push_back ("long " + juce::String::toHexString (m.bytes.data(), static_cast<int> (m.bytes.size())).toStdString());
                    m.done = true;
                    return Result::ok;

                case LongSend::neverDone:
                    m.queued = true;
                    queue.push_back (&m);
                    if (whileInCall)
                        whileInCall();
                    return Result::ok;

                case LongSend::fails:
                    return fail();

                case LongSend::blocksUntilReset:
                case LongSend::blocksUntilReleased:
                    return blockingSend (hold, m);
            }
            return Result::failed;
        };
        f.isDone = [this] (const WinMmFunctions::Header& header)
        {
            const std::lock_guard<std::mutex> hold (mutex);
            foundNotDone = ! static_cast<const FakeHeader&> (header).done;
            return ! foundNotDone;
        };
        f.unprepare = [this] (WinMmFunctions::Handle, WinMmFunctions::Header& header)
        {
            const std::lock_guard<std::mutex> hold (mutex);
            auto& m = fake (header);
            if ((m.queued && ! m.done) || m.inCall)
                return Result::busy;
            m.prepared = false;
            ++unprepares;
            return Result::ok;
        };
        f.sendShort = [this] (WinMmFunctions::Handle, juce::uint32 packed)
        {
            const std::lock_guard<std::mutex> hold (mutex);
            if (shortResult == Result::ok)
                device.push_back ("short " + juce::String::toHexString (static_cast<int> (packed)).toStdString());
            return shortResult;
        };
        f.reset = [this] (WinMmFunctions::Handle)
        {
            const std::lock_guard<std::mutex> hold (mutex);
            device.push_back ("reset");
            foundNotDone = false;
            for (auto* m : queue)
                m->done = true;
            queue.clear();
            if (entered != nullptr && longSend == LongSend::blocksUntilReset)
            {
                entered->inCall = false;
                entered->done = true;
                waiting = false;
            }
            changed.notify_all();
            return Result::ok;
        };
        f.close = [this] (WinMmFunctions::Handle)
        {
            const std::lock_guard<std::mutex> hold (mutex);
            if (entered != nullptr)
                faults.push_back ("closed during a call");
            device.push_back ("close");
            changed.notify_all();
            return Result::ok;
        };
        f.stackName = [] { return juce::String ("Windows MIDI Services"); };
        f.log = [this] (const juce::String& line)
        {
            const std::lock_guard<std::mutex> hold (mutex);
            logged.add (line);
        };
        f.now = [this]
        {
            if (virtualClock)
                return clock.load();
            using namespace std::chrono;
            return static_cast<juce::int64> (duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count());
        };
        f.wait = [this] (juce::WaitableEvent& wake, int ms)
        {
            if (! virtualClock)
            {
                wake.wait (ms);
                return;
            }

            if (wake.wait (0))
                return;

            if (holding())
                clock += ms;
            else if (! wake.wait (1))
                clock += std::min (ms, 2);
        };
        return f;
    }

    std::unique_ptr<MidiOutputPort> open() { return openWinMmOutput (functions(), devices.front().interfacePath, devices.front().name); }
};

using LongSend = FakeWinMm::LongSend;

bool send (MidiOutputPort& port, std::vector<juce::uint8> bytes)
{
    return port.sendMessage (bytes.data(), static_cast<int> (bytes.size()));
}

TEST (WinMmOutput, ListsAndIdentifiesOutputsAsTheFrameworkDoesAndOpensTheOneNamed)
{
    FakeWinMm winmm;
    winmm.devices = { { "UM-ONE", "\\\\?\\usb#um-one" },
                      { "Unreadable", "\\\\?\\usb#unreadable", false },
                      { "Loop", "" },
                      { "Loop", "" },
                      { "UM-ONE", "\\\\?\\usb#um-one-b" } };

    const auto outputs = listWinMmOutputs (winmm.functions());
    ASSERT_EQ (outputs.size(), 4u);
    const std::vector<std::tuple<unsigned, const char*, const char*>> expected {
        { 0, "UM-ONE", "\\\\?\\usb#um-one" },
        { 2, "Loop", "Loop" },
        { 3, "Loop-2", "Loop-2" },
        { 4, "UM-ONE-2", "\\\\?\\usb#um-one-b" } };
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (outputs[i].index, std::get<0> (expected[i])) << i;
        EXPECT_EQ (outputs[i].name, std::get<1> (expected[i])) << i;
        EXPECT_EQ (outputs[i].identifier, std::get<2> (expected[i])) << i;
    }

    EXPECT_NE (openWinMmOutput (winmm.functions(), "Loop-2", "Loop-2"), nullptr);
    EXPECT_EQ (winmm.openedIndex, 3);

    // Gone from the list since it was chosen, or held by another program.
    winmm.openedIndex = -1;
    EXPECT_EQ (openWinMmOutput (winmm.functions(), "Loop-3", "Loop-3"), nullptr);
    EXPECT_EQ (winmm.openedIndex, -1);
    winmm.openResult = Result::failed;
    EXPECT_EQ (openWinMmOutput (winmm.functions(), "Loop", "Loop"), nullptr);
}

TEST (WinMmOutput, NeverOpensAnotherDeviceThanTheOneTheFrameworkListedByThatName)
{
    // The framework skips a device the system can't describe but counts the
    // rest by their place in its own list when it asks for their interface
    // paths, so here it lists "Third" under the second device's path.
    FakeWinMm winmm;
    winmm.devices = { { "First", "\\\\?\\usb#first", false },
                      { "Second", "\\\\?\\usb#second" },
                      { "Third", "\\\\?\\usb#third" },
                      { "Loop", "" } };

    EXPECT_EQ (openWinMmOutput (winmm.functions(), "\\\\?\\usb#second", "Third"), nullptr);
    EXPECT_EQ (winmm.openedIndex, -1);

    // Without an interface path the name is all there is to go by.
    EXPECT_EQ (openWinMmOutput (winmm.functions(), "Loop", "Loop 2"), nullptr);
    EXPECT_EQ (winmm.openedIndex, -1);

    EXPECT_NE (openWinMmOutput (winmm.functions(), "\\\\?\\usb#third", "Third"), nullptr);
    EXPECT_EQ (winmm.openedIndex, 2);
    EXPECT_TRUE (winmm.logged.isEmpty());
}

TEST (WinMmOutput, SendReturnsOnceTheDeviceIsDoneAndACloseSendsNothing)
{
    FakeWinMm winmm;
    winmm.busyLongSends = 3;
    auto port = winmm.open();
    ASSERT_NE (port, nullptr);

    EXPECT_TRUE (send (*port, { 0xf0, 0x00, 0x21, 0x7b, 0x01, 0x02, 0xf7 }));
    EXPECT_TRUE (send (*port, { 0x90, 0x3c, 0x7f }));
    EXPECT_TRUE (send (*port, { 0xf0, 0xf7 }));
    EXPECT_TRUE (port->drain());
    EXPECT_EQ (port->failure(), Failure::none);

    port.reset();
    const std::vector<std::string> expected { "long f0 00 21 7b 01 02 f7", "short 7f3c90", "long f0 f7", "close" };
    EXPECT_EQ (winmm.device, expected);
    EXPECT_EQ (winmm.unprepares, winmm.prepares);
    EXPECT_TRUE (winmm.faults.empty()) << winmm.faults.front();
}

TEST (WinMmOutput, AnErrorFromTheSystemFailsThePortForGood)
{
    struct Case
    {
        const char* what;
        void (*failing) (FakeWinMm&, bool);
        std::vector<juce::uint8> message;
        Failure expected;
    };
    const Case cases[] {
        { "prepare", [] (FakeWinMm& w, bool on) { w.prepareResult = on ? Result::failed : Result::ok; }, { 0xf0, 0x01, 0xf7 }, Failure::gone },
        // Still listed: it stopped taking data.
        { "long send", [] (FakeWinMm& w, bool on) { w.longSend = on ? LongSend::fails : LongSend::takes; }, { 0xf0, 0x01, 0xf7 }, Failure::stalled },
        { "short send", [] (FakeWinMm& w, bool on) { w.shortResult = on ? Result::failed : Result::ok; }, { 0xb0, 0x7b, 0x00 }, Failure::gone },
    };

    for (const auto& c : cases)
    {
        FakeWinMm winmm;
        winmm.virtualClock = true;
        auto port = winmm.open();
        c.failing (winmm, true);

        EXPECT_FALSE (send (*port, c.message)) << c.what;
        EXPECT_EQ (port->failure(), c.expected) << c.what;

        // The device works again, but half a message may have reached it.
        c.failing (winmm, false);
        EXPECT_FALSE (send (*port, { 0xf0, 0x02, 0xf7 })) << c.what;
        EXPECT_EQ (port->failure(), c.expected) << c.what;
        EXPECT_FALSE (port->drain()) << c.what;
        EXPECT_EQ (port->failure(), c.expected) << c.what;

        port.reset();
        EXPECT_EQ (winmm.device, std::vector<std::string> { "close" }) << c.what;
        EXPECT_TRUE (winmm.faults.empty()) << c.what;
    }
}

TEST (WinMmOutput, DeviceThatNeverFinishesStallsAfterTheLimitAndGetsItsHeaderBack)
{
    // The system tells nothing until a long message is all out, so a long one
    // is allowed the time its bytes take at 31250 baud on top of the limit.
    const std::vector<std::pair<int, juce::int64>> cases { { 3, 10000 }, { 6250, 12000 } };

    for (const auto& [size, expectedStallMs] : cases)
    {
        FakeWinMm winmm;
        winmm.longSend = LongSend::neverDone;
        winmm.virtualClock = true;
        auto port = winmm.open();

        std::vector<juce::uint8> message (static_cast<size_t> (size), 0x01);
        message.front() = 0xf0;
        message.back() = 0xf7;

        EXPECT_FALSE (send (*port, message)) << size;
        EXPECT_EQ (port->failure(), Failure::stalled) << size;
        EXPECT_GE (winmm.clock.load(), expectedStallMs) << size;
        EXPECT_LT (winmm.clock.load(), expectedStallMs + 100) << size;
        EXPECT_EQ (winmm.device, std::vector<std::string> { "reset" }) << size;
        EXPECT_EQ (winmm.unprepares, 1) << size;

        // Nothing more goes to a device that stalled.
        EXPECT_FALSE (send (*port, { 0xf0, 0x02, 0xf7 })) << size;
        EXPECT_EQ (port->failure(), Failure::stalled) << size;
        EXPECT_FALSE (port->drain()) << size;
        EXPECT_EQ (port->failure(), Failure::stalled) << size;
        EXPECT_EQ (winmm.prepares, 1) << size;

        port.reset();
        EXPECT_TRUE (winmm.faults.empty()) << size;
    }
}

// The long send's call blocks on both of Windows' MIDI stacks, and an error
// from it is not always a device that left. Each row: the system's behaviour,
// one message sent, then the port closed; the clock is the fake's, so the
// bounds are the port's own and not the machine's.
TEST (WinMmOutput, EndsEverySendWithinItsBoundsAndSendsNothingUnasked)
{
    const juce::String pedalPath = "\\\\?\\usb#vid_1209&pid_7a01#pedal", otherPath = "\\\\?\\usb#vid_0582&pid_012a#other";
    const std::vector<FakeWinMm::Device> bothListed { { "Other", otherPath }, { "Pedal", pedalPath } };
    const std::vector<FakeWinMm::Device> pedalRenumbered { { "Pedal", pedalPath } }, pedalGone { { "Other", otherPath } };

    // Stop ends a send within 100 ms; nothing else waits out the stall limit.
    constexpr juce::int64 promptly = 100, beforeStall = MidiOutputPort::stallTimeoutMs - 1;

    struct Case
    {
        const char* what;
        LongSend longSend;
        bool stopInTheCall = false;
        std::vector<FakeWinMm::Device> listOnceFailed; // empty: as before
        const char* listedAs = "Pedal";                 // the name it was chosen by
        Failure expected = Failure::none;
        std::vector<std::string> reachesDevice;         // by the time it has closed
        juce::int64 withinMs[2] = { 0, beforeStall };   // from the stop, or else from the send
        std::vector<const char*> logSays;               // empty: nothing logged
    };

    const Case cases[] {
        { "the device takes it; a normal close sends nothing", LongSend::takes, false, {}, "Pedal",
          Failure::none, { "long f0 01 f7", "close" }, { 0, beforeStall }, {} },
        { "renamed since it was chosen: opened by its interface path, and logged", LongSend::takes, false, {}, "Pedal (update mode)",
          Failure::none, { "long f0 01 f7", "close" }, { 0, beforeStall }, { "\"Pedal (update mode)\" is now named \"Pedal\"", "usb#vid_1209&pid_7a01#pedal" } },
        { "classic stack: stop while the call blocks", LongSend::blocksUntilReset, true, {}, "Pedal",
          Failure::stopped, { "reset", "close" }, { 0, promptly }, {} },
        { "Windows MIDI Services: stop while the call blocks; its reset ends nothing, so the close waits for the call",
          LongSend::blocksUntilReleased, true, {}, "Pedal", Failure::stopped, { "reset", "close" }, { 0, promptly }, {} },
        { "a driver that keeps the header after the call: stop", LongSend::neverDone, true, {}, "Pedal",
          Failure::stopped, { "reset", "close" }, { 0, promptly }, {} },
        { "classic stack: the call blocks past the stall limit", LongSend::blocksUntilReset, false, {}, "Pedal",
          Failure::stalled, { "reset", "close" }, { 10000, 10100 }, { "\"Pedal\": the device took nothing", "Windows MIDI Services" } },
        { "Windows MIDI Services: the call blocks past the stall limit; the close waits for the call",
          LongSend::blocksUntilReleased, false, {}, "Pedal", Failure::stalled, { "reset", "close" }, { 10000, 10100 },
          { "\"Pedal\": the device took nothing" } },
        { "an error while the device is still listed: it stopped taking data", LongSend::fails, false, {}, "Pedal",
          Failure::stalled, { "close" }, { 0, beforeStall }, { "\"Pedal\"", "still listed: it stopped taking data (Windows MIDI Services)" } },
        { "an error while the device is still listed, renumbered since the open", LongSend::fails, false, pedalRenumbered, "Pedal",
          Failure::stalled, { "close" }, { 0, beforeStall }, { "still listed: it stopped taking data" } },
        { "an error and the device has left the list: it went away", LongSend::fails, false, pedalGone, "Pedal",
          Failure::gone, { "close" }, { 0, beforeStall }, { "no longer listed: it went away (Windows MIDI Services)" } },
    };

    // A row that fails its open stops there, not the rows after it.
    const auto check = [&] (const Case& c)
    {
        SCOPED_TRACE (c.what);
        FakeWinMm winmm;
        winmm.virtualClock = true;
        winmm.longSend = c.longSend;
        winmm.devices = bothListed;
        winmm.devicesOnceFailed = c.listOnceFailed;

        auto port = openWinMmOutput (winmm.functions(), pedalPath, c.listedAs);
        ASSERT_NE (port, nullptr);
        EXPECT_EQ (winmm.openedIndex, 1);

        std::atomic<juce::int64> stoppedAt { -1 };
        if (c.stopInTheCall)
            winmm.whileInCall = [&] { stoppedAt = winmm.clock.load(); port->stop(); };

        const auto sentAt = winmm.clock.load();
        EXPECT_EQ (send (*port, { 0xf0, 0x01, 0xf7 }), c.expected == Failure::none);
        EXPECT_EQ (port->failure(), c.expected);

        const auto took = winmm.clock.load() - (c.stopInTheCall ? stoppedAt.load() : sentAt);
        EXPECT_GE (took, c.withinMs[0]);
        EXPECT_LE (took, c.withinMs[1]);

        // Never sent again by itself, nor anything after a failure.
        if (c.expected != Failure::none)
        {
            EXPECT_FALSE (send (*port, { 0xf0, 0x02, 0xf7 }));
            EXPECT_FALSE (port->drain());
            EXPECT_EQ (port->failure(), c.expected);
        }

        port.reset();
        if (c.longSend == LongSend::blocksUntilReleased)
        {
            {
                const std::lock_guard<std::mutex> hold (winmm.mutex);
                EXPECT_EQ (std::count (winmm.device.begin(), winmm.device.end(), "close"), 0);
            }
            winmm.release();
        }

        ASSERT_TRUE (winmm.closed());
        const std::lock_guard<std::mutex> hold (winmm.mutex);
        EXPECT_EQ (winmm.device, c.reachesDevice);
        EXPECT_EQ (winmm.longCalls, 1);
        EXPECT_EQ (winmm.unprepares, winmm.prepares);
        EXPECT_TRUE (winmm.faults.empty()) << winmm.faults.front();

        const auto log = winmm.logged.joinIntoString ("\n");
        EXPECT_EQ (log.isEmpty(), c.logSays.empty()) << log;
        for (const auto* text : c.logSays)
            EXPECT_TRUE (log.contains (text)) << text << " not in: " << log;
    };

    for (const auto& c : cases)
        check (c);
}
}
