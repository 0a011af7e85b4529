/*
 * Checks how PedalUpdate reports its run, how stop() ends it and which device it opens. A
 * ReportLog subscribes for its own lifetime and keeps every Report in order, so each test can
 * count end reports and compare progress values. Tests start an update, then pump the message loop
 * until isRunning() turns false. FakeOutput can hold sends from a chosen message, so a test can
 * stop() the worker at a known point. FakeMidiDevices records which output position was opened and
 * how many messages it received.
 */
#include "protocol/PedalUpdate.h"
#include "support/FakeMidiDevices.h"
#include "support/FakeOutput.h"
#include <gtest/gtest.h>
#include <thread>

namespace
{
// Every report an update told, in order.
struct ReportLog : PedalUpdate::Listener
{
    explicit ReportLog (PedalUpdate& u) : update (u) { update.addReportListener (this); }
    ~ReportLog() override { update.removeReportListener (this); }
    void updateReported (const PedalUpdate::Report& report) override { reports.push_back (report); }

    // Counts the reports whose state is anything but running; each update should tell exactly one
    // such end.
    int ends() const
    {
        int count = 0;
        for (const auto& r : reports)
            count += r.state != PedalUpdate::State::running ? 1 : 0;
        return count;
    }

    PedalUpdate& update;
    std::vector<PedalUpdate::Report> reports;
};

// Two three-byte sysex messages, so a finished upload sends exactly two messages.
const std::vector<juce::uint8> twoMessages { 0xf0, 0x01, 0xf7, 0xf0, 0x02, 0xf7 };

struct BytesImage : FirmwareImage
{
    explicit BytesImage (const std::vector<juce::uint8>& b) : FirmwareImage ("test", "1", 0), bytes (b)
    {
        // The image reads from the member vector, so its bytes live as long as the image does.
        setBytes (bytes.data(), static_cast<juce::int64> (bytes.size()));
    }
    std::vector<juce::uint8> bytes;
};
}

TEST (PedalUpdate, TellsTheStartAtOnceThenItsProgressThenOneEndWithItsStatus)
{
    BuiltInFirmwareImage image;
    FakeOutput output;
    PedalUpdate update (output, image);
    ReportLog log (update);

    update.start();
    ASSERT_EQ (log.reports.size(), 1u);
    EXPECT_EQ (log.reports[0].state, PedalUpdate::State::running);
    EXPECT_TRUE (update.isRunning());

    pumpMessagesUntil ([&] { return ! update.isRunning(); });
    // Extra pumping lets any report still queued arrive, so a second end report would be caught.
    pumpMessages (100);

    ASSERT_EQ (log.ends(), 1);
    const auto& end = log.reports.back();
    EXPECT_EQ (end.state, PedalUpdate::State::completed);
    EXPECT_EQ (end.status, "Update completed");
    EXPECT_EQ (end.progress, 1.0);
    // Every message of the built-in image went out: 394 sends.
    EXPECT_EQ (output.sendCount(), 394);

    for (size_t i = 1; i < log.reports.size(); ++i)
        EXPECT_GE (log.reports[i].progress, log.reports[i - 1].progress) << i;
}

TEST (PedalUpdate, AStopEndsTheUpdateAsStoppedOrWithTheEndItHadReached)
{
    // { what, the output waits from this message (-1: never), the state stop() leaves }
    struct Case { const char* what; int blockFrom; PedalUpdate::State expected; };
    const Case cases[] = {
        { "mid-transfer", 30, PedalUpdate::State::stopped },
        { "after the last byte, before the end was told", -1, PedalUpdate::State::completed },
    };

    for (const auto& c : cases)
    {
        BuiltInFirmwareImage image;
        FakeOutput output;
        output.blockFromMessage = c.blockFrom;
        PedalUpdate update (output, image);
        ReportLog log (update);

        update.start();
        // Waits without pumping messages: either until the fake output holds send 30, or until the
        // protocol has sent the last byte but no end has been dispatched.
        if (c.blockFrom >= 0)
            while (! output.blocked)
                std::this_thread::yield();
        else
            while (update.getProtocol().getOutcome() != BasicSysexProtocolClass::Outcome::completed)
                std::this_thread::yield();

        update.stop();
        EXPECT_FALSE (update.isRunning()) << c.what;
        EXPECT_EQ (update.report().state, c.expected) << c.what;
        EXPECT_EQ (log.ends(), 1) << c.what;

        // What the worker had queued before the stop changes nothing after it.
        const auto told = log.reports.size();
        // Reports the worker posted before stop() must be dropped rather than appended.
        pumpMessages (100);
        EXPECT_EQ (log.reports.size(), told) << c.what;
        EXPECT_EQ (update.report().state, c.expected) << c.what;
    }
}

TEST (PedalUpdate, OpensTheDeviceOfTheIdentityItIsGivenOrNone)
{
    BytesImage image (twoMessages);

    FakeMidiDevices devices ({ "A", "B" });
    const auto outputs = devices.listOutputs();

    // The second listed device, so opening it must record position 1.
    PedalUpdate toB (devices, outputs[1].identity, image);
    EXPECT_TRUE (toB.isConnected());
    toB.start();
    pumpMessagesUntil ([&] { return ! toB.isRunning(); });
    EXPECT_EQ (toB.report().state, PedalUpdate::State::completed);
    EXPECT_EQ (devices.record->openedOutputs, std::vector<int> { 1 });
    EXPECT_EQ (devices.record->sentCount(), 2);

    // An empty identity and an unknown one both leave the update unconnected; starting then ends
    // as deviceGone and sends nothing, so the count stays at 2.
    for (const auto& identity : { juce::String(), juce::String ("no such device") })
    {
        PedalUpdate nowhere (devices, identity, image);
        EXPECT_FALSE (nowhere.isConnected()) << identity;
        nowhere.start();
        pumpMessagesUntil ([&] { return ! nowhere.isRunning(); });
        EXPECT_EQ (nowhere.report().state, PedalUpdate::State::deviceGone) << identity;
    }
    EXPECT_EQ (devices.record->sentCount(), 2);
}
