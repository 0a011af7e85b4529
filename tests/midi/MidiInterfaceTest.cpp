/*
 * Tests for MidiInterfaceClass, driven through a FakeMidiDevices that records every open, close
 * and send and can be made to refuse, fail or block. Each test builds an Interface fixture, works
 * the output selector or calls the class directly, then pumps the message loop so that queued
 * change messages and selector updates arrive before the checks. The device list gets item ids
 * 1..n in list order, and "(Disconnected)" gets n+1 but is shown first. The last tests use
 * ReceiveRing directly, once across two threads.
 */
#include "midi/MidiInterfaceClass.h"
#include "support/FakeMidiDevices.h"
#include <gtest/gtest.h>
#include <thread>

namespace
{
// Holds one MidiInterfaceClass over a fake device set, with a change counter attached, for a
// single test.
struct Interface
{
    explicit Interface (juce::StringArray outputs, juce::StringArray inputs = {}, bool useInput = false)
    {
        // Each call makes its own fake, so no state carries over between fixtures or table rows.
        auto fake = std::make_unique<FakeMidiDevices> (outputs, inputs);
        // The record is copied before the fake is moved into the interface, because the moved-from
        // pointer is empty afterwards; through it the test keeps reading and steering the fake.
        record = fake->record;
        midi = std::make_unique<MidiInterfaceClass> (true, useInput, std::move (fake));
        // The listener is attached before the first pump, so the change message from the initial
        // selection is counted; the first test expects exactly one.
        midi->addChangeListener (&changes);
        pumpMessages();   // the initial "(Disconnected)" selection
    }

    // Detaches the counter so the interface keeps no pointer to it.
    ~Interface() { midi->removeChangeListener (&changes); }

    // Gives each selector entry as "text=id" in display order, e.g. "(Disconnected)=4", "A=1" for
    // devices A, B, C.
    std::vector<juce::String> outputItems() const
    {
        std::vector<juce::String> items;
        auto* box = midi->getOutputSelector();
        for (int i = 0; i < box->getNumItems(); ++i)
            items.push_back (box->getItemText (i) + "=" + juce::String (box->getItemId (i)));
        return items;
    }

