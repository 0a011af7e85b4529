/*
 * Renders drawing code or a whole component into a fresh image and checks chosen pixels of the
 * result. draw backs every helper here. expectPixels compares colours as hex strings, so a failure
 * prints both colours in a readable form. isPainted only asks whether any paint landed.
 */
#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <vector>

// Pictures for the pixel tests: drawing into a transparent ARGB image.
namespace Rendering
{
inline juce::Image draw (int width, int height, const std::function<void (juce::Graphics&)>& paint)
{
    // The final true clears the image, so every pixel the painter leaves alone has alpha 0, which
    // is what isPainted tests.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    paint (g);
    return image;
}

// A component as it paints itself, children included.
inline juce::Image paint (juce::Component& component)
{
    return draw (component.getWidth(), component.getHeight(),
                 [&] (juce::Graphics& g) { component.paintEntireComponent (g, false); });
}

inline std::string hex (juce::uint32 argb)
{
    // Padding to eight digits keeps leading zeros, so 0x00ff0000 prints as 0x00ff0000, not
    // 0xff0000.
    return "0x" + juce::String::toHexString (argb).paddedLeft ('0', 8).toStdString();
}

struct Pixel
{
    int x, y;
    juce::uint32 argb;
    const char* what;
};

inline void expectPixels (const juce::Image& image, const std::vector<Pixel>& pixels, const std::string& context = {})
{
    for (const auto& p : pixels)
        EXPECT_EQ (hex (image.getPixelAt (p.x, p.y).getARGB()), hex (p.argb))
            << context << " " << p.what << " at (" << p.x << ", " << p.y << ")";
}

inline bool isPainted (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getAlpha() != 0;
}
}
