#include "midi/AlsaRawMidi.h"
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <deque>
#include <set>
#include <string>

namespace
{
// A sound system with made-up cards. Writes and drains do what their scripts
// say, in turn; once a script is used up, a write takes everything and a drain
// succeeds.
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
    int setNonblockResult = 0;
    std::deque<ssize_t> writeScript; // n > 0 takes up to n bytes; other values are returned as they are
    std::deque<int> drainScript;

    std::string openedName;
    int openedMode = -1;
    bool blocking = false;
    std::vector<juce::uint8> received;
    int writes = 0, waits = 0, drains = 0, closes = 0;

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
            return 0;
        };
        f.setNonblock = [this] (snd_rawmidi_t* h, int nonblock)
        {
            EXPECT_EQ (h, handle());
            blocking = nonblock == 0;
            return setNonblockResult;
        };
        f.write = [this] (snd_rawmidi_t* h, const void* data, size_t size) -> ssize_t
        {
            EXPECT_EQ (h, handle());
            EXPECT_TRUE (blocking);
            ++writes;
            auto result = static_cast<ssize_t> (size);
            if (! writeScript.empty())
            {
                result = writeScript.front();
                writeScript.pop_front();
                if (result > 0)
                    result = std::min (result, static_cast<ssize_t> (size));
            }
            if (result > 0)
                received.insert (received.end(), static_cast<const juce::uint8*> (data),
                                 static_cast<const juce::uint8*> (data) + result);
            return result;
        };
        f.waitForRoom = [this] (snd_rawmidi_t*, int) { ++waits; return 0; };
        f.drain = [this] (snd_rawmidi_t*)
        {
            ++drains;
            if (drainScript.empty())
                return 0;
            const auto result = drainScript.front();
            drainScript.pop_front();
            return result;
        };
        f.close = [this] (snd_rawmidi_t* h) { EXPECT_EQ (h, handle()); ++closes; return 0; };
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
        fake.blocking = false;
        auto port = devices->openOutput (position);
        ASSERT_NE (port, nullptr);
        EXPECT_EQ (fake.openedName, expectedNames[position]);
        EXPECT_EQ (fake.openedMode, SND_RAWMIDI_NONBLOCK) << "no append mode, no waiting for a busy port";
        EXPECT_TRUE (fake.blocking) << "writes must wait for room";
    }
    EXPECT_EQ (fake.closes, 3);

    EXPECT_EQ (devices->openOutput (3), nullptr);
    EXPECT_EQ (devices->openOutput (-1), nullptr);
}

TEST (AlsaRawMidi, PortThatCannotBeOpenedForUsAloneGivesNoPort)
{
    struct Case { bool heldByAnotherProgram; int setNonblockResult; int closes; };
    for (const auto& c : { Case { true, 0, 0 }, Case { false, -EIO, 1 } })
    {
        FakeSoundSystem fake;
        if (c.heldByAnotherProgram)
            fake.busy.insert ("hw:0,0,0");
        fake.setNonblockResult = c.setNonblockResult;

        EXPECT_EQ (fake.openFirstPort(), nullptr);
        EXPECT_EQ (fake.closes, c.closes);
    }
}

TEST (AlsaRawMidi, SendWritesEveryByteOnceInOrderAndOnlyDrainDrains)
{
    const std::vector<std::deque<ssize_t>> scripts {
        {},
        { 1, 7, 100, 4096, 2 },
        { -EAGAIN, 50, -EINTR, -EAGAIN, 0, 3, -EINTR, 1 },
    };
    const std::vector<std::vector<juce::uint8>> messages { sysex (599, 1), sysex (2, 2), sysex (300, 3) };
    std::vector<juce::uint8> all;
    for (const auto& m : messages)
        all.insert (all.end(), m.begin(), m.end());

    for (const auto& script : scripts)
    {
        FakeSoundSystem fake;
        fake.writeScript = script;
        const auto waitsExpected = std::count_if (script.begin(), script.end(), [] (ssize_t r) { return r == 0 || r == -EAGAIN; });

        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);

        for (const auto& m : messages)
            EXPECT_TRUE (send (*port, m));

        EXPECT_EQ (fake.received, all);
        EXPECT_EQ (fake.waits, waitsExpected);
        EXPECT_EQ (fake.drains, 0);

        EXPECT_TRUE (port->drain());
        EXPECT_EQ (fake.drains, 1);

        port.reset();
        EXPECT_EQ (fake.closes, 1);
    }
}

TEST (AlsaRawMidi, UnplugInTheMiddleOfAMessageFailsTheSendAndEverythingAfter)
{
    for (const ssize_t error : { -ENODEV, -EIO })
    {
        FakeSoundSystem fake;
        fake.writeScript = { 200, error };
        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);
        const auto message = sysex (599, 1);

        EXPECT_FALSE (send (*port, message));
        EXPECT_EQ (fake.received, std::vector<juce::uint8> (message.begin(), message.begin() + 200));

        // The device would take what follows if it came back, but the message before it is cut.
        EXPECT_FALSE (send (*port, sysex (10, 2)));
        EXPECT_FALSE (port->drain());
        EXPECT_EQ (fake.writes, 2);
        EXPECT_EQ (fake.drains, 0);
    }
}

TEST (AlsaRawMidi, DrainReportsTheDevicesAnswer)
{
    struct Case { std::deque<int> script; bool result; };
    for (const auto& c : { Case { { -EINTR, 0 }, true }, Case { { -ENODEV }, false }, Case { { -EIO }, false } })
    {
        FakeSoundSystem fake;
        fake.drainScript = c.script;
        auto port = fake.openFirstPort();
        ASSERT_NE (port, nullptr);

        EXPECT_TRUE (send (*port, sysex (20, 1)));
        EXPECT_EQ (port->drain(), c.result);
        EXPECT_EQ (fake.drains, static_cast<int> (c.script.size()));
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
        for (int i = 0; i < 4000 && protocol.isThreadRunning(); ++i)
            pumpMessages (5);
        pumpMessages (30);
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

TEST (AlsaRawMidi, UpdateDrainsOnceAfterTheLastByteBeforeItSaysCompleted)
{
    FakeSoundSystem sound;
    sound.writeScript = { 100, -EAGAIN, -EINTR, 4096, 1 };

    // The fake's drain, watched: how much had arrived and what the update said by then.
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
    EXPECT_EQ (sound.drains, 1);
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
    EXPECT_EQ (sound.drains, 0);
    EXPECT_TRUE (update.midi.isEnabled());
}
