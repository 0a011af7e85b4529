#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A window's title bar colour, kept as a property of the window so that the
// look and feel can read it while it draws the title bar.
void setTitleBarColour (juce::Component& window, juce::Colour colour);

// The window's title bar colour, or its background colour when it has none.
juce::Colour getTitleBarColour (const juce::DocumentWindow& window);
