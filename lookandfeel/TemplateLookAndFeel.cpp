/*
 * Draws the program's controls and window chrome in a glass style, falling back to
 * LookAndFeel_V2's drawing for slider styles it does not handle. The constructor fills the colour
 * table from Palette and stores the three title-button colours. The drawing methods read these
 * back through findColour, or through the stored members, and layer glass lozenges, spheres and
 * shiny shapes over them. progressBarWidth serves both drawProgressBar and getProgressBarChange,
 * so the region reported as changed follows the bar actually drawn. The title-bar buttons it
 * creates are GlassWindowButtons carrying small unit-sized symbol paths, placed by
 * positionDocumentWindowButtons.
 */
#include "lookandfeel/TemplateLookAndFeel.h"
#include "lookandfeel/GlassWindowButton.h"
#include "lookandfeel/WindowColours.h"
#include "lookandfeel/Palette.h"

namespace
{
// Names of the title-bar buttons, and the captions of a slider's increment and decrement buttons.
const char* const closeButtonName    = "close";
const char* const minimiseButtonName = "minimise";
const char* const maximiseButtonName = "maximise";
const char* const sliderIncrement    = "+";
const char* const sliderDecrement    = "-";

// getComboBoxFont caps the combo box text at this height, however tall the box is.
constexpr float comboBoxMaxFontHeight = 15.0f;  // the text of a combo box, at most
constexpr float popupMenuFontHeight   = 15.0f;  // popup menus and the combo box's list
// getSliderThumbRadius caps the thumb at this radius, and at half the slider's shorter side.
constexpr int   sliderMaxThumbRadius  = 7;

const juce::Colour transparentBlack { 0x00000000 };
const juce::Colour outlineShade     { 0x80000000 };  // black at half alpha

float toFloat (int value) noexcept { return static_cast<float> (value); }

// The striped background shared by popup menus and the combo box's list.
void drawStripedBackground (juce::Graphics& g, int width, int height,
                            juce::Colour background, juce::Colour text)
{
    g.fillAll (background);

    g.setColour (background.overlaidWith (Palette::menuStripeTint));

    // Stripes are 1 pixel high, every 3 rows from the top: a height of 10 gives rows 0, 3, 6 and
    // 9.
    for (int y = 0; y < height; y += 3)
        g.fillRect (0, y, width, 1);

    g.setColour (text.withAlpha (0.6f));
    // A frame in the text colour at 60% alpha.
    g.drawRect (0, 0, width, height);
}
}

//==============================================================================
TemplateLookAndFeel::TemplateLookAndFeel()
{
    // The grey is kept in buttonColour for tick boxes and sliders, and reused as the focused text
    // editor's outline.
    buttonColour = Palette::controlGrey;
    setColour (juce::TextEditor::focusedOutlineColourId, buttonColour);

    setColour (juce::ScrollBar::backgroundColourId, Palette::scrollbarBackground);
    setColour (juce::ScrollBar::thumbColourId, Palette::scrollbarThumb);

    // The combo box's list is a popup menu, so the list's roles are the menu's.
    setColour (juce::PopupMenu::backgroundColourId, Palette::controlBackground);
    // This must follow the background setting, because findColour reads it back: a highlighted
    // item then shows its text in the menu's background colour on the grey highlight.
    setColour (juce::PopupMenu::highlightedTextColourId, findColour (juce::PopupMenu::backgroundColourId));
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::controlGrey);

    setColour (juce::ComboBox::outlineColourId, Palette::controlGrey);
    setColour (juce::ComboBox::buttonColourId, Palette::comboBoxButton);

    setColour (juce::Slider::backgroundColourId, Palette::controlBackground);
    setColour (juce::ProgressBar::backgroundColourId, Palette::controlBackground);
    setColour (juce::ProgressBar::foregroundColourId, Palette::progressBarBar);
    setColour (juce::TooltipWindow::backgroundColourId, Palette::controlBackground);

    // createDocumentWindowButton paints the title-bar buttons in these colours.
    minimiseButtonColour = Palette::minimiseButton;
    maximiseButtonColour = Palette::maximiseButton;
    closeButtonColour = Palette::closeButton;
}

