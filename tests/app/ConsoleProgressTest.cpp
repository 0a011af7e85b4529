#include "app/ConsoleProgress.h"
#include "app/PedalLines.h"
#include "app/TimeLeft.h"
#include <tuple>
#include <gtest/gtest.h>
#include <sstream>

namespace
{
// A run of calls: a number is a progress value, a text a line of its own.
struct Step
{
    double progress = -1.0;
    const char* line = nullptr;

    Step (double p) : progress (p) {}
    Step (const char* text) : line (text) {}
};

std::string play (std::initializer_list<Step> steps, bool terminal)
{
    std::ostringstream out;
    ConsoleProgress console (out, terminal);
    for (const auto& s : steps)
    {
        if (s.line != nullptr)
            console.showLine (s.line);
        else
            console.showProgress (s.progress);
    }
    console.finish();
    return out.str();
}

const std::string bar0   = "Progress: [----------------------------------------]   0%";
const std::string bar1   = "Progress: [----------------------------------------]   1%";
const std::string bar55  = "Progress: [######################------------------]  55%";
const std::string bar100 = "Progress: [########################################] 100%";
}

TEST (ConsoleProgress, PlainOutputHasALineAtEveryTenthReached)
{
    // Hundredths as the protocol reports them; a jump reports only where it landed.
    EXPECT_EQ (play ({ "Uploading firmware", 0.01, 0.09, 0.1, 0.11, 0.19, 0.2, 0.55, 0.99, 1.0, "Update completed" }, false),
               "Uploading firmware\nProgress: 10%\nProgress: 20%\nProgress: 50%\nProgress: 90%\nProgress: 100%\nUpdate completed\n");

    // A transfer that failed early says so after the last tenth it reached.
    EXPECT_EQ (play ({ "Uploading firmware", 0.05, 0.12, "Update failed" }, false),
               "Uploading firmware\nProgress: 10%\nUpdate failed\n");

    EXPECT_EQ (play ({ 0.0, 1.0 }, false), "Progress: 100%\n");

    // Short of the end is short of 100 %, however close.
    EXPECT_EQ (play ({ 0.9999, "Update failed" }, false), "Progress: 90%\nUpdate failed\n");
}

TEST (ConsoleProgress, TerminalOutputRedrawsOneBarInPlace)
{
    // Each change redraws after a carriage return; repeats draw nothing; a
    // line of text ends the bar first, and the bar starts afresh after it.
    EXPECT_EQ (play ({ "Uploading firmware", 0.0, 0.01, 0.01, 0.55, 1.0, "Update completed" }, true),
               "Uploading firmware\n\r" + bar0 + "\r" + bar1 + "\r" + bar55 + "\r" + bar100 + "\nUpdate completed\n");

    EXPECT_EQ (play ({ 0.9999 }, true), "\r" + progressBarText (99) + "\n");

    EXPECT_EQ (play ({ 0.55, "Update failed", 0.55 }, true),
               "\r" + bar55 + "\nUpdate failed\n\r" + bar55 + "\n");
}

TEST (PedalLines, EachPedalHasALineRedrawnInPlaceOnATerminalAndTenthsElsewhere)
{
    const auto play = [] (bool terminal)
    {
        std::ostringstream out;
        PedalLines lines (out, terminal);
        const int a = lines.addPedal ("Output 1 (A)");
        const int b = lines.addPedal ("Output 3 (B)");
        lines.show (a, 0.0, "Uploading firmware");
        lines.show (b, 0.25, "Uploading firmware");
        lines.show (b, 0.25, "Uploading firmware");   // nothing new
        lines.show (a, 1.0, "Update completed");
        return out.str();
    };

    const std::string bar0 = "Progress: [----------------------------------------]   0%";
    const std::string bar25 = "Progress: [##########------------------------------]  25%";
    const std::string bar100 = "Progress: [########################################] 100%";
    const auto row = [] (const std::string& label, const std::string& bar, const std::string& status)
    { return "\r\x1b[K" + label + ": " + bar + (status.empty() ? "" : "  " + status) + "\n"; };

    // Each change: up to the first line, then every line again.
    EXPECT_EQ (play (true),
               row ("Output 1 (A)", bar0, "")
               + "\x1b[1A" + row ("Output 1 (A)", bar0, "") + row ("Output 3 (B)", bar0, "")
               + "\x1b[2A" + row ("Output 1 (A)", bar0, "Uploading firmware") + row ("Output 3 (B)", bar0, "")
               + "\x1b[2A" + row ("Output 1 (A)", bar0, "Uploading firmware") + row ("Output 3 (B)", bar25, "Uploading firmware")
               + "\x1b[2A" + row ("Output 1 (A)", bar100, "Update completed") + row ("Output 3 (B)", bar25, "Uploading firmware"));

    EXPECT_EQ (play (false),
               "Output 1 (A): Uploading firmware\n"
               "Output 3 (B): Progress: 20%\n"
               "Output 3 (B): Uploading firmware\n"
               "Output 1 (A): Progress: 100%\n"
               "Output 1 (A): Update completed\n");
}

TEST (TimeLeft, SaysTheRateAndTimeLeftOnceASecondFromTheFirstSecondUntilTheEnd)
{
    // The built-in image's size; started at 1000 ms of some clock.
    TimeLeft estimate (234826);
    estimate.started (1000.0);

    // { progress, now (ms), text }
    const std::tuple<double, double, const char*> rows[] = {
        { 0.10, 1999.0, "" },                                 // not a second yet
        { 0.10, 2000.0, "23.5 kB/s, 9 s left" },
        { 0.11, 2999.0, "23.5 kB/s, 9 s left" },              // less than a second later: unchanged
        { 0.13, 3000.0, "15.3 kB/s, 14 s left" },
        { 0.50, 6000.0, "23.5 kB/s, 5 s left" },
        { 0.01, 11000.0, "0.2 kB/s, 16 min 30 s left" },
        { 0.0, 5000.0, "" },                                  // nothing sent: no rate
        { 1.0, 12000.0, "" },                                 // ended
    };
    for (const auto& [progress, now, text] : rows)
        EXPECT_EQ (estimate.text (progress, now), text) << progress << " at " << now;

    EXPECT_EQ (TimeLeft (234826).text (0.5, 5000.0), "") << "never started";

    // On a terminal the bar carries it, and clears what a longer one left.
    std::ostringstream out;
    ConsoleProgress console (out, true);
    console.showProgress (0.5, "23.5 kB/s, 5 s left");
    console.showProgress (0.6, "");
    EXPECT_EQ (out.str(), "\r" + progressBarText (50) + "  23.5 kB/s, 5 s left\x1b[K\r" + progressBarText (60) + "\x1b[K");
}
