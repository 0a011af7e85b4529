#include "e2e/RunningProgram.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace std::chrono_literals;

namespace
{
std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

bool waitForSize (const std::string& path, std::uintmax_t size)
{
    for (int i = 0; i < 1500; ++i)
    {
        std::error_code error;
        if (std::filesystem::file_size (path, error) >= size)
            return true;
        std::this_thread::sleep_for (20ms);
    }
    return false;
}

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
    const auto image = readFile (FLASHMERE_SOURCE_DIR "/firmware/data/OstrelFlanger-1.1.00.syx");
    RunningProgram program ({}, { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + capture } });
    const auto window = X::waitForWindow (program.pid(), "Tindral Flanger version 1.1.00 - R1861");
    ASSERT_FALSE (window.empty());

    // The selector has the focus first: Down picks the pedal, Tab moves to the
    // update button and space presses it.
    press (window, { "Down", "Tab", "space" });
    ASSERT_TRUE (waitForSize (capture, image.size())) << "the update did not run";
    std::this_thread::sleep_for (300ms);
    EXPECT_EQ (readFile (capture), image);

    // The update button gave the focus away while it was disabled: Tab starts
    // again from the selector, and goes on past update to Help; Return presses it.
    press (window, { "Tab", "Tab", "Tab", "Return" });
    EXPECT_FALSE (X::waitForWindow (program.pid(), "Firmware Update Help", 5s).empty());
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/keyboard-help.png");

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}
