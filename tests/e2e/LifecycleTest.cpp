/*
 * End-to-end checks of how the program starts and ends under X. Each test launches the executable
 * through RunningProgram, waits for a window with a given title, and drives it with keys or a
 * mouse drag. FLASHMERE_VIRTUAL_MIDI names virtual outputs whose capture files record what was
 * sent, so an empty capture shows that nothing went out. Every test ends by checking the exit
 * status through closeAndWait or waitForExit.
 */
#include "e2e/EndToEnd.h"
#include "e2e/TestFiles.h"
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace
{
TEST (Lifecycle, OpensCentredFixedSizeWindowAndClosesWithStatusZero)
{
    RunningProgram program ({});
    const auto window = waitForMainWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty()) << "no main window";

    const auto screen = X::screen();
    const auto g = X::geometry (window);
    EXPECT_EQ (g.width, 650);
    EXPECT_EQ (g.height, 400);
    // Centred within one pixel, because integer halving can round: a 1921-wide screen gives (1921
    // - 650) / 2 = 635, while a window manager may place it at 636.
    EXPECT_NEAR (g.x, (screen.width - 650) / 2, 1);
    EXPECT_NEAR (g.y, (screen.height - 400) / 2, 1);

    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/main-window.png");

    // Dragging the right border does not change the size. The window handles
    // its input in order, so once it has answered a round trip sent after
    // the drag, the drag has reached it.
    {
        const auto holding = X::dragAndHold (window, { { 648, 200, 60, 40 } });
        // find returning 0 means the xdotool output begins with "x:N ". The trailing space keeps
        // x:70 from matching a pointer at x:709.
        ASSERT_TRUE (waitUntil ([&] { return X::run ("xdotool getmouselocation").find ("x:" + std::to_string (g.x + 709) + " ") == 0; },
                                promptly (10s))) << "the drag did not end";
        ASSERT_TRUE (waitUntilListening (window)) << "the window did not take the drag";
    }
    const auto afterDrag = X::geometry (window);
    EXPECT_EQ (afterDrag.width, 650);
    EXPECT_EQ (afterDrag.height, 400);

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}

// A second start must exit without any window, whether or not it asks for an update. Meanwhile the
// first start keeps running and neither capture file receives a byte.
TEST (Lifecycle, SecondStartEndsAtOnceWithoutAWindowAndAnUpdateItCannotDoIsAFailure)
{
    Workspace w;
    const auto capture = w.path ("pedal.syx");
    RunningProgram first ({}, { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + capture } });
    ASSERT_FALSE (waitForMainWindow (first, builtInTitle).empty());

    // { arguments, exit status, what it says on standard error }
    const std::tuple<std::string, int, std::string> cases[] = {
        { "", 0, "" },
        { "--autoupdate --outputid 1", 1, "Flashmere is already running: nothing was sent\n" },
    };

    for (const auto& [arguments, status, said] : cases)
    {
        // Its windows are looked for while it runs: X removes them when it
        // ends. A main window it painted shows in its output even if it came
        // and went between two looks.
        RunningProgram second (arguments.empty() ? std::vector<std::string> {} : std::vector<std::string> { arguments },
                               { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + capture + ".second" } });
        // Names from every poll are gathered, so a window that existed between two exit checks is
        // still caught; only emptiness is judged.
        std::vector<std::string> seen;
        const bool ended = waitUntil ([&]
        {
            // A zero timeout only polls. Exit is read before the windows are listed, so one more
            // look happens after the process has gone.
            const bool exited = second.waitForExit (0ms).has_value();
            for (const auto& name : X::windowNames (second.pid()))
                seen.push_back (name);
            return exited;
        }, promptly (10s));
        ASSERT_TRUE (ended) << "the second start did not end: " << arguments;
        EXPECT_EQ (second.waitForExit (0ms), std::optional<int> (status)) << arguments;
        // gtest evaluates the streamed message only on failure, so seen.front() is read only when
        // seen is not empty.
        EXPECT_TRUE (seen.empty()) << "a window of the second start: " << seen.front();
        EXPECT_FALSE (second.hasPainted()) << "the second start painted a main window";

        // Again through the shell, for what it says on standard error.
        const auto output = X::run ("( FLASHMERE_VIRTUAL_MIDI='Pedal,capture=" + capture + ".second' '" FLASHMERE_EXECUTABLE "' "
                                    + arguments + " 2>&1 >/dev/null; echo \"status=$?\" )");
        // Only standard error reaches the output, because 2>&1 is applied before standard output
        // goes to /dev/null. The echo appends the status, so the no-argument case must produce
        // exactly "status=0\n".
        EXPECT_EQ (output, said + "status=" + std::to_string (status) + "\n") << arguments;
    }

    // The first instance is still there, undisturbed, and nothing was sent.
    EXPECT_FALSE (first.waitForExit (200ms).has_value());
    EXPECT_EQ (X::findWindows (first.pid(), builtInTitle).size(), 1u);
    // Both captures are empty: the refused update reached no output, including its own.
    EXPECT_EQ (fileSize (capture), 0u);
    EXPECT_EQ (fileSize (capture + ".second"), 0u);
}

