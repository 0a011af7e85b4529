#pragma once

// The sizes the application chooses for its window and its runs (pixels, milliseconds).
namespace Sizes
{
    constexpr int mainWindowWidth  = 650;
    constexpr int mainWindowHeight = 400;

    constexpr int tooltipDelayMs      = 700;
    constexpr int stopSignalCheckMs   = 20;    // how often a run without a window looks for Ctrl+C or SIGTERM
}
