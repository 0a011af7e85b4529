/*
 * Runs the real program against virtual MIDI devices described in FLASHMERE_VIRTUAL_MIDI, where
 * each device writes what it receives to a capture file in the test's Workspace. Each test then
 * checks which capture holds the firmware image and what status the program ends with. Each
 * interaction with the window is confirmed by a predicate before the next step. Successful
 * --autoupdate runs end on their own with status 0. After a warning, a failure or an early close,
 * the program stays up until the test closes it, and then it must end with status 1.
 */
#include "e2e/MainWindowControls.h"
#include "e2e/TestFiles.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

using namespace std::chrono_literals;

TEST (Update, TheDeviceChosenFromTheSelectorReceivesTheImage)
{
    Workspace w;
    // Devices are separated by ';' and their options by ','. B's rate option paces its transfer,
    // and A and C must stay untouched.
    RunningProgram program ({}, { { "FLASHMERE_VIRTUAL_MIDI",
                                    "A,capture=" + w.path ("a.syx") + ";B,capture=" + w.path ("b.syx")
                                    + ",rate=200000;C,capture=" + w.path ("c.syx") } });
    const auto window = waitForMainWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty());

    // The list: "(Disconnected)" (chosen), a separator, then A, B, C. Two steps down is B.
    ASSERT_TRUE (MainWindowControls::openDeviceSelector (program, window)) << "no device list";
    const auto list = waitForPaintedWindow (program, "menu");
    ASSERT_FALSE (list.empty()) << "the device list did not paint";
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/device-list.png");
    // Each Down counts only once the list's picture has changed, so a keypress that has not taken
    // effect yet cannot be mistaken for one that has.
    for (int step = 1; step <= 2; ++step)
        ASSERT_TRUE (pressInList (list, "Down", changed (list, {}), "the device list")) << "step " << step;
    // Return counts as done only when the update button turns green, which is how the test tells
    // that B was opened.
    ASSERT_TRUE (pressInList (list, "Return", [&] { return MainWindowControls::updateButtonIsGreen (window); }, "the device list"))
        << "B was not opened";

    // The update counts as started once B's capture holds any byte; waitForSize then waits for the
    // whole image.
    ASSERT_TRUE (MainWindowControls::startUpdate (window, [&] { return fileSize (w.path ("b.syx")) > 0; }));
    ASSERT_TRUE (waitForSize (w.path ("b.syx"), builtInImage().size()));
    std::this_thread::sleep_for (300ms);
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/update-completed.png");

    EXPECT_EQ (readFile (w.path ("b.syx")), builtInImage());
    EXPECT_TRUE (readFile (w.path ("a.syx")).empty());
    EXPECT_TRUE (readFile (w.path ("c.syx")).empty());
    // Without --autoupdate, a completed update must leave the program running.
    EXPECT_FALSE (program.waitForExit (300ms).has_value()) << "quit without --autoupdate";

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}

TEST (Update, AutoUpdateSendsTheImageToTheNumberedDeviceAndQuitsWithStatusZero)
{
    // { command line, devices, the device that receives }
    struct Case { std::vector<std::string> arguments; int devices; int receiver; };
    // Output ids count from 1: with no --outputid the single device 0 receives, while "--outputid
    // 2" among three devices picks device 1.
    const Case cases[] = {
        { { "--autoupdate" }, 1, 0 },
        { { "--autoupdate", "--outputid", "2" }, 3, 1 },
    };

    for (const auto& c : cases)
    {
        Workspace w;
        std::string devices;
        for (int d = 0; d < c.devices; ++d)
            devices += "Pedal " + std::to_string (d) + ",capture=" + w.path (std::to_string (d) + ".syx") + ";";

        RunningProgram program (c.arguments, { { "FLASHMERE_VIRTUAL_MIDI", devices } });
        // An automatic run needs no window interaction and must end by itself with status 0.
        ASSERT_EQ (program.waitForExit (promptly (60s)), std::optional<int> (0));

        for (int d = 0; d < c.devices; ++d)
        {
            const auto capture = readFile (w.path (std::to_string (d) + ".syx"));
            if (d == c.receiver)
                EXPECT_EQ (capture, builtInImage()) << "device " << d;
            else
                EXPECT_TRUE (capture.empty()) << "device " << d;
        }
    }
}