TemplateLookAndFeel::~TemplateLookAndFeel() = default;

//==============================================================================
void TemplateLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button,
                                                const juce::Colour& backgroundColour,
                                                bool isMouseOverButton, bool isButtonDown)
{
    const bool enabled = button.isEnabled();
    // The outline is 1.2 when hovered or pressed, 0.7 at rest, and 0.4 when disabled.
    const float outline = enabled ? ((isButtonDown || isMouseOverButton) ? 1.2f : 0.7f) : 0.4f;
    const float half = outline * 0.5f;

    // An unconnected side is inset by half the outline so the stroke stays inside the button. A
    // connected side is inset by only 0.1, and the lozenge is told to keep that side flat so
    // neighbours join up.
    const float indentL = button.isConnectedOnLeft()   ? 0.1f : half;
    const float indentR = button.isConnectedOnRight()  ? 0.1f : half;
    const float indentT = button.isConnectedOnTop()    ? 0.1f : half;
    const float indentB = button.isConnectedOnBottom() ? 0.1f : half;

    // Disabled buttons draw at half alpha.
    const auto colour = createBaseColour (backgroundColour, button.hasKeyboardFocus (true),
                                          isMouseOverButton, isButtonDown)
                            .withMultipliedAlpha (enabled ? 1.0f : 0.5f);

    drawGlassLozenge (g, indentL, indentT,
                      toFloat (button.getWidth()) - indentL - indentR,
                      toFloat (button.getHeight()) - indentT - indentB,
                      colour, outline,
                      button.isConnectedOnLeft(), button.isConnectedOnRight(),
                      button.isConnectedOnTop(), button.isConnectedOnBottom());
}

void TemplateLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&,
                                       float x, float y, float w, float h,
                                       bool ticked, bool isEnabled, bool isMouseOverButton, bool isButtonDown)
{
    // The sphere is 70% of the box width and centred vertically in h.
    const float boxSize = w * 0.7f;

    drawGlassSphere (g, x, y + (h - boxSize) * 0.5f, boxSize,
                     createBaseColour (isEnabled ? buttonColour : buttonColour.withMultipliedAlpha (0.5f),
                                       true, isMouseOverButton, isButtonDown),
                     isEnabled ? ((isButtonDown || isMouseOverButton) ? 1.1f : 0.5f) : 0.3f);

    if (ticked)
    {
        juce::Path tick;
        // The tick lies in a 9-by-9 unit box scaled to w and h. With w = h = 18 the scale is 2, so
        // the stroke runs from (x+3, y+6) through (x+6, y+12) to (x+12, y).
        tick.startNewSubPath (1.5f, 3.0f);
        tick.lineTo (3.0f, 6.0f);
        tick.lineTo (6.0f, 0.0f);

        g.setColour (isEnabled ? juce::Colours::black : Palette::tickDisabled);
        g.strokePath (tick, juce::PathStrokeType (2.5f),
                      juce::AffineTransform::scale (w / 9.0f, h / 9.0f).translated (x, y));
    }
}

void TemplateLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& progressBar,
                                           int width, int height,
                                           double progress, const juce::String& textToShow)
{
    const auto background = progressBar.findColour (juce::ProgressBar::backgroundColourId);
    const auto foreground = progressBar.findColour (juce::ProgressBar::foregroundColourId);

    g.fillAll (background);

    g.setColour (background.contrasting (0.2f));
    g.drawRect (0, 0, width, height);

    // The bar sits inside the 1-pixel frame, starting at (1, 1) and height − 2 tall. Its flat
    // flags on every side give it square ends.
    drawGlassLozenge (g, 1.0f, 1.0f, progressBarWidth (width, progress), toFloat (height - 2),
                      foreground, 0.5f, true, true, true, true);

    if (textToShow.isNotEmpty())
    {
        g.setColour (juce::Colour::contrasting (background, foreground));
        g.setFont (progressTextHeight (height));
        g.drawText (textToShow, 0, 0, width, height, juce::Justification::centred, false);
    }
}

