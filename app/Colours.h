#pragma once

#include <juce_graphics/juce_graphics.h>

// Every colour the program chooses itself, in one place.
namespace Colours
{
    // Both windows carry this pair: the background, and the top of the title bar gradient.
    inline const juce::Colour windowBackground { 0xffeff2f3 };
    inline const juce::Colour titleBar         { 0xff3273a1 };

    // The update button: the framework's green and red, each brightened by 0.99.
    inline const juce::Colour updateReady      { 0xff7ebf7e };
    inline const juce::Colour updateNotReady   { 0xffff7e7e };
}
