#pragma once

#include <juce_core/juce_core.h>
#include <ostream>
#include <vector>

// Several pedals' progress and status as lines of text, for a run without a
// window. On a terminal each pedal has one line, redrawn in place as the
// pedals move on; elsewhere (a log file, a pipe) each pedal gets a line at
// every tenth and at each new status. Each line starts with the pedal's label.
class PedalLines final
{
public:
    PedalLines (std::ostream& out, bool outIsTerminal);

    // A new pedal, shown from now on; returns its number for the calls below.
    int addPedal (const juce::String& label);

    // Progress from 0.0 to 1.0, and the pedal's status; only what changes the
    // output is written.
    void show (int pedal, double progress, const juce::String& status);

    // A line of its own, under the pedals' lines.
    void showLine (const juce::String& text);

private:
    struct Pedal
    {
        juce::String label, status;
        int percent = 0;
        int shownTenth = 0;
    };

    juce::String lineOf (const Pedal& pedal) const;
    void redraw();

    std::ostream& out;
    const bool terminal;
    std::vector<Pedal> pedals;
    int linesDrawn = 0;   // on a terminal: the pedals' lines above the cursor

    JUCE_DECLARE_NON_COPYABLE (PedalLines)
};