    std::shared_ptr<FakeMidiDevices::Record> record;
    ChangeCounter changes;
    // Declared last, so it is destroyed before the counter and the record it reports to.
    std::unique_ptr<MidiInterfaceClass> midi;
};

// With no devices, "(Disconnected)" takes id 1; with three devices it takes 4 and is still listed
// first and selected.
TEST (MidiInterface, ListsDisconnectedFirstThenTheDevicesWithTheirIds)
{
    Interface none ({});
    EXPECT_EQ (none.outputItems(), (std::vector<juce::String> { "(Disconnected)=1" }));
    EXPECT_EQ (none.midi->getOutputSelector()->getSelectedId(), 1);

    Interface three ({ "A", "B", "C" });
    EXPECT_EQ (three.outputItems(), (std::vector<juce::String> { "(Disconnected)=4", "A=1", "B=2", "C=3" }));
    EXPECT_EQ (three.midi->getOutputSelector()->getSelectedId(), 4);

    // One change message from the initial selection; nothing opened.
    EXPECT_EQ (three.changes.count, 1);
    EXPECT_EQ (three.changes.lastSource, three.midi.get());
    EXPECT_FALSE (three.midi->isConnected());
    EXPECT_TRUE (three.record->openedOutputs.empty());
    // Without an input selector the preferred height is 50 and getInputSelector gives null.
    EXPECT_EQ (three.midi->getPreferredHeight(), 50);
    EXPECT_EQ (three.midi->getInputSelector(), nullptr);
}

// An entry's id minus one is the fake's position: id 2 (B) opens position 1, and id 4 closes it.
TEST (MidiInterface, PickingADeviceOpensItsPositionAndDisconnectedClosesIt)
{
    Interface i ({ "A", "B", "C" });
    i.changes.count = 0;

    i.midi->getOutputSelector()->setSelectedId (2);   // as the user does
    pumpMessages();
    EXPECT_EQ (i.record->openedOutputs, std::vector<int> { 1 });
    EXPECT_TRUE (i.midi->isConnected());
    EXPECT_EQ (i.changes.count, 1);

    i.midi->getOutputSelector()->setSelectedId (4);
    pumpMessages();
    EXPECT_EQ (i.record->closedOutputs, std::vector<int> { 1 });
    EXPECT_FALSE (i.midi->isConnected());
    EXPECT_EQ (i.changes.count, 2);
}

// selectOutputDevice moves the selector itself; the selector's own notification must not open the
// device a second time.
TEST (MidiInterface, SelectOutputDeviceByItemId)
{
    Interface i ({ "A", "B", "C" });
    i.changes.count = 0;

    // The selector follows, position 1 opens once: its own notification does not reopen it.
    i.midi->selectOutputDevice (2);
    pumpMessages();
    EXPECT_EQ (i.midi->getOutputSelector()->getText(), "B");
    EXPECT_EQ (i.record->openedOutputs, std::vector<int> { 1 });
    EXPECT_TRUE (i.record->closedOutputs.empty());
    EXPECT_TRUE (i.midi->isConnected());
    EXPECT_GE (i.changes.count, 1);

    // The id already shown: the open device stays open, listeners are told once.
    i.changes.count = 0;
    i.midi->selectOutputDevice (2);
    pumpMessages();
    EXPECT_EQ (i.record->openedOutputs, std::vector<int> { 1 });
    EXPECT_EQ (i.changes.count, 1);

    // An id no item has: the device closes, none opens, the selector keeps its entry.
    i.changes.count = 0;
    // 9 matches no entry, so the open output is closed while the shown text stays "B".
    i.midi->selectOutputDevice (9);
    pumpMessages();
    EXPECT_EQ (i.record->closedOutputs, std::vector<int> { 1 });
    EXPECT_EQ (i.record->openedOutputs, std::vector<int> { 1 });
    EXPECT_FALSE (i.midi->isConnected());
    EXPECT_EQ (i.midi->getOutputSelector()->getText(), "B");
    EXPECT_EQ (i.changes.count, 1);
}

TEST (MidiInterface, BusyDeviceLeavesTheOutputClosed)
{
    Interface i ({ "A", "B" });
    // Position 0 refuses to open, so choosing A leaves nothing connected and sends are refused
    // without reaching the fake.
    i.record->busyPositions = { 0 };
    i.midi->selectOutputDevice (1);
    pumpMessages();
    EXPECT_FALSE (i.midi->isConnected());

    const juce::uint8 message[] = { 0xf0, 0x01, 0xf7 };
    EXPECT_EQ (i.midi->sendSysex (message, 3), -1);
    EXPECT_TRUE (i.record->sent.empty());
}

TEST (MidiInterface, SendSysexHandsTheWholeMessageToTheOpenOutputAndReportsFailures)
{
    Interface i ({ "A" });
    // 599 bytes framed by 0xf0 and 0xf7 must reach the fake as one send, byte for byte.
    std::vector<juce::uint8> message (599, 0x11);
    message.front() = 0xf0;
    message.back() = 0xf7;

    EXPECT_EQ (i.midi->sendSysex (message.data(), 599), -1);   // nothing open
    // drainOutput reports false while no output is open.
    EXPECT_FALSE (i.midi->drainOutput());

    i.midi->selectOutputDevice (1);
    EXPECT_EQ (i.midi->sendSysex (message.data(), 599), 0);
    ASSERT_EQ (i.record->sent.size(), 1u);
    EXPECT_EQ (i.record->sent[0], message);
    EXPECT_TRUE (i.midi->drainOutput());

    // A limit of 1 with one send already made makes this send fail, and drainOutput then reports
    // false too.
    i.record->failSendsAfter = 1;
    EXPECT_EQ (i.midi->sendSysex (message.data(), 599), -1);
    EXPECT_FALSE (i.midi->drainOutput());
}

// Each entry stands for the name it had when the list was read, not for a position, so the device
// is looked up by name in the current system list.
TEST (MidiInterface, AnEntryOpensTheDeviceItWasListedForOrNothing)
{
    Interface i ({ "A", "B", "C" });

    // A goes away and D comes in after the list was read: the entries still
    // stand for A, B and C, wherever those are now.
    i.record->outputNames = { "B", "C", "D" };

    i.midi->getOutputSelector()->setSelectedId (1);   // A
    pumpMessages();
    EXPECT_TRUE (i.record->openedOutputs.empty());
    EXPECT_FALSE (i.midi->isConnected());

    i.midi->getOutputSelector()->setSelectedId (2);   // B, now first in the system's list
    pumpMessages();
    EXPECT_EQ (i.record->openedOutputs, std::vector<int> { 0 });
    EXPECT_TRUE (i.midi->isConnected());

    i.midi->selectOutputDevice (3);                   // C, now second
    pumpMessages();
    EXPECT_EQ (i.record->openedOutputs, (std::vector<int> { 0, 1 }));
}

// After each system list the list is read again; B, the open device, stays open while it is
// present, wherever it moves.
TEST (MidiInterface, ReadingTheListAgainKeepsTheChosenDeviceWhileItIsThere)
{
    Interface i ({ "A", "B" });
    i.midi->getOutputSelector()->setSelectedId (2);   // B
    pumpMessages();
    ASSERT_TRUE (i.midi->isConnected());
    i.changes.count = 0;

    // { the system's list, the entries then (item ids by the listing rule), the entry shown, connected }
    struct Step { juce::StringArray system; std::vector<juce::String> items; juce::String shown; bool connected; };
    // Step 1 puts P in front, so B becomes id 3 but stays open with no reopen; step 3 drops B, so
    // position 1 is closed and the selector falls back; step 4 brings B back without opening it.
    const Step steps[] = {
        { { "P", "A", "B" }, { "(Disconnected)=4", "P=1", "A=2", "B=3" }, "B", true },
        { { "B" },           { "(Disconnected)=2", "B=1" },               "B", true },
        { { "A", "P" },      { "(Disconnected)=3", "A=1", "P=2" },        "(Disconnected)", false },
        { { "A", "P", "B" }, { "(Disconnected)=4", "A=1", "P=2", "B=3" }, "(Disconnected)", false },
    };

    for (const auto& step : steps)
    {
        i.record->outputNames = step.system;
        i.midi->refreshOutputList();
        pumpMessages();
        EXPECT_EQ (i.outputItems(), step.items) << step.system.joinIntoString (",");
        EXPECT_EQ (i.midi->getOutputSelector()->getText(), step.shown);
        EXPECT_EQ (i.midi->isConnected(), step.connected);
    }

    // Opened once, closed once when it went; listeners told of that one change.
    EXPECT_EQ (i.record->openedOutputs, std::vector<int> { 1 });
    EXPECT_EQ (i.record->closedOutputs, std::vector<int> { 1 });
    // Only step 3 changed the connection, so listeners hear one change.
    EXPECT_EQ (i.changes.count, 1);

    // Back, at another place: choosing it opens it afresh.
    i.midi->getOutputSelector()->setSelectedId (3);
    pumpMessages();
    // B is now at position 2, so choosing it opens 2, not the 1 it first had.
    EXPECT_EQ (i.record->openedOutputs, (std::vector<int> { 1, 2 }));
    EXPECT_TRUE (i.midi->isConnected());
}

// Runs once with a device that went away and once with one that stalled.
TEST (MidiInterface, AFailedSendClosesTheOutputAndChoosingAgainOpensItAfresh)
{
    const juce::uint8 message[] = { 0xf0, 0x01, 0xf7 };

    for (auto why : { MidiOutputPort::Failure::gone, MidiOutputPort::Failure::stalled })
    {
        Interface i ({ "A", "B" });
        i.midi->getOutputSelector()->setSelectedId (1);
        pumpMessages();
        i.changes.count = 0;

        // With a limit of 0 the first send fails.
        i.record->failSendsAfter = 0;
        i.record->failsWith = why;
        EXPECT_EQ (i.midi->sendSysex (message, 3), -1);
        EXPECT_EQ (i.midi->outputFailure(), why);
        EXPECT_FALSE (i.midi->isConnected());
        // The close happens at once on the sending thread, and outputFailure keeps the reason.
        EXPECT_EQ (i.record->closedOutputs, std::vector<int> { 0 });

        // The selector and the listeners learn of it on the message thread.
        pumpMessages();
        EXPECT_EQ (i.midi->getOutputSelector()->getText(), "(Disconnected)");
        EXPECT_EQ (i.changes.count, 1);

        // -1 turns the failures off, so the device opens again at position 0 and sends go through.
        i.record->failSendsAfter = -1;
        i.midi->getOutputSelector()->setSelectedId (1);
        pumpMessages();
        EXPECT_EQ (i.record->openedOutputs, (std::vector<int> { 0, 0 }));
        EXPECT_EQ (i.midi->sendSysex (message, 3), 0);
    }
}

TEST (MidiInterface, StopReachesASendThatWaitsOnTheDevice)
{
    Interface i ({ "A" });
    i.midi->selectOutputDevice (1);
    pumpMessages();
    i.record->blockSendsAfter = 0;

    const juce::uint8 message[] = { 0xf0, 0x01, 0xf7 };
    // Starts at 1, so neither 0 nor -1 can come from a sender that never finished.
    std::atomic<int> result { 1 };
    std::thread sender ([&] { result = i.midi->sendSysex (message, 3); });

    // Waits until the fake reports the send as held, so the stop is known to arrive during the
    // send.
    while (i.record->blockedSends == 0)
        std::this_thread::yield();

    // The fake's send waits for ever unless the stop wakes it.
    i.midi->stopOutput();
    sender.join();
    EXPECT_EQ (result.load(), -1);
    // A stopped send returns -1 and reports stopped, and nothing was sent.
    EXPECT_EQ (i.midi->outputFailure(), MidiOutputPort::Failure::stopped);
    EXPECT_TRUE (i.record->sent.empty());
    pumpMessages();
}

TEST (MidiInterface, ReceiveRingKeepsWhatCameAndDropsAndCountsTheNewestWhenFull)
{
    // { bytes received, bytes readIncoming then yields (the oldest), bytes dropped }
    const std::tuple<int, int, juce::uint32> cases[] = { { 10, 10, 0 }, { 255, 255, 0 }, { 256, 256, 0 }, { 300, 256, 44 } };

    for (auto [received, expected, dropped] : cases)
    {
        Interface i ({ "Out" }, { "In" }, true);
        // An input selector adds to the preferred height, giving 100.
        EXPECT_EQ (i.midi->getPreferredHeight(), 100);
        // Synchronous notification opens the devices without pumping, so the input callback is set
        // at once.
        i.midi->getOutputSelector()->setSelectedId (1, juce::sendNotificationSync);
        i.midi->getInputSelector()->setSelectedId (1, juce::sendNotificationSync);
        ASSERT_TRUE (i.midi->isConnected());
        ASSERT_TRUE (i.record->inputCallback);

        std::vector<juce::uint8> bytes (static_cast<size_t> (received));
        // Masking with 0x7f keeps the payload to data bytes before the ends are set to 0xf0 and
        // 0xf7.
        for (size_t b = 0; b < bytes.size(); ++b)
            bytes[b] = static_cast<juce::uint8> (b & 0x7f);
        bytes.front() = 0xf0;
        bytes.back() = 0xf7;
        i.record->inputCallback (juce::MidiMessage (bytes.data(), received));

        std::vector<juce::uint8> out (512);
        const int n = i.midi->readIncoming (out.data(), 512);
        ASSERT_EQ (n, expected) << received << " bytes received";
        EXPECT_TRUE (std::equal (out.begin(), out.begin() + n, bytes.begin())) << received << " bytes received";
        EXPECT_EQ (i.midi->droppedIncomingBytes(), dropped);
        // A second read finds the ring empty.
        EXPECT_EQ (i.midi->readIncoming (out.data(), 512), 0);
    }
}

TEST (MidiInterface, ReceiveRingHandsOverAStreamBetweenTwoThreadsUnchanged)
{
    // A writer that laps a slower reader: the reader gets exactly the bytes the
    // ring kept, in order, and the rest are counted as dropped.
    ReceiveRing<256> ring;
    constexpr int chunks = 20000, chunkSize = 37;
    std::vector<juce::uint8> kept;
    std::atomic<bool> done { false };

    std::thread writer ([&]
    {
        // next wraps at 256 as a uint8, so the stream repeats and only the order of bytes kept can
        // match.
        juce::uint8 next = 0;
        for (int c = 0; c < chunks; ++c)
        {
            juce::uint8 chunk[chunkSize];
            for (auto& b : chunk)
                b = next++;
            // write returns how many bytes it took; only those go into kept, so the rest count as
            // dropped.
            const int n = ring.write (chunk, chunkSize);
            kept.insert (kept.end(), chunk, chunk + n);
        }
        done = true;
    });

    std::vector<juce::uint8> read;
    for (;;)
    {
        // done is read before the read: an empty read after the writer had finished means the ring
        // is empty for good, whereas reading done afterwards could miss a last write.
        const bool writerDone = done.load();
        juce::uint8 out[100];
        const int n = ring.read (out, 100);
        read.insert (read.end(), out, out + n);
        if (n == 0 && writerDone)
            break;
    }
    writer.join();

    EXPECT_TRUE (read == kept) << read.size() << " bytes read, " << kept.size() << " kept";
    // Every byte written is either kept or counted as dropped: 20000 × 37 = 740000.
    EXPECT_EQ (kept.size() + ring.droppedBytes(), static_cast<size_t> (chunks * chunkSize));
}
}

