/*
 * Pixel tests for TemplateLookAndFeel. Each test draws through the look and feel into a Rendering
 * image and compares chosen pixels with colours worked out by hand. Components that borrow the
 * look and feel have it cleared before the test ends. The second progress bar test also ties the
 * drawing to getProgressBarChange: every pixel that differs between two frames must lie inside the
 * returned areas, and no area column may be far from a real change.
 */
#include "lookandfeel/TemplateLookAndFeel.h"
#include "tests/lookandfeel/Rendering.h"
#include <gtest/gtest.h>

using Rendering::Pixel;

namespace
{
constexpr juce::uint32 white           = 0xffffffff;
constexpr juce::uint32 stripe          = 0xfff0f8fa;  // light blue at 0.17 over white
constexpr juce::uint32 borderOverWhite = 0xff666666;  // 0x99000000 over white
constexpr juce::uint32 borderOverStripe = 0xff606364; // 0x99000000 over a stripe
constexpr juce::uint32 progressOutline = 0xffcbcbcb;  // white contrasted by 0.2

TEST (TemplateLookAndFeel, MenuBackgroundHasAStripeEveryThirdRowAndADarkBorder)
{
    TemplateLookAndFeel lookAndFeel;
    // Columns 0 and 19 probe the sides and column 5 the interior. The left pixel on row 3 is
    // expected as border over stripe, which requires the border to be drawn after the stripes.
    const auto image = Rendering::draw (20, 10, [&] (juce::Graphics& g)
                                        { lookAndFeel.drawPopupMenuBackground (g, 20, 10); });

    // row 0  ##########   border over a stripe
    // row 1  #        #
    // row 3  #~~~~~~~~#   stripe
    // row 9  ##########   border over a stripe (9 is a multiple of 3)
    Rendering::expectPixels (image, {
        { 5, 0, borderOverStripe, "top border" },
        { 5, 1, white,            "plain row" },
        { 5, 2, white,            "plain row" },
        { 5, 3, stripe,           "stripe" },
        { 5, 4, white,            "plain row" },
        { 5, 6, stripe,           "stripe" },
        { 5, 9, borderOverStripe, "bottom border" },
        { 0, 1, borderOverWhite,  "left border" },
        { 19, 4, borderOverWhite, "right border" },
        { 0, 3, borderOverStripe, "left border on a stripe" },
    });
}

TEST (TemplateLookAndFeel, ProgressBarHasAGreyOutlineAndFillsInProportion)
{
    TemplateLookAndFeel lookAndFeel;
    double value = 0.0;
    // The bar's own value is never drawn here, because each drawProgressBar call passes its
    // progress directly.
    juce::ProgressBar bar (value);
    bar.setLookAndFeel (&lookAndFeel);
    bar.setSize (100, 20);

    // Each group of frame pixels is checked only in cases where the bar is not expected to reach
    // that side.
    const Pixel frameLeft[] = {
        { 0, 0,   progressOutline, "top-left corner" },
        { 20, 0,  progressOutline, "top edge" },
        { 0, 10,  progressOutline, "left edge" },
        { 20, 19, progressOutline, "bottom edge" },
    };
    const Pixel frameRight[] = {
        { 80, 0,  progressOutline, "top edge" },
        { 99, 10, progressOutline, "right edge" },
        { 99, 19, progressOutline, "bottom-right corner" },
    };

    struct Case
    {
        double progress;
        bool filledNearLeft, filledAtQuarter, filledAtThreeQuarters, filledNearRight;
    };

    // +--------------------+   a 1-pixel frame in 0xffcbcbcb, untouched where the bar
    // |#########           |   does not reach; the bar fills (width - 2) x progress,
    // +--------------------+   the progress clamped to 0..1
    const Case cases[] = {
        { -0.5, false, false, false, false },
        {  0.0, false, false, false, false },
        {  0.5, true,  true,  false, false },
        {  1.0, true,  true,  true,  true  },
        {  1.5, true,  true,  true,  true  },
    };

    // Worked case: at 0.5 the fill is about (100 - 2) × 0.5 = 49 columns from the left, so x = 2
    // and x = 25 are filled while x = 75 and x = 97 are not. At 1.5 the progress clamps to 1,
    // giving 98 columns, which reach x = 97.
    for (const auto& c : cases)
    {
        const auto image = Rendering::draw (100, 20, [&] (juce::Graphics& g)
                                            { lookAndFeel.drawProgressBar (g, bar, 100, 20, c.progress, {}); });
        const auto context = "progress " + std::to_string (c.progress);

        if (! c.filledNearLeft)
            Rendering::expectPixels (image, { std::begin (frameLeft), std::end (frameLeft) }, context);

        if (! c.filledNearRight)
            Rendering::expectPixels (image, { std::begin (frameRight), std::end (frameRight) }, context);

        // Row 10 is mid-height, away from the frame. Any colour other than pure white counts as
        // filled, so the unfilled interior must stay exactly white.
        const auto filled = [&] (int x) { return image.getPixelAt (x, 10).getARGB() != white; };
        EXPECT_EQ (filled (2), c.filledNearLeft) << context;
        EXPECT_EQ (filled (25), c.filledAtQuarter) << context;
        EXPECT_EQ (filled (75), c.filledAtThreeQuarters) << context;
        EXPECT_EQ (filled (97), c.filledNearRight) << context;
    }

    bar.setLookAndFeel (nullptr);
}

TEST (TemplateLookAndFeel, ProgressBarChangeHoldsEveryPixelThatChanged)
{
    TemplateLookAndFeel lookAndFeel;
    double value = 0.0;
    juce::ProgressBar bar (value);
    bar.setLookAndFeel (&lookAndFeel);
    constexpr int w = 528, h = 30;   // the panel's bar

    // The text changes with the progress, so the change areas must cover the text as well as the
    // bar. For example, 0.09 → 0.1 turns "9%" into "10%".
    const auto percent = [] (double v) { return juce::String (juce::roundToInt (v * 100.0)) + "%"; };
    const std::pair<double, double> cases[] = {
        { 0.0, 0.01 }, { 0.04, 0.05 }, { 0.05, 0.06 }, { 0.09, 0.1 }, { 0.41, 0.42 }, { 0.99, 1.0 }, { 1.0, 0.0 }, { 0.05, 0.75 }, { 0.5, 0.5 },
    };

    for (auto [from, to] : cases)
    {
        const auto draw = [&] (double v)
        { return Rendering::draw (w, h, [&] (juce::Graphics& g) { lookAndFeel.drawProgressBar (g, bar, w, h, v, percent (v)); }); };
        const auto before = draw (from), after = draw (to);
        // change is a list of rectangles. It must contain every differing pixel found below, and
        // the column check further down keeps it from being one large area.
        const auto change = TemplateLookAndFeel::getProgressBarChange (w, h, from, percent (from), to, percent (to));

        int changedPixels = 0;
        // Records which columns changed at all, for the proximity check after the pixel scan.
        std::vector<bool> columnChanged (w, false);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (before.getPixelAt (x, y) != after.getPixelAt (x, y))
                {
                    ++changedPixels;
                    columnChanged[static_cast<size_t> (x)] = true;
                    // ASSERT ends the test at the first uncovered pixel, rather than reporting
                    // every pixel of a large miss.
                    ASSERT_TRUE (change.containsPoint (x, y)) << from << " -> " << to << " at " << x << "," << y;
                }

        // Nothing far from a change is repainted: not the unchanged bar between
        // its end and the text, which a single area holding both would take in.
        for (const auto& area : change)
            for (int x = area.getX(); x < area.getRight(); ++x)
            {
                bool nearAChange = false;
                // Looks 25 columns to each side, clipped to the image. For x = 10 it checks
                // columns 0 to 35.
                for (int near = juce::jmax (0, x - 25); near < juce::jmin (w, x + 26); ++near)
                    nearAChange = nearAChange || columnChanged[static_cast<size_t> (near)];
                ASSERT_TRUE (nearAChange) << from << " -> " << to << ": column " << x << " is repainted, unchanged";
            }

        // Holds both ways: equal progress must leave the image identical, and every other case,
        // even 0.41 → 0.42, must change at least one pixel.
        EXPECT_EQ (changedPixels == 0, from == to) << from << " -> " << to;
    }

    bar.setLookAndFeel (nullptr);
}

TEST (TemplateLookAndFeel, ButtonIsSquareOnItsConnectedEdgesAndRoundElsewhere)
{
    TemplateLookAndFeel lookAndFeel;

    struct Case
    {
        int connectedEdges;
        bool topLeft, topRight, bottomLeft, bottomRight;   // corner pixel painted?
    };

    // ConnectedOnLeft:  +-------------)     square left side, rounded right side
    const Case cases[] = {
        { 0,                                                   false, false, false, false },
        { juce::Button::ConnectedOnLeft,                       true,  false, true,  false },
        { juce::Button::ConnectedOnRight,                      false, true,  false, true  },
        { juce::Button::ConnectedOnLeft | juce::Button::ConnectedOnRight, true, true, true, true },
    };

    for (const auto& c : cases)
    {
        juce::TextButton button;
        button.setLookAndFeel (&lookAndFeel);
        // The corner probes sit one pixel in from each corner of this 80 × 24 button. A rounded
        // corner leaves that pixel transparent and a square one paints it, while (40, 12) must be
        // painted in every case.
        button.setSize (80, 24);
        button.setConnectedEdges (c.connectedEdges);

        // paint goes through paintEntireComponent, so the look and feel draws the button's
        // background as it would on screen.
        const auto image = Rendering::paint (button);
        const auto context = "edges " + std::to_string (c.connectedEdges);

        EXPECT_EQ (Rendering::isPainted (image, 1, 1), c.topLeft) << context;
        EXPECT_EQ (Rendering::isPainted (image, 78, 1), c.topRight) << context;
        EXPECT_EQ (Rendering::isPainted (image, 1, 22), c.bottomLeft) << context;
        EXPECT_EQ (Rendering::isPainted (image, 78, 22), c.bottomRight) << context;
        EXPECT_TRUE (Rendering::isPainted (image, 40, 12)) << context;

        button.setLookAndFeel (nullptr);
    }
}

TEST (TemplateLookAndFeel, ComboBoxShowsItsArrowsOnlyWhileEnabled)
{
    TemplateLookAndFeel lookAndFeel;

    for (const bool enabled : { true, false })
    {
        juce::ComboBox box;
        box.setLookAndFeel (&lookAndFeel);
        box.addItem ("(Disconnected)", 1);
        box.setSize (120, 24);
        box.setEnabled (enabled);

        // The arrow area is the 20 pixels right of the text:
        // | text           ^ |   up arrow around (110, 9), down arrow around (110, 14),
        // |                v |   0x99000000 over white; no glass lozenge around them
        const auto arrow = enabled ? borderOverWhite : white;
        // (103, 12) and (116, 3) must stay white whether enabled or not, so the only paint allowed
        // in the arrow area is the two arrows.
        Rendering::expectPixels (Rendering::paint (box), {
            { 110, 9,  arrow, "up arrow" },
            { 110, 14, arrow, "down arrow" },
            { 103, 12, white, "beside the arrows" },
            { 116, 3,  white, "arrow area corner" },
        }, enabled ? "enabled" : "disabled");

        // Cleared so the box holds no pointer to lookAndFeel when the next iteration creates a
        // fresh box.
        box.setLookAndFeel (nullptr);
    }
}
}
