#pragma once

#include "midi/MidiDeviceLayer.h"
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
    // 0 when it did, -1 when no output was open or the send failed. A failed
    // send or drain closes the output: the user chooses the device again.
    virtual int sendSysex (const juce::uint8* data, int numBytes) = 0;

    // Every direction the interface handles has an open device.
    virtual bool isConnected() = 0;

    virtual int getPreferredHeight() = 0;

    // Choose a device as if the user had picked the item with that id.
    virtual void selectOutputDevice (int itemId) = 0;
    virtual void selectInputDevice (int itemId) = 0;

    // Returns once every byte sent has left the computer; false when no output
    // is open or the device failed, went away or stopped taking data.
    virtual bool drainOutput() = 0;

    // Why the last failed send or drain failed (gone when no output was open).
    virtual MidiOutputPort::Failure outputFailure() const = 0;

    // Safe from any thread: a send or drain in progress returns promptly (once
    // the message on its way has gone out, see MidiOutputPort::stop), and so
    // does every later one on the output open now.
    virtual void stopOutput() = 0;

    // The open output is one of the system's devices, not a stand-in.
    virtual bool outputIsSystemDevice() = 0;
};
