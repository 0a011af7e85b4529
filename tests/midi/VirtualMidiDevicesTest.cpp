#include "midi/VirtualMidiDevices.h"
#include "midi/MidiInterfaceClass.h"
#include "support/FakeMidiDevices.h"
#include <gtest/gtest.h>
#include <chrono>
#include <thread>

namespace
{
struct Problems
{
    juce::StringArray reported;
    ProblemReporter reporter() { return [this] (const juce::String& p) { reported.add (p); }; }
};

// A layer of the devices `description` gives, with its first device opened.
struct OpenedDevice
{
    explicit OpenedDevice (const juce::String& description)
        : layer (createVirtualMidiDevices (description, problems.reporter())), port (layer->openOutput (0)) {}

    Problems problems;
    std::unique_ptr<MidiDeviceLayer> layer;
    std::unique_ptr<MidiOutputPort> port;
};

// A SysEx message of `length` bytes: F0, zeros, F7.
std::vector<juce::uint8> sysexOfLength (size_t length)
{
    std::vector<juce::uint8> message (length, 0x00);
    message.front() = 0xf0;
    message.back() = 0xf7;
    return message;
}

TEST (VirtualMidiDevices, ParsesNamesAndOptions)
{
    Problems problems;
    const auto devices = parseVirtualDevices (" Tindral Flanger , rate=20000, buffer = 4096, capture = /tmp/p.syx ;Busy Synth,busy;"
                                              "Short,unplug-after=3,replug-after=0.5;;  Logged, log = /tmp/t.log,stall-after=20", problems.reporter());

    ASSERT_EQ (devices.size(), 4u);
    EXPECT_EQ (devices[0].name, "Tindral Flanger");
    EXPECT_EQ (devices[0].bytesPerSecond, 20000.0);
    EXPECT_EQ (devices[0].bufferBytes, 4096);
    EXPECT_EQ (devices[0].capturePath, "/tmp/p.syx");
    EXPECT_FALSE (devices[0].busy);
    EXPECT_EQ (devices[0].unplugAfter, -1);
    EXPECT_EQ (devices[1].name, "Busy Synth");
    EXPECT_TRUE (devices[1].busy);
    EXPECT_EQ (devices[1].bufferBytes, 0);
    EXPECT_EQ (devices[2].unplugAfter, 3);
    EXPECT_EQ (devices[2].replugAfterSeconds, 0.5);
    EXPECT_EQ (devices[2].stallAfter, -1);
    EXPECT_EQ (devices[3].stallAfter, 20);
    EXPECT_EQ (devices[3].replugAfterSeconds, -1.0);
    EXPECT_TRUE (devices[0].logPath.isEmpty());
    EXPECT_EQ (devices[3].name, "Logged");
    EXPECT_EQ (devices[3].logPath, "/tmp/t.log");
    EXPECT_TRUE (problems.reported.isEmpty());
}

TEST (VirtualMidiDevices, ReportsEachBadOptionOnceAndKeepsTheDevice)
{
    Problems problems;
    const auto devices = parseVirtualDevices ("A,rate=fast,colour=red,unplug-after=-1,busy=yes,capture=,rate=1.2.3,log=,stall-after=x,replug-after=,buffer=4k", problems.reporter());

    ASSERT_EQ (devices.size(), 1u);
    EXPECT_EQ (devices[0].name, "A");
    EXPECT_EQ (devices[0].bytesPerSecond, 0.0);
    EXPECT_FALSE (devices[0].busy);
    EXPECT_EQ (devices[0].unplugAfter, -1);
    EXPECT_EQ (devices[0].stallAfter, -1);
    EXPECT_EQ (devices[0].bufferBytes, 0);
    ASSERT_EQ (problems.reported.size(), 10);
    EXPECT_TRUE (problems.reported[0].contains ("rate=fast"));
    EXPECT_TRUE (problems.reported[1].contains ("colour=red"));
}

// The numbers of the device log's lines, five to a line.
std::vector<juce::int64> logFields (const juce::StringArray& lines)
{
    std::vector<juce::int64> fields;
    for (const auto& line : lines)
    {
        const auto parts = juce::StringArray::fromTokens (line, " ", {});
        EXPECT_EQ (parts.size(), 5) << line;
        for (const auto& p : parts)
            fields.push_back (p.getLargeIntValue());
    }
    return fields;
}

struct TempCapture
{
    juce::File file = juce::File::createTempFile ("capture.syx");
    ~TempCapture() { file.deleteFile(); }

