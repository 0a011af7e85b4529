#include "app/TooltipsWhileHovered.h"

TooltipsWhileHovered::TooltipsWhileHovered (juce::Component& a, int millisecondsBeforeTipAppears)
    : area (a), delayMs (millisecondsBeforeTipAppears)
{
    area.addMouseListener (this, true);
}

TooltipsWhileHovered::~TooltipsWhileHovered()
{
    area.removeMouseListener (this);
}

void TooltipsWhileHovered::mouseEnter (const juce::MouseEvent&)
{
    if (window == nullptr)
        window = std::make_unique<juce::TooltipWindow> (nullptr, delayMs);
}

void TooltipsWhileHovered::mouseExit (const juce::MouseEvent& e)
{
    // Moving from one child to another leaves one while still over the area.
    if (! area.getScreenBounds().contains (e.getScreenPosition()))
        window = nullptr;
}
