#include "app/TooltipsWhileHovered.h"
#include <gtest/gtest.h>

namespace
{
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<float> position)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &component, &component, now, position, now, 0, false };
}
}

TEST (TooltipsWhileHovered, TheTooltipWindowExistsOnlyWhileTheMouseIsOverTheArea)
{
    juce::Component area, button;
    area.setBounds (100, 100, 200, 100);
    button.setBounds (10, 10, 50, 20);
    area.addAndMakeVisible (button);
    TooltipsWhileHovered tips (area, 700);
    EXPECT_FALSE (tips.hasTooltipWindow());

    tips.mouseEnter (mouseAt (area, { 5.0f, 5.0f }));
    EXPECT_TRUE (tips.hasTooltipWindow());

    // From the area onto a child and back: still over the area.
    tips.mouseExit (mouseAt (area, { 12.0f, 12.0f }));
    tips.mouseEnter (mouseAt (button, { 2.0f, 2.0f }));
    tips.mouseExit (mouseAt (button, { -3.0f, 5.0f }));
    EXPECT_TRUE (tips.hasTooltipWindow());

    // Out of the area, through a child's edge that is the area's too.
    button.setTopLeftPosition (0, 0);
    tips.mouseExit (mouseAt (button, { -1.0f, 5.0f }));
    EXPECT_FALSE (tips.hasTooltipWindow());

    tips.mouseEnter (mouseAt (area, { 5.0f, 5.0f }));
    EXPECT_TRUE (tips.hasTooltipWindow());
}