    juce::MemoryBlock contents() const
    {
        juce::MemoryBlock block;
        file.loadFileAsData (block);
        return block;
    }
};

TEST (VirtualMidiDevices, TheReadmeAndTheManualPageDescribeEveryOptionOfTheTable)
{
    const juce::File source (FLASHMERE_SOURCE_DIR);
    const auto readme = source.getChildFile ("README.md").loadFileAsString();
    const auto manual = source.getChildFile ("packaging/flashmere.1").loadFileAsString();
    ASSERT_TRUE (readme.isNotEmpty() && manual.isNotEmpty());

    for (const auto& option : virtualDeviceOptions())
    {
        const juce::String key (option.key);
        const auto written = option.value != nullptr ? key + "=" + option.value : key;
        EXPECT_TRUE (readme.contains ("`" + written + "`")) << written << " is missing from README.md";
        // The manual page writes each dash as "\-".
        const auto manualKey = key.replace ("-", "\\-");
        EXPECT_TRUE (option.value != nullptr ? manual.contains (".BI " + manualKey + "= ") : manual.contains (".B " + manualKey + "\n"))
            << key << " has no entry in packaging/flashmere.1";
    }
}

TEST (VirtualMidiDevices, CapturesExactlyWhatWasTakenIntoAFileStartedEmpty)
{
    TempCapture capture;
    ASSERT_TRUE (capture.file.replaceWithText ("old contents"));

    Problems problems;
    auto layer = createVirtualMidiDevices ("Pedal,capture=" + capture.file.getFullPathName(), problems.reporter());
    EXPECT_EQ (layer->getOutputNames(), juce::StringArray ("Pedal"));
    EXPECT_TRUE (layer->getInputNames().isEmpty());
    EXPECT_EQ (capture.file.getSize(), 0);

    auto port = layer->openOutput (0);
    ASSERT_NE (port, nullptr);
    const juce::uint8 first[] = { 0xf0, 0x01, 0x02, 0xf7 };
    const juce::uint8 second[] = { 0xf0, 0x7f, 0xf7 };
    EXPECT_TRUE (port->sendMessage (first, 4));
    EXPECT_EQ (capture.contents(), juce::MemoryBlock (first, 4));   // flushed before the send returns
    EXPECT_TRUE (port->sendMessage (second, 3));
    EXPECT_TRUE (port->drain());

    juce::MemoryBlock expected (first, 4);
    expected.append (second, 3);
    EXPECT_EQ (capture.contents(), expected);
}

TEST (VirtualMidiDevices, RateHoldsEachSendForItsWireTime)
{
    OpenedDevice device ("Slow,rate=20000");
    auto& port = device.port;
    ASSERT_NE (port, nullptr);

    const auto message = sysexOfLength (500);

    // 4 x 500 bytes at 20000 bytes per second take at least 100 ms; only the
    // lower bound is checked, as a busy machine may take longer.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (port->sendMessage (message.data(), 500));
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 99.0);
}

TEST (VirtualMidiDevices, LogsWhenEachMessageWasTakenAndWhenItIsThrough)
{
    TempCapture log;
    ASSERT_TRUE (log.file.replaceWithText ("old contents"));

    Problems problems;
    auto layer = createVirtualMidiDevices ("Pedal,rate=10000,log=" + log.file.getFullPathName(), problems.reporter());
    EXPECT_TRUE (problems.reported.isEmpty());
    EXPECT_EQ (log.file.getSize(), 0);

    auto port = layer->openOutput (0);
    ASSERT_NE (port, nullptr);
    const auto before = std::chrono::steady_clock::now().time_since_epoch();
    const auto message = sysexOfLength (100);
    ASSERT_TRUE (port->sendMessage (message.data(), 100));
    ASSERT_TRUE (port->sendMessage (message.data(), 3));

    juce::StringArray lines;
    log.file.readLines (lines);
    lines.removeEmptyStrings();
    ASSERT_EQ (lines.size(), 2);

    const auto fields = logFields (lines);
    ASSERT_EQ (fields.size(), 10u);

    // Steady-clock nanoseconds; each message is through its wire time (100 bytes
    // at 10000 per second: 10 ms) after the previous one was, or after it was
    // taken, and its send returns once it is through. Without a buffer a
    // message is taken as soon as the send reaches the device.
    EXPECT_GE (fields[0], std::chrono::duration_cast<std::chrono::nanoseconds> (before).count());
    EXPECT_NEAR (static_cast<double> (fields[1] - fields[0]), 10000000.0, 2.0);
    EXPECT_GE (fields[2], fields[1]);
    EXPECT_EQ (fields[3], 100);
    EXPECT_EQ (fields[4], fields[0]);
    EXPECT_GE (fields[5], fields[2]);
    EXPECT_NEAR (static_cast<double> (fields[6] - juce::jmax (fields[1], fields[5])), 300000.0, 2.0);
    EXPECT_GE (fields[7], fields[6]);
    EXPECT_EQ (fields[8], 3);
    EXPECT_EQ (fields[9], fields[5]);
}