TEST (Update, AutoUpdateSendsAFileImageAndShowsItsName)
{
    Workspace w;
    Bytes image;
    // Twenty messages, each an 8-byte header, 100 data bytes below 0x80 and a closing 0xf7, make
    // 109 bytes each and 2180 bytes in all.
    for (int m = 0; m < 20; ++m)
    {
        Bytes message { 0xf0, 0x00, 0x3f, 0x55, 0x00, 0x4b, 0x52, 0x00 };
        for (int i = 0; i < 100; ++i)
            message.push_back (static_cast<unsigned char> ((m * 7 + i) & 0x7f));
        message.push_back (0xf7);
        image.insert (image.end(), message.begin(), message.end());
    }
    writeFile (w.path ("Flanger.new.syx"), image);

    // Slow enough to see the window while it sends: about 5 s (more in the
    // checked builds), time for a loaded machine to show a ready window.
    const auto rate = std::to_string (image.size() * 1000 / static_cast<size_t> (promptly (5s).count()));
    RunningProgram program ({ "--autoupdate", "--file", w.path ("Flanger.new.syx") },
                            { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,rate=" + rate + ",capture=" + w.path ("pedal.syx") } });
    // The title comes from the file name without its extension; with no version or revision, it
    // ends in "version ".
    EXPECT_FALSE (waitForMainWindow (program, "Flanger.new version ").empty());
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/file-image.png");
    // Past its first second the caption says how long it has left.
    if (waitForSize (w.path ("pedal.syx"), image.size() * 2 / 5))
        X::screenshot (FLASHMERE_SCREENSHOT_DIR "/time-left.png");

    ASSERT_EQ (program.waitForExit (promptly (30s)), std::optional<int> (0));
    EXPECT_EQ (readFile (w.path ("pedal.syx")), image);
}

TEST (Update, AutoUpdateWithoutAnOpenDeviceWarnsFirstSendsNothingAndEndsWithStatusOne)
{
    // Either the only device is busy, or --outputid 3 asks for a device that does not exist when
    // only one is present.
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        { "Pedal,busy,capture=", { "--autoupdate" } },
        { "Pedal,capture=", { "--autoupdate", "--outputid", "3" } },
    };

    for (const auto& [device, arguments] : cases)
    {
        Workspace w;
        RunningProgram program (arguments, { { "FLASHMERE_VIRTUAL_MIDI", device + w.path ("pedal.syx") } });

        // The warning box has no title; it comes before the main window.
        const auto box = waitForPaintedWindow (program, "");
        ASSERT_FALSE (box.empty()) << device;
        // While the warning shows, the main window must not exist yet.
        EXPECT_TRUE (X::findWindows (program.pid(), builtInTitle).empty());
        X::screenshot (FLASHMERE_SCREENSHOT_DIR "/select-output-warning.png");
        ASSERT_TRUE (press (box, "Return", [&] { return ! X::findWindows (program.pid(), builtInTitle).empty(); }, "the warning"));

        const auto window = waitForMainWindow (program, builtInTitle);
        ASSERT_FALSE (window.empty());
        // After the warning the program waits; nothing is sent until it is closed, and closing
        // gives status 1.
        EXPECT_FALSE (program.waitForExit (500ms).has_value());
        EXPECT_TRUE (readFile (w.path ("pedal.syx")).empty());

        EXPECT_EQ (closeAndWait (program, window), std::optional<int> (1));
    }
}

TEST (Update, AutoUpdateTheUserCompletesByHandAfterTheWarningEndsWithStatusZero)
{
    // The output asked for is not there; the user then picks the pedal and
    // presses update: that completed update ends the automatic run.
    Workspace w;
    RunningProgram program ({ "--autoupdate", "--outputid", "3" },
                            { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + w.path ("pedal.syx") } });

    const auto window = MainWindowControls::mainWindowAfterTheWarning (program, builtInTitle);
    ASSERT_FALSE (window.empty());

    // Where the keyboard went after the box is the framework's choice.
    ASSERT_TRUE (MainWindowControls::chooseFirstDeviceWhereverTheFocusIs (program, window));
    // The update also counts as started if the program has already ended, since a completed update
    // ends the automatic run and the capture check may come too late to see it running.
    ASSERT_TRUE (MainWindowControls::startUpdate (window, [&] { return fileSize (w.path ("pedal.syx")) > 0
                                                                      || program.waitForExit (0ms).has_value(); }));
    ASSERT_EQ (program.waitForExit (promptly (30s)), std::optional<int> (0));
    EXPECT_EQ (readFile (w.path ("pedal.syx")), builtInImage());
}

