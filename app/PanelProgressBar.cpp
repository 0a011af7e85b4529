/*
 * A progress bar that repaints only when told through `valueChanged`, and always paints the value
 * it last took in (`shown`), not the live referenced value.
 */
#include "app/PanelProgressBar.h"
#include "lookandfeel/TemplateLookAndFeel.h"
#include "protocol/ProgressClass.h"

PanelProgressBar::PanelProgressBar (double& valueToShow)
    : juce::ProgressBar (valueToShow), value (valueToShow), shown (valueToShow)
{
}

juce::String PanelProgressBar::textFor (double v)
{
    // Values outside 0 to 1 get empty text, so no percentage is drawn for them.
    return v >= 0.0 && v <= 1.0 ? juce::String (wholePercentOf (v)) + "%" : juce::String();
}

void PanelProgressBar::valueChanged()
{
    const double now = value;
    // An unchanged value causes neither a repaint nor an accessibility event.
    if (now == shown)
        return;

    // Only `TemplateLookAndFeel` can name the areas that differ between the old and new value; any
    // other look and feel gets a full repaint.
    if (dynamic_cast<TemplateLookAndFeel*> (&getLookAndFeel()) != nullptr)
        for (const auto& area : TemplateLookAndFeel::getProgressBarChange (getWidth(), getHeight(), shown, textFor (shown), now, textFor (now)))
            repaint (area);
    else
        repaint();

    // Updated after the areas were computed, because they need both the old and the new value.
    shown = now;

    if (auto* handler = getAccessibilityHandler())
        handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);
}

void PanelProgressBar::paint (juce::Graphics& g)
{
    getLookAndFeel().drawProgressBar (g, *this, getWidth(), getHeight(), shown, textFor (shown));
}
