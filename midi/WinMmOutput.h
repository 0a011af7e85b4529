#pragma once

// MIDI outputs through Windows' multimedia MIDI (WinMM).
//
// Why not the framework's MidiOutput on Windows: its long-message send drops a
// message without a word when preparing or sending the header fails, and waits
// for the device to finish with no time limit, so a stalled device blocks the
// update for ever and nothing can interrupt it.
//
// WinMM's long-message send itself blocks, on both MIDI stacks a Windows
// machine may have: the classic in-box USB-MIDI driver returns once the bytes
// are out, and Windows MIDI Services (Windows 11) waits for its service to take
// each 2048-byte piece, up to a few seconds a piece, then fails the call. So
// this port makes every send call on a thread of its own and waits for it with
// a deadline: stop() and the stall limit act from the thread that sent, within
// the bounds MidiOutputPort promises, while a header the system still holds is
// kept alive (and prepared) until the system gives it back.
//
// The port logic here is plain C++ driven by a small table of the WinMM calls,
// so it builds and is tested everywhere; the real table lives in a Windows-only
// file.

#include "midi/MidiDeviceLayer.h"
#include <functional>
#include <memory>
#include <vector>

struct WinMmFunctions
{
    using Handle = void*; // an open output (HMIDIOUT)

    enum class Result
    {
        ok,
        busy,  // the device is still busy with earlier data (MIDIERR_NOTREADY, MIDIERR_STILLPLAYING)
        failed // any other error
    };

    // One long message as the system sees it: it owns a copy of the bytes and
    // must stay where it is from prepare until unprepare succeeds.
    struct Header
    {
        virtual ~Header() = default;
    };

    std::function<unsigned()> numberOfOutputs;
    // The device's name at this WinMM index; false when the system can't say.
    std::function<bool (unsigned index, juce::String& name)> outputName;
    // The device's interface path, empty when the driver gives none.
    std::function<juce::String (unsigned index)> interfacePath;

    std::function<Result (unsigned index, Handle& opened)> open;
    std::function<std::unique_ptr<Header> (const juce::uint8* data, int numBytes)> makeHeader;
    std::function<Result (Handle, Header&)> prepare;
    // May block until the device has taken the message, or until the system
    // gives up on it; called on the port's send thread only.
    std::function<Result (Handle, Header&)> sendLong;
    // True once the device has finished with the header (MHDR_DONE).
    std::function<bool (const Header&)> isDone;
    std::function<Result (Handle, Header&)> unprepare;
    // Up to three bytes of a channel or system message, packed as WinMM wants
    // them; may block like sendLong, and is called where sendLong is.
    std::function<Result (Handle, juce::uint32 packed)> sendShort;
    // Hands every pending header back, marked done; on the classic stack it
    // also turns off every note on all 16 channels of the device, so the port
    // calls it only while the system still holds one of its headers.
    std::function<Result (Handle)> reset;
    std::function<Result (Handle)> close;

    // Which MIDI stack WinMM goes through, as the log names it ("the classic
    // MIDI stack", "Windows MIDI Services").
    std::function<juce::String()> stackName;
    // One line for whoever reads the program's diagnostics.
    std::function<void (const juce::String&)> log;

    // The clock the waits run on, in milliseconds, and a wait on it that ends
    // early once `wake` is signalled.
    std::function<juce::int64()> now;
    std::function<void (juce::WaitableEvent& wake, int ms)> wait;

    static WinMmFunctions system(); // Windows only
};

struct WinMmOutput
{
    unsigned index = 0;    // WinMM's device number
    juce::String name;       // as the framework lists it
    juce::String identifier; // the framework's identifier for it
    juce::String interfacePath; // empty when the driver gives none
};

// The outputs in WinMM's order, named and identified as the framework names
// and identifies them on Windows: the interface path, or the name when there is
// none, with "-2", "-3"... added to repeats.
std::vector<WinMmOutput> listWinMmOutputs (const WinMmFunctions&);

// Opens the output the framework lists under this identifier. Null when it is
// no longer there or can't be opened, for example while another program holds
// it. An identifier that is an interface path names the device even when its
// name has changed since (Windows MIDI Services may rename a device): that open
// is logged. The one refusal on a name is where the framework and WinMM
// disagree on which device an identifier means, as when the name belongs to
// another listed device: the framework counts devices in its own list, which
// skips any the system can't describe.
std::unique_ptr<MidiOutputPort> openWinMmOutput (const WinMmFunctions&, const juce::String& identifier,
                                                 const juce::String& name);

// The same through the system's WinMM (Windows only).
std::unique_ptr<MidiOutputPort> openWinMmOutput (const juce::String& identifier, const juce::String& name);
