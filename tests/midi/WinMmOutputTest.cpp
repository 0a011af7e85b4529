#include "midi/WinMmOutput.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <tuple>
#include <utility>

namespace
{
using Result = WinMmFunctions::Result;
using Failure = MidiOutputPort::Failure;

// A made-up WinMM with one driver behind all its devices. A long message the
// device takes is done at once, or never when `completes` is off; a reset hands
// every queued header back, done.
struct FakeWinMm
{
    struct Device
    {
        juce::String name;
        juce::String interfacePath;
        bool describable = true;
    };

    struct FakeHeader : WinMmFunctions::Header
    {
        FakeHeader (FakeWinMm& w, const juce::uint8* data, int n) : winmm (w), bytes (data, data + n) {}
        ~FakeHeader() override { if (prepared) winmm.freedWhilePrepared = true; }

        FakeWinMm& winmm;
        std::vector<juce::uint8> bytes;
        bool prepared = false, queued = false;
        std::atomic<bool> done { false };
    };

    std::vector<Device> devices { { "UM-ONE", "\\\\?\\usb#vid_0582&pid_012a#um-one" } };
    Result openResult = Result::ok, prepareResult = Result::ok, shortResult = Result::ok;
    Result longResult = Result::ok;
    int busyLongSends = 0; // this many long sends first find the device not ready
    bool completes = true;
    bool virtualClock = false; // sleeps advance `clock` instead of waiting

    int openedIndex = -1;
    std::vector<std::string> sent; // what the device took, in order
    std::vector<FakeHeader*> queue;
    int prepares = 0, unprepares = 0, resets = 0, closes = 0;
    bool freedWhilePrepared = false;
    std::atomic<juce::int64> clock { 0 };

    static WinMmFunctions::Handle handle() { return reinterpret_cast<WinMmFunctions::Handle> (0x1234); }
    static FakeHeader& fake (WinMmFunctions::Header& h) { return static_cast<FakeHeader&> (h); }

    WinMmFunctions functions()
    {
        WinMmFunctions f;
        f.numberOfOutputs = [this] { return static_cast<unsigned> (devices.size()); };
        f.outputName = [this] (unsigned index, juce::String& name)
        {
            name = devices.at (index).name;
            return devices.at (index).describable;
        };
        f.interfacePath = [this] (unsigned index) { return devices.at (index).interfacePath; };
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
            ++prepares;
            fake (header).prepared = prepareResult == Result::ok;
            return prepareResult;
        };
        f.sendLong = [this] (WinMmFunctions::Handle, WinMmFunctions::Header& header)
        {
            auto& m = fake (header);
            EXPECT_TRUE (m.prepared);
            if (busyLongSends > 0 && busyLongSends--)
                return Result::busy;
            if (longResult != Result::ok)
                return longResult;

            m.queued = true;
            queue.push_back (&m);
            if (completes)
                finish (m);
            return Result::ok;
        };
        f.isDone = [] (const WinMmFunctions::Header& header) { return static_cast<const FakeHeader&> (header).done.load(); };
        f.unprepare = [this] (WinMmFunctions::Handle, WinMmFunctions::Header& header)
        {
            auto& m = fake (header);
            if (m.queued && ! m.done)
                return Result::busy;
            m.prepared = false;
            ++unprepares;
            return Result::ok;
        };
        f.sendShort = [this] (WinMmFunctions::Handle, juce::uint32 packed)
        {
            if (shortResult == Result::ok)
                sent.push_back ("short " + juce::String::toHexString (static_cast<int> (packed)).toStdString());
            return shortResult;
        };
        f.reset = [this] (WinMmFunctions::Handle)
        {
            ++resets;
            for (auto* m : queue)
                m->done = true;
            queue.clear();
            return Result::ok;
        };
        f.close = [this] (WinMmFunctions::Handle)
        {
            ++closes;
            return Result::ok;
        };
        f.now = [this]
        {
            if (virtualClock)
                return clock.load();
            using namespace std::chrono;
            return static_cast<juce::int64> (duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count());
        };
        f.sleep = [this] (int ms)
        {
            if (virtualClock)
                clock += ms;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (ms));
        };
        return f;
    }

    void finish (FakeHeader& m)
    {
        sent.push_back ("long " + juce::String::toHexString (m.bytes.data(), static_cast<int> (m.bytes.size())).toStdString());
        m.done = true;
        queue.erase (std::remove (queue.begin(), queue.end(), &m), queue.end());
    }

    std::unique_ptr<MidiOutputPort> open() { return openWinMmOutput (functions(), devices.front().interfacePath, devices.front().name); }
};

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
                      { "Third", "\\\\?\\usb#third" } };

    EXPECT_EQ (openWinMmOutput (winmm.functions(), "\\\\?\\usb#second", "Third"), nullptr);
    EXPECT_EQ (winmm.openedIndex, -1);

    EXPECT_NE (openWinMmOutput (winmm.functions(), "\\\\?\\usb#third", "Third"), nullptr);
    EXPECT_EQ (winmm.openedIndex, 2);
}

