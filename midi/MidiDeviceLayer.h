#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <functional>
#include <memory>

// An open MIDI output.
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    // Sends one complete message and returns once the system has taken every
    // byte of it. False when the device failed or has gone away.
    virtual bool sendMessage (const juce::uint8* data, int numBytes) = 0;

    // Returns once every byte sent so far has left the computer. False when
    // the device failed or has gone away.
    virtual bool drain() = 0;
};

// An open MIDI input; it delivers messages to its callback between start and stop.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The one place where the program reaches MIDI devices. Positions count in the
// system's current list of devices.
class MidiDeviceLayer
{
public:
    virtual ~MidiDeviceLayer() = default;

    virtual juce::StringArray getOutputNames() = 0;
    virtual juce::StringArray getInputNames() = 0;

    // Null when the device can't be opened, for example while another program holds it.
    virtual std::unique_ptr<MidiOutputPort> openOutput (int position) = 0;

    using MessageCallback = std::function<void (const juce::MidiMessage&)>;

    // Null when the device can't be opened. The callback runs on a background thread.
    virtual std::unique_ptr<MidiInputPort> openInput (int position, MessageCallback callback) = 0;
};

// The system's real devices.
std::unique_ptr<MidiDeviceLayer> createSystemMidiDevices();

// The devices this run uses: the virtual devices that FLASHMERE_VIRTUAL_MIDI
// describes when it is set and not empty, otherwise the system's.
std::unique_ptr<MidiDeviceLayer> createMidiDevicesForThisRun();
