#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The real Flashmere, started as a child process on the test's X display, with
// FLASHMERE_REPORT_FIRST_PAINT set so the test learns when its main window has
// painted (see waitForMainWindow in e2e/EndToEnd.h).
class RunningProgram
{
public:
    explicit RunningProgram (std::vector<std::string> arguments,
                             std::map<std::string, std::string> environment = {},
                             std::string executable = FLASHMERE_EXECUTABLE);
    ~RunningProgram();

    // The exit status once the program has ended, or nothing if it is still running after `timeout`.
    std::optional<int> waitForExit (std::chrono::milliseconds timeout);

    // Whether the main window has finished its first paint.
    bool hasPainted() const;

    pid_t pid() const { return processId; }

private:
    struct Output;
    pid_t processId = -1;
    std::optional<int> exitStatus;
    std::unique_ptr<Output> output;   // what the program prints, read as it comes
};

// Waits at most `timeout` for the child process `child` to end: its exit
// status (128 + the signal's number when a signal ended it), or nothing while
// it still runs. Once it has been returned, the child is gone.
std::optional<int> waitForChildExit (pid_t child, std::chrono::milliseconds timeout);

// Runs a program of the machine in the background until it is ended: for an
// xdotool that holds the pointer in place (X puts the pointer back when the
// xdotool that moved it ends).
class BackgroundCommand
{
public:
    explicit BackgroundCommand (std::vector<std::string> arguments);
    ~BackgroundCommand();   // ends it

private:
    pid_t processId = -1;
};

struct WindowGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

// X primitives, by way of the standard X tools. Tests send input through
// e2e/EndToEnd.h, which confirms it, not through these.
namespace X
{
    // Runs a shell command and returns what it printed.
    std::string run (const std::string& command);

    // Ids of the mapped windows of process `pid` whose name is exactly `name`.
    std::vector<std::string> findWindows (pid_t pid, const std::string& name);

    // The names of every mapped window of process `pid`.
    std::vector<std::string> windowNames (pid_t pid);

    WindowGeometry geometry (const std::string& windowId);

    struct Colour { int red = 0, green = 0, blue = 0; };

    // The colour on screen at a point of the window.
    Colour pixel (const std::string& windowId, int x, int y);

    // The raw RGB bytes on screen of a rectangle of the window (the whole window by default).
    std::string pixels (const std::string& windowId, WindowGeometry area = {});

    // Moves the pointer in from a neighbouring pixel to a point of the window
    // and clicks there (screen coordinates: moving relative to a window needs
    // a window manager). The pointer stays there until the result is ended.
    std::unique_ptr<BackgroundCommand> clickAndHold (const std::string& windowId, int x, int y);

    // Drags with the left mouse button from a point of the window by (dx, dy),
    // one drag after the other (the points are where the window was before
    // the first). After each release the pointer steps one pixel right, so
    // (x + dx + 1, y + dy) tells the drag is over; it stays there until the
    // result is ended.
    struct Drag { int x = 0, y = 0, dx = 0, dy = 0; };
    std::unique_ptr<BackgroundCommand> dragAndHold (const std::string& windowId, const std::vector<Drag>& drags);

    // A round trip through the program's message thread: paints a small
    // magenta square at a point of the window, as another program may, and
    // tells the window that area needs painting; true once the window has
    // painted over it, false when `inTime` says to give up first.
    bool markAndAwaitRepaint (const std::string& windowId, int x, int y, const std::function<bool()>& inTime);

    // Tells the window a few pixels of its title bar need painting again:
    // harmless, however often. The framework reads X events when the
    // connection has news; input that came while the program was busy can
    // wait in its queue until the next event arrives (for a user, the next
    // move of the mouse), and this is such an event.
    void nudge (const std::string& windowId);

    // Sends a key (for example "Return") to the window; with no window, to
    // whichever window has the keyboard (an open popup list).
    void key (const std::string& windowId, const std::string& keyName);

    // Saves the whole screen as a PNG.
    void screenshot (const std::string& path);

    // Size of the screen.
    WindowGeometry screen();
}
