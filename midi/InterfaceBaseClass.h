#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The device interface as the panel and the update protocol see it: a component
// with the device selectors, and the way messages reach the pedal. It sends a
// change message, passing itself, whenever the chosen device changes.
class InterfaceBaseClass : public juce::Component,
                           public juce::ChangeBroadcaster
{
public:
    ~InterfaceBaseClass() override = default;

    void resized() override = 0;

    // Copies up to maxBytes received bytes, oldest first; returns how many.
    virtual int readIncoming (juce::uint8* dest, juce::uint32 maxBytes) = 0;

    // Sends one complete SysEx message and returns once the device has taken it:
    // 0 when it did, -1 when no output was open or the device failed or went away.
    virtual int sendSysex (const juce::uint8* data, int numBytes) = 0;

    // Every direction the interface handles has an open device.
    virtual bool isConnected() = 0;

    virtual int getPreferredHeight() = 0;

    // Choose a device as if the user had picked the item with that id.
    virtual void selectOutputDevice (int itemId) = 0;
    virtual void selectInputDevice (int itemId) = 0;

    // Returns once every byte sent has left the computer; false when no output
    // is open or the device failed or went away.
    virtual bool drainOutput() = 0;
};
