/*
 * Tests that run a firmware-image transfer through the update wrapper against a fake MIDI output,
 * then check the bytes sent, progress, status text, outcome and reported state. Each transfer test
 * builds a Transfer, which points the fake device's reporter at the protocol, starts it with
 * update.start() or protocol.startUpdate(), and pumps the message loop until the worker thread has
 * ended. Progress is watched through a change listener that keeps only changed values. The last
 * two tests call the framing helpers directly for message length, validity and the first fault.
 */
#include "protocol/BasicSysexProtocolClass.h"
#include "protocol/PedalUpdate.h"
#include "protocol/SysexFraming.h"
#include "support/FakeOutput.h"
#include "support/FakeMidiDevices.h"
#include <gtest/gtest.h>
#include <chrono>
#include <tuple>

namespace
{
// An image made of the given bytes.
struct BytesImage : public FirmwareImage
{
    // The bytes are moved into the member first, and setBytes is then given a pointer into that
    // vector; the vector is never resized afterwards, so the pointer stays valid for the image's
    // lifetime.
    explicit BytesImage (std::vector<juce::uint8> b) : FirmwareImage ("test", "1", 0), bytes (std::move (b))
    {
        setBytes (bytes.data(), static_cast<juce::int64> (bytes.size()));
    }
    // Public so a test can compare what was sent against the exact image.
    std::vector<juce::uint8> bytes;
};

// Records progress notifications in the order they came.
struct ProgressLog : public juce::ChangeListener
{
    // The listener is added here and removed in the destructor, so a log must be destroyed before
    // its reporter; each test declares it after the Transfer for this reason.
    explicit ProgressLog (ProgressClass& r) : reporter (r) { reporter.addChangeListener (this); }
    ~ProgressLog() override { reporter.removeChangeListener (this); }

    // Status notifications come through here too; only changes of progress count.
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        // Each value is compared with the last one recorded, or with 0.0 when none is recorded
        // yet. Repeats and a first 0.0 are dropped, so a full run logs 0.01 through 1.00: exactly
        // 100 entries.
        if (reporter.getProgress() != (progress.empty() ? 0.0 : progress.back()))
            progress.push_back (reporter.getProgress());
    }

    ProgressClass& reporter;
    std::vector<double> progress;
};

// The protocol as the program runs it: inside the update that reports its
// state to the views, which give the controls back once it is no longer running.
struct Transfer
{
    // Members are initialised in declaration order: device, then update built on it and the image,
    // then protocol taken from update.
    explicit Transfer (FirmwareImage* image)
        : update (device, *image), protocol (update.getProtocol())
    {
        // The fake reads the protocol at each send, which is where progressBefore and statusBefore
        // in the records come from.
        device.reporter = &protocol;
    }

    // Runs the message loop until the worker has ended.
    void waitForEnd (int timeoutMs = 20000)
    {
        // Then the last status notification.
        pumpMessagesUntil ([this] { return ! protocol.isThreadRunning(); }, timeoutMs, 20);
    }

    // Declared first, so it is built before update and destroyed after it.
    FakeOutput device;
    PedalUpdate update;
    BasicSysexProtocolClass& protocol;
};