TEST (Lifecycle, MissingFileIsReportedBeforeTheMainWindowAppears)
{
    // The missing folder and the space in the name must both appear verbatim in the box title.
    const std::string path = "/no/such/folder/My Firmware.syx";
    RunningProgram program ({ "--file", path });

    const auto box = waitForPaintedWindow (program, "File " + path + " not found");
    ASSERT_FALSE (box.empty()) << "no not-found box";
    // Proves the order: the box is painted while no main window exists yet.
    EXPECT_TRUE (X::findWindows (program.pid(), builtInTitle).empty()) << "main window shown before the box";
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/file-not-found.png");

    // Return dismisses the box; the press counts as done once the main window appears.
    ASSERT_TRUE (press (box, "Return", [&] { return ! X::findWindows (program.pid(), builtInTitle).empty(); },
                        "the not-found box"));
    const auto window = waitForMainWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty()) << "main window does not show the built-in image";

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}

TEST (Lifecycle, AnOutputNumberThatIsNoNumberSendsNothingAndSaysSoInABox)
{
    Workspace w;
    // Two outputs are offered. Both captures are checked empty after the refusal.
    RunningProgram program ({ "--autoupdate", "--outputid", "two" },
                            { { "FLASHMERE_VIRTUAL_MIDI", "A,capture=" + w.path ("a.syx") + ";B,capture=" + w.path ("b.syx") } });

    const auto box = waitForPaintedWindow (program, "Nothing was sent");
    ASSERT_FALSE (box.empty()) << "no box";
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/output-number-refused.png");

    ASSERT_TRUE (press (box, "Return", [&] { return X::findWindows (program.pid(), "Nothing was sent").empty(); },
                        "the refusal box"));
    // Dismissing the refusal ends the program with status 1, without ever opening the main window.
    EXPECT_EQ (program.waitForExit (promptly (10s)), std::optional<int> (1));
    EXPECT_TRUE (X::findWindows (program.pid(), builtInTitle).empty());
    EXPECT_TRUE (readFile (w.path ("a.syx")).empty());
    EXPECT_TRUE (readFile (w.path ("b.syx")).empty());
}

TEST (Lifecycle, FileImageGivesItsNameAsTitle)
{
    Workspace w;
    // Just a SysEx start and end byte, which is enough for the file to be taken as the image.
    writeFile (w.path ("Flanger.new.syx"), { 0xf0, 0xf7 });

    RunningProgram program ({ "--file", w.path ("Flanger.new.syx") });
    // Only the .syx ending is dropped from the name. The inner dot of Flanger.new stays, followed
    // by the version text.
    const auto window = waitForMainWindow (program, "Flanger.new version ");
    ASSERT_FALSE (window.empty());

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}
}
