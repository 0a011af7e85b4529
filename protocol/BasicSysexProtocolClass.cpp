#include "protocol/BasicSysexProtocolClass.h"
#include <cmath>
#include "protocol/SysexFraming.h"
#include "protocol/ProtocolTexts.h"

BasicSysexProtocolClass::BasicSysexProtocolClass (SysexOutput* outputToUse, FirmwareImage* imageToSend)
    : ProtocolBaseClass (outputToUse, imageToSend)
{
    addListener (this);
}

BasicSysexProtocolClass::~BasicSysexProtocolClass()
{
    // The stop reaches the output (exitSignalSent), so the worker ends well
    // within the wait even when the device has stopped taking data.
    stopThread (ProtocolTexts::stopWaitMs);
    removeListener (this);
}

void BasicSysexProtocolClass::startUpdate()
{
    {
        const juce::ScopedLock sl (progressLock);

        if (workerActive)
        {
            // Mid-transfer a press changes nothing; once the outcome is known
            // the worker runs the next transfer when it has ended this one.
            if (outcome != Outcome::running)
            {
                restartRequested = true;
                outcome = Outcome::running;
            }
            return;
        }

        transferProgress = 0.0;
        setProgress (0.0);
        outcome = Outcome::running;
        workerActive = true;
    }

    // A worker that has ended its last transfer takes no lock any more; it is
    // only returning.
    waitForThreadToExit (ProtocolTexts::stopWaitMs);
    startThread();
}

void BasicSysexProtocolClass::finish (End end, const juce::String& status)
{
    // The end's status is kept before the outcome is published, so whoever
    // sees the end (a listener told of an earlier change, a look from another
    // thread) can read why through getOutcomeStatus().
    {
        const juce::ScopedLock sl (outcomeStatusLock);
        outcomeStatus = status;
    }
    lastEnd = end;
    outcome = end == End::completed ? Outcome::completed
            : end == End::refused   ? Outcome::refused
                                    : Outcome::failed;

    tellEnd (status, static_cast<int> (end));
}

void BasicSysexProtocolClass::run()
{
    for (;;)
    {
        transfer();

        const juce::ScopedLock sl (progressLock);
        if (! restartRequested || threadShouldExit())
        {
            workerActive = false;
            return;
        }

        restartRequested = false;
        transferProgress = 0.0;
    }
}

juce::String BasicSysexProtocolClass::invalidImageStatus (const SysexFraming::Fault& fault)
{
    if (fault.kind != SysexFraming::Fault::Kind::realTimeInside)
        return ProtocolTexts::statusInvalidImage;

    return ProtocolTexts::statusRealTimeStart + juce::String::toHexString (fault.byte).toUpperCase()
         + ProtocolTexts::statusRealTimeOffset + juce::String (static_cast<juce::int64> (fault.offset))
         + ProtocolTexts::statusRealTimeEnd;
}

void BasicSysexProtocolClass::transfer()
{
    // Zero when a press during the end of the last transfer started this one.
    setProgress (0.0);

    const auto* image = firmwareImage->getData();
    const auto imageSize = static_cast<juce::uint32> (juce::jmax (0, firmwareImage->getSize()));
    readPosition = image;

    if (const auto fault = SysexFraming::firstFault (image, imageSize); fault.kind != SysexFraming::Fault::Kind::none)
    {
        finish (End::refused, invalidImageStatus (fault));
        return;
    }

    // The stand-in's payload is not the pedal's firmware.
    if (firmwareImage->isTestImage() && deviceOutput->outputIsSystemDevice())
    {
        finish (End::refused, ProtocolTexts::statusTestImage);
        return;
    }

    setStatusText (ProtocolTexts::statusUploading);

    double p = 0.0;
    {
        const juce::ScopedLock sl (progressLock);
        p = transferProgress;
    }

    juce::uint32 bytesSent = 0;
    bool deviceWentAway = false;

    while (p != 1.0 && ! threadShouldExit())
    {
        // The image was checked above, so this is a whole message inside it.
        const auto length = SysexFraming::messageLengthAt (readPosition, imageSize - bytesSent);

        if (deviceOutput->sendSysex (readPosition, static_cast<int> (length)) != 0)
        {
            deviceWentAway = true;
            break;
        }

        readPosition += length;
        bytesSent += static_cast<juce::uint32> (length);
        p = static_cast<double> (bytesSent) / static_cast<double> (imageSize);

        setProgress (p);
        {
            const juce::ScopedLock sl (progressLock);
            transferProgress = p;
        }

        // A pause asked for: once the message is out, wait before the next.
        if (const int pause = pauseMs.load(); pause > 0 && p != 1.0 && ! threadShouldExit())
        {
            if (! deviceOutput->drainOutput())
            {
                deviceWentAway = true;
                break;
            }
            // Woken early only by a stop; any other wake waits on.
            const auto until = juce::Time::getMillisecondCounterHiRes() + pause;
            for (auto left = static_cast<double> (pause); left > 0.0 && ! threadShouldExit();
                 left = until - juce::Time::getMillisecondCounterHiRes())
                wait (static_cast<int> (std::ceil (left)));
        }
    }

    if (threadShouldExit())
        return;

    // Completion means the bytes have left the computer, not just that they were queued.
    if (deviceWentAway || ! deviceOutput->drainOutput())
    {
        if (threadShouldExit())
            return;

        const bool stalled = deviceOutput->outputFailure() == MidiOutputPort::Failure::stalled;
        finish (stalled ? End::deviceStalled : End::deviceGone,
                stalled ? ProtocolTexts::statusStalled : ProtocolTexts::statusDeviceGone);
        return;
    }

    readPosition = image;
    finish (End::completed, ProtocolTexts::statusCompleted);
}
