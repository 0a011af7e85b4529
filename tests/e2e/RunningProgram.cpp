#include "e2e/RunningProgram.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

RunningProgram::RunningProgram (std::vector<std::string> arguments,
                                std::map<std::string, std::string> environment,
                                std::string executable)
{
    arguments.insert (arguments.begin(), std::move (executable));

    processId = fork();
    if (processId == 0)
    {
        for (const auto& [name, value] : environment)
            setenv (name.c_str(), value.c_str(), 1);

        std::vector<char*> argv;
        for (auto& a : arguments)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        execv (argv[0], argv.data());
        _exit (127);
    }
}

RunningProgram::~RunningProgram()
{
    if (processId > 0 && ! exitStatus)
    {
        kill (processId, SIGKILL);
        waitpid (processId, nullptr, 0);
    }
}

std::optional<int> RunningProgram::waitForExit (std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    while (! exitStatus)
    {
        int status = 0;
        if (waitpid (processId, &status, WNOHANG) == processId)
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        else if (std::chrono::steady_clock::now() > deadline)
            break;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return exitStatus;
}

std::chrono::milliseconds promptly (std::chrono::milliseconds bound)
{
    const auto* scale = std::getenv ("FLASHMERE_TEST_TIME_SCALE");
    const auto factor = scale != nullptr ? std::max (1, std::atoi (scale)) : 1;
    return bound * factor;
}

std::optional<int> closeAndWait (RunningProgram& program, const std::string& windowId)
{
    const auto g = X::geometry (windowId);
    X::clickUntil (windowId, X::closeButtonX (g.width), X::closeButtonY,
                   [&] { return program.waitForExit (std::chrono::milliseconds (0)).has_value(); },
                   promptly (std::chrono::seconds (3)), "the close button");
    return program.waitForExit (promptly (std::chrono::seconds (10)));
}

//==============================================================================
namespace X
{
    std::string run (const std::string& command)
    {
        std::string output;
        if (auto* pipe = popen ((command + " 2>/dev/null").c_str(), "r"))
        {
            std::array<char, 4096> buffer {};
            while (auto n = fread (buffer.data(), 1, buffer.size(), pipe))
                output.append (buffer.data(), n);
            pclose (pipe);
        }
        return output;
    }

    static std::vector<std::string> lines (const std::string& text)
    {
        std::vector<std::string> result;
        std::istringstream in (text);
        for (std::string line; std::getline (in, line);)
            if (! line.empty())
                result.push_back (line);
        return result;
    }

    // Mapped windows whose _NET_WM_PID names the process (xdotool's own pid
    // search also lets through windows that carry no pid at all).
    static std::vector<std::string> windowsOf (pid_t pid)
    {
        std::vector<std::string> result;
        const auto expected = "_NET_WM_PID(CARDINAL) = " + std::to_string (pid) + "\n";
        for (const auto& id : lines (run ("xdotool search --onlyvisible --pid " + std::to_string (pid) + " ''")))
            if (run ("xprop -id " + id + " _NET_WM_PID") == expected)
                result.push_back (id);
        return result;
    }

    std::vector<std::string> findWindows (pid_t pid, const std::string& name)
    {
        std::vector<std::string> result;
        for (const auto& id : windowsOf (pid))
            if (run ("xdotool getwindowname " + id) == name + "\n")
                result.push_back (id);
        return result;
    }

    std::string waitForWindow (pid_t pid, const std::string& name, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline)
        {
            if (auto found = findWindows (pid, name); ! found.empty())
                return found.front();
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
        }
        return {};
    }

    std::vector<std::string> windowNames (pid_t pid)
    {
        std::vector<std::string> names;
        for (const auto& id : windowsOf (pid))
        {
            auto name = run ("xdotool getwindowname " + id);
            if (! name.empty() && name.back() == '\n')
                name.pop_back();
            names.push_back (name);
        }
        return names;
    }

    static int valueAfter (const std::string& text, const std::string& label)
    {
        const auto at = text.find (label);
        return at == std::string::npos ? -1 : std::atoi (text.c_str() + at + label.size());
    }

    static WindowGeometry geometryFrom (const std::string& info)
    {
        return { valueAfter (info, "Absolute upper-left X:"), valueAfter (info, "Absolute upper-left Y:"),
                 valueAfter (info, "Width:"), valueAfter (info, "Height:") };
    }

    WindowGeometry geometry (const std::string& windowId)
    {
        return geometryFrom (run ("xwininfo -id " + windowId));
    }

    void drag (const std::string& windowId, int x, int y, int dx, int dy)
    {
        const auto g = geometry (windowId);
        run ("xdotool mousemove --sync " + std::to_string (g.x + x) + " " + std::to_string (g.y + y)
             + " mousedown 1 sleep 0.2 mousemove --sync " + std::to_string (g.x + x + dx) + " "
             + std::to_string (g.y + y + dy) + " sleep 0.2 mouseup 1 sleep 0.3");
    }

    void click (const std::string& windowId, int x, int y)
    {
        // Screen coordinates: moving relative to a window needs a window manager.
        // The pointer first moves in from a neighbouring pixel, so the window
        // sees it arrive, and stays a moment after the click: Xvfb puts it back
        // where it was when xdotool ends, and a button that finds the pointer
        // gone by the time it handles the release does not count the click.
        const auto g = geometry (windowId);
        const auto at = std::to_string (g.x + x) + " " + std::to_string (g.y + y);
        const auto beside = std::to_string (g.x + x + 3) + " " + std::to_string (g.y + y + 3);
        run ("xdotool mousemove --sync " + beside + " sleep 0.05 mousemove --sync " + at + " sleep 0.1 click 1 sleep 0.3");
    }

    bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;)
        {
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    bool clickUntil (const std::string& windowId, int x, int y, const std::function<bool()>& seen,
                     std::chrono::milliseconds timeout, const std::string& what)
    {
        click (windowId, x, y);
        if (waitUntil (seen, timeout))
            return true;

        std::fprintf (stderr, "click on %s was not seen; clicking again\n", what.c_str());
        click (windowId, x, y);
        return waitUntil (seen, timeout);
    }

    Colour pixel (const std::string& windowId, int x, int y)
    {
        // ImageMagick's text form of one pixel ends "... srgb(r,g,b)".
        const auto g = geometry (windowId);
        const auto text = run ("import -window root -crop 1x1+" + std::to_string (g.x + x) + "+"
                               + std::to_string (g.y + y) + " txt:-");
        Colour c;
        const auto at = text.rfind ("srgb(");
        if (at != std::string::npos)
            std::sscanf (text.c_str() + at, "srgb(%d,%d,%d)", &c.red, &c.green, &c.blue);
        return c;
    }

    void key (const std::string& windowId, const std::string& keyName)
    {
        run ("xdotool windowfocus " + windowId + " key --window " + windowId + " " + keyName);
    }

    void screenshot (const std::string& path)
    {
        run ("import -window root " + path);
    }

    WindowGeometry screen()
    {
        return geometryFrom (run ("xwininfo -root"));
    }
}
