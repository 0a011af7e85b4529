#pragma once

#include <juce_core/juce_core.h>
#include <ostream>

// An update's progress and status texts as lines of text, for a run without a
// window. On a terminal the progress is one bar redrawn in place; elsewhere (a
// log file, a pipe) it is a plain line at every tenth.
class ConsoleProgress final
{
public:
    ConsoleProgress (std::ostream& out, bool outIsTerminal);

    // Progress from 0.0 to 1.0, with the rate and time left when there is
    // one (TimeLeft); only what changes the output is written.
    void showProgress (double progress, const juce::String& timeLeft = {});

    // A line of its own: a status text, or a message box's text.
    void showLine (const juce::String& text);

    // Ends a bar left open, so what follows starts on a line of its own.
    void finish();

private:
    std::ostream& out;
    const bool terminal;
    bool barOpen = false;
    int shownPercent = -1;   // the bar's
    juce::String shownTimeLeft;
    int shownTenth = 0;      // the last plain line's

    JUCE_DECLARE_NON_COPYABLE (ConsoleProgress)
};

// The bar's text for a whole percentage: "Progress: [#####-----]  50%".
juce::String progressBarText (int percent);

// Whether standard error is a terminal.
bool standardErrorIsTerminal();
