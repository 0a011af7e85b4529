#include "lookandfeel/TemplateLookAndFeel.h"
#include "lookandfeel/GlassWindowButton.h"
#include "lookandfeel/WindowColours.h"
#include "lookandfeel/Palette.h"
#include "support/MessageLoop.h"
#include "tests/lookandfeel/Rendering.h"
#include <gtest/gtest.h>

namespace
{
constexpr int titleBarHeight = 26;

// A window like the program's own, drawn by the given look and feel.
struct TestWindow : juce::DocumentWindow
{
    TestWindow (juce::LookAndFeel& lookAndFeelToUse, bool onDesktop)
        : DocumentWindow ("HHHHHH", Palette::windowBackground, DocumentWindow::allButtons, onDesktop)
    {
        setTitleBarColour (*this, Palette::titleBar);
        setLookAndFeel (&lookAndFeelToUse);
        setBounds (100, 100, 400, 200);
    }

    ~TestWindow() override { setLookAndFeel (nullptr); }

    void closeButtonPressed() override {}
};

int countPixels (const juce::Image& image, juce::uint32 argb)
{
    int count = 0;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() == argb)
                ++count;

    return count;
}

juce::Image drawTitleBar (TemplateLookAndFeel& lookAndFeel, TestWindow& window)
{
    return Rendering::draw (300, titleBarHeight, [&] (juce::Graphics& g)
                            { lookAndFeel.drawDocumentWindowTitleBar (window, g, 300, titleBarHeight,
                                                                      6, 200, nullptr, false); });
}

TEST (WindowChrome, ButtonsSitAtTheRightOfTheTitleBarCloseFirst)
{
    TemplateLookAndFeel lookAndFeel;
    TestWindow window (lookAndFeel, false);
    ASSERT_EQ (window.getTitleBarHeight(), titleBarHeight);
    const int titleBarRight = window.getTitleBarArea().getRight();

    struct Case
    {
        juce::Button* button;
        const char* name;
        int fromRight;
    };

    //            ... [min][max] [close]|
    //                 79   56     28   <- distance of each left edge from the right end
    const Case cases[] = {
        { window.getCloseButton(),    "close",    28 },
        { window.getMaximiseButton(), "maximise", 56 },
        { window.getMinimiseButton(), "minimise", 79 },
    };

    for (const auto& c : cases)
    {
        ASSERT_NE (c.button, nullptr) << c.name;
        EXPECT_NE (dynamic_cast<GlassWindowButton*> (c.button), nullptr) << c.name;
        EXPECT_EQ (c.button->getName(), c.name);
        EXPECT_EQ (titleBarRight - c.button->getX(), c.fromRight) << c.name;
        EXPECT_EQ (c.button->getY(), window.getTitleBarArea().getY()) << c.name;
        EXPECT_EQ (c.button->getWidth(), 23) << c.name;
        EXPECT_EQ (c.button->getHeight(), titleBarHeight) << c.name;
    }
}

TEST (WindowChrome, TitleBarFadesFromTheTitleBarColourAndItsTextShowsWhetherTheWindowIsActive)
{
    TemplateLookAndFeel lookAndFeel;
    TestWindow window (lookAndFeel, true);

    constexpr juce::uint32 activeText   = 0xff474849;   // background contrasted by 0.7
    constexpr juce::uint32 inactiveText = 0xff8e9091;   // background contrasted by 0.4

    const auto inactive = drawTitleBar (lookAndFeel, window);

    // Bring the window to the front and let the framework notice that it has the focus.
    window.setVisible (true);
    window.toFront (true);
    ASSERT_TRUE (pumpMessagesUntil ([&] { return window.isActiveWindow(); }, 2000, 0));

    const auto active = drawTitleBar (lookAndFeel, window);

    // The bar is a vertical gradient from the title bar colour at its top edge
    // to the background colour at its bottom edge, whether active or not:
    // row 0   ~0xff3273a1 (blue)
    // row 25  ~0xffeff2f3
    //            HHHHHH          the title: dark grey when active, lighter when not
    const auto gradient = Rendering::draw (300, titleBarHeight, [] (juce::Graphics& g)
    {
        g.setGradientFill (juce::ColourGradient (juce::Colour (0xff3273a1), 0.0f, 0.0f,
                                                 juce::Colour (0xffeff2f3), 0.0f, (float) titleBarHeight, false));
        g.fillAll();
    });

    for (const auto* image : { &inactive, &active })
    {
        Rendering::expectPixels (*image, {
            { 1, 0,    gradient.getPixelAt (1, 0).getARGB(),    "top row" },
            { 299, 0,  gradient.getPixelAt (299, 0).getARGB(),  "top row" },
            { 1, 25,   gradient.getPixelAt (1, 25).getARGB(),   "bottom row" },
            { 299, 25, gradient.getPixelAt (299, 25).getARGB(), "bottom row" },
        }, image == &active ? "active" : "inactive");
    }

    EXPECT_GT (countPixels (active, activeText), 0);
    EXPECT_EQ (countPixels (active, inactiveText), 0);
    EXPECT_GT (countPixels (inactive, inactiveText), 0);
    EXPECT_EQ (countPixels (inactive, activeText), 0);
}

TEST (WindowChrome, GlassButtonIsFaintWhenIdleStrongerWhenHoveredAndFullWhenPressed)
{
    juce::Path cross;
    cross.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, 0.35f);
    GlassWindowButton button ("close", Palette::closeButton, cross, cross);
    button.setSize (23, titleBarHeight);

    struct Case
    {
        juce::Button::ButtonState state;
        bool enabled;
        juce::uint8 alpha;
    };

    // A 23 × 26 button holds a circle of diameter 20.7 from y = 2.65; the
    // pixel (11, 3) lies in its outer ring, drawn at the button's alpha.
    const Case cases[] = {
        { juce::Button::buttonNormal, true,  140 },   // 0.55
        { juce::Button::buttonOver,   true,  204 },   // 0.8
        { juce::Button::buttonDown,   true,  255 },   // 1.0
        { juce::Button::buttonNormal, false, 70 },    // half of each when disabled
        { juce::Button::buttonOver,   false, 102 },
        { juce::Button::buttonDown,   false, 128 },
    };

    for (const auto& c : cases)
    {
        button.setEnabled (c.enabled);
        button.setState (c.state);

        const auto image = Rendering::paint (button);
        EXPECT_EQ (image.getPixelAt (11, 3).getAlpha(), c.alpha)
            << "state " << c.state << (c.enabled ? " enabled" : " disabled");
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "outside the circle";
    }
}
}
