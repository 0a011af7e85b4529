#include "e2e/RunningProgram.h"
#include "e2e/TestFiles.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace
{
// Presses keys one after the other in the focused window, the way a person would.
void press (const std::string& window, std::initializer_list<const char*> keys)
{
    for (auto* key : keys)
    {
        X::key (window, key);
        std::this_thread::sleep_for (200ms);
    }
}
}

TEST (Keyboard, AnUpdateRunsFromTheKeyboardAlone)
{
    const auto capture = (std::filesystem::path (testing::TempDir()) / "flashmere keyboard pedal.syx").string();
    RunningProgram program ({}, { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + capture } });
    const auto window = X::waitForWindow (program.pid(), builtInTitle);
    ASSERT_FALSE (window.empty());

    // The selector has the focus first: Down picks the pedal, Tab moves to the
    // update button and space presses it.
    press (window, { "Down", "Tab", "space" });
    ASSERT_TRUE (waitForSize (capture, builtInImage().size())) << "the update did not run";
    std::this_thread::sleep_for (300ms);
    EXPECT_EQ (readFile (capture), builtInImage());

    // The update button gave the focus away while it was disabled: Tab starts
    // again from the selector, and goes on past update to Help; Return presses it.
    press (window, { "Tab", "Tab", "Tab", "Return" });
    EXPECT_FALSE (X::waitForWindow (program.pid(), "Firmware Update Help", 5s).empty());
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/keyboard-help.png");

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}
