/*
 * Helpers that let end-to-end tests drive the real program through X: they scale time bounds, poll
 * conditions, wait for windows, and send input until a check confirms it arrived. Finding a window
 * goes through waitForSettled. It polls findWindows and compares two pixel snapshots taken 150 ms
 * apart, then requires waitUntilListening. Input goes through sendUntilSeen. It waits until the
 * window is listening, sends the input, and polls `seen`, nudging the window now and then. When a
 * wait fails, the helper writes a line to stderr and saves a screenshot.
 */
#include "e2e/EndToEnd.h"
#include "e2e/MainWindowControls.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

std::chrono::milliseconds promptly (std::chrono::milliseconds bound)
{
    const auto* scale = std::getenv ("FLASHMERE_TEST_TIME_SCALE");
    // atoi gives 0 for text that is not a number, and max clamps the result to at least 1. So "3"
    // gives three times the bound, while "abc" or "-2" gives the bound unchanged.
    const auto factor = scale != nullptr ? std::max (1, std::atoi (scale)) : 1;
    return bound * factor;
}

std::string testFolder()
{
    const auto* tmp = std::getenv ("TMPDIR");
    // An empty TMPDIR counts as unset.
    const std::string dir = tmp != nullptr && *tmp != 0 ? tmp : "/tmp";
    // "/tmp" becomes "/tmp/", and "/x/" is kept as it is.
    return dir.back() == '/' ? dir : dir + "/";
}

bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;)
    {
        // The condition is checked before the deadline, so a zero timeout still looks once.
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (20ms);
    }
}

bool waitUntilListening (const std::string& window, std::chrono::milliseconds timeout)
{
    // Inside the border, on the title bar of a window that has one.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The predicate keeps markAndAwaitRepaint going only until the deadline passes.
    return X::markAndAwaitRepaint (window, 8, 8, [&] { return std::chrono::steady_clock::now() < deadline; });
}

namespace
{
// Waits for a mapped window of the program with that title that passes
// `ready` on two looks 150 ms apart which show the same `area` (the whole
// window when empty).
std::string waitForSettled (RunningProgram& program, const std::string& title, std::chrono::milliseconds timeout,
                            const std::function<bool (const std::string& window)>& ready, WindowGeometry area = {})
{
    std::string found;
    const bool settled = waitUntil ([&]
    {
        const auto windows = X::findWindows (program.pid(), title);
        if (windows.empty() || ! ready (windows.front()))
            return false;
        const auto before = X::pixels (windows.front(), area);
        std::this_thread::sleep_for (150ms);
        // The window must pass `ready` on both looks and show the same pixels. Otherwise waitUntil
        // tries the whole check again 20 ms later.
        if (! ready (windows.front()) || X::pixels (windows.front(), area) != before)
            return false;
        found = windows.front();
        return true;
    }, timeout);
    // A window that settled but never repainted the mark still counts as a failure.
    if (settled && waitUntilListening (found, timeout))
        return found;

    // The message names what failed: if the window had settled, the marked spot was not repainted;
    // otherwise the window never settled.
    std::fprintf (stderr, "no window \"%s\" %s; the screen is in %s\n", title.c_str(),
                  settled ? "repainted a marked spot" : "settled", FLASHMERE_SCREENSHOT_DIR "/not-settled.png");
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/not-settled.png");
    return {};
}

bool notBlank (const std::string& window)
{
    const auto all = X::pixels (window);
    // The window needs at least six bytes, and some byte from offset 3 onward must differ from the
    // first byte. A window of one uniform value fails.
    return all.size() >= 6 && std::any_of (all.begin() + 3, all.end(), [&] (char c) { return c != all[0]; });
}
}

std::string waitForMainWindow (RunningProgram& program, const std::string& title, std::chrono::milliseconds timeout)
{
    // The progress bar may move during a transfer: only the controls above it
    // (the help button, the device selector) must hold still.
    using namespace MainWindowControls;
    return waitForSettled (program, title, timeout, [&] (const std::string& window)
    {
        if (! program.hasPainted())
            return false;
        // Red or green, never the window's grey or an unpainted black.
        const auto c = X::pixel (window, updateButtonX, updateButtonY);
        // Grey and black have equal red and green values, so a difference above 20 means the
        // button has been painted.
        return std::abs (c.red - c.green) > 20;
    }, controlsArea);
}