float TemplateLookAndFeel::progressBarWidth (int width, double progress)
{
    // A bar too small to hold anything gets no room rather than a negative one.
    const double room = juce::jmax (0.0, width - 2.0);
    // Progress is clamped to the inside width. For width 102 and progress 0.5 it is 50; a negative
    // progress gives 0, and anything above 1 gives 100.
    return static_cast<float> (juce::jlimit (0.0, room, room * progress));
}

juce::RectangleList<int> TemplateLookAndFeel::getProgressBarChange (int width, int height,
                                                                    double fromProgress, const juce::String& fromText,
                                                                    double toProgress, const juce::String& toText)
{
    // Returns only the areas that differ between two progress states, so a repaint can be limited
    // to them.
    const juce::Rectangle<int> bar (0, 0, width, height);
    juce::RectangleList<int> change;

    // The bar's end is anti-aliased and outlined: a column either side of it.
    // A bar shorter than it is high has its shading sized by its length, so
    // the whole of it changes.
    const auto from = 1.0f + progressBarWidth (width, fromProgress);
    const auto to = 1.0f + progressBarWidth (width, toProgress);
    if (from != to)
    {
        // For width 102 and height 20, moving from 0.5 to 0.6 gives from 51 and to 61. Since 50 is
        // not below 18, only columns 49 to 63 change. Starting from 0.1 instead gives 11, and 10
        // is below 18, so the change begins at 0.
        const bool shadingChanges = juce::jmin (from, to) - 1.0f < toFloat (height - 2);
        const auto left = shadingChanges ? 0 : static_cast<int> (std::floor (juce::jmin (from, to))) - 2;
        const auto right = static_cast<int> (std::ceil (juce::jmax (from, to))) + 2;
        change.add (juce::Rectangle<int> (left, 0, right - left, height).getIntersection (bar));
    }

    if (fromText != toText)
    {
        const juce::Font font (progressTextHeight (height));
        // The wider of the old and new text, plus 2 pixels each side, is centred in the bar like
        // the drawn text and clipped to the bar.
        const auto textWidth = static_cast<int> (std::ceil (juce::jmax (font.getStringWidthFloat (fromText),
                                                                        font.getStringWidthFloat (toText))));
        change.add (bar.withSizeKeepingCentre (textWidth + 4, height).getIntersection (bar));
    }

    return change;
}

void TemplateLookAndFeel::drawScrollbarButton (juce::Graphics& g, juce::ScrollBar& scrollbar,
                                               int width, int height, int buttonDirection,
                                               bool /*isScrollbarVertical*/,
                                               bool /*isMouseOverButton*/, bool isButtonDown)
{
    const float w = toFloat (width);
    const float h = toFloat (height);
    juce::Path p;

    // Directions 0 to 3 point the triangle up, right, down and left. Any other value leaves the
    // path empty, so nothing shows.
    switch (buttonDirection)
    {
        case 0:  p.addTriangle (w * 0.5f, h * 0.2f, w * 0.1f, h * 0.7f, w * 0.9f, h * 0.7f); break;
        case 1:  p.addTriangle (w * 0.8f, h * 0.5f, w * 0.3f, h * 0.1f, w * 0.3f, h * 0.9f); break;
        case 2:  p.addTriangle (w * 0.5f, h * 0.8f, w * 0.1f, h * 0.3f, w * 0.9f, h * 0.3f); break;
        case 3:  p.addTriangle (w * 0.2f, h * 0.5f, w * 0.7f, h * 0.1f, w * 0.7f, h * 0.9f); break;
        default: break;
    }

    const auto thumb = scrollbar.findColour (juce::ScrollBar::thumbColourId);
    g.setColour (isButtonDown ? thumb.contrasting (0.2f) : thumb);
    g.fillPath (p);

    g.setColour (outlineShade);
    g.strokePath (p, juce::PathStrokeType (0.5f));
}

void TemplateLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar& scrollbar,
                                         int x, int y, int width, int height,
                                         bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                         bool /*isMouseOver*/, bool /*isMouseDown*/)
{
    g.fillAll (scrollbar.findColour (juce::ScrollBar::backgroundColourId));

    const float fx = toFloat (x), fy = toFloat (y), fw = toFloat (width), fh = toFloat (height);
    // Bars thicker than 15 pixels leave a 1-pixel gap around the slot; the thumb sits 1 pixel
    // further in.
    const float slotIndent = juce::jmin (width, height) > 15 ? 1.0f : 0.0f;
    const float thumbIndent = slotIndent + 1.0f;

    juce::Path slot, thumb;
    float gx1, gy1, gx2, gy2;

    if (isScrollbarVertical)
    {
        slot.addRoundedRectangle (fx + slotIndent, fy + slotIndent,
                                  fw - slotIndent * 2.0f, fh - slotIndent * 2.0f,
                                  (fw - slotIndent * 2.0f) * 0.5f);

        // A thumbSize of 0 leaves the thumb path empty. Each rounded end has a radius of half the
        // slot's or thumb's thickness.
        if (thumbSize > 0)
            thumb.addRoundedRectangle (fx + thumbIndent, toFloat (thumbStartPosition) + thumbIndent,
                                       fw - thumbIndent * 2.0f, toFloat (thumbSize) - thumbIndent * 2.0f,
                                       (fw - thumbIndent * 2.0f) * 0.5f);

        // The slot's gradient runs across the bar's thickness, darker on the near side. The same
        // coordinates are reused below for two narrower passes.
        gx1 = fx;               gy1 = 0.0f;
        gx2 = fx + fw * 0.7f;   gy2 = 0.0f;
    }
    else
    {
        slot.addRoundedRectangle (fx + slotIndent, fy + slotIndent,
                                  fw - slotIndent * 2.0f, fh - slotIndent * 2.0f,
                                  (fh - slotIndent * 2.0f) * 0.5f);

        if (thumbSize > 0)
            thumb.addRoundedRectangle (toFloat (thumbStartPosition) + thumbIndent, fy + thumbIndent,
                                       toFloat (thumbSize) - thumbIndent * 2.0f, fh - thumbIndent * 2.0f,
                                       (fh - thumbIndent * 2.0f) * 0.5f);

        gx1 = 0.0f;   gy1 = fy;
        gx2 = 0.0f;   gy2 = fy + fh * 0.7f;
    }

    const auto thumbColour = scrollbar.findColour (juce::ScrollBar::thumbColourId);

    g.setGradientFill (juce::ColourGradient (thumbColour.overlaidWith (juce::Colours::black.withAlpha (0.27f)), gx1, gy1,
                                             thumbColour.overlaidWith (juce::Colours::black.withAlpha (0.1f)), gx2, gy2,
                                             false));
    g.fillPath (slot);

    // The second pass darkens the far 40% of the slot's thickness.
    if (isScrollbarVertical)
    {
        gx1 = fx + fw * 0.6f;
        gx2 = fx + fw;
    }
    else
    {
        gy1 = fy + fh * 0.6f;
        gy2 = fy + fh;
    }

    g.setGradientFill (juce::ColourGradient (transparentBlack, gx1, gy1,
                                             juce::Colour (0x1a000000), gx2, gy2, false));
    g.fillPath (slot);

    g.setColour (thumbColour);
    g.fillPath (thumb);

    {
        juce::Graphics::ScopedSaveState state (g);

        // The thumb's shading is clipped to the far half of the bar, so only that half of the
        // thumb darkens.
        if (isScrollbarVertical)
            g.reduceClipRegion (x + width / 2, y, width, height);
        else
            g.reduceClipRegion (x, y + height / 2, width, height);

        g.setGradientFill (juce::ColourGradient (juce::Colour (0x0d000000), gx1, gy1,
                                                 transparentBlack, gx2, gy2, false));
        g.fillPath (thumb);
    }

    g.setColour (juce::Colour (0x4c000000));
    g.strokePath (thumb, juce::PathStrokeType (0.4f));
}

