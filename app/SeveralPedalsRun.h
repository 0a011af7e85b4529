#pragma once

#include "app/CommandLine.h"
#include "app/MessageBox.h"
#include "app/PedalLines.h"
#include "app/StopSignals.h"
#include "firmware/FirmwareImage.h"
#include "midi/MidiDeviceLayer.h"
#include "protocol/PedalUpdate.h"
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// "--autoupdate" for several pedals at once, without a window: one update per
// pedal, each on its own worker and port, all sending the same image. A pedal
// that fails (goes away, stalls, is busy) changes nothing for the others.
// Ports of one USB device share its endpoint, so their transfers run one
// after another; pedals on different devices run at the same time.
//
// Progress and statuses go to `messages` (standard error), one line per pedal
// on a terminal; at the end one line per pedal with its outcome, then how many
// were updated. Ctrl+C or SIGTERM stops every transfer after its message in
// flight. `finished` is called once, on the message thread, with 0 when every
// pedal's update completed and 1 otherwise; it may be called from within the
// constructor when nothing could be started.
class SeveralPedalsRun final : private juce::Timer
{
public:
    using Finished = std::function<void (int exitStatus)>;

    SeveralPedalsRun (const CommandLineOptions& options, std::unique_ptr<MidiDeviceLayer> devices,
                      std::ostream& messages, bool messagesGoToTerminal, Finished finished);
    ~SeveralPedalsRun() override;

private:
    struct Pedal final : private PedalUpdate::Listener
    {
        Pedal (SeveralPedalsRun& run, const MidiDeviceLayer::OutputDevice& output, int position);
        ~Pedal() override;
        void updateReported (const PedalUpdate::Report& report) override;

        SeveralPedalsRun& run;
        const MidiDeviceLayer::OutputDevice output;
        const juce::String label;
        int line = 0;
        std::unique_ptr<PedalUpdate> update;
        bool started = false;
    };

    void timerCallback() override;
    void lookForPedals();
    void startWhatMayStart();
    void pedalReported (Pedal& pedal, const PedalUpdate::Report& report);
    bool everyPedalHasEnded() const;
    void endIfDone();
    void end (int exitStatus);

    PedalLines lines;
    MessageBox::ScopedHandler boxesToConsole;
    ScopedStopSignals stopSignals;
    Finished finished;
    const CommandLineOptions options;
    double waitUntil = 0.0, nextLookMs = 0.0;   // milliseconds of getMillisecondCounterHiRes
    bool lookingForMore = true, stopping = false, ended = false;
    static constexpr double lookAgainMs = 200.0;

    // Destroyed from the bottom up: the pedals' updates before the image and
    // the devices they send through.
    std::unique_ptr<MidiDeviceLayer> devices;
    std::unique_ptr<FirmwareImage> image;
    std::vector<std::unique_ptr<Pedal>> pedals;

    JUCE_DECLARE_NON_COPYABLE (SeveralPedalsRun)
};
