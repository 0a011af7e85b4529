/*
 * Writes several pedals' progress as text lines. On a terminal, `redraw` moves the cursor up over
 * the pedals' lines and rewrites every line. On other streams, `show` appends a line for each new
 * tenth and each new status. `showLine` puts a standalone line under the block, and the next
 * redraw starts below it.
 */
#include "app/PedalLines.h"
#include "app/ConsoleProgress.h"
#include "app/Texts.h"
#include "protocol/ProgressClass.h"

PedalLines::PedalLines (std::ostream& stream, bool streamIsTerminal)
    : out (stream), terminal (streamIsTerminal)
{
}

int PedalLines::addPedal (const juce::String& label)
{
    // A new pedal starts with an empty status and 0 for both its percent and its tenth.
    pedals.push_back ({ label, {}, 0, 0 });
    if (terminal)
        redraw();
    // The returned number is the pedal's position in `pedals`, and `show` uses it as an index
    // without checking it.
    return static_cast<int> (pedals.size()) - 1;
}

juce::String PedalLines::lineOf (const Pedal& pedal) const
{
    auto line = pedal.label + ": " + progressBarText (pedal.percent);
    return pedal.status.isNotEmpty() ? line + "  " + pedal.status : line;
}

void PedalLines::show (int index, double progress, const juce::String& status)
{
    auto& pedal = pedals[static_cast<size_t> (index)];
    const int percent = wholePercentOf (progress);
    // An empty status never replaces the one shown before.
    const bool newStatus = status.isNotEmpty() && status != pedal.status;

    if (terminal)
    {
        // On a terminal, a redraw happens only when the whole percent or the status changed.
        if (percent == pedal.percent && ! newStatus)
            return;
        pedal.percent = percent;
        if (newStatus)
            pedal.status = status;
        redraw();
        return;
    }

    // The progress line first, then the status it led to.
    pedal.percent = percent;
    // The tenth is the percent divided by 10, so 37 gives 3. A line is printed only when this
    // rises, so a jump from 10 to 37 prints just "30%", and 0% is never printed.
    if (percent / 10 > pedal.shownTenth)
    {
        pedal.shownTenth = percent / 10;
        out << (pedal.label + ": " + Texts::progressLineStart + juce::String (pedal.shownTenth * 10) + "%\n");
    }
    if (newStatus)
    {
        pedal.status = status;
        out << (pedal.label + ": " + status + "\n");
    }
    out.flush();
}

void PedalLines::showLine (const juce::String& text)
{
    out << (text + "\n");
    out.flush();
    // The pedals' lines are above this one now: the next redraw starts below it.
    linesDrawn = 0;
}

void PedalLines::redraw()
{
    // Up to the first pedal's line, then every line rewritten whole.
    juce::String text;
    if (linesDrawn > 0)
        text << "\x1b[" << linesDrawn << "A";
    for (const auto& pedal : pedals)
        text << "\r\x1b[K" << lineOf (pedal) << "\n";
    out << text;
    out.flush();
    linesDrawn = static_cast<int> (pedals.size());
}
