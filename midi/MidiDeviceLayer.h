#pragma once

#include "midi/OutputChangeWatch.h"
#include <juce_audio_basics/juce_audio_basics.h>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

// An open MIDI output.
class MidiOutputPort
{
public:
    // Why a send or a drain returned false.
    enum class Failure
    {
        none,     // the last send or drain succeeded
        gone,     // the device failed or has gone away
        stalled,  // the device took nothing for stallTimeoutMs
        stopped   // stop() was called
    };

    // A send or drain that makes no progress for this long gives up as stalled.
    static constexpr int stallTimeoutMs = 10000;

    virtual ~MidiOutputPort() = default;

    // Sends one complete message and returns once the port has taken every
    // byte of it: a port may gather messages and write several at once later
    // (drain writes what it holds). A stop or a failure drops the messages a
    // port took but never began to write. False when it could not; failure()
    // says why.
    virtual bool sendMessage (const juce::uint8* data, int numBytes) = 0;

    // Returns once every byte sent so far has left the computer. False when it
    // could not; failure() says why.
    virtual bool drain() = 0;

    // What ended the last send or drain.
    Failure failure() const noexcept { return lastFailure.load(); }

    // Safe from any thread: a send or drain that waits returns false with
    // Failure::stopped, and so does every later one; promptly (within 100 ms)
    // where nothing is on its way. A port may first let a message already on
    // its way go out whole (the raw MIDI port does), giving up on a device
    // that takes nothing for stopNoProgressMs.
    // Ports that wait on the system override this to wake the wait too.
    virtual void stop() { stopRequested = true; }

    static constexpr int stopNoProgressMs = 1000;

    // False once the port can no longer reach its device, for example after
    // an unplug, even when the device is back under the same name: the caller
    // opens it afresh. Sends nothing; safe from any thread.
    virtual bool isAlive() { return true; }

protected:
    bool stopWasRequested() const noexcept { return stopRequested.load(); }

    // For sendMessage and drain: records the outcome and returns it as a bool.
    bool succeed() noexcept              { lastFailure = Failure::none; return true; }
    bool failWith (Failure why) noexcept { lastFailure = why; return false; }

private:
    std::atomic<bool> stopRequested { false };
    std::atomic<Failure> lastFailure { Failure::none };
};

// An open MIDI input; it delivers messages to its callback between start and stop.
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

// The one place where the program reaches MIDI devices.
//
// Outputs are listed with an identity that names the very device listed (on
// Linux its card, device and subdevice with the card's id and name; elsewhere
// the framework's device identifier; a virtual device itself). Opening goes by
// that identity and opens that device or nothing, however the list has changed
// since: a device that went away, or another one that now stands at its place
// in the list, is never opened in its stead.
class MidiDeviceLayer
{
public:
    struct OutputDevice
    {
        juce::String name;       // as the user sees it
        juce::String identity;   // what openOutput takes
        // The device the port belongs to: ports of one USB device share it
        // (and its endpoint), so their transfers must not overlap. Never
        // empty: a port whose device is unknown is a device of its own.
        juce::String hardware;
    };

    virtual ~MidiDeviceLayer() = default;

    // The outputs present now, in the system's order.
    virtual std::vector<OutputDevice> listOutputs() = 0;
    virtual juce::StringArray getInputNames() = 0;

    // Null when no listed output has this identity any more, or when it can't
    // be opened, for example while another program holds it.
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identity) = 0;

    // True for the system's devices, false for stand-ins.
    virtual bool isSystem() const { return true; }

    // Calls outputsMayHaveChanged, on a thread of the watch's own, about half a
    // second after the system says an output came or went (its lists lag its
    // notices), for as long as the watch lives; the list is then worth reading
    // again. Null where the system gives no such notices.
    virtual std::unique_ptr<OutputChangeWatch> watchOutputs (std::function<void()> outputsMayHaveChanged);

    // The names of listOutputs().
    juce::StringArray getOutputNames();
    static juce::StringArray namesOf (const std::vector<OutputDevice>& outputs);

    // Opens what stands at this position of the list now (for tools and tests;
    // the program itself opens by identity).
    std::unique_ptr<MidiOutputPort> openOutput (int position);

    using MessageCallback = std::function<void (const juce::MidiMessage&)>;

    // Null when the device can't be opened. The callback runs on a background thread.
    virtual std::unique_ptr<MidiInputPort> openInput (int position, MessageCallback callback) = 0;
};

// The devices this run uses: the virtual devices that FLASHMERE_VIRTUAL_MIDI
// describes when it is set and not empty, otherwise the system's.
std::unique_ptr<MidiDeviceLayer> createMidiDevicesForThisRun();
