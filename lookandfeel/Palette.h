#pragma once

#include <juce_graphics/juce_graphics.h>

// The colours of the program's chrome and controls, as the look and feel draws them.
namespace Palette
{
    // Every window carries this pair: the background, and the top of the title bar gradient.
    inline const juce::Colour windowBackground { 0xffeff2f3 };
    inline const juce::Colour titleBar         { 0xff3273a1 };

    // The look and feel's colour table.
    inline const juce::Colour controlGrey          { 0xb2808080 };  // grey 0xff808080 at alpha 0.7
    inline const juce::Colour controlBackground    { 0xffffffff };
    inline const juce::Colour progressBarBar       { 0xffd3d3d3 };  // the framework's light grey
    inline const juce::Colour scrollbarBackground  { 0x00000000 };
    inline const juce::Colour scrollbarThumb       { 0xffffffff };
    inline const juce::Colour comboBoxButton       { 0x00000000 };  // leaves the arrow area plain

    // The glass title-bar buttons.
    inline const juce::Colour minimiseButton       { 0xffeff2f3 };
    inline const juce::Colour maximiseButton       { 0xff9299a5 };
    inline const juce::Colour closeButton          { 0xff3273a1 };

    // Details of the drawing.
    inline const juce::Colour menuStripeTint       { 0x2badd8e6 };  // light blue at alpha 0.17
    inline const juce::Colour tickDisabled         { 0xff808080 };
    inline const juce::Colour resizerLight         { 0xffd3d3d3 };
    inline const juce::Colour resizerDark          { 0xff555555 };
}