juce::ImageEffectFilter* TemplateLookAndFeel::getScrollbarEffect()
{
    // Scrollbars get no image effect.
    return nullptr;
}

void TemplateLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height,
                                                 juce::TextEditor& textEditor)
{
    // Disabled editors get no outline or bevel.
    if (! textEditor.isEnabled())
        return;

    const auto shadow = textEditor.findColour (juce::TextEditor::shadowColourId);

    // Only a focused, editable editor gets the 2-pixel focused outline and a deeper 4-pixel bevel.
    // Read-only editors keep the plain frame with a 3-pixel bevel even when focused.
    if (textEditor.hasKeyboardFocus (true) && ! textEditor.isReadOnly())
    {
        g.setColour (textEditor.findColour (juce::TextEditor::focusedOutlineColourId));
        g.drawRect (0, 0, width, height, 2);

        g.setOpacity (1.0f);
        const auto shade = shadow.withMultipliedAlpha (0.75f);
        drawBevel (g, 0, 0, width, height + 2, 4, shade, shade);
    }
    else
    {
        g.setColour (textEditor.findColour (juce::TextEditor::outlineColourId));
        g.drawRect (0, 0, width, height);

        g.setOpacity (1.0f);
        drawBevel (g, 0, 0, width, height + 2, 3, shadow, shadow);
    }
}

void TemplateLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    drawStripedBackground (g, width, height,
                           findColour (juce::PopupMenu::backgroundColourId),
                           findColour (juce::PopupMenu::textColourId));
}

juce::Font TemplateLookAndFeel::getPopupMenuFont()
{
    return juce::Font (popupMenuFontHeight);
}

void TemplateLookAndFeel::drawMenuBarBackground (juce::Graphics& g, int width, int height,
                                                 bool /*isMouseOverBar*/, juce::MenuBarComponent& menuBar)
{
    // The menu bar uses the popup background with only the unfocused saturation of 0.9 applied, so
    // hovering never changes it.
    const auto base = createBaseColour (findColour (juce::PopupMenu::backgroundColourId), false, false, false);

    if (menuBar.isEnabled())
        drawShinyButtonShape (g, -4.0f, 0.0f, toFloat (width) + 8.0f, toFloat (height),
                              0.0f, base, 0.4f, true, true, true, true);
    else
        g.fillAll (base);
}

void TemplateLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown,
                                        int buttonX, int buttonY, int buttonW, int buttonH,
                                        juce::ComboBox& box)
{
    g.fillAll (box.findColour (juce::ComboBox::backgroundColourId));

    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // A focused, enabled box gets a 2-pixel frame; otherwise the frame is 1 pixel.
    g.drawRect (0, 0, width, height, box.isEnabled() && box.hasKeyboardFocus (false) ? 2 : 1);

    const float outline = box.isEnabled() ? (isButtonDown ? 1.2f : 0.5f) : 0.3f;
    const float bx = toFloat (buttonX), by = toFloat (buttonY);
    const float bw = toFloat (buttonW), bh = toFloat (buttonH);

    // The button's lozenge is inset by its own outline and flat on every side, so it is a
    // square-ended block with no end shading.
    drawGlassLozenge (g, bx + outline, by + outline, bw - outline * 2.0f, bh - outline * 2.0f,
                      box.findColour (juce::ComboBox::buttonColourId), outline,
                      true, true, true, true);

    if (box.isEnabled())
    {
        juce::Path arrows;
        // An up triangle in the top half and a down triangle in the bottom half, meeting near the
        // middle.
        arrows.addTriangle (bx + bw * 0.5f, by + bh * 0.25f,
                            bx + bw * 0.7f, by + bh * 0.45f,
                            bx + bw * 0.3f, by + bh * 0.45f);
        arrows.addTriangle (bx + bw * 0.5f, by + bh * 0.75f,
                            bx + bw * 0.7f, by + bh * 0.55f,
                            bx + bw * 0.3f, by + bh * 0.55f);

        g.setColour (juce::Colours::black.withAlpha (0.6f));
        g.fillPath (arrows);
    }
}

