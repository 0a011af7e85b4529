#include "midi/MidiInterfaceClass.h"
#include "support/FakeMidiDevices.h"
#include <gtest/gtest.h>

namespace
{
struct Interface
{
    explicit Interface (juce::StringArray outputs, juce::StringArray inputs = {}, bool useInput = false)
    {
        auto fake = std::make_unique<FakeMidiDevices> (outputs, inputs);
        record = fake->record;
        midi = std::make_unique<MidiInterfaceClass> (true, useInput, std::move (fake));
        midi->addChangeListener (&changes);
        pumpMessages();   // the initial "(Disconnected)" selection
    }

    ~Interface() { midi->removeChangeListener (&changes); }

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
    std::unique_ptr<MidiInterfaceClass> midi;
};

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
    EXPECT_EQ (three.midi->getPreferredHeight(), 50);
    EXPECT_EQ (three.midi->getInputSelector(), nullptr);
}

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
    std::vector<juce::uint8> message (599, 0x11);
    message.front() = 0xf0;
    message.back() = 0xf7;

    EXPECT_EQ (i.midi->sendSysex (message.data(), 599), -1);   // nothing open
    EXPECT_FALSE (i.midi->drainOutput());

    i.midi->selectOutputDevice (1);
    EXPECT_EQ (i.midi->sendSysex (message.data(), 599), 0);
    ASSERT_EQ (i.record->sent.size(), 1u);
    EXPECT_EQ (i.record->sent[0], message);
    EXPECT_TRUE (i.midi->drainOutput());

    i.record->failSendsAfter = 1;
    EXPECT_EQ (i.midi->sendSysex (message.data(), 599), -1);
    EXPECT_FALSE (i.midi->drainOutput());
}

TEST (MidiInterface, ReceiveRingKeepsAtMost255UnreadBytes)
{
    // { bytes received, bytes readIncoming then yields }
    const std::pair<int, int> cases[] = { { 10, 10 }, { 255, 255 }, { 256, 0 }, { 300, 44 } };

    for (auto [received, expected] : cases)
    {
        Interface i ({ "Out" }, { "In" }, true);
        EXPECT_EQ (i.midi->getPreferredHeight(), 100);
        i.midi->getOutputSelector()->setSelectedId (1, juce::sendNotificationSync);
        i.midi->getInputSelector()->setSelectedId (1, juce::sendNotificationSync);
        ASSERT_TRUE (i.midi->isConnected());
        ASSERT_TRUE (i.record->inputCallback);

        std::vector<juce::uint8> bytes (static_cast<size_t> (received));
        for (size_t b = 0; b < bytes.size(); ++b)
            bytes[b] = static_cast<juce::uint8> (b & 0x7f);
        bytes.front() = 0xf0;
        bytes.back() = 0xf7;
        i.record->inputCallback (juce::MidiMessage (bytes.data(), received));

        std::vector<juce::uint8> out (512);
        const int n = i.midi->readIncoming (out.data(), 512);
        ASSERT_EQ (n, expected) << received << " bytes received";
        for (int b = 0; b < n; ++b)
            ASSERT_EQ (out[static_cast<size_t> (b)], bytes[static_cast<size_t> (received - expected + b)]);
    }
}
}
