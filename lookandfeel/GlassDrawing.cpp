/*
 * Paints glass shapes by layering gradient fills and an outline. Lozenges and shiny button shapes
 * are built on createRoundedPath, a rectangle whose chosen corners are quarter circles. A lozenge
 * stacks a vertical body gradient, radial shading clipped to each round end, a highlight band near
 * the top and a stroke. A sphere stacks a body, a top highlight ellipse, a radial edge shadow and
 * a ring. createBaseColour shades a control's colour for focus, hover and press. Each drawer
 * returns without painting when its outline would fill, or nearly fill, the shape.
 */
#include "lookandfeel/GlassDrawing.h"

namespace
{
const juce::Colour transparentBlack { 0x00000000 };
const juce::Colour transparentWhite { 0x00ffffff };
const juce::Colour outlineShade     { 0x80000000 };  // black at half alpha
}

juce::Colour GlassDrawing::createBaseColour (juce::Colour colour, bool hasKeyboardFocus,
                                             bool isMouseOver, bool isButtonDown)
{
    // Focus raises saturation by 1.3 and anything else lowers it by 0.9, before the hover or press
    // contrast is applied. A hovered, unfocused button is therefore saturation times 0.9, then
    // contrasting by 0.1.
    const auto base = colour.withMultipliedSaturation (hasKeyboardFocus ? 1.3f : 0.9f);

    if (isButtonDown)
        return base.contrasting (0.2f);

    if (isMouseOver)
        return base.contrasting (0.1f);

    return base;
}

void GlassDrawing::createRoundedPath (juce::Path& path, float x, float y, float w, float h, float cs,
                                      bool curveTopLeft, bool curveTopRight,
                                      bool curveBottomLeft, bool curveBottomRight)
{
    const float cs2 = cs * 2.0f;
    const float pi = juce::MathConstants<float>::pi;
    // A zero or negative radius gives square corners throughout, whatever the curve flags say.
    const bool rounded = cs > 0.0f;

    // Clockwise from the top-left corner. Angles run clockwise from twelve
    // o'clock, and each arc joins the outline so far with a straight edge.
    if (rounded && curveTopLeft)
        path.addArc (x, y, cs2, cs2, pi * 1.5f, pi * 2.0f, true);
    else
        path.startNewSubPath (x, y);

    // Each arc spans a quarter turn inside a cs2-square at its corner, so it meets the straight
    // edges at exactly cs from the corner.
    if (rounded && curveTopRight)
        path.addArc (x + w - cs2, y, cs2, cs2, 0.0f, pi * 0.5f);
    else
        path.lineTo (x + w, y);

    if (rounded && curveBottomRight)
        path.addArc (x + w - cs2, y + h - cs2, cs2, cs2, pi * 0.5f, pi);
    else
        path.lineTo (x + w, y + h);

    if (rounded && curveBottomLeft)
        path.addArc (x, y + h - cs2, cs2, cs2, pi, pi * 1.5f);
    else
        path.lineTo (x, y + h);

    path.closeSubPath();
}