TEST (BasicSysexProtocol, SendsTheBuiltInImageMessageByMessageWithProgressInHundredths)
{
    BuiltInFirmwareImage image;
    Transfer t (&image);
    ProgressLog log (t.protocol);

    t.update.start();
    t.waitForEnd();

    // 394 messages: two of 9 bytes, one at each end, and 392 of 599 bytes, totalling 2 × 9 + 392 ×
    // 599 = 234826 bytes, the size checked below.
    ASSERT_EQ (t.device.sends.size(), 394u);
    EXPECT_EQ (t.device.sends.front().bytes, (std::vector<juce::uint8> { 0xf0, 0x00, 0x3f, 0x55, 0x00, 0x4b, 0x51, 0x01, 0xf7 }));
    EXPECT_EQ (t.device.sends.back().bytes, (std::vector<juce::uint8> { 0xf0, 0x00, 0x3f, 0x55, 0x00, 0x4b, 0x52, 0x01, 0xf7 }));

    // The messages, laid end to end, are the image.
    std::vector<juce::uint8> joined;
    for (size_t i = 0; i < t.device.sends.size(); ++i)
    {
        const auto& bytes = t.device.sends[i].bytes;
        // Index 0 and the last index, 393, are the short messages.
        ASSERT_EQ (bytes.size(), i == 0 || i == 393 ? 9u : 599u) << "message " << i + 1;
        joined.insert (joined.end(), bytes.begin(), bytes.end());
    }
    ASSERT_EQ (joined.size(), 234826u);
    EXPECT_EQ (std::memcmp (joined.data(), image.getData(), joined.size()), 0);

    // Progress in whole hundredths, rounded down: a hundredth shows only once
    // that share is out (0.01 from message 5, 2404 bytes), and 1.0 only once
    // every message is out; "Update completed" comes only after the last one
    // and after the output has drained.
    EXPECT_EQ (t.device.sends[1].progressBefore, 0.0);
    // Before the fifth send (index 4) only 9 + 3 × 599 = 1806 bytes are out. That is below one
    // hundredth of 234826, which is about 2348, so progress is still 0.
    EXPECT_EQ (t.device.sends[4].progressBefore, 0.0);
    // Before index 5, 2405 bytes are out: 2405 / 234826 ≈ 1.02 %, which rounds down to 0.01.
    EXPECT_EQ (t.device.sends[5].progressBefore, 0.01);
    // Before the last send, 234817 bytes are out, about 99.996 %, which still rounds down to 0.99.
    EXPECT_EQ (t.device.sends[393].progressBefore, 0.99);
    EXPECT_EQ (t.protocol.getProgress(), 1.0);
    for (const auto& send : t.device.sends)
        ASSERT_NE (send.statusBefore, "Update completed");
    // The output is drained once, and only after all 394 sends.
    EXPECT_EQ (t.device.drains.load(), 1);
    EXPECT_EQ (t.device.sendsAtDrain.load(), 394);

    ASSERT_EQ (log.progress.size(), 100u);
    // roundToInt of a whole number just gives i + 1, so entry i must equal (i + 1) / 100 exactly.
    for (size_t i = 0; i < log.progress.size(); ++i)
        EXPECT_EQ (log.progress[i], juce::roundToInt (static_cast<double> (i + 1)) / 100.0);

    EXPECT_EQ (t.protocol.getStatusText(), "Update completed");
    EXPECT_EQ (t.protocol.getOutcome(), BasicSysexProtocolClass::Outcome::completed);
    EXPECT_FALSE (t.update.isRunning());
    EXPECT_EQ (t.update.report().state, PedalUpdate::State::completed);
}

TEST (BasicSysexProtocol, StartUpdateDuringATransferChangesNothingAndAfterItSendsAgain)
{
    BuiltInFirmwareImage image;
    Transfer t (&image);
    // A delay on each message keeps the worker running long enough for the repeated starts below
    // to land mid-transfer.
    t.device.millisecondsPerMessage = 1;

    t.protocol.startUpdate();
    pumpMessages (50);
    ASSERT_TRUE (t.protocol.isThreadRunning());
    // These calls come while the worker runs; the unchanged count of 394 shows they neither
    // restart nor add a second transfer.
    t.protocol.startUpdate();
    t.protocol.startUpdate();
    t.waitForEnd();
    EXPECT_EQ (t.device.sends.size(), 394u);

    // Once the first run has ended, a start sends the whole image again from its first message.
    t.protocol.startUpdate();
    t.waitForEnd();
    ASSERT_EQ (t.device.sends.size(), 788u);
    EXPECT_EQ (t.device.sends[394].bytes, t.device.sends[0].bytes);
    EXPECT_EQ (t.device.sends[787].bytes, t.device.sends[393].bytes);
}

TEST (BasicSysexProtocol, StopRequestLetsTheMessageInFlightFinishAndClaimsNothing)
{
    BuiltInFirmwareImage image;
    Transfer t (&image);
    // With 5 ms per message, the stop request arrives well before the 394th send.
    t.device.millisecondsPerMessage = 5;

    t.protocol.startUpdate();
    while (t.device.sendCount() < 10)
        pumpMessages (2);

    t.protocol.signalThreadShouldExit();
    // The count is taken right after the signal. At most one more send may follow, the one already
    // in flight.
    const auto sentWhenAsked = t.device.sendCount();
    // The close handler waits on the message thread, which dispatches nothing meanwhile.
    const bool stopped = t.protocol.waitForThreadToExit (1000);
    EXPECT_TRUE (stopped);
    // A stop that did not work runs on to the end and claims it: let it, so
    // the claim shows below.
    if (! stopped)
        t.waitForEnd();
    // Lets any status notification posted while the worker ended be delivered before the checks.
    pumpMessages();

    EXPECT_LE (t.device.sendCount(), sentWhenAsked + 1);
    EXPECT_LT (t.device.sendCount(), 394u);
    EXPECT_NE (t.protocol.getOutcome(), BasicSysexProtocolClass::Outcome::completed);
    EXPECT_NE (t.protocol.getStatusText(), "Update completed");
    // No drain, because the transfer did not reach its end.
    EXPECT_EQ (t.device.drains.load(), 0);
    // A stop never leaves a partial message: every recorded send is a whole 9- or 599-byte
    // message.
    for (const auto& send : t.device.sends)
        EXPECT_TRUE (send.bytes.size() == 9 || send.bytes.size() == 599);
}