juce::Font TemplateLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    // Text is 85% of the box height, up to 15: a 16-pixel box gets 13.6 and a 24-pixel box gets
    // 15.
    return juce::Font (juce::jmin (comboBoxMaxFontHeight, toFloat (box.getHeight()) * 0.85f));
}

void TemplateLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                            float sliderPos, float minSliderPos, float maxSliderPos,
                                            juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const bool enabled = slider.isEnabled();
    const bool mouseOver = slider.isMouseOverOrDragging();
    const bool mouseDown = slider.isMouseButtonDown();
    const float fx = toFloat (x), fy = toFloat (y), fw = toFloat (width), fh = toFloat (height);

    if (style == juce::Slider::LinearBar)
    {
        g.fillAll (slider.findColour (juce::Slider::backgroundColourId).withAlpha (enabled ? 0.5f : 0.15f));

        // Any hover or press gets the pressed shading here, and a disabled bar gets half
        // saturation.
        const auto base = createBaseColour (enabled ? buttonColour : buttonColour.withMultipliedSaturation (0.5f),
                                            false, enabled && mouseOver, mouseOver || mouseDown);

        // The bar fills from the left edge to sliderPos with square corners.
        drawShinyButtonShape (g, fx, fy, sliderPos - fx, fh, 0.0f, base, enabled ? 0.9f : 0.3f,
                              true, true, true, true);
        return;
    }

    if (style != juce::Slider::LinearHorizontal && style != juce::Slider::LinearVertical)
    {
        // Two- and three-value sliders and the vertical bar keep the classic drawing.
        LookAndFeel_V2::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos,
                                          style, slider);
        return;
    }

    const bool horizontal = style == juce::Slider::LinearHorizontal;
    const float r = toFloat (getSliderThumbRadius (slider));

    const auto halfWhite = juce::Colours::white.withAlpha (0.5f);
    const auto c1 = halfWhite.overlaidWith (juce::Colours::black.withAlpha (enabled ? 0.25f : 0.13f));
    const auto c2 = halfWhite.overlaidWith (juce::Colours::black.withAlpha (0.08f));

    juce::Path track;
    float thumbX, thumbY;

    if (horizontal)
    {
        // The track is r thick, centred across the slider, and runs its full length with corners
        // of radius 5.
        const float iy = fy + fh * 0.5f - r * 0.5f;
        g.setGradientFill (juce::ColourGradient (c1, 0.0f, iy, c2, 0.0f, iy + r, false));
        track.addRoundedRectangle (fx, iy, fw, r, 5.0f);
        thumbX = sliderPos;
        thumbY = fy + fh * 0.5f;
    }
    else
    {
        const float ix = fx + fw * 0.5f - r * 0.5f;
        g.setGradientFill (juce::ColourGradient (c1, ix, 0.0f, c2, ix + r, 0.0f, false));
        track.addRoundedRectangle (ix, fy, r, fh, 5.0f);
        thumbX = fx + fw * 0.5f;
        thumbY = sliderPos;
    }

    g.fillPath (track);
    g.setColour (juce::Colours::black.withAlpha (0.3f));
    g.strokePath (track, juce::PathStrokeType (0.5f));

    // The thumb sphere has diameter 2r and is centred on the slider position.
    drawGlassSphere (g, thumbX - r, thumbY - r, r * 2.0f,
                     createBaseColour (buttonColour,
                                       enabled && slider.hasKeyboardFocus (false),
                                       enabled && mouseOver,
                                       enabled && mouseDown),
                     enabled ? 0.8f : 0.3f);
}

