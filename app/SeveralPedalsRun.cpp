/*
 * Updates several pedals at once without a window, writing progress through `lines`. The
 * constructor picks the image and looks for outputs at once. A timer then checks for stop signals
 * every stopSignalCheckMs and, while `lookingForMore`, looks again at most every lookAgainMs. Each
 * chosen output becomes a Pedal whose PedalUpdate reports back through pedalReported.
 * startWhatMayStart runs at most one transfer per hardware device, and each transfer that stops
 * running lets the next one start and calls endIfDone. endIfDone prints one outcome per pedal and
 * a count, and `end` calls `finished` at most once.
 */
#include "app/SeveralPedalsRun.h"
#include "app/AutomaticRun.h"
#include "app/FirmwareFileLoading.h"
#include "app/Sizes.h"
#include "app/Texts.h"
#include "app/UpdateOptions.h"
#include "firmware/FirmwareTexts.h"

// For position 2 on a device named X, the label reads pedalLabelStart, then "2 (X)".
SeveralPedalsRun::Pedal::Pedal (SeveralPedalsRun& owner, const MidiDeviceLayer::OutputDevice& device, int position)
    : run (owner),
      output (device),
      label (Texts::pedalLabelStart + juce::String (position) + " (" + device.name + ")")
{
    // The line is taken before the listener is added below, so the first forwarded report already
    // has a line to write on.
    line = run.lines.addPedal (label);
    update = std::make_unique<PedalUpdate> (*run.devices, output.identity, *run.image);
    applyUpdateOptions (*update, run.options);
    update->addReportListener (this);
}

SeveralPedalsRun::Pedal::~Pedal()
{
    // Nothing the worker reports while it is being stopped reaches the run.
    update->removeReportListener (this);
    update = nullptr;
}

void SeveralPedalsRun::Pedal::updateReported (const PedalUpdate::Report& report)
{
    // Passes itself along so the run knows whose line and whose update the report belongs to.
    run.pedalReported (*this, report);
}

SeveralPedalsRun::SeveralPedalsRun (const CommandLineOptions& commandLineOptions, std::unique_ptr<MidiDeviceLayer> deviceLayer,
                                    std::ostream& messages, bool messagesGoToTerminal, Finished whenFinished)
    : lines (messages, messagesGoToTerminal),
      boxesToConsole ([this] (MessageBox::Icon, const juce::String& title, const juce::String& message)
                      {
                          // A box becomes one or two console lines: the title is left out when it
                          // is empty.
                          if (title.isNotEmpty())
                              lines.showLine (title);
                          lines.showLine (message);
                      }),
      finished (std::move (whenFinished)),
      options (commandLineOptions),
      devices (std::move (deviceLayer))
{
    // A missing file shows its box here, as the window does before it opens.
    image = chooseImage (options);

    // Here the run can end inside the constructor, before the timer starts, so `finished` may run
    // before the constructor returns.
    if (! AutomaticRun::startsAtOnce (options, image.get()))
    {
        lines.showLine (Texts::fileGaveNoBytes);
        end (AutomaticRun::failed);
        return;
    }

    startTimer (Sizes::stopSignalCheckMs);
    // With --wait 60 this is 60000 ms from now; until then chooseOutputs is told the time is not
    // up.
    waitUntil = juce::Time::getMillisecondCounterHiRes() + 1000.0 * options.waitSeconds;
    // nextLookMs is still 0, so the first timer tick looks again as well.
    lookForPedals();
}

SeveralPedalsRun::~SeveralPedalsRun()
{
    // The timer stops before the pedals go, so no tick sees a half-cleared vector.
    stopTimer();
    // Clearing in the body destroys every update while every other member still exists.
    pedals.clear();
}

void SeveralPedalsRun::lookForPedals()
{
    // The identities of outputs that already have a Pedal go to chooseOutputs as taken.
    juce::StringArray taken;
    for (const auto& pedal : pedals)
        taken.add (pedal->output.identity);

    const auto choice = AutomaticRun::chooseOutputs (devices->listOutputs(), options, FirmwareTexts::displayProductName,
                                                     juce::Time::getMillisecondCounterHiRes() >= waitUntil, taken);
    // Nothing is decided yet; the timer calls again after lookAgainMs.
    if (choice.waiting)
        return;

    // A message ends the whole run as failed.
    if (choice.message.isNotEmpty())
    {
        lines.showLine (choice.message);
        end (AutomaticRun::failed);
        return;
    }

    // `positions` runs parallel to `outputs`, index for index.
    for (size_t i = 0; i < choice.outputs.size(); ++i)
        pedals.push_back (std::make_unique<Pedal> (*this, choice.outputs[i], choice.positions[i]));

    // While this stays true, endIfDone never ends the run.
    lookingForMore = choice.keepLooking;
    startWhatMayStart();
    endIfDone();
}

