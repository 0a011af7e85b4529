#pragma once

#include "midi/SysexOutput.h"
#include <atomic>
#include <functional>
#include <memory>

// The open output of one device, opened by the identity it was listed under,
// with no window of its own: the device selector keeps one for the device the
// user chose, and a run without a display one for the device it was given.
//
// Sends and drains run on the update's worker; opening, closing and stopping
// come from the message thread. A message on its way is never cut by a close:
// the output is replaced only between messages.
class OutputConnection final : public SysexOutput
{
public:
    // The devices must outlive the connection.
    explicit OutputConnection (MidiDeviceLayer& devices);
    ~OutputConnection() override;

    // Opens the device with this identity (the device already open stays
    // open while its handle still reaches it); what was open before is
    // closed. False when it could not be opened, for example while another
    // program holds it.
    bool open (const juce::String& identity);
    void close();

    bool isOpen() const;

    // An output is open whose handle no longer reaches its device (unplugged,
    // perhaps plugged back in under the same identity): open() it afresh.
    bool hasDied() const;

    // Called on the thread that sent, once a failed send or drain has closed
    // the output.
    std::function<void()> onFailure;

    int sendSysex (const juce::uint8* data, int numBytes) override;
    bool drainOutput() override;
    MidiOutputPort::Failure outputFailure() const override { return lastFailure.load(); }
    void stopOutput() override;
    bool outputIsSystemDevice() override { return devices.isSystem(); }

private:
    // With outputLock held: a port that failed stays failed (part of a message
    // may be out, or it was stopped), so it is closed. Returns false.
    bool failed();

    MidiDeviceLayer& devices;

    // Replaced only while holding both locks: outputLock, held by every send
    // and drain, so the output is never closed or replaced under a message on
    // its way; and portLock, never held while waiting, so a stop request
    // reaches a send that waits.
    std::unique_ptr<MidiOutputPort> port;
    juce::String portIdentity;
    juce::CriticalSection outputLock;
    mutable juce::CriticalSection portLock;
    std::atomic<MidiOutputPort::Failure> lastFailure { MidiOutputPort::Failure::none };

    JUCE_DECLARE_NON_COPYABLE (OutputConnection)
};
