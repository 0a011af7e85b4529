#pragma once

// Every size the program chooses itself, in one place (pixels, milliseconds).
namespace Sizes
{
    constexpr int mainWindowWidth  = 650;
    constexpr int mainWindowHeight = 400;
    constexpr int helpWindowWidth  = 550;
    constexpr int helpWindowHeight = 400;

    constexpr int tooltipDelayMs      = 700;
    constexpr int closeWaitMs         = 5000;  // the close button's wait for a running transfer
    constexpr int protocolStopWaitMs  = 2000;  // the protocol's destructor's wait for its worker
    constexpr int stopSignalCheckMs   = 20;    // how often a run without a window looks for Ctrl+C or SIGTERM

    // Look and feel
    constexpr float comboBoxMaxFontHeight = 15.0f;  // the text of a combo box, at most
    constexpr float popupMenuFontHeight   = 15.0f;  // popup menus and the combo box's list
    constexpr int   sliderMaxThumbRadius  = 7;
}
