#pragma once

#include "app/CommandLine.h"
#include "firmware/FirmwareImage.h"
#include "protocol/PedalUpdate.h"

// What a run with "--autoupdate" does, with a window or without: the one
// place that decides which image it sends, whether it starts at once, what
// ends it and with which exit status.
namespace AutomaticRun
{
    // An automatic update sends the image chooseImage() gives (the file it
    // was given, or the built-in one without "--file") or nothing: it starts
    // at once unless the file given gave no image.
    bool startsAtOnce (const CommandLineOptions& options, const FirmwareImage* chosen);

    // Whether an update that reached this state ends the run. Without a
    // window every end does; with one only a completed update does, and a
    // failed one leaves the window to the user, whose next try may complete it.
    bool endsTheRun (PedalUpdate::State state, bool withWindow);

    // The exit status of a run that ended in this state: 0 only for a
    // completed update. A run that ends before any update ended (nothing
    // could be sent) ends with failed.
    int exitStatusOf (PedalUpdate::State state);
    constexpr int failed = 1;
}
