#pragma once

#include <juce_core/juce_core.h>

// The firmware update procedure, as the help window shows it.
extern const juce::String firmwareUpdateHelpText;
