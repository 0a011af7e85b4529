#include "e2e/RunningProgram.h"
#include "e2e/TestFiles.h"
#include <gtest/gtest.h>
#include <thread>

using namespace std::chrono_literals;

namespace
{
TEST (Lifecycle, OpensCentredFixedSizeWindowAndClosesWithStatusZero)
{
    RunningProgram program ({});
    const auto window = X::waitForWindow (program.pid(), builtInTitle);
    ASSERT_FALSE (window.empty()) << "no main window";

    const auto screen = X::screen();
    const auto g = X::geometry (window);
    EXPECT_EQ (g.width, 650);
    EXPECT_EQ (g.height, 400);
    EXPECT_NEAR (g.x, (screen.width - 650) / 2, 1);
    EXPECT_NEAR (g.y, (screen.height - 400) / 2, 1);

    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/main-window.png");

    // Dragging the right border does not change the size.
    X::drag (window, 648, 200, 60, 40);
    std::this_thread::sleep_for (300ms);
    const auto afterDrag = X::geometry (window);
    EXPECT_EQ (afterDrag.width, 650);
    EXPECT_EQ (afterDrag.height, 400);

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}

TEST (Lifecycle, SecondStartEndsAtOnceWithoutAWindowAndAnUpdateItCannotDoIsAFailure)
{
    const std::string capture = testing::TempDir() + "flashmere second start.syx";
    RunningProgram first ({}, { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + capture } });
    ASSERT_FALSE (X::waitForWindow (first.pid(), builtInTitle).empty());

    // { arguments, exit status, what it says on standard error }
    const std::tuple<std::string, int, std::string> cases[] = {
        { "", 0, "" },
        { "--autoupdate --outputid 1", 1, "Flashmere is already running: nothing was sent\n" },
    };

    for (const auto& [arguments, status, said] : cases)
    {
        // Through the shell, for its standard error and its exit status.
        const auto output = X::run ("( FLASHMERE_VIRTUAL_MIDI='Pedal,capture=" + capture + ".second' '" FLASHMERE_EXECUTABLE "' "
                                    + arguments + " 2>&1 >/dev/null; echo \"status=$?\" )");
        EXPECT_EQ (output, said + "status=" + std::to_string (status) + "\n") << arguments;
    }

    // The first instance is still there, undisturbed, and nothing was sent.
    EXPECT_FALSE (first.waitForExit (200ms).has_value());
    EXPECT_EQ (X::findWindows (first.pid(), builtInTitle).size(), 1u);
    EXPECT_EQ (fileSize (capture), 0u);
    EXPECT_EQ (fileSize (capture + ".second"), 0u);
}

TEST (Lifecycle, MissingFileIsReportedBeforeTheMainWindowAppears)
{
    const std::string path = "/no/such/folder/My Firmware.syx";
    RunningProgram program ({ "--file", path });

    const auto box = X::waitForWindow (program.pid(), "File " + path + " not found");
    ASSERT_FALSE (box.empty()) << "no not-found box";
    EXPECT_TRUE (X::findWindows (program.pid(), builtInTitle).empty()) << "main window shown before the box";
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/file-not-found.png");

    X::key (box, "Return");
    const auto window = X::waitForWindow (program.pid(), builtInTitle);
    ASSERT_FALSE (window.empty()) << "main window does not show the built-in image";

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}

TEST (Lifecycle, FileImageGivesItsNameAsTitle)
{
    const std::string dir = testing::TempDir() + "flashmere title";
    X::run ("mkdir -p '" + dir + "' && printf '\\360\\367' > '" + dir + "/Flanger.new.syx'");

    RunningProgram program ({ "--file", dir + "/Flanger.new.syx" });
    const auto window = X::waitForWindow (program.pid(), "Flanger.new version ");
    ASSERT_FALSE (window.empty());

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}
}
