#pragma once

// Every size the program chooses itself, in one place (pixels, milliseconds).
namespace Sizes
{
    constexpr int mainWindowWidth  = 650;
    constexpr int mainWindowHeight = 400;

    constexpr int tooltipDelayMs      = 700;
    constexpr int closeWaitMs         = 5000;  // the close button's wait for a running transfer
    constexpr int protocolStopWaitMs  = 2000;  // the protocol's destructor's wait for its worker
}
