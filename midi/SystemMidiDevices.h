#pragma once

#include "midi/MidiDeviceLayer.h"

// The system's real devices. Which kind this is, is chosen by the build: on
// Linux the outputs go through ALSA's raw MIDI ports (AlsaSystemMidiDevices.cpp),
// elsewhere through the framework's list (FrameworkSystemMidiDevices.cpp).
std::unique_ptr<MidiDeviceLayer> createSystemMidiDevices();

// What every kind of system devices shares: the inputs, through the
// framework's MidiInput, opened by the identifier at a position of the current list.
class SystemMidiInputs : public MidiDeviceLayer
{
public:
    juce::StringArray getInputNames() override;
    std::unique_ptr<MidiInputPort> openInput (int position, MessageCallback callback) override;
};
