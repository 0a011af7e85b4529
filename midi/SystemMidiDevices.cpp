/*
 * Opens the system's MIDI inputs through the framework. Names come from its current device list,
 * and the input at a position of that list is opened by that entry's identifier, with every
 * incoming message handed to the caller's callback.
 */
#include "midi/SystemMidiDevices.h"
#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
class FrameworkInputPort final : public MidiInputPort, private juce::MidiInputCallback
{
public:
    FrameworkInputPort (const juce::String& identifier, MidiDeviceLayer::MessageCallback cb)
        : callback (std::move (cb)), input (juce::MidiInput::openDevice (identifier, this))
    {
    }

    bool isOpen() const { return input != nullptr; }
    // Dereferences the input without a check, so it relies on openInput returning only ports that
    // opened.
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
}

juce::StringArray SystemMidiInputs::getInputNames()
{
    juce::StringArray names;
    for (const auto& d : juce::MidiInput::getAvailableDevices())
        names.add (d.name);
    return names;
}

std::unique_ptr<MidiInputPort> SystemMidiInputs::openInput (int position, MessageCallback callback)
{
    // The list is read again here, so a position taken from an earlier getInputNames names another
    // device if the list has changed since.
    const auto devices = juce::MidiInput::getAvailableDevices();
    if (! juce::isPositiveAndBelow (position, devices.size()))
        return {};

    auto port = std::make_unique<FrameworkInputPort> (devices[position].identifier, std::move (callback));
    // A device that fails to open yields null, just as a position outside the list does.
    return port->isOpen() ? std::move (port) : nullptr;
}
