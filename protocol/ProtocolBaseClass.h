#pragma once

#include "protocol/ProgressClass.h"
#include "firmware/FirmwareImage.h"
#include "midi/SysexOutput.h"

// A way of moving an image into the pedal: a worker thread ("Protocol Thread")
// and a progress reporter in one. It neither owns the output nor the image;
// whoever owns those must destroy the protocol first.
class ProtocolBaseClass : public juce::Thread,
                          public ProgressClass
{
public:
    ProtocolBaseClass (SysexOutput* deviceOutput, FirmwareImage* firmwareImage);
    ~ProtocolBaseClass() override;

    // Called on the message thread: starts a transfer unless one is running.
    virtual void startUpdate();

    // Called on the message thread while no transfer runs (the worker has
    // ended): the next transfer sends this image, which must outlive it.
    void setFirmwareImage (FirmwareImage* newImage);

protected:
    SysexOutput* const deviceOutput;
    FirmwareImage* firmwareImage;

    JUCE_DECLARE_NON_COPYABLE (ProtocolBaseClass)
};