void GlassDrawing::drawGlassLozenge (juce::Graphics& g, float x, float y, float width, float height,
                                     juce::Colour colour, float outlineThickness,
                                     bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom)
{
    // An outline as thick as the bar would cover it completely, so nothing is drawn.
    if (outlineThickness >= width || outlineThickness >= height)
        return;

    const int intX = static_cast<int> (x);
    const int intY = static_cast<int> (y);
    const int intW = static_cast<int> (width);
    const int intH = static_cast<int> (height);

    // cs is half the shorter side, so a wide bar gets semicircular ends. For width 100 and height
    // 20: cs is 10, and edge is 20 × 0.75 + (20 − 20) = 15.
    const float cs = juce::jmin (width * 0.5f, height * 0.5f);
    // A tall bar adds its excess height. For width 20 and height 40: cs is 10, and edge is 30 + 20
    // = 50.
    const float edge = height * 0.75f + (height - cs * 2.0f);
    const int intEdge = static_cast<int> (edge);

    // A corner is rounded only when neither of the two sides meeting at it is flat.
    const bool topLeft     = ! (flatOnLeft  || flatOnTop);
    const bool topRight    = ! (flatOnRight || flatOnTop);
    const bool bottomLeft  = ! (flatOnLeft  || flatOnBottom);
    const bool bottomRight = ! (flatOnRight || flatOnBottom);

    juce::Path outline;
    createRoundedPath (outline, x, y, width, height, cs, topLeft, topRight, bottomLeft, bottomRight);

    // The body: strongest a little above the middle, fading towards both edges.
    {
        juce::ColourGradient body (colour.darker (0.2f), 0.0f, y,
                                   colour.darker (0.2f), 0.0f, y + height, false);
        // The stops fade the colour to 30% alpha just inside the top and bottom, full at 0.4, over
        // darker ends at 0 and 1.
        body.addColour (0.03, colour.withMultipliedAlpha (0.3f));
        body.addColour (0.4, colour);
        body.addColour (0.97, colour.withMultipliedAlpha (0.3f));

        g.setGradientFill (body);
        g.fillPath (outline);
    }

    // Shading of the round ends.
    juce::ColourGradient ends (transparentBlack, x + edge, y + height * 0.5f,
                               colour.darker (0.2f), x, y + height * 0.5f, true);
    // Radial stops are measured from the centre, x + edge, out to the rim at x. With cs 10 and
    // edge 15, the shading stays clear up to 1 − 5/15 ≈ 0.67, reaches 30% at ≈ 0.83, and the full
    // darker colour at the end.
    ends.addColour (1.0 - (cs * 0.5f) / edge, transparentBlack);
    ends.addColour (1.0 - (cs * 0.25f) / edge, colour.darker (0.2f).withMultipliedAlpha (0.3f));

    // An end is shaded only when it is fully round, with its side, top and bottom all unflat.
    if (! (flatOnLeft || flatOnTop || flatOnBottom))
    {
        juce::Graphics::ScopedSaveState state (g);
        g.setGradientFill (ends);
        g.reduceClipRegion (intX, intY, intEdge, intH);
        g.fillPath (outline);
    }

    if (! (flatOnRight || flatOnTop || flatOnBottom))
    {
        // The same gradient is mirrored onto the right end by moving its centre and rim.
        ends.point1.setX (x + width - edge);
        ends.point2.setX (x + width);

        juce::Graphics::ScopedSaveState state (g);
        g.setGradientFill (ends);
        // The int casts truncate, so x + width can lie past intX + intW; two extra pixels of clip
        // reach that far.
        g.reduceClipRegion (intX + intW - intEdge, intY, intEdge + 2, intH);
        g.fillPath (outline);
    }

    // The highlight across the top.
    {
        // Round sides indent the highlight by 0.4 cs. With cs 10, the band starts 4 in from each
        // end, 1 below the top, and is 8 high with corners of radius 4.
        const float leftIndent = flatOnLeft ? 0.0f : cs * 0.4f;
        const float rightIndent = flatOnRight ? 0.0f : cs * 0.4f;

        juce::Path highlight;
        createRoundedPath (highlight, x + leftIndent, y + cs * 0.1f,
                           width - (leftIndent + rightIndent), height * 0.4f, cs * 0.4f,
                           topLeft, topRight, bottomLeft, bottomRight);

        g.setGradientFill (juce::ColourGradient (colour.brighter (10.0f), 0.0f, y + height * 0.06f,
                                                 transparentWhite, 0.0f, y + height * 0.4f, false));
        g.fillPath (highlight);
    }

    g.setColour (colour.darker (0.4f).withMultipliedAlpha (1.5f));
    g.strokePath (outline, juce::PathStrokeType (outlineThickness));
}

