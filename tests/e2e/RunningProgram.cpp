/*
 * Starts the program under test as a child process with its standard output piped back, and drives
 * and reads X windows through command-line tools. RunningProgram forks, sets the environment in
 * the child (adding FLASHMERE_REPORT_FIRST_PAINT), execs, and hands the pipe's read end to Output,
 * whose thread gathers the text that hasPainted searches for "first-paint ". waitForExit polls
 * waitpid and keeps the status, so the destructor kills and reaps only a child whose exit was
 * never collected. The functions in X shell out to xdotool, xprop, xwininfo and ImageMagick's
 * import through run, which yields empty text when a command cannot start.
 */
#include "e2e/RunningProgram.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sstream>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <X11/Xlib.h>

namespace
{
// The pointers point into the strings of `arguments`, so that vector must outlive the result and
// not change; the trailing null ends the list for execv and execvp.
std::vector<char*> argvOf (std::vector<std::string>& arguments)
{
    std::vector<char*> argv;
    for (auto& a : arguments)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    return argv;
}

// The blocking waitpid after SIGKILL collects the child, so no zombie is left behind.
void killAndReap (pid_t pid)
{
    kill (pid, SIGKILL);
    waitpid (pid, nullptr, 0);
}
}

// The program's standard output, read by a thread of its own so the program
// never blocks on a full pipe.
struct RunningProgram::Output
{
    // reader is declared last, so readEnd, mutex and text exist before the thread starts reading.
    explicit Output (int fd) : readEnd (fd), reader ([this] { read(); }) {}

    ~Output()
    {
        // join returns only after read() sees end of file, so the child must have ended or been
        // killed first, as RunningProgram's destructor ensures.
        reader.join();   // the write end closes when the program ends
        close (readEnd);
    }

    void read()
    {
        std::array<char, 1024> buffer {};
        // Stops at end of file (0) or on an error (-1).
        for (ssize_t n; (n = ::read (readEnd, buffer.data(), buffer.size())) > 0;)
        {
            // Locked per chunk, so contains() can search while the program is still writing.
            const std::lock_guard<std::mutex> lock (mutex);
            text.append (buffer.data(), static_cast<size_t> (n));
        }
    }

    bool contains (const std::string& what) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return text.find (what) != std::string::npos;
    }

    int readEnd;
    mutable std::mutex mutex;
    std::string text;
    std::thread reader;
};

RunningProgram::RunningProgram (std::vector<std::string> arguments,
                                std::map<std::string, std::string> environment,
                                std::string executable)
{
    arguments.insert (arguments.begin(), std::move (executable));
    // emplace leaves a value the caller already gave for this name untouched.
    environment.emplace ("FLASHMERE_REPORT_FIRST_PAINT", "1");

    int pipeEnds[2] = { -1, -1 };
    // On failure no child starts and `output` stays null, so hasPainted answers false.
    if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return;

    processId = fork();
    if (processId == 0)
    {
        // A test ended by its time limit takes its program with it.
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        // The copy made by dup2 does not carry O_CLOEXEC, so standard output survives execv while
        // both original pipe ends close in the child.
        dup2 (pipeEnds[1], STDOUT_FILENO);
        for (const auto& [name, value] : environment)
            setenv (name.c_str(), value.c_str(), 1);

        auto argv = argvOf (arguments);
        // execv does not search PATH, so the executable must be given as a path; 127 marks a
        // program that could not be started.
        execv (argv[0], argv.data());
        _exit (127);
    }

    // The parent's copy of the write end is closed so that the reader sees end of file once the
    // child exits.
    close (pipeEnds[1]);
    output = std::make_unique<Output> (pipeEnds[0]);
}

RunningProgram::~RunningProgram()
{
    // A child whose exit status was already collected is not signalled again; output is reset
    // afterwards so its join can finish.
    if (processId > 0 && ! exitStatus)
        killAndReap (processId);
    output.reset();
}

bool RunningProgram::hasPainted() const
{
    return output != nullptr && output->contains ("first-paint ");
}

