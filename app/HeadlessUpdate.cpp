#include "app/HeadlessUpdate.h"
#include "app/FirmwareFileLoading.h"
#include "app/Sizes.h"
#include "app/Texts.h"
#include <cstdlib>

// Where no DISPLAY is set, the framework would open the machine's first
// display by itself as soon as the first control is made (controls need the
// look and feel, which lives with the desktop), and the run would then end
// with that display's server. A display name without a colon fails at once,
// without looking for a server.
static void keepFrameworkOffDisplays()
{
   #if JUCE_LINUX || JUCE_BSD
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        setenv ("DISPLAY", "none", 1);
   #endif
}

HeadlessUpdate::HeadlessUpdate (const CommandLineOptions& options, std::unique_ptr<MidiDeviceLayer> devices,
                                std::ostream& messages, bool messagesGoToTerminal, Finished whenFinished)
    : console (messages, messagesGoToTerminal),
      boxesToConsole ([this] (MessageBox::Icon, const juce::String& title, const juce::String& message)
                      {
                          if (title.isNotEmpty())
                              console.showLine (title);
                          console.showLine (message);
                      }),
      finished (std::move (whenFinished))
{
    keepFrameworkOffDisplays();

    // A missing file shows its box here, as the window does before it opens.
    image = chooseImage (options);

    // As in the window, an automatic update sends the file it was given or nothing.
    if (image == nullptr)
    {
        console.showLine (Texts::fileGaveNoBytes);
        end (1);
        return;
    }

    midiInterface = std::make_unique<MidiInterfaceClass> (true, false, std::move (devices));
    midiInterface->selectOutputDevice (options.outputId);

    if (! midiInterface->isConnected())
    {
        MessageBox::show (MessageBox::Icon::warning, {}, Texts::selectOutputWarning);
        console.showLine (Texts::outputNotOpenedStart + juce::String (options.outputId) + Texts::outputNotOpenedEnd);
        end (1);
        return;
    }

    protocol = std::make_unique<BasicSysexProtocolClass> (midiInterface.get(), image.get());
    protocol->addChangeListener (this);
    startTimer (Sizes::stopSignalCheckMs);
    protocol->startUpdate();
}

HeadlessUpdate::~HeadlessUpdate()
{
    stopTimer();

    // Nothing the worker reports while it is being stopped reaches this object.
    if (protocol != nullptr)
        protocol->removeChangeListener (this);
    protocol = nullptr;
}

void HeadlessUpdate::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (ended)
        return;

    // Every change is told on the message thread, in the order it was made.
    showStatusIfNew (protocol->getStatusText());
    console.showProgress (protocol->getProgress());
    endIfOver();
}

void HeadlessUpdate::timerCallback()
{
    if (! ScopedStopSignals::stopWasAsked())
        return;

    // As the window's close button does: the worker ends after the message in flight.
    protocol->signalThreadShouldExit();
    protocol->waitForThreadToExit (Sizes::closeWaitMs);

    // A stop that came after the device had taken everything changes nothing.
    if (protocol->getOutcome() == BasicSysexProtocolClass::Outcome::completed)
    {
        showStatusIfNew (protocol->getOutcomeStatus());
        end (0);
        return;
    }

    console.showLine (Texts::stoppedBySignal);
    end (1);
}

void HeadlessUpdate::showStatusIfNew (const juce::String& status)
{
    if (status.isNotEmpty() && status != shownStatus)
    {
        shownStatus = status;
        console.showLine (status);
    }
}

void HeadlessUpdate::endIfOver()
{
    const auto outcome = protocol->getOutcome();
    if (outcome == BasicSysexProtocolClass::Outcome::none || outcome == BasicSysexProtocolClass::Outcome::running)
        return;

    // Changes made before the end may still be on their way: the run ends
    // with the one that tells the end's own status, after it was shown.
    if (protocol->getStatusText() != protocol->getOutcomeStatus())
        return;

    end (outcome == BasicSysexProtocolClass::Outcome::completed ? 0 : 1);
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