TEST (VirtualMidiDevices, BufferGathersMessagesIntoWholeWritesOnceIdleAndDrainWaitsUntilEmpty)
{
    TempCapture log, capture;
    OpenedDevice device ("Pedal,rate=2000,buffer=100,log=" + log.file.getFullPathName()
                          + ",capture=" + capture.file.getFullPathName());
    auto& port = device.port;
    ASSERT_NE (port, nullptr);

    // 100 bytes (50 ms on the wire); 30 and 40 bytes, which gather into one
    // write; then 250 bytes: more than the buffer holds, so they go alone, in
    // pieces of 100 + 100 + 50, each once the buffer emptied.
    std::vector<juce::uint8> bytes (420, 0x11);
    const int lengths[] = { 100, 30, 40, 250 };
    int offset = 0;
    for (int length : lengths)
    {
        ASSERT_TRUE (port->sendMessage (bytes.data() + offset, length));
        offset += length;
    }
    ASSERT_TRUE (port->drain());
    const auto drained = std::chrono::steady_clock::now().time_since_epoch();

    juce::StringArray lines;
    log.file.readLines (lines);
    lines.removeEmptyStrings();
    const auto f = logFields (lines);
    ASSERT_EQ (f.size(), 20u);
    const auto ms = [] (juce::int64 ns) { return static_cast<double> (ns) / 1.0e6; };

    // The first send returned before its bytes had gone out (a generous
    // bound: 50 ms for this thread to run on).
    EXPECT_LT (f[2], f[1]);
    // Nothing in flight while a write goes in: the second write once the first
    // is through, both its messages at once, through one after the other.
    EXPECT_GE (f[5], f[1]);
    EXPECT_EQ (f[10], f[5]);
    EXPECT_NEAR (ms (f[6] - f[5]), 15.0, 0.01);
    EXPECT_NEAR (ms (f[11] - f[5]), 35.0, 0.01);
    EXPECT_GE (f[15], f[11]);
    // Three pieces, each after the one before is through: at least the wire
    // time of 250 bytes from the first byte in to the last byte out.
    EXPECT_GE (ms (f[16] - f[15]), 125.0 - 0.01);
    EXPECT_EQ (f[18], 250);
    // The drain returned only once the last byte was through.
    EXPECT_GE (std::chrono::duration_cast<std::chrono::nanoseconds> (drained).count(), f[16]);
    EXPECT_EQ (capture.contents(), juce::MemoryBlock (bytes.data(), bytes.size()));
}

TEST (VirtualMidiDevices, StopEndsASendOrDrainWaitingForTheBufferToEmptyAndDropsWhatGathered)
{
    TempCapture capture;
    OpenedDevice device ("Pedal,rate=100,buffer=100,capture=" + capture.file.getFullPathName());
    auto& port = device.port;
    ASSERT_NE (port, nullptr);

    // The second send writes the first message (a second on the wire); the
    // third waits for the device to be idle to write the second.
    std::vector<juce::uint8> bytes (100, 0x11);
    ASSERT_TRUE (port->sendMessage (bytes.data(), 100));
    ASSERT_TRUE (port->sendMessage (bytes.data(), 100));

    std::thread stopper ([&port] { juce::Thread::sleep (50); port->stop(); });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (port->sendMessage (bytes.data(), 10));
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 500.0);
    EXPECT_EQ (port->failure(), MidiOutputPort::Failure::stopped);
    EXPECT_FALSE (port->drain());
    EXPECT_EQ (port->failure(), MidiOutputPort::Failure::stopped);
    stopper.join();
    EXPECT_EQ (capture.file.getSize(), 100) << "the second message gathered and was never written";
}

TEST (VirtualMidiDevices, BusyDeviceDoesNotOpen)
{
    Problems problems;
    auto layer = createVirtualMidiDevices ("Free;Held,busy", problems.reporter());
    EXPECT_EQ (layer->getOutputNames(), juce::StringArray ("Free", "Held"));
    EXPECT_NE (layer->openOutput (0), nullptr);
    EXPECT_EQ (layer->openOutput (1), nullptr);
    EXPECT_EQ (layer->openOutput (2), nullptr);
}

