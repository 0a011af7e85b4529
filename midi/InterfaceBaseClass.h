#pragma once

#include "midi/SysexOutput.h"
#include <juce_gui_basics/juce_gui_basics.h>

// The device interface as the panel sees it: a component with the device
// selectors, and the output of the device chosen there. It sends a change
// message, passing itself, whenever the chosen device changes.
class InterfaceBaseClass : public juce::Component,
                           public juce::ChangeBroadcaster,
                           public SysexOutput
{
public:
    ~InterfaceBaseClass() override = default;

    void resized() override = 0;

    // Copies up to maxBytes received bytes, oldest first; returns how many.
    virtual int readIncoming (juce::uint8* dest, juce::uint32 maxBytes) = 0;

    // Every direction the interface handles has an open device.
    virtual bool isConnected() = 0;

    virtual int getPreferredHeight() = 0;

    // Choose a device as if the user had picked the item with that id.
    virtual void selectOutputDevice (int itemId) = 0;
    virtual void selectInputDevice (int itemId) = 0;
};
