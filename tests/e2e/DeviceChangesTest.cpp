// Devices that go away, come back elsewhere or stop taking data, seen from
// outside: the device chosen gets the image or nothing, and a stalled device
// neither hangs the program nor keeps it from closing.
#include "e2e/MainWindowControls.h"
#include "e2e/TestFiles.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <iostream>
#include <thread>

using namespace std::chrono_literals;

namespace
{

// An automatic update to a pedal that takes 20 messages and then nothing more.
struct StalledPedal
{
    // Before the program starts, so before the pedal can stall.
    const std::chrono::steady_clock::time_point startedAt = std::chrono::steady_clock::now();
    Workspace w;
    RunningProgram program { { "--autoupdate" }, { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,stall-after=20,capture=" + w.path ("pedal.syx") } } };
    const std::string window = waitForMainWindow (program, builtInTitle);

    // The window is there and the pedal has taken its 20 messages.
    bool isStalled() const { return ! window.empty() && waitForSize (w.path ("pedal.syx"), prefixSize (20)); }

    // Closing ends the program at once, with status 1 and the 20 messages sent.
    void expectPromptCloseWithStatusOne()
    {
        const auto closed = clickCloseButton (program, window);
        EXPECT_TRUE (closed) << "did not end";
        EXPECT_LT (std::chrono::steady_clock::now() - closed.at, promptly (1s));
        EXPECT_EQ (program.waitForExit (promptly (10s)), std::optional<int> (1));
        EXPECT_EQ (fileSize (w.path ("pedal.syx")), prefixSize (20));
    }
};

// Red on screen, not merely "not green": a window not yet painted is neither.
bool waitForRed (const std::string& window, std::chrono::milliseconds timeout)
{
    return waitUntil ([&]
    {
        const auto c = X::pixel (window, MainWindowControls::updateButtonX, MainWindowControls::updateButtonY);
        return c.red > c.green + 20;
    }, timeout);
}
}

TEST (DeviceChanges, AnEntryWhoseDeviceWentAwayOpensNothingNotTheDeviceNowAtItsPlace)
{
    Workspace w;
    RunningProgram program ({ "--autoupdate" },
                            { { "FLASHMERE_VIRTUAL_MIDI", "A,unannounced,unplug-after=1,capture=" + w.path ("a.syx") + ";B,capture=" + w.path ("b.syx") } });
    const auto window = waitForMainWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty());

    // A takes one message and goes; its port is closed and the button turns red.
    ASSERT_TRUE (waitForSize (w.path ("a.syx"), prefixSize (1)));
    ASSERT_TRUE (waitForRed (window, promptly (5s))) << "the dead device still counts as open";

    // The list in the selector was read before A went, and A's going was not
    // announced (as where the system gives no notice): (Disconnected), A, B.
    // With the selector focused, Down chooses the entry for A, which now
    // stands where B is in the system's list: the button must stay red. One
    // more Down chooses B, and green shows that B was opened. Where the focus
    // went when the controls were disabled is the framework's choice, so Tab
    // until a Down changes what the selector shows.
    const WindowGeometry selectorText { MainWindowControls::contentX + 12, MainWindowControls::selectorY - 8, 300, 16 };
    const bool choseA = MainWindowControls::downOnTheSelectorWhereverTheFocusIs (program, window,
                                                                              [&] { return changed (window, selectorText); });
    ASSERT_TRUE (choseA) << "the keys did not reach the selector";
    // The window has answered a round trip after the choice: its outcome is on the screen.
    ASSERT_TRUE (waitUntilListening (window));
    ASSERT_TRUE (waitUntilListening (window));
    ASSERT_FALSE (MainWindowControls::updateButtonIsGreen (window)) << "choosing A opened another device";
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/entry-of-a-device-that-went-away.png");

    const bool choseB = bool (press (window, "Down", [&] { return MainWindowControls::updateButtonIsGreen (window); }, "Down to B"));
    ASSERT_TRUE (choseB) << "the keys did not reach the selector";
    EXPECT_EQ (fileSize (w.path ("b.syx")), 0u) << "the image went to B";
    EXPECT_EQ (fileSize (w.path ("a.syx")), prefixSize (1));

