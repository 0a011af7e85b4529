/*
 * Holds the output and image a protocol sends, and starts its worker thread at low priority with
 * progress reset to zero.
 */
#include "protocol/ProtocolBaseClass.h"
#include "protocol/ProtocolTexts.h"

ProtocolBaseClass::ProtocolBaseClass (SysexOutput* outputToUse, FirmwareImage* imageToSend)
    : juce::Thread (ProtocolTexts::threadName),
      deviceOutput (outputToUse),
      firmwareImage (imageToSend)
{
}

ProtocolBaseClass::~ProtocolBaseClass() = default;

void ProtocolBaseClass::setFirmwareImage (FirmwareImage* newImage)
{
    jassert (! isThreadRunning());
    firmwareImage = newImage;
}

void ProtocolBaseClass::startUpdate()
{
    if (! isThreadRunning())
    {
        setProgress (0.0);
        startThread (juce::Thread::Priority::low);
    }
    else if (getProgress() == 1.0)
    {
        setProgress (0.0);
    }
}
