/*
 * A bubble that points at an area of the panel and shows one line of text above or below it. The
 * caption is hidden until `show`. It hides itself when its timer fires or when it is clicked. Its
 * size is the text's width and font height, plus padding.
 */
#include "app/PanelCaption.h"
#include "app/Colours.h"
#include "app/Sizes.h"

PanelCaption::PanelCaption()
{
    setAllowedPlacement (below | above);
    setColour (backgroundColourId, Colours::captionBackground);
    setColour (outlineColourId, Colours::captionOutline);
    setAlwaysOnTop (true);
    // It stays hidden until the first `show`.
    setVisible (false);
}

void PanelCaption::show (const juce::String& newText, juce::Rectangle<int> area)
{
    text = newText;
    // Places the bubble next to `area` at the caption distance, using the allowed placements set
    // in the constructor.
    setPosition (area, Sizes::captionDistance, Sizes::captionArrowLength);
    setVisible (true);
    toFront (false);
    repaint();

    // A screen reader hears it too.
    juce::AccessibilityHandler::postAnnouncement (text, juce::AccessibilityHandler::AnnouncementPriority::high);

    // Each `show` restarts the timer, so a replacing caption gets the full display time.
    startTimer (Sizes::captionShownMs);
}

void PanelCaption::hide()
{
    stopTimer();
    setVisible (false);
}

void PanelCaption::getContentSize (int& width, int& height)
{
    const auto font = juce::Font (Sizes::captionFontHeight);
    // The padding is added on both sides, for example 2 × padding horizontally around the measured
    // string width.
    width = font.getStringWidth (text) + 2 * Sizes::captionPadding;
    height = juce::roundToInt (font.getHeight()) + 2 * Sizes::captionPadding;
}

void PanelCaption::paintContent (juce::Graphics& g, int width, int height)
{
    g.setColour (Colours::captionText);
    g.setFont (Sizes::captionFontHeight);
    g.drawText (text, 0, 0, width, height, juce::Justification::centred, false);
}
