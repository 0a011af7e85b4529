#pragma once

#include "lookandfeel/GlassDrawing.h"
#include <juce_gui_basics/juce_gui_basics.h>

// The program's look: glass lozenge buttons, striped menus and combo lists, a
// glass progress bar, rounded scrollbars, and a blue title bar with round glass
// buttons. Install one instance as the default look and feel:
//     juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
// and remove it (setDefaultLookAndFeel (nullptr)) before it is destroyed.
class TemplateLookAndFeel final : public juce::LookAndFeel_V2
{
public:
    TemplateLookAndFeel();
    ~TemplateLookAndFeel() override;

    //==============================================================================
    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool isMouseOverButton, bool isButtonDown) override;

    void drawTickBox (juce::Graphics&, juce::Component&,
                      float x, float y, float w, float h,
                      bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown) override;

    void drawProgressBar (juce::Graphics&, juce::ProgressBar&, int width, int height,
                          double progress, const juce::String& textToShow) override;

    // The part of a progress bar of this size that drawProgressBar draws
    // differently for the second progress and text than for the first: the
    // columns between the two ends of the bar and the text in the middle, as
    // two areas (the space between them, often most of the bar, is unchanged).
    static juce::RectangleList<int> getProgressBarChange (int width, int height, double fromProgress, const juce::String& fromText,
                                                          double toProgress, const juce::String& toText);

    void drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int width, int height,
                              int buttonDirection, bool isScrollbarVertical,
                              bool isMouseOverButton, bool isButtonDown) override;

    void drawScrollbar (juce::Graphics&, juce::ScrollBar&, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                        bool isMouseOver, bool isMouseDown) override;

    juce::ImageEffectFilter* getScrollbarEffect() override;

    void drawTextEditorOutline (juce::Graphics&, int width, int height, juce::TextEditor&) override;

    // Popup menus, and with them the combo box's drop-down list, which is a popup menu.
    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawMenuBarBackground (juce::Graphics&, int width, int height,
                                bool isMouseOverBar, juce::MenuBarComponent&) override;

    void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown,
                       int buttonX, int buttonY, int buttonW, int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                           float sliderPos, float minSliderPos, float maxSliderPos,
                           juce::Slider::SliderStyle, juce::Slider&) override;
    int getSliderThumbRadius (juce::Slider&) override;
    juce::Button* createSliderButton (juce::Slider&, bool isIncrement) override;
    juce::ImageEffectFilter* getSliderEffect (juce::Slider&) override;

    void drawCornerResizer (juce::Graphics&, int w, int h, bool isMouseOver, bool isMouseDragging) override;

    //==============================================================================
    // Window chrome: a gradient title bar from the window's title bar colour
    // (see WindowColours.h) to its background colour, with a centred bold title
    // and round glass buttons.
    void drawDocumentWindowTitleBar (juce::DocumentWindow&, juce::Graphics&, int w, int h,
                                     int titleSpaceX, int titleSpaceW,
                                     const juce::Image* icon, bool drawTitleTextOnLeft) override;

    juce::Button* createDocumentWindowButton (int buttonType) override;

    void positionDocumentWindowButtons (juce::DocumentWindow&,
                                        int titleBarX, int titleBarY, int titleBarW, int titleBarH,
                                        juce::Button* minimiseButton,
                                        juce::Button* maximiseButton,
                                        juce::Button* closeButton,
                                        bool positionTitleBarButtonsOnLeft) override;

    //==============================================================================
    // Drawing helpers on which the operations above are built (lookandfeel/GlassDrawing.h).
    static constexpr auto createBaseColour     = GlassDrawing::createBaseColour;
    static constexpr auto createRoundedPath    = GlassDrawing::createRoundedPath;
    static constexpr auto drawGlassLozenge     = GlassDrawing::drawGlassLozenge;
    static constexpr auto drawGlassSphere      = GlassDrawing::drawGlassSphere;
    static constexpr auto drawShinyButtonShape = GlassDrawing::drawShinyButtonShape;

private:
    // The progress bar's parts: the width of the filled bar and the text's height.
    static float progressBarWidth (int width, double progress);
    static float progressTextHeight (int height) { return static_cast<float> (height) * 0.6f; }

    juce::Colour buttonColour;          // tick boxes and sliders
    juce::Colour minimiseButtonColour;
    juce::Colour maximiseButtonColour;
    juce::Colour closeButtonColour;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TemplateLookAndFeel)
};