int TemplateLookAndFeel::getSliderThumbRadius (juce::Slider& slider)
{
    // For a slider 10 high and 200 wide, the radius is min(7, 5, 100) = 5.
    return juce::jmin (sliderMaxThumbRadius, slider.getHeight() / 2, slider.getWidth() / 2);
}

juce::Button* TemplateLookAndFeel::createSliderButton (juce::Slider&, bool isIncrement)
{
    return new juce::TextButton (isIncrement ? sliderIncrement : sliderDecrement, {});
}

juce::ImageEffectFilter* TemplateLookAndFeel::getSliderEffect (juce::Slider&)
{
    return nullptr;
}

void TemplateLookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h,
                                             bool /*isMouseOver*/, bool /*isMouseDragging*/)
{
    const float fw = toFloat (w), fh = toFloat (h);
    // Line thickness is 7.5% of the shorter side; for a 20-by-20 resizer that is 1.5. Steps 0 to 3
    // start the diagonals at 0, 0.3, 0.6 and 0.9 of the way along. Each dark line is offset by t
    // from its light partner, and both run 1 past the bottom and right edges.
    const float t = juce::jmin (fw, fh) * 0.075f;

    for (int step = 0; step < 4; ++step)
    {
        const float i = 0.3f * toFloat (step);

        g.setColour (Palette::resizerLight);
        g.drawLine (fw * i, fh + 1.0f, fw + 1.0f, fh * i, t);

        g.setColour (Palette::resizerDark);
        g.drawLine (fw * i + t, fh + 1.0f, fw + 1.0f, fh * i + t, t);
    }
}

//==============================================================================
void TemplateLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g,
                                                      int w, int h, int titleSpaceX, int titleSpaceW,
                                                      const juce::Image* icon, bool drawTitleTextOnLeft)
{
    const bool isActive = window.isActiveWindow();
    const auto background = window.getBackgroundColour();

    // The gradient runs from the title-bar colour at the top to the window background at the
    // bottom.
    g.setGradientFill (juce::ColourGradient (getTitleBarColour (window), 0.0f, 0.0f,
                                             background, 0.0f, toFloat (h), false));
    g.fillAll();

    const juce::Font font (toFloat (h) * 0.65f, juce::Font::bold);
    g.setFont (font);

    int textW = font.getStringWidth (window.getName());
    int iconW = 0, iconH = 0;

    if (icon != nullptr && icon->getHeight() > 0)
    {
        iconH = static_cast<int> (font.getHeight());
        // The icon is scaled to the font height, plus 4 pixels of gap. A 32-by-32 icon with a
        // 13-pixel font is 13 high and takes 17.
        iconW = icon->getWidth() * iconH / icon->getHeight() + 4;
    }

    // Icon and text together are clamped to the title space. When centred, they are pulled back if
    // their right edge would pass the end of the space.
    textW = juce::jmin (titleSpaceW, textW + iconW);
    int textX = drawTitleTextOnLeft ? titleSpaceX
                                    : juce::jmax (titleSpaceX, (w - textW) / 2);

    if (textX + textW > titleSpaceX + titleSpaceW)
        textX = titleSpaceX + titleSpaceW - textW;

    if (iconW > 0)
    {
        g.setOpacity (isActive ? 1.0f : 0.6f);
        g.drawImageWithin (*icon, textX, (h - iconH) / 2, iconW, iconH,
                           juce::RectanglePlacement::centred, false);
        textX += iconW;
        textW -= iconW;
    }

    // The title contrasts more strongly with the background when the window is active.
    g.setColour (background.contrasting (isActive ? 0.7f : 0.4f));
    g.drawText (window.getName(), textX, 0, textW, h, juce::Justification::centredLeft, true);
}

