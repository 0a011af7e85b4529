/*
 * Renders an update's progress as text on a stream. progressBarText draws a 40-cell bar.
 * ConsoleProgress redraws that bar in place on a terminal, or writes one line at each new tenth
 * elsewhere, and closes any open bar before a status line. standardErrorIsTerminal tells the
 * caller which of the two styles suits standard error.
 */
#include "app/ConsoleProgress.h"
#include "app/Texts.h"
#include "protocol/ProgressClass.h"

#if JUCE_WINDOWS
 #include <io.h>
#else
 #include <unistd.h>
#endif
#include <cstdio>

namespace
{
    constexpr int barWidth = 40;
}

juce::String progressBarText (int percent)
{
    percent = juce::jlimit (0, 100, percent);
    // Integer division rounds down: 37% fills 37 * 40 / 100 = 14 cells and leaves 26 dashes.
    const int filled = percent * barWidth / 100;
    return Texts::progressLineStart + ("[" + juce::String::repeatedString ("#", filled)
                                           + juce::String::repeatedString ("-", barWidth - filled) + "] ")
         + juce::String (percent).paddedLeft (' ', 3) + "%";
}

ConsoleProgress::ConsoleProgress (std::ostream& stream, bool streamIsTerminal)
    : out (stream), terminal (streamIsTerminal)
{
}

void ConsoleProgress::showProgress (double progress, const juce::String& timeLeft)
{
    const int percent = wholePercentOf (progress);

    if (terminal)
    {
        // Skipping an unchanged percent and time left keeps repeated reports from rewriting the
        // terminal line.
        if (percent == shownPercent && timeLeft == shownTimeLeft)
            return;

        // Carriage return and no line feed: the next bar overwrites this one.
        // A time left is followed by clearing the rest of the line, as the
        // next may be shorter.
        const bool clear = timeLeft.isNotEmpty() || shownTimeLeft.isNotEmpty();
        out << ("\r" + progressBarText (percent) + (timeLeft.isEmpty() ? juce::String() : "  " + timeLeft)
                + (clear ? "\x1b[K" : ""));
        out.flush();
        shownPercent = percent;
        shownTimeLeft = timeLeft;
        barOpen = true;
    }
    else if (percent / 10 > shownTenth)
    {
        shownTenth = percent / 10;
        out << (Texts::progressLineStart + juce::String (shownTenth * 10) + "%"
                + (timeLeft.isEmpty() ? juce::String() : " (" + timeLeft + ")") + "\n");
        out.flush();
    }
}

void ConsoleProgress::showLine (const juce::String& text)
{
    finish();
    out << (text + "\n");
    out.flush();
}

void ConsoleProgress::finish()
{
    // Only a bar drawn on a terminal leaves its line open; plain lines end with their own line
    // feed.
    if (barOpen)
    {
        out << "\n";
        out.flush();
        barOpen = false;
        // A bar started after this line is drawn afresh.
        shownPercent = -1;
    }
}

bool standardErrorIsTerminal()
{
   #if JUCE_WINDOWS
    return _isatty (_fileno (stderr)) != 0;
   #else
    return isatty (fileno (stderr)) != 0;
   #endif
}
