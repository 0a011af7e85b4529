#pragma once

#include "midi/MidiDeviceLayer.h"

// One device's output as an update sends through it: whole SysEx messages,
// a drain at the end, and a stop that reaches a send that waits.
class SysexOutput
{
public:
    virtual ~SysexOutput() = default;

    // Sends one complete SysEx message and returns once the device has taken it:
    // 0 when it did, -1 when no output was open or the send failed. A failed
    // send or drain closes the output: the device must be chosen again.
    virtual int sendSysex (const juce::uint8* data, int numBytes) = 0;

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
