/*
 * Keeps a window's title bar colour as an ARGB property on the component, and reads it back,
 * falling back to the window's background colour when none was set.
 */
#include "lookandfeel/WindowColours.h"

static const juce::Identifier titleBarColourProperty ("titleBarColour");

void setTitleBarColour (juce::Component& window, juce::Colour colour)
{
    // Held as int64 so that any 32-bit ARGB value, even with its top bit set, fits in the var;
    // getTitleBarColour casts it back to uint32.
    window.getProperties().set (titleBarColourProperty, static_cast<juce::int64> (colour.getARGB()));
}

juce::Colour getTitleBarColour (const juce::DocumentWindow& window)
{
    const auto* value = window.getProperties().getVarPointer (titleBarColourProperty);
    return value != nullptr ? juce::Colour (static_cast<juce::uint32> (static_cast<juce::int64> (*value)))
                            : window.getBackgroundColour();
}
