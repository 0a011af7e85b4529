#pragma once

#include "app/PanelSetup.h"
#include <juce_gui_basics/juce_gui_basics.h>

class ContentComp;

// The program's one main window: the updater panel as content, the image's
// name and version as title, and an orderly stop on close.
class MainWindow final : public juce::DocumentWindow
{
public:
    explicit MainWindow (PanelSetup panelSetup);
    ~MainWindow() override;

    void closeButtonPressed() override;
    bool keyPressed (const juce::KeyPress& key) override;

    // The title names the image the next update sends.
    void showImageTitle();

    ContentComp* getContentComp() const noexcept { return contentComp; }

private:
    ContentComp* contentComp = nullptr;   // owned by the window as its content

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
};