// A child killed by a signal reports 128 plus its number, e.g. SIGKILL gives 128 + 9 = 137.
// waitpid is tried before the deadline check, so even a zero timeout looks once; the poll repeats
// every 5 ms.
std::optional<int> waitForChildExit (pid_t child, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;

    for (;;)
    {
        int status = 0;
        if (waitpid (child, &status, WNOHANG) == child)
            return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

std::optional<int> RunningProgram::waitForExit (std::chrono::milliseconds timeout)
{
    // Once collected the status is kept: the child has been reaped, so waitpid could not report it
    // again.
    if (! exitStatus && processId > 0)
        exitStatus = waitForChildExit (processId, timeout);

    return exitStatus;
}

BackgroundCommand::BackgroundCommand (std::vector<std::string> arguments)
{
    // Unlike RunningProgram, execvp searches PATH and no output pipe is made; the child keeps the
    // test's own standard output.
    processId = fork();
    if (processId == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGKILL);
        auto argv = argvOf (arguments);
        execvp (argv[0], argv.data());
        _exit (127);
    }
}

BackgroundCommand::~BackgroundCommand()
{
    if (processId > 0)
        killAndReap (processId);
}

//==============================================================================
namespace X
{
    std::string run (const std::string& command)
    {
        std::string output;
        // Error output is discarded and pclose's status ignored, so a failed command shows only as
        // missing or short text.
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
        // Each window found costs one more xprop run; the expected text must match xprop's whole
        // output, newline included.
        for (const auto& id : lines (run ("xdotool search --onlyvisible --pid " + std::to_string (pid) + " ''")))
            if (run ("xprop -id " + id + " _NET_WM_PID") == expected)
                result.push_back (id);
        return result;
    }

    std::vector<std::string> findWindows (pid_t pid, const std::string& name)
    {
        std::vector<std::string> result;
        // The title must equal `name` exactly, since the comparison is with the whole output line;
        // no prefix matching is done.
        for (const auto& id : windowsOf (pid))
            if (run ("xdotool getwindowname " + id) == name + "\n")
                result.push_back (id);
        return result;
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

    // atoi skips the spaces after the label and reads the number; a missing label gives -1.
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

    std::unique_ptr<BackgroundCommand> clickAndHold (const std::string& windowId, int x, int y)
    {
        // In from a neighbouring pixel, so the window sees the pointer arrive.
        const auto g = geometry (windowId);
        // The pointer first rests 3 pixels right of and below the point, then moves onto it before
        // the click; the final sleep keeps xdotool running until the BackgroundCommand is
        // destroyed and kills it.
        return std::make_unique<BackgroundCommand> (std::vector<std::string> {
            "xdotool", "mousemove", "--sync", std::to_string (g.x + x + 3), std::to_string (g.y + y + 3), "sleep", "0.05",
            "mousemove", "--sync", std::to_string (g.x + x), std::to_string (g.y + y), "sleep", "0.1",
            "click", "1", "sleep", "3600" });
    }

    std::unique_ptr<BackgroundCommand> dragAndHold (const std::string& windowId, const std::vector<Drag>& drags)
    {
        const auto g = geometry (windowId);
        std::vector<std::string> command { "xdotool" };
        for (const auto& d : drags)
        {
            // Each drag moves to its start, presses, passes its halfway point, releases at its end
            // and steps one pixel further right. A drag from (10, 20) with dx 30 and dy -10 visits
            // (10, 20), (25, 15), (40, 10) and (41, 10), relative to the window's corner.
            const auto to = [&] (int x, int y) { return std::vector<std::string> { "mousemove", "--sync", std::to_string (g.x + x), std::to_string (g.y + y) }; };
            for (auto part : { to (d.x, d.y), { "sleep", "0.1", "mousedown", "1", "sleep", "0.2" },
                               to (d.x + d.dx / 2, d.y + d.dy / 2), { "sleep", "0.1" },
                               to (d.x + d.dx, d.y + d.dy), { "sleep", "0.2", "mouseup", "1", "sleep", "0.2" },
                               to (d.x + d.dx + 1, d.y + d.dy) })
                command.insert (command.end(), part.begin(), part.end());
        }
        command.insert (command.end(), { "sleep", "3600" });
        return std::make_unique<BackgroundCommand> (command);
    }

    std::string pixels (const std::string& windowId, WindowGeometry area)
    {
        const auto g = geometry (windowId);
        // A zero or negative width or height means the whole window.
        if (area.width <= 0 || area.height <= 0)
            area = { 0, 0, g.width, g.height };
        // The crop is taken from the root window at the window's screen position, so whatever
        // covers the window is captured too; the result is raw RGB, three bytes per pixel.
        return run ("import -window root -crop " + std::to_string (area.width) + "x" + std::to_string (area.height)
                    + "+" + std::to_string (g.x + area.x) + "+" + std::to_string (g.y + area.y) + " -depth 8 rgb:-");
    }

    Colour pixel (const std::string& windowId, int x, int y)
    {
        // Raw bytes: ImageMagick's text form names some colours instead of giving numbers.
        const auto rgb = pixels (windowId, { x, y, 1, 1 });
        // Less than three bytes means the capture failed; the default Colour is returned.
        if (rgb.size() < 3)
            return {};
        return { static_cast<unsigned char> (rgb[0]), static_cast<unsigned char> (rgb[1]), static_cast<unsigned char> (rgb[2]) };
    }

    // Asks the window to paint a small area again, optionally after painting
    // it magenta from here (as any other program may draw on a window).
    static void exposeSpot (const std::string& windowId, int x, int y, bool mark)
    {
        // The window may be gone by now (a box just closed): that is no error here.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return;

        // The id is read as a decimal number; std::stoul throws on text that is not one.
        const auto window = static_cast<Window> (std::stoul (windowId));
        constexpr int size = 4;
        if (mark)
        {
            auto* gc = XCreateGC (display, window, 0, nullptr);
            XSetForeground (display, gc, 0xff00ff);
            XFillRectangle (display, window, gc, x, y, size, size);
            XFreeGC (display, gc);
        }

        XEvent expose {};
        expose.xexpose.type = Expose;
        expose.xexpose.window = window;
        expose.xexpose.x = x;
        expose.xexpose.y = y;
        expose.xexpose.width = size;
        expose.xexpose.height = size;
        // A synthetic Expose for the 4 by 4 square asks the window to draw that spot again.
        XSendEvent (display, window, False, ExposureMask, &expose);
        XSync (display, False);
        XCloseDisplay (display);
    }

    void nudge (const std::string& windowId)
    {
        exposeSpot (windowId, 8, 8, false);
    }

    bool markAndAwaitRepaint (const std::string& windowId, int x, int y, const std::function<bool()>& inTime)
    {
        exposeSpot (windowId, x, y, true);
        // The spot is checked at (x + 1, y + 1), inside the marked square, every 20 ms; any colour
        // other than pure magenta means the window repainted, and the expose is re-sent every 250
        // ms while inTime() allows.
        for (auto lastAsked = std::chrono::steady_clock::now();;)
        {
            const auto c = pixel (windowId, x + 1, y + 1);
            if (! (c.red == 255 && c.green == 0 && c.blue == 255))
                return true;
            if (! inTime())
                return false;
            // Asked again now and then: see nudge().
            if (std::chrono::steady_clock::now() - lastAsked > std::chrono::milliseconds (250))
            {
                exposeSpot (windowId, x, y, false);
                lastAsked = std::chrono::steady_clock::now();
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }

    void key (const std::string& windowId, const std::string& keyName)
    {
        // With no window id the keys go to whichever window has the focus.
        if (windowId.empty())
            run ("xdotool key " + keyName);
        else
            run ("xdotool windowfocus " + windowId + " key --window " + windowId + " " + keyName);
    }

    void screenshot (const std::string& path)
    {
        run ("import -window root '" + path + "'");
    }

    WindowGeometry screen()
    {
        // The root window's geometry is the size of the whole screen.
        return geometryFrom (run ("xwininfo -root"));
    }
}
