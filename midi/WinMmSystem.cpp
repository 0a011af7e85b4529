// The real WinMM calls behind WinMmFunctions (Windows only).

#include "midi/WinMmOutput.h"
#include "midi/FrameworkSystemMidiDevices.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>
#include <chrono>
#include <thread>

namespace
{
using Result = WinMmFunctions::Result;

struct SystemHeader : WinMmFunctions::Header
{
    SystemHeader (const juce::uint8* data, int numBytes) : bytes (data, data + numBytes)
    {
        header.lpData = bytes.data();
        header.dwBufferLength = header.dwBytesRecorded = static_cast<DWORD> (numBytes);
    }

    std::vector<char> bytes;
    MIDIHDR header {};
};

HMIDIOUT out (WinMmFunctions::Handle h) { return static_cast<HMIDIOUT> (h); }
MIDIHDR& midiHeader (WinMmFunctions::Header& h) { return static_cast<SystemHeader&> (h).header; }

Result resultOf (MMRESULT result)
{
    switch (result)
    {
        case MMSYSERR_NOERROR:     return Result::ok;
        case MIDIERR_NOTREADY:
        case MIDIERR_STILLPLAYING: return Result::busy;
        default:                   return Result::failed;
    }
}

// The device interface path the framework identifies outputs by.
juce::String interfacePathOf (unsigned index)
{
    const auto device = reinterpret_cast<HMIDIOUT> (static_cast<UINT_PTR> (index));
    ULONG size = 0;
    WCHAR path[512] = {};

    if (midiOutMessage (device, DRV_QUERYDEVICEINTERFACESIZE, reinterpret_cast<DWORD_PTR> (&size), 0) != MMSYSERR_NOERROR
        || ! juce::isPositiveAndBelow (size, sizeof (path))
        || midiOutMessage (device, DRV_QUERYDEVICEINTERFACE, reinterpret_cast<DWORD_PTR> (path), sizeof (path)) != MMSYSERR_NOERROR)
        return {};

    return juce::String (path);
}
}

WinMmFunctions WinMmFunctions::system()
{
    WinMmFunctions f;
    f.numberOfOutputs = [] { return static_cast<unsigned> (midiOutGetNumDevs()); };
    f.outputName = [] (unsigned index, juce::String& name)
    {
        MIDIOUTCAPSW caps {};
        if (midiOutGetDevCapsW (index, &caps, sizeof (caps)) != MMSYSERR_NOERROR)
            return false;

        name = juce::String (caps.szPname);
        return true;
    };
    f.interfacePath = interfacePathOf;
    f.open = [] (unsigned index, Handle& opened)
    {
        HMIDIOUT h = nullptr;
        const auto result = resultOf (midiOutOpen (&h, index, 0, 0, CALLBACK_NULL));
        opened = h;
        return result;
    };
    f.makeHeader = [] (const juce::uint8* data, int numBytes) -> std::unique_ptr<Header>
    {
        return std::make_unique<SystemHeader> (data, numBytes);
    };
    f.prepare   = [] (Handle h, Header& header) { return resultOf (midiOutPrepareHeader (out (h), &midiHeader (header), sizeof (MIDIHDR))); };
    f.sendLong  = [] (Handle h, Header& header) { return resultOf (midiOutLongMsg (out (h), &midiHeader (header), sizeof (MIDIHDR))); };
    f.unprepare = [] (Handle h, Header& header) { return resultOf (midiOutUnprepareHeader (out (h), &midiHeader (header), sizeof (MIDIHDR))); };
    f.isDone = [] (const Header& header)
    {
        // The driver sets the flag from its own thread.
        const volatile DWORD& flags = static_cast<const SystemHeader&> (header).header.dwFlags;
        return (flags & MHDR_DONE) != 0;
    };
    f.sendShort = [] (Handle h, juce::uint32 packed) { return resultOf (midiOutShortMsg (out (h), static_cast<DWORD> (packed))); };
    f.reset = [] (Handle h) { return resultOf (midiOutReset (out (h))); };
    f.close = [] (Handle h) { return resultOf (midiOutClose (out (h))); };
    f.now = []
    {
        using namespace std::chrono;
        return static_cast<juce::int64> (duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count());
    };
    f.sleep = [] (int ms) { std::this_thread::sleep_for (std::chrono::milliseconds (ms)); };
    return f;
}

std::unique_ptr<MidiOutputPort> openWinMmOutput (const juce::String& identifier, const juce::String& name)
{
    return openWinMmOutput (WinMmFunctions::system(), identifier, name);
}

std::unique_ptr<MidiOutputPort> openListedSystemOutput (const juce::String& identifier, const juce::String& name)
{
    return openWinMmOutput (identifier, name);
}
