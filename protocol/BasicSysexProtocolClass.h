#pragma once

#include "protocol/ProtocolBaseClass.h"
#include <atomic>
#include "protocol/QuelmarTime.h"
#include "protocol/SysexFraming.h"

// Sends the image as it stands, one whole SysEx message after the other, each
// as soon as the previous one has been taken: the device's pace is the only pace.
//
// Before the first byte goes out the whole image is checked, and an image that
// is not complete messages end to end is not sent at all. A transfer whose
// device goes away or stops taking data stops and says so; "Update completed"
// is set only after the last message has been taken and the output has drained.
// A stop request (signalThreadShouldExit, stopThread) reaches the output, so a
// send or drain that waits on the device ends promptly and no thread is killed.
//
// Each end is told with its End as the change's end code (getToldEnd), so a
// listener learns how the transfer ended from the change that tells it.
class BasicSysexProtocolClass final : public ProtocolBaseClass,
                                      public QuelmarTime,
                                      private juce::Thread::Listener
{
public:
    enum class Outcome { none, running, completed, failed, refused };

    // How a transfer ended, as its end's change tells it.
    enum class End { completed, refused, deviceGone, deviceStalled };

    BasicSysexProtocolClass (SysexOutput* deviceOutput, FirmwareImage* firmwareImage);
    ~BasicSysexProtocolClass() override;

    // Starts a transfer unless one runs. Pressed while a transfer is ending
    // (its outcome known, the worker not yet gone), it starts the next one
    // once that has ended, so no press is lost.
    void startUpdate() override;

    // Milliseconds to wait after each message has gone out (drained) before
    // the next; 0, the default, sends them back to back. Set between transfers.
    void setPauseMs (int ms) noexcept { pauseMs = juce::jmax (0, ms); }

    // How the last transfer ended (or that one is running). The status text
    // of an end is in place before the end shows here.
    Outcome getOutcome() const noexcept { return outcome.load(); }

    // How the last transfer that ended ended; meaningful once getOutcome()
    // shows an end.
    End getLastEnd() const noexcept { return lastEnd.load(); }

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

    void exitSignalSent() override
    {
        deviceOutput->stopOutput();
        notify();   // a pause between messages ends at once too
    }

    void finish (End end, const juce::String& status);

    double transferProgress = 0.0;           // guarded by progressLock
    bool workerActive = false;               // guarded by progressLock: run() has not yet ended its last transfer
    bool restartRequested = false;           // guarded by progressLock
    const juce::uint8* readPosition = nullptr;
    juce::CriticalSection progressLock;
    std::atomic<Outcome> outcome { Outcome::none };
    std::atomic<End> lastEnd { End::completed };
    juce::String outcomeStatus;
    juce::CriticalSection outcomeStatusLock;

    std::atomic<int> pauseMs { 0 };

    JUCE_DECLARE_NON_COPYABLE (BasicSysexProtocolClass)
};
