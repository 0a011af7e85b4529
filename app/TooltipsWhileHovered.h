#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

// Shows the tooltips of a component's children, with a tooltip window that
// exists only while the mouse is over the component. The framework's tooltip
// window asks the display where the mouse is about 18 times a second (a timer
// of its own and a global mouse listener's) for as long as it exists, which an
// idle window would pay for with the mouse elsewhere.
class TooltipsWhileHovered final : public juce::MouseListener
{
public:
    TooltipsWhileHovered (juce::Component& area, int millisecondsBeforeTipAppears);
    ~TooltipsWhileHovered() override;

    bool hasTooltipWindow() const noexcept { return window != nullptr; }

    // The area's and its children's, as the area passes them on.
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;

private:
    juce::Component& area;
    const int delayMs;
    std::unique_ptr<juce::TooltipWindow> window;

    JUCE_DECLARE_NON_COPYABLE (TooltipsWhileHovered)
};