TEST (VirtualMidiDevices, UnplugAfterLeavesTheListAndDropsLaterMessages)
{
    TempCapture capture;
    Problems problems;
    auto layer = createVirtualMidiDevices ("Other;Pedal,unplug-after=2,capture=" + capture.file.getFullPathName(),
                                           problems.reporter());
    auto port = layer->openOutput (1);
    ASSERT_NE (port, nullptr);

    const juce::uint8 message[] = { 0xf0, 0x05, 0xf7 };
    EXPECT_TRUE (port->sendMessage (message, 3));
    EXPECT_TRUE (port->sendMessage (message, 3));
    EXPECT_EQ (layer->getOutputNames(), juce::StringArray ("Other"));
    EXPECT_FALSE (port->sendMessage (message, 3));
    EXPECT_EQ (capture.file.getSize(), 6);
}

TEST (VirtualMidiDevices, ListedInTheInterfaceSelector)
{
    Problems problems;
    MidiInterfaceClass midi (true, false, createVirtualMidiDevices ("A;B;C", problems.reporter()));
    auto* box = midi.getOutputSelector();

    ASSERT_EQ (box->getNumItems(), 4);
    EXPECT_EQ (box->getItemText (0), "(Disconnected)");
    EXPECT_EQ (box->getItemText (1), "A");
    EXPECT_EQ (box->getItemText (3), "C");
    pumpMessages();
}

TEST (VirtualMidiDevices, ReplugAfterBringsTheDeviceBackAtTheEndAndOldPortsStayDead)
{
    TempCapture capture;
    Problems problems;
    auto layer = createVirtualMidiDevices ("Pedal,unplug-after=1,replug-after=0.2,capture=" + capture.file.getFullPathName() + ";Other",
                                           problems.reporter());
    const auto before = layer->listOutputs();
    ASSERT_EQ (before.size(), 2u);
    auto port = layer->openOutput (before[0].identity);
    ASSERT_NE (port, nullptr);

    const juce::uint8 message[] = { 0xf0, 0x05, 0xf7 };
    EXPECT_TRUE (port->sendMessage (message, 3));
    EXPECT_EQ (layer->getOutputNames(), juce::StringArray ("Other"));
    EXPECT_EQ (layer->openOutput (before[0].identity), nullptr);

    juce::Thread::sleep (250);
    const auto after = layer->listOutputs();
    ASSERT_EQ (layer->getOutputNames(), juce::StringArray ("Other", "Pedal"));
    EXPECT_EQ (after[1].identity, before[0].identity);   // the same device, at another place

    EXPECT_FALSE (port->sendMessage (message, 3));
    EXPECT_EQ (port->failure(), MidiOutputPort::Failure::gone);

    auto again = layer->openOutput (after[1].identity);
    ASSERT_NE (again, nullptr);
    EXPECT_TRUE (again->sendMessage (message, 3));
    EXPECT_TRUE (again->sendMessage (message, 3));   // back for good: it does not unplug again
    EXPECT_EQ (layer->getOutputNames(), juce::StringArray ("Other", "Pedal"));
    EXPECT_EQ (capture.file.getSize(), 9);
}

TEST (VirtualMidiDevices, StalledDeviceStaysListedAndAStopEndsTheWaitingSend)
{
    TempCapture capture;
    OpenedDevice device ("Pedal,stall-after=2,capture=" + capture.file.getFullPathName());
    auto& port = device.port;
    ASSERT_NE (port, nullptr);

    const juce::uint8 message[] = { 0xf0, 0x05, 0xf7 };
    EXPECT_TRUE (port->sendMessage (message, 3));
    EXPECT_TRUE (port->sendMessage (message, 3));

    // The third send waits (up to the stall time-out) until the stop wakes it.
    std::atomic<bool> result { true };
    std::thread sender ([&] { result = port->sendMessage (message, 3); });
    juce::Thread::sleep (50);
    port->stop();
    sender.join();

    EXPECT_FALSE (result.load());
    EXPECT_EQ (port->failure(), MidiOutputPort::Failure::stopped);
    EXPECT_FALSE (port->drain());
    EXPECT_EQ (device.layer->getOutputNames(), juce::StringArray ("Pedal"));
    EXPECT_EQ (capture.file.getSize(), 6);
}

TEST (VirtualMidiDevices, StopEndsASendWaitingForItsWireTime)
{
    OpenedDevice device ("Slow,rate=100");
    auto& port = device.port;
    ASSERT_NE (port, nullptr);

    // 500 bytes at 100 bytes per second: five seconds on the wire.
    const auto message = sysexOfLength (500);
    std::thread stopper ([&] { juce::Thread::sleep (50); port->stop(); });
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_FALSE (port->sendMessage (message.data(), 500));
    stopper.join();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
    EXPECT_EQ (port->failure(), MidiOutputPort::Failure::stopped);
}
}