    // B chosen by the user gets the whole image; with --autoupdate that ends the program with 0.
    ASSERT_TRUE (MainWindowControls::startUpdate (window, [&] { return fileSize (w.path ("b.syx")) > 0; }));
    EXPECT_EQ (program.waitForExit (promptly (30s)), std::optional<int> (0));
    EXPECT_EQ (readFile (w.path ("b.syx")), builtInImage());
}

TEST (DeviceChanges, DeviceBackAtAnotherPlaceIsUpdatedWholeOnceChosenAgain)
{
    Workspace w;
    RunningProgram program ({ "--autoupdate" },
                            { { "FLASHMERE_VIRTUAL_MIDI", "A,unplug-after=5,replug-after=1,capture=" + w.path ("a.syx")
                                                          + ";B,capture=" + w.path ("b.syx") } });
    const auto window = waitForMainWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (waitForSize (w.path ("a.syx"), prefixSize (5)));
    ASSERT_TRUE (waitForRed (window, promptly (5s)));

    // A second later A is back, after B. Opening the list reads it again:
    // (Disconnected), B, A; two steps down is A.
    std::this_thread::sleep_for (1500ms);
    ASSERT_TRUE (MainWindowControls::openDeviceSelector (program, window)) << "no device list";
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/device-back-at-the-end.png");
    const auto list = waitForPaintedWindow (program, "menu");
    ASSERT_FALSE (list.empty()) << "the device list did not paint";
    for (int step = 1; step <= 2; ++step)
        ASSERT_TRUE (pressInList (list, "Down", changed (list, {}), "the device list")) << "step " << step;
    ASSERT_TRUE (pressInList (list, "Return", [&] { return MainWindowControls::updateButtonIsGreen (window); }, "Return in the list"))
        << "A was not opened again";

    ASSERT_TRUE (MainWindowControls::startUpdate (window, [&] { return fileSize (w.path ("a.syx")) > prefixSize (5); }));
    EXPECT_EQ (program.waitForExit (promptly (30s)), std::optional<int> (0)) << "the retry did not complete";

    // The five messages of the first try, then the whole image.
    auto expected = Bytes (builtInImage().begin(), builtInImage().begin() + static_cast<std::ptrdiff_t> (prefixSize (5)));
    expected.insert (expected.end(), builtInImage().begin(), builtInImage().end());
    EXPECT_TRUE (readFile (w.path ("a.syx")) == expected) << fileSize (w.path ("a.syx")) << " bytes";
    EXPECT_EQ (fileSize (w.path ("b.syx")), 0u);
}

TEST (DeviceChanges, APedalPluggedInAfterTheStartIsListedChosenAndUpdated)
{
    // Started first, as users do: nothing to choose; the pedal comes two
    // seconds later and is chosen without a click, another device beside it.
    Workspace w;
    RunningProgram program ({}, { { "FLASHMERE_VIRTUAL_MIDI", "Synth,capture=" + w.path ("synth.syx")
                                    + ";Tindral Flanger,plug-after=2,capture=" + w.path ("pedal.syx") } });
    const auto window = waitForPaintedWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty());
    EXPECT_TRUE (waitForRed (window, promptly (5s)));

    const auto greenAt = std::chrono::steady_clock::now();
    ASSERT_TRUE (waitUntil ([&] { return MainWindowControls::updateButtonIsReady (window); }, promptly (10s)))
        << "the pedal plugged in was not chosen";
    std::cout << "green " << std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - greenAt).count()
              << " ms after the window painted (the pedal came 2 s after the start)" << std::endl;
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/pedal-plugged-in-after-the-start.png");

    ASSERT_TRUE (MainWindowControls::startUpdate (window, [&] { return fileSize (w.path ("pedal.syx")) > 0; }));
    ASSERT_TRUE (waitForSize (w.path ("pedal.syx"), builtInImage().size()));
    EXPECT_TRUE (waitUntil ([&] { return MainWindowControls::updateButtonIsReady (window); }, promptly (10s)));
    EXPECT_TRUE (readFile (w.path ("pedal.syx")) == builtInImage());
    EXPECT_EQ (fileSize (w.path ("synth.syx")), 0u);
    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}

