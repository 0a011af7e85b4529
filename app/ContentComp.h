#pragma once

#include "app/PanelProgressBar.h"
#include "firmware/FirmwareImage.h"
#include "help/OstrelHelpWindow.h"
#include "lookandfeel/TemplateLookAndFeel.h"
#include "midi/MidiDeviceLayer.h"
#include "midi/MidiInterfaceClass.h"
#include "protocol/BasicSysexProtocolClass.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MainWindow;

// The main window's content and the centre of the program: it applies the
// command line, holds the image, the device interface and the protocol, lays
// out the controls and ties them together. It has no timer and never polls:
// it reacts to clicks and to change messages.
class ContentComp : public juce::Component,
                    private juce::Button::Listener,
                    private juce::ChangeListener
{
public:
    ContentComp (MainWindow* owner, const juce::String& commandLine,
                 std::unique_ptr<MidiDeviceLayer> devices = createMidiDevicesForThisRun());
    ~ContentComp() override;

    FirmwareImage* getFirmware() const noexcept { return firmwareImage.get(); }

    // Replaces the current image (and the protocol with it) by one read from a
    // SysEx file; false, with everything kept, when the file gives no bytes.
    bool loadFirmwareFile (const juce::String& path);

    // Asks a running transfer to stop and waits for it, at most 5 seconds.
    void stopTransfer();

    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;

    // For the main window's close handler and for tests.
    BasicSysexProtocolClass* getProtocol() const noexcept       { return protocol.get(); }
    MidiInterfaceClass* getMidiInterface() const noexcept      { return midiInterface.get(); }
    juce::TextButton* getUpdateButton() const noexcept         { return updateButton.get(); }
    juce::TextButton* getHelpButton() const noexcept           { return helpButton.get(); }
    PanelProgressBar* getProgressBar() const noexcept          { return progressBar.get(); }
    juce::Label* getProgressLabel() const noexcept             { return progressLabel.get(); }
    juce::Label* getInfoLabel() const noexcept                 { return infoLabel.get(); }
    OstrelHelpWindowClass* getHelpWindow() const noexcept      { return helpWindow.get(); }   // null until Help is first pressed
    double getProgressValue() const noexcept                   { return progressValue; }

private:
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void setUpAccessibility();
    void applyUpdateButtonRule();
    bool transferRunning() const;
    void quitIfAutomaticUpdate();
    juce::String describeImage (bool loadedFromFile) const;

    // Destroyed from the bottom up: the protocol first, so its worker has ended
    // before anything it uses goes; then the controls, the device interface,
    // the image, the help window, and last the look and feel.
    TemplateLookAndFeel lookAndFeel;
    juce::TooltipWindow tooltipWindow;
    [[maybe_unused]] MainWindow* const ownerWindow;
    std::unique_ptr<OstrelHelpWindowClass> helpWindow;
    std::unique_ptr<FirmwareImage> firmwareImage;
    std::unique_ptr<MidiInterfaceClass> midiInterface;
    std::unique_ptr<juce::Label> infoLabel, step1Label, step2Label;
    std::unique_ptr<juce::TextButton> updateButton;
    double progressValue = 0.0;   // what the progress bar shows; written on the message thread
    bool quitRequested = false;   // an automatic update has completed and asked the application to quit
    std::unique_ptr<PanelProgressBar> progressBar;
    std::unique_ptr<juce::Label> progressLabel;
    std::unique_ptr<juce::TextButton> helpButton;
    std::unique_ptr<BasicSysexProtocolClass> protocol;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComp)
};
