#pragma once

#include "firmware/FirmwareImage.h"
#include "midi/OutputConnection.h"
#include "protocol/BasicSysexProtocolClass.h"
#include <memory>

// One pedal's update, with no window: an image, the output it goes to, and
// the transfer on its worker. It can be started again after an end, stopped
// at any time, and tells its listeners each change and the end as one kind of
// report, on the message thread, in the order they happened.
//
// The window's panel and the run without a display are two views of it.
class PedalUpdate final : private juce::ChangeListener
{
public:
    enum class State
    {
        ready,          // nothing sent yet
        running,
        completed,      // every byte has left the computer
        refused,        // the image was not sent; the status says why
        deviceGone,
        deviceStalled,
        stopped         // stopped on request before it ended
    };

    struct Report
    {
        State state = State::ready;
        double progress = 0.0;   // 0.0 to 1.0, in whole hundredths sent
        juce::String status;     // empty until the transfer has said something
    };

    struct Listener
    {
        virtual ~Listener() = default;
        virtual void updateReported (const Report& report) = 0;
    };

    // Sends through an output someone else keeps open (the panel's device
    // selector). The output and the image must outlive the update.
    PedalUpdate (SysexOutput& output, FirmwareImage& image);

    // Opens the device listed under this identity itself; isConnected() says
    // whether it could. The devices and the image must outlive the update.
    PedalUpdate (MidiDeviceLayer& devices, const juce::String& identity, FirmwareImage& image);

    ~PedalUpdate() override;

    // The output of the second constructor is open (always true for the first).
    bool isConnected() const;

    // On the message thread: starts the transfer unless one runs. Listeners
    // hear of the start at once.
    void start();

    // On the message thread: asks the transfer to stop after the message on
    // its way and waits for the worker (at most stopWaitMs). When this
    // returns, the update has ended and its listeners have been told how:
    // stopped, or the end it had already reached.
    void stop();

    bool isRunning() const noexcept { return last.state == State::running; }

    // On the message thread: the next transfer sends this image, which must
    // outlive the update. Refused (false) while a transfer runs; otherwise the
    // listeners are told the update is ready again, with nothing sent.
    bool changeImage (FirmwareImage& image);

    // An image whose SHA-256 (64 hex digits, any case) is not this one is
    // refused at start, nothing sent; empty: any image goes.
    void requireSha256 (const juce::String& hex) { requiredSha256 = hex.toLowerCase(); }

    // Milliseconds to wait after each message has gone out, before the next
    // (for a device that cannot take them back to back); 0: none.
    void setPauseMs (int ms) { protocol->setPauseMs (ms); }

    // The last report the listeners were told.
    const Report& report() const noexcept { return last; }

    void addReportListener (Listener* listener)    { listeners.add (listener); }
    void removeReportListener (Listener* listener) { listeners.remove (listener); }

    // The transfer itself, for tests.
    BasicSysexProtocolClass& getProtocol() noexcept { return *protocol; }

    static constexpr int stopWaitMs = 5000;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void tell (State state, double progress, const juce::String& status);

    static State stateOf (BasicSysexProtocolClass::End end);

    // Destroyed from the bottom up: the protocol first, so its worker has
    // ended before the output it sends through goes.
    std::unique_ptr<OutputConnection> ownOutput;
    std::unique_ptr<BasicSysexProtocolClass> protocol;
    FirmwareImage* image;
    juce::String requiredSha256;
    juce::ListenerList<Listener> listeners;
    Report last;

    JUCE_DECLARE_NON_COPYABLE (PedalUpdate)
};
