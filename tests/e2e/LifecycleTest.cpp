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

TEST (Lifecycle, SecondStartEndsAtOnceWithoutAWindow)
{
    RunningProgram first ({});
    ASSERT_FALSE (X::waitForWindow (first.pid(), builtInTitle).empty());

    RunningProgram second ({ "--autoupdate" });
    EXPECT_EQ (second.waitForExit (10s), std::optional<int> (0));
    EXPECT_TRUE (X::windowNames (second.pid()).empty());

    // The first instance is still there, undisturbed.
    EXPECT_FALSE (first.waitForExit (200ms).has_value());
    EXPECT_EQ (X::findWindows (first.pid(), builtInTitle).size(), 1u);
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
