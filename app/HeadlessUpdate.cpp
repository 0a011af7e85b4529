#include "app/HeadlessUpdate.h"
#include "app/AutomaticRun.h"
#include "app/FirmwareFileLoading.h"
#include "app/Sizes.h"
#include "app/Texts.h"
#include "app/UpdateOptions.h"
#include "firmware/FirmwareTexts.h"

HeadlessUpdate::HeadlessUpdate (const CommandLineOptions& commandLineOptions, std::unique_ptr<MidiDeviceLayer> deviceLayer,
                                std::ostream& messages, bool messagesGoToTerminal, Finished whenFinished)
    : console (messages, messagesGoToTerminal),
      boxesToConsole ([this] (MessageBox::Icon, const juce::String& title, const juce::String& message)
                      {
                          if (title.isNotEmpty())
                              console.showLine (title);
                          console.showLine (message);
                      }),
      finished (std::move (whenFinished)),
      options (commandLineOptions),
      devices (std::move (deviceLayer))
{
    // A missing file shows its box here, as the window does before it opens.
    image = chooseImage (options);

    if (! AutomaticRun::startsAtOnce (options, image.get()))
    {
        console.showLine (Texts::fileGaveNoBytes);
        end (AutomaticRun::failed);
        return;
    }

    startTimer (Sizes::stopSignalCheckMs);
    waitUntil = juce::Time::getMillisecondCounterHiRes() + 1000.0 * options.waitSeconds;
    startWhenTheOutputIsThere();
}

void HeadlessUpdate::startWhenTheOutputIsThere()
{
    const auto choice = AutomaticRun::chooseOutput (devices->listOutputs(), options, FirmwareTexts::displayProductName,
                                                    juce::Time::getMillisecondCounterHiRes() >= waitUntil);

    if (choice.waiting)
    {
        if (! std::exchange (toldWaiting, true) && choice.wanted.isNotEmpty())
            console.showLine (Texts::waitingForOutputStart + choice.wanted + Texts::waitingForOutputEnd);
        return;
    }

    if (choice.message.isNotEmpty())
    {
        console.showLine (choice.message);
        end (AutomaticRun::failed);
        return;
    }

    update = std::make_unique<PedalUpdate> (*devices, choice.identity, *image);
    applyUpdateOptions (*update, options);

    if (! update->isConnected())
    {
        MessageBox::show (MessageBox::Icon::warning, {}, Texts::selectOutputWarning);
        console.showLine (Texts::outputNotOpenedStart
                          + (choice.wanted.isNotEmpty() ? "\"" + choice.wanted + "\"" : juce::String (options.outputId))
                          + Texts::outputNotOpenedEnd);
        end (AutomaticRun::failed);
        return;
    }

    update->addReportListener (this);
    timeLeft = std::make_unique<TimeLeft> (image->getSize());
    timeLeft->started (juce::Time::getMillisecondCounterHiRes());
    update->start();
}

HeadlessUpdate::~HeadlessUpdate()
{
    stopTimer();

    // Nothing the worker reports while it is being stopped reaches this object.
    if (update != nullptr)
        update->removeReportListener (this);
    update = nullptr;
}

void HeadlessUpdate::updateReported (const PedalUpdate::Report& report)
{
    if (ended)
        return;

    // Every change is told on the message thread, in the order it was made.
    // The bar starts with the transfer's first status, and an end's status
    // is the last line, after the bar has shown how far the update came.
    if (report.state == PedalUpdate::State::running)
    {
        showStatusIfNew (report.status);
        if (report.status.isNotEmpty())
            console.showProgress (report.progress, timeLeft->text (report.progress, juce::Time::getMillisecondCounterHiRes()));
    }
    else
    {
        console.showProgress (report.progress);
        showStatusIfNew (report.status);
    }

    if (report.state == PedalUpdate::State::stopped)
        console.showLine (Texts::stoppedBySignal);

    if (AutomaticRun::endsTheRun (report.state, false))
        end (AutomaticRun::exitStatusOf (report.state));
}

void HeadlessUpdate::timerCallback()
{
    if (update == nullptr)
    {
        // Still waiting for the output: a stop ends the wait.
        if (ScopedStopSignals::stopWasAsked())
        {
            console.showLine (Texts::stoppedBySignal);
            end (AutomaticRun::failed);
        }
        else if (juce::Time::getMillisecondCounterHiRes() >= nextLookMs)
        {
            nextLookMs = juce::Time::getMillisecondCounterHiRes() + lookAgainMs;
            startWhenTheOutputIsThere();
        }
        return;
    }

    // As the window's close button does: the worker ends after the message in
    // flight, and the update tells how it ended (a stop that came after the
    // device had taken everything changes nothing).
    if (ScopedStopSignals::stopWasAsked())
        update->stop();
}

void HeadlessUpdate::showStatusIfNew (const juce::String& status)
{
    if (status.isNotEmpty() && status != shownStatus)
    {
        shownStatus = status;
        console.showLine (status);
    }
}

void HeadlessUpdate::end (int exitStatus)
{
    if (std::exchange (ended, true))
        return;

    stopTimer();
    console.finish();
    finished (exitStatus);
}

bool canOpenDisplay()
{
   #if JUCE_LINUX || JUCE_BSD
    // Like other X programs, take no DISPLAY to mean no display.
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        return false;
   #endif

    return ! juce::Desktop::getInstance().isHeadless();
}
