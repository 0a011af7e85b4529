#include "app/MainWindow.h"
#include "lookandfeel/Palette.h"
#include "app/ContentComp.h"
#include "app/Sizes.h"
#include "app/TestSlowdown.h"
#include "lookandfeel/WindowColours.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <utility>

MainWindow::MainWindow (PanelSetup panelSetup)
    : DocumentWindow ({}, Palette::windowBackground, DocumentWindow::allButtons, true)
{
    setTitleBarColour (*this, Palette::titleBar);

    // Building the panel may start an automatic update; any box it raises
    // comes up before this window is seen.
    contentComp = new ContentComp (this, std::move (panelSetup));

    setResizable (true, false);
    // The window hands keyboard focus on to its first control (the device
    // selector), so the keyboard alone can work it: a focused window itself
    // would keep Tab from reaching any control.
    setWantsKeyboardFocus (false);
    setContentOwned (contentComp, false);
    setName (composeImageTitle (*contentComp->getFirmware()));

    // Shown at its final size and place, never as a small window in a corner first.
    centreWithSize (Sizes::mainWindowWidth, Sizes::mainWindowHeight);
    setVisible (true);
}

MainWindow::~MainWindow() = default;

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    // With no control focused (as after the focused update button is disabled
    // for a transfer), Tab starts again from the first control.
    if (key.getKeyCode() == juce::KeyPress::tabKey && getCurrentlyFocusedComponent() == nullptr)
    {
        grabKeyboardFocus();
        return true;
    }

    return false;
}

void MainWindow::closeButtonPressed()
{
    if (contentComp != nullptr)
        contentComp->stopTransfer();

    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}

void MainWindow::paint (juce::Graphics& g)
{
    // The end-to-end tests' slow start (never set for users).
    static bool held = false;
    if (const auto& slow = TestSlowdown::fromEnvironment(); slow.firstPaintMs > 0 && ! std::exchange (held, true))
        juce::Thread::sleep (slow.firstPaintMs);

    DocumentWindow::paint (g);
}

void MainWindow::paintOverChildren (juce::Graphics& g)
{
    DocumentWindow::paintOverChildren (g);

    // For start-up timing (scripts/benchmark): with FLASHMERE_REPORT_FIRST_PAINT
    // set, the end of the first paint (the panel included) prints
    // "first-paint <steady-clock nanoseconds>".
    static bool painted = false, stalled = false;
    if (! std::exchange (painted, true) && std::getenv ("FLASHMERE_REPORT_FIRST_PAINT") != nullptr)
    {
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        std::printf ("first-paint %lld\n", static_cast<long long> (std::chrono::duration_cast<std::chrono::nanoseconds> (now).count()));
        std::fflush (stdout);
    }

    if (const auto& slow = TestSlowdown::fromEnvironment(); slow.stallMs > 0 && ! std::exchange (stalled, true))
        juce::Timer::callAfterDelay (slow.stallAfterMs, [ms = slow.stallMs] { juce::Thread::sleep (ms); });
}
