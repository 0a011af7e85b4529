#pragma once

// What the device selectors show and what a screen reader says about them.
namespace MidiTexts
{
    inline const char* const outputSelectorName = "Output Selector";
    inline const char* const inputSelectorName  = "Input Selector";
    inline const char* const selectOutput       = "Select an output device:";
    inline const char* const selectInput        = "Select an input device:";
    inline const char* const disconnected       = "(Disconnected)";

    inline const char* const outputSelectorTitle       = "MIDI output";
    inline const char* const outputSelectorDescription = "The MIDI output the pedal is connected to";
    inline const char* const inputSelectorTitle        = "MIDI input";
}
