#pragma once

#include "midi/MidiDeviceLayer.h"

// Opens an output the framework lists now under this identifier, the way this
// platform sends best: through WinMM on Windows (WinMmSystem.cpp), through the
// framework's MidiOutput elsewhere (FrameworkOutputPort.cpp). Null when it can't.
std::unique_ptr<MidiOutputPort> openListedSystemOutput (const juce::String& identifier, const juce::String& name);

// Watches the system for outputs that come or go, where the platform tells
// (Windows, WinMmSystem.cpp); null elsewhere (FrameworkOutputPort.cpp).
std::unique_ptr<OutputChangeWatch> watchListedSystemOutputs (std::function<void()> outputsMayHaveChanged);