std::string waitForPaintedWindow (RunningProgram& program, const std::string& title, std::chrono::milliseconds timeout)
{
    return waitForSettled (program, title, timeout, notBlank);
}

namespace
{
Sent sendUntilSeen (const std::string& window, const std::function<std::unique_ptr<BackgroundCommand>()>& send, const std::function<bool()>& seen,
                    const std::string& what, Retry retry)
{
    // Retry::safe gives two attempts of 3 s each, and Retry::never gives one attempt of 10 s, both
    // scaled by promptly.
    const auto attempts = retry == Retry::safe ? 2 : 1;
    const auto wait = retry == Retry::safe ? promptly (3s) : promptly (10s);
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        if (attempt > 0)
            std::fprintf (stderr, "%s was not seen; sending it again\n", what.c_str());
        // If the window is not listening, the input is never sent, and the loop falls through to
        // the failure report.
        if (! waitUntilListening (window, wait))
            break;
        Sent sent;
        // The time is taken just before sending, so any timing measured from `at` includes the
        // send itself.
        sent.at = std::chrono::steady_clock::now();
        // The returned command stays alive until this attempt ends. For a click, that keeps the
        // pointer held on its point.
        const auto holding = send();
        sent.seen = waitUntil ([&, lastNudge = std::chrono::steady_clock::now()] () mutable
        {
            if (seen())
                return true;
            // The window is nudged at most once every 250 ms while `seen` is false.
            if (std::chrono::steady_clock::now() - lastNudge > 250ms)
            {
                X::nudge (window);
                lastNudge = std::chrono::steady_clock::now();
            }
            return false;
        }, wait);
        if (sent.seen)
            return sent;
    }
    // What the screen showed then, for whoever reads the failure.
    std::fprintf (stderr, "%s was not seen; the screen is in %s\n", what.c_str(), FLASHMERE_SCREENSHOT_DIR "/not-seen.png");
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/not-seen.png");
    // A default Sent has `seen` false, so it converts to false.
    return {};
}
}

Sent click (const std::string& window, int x, int y, const std::function<bool()>& seen,
            const std::string& what, Retry retry)
{
    return sendUntilSeen (window, [&] { return X::clickAndHold (window, x, y); }, seen, "click on " + what, retry);
}

Sent press (const std::string& window, const std::string& key, const std::function<bool()>& seen,
            const std::string& what, Retry retry)
{
    return sendUntilSeen (window, [&] { X::key (window, key); return std::unique_ptr<BackgroundCommand>(); },
                          seen, key + " for " + what, retry);
}

Sent pressInList (const std::string& list, const std::string& key, const std::function<bool()>& seen, const std::string& what)
{
    // The key goes to no named window, so the popup list that has the input takes it. A second key
    // could move the selection again, so it is sent only once.
    return sendUntilSeen (list, [&] { X::key ({}, key); return std::unique_ptr<BackgroundCommand>(); },
                          seen, key + " in " + what, Retry::never);
}

std::function<bool()> changed (const std::string& window, WindowGeometry area)
{
    // The snapshot is taken when the condition is built, before any input is sent.
    return [window, area, before = X::pixels (window, area)] { return X::pixels (window, area) != before; };
}

Sent clickCloseButton (RunningProgram& program, const std::string& window, const std::function<void()>& sent)
{
    // A second click cannot undo the first: the program is ending either way.
    const auto g = X::geometry (window);
    bool told = false;
    return click (window, closeButtonX (g.width), closeButtonY, [&]
    {
        // std::exchange makes the callback run only once, on the first check after the first
        // click, even though `seen` is polled many times.
        if (sent != nullptr && ! std::exchange (told, true))
            sent();
        // A zero timeout checks whether the program has exited without waiting.
        return program.waitForExit (0ms).has_value();
    }, "the close button", Retry::safe);
}

std::optional<int> closeAndWait (RunningProgram& program, const std::string& window)
{
    // The click result is ignored; the exit status from waitForExit is what decides the outcome.
    clickCloseButton (program, window);
    return program.waitForExit (promptly (10s));
}
