#include "protocol/PedalUpdate.h"
#include "protocol/ProtocolTexts.h"

PedalUpdate::PedalUpdate (SysexOutput& output, FirmwareImage& imageToSend)
    : protocol (std::make_unique<BasicSysexProtocolClass> (&output, &imageToSend)),
      image (&imageToSend)
{
    protocol->addChangeListener (this);
}

PedalUpdate::PedalUpdate (MidiDeviceLayer& devices, const juce::String& identity, FirmwareImage& imageToSend)
    : ownOutput (std::make_unique<OutputConnection> (devices)),
      image (&imageToSend)
{
    if (identity.isNotEmpty())
        ownOutput->open (identity);

    protocol = std::make_unique<BasicSysexProtocolClass> (ownOutput.get(), image);
    protocol->addChangeListener (this);
}

PedalUpdate::~PedalUpdate()
{
    // Nothing the worker reports while it is being stopped reaches a listener.
    protocol->removeChangeListener (this);
    protocol = nullptr;
    ownOutput = nullptr;
}

bool PedalUpdate::isConnected() const
{
    return ownOutput == nullptr || ownOutput->isOpen();
}

void PedalUpdate::start()
{
    if (isRunning())
        return;

    if (requiredSha256.isNotEmpty() && image->getSha256() != requiredSha256)
    {
        tell (State::running, 0.0, {});
        tell (State::refused, 0.0, ProtocolTexts::statusChecksumDiffers);
        return;
    }

    protocol->startUpdate();
    tell (State::running, 0.0, {});
}

void PedalUpdate::stop()
{
    if (! isRunning())
        return;

    protocol->signalThreadShouldExit();
    protocol->waitForThreadToExit (stopWaitMs);

    // A transfer that reached its end before the stop keeps that end, which
    // may still be on its way to the message thread: it is told now, and
    // whatever the worker had queued is too late to change it.
    const auto outcome = protocol->getOutcome();
    if (outcome != BasicSysexProtocolClass::Outcome::running && outcome != BasicSysexProtocolClass::Outcome::none)
        tell (stateOf (protocol->getLastEnd()), protocol->getProgress(), protocol->getOutcomeStatus());
    else
        tell (State::stopped, protocol->getProgress(), last.status);
}

bool PedalUpdate::changeImage (FirmwareImage& newImage)
{
    if (isRunning())
        return false;

    // The last transfer has told its end; its worker may still be on its way out.
    if (! protocol->waitForThreadToExit (stopWaitMs))
        return false;

    protocol->setFirmwareImage (&newImage);
    image = &newImage;
    tell (State::ready, 0.0, {});
    return true;
}

void PedalUpdate::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // After a stop, the worker's queued changes are history.
    if (! isRunning())
        return;

    const auto end = protocol->getToldEnd();
    const auto state = end == ProgressClass::noEnd ? State::running
                                                   : stateOf (static_cast<BasicSysexProtocolClass::End> (end));
    tell (state, protocol->getProgress(), protocol->getStatusText());
}

void PedalUpdate::tell (State state, double progress, const juce::String& status)
{
    last = { state, progress, status };
    const auto told = last;
    listeners.call ([&told] (Listener& l) { l.updateReported (told); });
}

PedalUpdate::State PedalUpdate::stateOf (BasicSysexProtocolClass::End end)
{
    switch (end)
    {
        case BasicSysexProtocolClass::End::completed:     return State::completed;
        case BasicSysexProtocolClass::End::refused:       return State::refused;
        case BasicSysexProtocolClass::End::deviceStalled: return State::deviceStalled;
        case BasicSysexProtocolClass::End::deviceGone:    break;
    }
    return State::deviceGone;
}
