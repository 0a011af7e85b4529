#include "e2e/MainWindowControls.h"
#include "e2e/TestFiles.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;
using namespace MainWindowControls;

TEST (Keyboard, AnUpdateRunsFromTheKeyboardAlone)
{
    Workspace w;
    const auto capture = w.path ("pedal.syx");
    RunningProgram program ({}, { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + capture } });
    const auto window = waitForMainWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty());

    // The selector has the focus first: Down picks the pedal, Tab moves to the
    // update button (which then shows the focus) and space presses it.
    ASSERT_TRUE (chooseFirstDevice (window)) << "Down did not choose the pedal";
    ASSERT_TRUE (press (window, "Tab", changed (window, updateButtonArea), "the selector")) << "Tab did not reach update";
    ASSERT_TRUE (press (window, "space", [&] { return fileSize (capture) > 0; }, "the update button")) << "the update did not start";
    ASSERT_TRUE (waitForSize (capture, builtInImage().size())) << "the update did not run";
    ASSERT_TRUE (waitUntil ([&] { return updateButtonIsReady (window); }, promptly (10s))) << "the transfer did not end";
    EXPECT_EQ (readFile (capture), builtInImage());

    // The update button gave the focus away while it was disabled: Tab starts
    // again from the selector, and goes on past update to Help; Return presses it.
    ASSERT_TRUE (press (window, "Tab", changed (window, controlsArea), "the window")) << "Tab did not reach the selector";
    ASSERT_TRUE (press (window, "Tab", changed (window, updateButtonArea), "the selector")) << "Tab did not reach update";
    ASSERT_TRUE (press (window, "Tab", changed (window, helpButtonArea), "the update button")) << "Tab did not reach Help";
    ASSERT_TRUE (press (window, "Return", [&] { return ! X::findWindows (program.pid(), "Firmware Update Help").empty(); },
                        "the Help button")) << "no help window";
    EXPECT_FALSE (waitForPaintedWindow (program, "Firmware Update Help").empty());
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/keyboard-help.png");

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}
