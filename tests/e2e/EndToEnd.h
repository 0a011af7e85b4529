#pragma once

// How an end-to-end test works the real program: it waits for a window that
// is ready, sends every input through a helper that confirms the program took
// it, and gives every time bound through promptly(). A test that does all
// three does not lose input on a slow or loaded machine (try it with
// FLASHMERE_TEST_SLOW_START, which slows the program's start on purpose).
//
//   RunningProgram program (arguments, environment);          e2e/RunningProgram.h
//
//   promptly (bound)
//       Every time bound: `bound` times FLASHMERE_TEST_TIME_SCALE, which
//       scripts/test-sanitizers sets for the slower checked builds.
//
//   waitForMainWindow (program, title)        -> window id, "" when not in time
//       The main window is there once it is mapped, has reported its first
//       paint, shows its controls on the screen, the same on two looks, and
//       is listening (below).
//   waitForPaintedWindow (program, title)     -> window id, "" when not in time
//       Any other window (a box, the help, the device list): mapped, not
//       blank, the same on two looks, and listening.
//   waitUntilListening (window)               -> whether it is, in time
//       A round trip through the program's message thread: a mark painted
//       on the window from outside, with word that the spot needs painting,
//       is painted over by the program. Input sent to a program that is
//       busy (starting, building font caches, loaded) can stay unread until
//       another event comes; input sent once it has painted the mark over
//       is taken at once.
//
//   click (window, x, y, seen, what [, Retry::safe])   -> Sent
//   press (window, key, seen, what [, Retry::safe])    -> Sent
//       Waits until the window is listening, sends the input, then waits up
//       to promptly (10 s) for `seen` (a window appeared, a colour changed, a
//       file grew). A click keeps the pointer on
//       its point until then, because a program that handles the click late
//       reads where the pointer is by then. With Retry::never (the default)
//       the input is sent once: a second click on the device selector would
//       close the list the first one opened, and a second click on update
//       would start a second transfer. Retry::safe, only where a second input
//       can neither undo nor repeat the first (the close button), sends it
//       once more after promptly (3 s) unseen. Either way a missing `seen`
//       is reported on stderr naming `what`.
//       While it waits it nudges the window (X::nudge) now and then, a
//       harmless repaint request that makes the program read input that
//       came while it was busy.
//       The result converts to whether `seen` came true; `sent.at` is when
//       the input that worked was sent, to time promptness from.
//   pressInList (list, key, seen, what)                -> Sent
//       The same for a key in an open popup list (the device selector's),
//       which takes the keys the window that opened it receives.
//   changed (window, area)                    -> a condition for `seen`
//       Takes the area's pixels now; true once they differ. For an input
//       whose only sign is on the screen (keyboard focus moving on).
//
//   testFolder()                              -> a folder path ending in "/"
//       Where a test keeps its files: TMPDIR, which CTest points into the
//       build folder (build/test-files), so two runs never share files.
//
//   closeAndWait (program, window)            -> exit status, nothing if it did not end
//   waitUntil (condition, timeout)            -> whether it came true in time
//
// X primitives (X::pixel, X::pixels, X::findWindows, ...) are in
// e2e/RunningProgram.h; tests do not send input with them directly.

#include "e2e/RunningProgram.h"
#include <chrono>
#include <functional>
#include <optional>
#include <string>

// A time bound for something the program must do promptly, stretched for
// checked builds.
std::chrono::milliseconds promptly (std::chrono::milliseconds bound);

std::string testFolder();

// Waits up to `timeout` for `condition`, looking every 20 ms.
bool waitUntil (const std::function<bool()>& condition, std::chrono::milliseconds timeout);

bool waitUntilListening (const std::string& window, std::chrono::milliseconds timeout = promptly (std::chrono::seconds (10)));

std::string waitForMainWindow (RunningProgram& program, const std::string& title,
                               std::chrono::milliseconds timeout = promptly (std::chrono::seconds (30)));

std::string waitForPaintedWindow (RunningProgram& program, const std::string& title,
                                  std::chrono::milliseconds timeout = promptly (std::chrono::seconds (30)));

enum class Retry { never, safe };

struct Sent
{
    bool seen = false;
    std::chrono::steady_clock::time_point at;
    explicit operator bool() const { return seen; }
};

Sent click (const std::string& window, int x, int y, const std::function<bool()>& seen,
            const std::string& what, Retry retry = Retry::never);

Sent press (const std::string& window, const std::string& key, const std::function<bool()>& seen,
            const std::string& what, Retry retry = Retry::never);

Sent pressInList (const std::string& list, const std::string& key, const std::function<bool()>& seen,
                  const std::string& what);

std::function<bool()> changed (const std::string& window, WindowGeometry area);

std::optional<int> closeAndWait (RunningProgram& program, const std::string& window);

// Clicks a window's close button until the program has ended (Retry::safe);
// `sent`, when given, is called once, right after the first click went out.
// Time the close from the returned Sent::at.
Sent clickCloseButton (RunningProgram& program, const std::string& window, const std::function<void()>& sent = {});

// The middle of the close button of one of the program's windows: 28 pixels
// from the right end of the title bar, which starts 4 pixels inside the
// border, and half the 26-pixel bar down.
constexpr int closeButtonX (int windowWidth) { return windowWidth - 4 - 28 + 11; }
constexpr int closeButtonY = 4 + 13;