TEST (DeviceChanges, APedalPluggedInIsNotChosenOverTheUsersChoiceNorBesideAnother)
{
    // { devices, whether the user chooses the first one first }: in neither
    // case may the pedals coming a second after the start change the choice.
    const std::pair<std::string, bool> cases[] = {
        { "Tindral Flanger A,plug-after=1;Tindral Flanger B,plug-after=1", false },
        { "Synth;Tindral Flanger,plug-after=1", true },
    };

    for (const auto& [devices, userChooses] : cases)
    {
        SCOPED_TRACE (devices);
        RunningProgram program ({}, { { "FLASHMERE_VIRTUAL_MIDI", devices } });
        const auto window = waitForPaintedWindow (program, builtInTitle);
        ASSERT_FALSE (window.empty());
        if (userChooses)
            ASSERT_TRUE (MainWindowControls::chooseFirstDevice (window));

        // The selector's text stands still (the user's device, or
        // "(Disconnected)") well past the pedals' coming, and so does the button.
        const WindowGeometry selectorText { MainWindowControls::contentX + 12, MainWindowControls::selectorY - 8, 300, 16 };
        const auto choiceChanged = changed (window, selectorText);
        const bool wasGreen = MainWindowControls::updateButtonIsGreen (window);
        EXPECT_FALSE (waitUntil (choiceChanged, promptly (4s))) << "the choice changed by itself";
        EXPECT_EQ (MainWindowControls::updateButtonIsGreen (window), wasGreen);
        EXPECT_EQ (wasGreen, userChooses);
        EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
    }
}

TEST (DeviceChanges, AChosenPedalUnpluggedWhileIdleShowsDisconnectedAndRedAtOnce)
{
    // Chosen by the user, then unplugged four seconds after the start with no
    // update on its way: no press is needed to learn of it.
    Workspace w;
    RunningProgram program ({}, { { "FLASHMERE_VIRTUAL_MIDI", "Tindral Flanger,unplug-at=4,capture=" + w.path ("pedal.syx") } });
    const auto window = waitForPaintedWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (MainWindowControls::chooseFirstDevice (window)) << "the pedal could not be chosen";

    ASSERT_TRUE (waitForRed (window, promptly (10s))) << "the unplugged pedal still counts as open";
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/pedal-unplugged-while-idle.png");
    EXPECT_EQ (fileSize (w.path ("pedal.syx")), 0u);
    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}

TEST (DeviceChanges, StalledDeviceFailsTheUpdateAfterTenSecondsAndTheProgramStays)
{
    StalledPedal pedal;
    ASSERT_TRUE (pedal.isStalled());
    const auto& window = pedal.window;
    auto& program = pedal.program;

    // Green (the device is open) until the send gives up; then the port is closed.
    ASSERT_TRUE (waitUntil ([&] { return MainWindowControls::updateButtonIsGreen (window); }, promptly (5s)));
    ASSERT_TRUE (waitForRed (window, promptly (12s))) << "the update did not fail";
    // Not before the ten seconds: the program's start came before the stall.
    EXPECT_GE (std::chrono::steady_clock::now() - pedal.startedAt, 9s);
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/device-stalled.png");
    EXPECT_FALSE (program.waitForExit (700ms).has_value()) << "quit after a failed update";

    pedal.expectPromptCloseWithStatusOne();
}

TEST (DeviceChanges, ClosingWhileTheDeviceStallsEndsAtOnce)
{
    StalledPedal pedal;
    ASSERT_TRUE (pedal.isStalled());
    std::this_thread::sleep_for (promptly (300ms));   // the 21st send is waiting on the device now

    pedal.expectPromptCloseWithStatusOne();
}
