#include "midi/MidiDeviceLayer.h"
#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& d : devices)
        names.add (d.name);
    return names;
}

class FrameworkOutputPort : public MidiOutputPort
{
public:
    FrameworkOutputPort (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

    bool sendMessage (const juce::uint8* data, int numBytes) override
    {
        output->sendMessageNow (juce::MidiMessage (data, numBytes));
        return stillListed();
    }

    bool drain() override { return stillListed(); }

private:
    // The framework reports no send errors; a device that has left the list is gone.
    bool stillListed() const
    {
        const auto id = output->getIdentifier();
        for (const auto& d : juce::MidiOutput::getAvailableDevices())
            if (d.identifier == id)
                return true;
        return false;
    }

    std::unique_ptr<juce::MidiOutput> output;
};

class FrameworkInputPort : public MidiInputPort, private juce::MidiInputCallback
{
public:
    FrameworkInputPort (const juce::String& identifier, MidiDeviceLayer::MessageCallback cb)
        : callback (std::move (cb)), input (juce::MidiInput::openDevice (identifier, this))
    {
    }

    bool isOpen() const { return input != nullptr; }
    void start() override { input->start(); }
    void stop() override  { input->stop(); }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        callback (message);
    }

    MidiDeviceLayer::MessageCallback callback;
    std::unique_ptr<juce::MidiInput> input;
};

// The framework's MidiOutput and MidiInput, opened by the identifier at a position of the current list.
class SystemMidiDevices : public MidiDeviceLayer
{
public:
    juce::StringArray getOutputNames() override { return namesOf (juce::MidiOutput::getAvailableDevices()); }
    juce::StringArray getInputNames() override  { return namesOf (juce::MidiInput::getAvailableDevices()); }

    std::unique_ptr<MidiOutputPort> openOutput (int position) override
    {
        const auto devices = juce::MidiOutput::getAvailableDevices();
        if (! juce::isPositiveAndBelow (position, devices.size()))
            return {};

        if (auto output = juce::MidiOutput::openDevice (devices[position].identifier))
            return std::make_unique<FrameworkOutputPort> (std::move (output));

        return {};
    }

    std::unique_ptr<MidiInputPort> openInput (int position, MessageCallback callback) override
    {
        const auto devices = juce::MidiInput::getAvailableDevices();
        if (! juce::isPositiveAndBelow (position, devices.size()))
            return {};

        auto port = std::make_unique<FrameworkInputPort> (devices[position].identifier, std::move (callback));
        return port->isOpen() ? std::move (port) : nullptr;
    }
};
}

std::unique_ptr<MidiDeviceLayer> createSystemMidiDevices()
{
    return std::make_unique<SystemMidiDevices>();
}
