#pragma once

#include "protocol/ProtocolBaseClass.h"
#include "protocol/QuelmarTime.h"
#include "protocol/SysexFraming.h"
#include "protocol/WorkerMessageLock.h"

// Sends the image as it stands, one whole SysEx message after the other, each
// as soon as the previous one has been taken: the device's pace is the only pace.
//
// Before the first byte goes out the whole image is checked, and an image that
// is not complete messages end to end is not sent at all. A transfer whose
// device goes away or stops taking data stops and says so; "Update completed"
// is set only after the last message has been taken and the output has drained.
// A stop request (signalThreadShouldExit, stopThread) reaches the output, so a
// send or drain that waits on the device ends promptly and no thread is killed.
class BasicSysexProtocolClass : public ProtocolBaseClass,
                                public QuelmarTime,
                                private juce::ComponentListener,
                                private juce::Thread::Listener
{
public:
    enum class Outcome { none, running, completed, failed, refused };

    BasicSysexProtocolClass (InterfaceBaseClass* deviceInterface, FirmwareImage* firmwareImage);
    ~BasicSysexProtocolClass() override;

    // Starts a transfer unless one runs. Pressed while a transfer is ending
    // (its outcome known, the worker not yet gone), it starts the next one
    // once that has ended, so no press is lost.
    void startUpdate() override;

    // How the last transfer ended (or that one is running). The status text
    // of an end is in place before the end shows here.
    Outcome getOutcome() const noexcept { return outcome.load(); }

    // The status the transfer ended with; empty while none has ended.
    juce::String getOutcomeStatus() const
    {
        const juce::ScopedLock sl (outcomeStatusLock);
        return outcomeStatus;
    }

private:
    void run() override;

    // One whole transfer, ended through finish() unless the worker was asked to exit.
    void transfer();

    // What the status says of an image that is not valid SysEx.
    static juce::String invalidImageStatus (const SysexFraming::Fault& fault);

    void exitSignalSent() override { deviceInterface->stopOutput(); }

    // Sets the interface's enablement under the message-thread lock; false when
    // the worker was asked to exit before it got the lock.
    bool setInterfaceEnabled (bool shouldBeEnabled);

    // Any change of the interface's own enablement (always made under the
    // message-thread lock) may have enabled it again.
    void componentEnablementChanged (juce::Component&) override { interfaceMayBeEnabled = true; }

    void finish (Outcome result, const juce::String& status);

    double transferProgress = 0.0;           // guarded by progressLock
    bool workerActive = false;               // guarded by progressLock: run() has not yet ended its last transfer
    bool restartRequested = false;           // guarded by progressLock
    const juce::uint8* readPosition = nullptr;
    juce::CriticalSection progressLock;
    std::atomic<Outcome> outcome { Outcome::none };
    juce::String outcomeStatus;
    juce::CriticalSection outcomeStatusLock;

    // Outlives every use by the worker (see WorkerMessageLock).
    WorkerMessageLock messageThreadLock;

    // False only while the worker's own disabling stands, so a transfer takes
    // the message-thread lock for it again only after someone enabled the interface.
    std::atomic<bool> interfaceMayBeEnabled { true };

    JUCE_DECLARE_NON_COPYABLE (BasicSysexProtocolClass)
};
