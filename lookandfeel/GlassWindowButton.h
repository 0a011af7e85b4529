#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A round glass title-bar button with a small black symbol: normalShape while
// its toggle state is off, toggledShape while it is on (the maximise button
// shows its restore symbol this way while the window is full screen).
class GlassWindowButton final : public juce::Button
{
public:
    GlassWindowButton (const juce::String& name, juce::Colour colourToUse,
                       const juce::Path& normalShapeToUse, const juce::Path& toggledShapeToUse);
    ~GlassWindowButton() override;

    void paintButton (juce::Graphics&, bool isMouseOverButton, bool isButtonDown) override;

private:
    juce::Colour colour;
    juce::Path normalShape, toggledShape;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlassWindowButton)
};
