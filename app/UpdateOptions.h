#pragma once

#include "app/CommandLine.h"
#include "protocol/PedalUpdate.h"

// What the command line asks of every update, in the window or without one:
// the checksum the image must have ("--sha256") and the pause after each
// message ("--pause").
inline void applyUpdateOptions (PedalUpdate& update, const CommandLineOptions& options)
{
    update.requireSha256 (options.sha256);
    update.setPauseMs (options.pauseMs);
}
