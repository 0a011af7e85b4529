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

protected:
    SysexOutput* const deviceOutput;
    FirmwareImage* const firmwareImage;

    JUCE_DECLARE_NON_COPYABLE (ProtocolBaseClass)
};