TEST (BasicSysexProtocol, RefusesAnImageThatIsNotCompleteMessagesEndToEnd)
{
    using Bytes = std::vector<juce::uint8>;
    // The status for each framing fault except the real-time cases, which add the byte and its
    // offset counted from the start of the image. For example, F8 sits at index 5 of the
    // eight-byte case.
    const std::string invalid = "Firmware image is not valid SysEx: nothing was sent";
    // { what, image, status }: a real-time byte inside a message is named, with where it stands.
    const std::tuple<const char*, Bytes, std::string> cases[] = {
        { "empty", {}, invalid },
        { "does not start with F0", { 0x00, 0xf0, 0x01, 0xf7 }, invalid },
        { "byte of 0x80 or more inside", { 0xf0, 0x01, 0x90, 0xf7 }, invalid },
        { "no final F7", { 0xf0, 0x01, 0xf7, 0xf0, 0x02 }, invalid },
        { "bytes after the last F7", { 0xf0, 0x01, 0xf7, 0x00 }, invalid },
        { "bytes between messages", { 0xf0, 0x01, 0xf7, 0x05, 0xf0, 0x02, 0xf7 }, invalid },
        { "lone F0", { 0xf0 }, invalid },
        { "not sysex at all", { 'h', 'e', 'l', 'l', 'o' }, invalid },
        { "clock inside the second message", { 0xf0, 0x01, 0xf7, 0xf0, 0x02, 0xf8, 0x03, 0xf7 },
          "Firmware image is not valid SysEx: real-time byte 0xF8 at offset 5 inside a message: nothing was sent" },
        { "reset inside", { 0xf0, 0xff, 0xf7 },
          "Firmware image is not valid SysEx: real-time byte 0xFF at offset 1 inside a message: nothing was sent" },
    };

    for (const auto& [what, bytes, status] : cases)
    {
        EXPECT_FALSE (SysexFraming::isValidImage (bytes.data(), bytes.size())) << what;

        // A fresh image and Transfer are built for each case, so no state carries over between
        // cases.
        BytesImage image (bytes);
        Transfer t (&image);
        t.update.start();
        t.waitForEnd();

        // Refusal happens before any byte is sent, and progress stays at 0.
        EXPECT_TRUE (t.device.sends.empty()) << what;
        EXPECT_EQ (t.protocol.getStatusText(), juce::String (status)) << what;
        EXPECT_EQ (t.protocol.getOutcome(), BasicSysexProtocolClass::Outcome::refused);
        EXPECT_EQ (t.protocol.getProgress(), 0.0);
        EXPECT_FALSE (t.update.isRunning());
        EXPECT_EQ (t.update.report().state, PedalUpdate::State::refused) << what;
    }
}

TEST (BasicSysexProtocol, SendsAnImageOfOneSingleMessage)
{
    // One four-byte message, neither 9 nor 599 bytes long, is accepted, so message sizes are not
    // fixed.
    BytesImage image ({ 0xf0, 0x7f, 0x00, 0xf7 });
    Transfer t (&image);
    t.protocol.startUpdate();
    t.waitForEnd();

    ASSERT_EQ (t.device.sends.size(), 1u);
    EXPECT_EQ (t.device.sends[0].bytes, image.bytes);
    EXPECT_EQ (t.protocol.getStatusText(), "Update completed");
    // A single message sent counts as full progress.
    EXPECT_EQ (t.protocol.getProgress(), 1.0);
}

