#include "lookandfeel/GlassWindowButton.h"
#include "lookandfeel/GlassDrawing.h"

GlassWindowButton::GlassWindowButton (const juce::String& name, juce::Colour colourToUse,
                                      const juce::Path& normalShapeToUse, const juce::Path& toggledShapeToUse)
    : juce::Button (name),
      colour (colourToUse),
      normalShape (normalShapeToUse),
      toggledShape (toggledShapeToUse)
{
}

GlassWindowButton::~GlassWindowButton() = default;

void GlassWindowButton::paintButton (juce::Graphics& g, bool isMouseOverButton, bool isButtonDown)
{
    float alpha = isMouseOverButton ? (isButtonDown ? 1.0f : 0.8f) : 0.55f;

    if (! isEnabled())
        alpha *= 0.5f;

    // The circle sits in the middle of the longer side.
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    float diam = juce::jmin (width, height);
    float x = (width - diam) * 0.5f;
    float y = (height - diam) * 0.5f;

    x += diam * 0.05f;
    y += diam * 0.05f;
    diam *= 0.9f;

    // A ring, light at the bottom and darker at the top.
    g.setGradientFill (juce::ColourGradient (juce::Colour::greyLevel (0.9f).withAlpha (alpha), 0.0f, y + diam,
                                             juce::Colour::greyLevel (0.6f).withAlpha (alpha), 0.0f, y,
                                             false));
    g.fillEllipse (x, y, diam, diam);

    x += 2.0f;
    y += 2.0f;
    diam -= 4.0f;

    GlassDrawing::drawGlassSphere (g, x, y, diam, colour.withAlpha (alpha), 1.0f);

    // On a button too small for the ring there is no room left for the symbol.
    if (diam <= 0.0f)
        return;

    const auto& shape = getToggleState() ? toggledShape : normalShape;
    g.setColour (juce::Colours::black.withAlpha (alpha * 0.6f));
    g.fillPath (shape, shape.getTransformToScaleToFit (x + diam * 0.3f, y + diam * 0.3f,
                                                       diam * 0.4f, diam * 0.4f, true));
}