TEST (WinMmOutput, SendReturnsOnceTheDeviceIsDoneAndCloseResetsAndCloses)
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

    const std::vector<std::string> expected { "long f0 00 21 7b 01 02 f7", "short 7f3c90", "long f0 f7" };
    EXPECT_EQ (winmm.sent, expected);
    EXPECT_EQ (winmm.unprepares, winmm.prepares);

    port.reset();
    EXPECT_EQ (winmm.resets, 1);
    EXPECT_EQ (winmm.closes, 1);
    EXPECT_FALSE (winmm.freedWhilePrepared);
}

TEST (WinMmOutput, AnErrorFromTheSystemIsGoneAndThePortStaysFailed)
{
    struct Case
    {
        const char* what;
        Result FakeWinMm::*call;
        std::vector<juce::uint8> message;
    };
    const Case cases[] {
        { "prepare", &FakeWinMm::prepareResult, { 0xf0, 0x01, 0xf7 } },
        { "long send", &FakeWinMm::longResult, { 0xf0, 0x01, 0xf7 } },
        { "short send", &FakeWinMm::shortResult, { 0xb0, 0x7b, 0x00 } },
    };

    for (const auto& c : cases)
    {
        FakeWinMm winmm;
        auto port = winmm.open();
        winmm.*c.call = Result::failed;

        EXPECT_FALSE (send (*port, c.message)) << c.what;
        EXPECT_EQ (port->failure(), Failure::gone) << c.what;

        // The device works again, but half a message may have reached it.
        winmm.*c.call = Result::ok;
        EXPECT_FALSE (send (*port, { 0xf0, 0x02, 0xf7 })) << c.what;
        EXPECT_EQ (port->failure(), Failure::gone) << c.what;
        EXPECT_FALSE (port->drain()) << c.what;
        EXPECT_EQ (port->failure(), Failure::gone) << c.what;

        EXPECT_TRUE (winmm.sent.empty()) << c.what;
        port.reset();
        EXPECT_FALSE (winmm.freedWhilePrepared) << c.what;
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
        winmm.completes = false;
        winmm.virtualClock = true;
        auto port = winmm.open();

        std::vector<juce::uint8> message (static_cast<size_t> (size), 0x01);
        message.front() = 0xf0;
        message.back() = 0xf7;

        EXPECT_FALSE (send (*port, message)) << size;
        EXPECT_EQ (port->failure(), Failure::stalled) << size;
        EXPECT_GE (winmm.clock.load(), expectedStallMs) << size;
        EXPECT_LT (winmm.clock.load(), expectedStallMs + 100) << size;
        EXPECT_EQ (winmm.resets, 1) << size;
        EXPECT_EQ (winmm.unprepares, 1) << size;

        // Nothing more goes to a device that stalled.
        EXPECT_FALSE (send (*port, { 0xf0, 0x02, 0xf7 })) << size;
        EXPECT_EQ (port->failure(), Failure::stalled) << size;
        EXPECT_FALSE (port->drain()) << size;
        EXPECT_EQ (port->failure(), Failure::stalled) << size;
        EXPECT_EQ (winmm.prepares, 1) << size;

        port.reset();
        EXPECT_FALSE (winmm.freedWhilePrepared) << size;
    }
}

TEST (WinMmOutput, StopEndsAWaitingSendPromptlyAndEveryLaterOne)
{
    FakeWinMm winmm;
    winmm.completes = false;
    auto port = winmm.open();

    std::atomic<juce::int64> stoppedAt { 0 };
    std::thread stopper ([&]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
        stoppedAt = juce::Time::getMillisecondCounter();
        port->stop();
    });

    EXPECT_FALSE (send (*port, { 0xf0, 0x01, 0xf7 }));
    const auto returnedAt = static_cast<juce::int64> (juce::Time::getMillisecondCounter());
    stopper.join();

    EXPECT_EQ (port->failure(), Failure::stopped);
    EXPECT_LT (returnedAt - stoppedAt, 100);
    EXPECT_EQ (winmm.resets, 1);
    EXPECT_EQ (winmm.unprepares, winmm.prepares);

    EXPECT_FALSE (send (*port, { 0x90, 0x3c, 0x7f }));
    EXPECT_EQ (port->failure(), Failure::stopped);
    EXPECT_FALSE (port->drain());
    EXPECT_EQ (port->failure(), Failure::stopped);
    EXPECT_TRUE (winmm.sent.empty());

    port.reset();
    EXPECT_FALSE (winmm.freedWhilePrepared);
}
}
