#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A short caption in a bubble over the panel, for what the panel refused to
// do; it goes by itself after a few seconds or at a click. No control of the
// panel's layout moves for it.
class PanelCaption final : public juce::BubbleComponent,
                           private juce::Timer
{
public:
    PanelCaption();

    // Shows `text` pointing at `area` (in the parent's coordinates) and
    // replaces any caption shown before.
    void show (const juce::String& text, juce::Rectangle<int> area);

    // The caption on show, empty when there is none.
    juce::String getText() const { return isVisible() ? text : juce::String(); }

    void mouseDown (const juce::MouseEvent&) override { hide(); }

private:
    void getContentSize (int& width, int& height) override;
    void paintContent (juce::Graphics& g, int width, int height) override;
    void timerCallback() override { hide(); }
    void hide();

    juce::String text;

    JUCE_DECLARE_NON_COPYABLE (PanelCaption)
};