// The buttons are our GlassWindowButton (hence ::), not the framework's
// private class of the same name.
juce::Button* TemplateLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Symbols are drawn in a unit box; GlassWindowButton scales each one to fit its circle, so
    // only the proportions matter.
    const float crossThickness = 0.25f;
    juce::Path shape;

    if (buttonType == juce::DocumentWindow::closeButton)
    {
        shape.addLineSegment ({ 0.0f, 0.0f, 1.0f, 1.0f }, crossThickness * 1.4f);
        shape.addLineSegment ({ 1.0f, 0.0f, 0.0f, 1.0f }, crossThickness * 1.4f);
        // The close and minimise buttons show the same symbol in both toggle states.
        return new ::GlassWindowButton (closeButtonName, closeButtonColour, shape, shape);
    }

    if (buttonType == juce::DocumentWindow::minimiseButton)
    {
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, crossThickness);
        return new ::GlassWindowButton (minimiseButtonName, minimiseButtonColour, shape, shape);
    }

    if (buttonType == juce::DocumentWindow::maximiseButton)
    {
        shape.addLineSegment ({ 0.5f, 0.0f, 0.5f, 1.0f }, crossThickness);
        shape.addLineSegment ({ 0.0f, 0.5f, 1.0f, 0.5f }, crossThickness);

        // Two overlapping squares, shown while the window is full screen.
        juce::Path fullscreenShape;
        fullscreenShape.startNewSubPath (45.0f, 100.0f);
        fullscreenShape.lineTo (0.0f, 100.0f);
        fullscreenShape.lineTo (0.0f, 0.0f);
        fullscreenShape.lineTo (100.0f, 0.0f);
        fullscreenShape.lineTo (100.0f, 45.0f);
        fullscreenShape.addRectangle (45.0f, 45.0f, 100.0f, 100.0f);
        // The framework allows the source and destination to be the same path, so the outline is
        // replaced by its 30-unit-wide stroke.
        juce::PathStrokeType (30.0f).createStrokedPath (fullscreenShape, fullscreenShape);

        return new ::GlassWindowButton (maximiseButtonName, maximiseButtonColour, shape, fullscreenShape);
    }

    // Any other button type gets no button.
    return nullptr;
}

void TemplateLookAndFeel::positionDocumentWindowButtons (juce::DocumentWindow&,
                                                         int titleBarX, int titleBarY,
                                                         int titleBarW, int titleBarH,
                                                         juce::Button* minimiseButton,
                                                         juce::Button* maximiseButton,
                                                         juce::Button* closeButton,
                                                         bool positionTitleBarButtonsOnLeft)
{
    // Buttons are 7/8 of the bar height wide. For a 24-pixel bar that is 21, and on the right the
    // first button starts 21 + 5 in from the bar's end.
    const int buttonW = titleBarH - titleBarH / 8;
    int x = positionTitleBarButtonsOnLeft ? titleBarX + 4
                                          : titleBarX + titleBarW - buttonW - buttonW / 4;

    if (closeButton != nullptr)
    {
        closeButton->setBounds (x, titleBarY, buttonW, titleBarH);
        // On the right, each step moves left by a button plus a quarter-button gap; on the left,
        // each step moves right by exactly one button.
        x += positionTitleBarButtonsOnLeft ? buttonW : -(buttonW + buttonW / 4);
    }

    // On the left the order runs the other way: close, minimise, maximise.
    if (positionTitleBarButtonsOnLeft)
        std::swap (minimiseButton, maximiseButton);

    if (maximiseButton != nullptr)
    {
        maximiseButton->setBounds (x, titleBarY, buttonW, titleBarH);
        // On the right, maximise and minimise sit side by side with no gap.
        x += positionTitleBarButtonsOnLeft ? buttonW : -buttonW;
    }

    // A missing button is skipped, and the next button takes its place.
    if (minimiseButton != nullptr)
        minimiseButton->setBounds (x, titleBarY, buttonW, titleBarH);
}
