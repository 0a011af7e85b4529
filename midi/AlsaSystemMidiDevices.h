#pragma once

#include "midi/AlsaRawMidi.h"
#include "midi/SystemMidiDevices.h"

// The system's devices with outputs through these functions; inputs stay with
// the framework.
std::unique_ptr<MidiDeviceLayer> createSystemMidiDevices (AlsaRawMidiFunctions);