void GlassDrawing::drawGlassSphere (juce::Graphics& g, float x, float y, float diameter,
                                    juce::Colour colour, float outlineThickness)
{
    // A sphere no wider than its ring is not drawn.
    if (diameter <= outlineThickness)
        return;

    const float colourAlpha = colour.getFloatAlpha();

    {
        // The rim is white with a faint wash of the colour, and the body at 0.4 is the full colour
        // over white, so the ball is strongest just above its middle.
        const auto rim = juce::Colours::white.overlaidWith (colour.withMultipliedAlpha (0.3f));
        juce::ColourGradient body (rim, 0.0f, y, rim, 0.0f, y + diameter, false);
        body.addColour (0.4, juce::Colours::white.overlaidWith (colour));

        g.setGradientFill (body);
        g.fillEllipse (x, y, diameter, diameter);
    }

    g.setGradientFill (juce::ColourGradient (juce::Colours::white, 0.0f, y + diameter * 0.06f,
                                             transparentWhite, 0.0f, y + diameter * 0.3f, false));
    // The highlight is a flat ellipse across the upper middle, fading from white near the top to
    // clear by 30% of the diameter.
    g.fillEllipse (x + diameter * 0.2f, y + diameter * 0.05f, diameter * 0.6f, diameter * 0.4f);

    {
        // The shadow is clear inside 0.7 of the radius, a faint ring at 0.8, then darkening to the
        // rim. Its strength scales with the outline thickness and, at the rim, with the colour's
        // alpha.
        juce::ColourGradient shadow (transparentBlack, x + diameter * 0.5f, y + diameter * 0.5f,
                                     juce::Colours::black.withAlpha (0.5f * outlineThickness * colourAlpha),
                                     x, y + diameter * 0.5f, true);
        shadow.addColour (0.7, transparentBlack);
        shadow.addColour (0.8, juce::Colours::black.withAlpha (0.1f * outlineThickness));

        g.setGradientFill (shadow);
        g.fillEllipse (x, y, diameter, diameter);
    }

    g.setColour (juce::Colours::black.withAlpha (0.5f * colourAlpha));
    g.drawEllipse (x, y, diameter, diameter, outlineThickness);
}

void GlassDrawing::drawShinyButtonShape (juce::Graphics& g, float x, float y, float w, float h,
                                         float maxCornerSize, juce::Colour baseColour, float strokeWidth,
                                         bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom)
{
    // Shapes barely wider or taller than their stroke are skipped.
    if (w <= strokeWidth * 1.1f || h <= strokeWidth * 1.1f)
        return;

    // The corner is clamped to half of each side. With maxCornerSize 6, w 40 and h 10, it is 5; a
    // maxCornerSize of 0 gives square corners.
    const float cs = juce::jmin (maxCornerSize, w * 0.5f, h * 0.5f);

    juce::Path outline;
    createRoundedPath (outline, x, y, w, h, cs,
                       ! (flatOnLeft || flatOnTop), ! (flatOnRight || flatOnTop),
                       ! (flatOnLeft || flatOnBottom), ! (flatOnRight || flatOnBottom));

    const auto blue = juce::Colour (0xff0000ff);
    // White at zero alpha leaves the base unchanged at the top. The jump between the stops at 0.5
    // and 0.51 gives a hard split, lighter above and faintly blue below.
    juce::ColourGradient shine (baseColour.overlaidWith (juce::Colours::white.withAlpha (0.0f)), 0.0f, y,
                                baseColour.overlaidWith (blue.withAlpha (0.03f)), 0.0f, y + h, false);
    shine.addColour (0.5, baseColour.overlaidWith (juce::Colours::white.withAlpha (0.2f)));
    shine.addColour (0.51, baseColour.overlaidWith (blue.withAlpha (0.07f)));

    g.setGradientFill (shine);
    g.fillPath (outline);

    g.setColour (outlineShade);
    g.strokePath (outline, juce::PathStrokeType (strokeWidth));
}
