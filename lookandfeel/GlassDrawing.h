#pragma once

#include <juce_graphics/juce_graphics.h>

// The glass drawing on which the look and feel and the title-bar buttons are built.
namespace GlassDrawing
{
    // A button's colour shaded for its state: pressed wins over hovered.
    juce::Colour createBaseColour (juce::Colour colour, bool hasKeyboardFocus,
                                   bool isMouseOver, bool isButtonDown);

    // Appends a closed rectangle whose chosen corners are quarter circles of radius cs.
    void createRoundedPath (juce::Path& path, float x, float y, float w, float h, float cs,
                            bool curveTopLeft, bool curveTopRight,
                            bool curveBottomLeft, bool curveBottomRight);

    // A shiny glass bar with round ends, square on each flat side.
    void drawGlassLozenge (juce::Graphics&, float x, float y, float width, float height,
                           juce::Colour colour, float outlineThickness,
                           bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom);

    // A shiny glass ball.
    void drawGlassSphere (juce::Graphics&, float x, float y, float diameter,
                          juce::Colour colour, float outlineThickness);

    // A softly shaded button shape, used by the menu bar and the bar slider.
    void drawShinyButtonShape (juce::Graphics&, float x, float y, float w, float h,
                               float maxCornerSize, juce::Colour baseColour, float strokeWidth,
                               bool flatOnLeft, bool flatOnRight, bool flatOnTop, bool flatOnBottom);
}
