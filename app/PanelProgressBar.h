#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The panel's progress bar: drawn as the framework's bar draws itself, with
// the percentage, but told when its value changes instead of re-reading the
// value on a 30 ms timer for as long as it is visible (a timer that, once the
// bar is full, repaints it 33 times a second). A change repaints only what
// the look and feel draws differently for it, where the look and feel can say.
class PanelProgressBar final : public juce::ProgressBar
{
public:
    explicit PanelProgressBar (double& valueToShow);

    // Shows the value as it now stands, repainting what that changes.
    void valueChanged();

    double getShownValue() const noexcept { return shown; }

    void paint (juce::Graphics& g) override;

    // The text drawn on the bar for a value: its percentage.
    static juce::String textFor (double value);

private:
    void visibilityChanged() override {}   // starts no timer

    double& value;
    double shown;

    JUCE_DECLARE_NON_COPYABLE (PanelProgressBar)
};
