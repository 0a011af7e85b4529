#pragma once

#include "app/CommandLine.h"
#include "app/ConsoleProgress.h"
#include "app/MessageBox.h"
#include "app/StopSignals.h"
#include "app/TimeLeft.h"
#include "firmware/FirmwareImage.h"
#include "midi/MidiDeviceLayer.h"
#include "protocol/PedalUpdate.h"
#include <functional>
#include <memory>
#include <ostream>

// "--autoupdate" where no display can be opened: the console's view of the
// same update as in the window (same image, same choice of output, which it
// waits for with "--wait"), with no
// component made and no display opened. What the window would show goes to
// `messages` (standard error): the boxes' texts, the status texts and the
// progress. Ctrl+C or SIGTERM stops the transfer after the message in flight.
//
// `finished` is called once, on the message thread, with the exit status that
// AutomaticRun gives the update's end. It may be called from within the
// constructor, when nothing could be started.
class HeadlessUpdate final : private PedalUpdate::Listener,
                             private juce::Timer
{
public:
    using Finished = std::function<void (int exitStatus)>;

    HeadlessUpdate (const CommandLineOptions& options, std::unique_ptr<MidiDeviceLayer> devices,
                    std::ostream& messages, bool messagesGoToTerminal, Finished finished);
    ~HeadlessUpdate() override;

private:
    void updateReported (const PedalUpdate::Report& report) override;
    void timerCallback() override;

    // Starts the update once the output the options name is listed; with
    // "--wait" it is looked for again until the wait runs out.
    void startWhenTheOutputIsThere();
    void showStatusIfNew (const juce::String& status);
    void end (int exitStatus);

    ConsoleProgress console;
    std::unique_ptr<TimeLeft> timeLeft;
    MessageBox::ScopedHandler boxesToConsole;
    ScopedStopSignals stopSignals;
    Finished finished;
    bool ended = false;
    juce::String shownStatus;
    const CommandLineOptions options;
    double waitUntil = 0.0, nextLookMs = 0.0;   // milliseconds of getMillisecondCounterHiRes
    bool toldWaiting = false;
    static constexpr double lookAgainMs = 200.0;

    // Destroyed from the bottom up: the update before the image and the
    // devices it sends through.
    std::unique_ptr<MidiDeviceLayer> devices;
    std::unique_ptr<FirmwareImage> image;
    std::unique_ptr<PedalUpdate> update;

    JUCE_DECLARE_NON_COPYABLE (HeadlessUpdate)
};

// Whether the program can put a window on a display.
bool canOpenDisplay();
