#include "e2e/EndToEnd.h"
#include "e2e/MainWindowControls.h"
#include "e2e/TestFiles.h"
#include <gtest/gtest.h>

// Opening a firmware file from the window: Ctrl+O and the file chooser.

using namespace std::chrono_literals;

namespace
{
const std::string chooserTitle = "Open a firmware file";

// Three messages, none like the built-in image's.
const Bytes fileImage { 0xf0, 0x7d, 0x01, 0x02, 0xf7, 0xf0, 0x7d, 0x03, 0xf7, 0xf0, 0x7d, 0x04, 0x05, 0x06, 0xf7 };
}

TEST (OpenFile, CtrlOChoosesAFileThatTheNextUpdateSends)
{
    // The chooser starts in the home folder, which holds the one file.
    Workspace w;
    std::filesystem::create_directories (w.path ("home"));
    writeFile (w.path ("home/Flanger.syx"), fileImage);
    RunningProgram program ({}, { { "HOME", w.path ("home") },
                                  { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + w.path ("pedal.syx") } });
    auto window = waitForMainWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (MainWindowControls::chooseFirstDevice (window));

    ASSERT_TRUE (press (window, "ctrl+o", [&] { return ! X::findWindows (program.pid(), chooserTitle).empty(); }, "Ctrl+O"));
    const auto chooser = waitForPaintedWindow (program, chooserTitle);
    ASSERT_FALSE (chooser.empty()) << "the chooser did not paint";
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/open-file-chooser.png");

    // A click on the file's row (the first, under the folder's box) selects
    // it and names it in the file box; Return is the chooser's Open.
    const auto g = X::geometry (chooser);
    const WindowGeometry fileBox { 60, g.height - 80, g.width - 80, 30 };
    ASSERT_TRUE (click (chooser, 80, 87, changed (chooser, fileBox), "the file in the chooser"));
    ASSERT_TRUE (press (chooser, "Return", [&] { return ! X::findWindows (program.pid(), "Flanger version ").empty(); },
                        "Return in the chooser"));

    window = waitForMainWindow (program, "Flanger version ");
    ASSERT_FALSE (window.empty());
    EXPECT_FALSE (program.waitForExit (300ms).has_value());
    EXPECT_EQ (fileSize (w.path ("pedal.syx")), 0u) << "opening the file sent something";

    ASSERT_TRUE (MainWindowControls::startUpdate (window, [&] { return fileSize (w.path ("pedal.syx")) > 0; }));
    ASSERT_TRUE (waitForSize (w.path ("pedal.syx"), fileImage.size()));
    EXPECT_EQ (readFile (w.path ("pedal.syx")), fileImage);
    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}

TEST (OpenFile, CtrlOInAnAutomaticRunOpensNothingAndACaptionSaysWhy)
{
    // The run was told what to send, and waits for its output to be plugged in.
    Workspace w;
    RunningProgram program ({ "--autoupdate", "--output", "Not yet here", "--wait", "600" },
                            { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + w.path ("pedal.syx") } });
    const auto window = waitForMainWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty());

    // The caption's bubble comes over the info text.
    const WindowGeometry infoArea { MainWindowControls::contentX, MainWindowControls::contentY + 60, 600, 40 };
    // Refused again if a first went unseen: safe to resend.
    ASSERT_TRUE (press (window, "ctrl+o", changed (window, infoArea), "Ctrl+O", Retry::safe));
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/open-refused-caption.png");
    EXPECT_TRUE (X::findWindows (program.pid(), chooserTitle).empty());
    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (1));
}