TEST (MidiInterface, FollowsOutputsAsTheyComeAndGoAndChoosesAPedalPluggedInWhileNothingIsChosen)
{
    // { what, outputs at the start, chosen first (item id; 0: none), the selector off (an update runs),
    //   outputs after the notice, what is chosen then ("": nothing) }
    struct Row { const char* what; juce::StringArray before; int chosen; bool running; juce::StringArray after; const char* expected; };
    // Only a single pedal-named output matches, compared with no regard to case and allowing a
    // suffix, and only while nothing is chosen and the panel is enabled; a chosen device that is
    // still present keeps its selection.
    const Row rows[] = {
        { "the pedal plugged in", { "Synth" }, 0, false, { "Synth", "Tindral Flanger" }, "Tindral Flanger" },
        { "its name in any case, among others", { "Synth" }, 0, false, { "TINDRAL FLANGER MIDI 1", "Synth" }, "TINDRAL FLANGER MIDI 1" },
        { "the user's choice stays", { "Synth" }, 1, false, { "Synth", "Tindral Flanger" }, "Synth" },
        { "two pedals: the user chooses", { "Synth" }, 0, false, { "Tindral Flanger", "Tindral Flanger 2" }, "" },
        { "a second pedal beside one listed", { "Tindral Flanger" }, 0, false, { "Tindral Flanger", "Tindral Flanger 2" }, "" },
        { "never while an update runs", { "Synth" }, 0, true, { "Synth", "Tindral Flanger" }, "" },
        { "another device plugged in", { "Synth" }, 0, false, { "Synth", "Drum Machine" }, "" },
        { "the chosen one unplugged while idle", { "Synth", "Tindral Flanger" }, 2, false, { "Synth" }, "" },
        { "the chosen one keeps its place in a new list", { "Synth", "Tindral Flanger" }, 2, false, { "Tindral Flanger" }, "Tindral Flanger" },
    };

    for (const auto& r : rows)
    {
        Interface i (r.before);
        i.midi->setPedalName ("Tindral Flanger");
        // 0 means nothing is chosen, so no selection is made.
        if (r.chosen > 0)
            i.midi->selectOutputDevice (r.chosen);
        pumpMessages();
        // A disabled panel stands for an update in progress.
        i.midi->setEnabled (! r.running);
        i.changes.count = 0;

        i.record->outputNames = r.after;
        ASSERT_NE (i.record->outputsChanged, nullptr) << r.what;
        i.record->outputsChanged();
        // The refresh runs asynchronously; the wait ends once the selector holds the new devices
        // plus "(Disconnected)", or fails after 5000.
        ASSERT_TRUE (pumpMessagesUntil ([&] { return i.midi->getOutputSelector()->getNumItems() == r.after.size() + 1; }, 5000))
            << r.what;

        const juce::String expected (r.expected);
        EXPECT_EQ (i.midi->isConnected(), expected.isNotEmpty()) << r.what;
        EXPECT_EQ (i.midi->getOutputSelector()->getText(), expected.isNotEmpty() ? expected : juce::String ("(Disconnected)")) << r.what;
        // The fake's identifiers are the device name prefixed by "fake:"; an empty string means
        // nothing is chosen.
        EXPECT_EQ (i.midi->getChosenOutput(), expected.isNotEmpty() ? "fake:" + expected : juce::String()) << r.what;

        // The panel hears of every change of the chosen device at once.
        const bool changed = (r.chosen > 0) != expected.isNotEmpty();
        EXPECT_EQ (i.changes.count > 0, changed) << r.what;
    }
}
