#pragma once

#include "e2e/EndToEnd.h"
#include <functional>
#include <string>

// Where the main window's controls are, and ways to use them that make sure
// the window took the input. The content starts 4 pixels in, below the
// 26-pixel title bar.
namespace MainWindowControls
{
    constexpr int contentX = 4, contentY = 30;
    constexpr int updateButtonX = contentX + 585, updateButtonY = contentY + 230;
    constexpr int selectorX = contentX + 300, selectorY = contentY + 140;
    constexpr int helpButtonX = contentX + 585, helpButtonY = contentY + 17;

    // The buttons, 94 by 30, for checks that the keyboard focus came to one.
    constexpr WindowGeometry updateButtonArea { updateButtonX - 47, updateButtonY - 15, 94, 30 };
    constexpr WindowGeometry helpButtonArea { helpButtonX - 47, helpButtonY - 15, 94, 30 };
    // The title bar, the help button and the device selector: what stands
    // still on a painted window, even while the progress bar moves.
    constexpr WindowGeometry controlsArea { 0, 0, 650, contentY + 170 };

    // The update button is green while a device is open, red otherwise.
    inline bool updateButtonIsGreen (const std::string& window)
    {
        const auto c = X::pixel (window, updateButtonX, updateButtonY);
        return c.green > c.red + 20;
    }

    // Enabled as well: a disabled button is drawn half see-through, its green
    // paler (the difference between green and red about 35 instead of 60).
    inline bool updateButtonIsReady (const std::string& window)
    {
        const auto c = X::pixel (window, updateButtonX, updateButtonY);
        return c.green > c.red + 45;
    }

    // Chooses the first device with the keyboard: Down on the selector, which
    // has the focus when the window opens. A second Down would choose the
    // next device, so it is pressed once.
    // With one device a second Down keeps it: Retry::safe sends it again
    // when the first went unseen.
    inline bool chooseFirstDevice (const std::string& window, Retry retry = Retry::never)
    {
        return bool (press (window, "Down", [&] { return updateButtonIsGreen (window); }, "the device selector", retry));
    }

    // Down on the device selector wherever the keyboard focus went (the
    // framework's choice after a box, or while the controls were disabled):
    // Tab until a Down is seen, `seenAfterDown` making, just before each Down,
    // the check that it was. The Return that answered a box can also open the
    // selector's list, late on a loaded machine; an open list is closed first,
    // so the keys reach the window.
    inline bool downOnTheSelectorWhereverTheFocusIs (RunningProgram& program, const std::string& window,
                                                     const std::function<std::function<bool()>()>& seenAfterDown)
    {
        for (int attempt = 0; attempt < 4; ++attempt)
        {
            const auto menus = X::findWindows (program.pid(), "menu");
            if (! menus.empty())
                pressInList (menus.front(), "Escape", [&] { return X::findWindows (program.pid(), "menu").empty(); }, "the open list");
            if (attempt > 0)
                press (window, "Tab", [] { return true; }, "Tab");
            if (press (window, "Down", seenAfterDown(), "Down on the device selector"))
                return true;
        }
        return false;
    }

    // The first device, wherever the focus went after a box. With one device
    // a second Down keeps it, so repeating is safe.
    inline bool chooseFirstDeviceWhereverTheFocusIs (RunningProgram& program, const std::string& window)
    {
        return downOnTheSelectorWhereverTheFocusIs (program, window, [&]
        {
            return std::function<bool()> ([&] { return updateButtonIsGreen (window); });
        });
    }

    // The warning box that comes before the main window, answered with
    // Return; then the main window with that title, or "" when either did
    // not come in time.
    inline std::string mainWindowAfterTheWarning (RunningProgram& program, const std::string& title)
    {
        const auto box = waitForPaintedWindow (program, "");
        if (box.empty() || ! press (box, "Return", [&] { return ! X::findWindows (program.pid(), title).empty(); }, "the warning"))
            return {};
        const auto window = waitForMainWindow (program, title);

        // Under a sanitizer's load the device list was once found open after
        // the box had gone (Return opens the focused selector's list): closed
        // again, so the window is as the user would find it.
        const auto menus = X::findWindows (program.pid(), "menu");
        if (! window.empty() && ! menus.empty()
            && ! pressInList (menus.front(), "Escape", [&] { return X::findWindows (program.pid(), "menu").empty(); }, "the open list"))
            return {};
        return window;
    }

    // Clicks the update button once; `started` tells that the transfer began.
    inline Sent startUpdate (const std::string& window, const std::function<bool()>& started)
    {
        return click (window, updateButtonX, updateButtonY, started, "the update button");
    }

    // One click: a second one would close the list the first one opened.
    inline bool openDeviceSelector (RunningProgram& program, const std::string& window)
    {
        return bool (click (window, selectorX, selectorY,
                            [&] { return ! X::findWindows (program.pid(), "menu").empty(); }, "the device selector"));
    }
}
