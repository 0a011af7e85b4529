#pragma once

#include "midi/MidiDeviceLayer.h"

// Opens an output the framework lists now under this identifier, the way this
// platform sends best: through WinMM on Windows (WinMmSystem.cpp), through the
// framework's MidiOutput elsewhere (FrameworkOutputPort.cpp). Null when it can't.
std::unique_ptr<MidiOutputPort> openListedSystemOutput (const juce::String& identifier, const juce::String& name);
