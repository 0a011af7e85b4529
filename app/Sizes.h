#pragma once

// The sizes the application chooses for its window and its runs (pixels, milliseconds).
namespace Sizes
{
    constexpr int mainWindowWidth  = 650;
    constexpr int mainWindowHeight = 400;

    constexpr int tooltipDelayMs      = 700;

    // The caption that says why the panel refused something.
    constexpr int captionShownMs      = 4000;
    constexpr float captionFontHeight = 15.0f;
    constexpr int captionPadding      = 6;
    constexpr int captionDistance     = 4;
    constexpr int captionArrowLength  = 8;
    constexpr int stopSignalCheckMs   = 20;    // how often a run without a window looks for Ctrl+C or SIGTERM
}
