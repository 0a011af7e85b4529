#include "protocol/BasicSysexProtocolClass.h"
#include "protocol/SysexFraming.h"
#include "app/CommandLine.h"
#include "app/Sizes.h"
#include "app/Texts.h"
#include <juce_gui_basics/juce_gui_basics.h>

BasicSysexProtocolClass::BasicSysexProtocolClass (InterfaceBaseClass* interfaceToUse, FirmwareImage* imageToSend)
    : ProtocolBaseClass (interfaceToUse, imageToSend)
{
    deviceInterface->addComponentListener (this);
}

BasicSysexProtocolClass::~BasicSysexProtocolClass()
{
    stopThread (Sizes::protocolStopWaitMs);
    deviceInterface->removeComponentListener (this);
}

void BasicSysexProtocolClass::startUpdate()
{
    const juce::ScopedLock sl (progressLock);

    if (! isThreadRunning())
    {
        transferProgress = 0.0;
        setProgress (0.0);
        outcome = Outcome::running;
        startThread();
    }
    else if (transferProgress == 1.0)
    {
        // The last message is out but the worker has not ended yet.
        transferProgress = 0.0;
        setProgress (0.0);
    }
}

bool BasicSysexProtocolClass::setInterfaceEnabled (bool shouldBeEnabled)
{
    const WorkerMessageLock::Scoped lock (messageThreadLock(), this);
    if (! lock.lockWasGained())
        return false;

    deviceInterface->setEnabled (shouldBeEnabled);
    interfaceMayBeEnabled = shouldBeEnabled;
    return true;
}

void BasicSysexProtocolClass::finish (Outcome result, const juce::String& status)
{
    outcome = result;

    // The outcome changed even when the text did not.
    if (getStatusText() == status)
        tellListeners();
    else
        setStatusText (status);

    setInterfaceEnabled (true);
}

void BasicSysexProtocolClass::run()
{
    const auto* image = firmwareImage->getData();
    const auto imageSize = static_cast<juce::uint32> (juce::jmax (0, firmwareImage->getSize()));
    readPosition = image;

    if (! SysexFraming::isValidImage (image, imageSize))
    {
        finish (Outcome::refused, Texts::statusInvalidImage);
        return;
    }

    setStatusText (Texts::statusUploading);

    double p = 0.0;
    {
        const juce::ScopedLock sl (progressLock);
        p = transferProgress;
    }

    juce::uint32 bytesSent = 0;
    bool deviceWentAway = false;

    while (p != 1.0 && ! threadShouldExit())
    {
        if (interfaceMayBeEnabled && ! setInterfaceEnabled (false))
            break;

        // The image was checked above, so this is a whole message inside it.
        const auto length = SysexFraming::messageLengthAt (readPosition, imageSize - bytesSent);

        if (deviceInterface->sendSysex (readPosition, static_cast<int> (length)) != 0)
        {
            deviceWentAway = true;
            break;
        }

        readPosition += length;
        bytesSent += static_cast<juce::uint32> (length);
        p = static_cast<double> (bytesSent) / static_cast<double> (imageSize);

        setProgress (p);

        const juce::ScopedLock sl (progressLock);
        transferProgress = p;
    }

    if (threadShouldExit())
        return;

    // Completion means the bytes have left the computer, not just that they were queued.
    if (deviceWentAway || ! deviceInterface->drainOutput())
    {
        finish (Outcome::failed, Texts::statusDeviceGone);
        return;
    }

    readPosition = image;
    finish (Outcome::completed, Texts::statusCompleted);

    if (bAutoUpdate)
        if (auto* app = juce::JUCEApplicationBase::getInstance())
        {
            app->setApplicationReturnValue (0);
            app->systemRequestedQuit();
        }
}