TEST (BasicSysexProtocol, DeviceThatGoesAwayOrStallsEndsInFailureNotCompletion)
{
    // { fails from message, drain fails, why, status }: mid-transfer, at the very end, or only at the drain.
    struct Case { int failFrom; bool drainFails; MidiOutputPort::Failure why; const char* status; };
    const char* const gone = "Update failed: the device went away during the transfer";
    const char* const stalled = "Update failed: the device stopped taking data";
    // failFrom is the number of sends that succeed before failures begin, and -1 means every send
    // succeeds. 393 fails only the last message, and the drain-failure cases fail after all 394
    // sends.
    const Case cases[] = {
        { 100, false, MidiOutputPort::Failure::gone, gone },
        { 393, false, MidiOutputPort::Failure::gone, gone },
        { -1, true, MidiOutputPort::Failure::gone, gone },
        { 20, false, MidiOutputPort::Failure::stalled, stalled },
        { -1, true, MidiOutputPort::Failure::stalled, stalled },
    };

    for (const auto& c : cases)
    {
        BuiltInFirmwareImage image;
        Transfer t (&image);
        t.device.failFromMessage = c.failFrom;
        t.device.drainFails = c.drainFails;
        t.device.failure = c.why;

        t.update.start();
        t.waitForEnd();

        // The failing send is not recorded, so the count equals failFrom.
        EXPECT_EQ (t.device.sendCount(), c.failFrom >= 0 ? c.failFrom : 394);
        EXPECT_EQ (t.protocol.getStatusText(), c.status);
        // Never 100 % with a message unsent.
        if (c.failFrom >= 0)
        {
            EXPECT_LT (t.protocol.getProgress(), 1.0) << c.failFrom;
        }
        EXPECT_EQ (t.protocol.getOutcome(), BasicSysexProtocolClass::Outcome::failed);
        EXPECT_FALSE (t.update.isRunning());
        // Each failure kind maps to its own report state: stalled to deviceStalled, gone to
        // deviceGone.
        EXPECT_EQ (t.update.report().state, c.why == MidiOutputPort::Failure::stalled ? PedalUpdate::State::deviceStalled
                                                                                       : PedalUpdate::State::deviceGone);
    }
}

TEST (BasicSysexProtocol, StopRequestReachesASendThatWaitsOnTheDevice)
{
    // Closing the window (a stop signal and a wait) and destroying the protocol:
    // both wake a send that would otherwise wait for ever, and the worker ends.
    for (const bool byDestructor : { false, true })
    {
        BuiltInFirmwareImage image;
        auto t = std::make_unique<Transfer> (&image);
        // From the 30th send on, the fake waits on the device without returning.
        t->device.blockFromMessage = 30;

        t->protocol.startUpdate();
        // Waits until the worker is actually stuck in that send before asking it to stop.
        while (! t->device.blocked)
            pumpMessages (2);

        if (byDestructor)
        {
            // stopThread inside: a worker still waiting would be killed after 2 s.
            const auto destroyedAt = std::chrono::steady_clock::now();
            // Destruction runs in reverse member order, so the update goes before the fake device
            // it sends to.
            t = nullptr;
            // 1500 ms stays below the 2 s after which a waiting worker would be killed, so passing
            // shows the send was woken.
            EXPECT_LT (std::chrono::steady_clock::now() - destroyedAt, std::chrono::milliseconds (1500));
            continue;
        }

        t->protocol.signalThreadShouldExit();
        EXPECT_TRUE (t->protocol.waitForThreadToExit (5000));
        pumpMessages();
        // Sends 0 to 29 went out; the blocked 31st never returns a success.
        EXPECT_EQ (t->device.sendCount(), 30);
        EXPECT_NE (t->protocol.getStatusText(), "Update completed");
    }
}

TEST (BasicSysexProtocol, UpdatePressedWhileATransferEndsRunsTheNextOneAfterIt)
{
    // The press comes as the end is reported (its outcome known, the worker
    // perhaps not yet gone): the moment the panel gives the button back.
    struct PressAtTheEnd : PedalUpdate::Listener
    {
        explicit PressAtTheEnd (PedalUpdate& u) : update (u) { update.addReportListener (this); }
        ~PressAtTheEnd() override { update.removeReportListener (this); }

        void updateReported (const PedalUpdate::Report& report) override
        {
            // Only the first completed report starts again; without the counter, every completion
            // would start another transfer and the test would never end.
            if (report.state == PedalUpdate::State::completed && presses++ == 0)
                update.start();
        }

        PedalUpdate& update;
        int presses = 0;
    };

    BuiltInFirmwareImage image;
    Transfer t (&image);
    // Declared after t, so it is destroyed first and removes itself while the update still exists.
    PressAtTheEnd presser (t.update);
    auto& device = t.device;
    auto& protocol = t.protocol;

    t.update.start();
    // All three conditions are needed: a second worker may have started after the first ended, so
    // the count alone is not enough to stop waiting.
    pumpMessagesUntil ([&] { return ! protocol.isThreadRunning() && device.sendCount() >= 788 && ! t.update.isRunning(); },
                       20000, 20);

    ASSERT_EQ (device.sendCount(), 788);
    EXPECT_EQ (device.sends[394].bytes, device.sends[0].bytes);
    // One drain per completed transfer, so two.
    EXPECT_EQ (device.drains.load(), 2);
    EXPECT_EQ (protocol.getStatusText(), "Update completed");
    EXPECT_EQ (protocol.getOutcome(), BasicSysexProtocolClass::Outcome::completed);
    EXPECT_EQ (protocol.getProgress(), 1.0);
}

