#include "frameworkmends/KerningWalk.h"
#include "lookandfeel/Rendering.h"
#include <gtest/gtest.h>

namespace
{
// What text looks like with fresh typefaces, the kerning walk set as given.
struct TextMeasures
{
    explicit TextMeasures (bool visitEveryCharacter)
    {
        KerningWalk::visitEveryCharacter (visitEveryCharacter);
        juce::Typeface::clearTypefaceCache();

        for (auto style : { juce::Font::plain, juce::Font::bold })
        {
            const juce::Font font (15.0f, style);
            for (auto left : characters())
                for (auto right : characters())
                    pairWidths.push_back (font.getStringWidthFloat (juce::String::charToString (left) + juce::String::charToString (right)));
        }

        // Laid out here rather than with Graphics::drawFittedText, which keeps
        // the layouts of recent texts and would hand back the first one.
        picture = Rendering::draw (400, 200, [] (juce::Graphics& g)
        {
            juce::String all;
            for (auto c : characters())
                all << juce::String::charToString (c);

            juce::GlyphArrangement text;
            text.addFittedText (juce::Font (15.0f, juce::Font::bold), "Tindral Flanger - Update progress: AVA Tokyo WAVE",
                                0.0f, 0.0f, 400.0f, 40.0f, juce::Justification::left, 2);
            text.addFittedText (juce::Font (15.0f), all, 0.0f, 40.0f, 400.0f, 160.0f, juce::Justification::topLeft, 8);
            g.setColour (juce::Colours::black);
            text.draw (g);
        });

        KerningWalk::visitEveryCharacter (false);
        juce::Typeface::clearTypefaceCache();
    }

    // Printable ASCII and some of the accented letters a device name may hold.
    static std::vector<juce::juce_wchar> characters()
    {
        std::vector<juce::juce_wchar> result;
        for (juce::juce_wchar c = 32; c < 127; ++c)
            result.push_back (c);
        for (juce::juce_wchar c : { 0xc0, 0xc4, 0xc9, 0xd6, 0xdc, 0xdf, 0xe0, 0xe4, 0xe9, 0xf6, 0xfc })
            result.push_back (c);
        return result;
    }

    std::vector<float> pairWidths;
    juce::Image picture;
};

TEST (KerningWalk, TextMeasuresAndLooksExactlyAsWithTheFullWalk)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const TextMeasures full (true), short_ (false);

    // Every ordered pair of characters, plain and bold: the same width to the
    // last bit, so the same kerning pairs were kept.
    ASSERT_EQ (full.pairWidths.size(), short_.pairWidths.size());
    size_t differing = 0;
    for (size_t i = 0; i < full.pairWidths.size(); ++i)
        if (full.pairWidths[i] != short_.pairWidths[i])
            ++differing;
    EXPECT_EQ (differing, 0u);

    // The font in use does kern, or the comparison above would prove nothing.
    const juce::Font font (15.0f);
    EXPECT_LT (font.getStringWidthFloat ("AV"), font.getStringWidthFloat ("A") + font.getStringWidthFloat ("V"));

    for (int y = 0; y < full.picture.getHeight(); ++y)
        for (int x = 0; x < full.picture.getWidth(); ++x)
            ASSERT_EQ (full.picture.getPixelAt (x, y).getARGB(), short_.picture.getPixelAt (x, y).getARGB()) << x << "," << y;
}
}