TEST (Update, ImageThatIsNotValidSysexIsNotSent)
{
    Workspace w;
    // The bytes 0xf0 0x01 0xf7 form one message, but a byte follows the closing 0xf7, so the file
    // is not a clean sequence of messages.
    writeFile (w.path ("trailing.syx"), { 0xf0, 0x01, 0xf7, 0x00 });
    RunningProgram program ({ "--autoupdate", "--file", w.path ("trailing.syx") },
                            { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + w.path ("pedal.syx") } });

    const auto window = waitForMainWindow (program, "trailing version ");
    ASSERT_FALSE (window.empty());
    EXPECT_FALSE (program.waitForExit (1s).has_value());
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/invalid-image.png");
    EXPECT_TRUE (readFile (w.path ("pedal.syx")).empty());

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (1));
}

TEST (Update, DeviceThatUnplugsFailsTheUpdateAndTheProgramStays)
{
    Workspace w;
    RunningProgram program ({ "--autoupdate" },
                            { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,unplug-after=50,capture=" + w.path ("pedal.syx") } });

    const auto window = waitForMainWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty());
    // The device takes 50 messages, so the capture holds prefixSize (50) = 9 + 49 * 599 = 29360
    // bytes.
    ASSERT_TRUE (waitForSize (w.path ("pedal.syx"), prefixSize (50)));
    EXPECT_FALSE (program.waitForExit (1s).has_value()) << "quit after a failed update";
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/device-went-away.png");

    const auto capture = readFile (w.path ("pedal.syx"));
    // The capture must not grow past the unplug, and it must end on a message boundary.
    EXPECT_EQ (capture.size(), prefixSize (50));
    EXPECT_TRUE (isWholeMessagePrefix (capture));

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (1));
}

TEST (Update, ClosingDuringASlowTransferOrAPauseStopsAfterAWholeMessage)
{
    // 20000 bytes per second: a data message takes 30 ms on the wire; or
    // back to back with a 30-second pause after each message.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        { { "--autoupdate" }, "Pedal,rate=20000,capture=" },
        { { "--autoupdate", "--pause", "30000" }, "Pedal,capture=" },
    };
    for (const auto& [arguments, device] : cases)
    {
        Workspace w;
        SCOPED_TRACE (arguments.back());
        RunningProgram program (arguments, { { "FLASHMERE_VIRTUAL_MIDI", device + w.path ("pedal.syx") } });

        const auto window = waitForMainWindow (program, builtInTitle);
        ASSERT_FALSE (window.empty());
        // With the three-argument pause case, the test waits only for the 9-byte first message,
        // which is followed by the 30-second pause. At 20000 bytes per second, 30000 bytes arrive
        // about 1.5 s into the transfer.
        ASSERT_TRUE (waitForSize (w.path ("pedal.syx"), arguments.size() > 1 ? firstMessage : 30000));
        if (arguments.size() == 1)
            X::screenshot (FLASHMERE_SCREENSHOT_DIR "/mid-transfer.png");

        // The close must not sit out its 5-second wait for the transfer, nor
        // the pause; the exact latency is measured by the benchmark, this only
        // tells prompt from stuck.
        const auto closed = clickCloseButton (program, window);
        ASSERT_TRUE (closed);
        // Measures the time from closed.at until clickCloseButton returned.
        const auto took = std::chrono::steady_clock::now() - closed.at;
        std::printf ("closed %lld ms after the click\n",
                     static_cast<long long> (std::chrono::duration_cast<std::chrono::milliseconds> (took).count()));
        EXPECT_LT (took, promptly (3s));
        // By this point the program must already have ended, with status 1, since the update was
        // not completed.
        EXPECT_EQ (program.waitForExit (0ms), std::optional<int> (1));

        const auto capture = readFile (w.path ("pedal.syx"));
        // The capture must be shorter than the whole image yet still end on a message boundary.
        EXPECT_LT (capture.size(), builtInImage().size());
        EXPECT_TRUE (isWholeMessagePrefix (capture)) << capture.size() << " bytes";
    }
}
