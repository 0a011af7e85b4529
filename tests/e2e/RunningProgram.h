#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

// The real Flashmere, started as a child process on the test's X display.
class RunningProgram
{
public:
    explicit RunningProgram (std::vector<std::string> arguments,
                             std::map<std::string, std::string> environment = {},
                             std::string executable = FLASHMERE_EXECUTABLE);
    ~RunningProgram();

    // The exit status once the program has ended, or nothing if it is still running after `timeout`.
    std::optional<int> waitForExit (std::chrono::milliseconds timeout);

    pid_t pid() const { return processId; }

private:
    pid_t processId = -1;
    std::optional<int> exitStatus;
};

// A time bound for something the program must do promptly, stretched for
// checked builds: scripts/test-sanitizers sets FLASHMERE_TEST_TIME_SCALE
// because ThreadSanitizer slows the program several times over.
std::chrono::milliseconds promptly (std::chrono::milliseconds bound);

// Clicks the window's close button and returns the program's exit status
// (clicking again if the first click was lost, see X::clickUntil).
std::optional<int> closeAndWait (RunningProgram& program, const std::string& windowId);

struct WindowGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
};

// X helpers, by way of the standard X tools.
namespace X
{
    // Runs a shell command and returns what it printed.
    std::string run (const std::string& command);

    // Ids of the mapped windows of process `pid` whose name is exactly `name`.
    std::vector<std::string> findWindows (pid_t pid, const std::string& name);

    // Waits until such a window exists; empty when it did not appear in time.
    std::string waitForWindow (pid_t pid, const std::string& name,
                               std::chrono::milliseconds timeout = std::chrono::seconds (20));

    // The names of every mapped window of process `pid`.
    std::vector<std::string> windowNames (pid_t pid);

    WindowGeometry geometry (const std::string& windowId);

    // Clicks the left mouse button at a point of the window.
    void click (const std::string& windowId, int x, int y);

    // Clicks at a point of the window and waits up to `timeout` for `seen`.
    // Xvfb now and then loses a click on a window that is still settling (most
    // under the sanitizers); then it says so on stderr, naming `what`, and
    // clicks once more. Returns whether `seen` came true.
    bool clickUntil (const std::string& windowId, int x, int y, const std::function<bool()>& seen,
                     std::chrono::milliseconds timeout, const std::string& what);

    // Waits up to `timeout` for `condition`, looking every 20 ms.
    bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout);

    struct Colour { int red = 0, green = 0, blue = 0; };

    // The colour on screen at a point of the window.
    Colour pixel (const std::string& windowId, int x, int y);

    // Drags with the left mouse button from a point of the window by (dx, dy).
    void drag (const std::string& windowId, int x, int y, int dx, int dy);

    // The middle of the close button of one of the program's windows: 28
    // pixels from the right end of the title bar, which starts 4 pixels inside
    // the border, and half the 26-pixel bar down.
    constexpr int closeButtonX (int windowWidth) { return windowWidth - 4 - 28 + 11; }
    constexpr int closeButtonY = 4 + 13;

    // Sends a key (for example "Return") to the window.
    void key (const std::string& windowId, const std::string& keyName);

    // Saves the whole screen as a PNG.
    void screenshot (const std::string& path);

    // Size of the screen.
    WindowGeometry screen();
}