void SeveralPedalsRun::startWhatMayStart()
{
    // After a stop signal, nothing new starts.
    if (stopping)
        return;

    // One transfer at a time per device: its ports share one endpoint.
    juce::StringArray busyHardware;
    for (const auto& pedal : pedals)
        if (pedal->update->isRunning())
            busyHardware.add (pedal->output.hardware);

    for (auto& pedal : pedals)
    {
        // Example: A and B share device H, C is on K; A and C start, and B waits until A's update
        // stops running.
        if (pedal->started || busyHardware.contains (pedal->output.hardware))
            continue;

        // Marked started even when not connected, so it is never retried and counts as ended.
        pedal->started = true;
        if (! pedal->update->isConnected())
        {
            lines.show (pedal->line, 0.0, Texts::pedalNotStarted);
            continue;
        }

        // Later pedals in this same loop on this device wait too.
        busyHardware.add (pedal->output.hardware);
        pedal->update->start();
    }
}

void SeveralPedalsRun::pedalReported (Pedal& pedal, const PedalUpdate::Report& report)
{
    // Reports that come in after the run has ended change nothing.
    if (ended)
        return;

    lines.show (pedal.line, report.progress, report.status);

    if (! pedal.update->isRunning())
    {
        // Its device is free for the next of its ports.
        startWhatMayStart();
        endIfDone();
    }
}

bool SeveralPedalsRun::everyPedalHasEnded() const
{
    // An empty vector counts as all ended.
    for (const auto& pedal : pedals)
        if (! pedal->started || pedal->update->isRunning())
            return false;
    return true;
}

void SeveralPedalsRun::endIfDone()
{
    if (ended || lookingForMore || ! everyPedalHasEnded())
        return;

    // One line per pedal with how it ended, then the count.
    int completed = 0;
    for (const auto& pedal : pedals)
    {
        const auto& report = pedal->update->report();
        const bool done = report.state == PedalUpdate::State::completed;
        completed += done ? 1 : 0;
        const bool stopped = report.state == PedalUpdate::State::stopped
                          || (stopping && report.state == PedalUpdate::State::ready && pedal->update->isConnected());
        const auto outcome = stopped ? juce::String (Texts::stoppedBySignal)
                           : report.state == PedalUpdate::State::ready ? juce::String (Texts::pedalNotStarted)
                                                                        : report.status;
        lines.showLine (pedal->label + ": " + outcome);
    }

    const auto total = static_cast<int> (pedals.size());
    lines.showLine (juce::String (completed) + Texts::pedalsUpdatedOf + juce::String (total) + Texts::pedalsUpdatedEnd);
    // 0 only when there was at least one pedal and all completed; 3 of 4, or no pedals at all,
    // gives failed.
    end (total > 0 && completed == total ? 0 : AutomaticRun::failed);
}

void SeveralPedalsRun::timerCallback()
{
    // Only the first signal is handled here.
    if (ScopedStopSignals::stopWasAsked() && ! stopping)
    {
        // Each transfer ends after the message on its way; none starts any more.
        stopping = true;
        lookingForMore = false;
        for (auto& pedal : pedals)
        {
            // Marking every pedal started leaves only the running ones for everyPedalHasEnded to
            // wait for.
            pedal->started = true;
            pedal->update->stop();
        }
        if (pedals.empty())
            lines.showLine (Texts::stoppedBySignal);
        endIfDone();
        // If some transfer is still running, the run ends now as failed, without the summary.
        if (! ended)
            end (AutomaticRun::failed);
        return;
    }

    if (lookingForMore && juce::Time::getMillisecondCounterHiRes() >= nextLookMs)
    {
        nextLookMs = juce::Time::getMillisecondCounterHiRes() + lookAgainMs;
        lookForPedals();
    }
}

void SeveralPedalsRun::end (int exitStatus)
{
    // std::exchange returns the old value, so a second call does nothing.
    if (std::exchange (ended, true))
        return;

    stopTimer();
    finished (exitStatus);
}
