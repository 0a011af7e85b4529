#include "app/MainWindow.h"
#include "lookandfeel/Palette.h"
#include "app/ContentComp.h"
#include "app/Sizes.h"
#include "lookandfeel/WindowColours.h"
#include <utility>

MainWindow::MainWindow (PanelSetup panelSetup)
    : DocumentWindow ({}, Palette::windowBackground, DocumentWindow::allButtons, true)
{
    setTitleBarColour (*this, Palette::titleBar);

    // Building the panel may start an automatic update; any box it raises
    // comes up before this window is seen.
    contentComp = new ContentComp (this, std::move (panelSetup));
    contentComp->imageChanged = [this] { showImageTitle(); };

    setResizable (true, false);
    // The window hands keyboard focus on to its first control (the device
    // selector), so the keyboard alone can work it: a focused window itself
    // would keep Tab from reaching any control.
    setWantsKeyboardFocus (false);
    setContentOwned (contentComp, false);
    showImageTitle();

    // Shown at its final size and place, never as a small window in a corner first.
    centreWithSize (Sizes::mainWindowWidth, Sizes::mainWindowHeight);
    setVisible (true);
}

MainWindow::~MainWindow() = default;

void MainWindow::showImageTitle()
{
    setName (composeImageTitle (*contentComp->getFirmware()));
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    // With no control focused (as after the focused update button is disabled
    // for a transfer), Tab starts again from the first control.
    if (key.getKeyCode() == juce::KeyPress::tabKey && getCurrentlyFocusedComponent() == nullptr)
    {
        grabKeyboardFocus();
        return true;
    }

    // Keys no control took (Ctrl+O with nothing focused) are the panel's.
    return contentComp != nullptr && contentComp->keyPressed (key);
}

void MainWindow::closeButtonPressed()
{
    if (contentComp != nullptr)
        contentComp->stopTransfer();

    if (auto* app = juce::JUCEApplication::getInstance())
        app->systemRequestedQuit();
}
