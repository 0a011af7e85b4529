#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours the panel chooses itself; the chrome's are the look and feel's (lookandfeel/Palette.h).
namespace Colours
{
    // The update button: the framework's green and red, each brightened by 0.99.
    inline const juce::Colour updateReady      { 0xff7ebf7e };
    inline const juce::Colour updateNotReady   { 0xffff7e7e };
}
