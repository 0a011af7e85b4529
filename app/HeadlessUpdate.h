#pragma once

#include "app/CommandLine.h"
#include "app/ConsoleProgress.h"
#include "app/MessageBox.h"
#include "app/StopSignals.h"
#include "firmware/FirmwareImage.h"
#include "midi/MidiDeviceLayer.h"
#include "midi/MidiInterfaceClass.h"
#include "protocol/BasicSysexProtocolClass.h"
#include <functional>
#include <memory>
#include <ostream>

// "--autoupdate" where no display can be opened: the same image, device choice
// and transfer as in the window, with nothing put on the desktop and no
// display opened. What the
// window would show goes to `messages` (standard error): the boxes' texts, the
// status texts and the progress. Ctrl+C or SIGTERM stops the transfer after
// the message in flight.
//
// It decides the end from the protocol's outcome: `finished` is called once,
// on the message thread, with the exit status, 0 only for a completed update.
// It may be called from within the constructor, when nothing could be started.
class HeadlessUpdate : private juce::ChangeListener,
                       private juce::Timer
{
public:
    using Finished = std::function<void (int exitStatus)>;

    HeadlessUpdate (const CommandLineOptions& options, std::unique_ptr<MidiDeviceLayer> devices,
                    std::ostream& messages, bool messagesGoToTerminal, Finished finished);
    ~HeadlessUpdate() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void timerCallback() override;

    void showStatusIfNew (const juce::String& status);
    void endIfOver();
    void end (int exitStatus);

    ConsoleProgress console;
    MessageBox::ScopedHandler boxesToConsole;
    ScopedStopSignals stopSignals;
    Finished finished;
    bool ended = false;
    juce::String shownStatus;

    // The protocol goes first: it points at the interface and the image.
    std::unique_ptr<FirmwareImage> image;
    std::unique_ptr<MidiInterfaceClass> midiInterface;
    std::unique_ptr<BasicSysexProtocolClass> protocol;

    JUCE_DECLARE_NON_COPYABLE (HeadlessUpdate)
};

// Whether the program can put a window on a display.
bool canOpenDisplay();