TEST (BasicSysexProtocol, TestImageGoesToStandInDevicesOnly)
{
    // { the built-in image is a test image, a system device, sent }
    struct FlaggedImage : BuiltInFirmwareImage
    {
        explicit FlaggedImage (bool t) : test (t) {}
        // Overrides only whether the built-in image counts as a test image; the bytes are the
        // built-in ones.
        bool isTestImage() const noexcept override { return test; }
        bool test;
    };
    // Only the combination of a test image and a system device is refused. A test image still goes
    // to a fake device, and a real image goes anywhere.
    const std::tuple<bool, bool, bool> cases[] = {
        { true, true, false }, { true, false, true }, { false, true, true }, { false, false, true },
    };

    for (auto [testImage, system, sent] : cases)
    {
        FlaggedImage image (testImage);
        Transfer t (&image);
        t.device.systemDevice = system;
        t.protocol.startUpdate();
        t.waitForEnd();

        EXPECT_EQ (t.device.sendCount(), sent ? 394 : 0) << testImage << system;
        EXPECT_EQ (t.protocol.getStatusText(), sent ? "Update completed"
                                                     : "This build carries a test image, not the pedal's firmware: nothing was sent");
        EXPECT_EQ (t.protocol.getOutcome(), sent ? BasicSysexProtocolClass::Outcome::completed
                                                 : BasicSysexProtocolClass::Outcome::refused);
    }
}

TEST (SysexFraming, WalkerNeverReadsPastTheBytesItIsGiven)
{
    const juce::uint8 bytes[] = { 0xf0, 0x01, 0x02, 0xf7, 0xf0, 0x03 };
    // The length counts from F0 through F7 inclusive: four bytes here.
    EXPECT_EQ (SysexFraming::messageLengthAt (bytes, 6), 4u);
    EXPECT_EQ (SysexFraming::messageLengthAt (bytes, 3), 0u);   // F7 lies beyond
    // The trailing F0 03 has no F7 within the two bytes given, so the result is 0.
    EXPECT_EQ (SysexFraming::messageLengthAt (bytes + 4, 2), 0u);
    // A null pointer yields 0 whatever count is passed.
    EXPECT_EQ (SysexFraming::messageLengthAt (nullptr, 10), 0u);
    // Only the first four bytes are judged, so the unfinished message after them does not count.
    EXPECT_TRUE (SysexFraming::isValidImage (bytes, 4));
}

TEST (SysexFraming, FirstFaultSaysWhatAndWhere)
{
    using Kind = SysexFraming::Fault::Kind;
    struct Case { std::vector<juce::uint8> bytes; Kind kind; size_t offset; juce::uint8 byte; };
    // An empty message, F0 F7, is valid. An F0 inside a message counts as a status byte. The
    // unfinished fault points at the F0 that starts the message, with byte 0. A noStart fault
    // gives the stray byte itself.
    const Case cases[] = {
        { { 0xf0, 0x01, 0xf7, 0xf0, 0xf7 }, Kind::none, 0, 0 },
        { {}, Kind::empty, 0, 0 },
        { { 0xf0, 0x01, 0xf7, 0x42 }, Kind::noStart, 3, 0x42 },
        { { 0xf0, 0x01, 0xf7, 0xf0, 0x02, 0x90, 0xf7 }, Kind::statusInside, 5, 0x90 },
        { { 0xf0, 0xf0, 0xf7 }, Kind::statusInside, 1, 0xf0 },
        { { 0xf0, 0x01, 0xfe, 0xf7 }, Kind::realTimeInside, 2, 0xfe },
        { { 0xf0, 0x01, 0xf7, 0xf0, 0x01, 0x02 }, Kind::unfinished, 3, 0 },
    };

    for (const auto& c : cases)
    {
        const auto fault = SysexFraming::firstFault (c.bytes.data(), c.bytes.size());
        // The offset labels the failing case in the test output.
        EXPECT_EQ (fault.kind, c.kind) << c.offset;
        EXPECT_EQ (fault.offset, c.offset);
        EXPECT_EQ (fault.byte, c.byte);
    }
}
}
