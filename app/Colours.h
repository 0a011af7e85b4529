#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours the panel chooses itself; the chrome's are the look and feel's (lookandfeel/Palette.h).
namespace Colours
{
    // The update button: the framework's green and red, each brightened by 0.99.
    inline const juce::Colour updateReady      { 0xff7ebf7e };
    inline const juce::Colour updateNotReady   { 0xffff7e7e };

    // The caption that says why the panel refused something.
    inline const juce::Colour captionBackground { 0xfffff8d0 };
    inline const juce::Colour captionOutline    { 0xff806020 };
    inline const juce::Colour captionText       { 0xff202020 };
}
