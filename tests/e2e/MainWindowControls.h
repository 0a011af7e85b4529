#pragma once

#include "e2e/RunningProgram.h"
#include <chrono>
#include <cstdio>
#include <string>

// Where the main window's controls are, and ways to use them that make sure
// the window took the input. The content starts 4 pixels in, below the
// 26-pixel title bar.
namespace MainWindowControls
{
    constexpr int contentX = 4, contentY = 30;
    constexpr int updateButtonX = contentX + 585, updateButtonY = contentY + 230;
    constexpr int selectorX = contentX + 300, selectorY = contentY + 140;

    // The update button is green while a device is open, red otherwise.
    inline bool updateButtonIsGreen (const std::string& window)
    {
        const auto c = X::pixel (window, updateButtonX, updateButtonY);
        return c.green > c.red + 20;
    }

    // Chooses the first device with the keyboard: Down on the selector, which
    // has the focus when the window opens. Presses once more if the button
    // has not turned green (a window still settling may lose the key).
    inline bool chooseFirstDevice (const std::string& window)
    {
        for (int attempt = 0; attempt < 2; ++attempt)
        {
            if (attempt > 0)
                std::fprintf (stderr, "Down on the selector was not seen; pressing again\n");
            X::key (window, "Down");
            if (X::waitUntil ([&] { return updateButtonIsGreen (window); }, promptly (std::chrono::seconds (3))))
                return true;
        }
        return false;
    }

    // Clicks the update button until `started` says the transfer began.
    inline bool startUpdate (const std::string& window, const std::function<bool()>& started)
    {
        return X::clickUntil (window, updateButtonX, updateButtonY, started,
                              promptly (std::chrono::seconds (3)), "the update button");
    }

    inline bool openDeviceSelector (RunningProgram& program, const std::string& window)
    {
        return X::clickUntil (window, selectorX, selectorY,
                              [&] { return ! X::findWindows (program.pid(), "menu").empty(); },
                              promptly (std::chrono::seconds (3)), "the selector");
    }
}
