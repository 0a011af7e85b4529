#pragma once

#include "app/PanelCaption.h"
#include "app/PanelProgressBar.h"
#include "app/PanelSetup.h"
#include "app/TimeLeft.h"
#include "app/TooltipsWhileHovered.h"
#include "firmware/FirmwareImage.h"
#include "help/OstrelHelpWindow.h"
#include "midi/MidiInterfaceClass.h"
#include "protocol/PedalUpdate.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>
#include <memory>

class MainWindow;

// The main window's content: a view of one pedal's update. It holds the
// image, the device selector and the update that sends the one through the
// other, lays out the controls and ties them together. It has no timer and
// never polls: it reacts to clicks, to device changes and to the update's reports.
//
// A firmware file dropped on the window or chosen with Ctrl+O becomes the
// image of the next update, when the file and the moment allow (see
// openFromWindow); the window's title and the info text follow it.
class ContentComp final : public juce::Component,
                          public juce::FileDragAndDropTarget,
                          private juce::Button::Listener,
                          private juce::ChangeListener,
                          private PedalUpdate::Listener,
                          private juce::Timer
{
public:
    // With "--autoupdate" in `setup`, the output the options name is opened
    // (once it is listed, with "--wait") and, unless the file given gave no
    // bytes, the update starts as if update was pressed.
    ContentComp (MainWindow* owner, PanelSetup setup);
    ~ContentComp() override;

    FirmwareImage* getFirmware() const noexcept { return firmwareImage.get(); }

    // The file the image came from; none for the built-in one.
    const juce::File& getImageFile() const noexcept { return imageFile; }

    // Files the user opened: the one file becomes the image, or the panel says
    // why not. Never starts an update.
    void openFiles (const juce::StringArray& paths);

    // Ctrl+O: the file chooser, native where the desktop has one.
    void chooseFileToOpen();

    // Told on the message thread after an opened file became the image.
    std::function<void()> imageChanged;

    bool isInterestedInFileDrag (const juce::StringArray&) override { return true; }
    void filesDropped (const juce::StringArray& paths, int x, int y) override;

    // Asks a running transfer to stop and waits for it, at most 5 seconds.
    void stopTransfer();

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    // For the main window's close handler and for tests.
    PedalUpdate* getUpdate() const noexcept                    { return update.get(); }
    BasicSysexProtocolClass* getProtocol() const noexcept       { return &update->getProtocol(); }
    MidiInterfaceClass* getMidiInterface() const noexcept      { return midiInterface.get(); }
    juce::TextButton* getUpdateButton() const noexcept         { return updateButton.get(); }
    juce::TextButton* getHelpButton() const noexcept           { return helpButton.get(); }
    PanelProgressBar* getProgressBar() const noexcept          { return progressBar.get(); }
    juce::Label* getProgressLabel() const noexcept             { return progressLabel.get(); }
    juce::Label* getInfoLabel() const noexcept                 { return infoLabel.get(); }
    OstrelHelpWindowClass* getHelpWindow() const noexcept      { return helpWindow.get(); }   // null until Help is first pressed
    double getProgressValue() const noexcept                   { return progressValue; }
    juce::String getCaptionText() const                        { return caption.getText(); }

private:
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void updateReported (const PedalUpdate::Report& report) override;

    void setUpAccessibility();

    // "--autoupdate": chooses the output its options name and starts, or
    // looks again every lookAgainMs while "--wait" allows.
    void startAutomaticUpdate();
    void timerCallback() override { startAutomaticUpdate(); }
    static constexpr int lookAgainMs = 200;

    // The one rule for the controls: while an update runs, neither the device
    // nor the button can be used; otherwise the button is enabled, and green,
    // whenever a device is open.
    void applyControlsRule();
    // The info text and its tooltip for the image: computes its checksum once.
    void showImage();
    static constexpr int shownSha256Digits = 16;
    void showCaption (const juce::String& text);

    // Destroyed from the bottom up: the update first, so its worker has ended
    // before anything it uses goes; then the controls, the device interface,
    // the image and the help window.
    TooltipsWhileHovered tooltips;
    std::function<void (PedalUpdate::State)> updateEnded;
    [[maybe_unused]] MainWindow* const ownerWindow;
    std::unique_ptr<OstrelHelpWindowClass> helpWindow;
    std::unique_ptr<FirmwareImage> firmwareImage;
    juce::File imageFile;
    std::unique_ptr<juce::FileChooser> fileChooser;   // while the chooser is open
    std::unique_ptr<MidiInterfaceClass> midiInterface;
    std::unique_ptr<juce::Label> infoLabel, step1Label, step2Label;
    std::unique_ptr<juce::TextButton> updateButton;
    double progressValue = 0.0;   // what the progress bar shows; written on the message thread
    std::unique_ptr<TimeLeft> timeLeft;   // of the transfer that runs
    CommandLineOptions automaticOptions;     // "--autoupdate"'s, read once
    bool automaticRun = false;
    bool startAtOnce = false;
    double waitUntilMs = 0.0;                // of getMillisecondCounterHiRes
    std::unique_ptr<PanelProgressBar> progressBar;
    std::unique_ptr<juce::Label> progressLabel;
    std::unique_ptr<juce::TextButton> helpButton;
    PanelCaption caption;
    std::unique_ptr<PedalUpdate> update;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComp)
};
