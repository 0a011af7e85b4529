// The real WinMM calls behind WinMmFunctions (Windows only).

#include "midi/WinMmOutput.h"
#include "midi/FrameworkSystemMidiDevices.h"
#include "midi/OutputChangeWatch.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#include <mmddk.h>
#include <cfgmgr32.h>
#include <chrono>
#include <iostream>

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

// Windows MIDI Services serves WinMM programs through a driver of its own,
// wdmaud2.drv, which WinMM loads in place of the classic wdmaud.drv.
juce::String stackInUse()
{
    return GetModuleHandleW (L"wdmaud2.drv") != nullptr ? "Windows MIDI Services" : "the classic MIDI stack";
}

// A window program has no console, so the line goes to a debugger too.
void logLine (const juce::String& line)
{
    const auto text = "Flashmere: " + line;
    std::cerr << text << std::endl;
    OutputDebugStringW ((text + "\n").toWideCharPointer());
}

// The device interface class of MIDI outputs, on both MIDI stacks.
const GUID midiOutputInterfaceClass { 0x6dc23320, 0xab33, 0x4ce4, { 0x80, 0xd4, 0xbb, 0xb3, 0xeb, 0xbf, 0x28, 0x14 } };

DWORD CALLBACK onDeviceNotice (HCMNOTIFICATION, PVOID context, CM_NOTIFY_ACTION action, PCM_NOTIFY_EVENT_DATA, DWORD)
{
    if (action == CM_NOTIFY_ACTION_DEVICEINTERFACEARRIVAL || action == CM_NOTIFY_ACTION_DEVICEINTERFACEREMOVAL)
        (*static_cast<const std::function<void()>*> (context))();

    return ERROR_SUCCESS;
}

// The device notices arrived with Windows 8: they are looked up when first
// wanted, so that the program still starts where they are missing (and
// MinGW's cfgmgr32.h declares their types but not the calls).
using RegisterNotification = CONFIGRET (WINAPI*) (PCM_NOTIFY_FILTER, PVOID, PCM_NOTIFY_CALLBACK, PHCMNOTIFICATION);
using UnregisterNotification = CONFIGRET (WINAPI*) (HCMNOTIFICATION);

template <typename Function>
Function deviceCall (const char* name)
{
    static juce::DynamicLibrary cfgmgr32 ("cfgmgr32.dll"); // kept for the program's life
    return reinterpret_cast<Function> (cfgmgr32.getFunction (name));
}

// Notices from the system's thread pool whenever a MIDI output's interface
// arrives or goes away.
std::function<void()> subscribeToOutputChanges (std::function<void()> notice)
{
    const auto registerNotification = deviceCall<RegisterNotification> ("CM_Register_Notification");
    const auto unregisterNotification = deviceCall<UnregisterNotification> ("CM_Unregister_Notification");
    if (registerNotification == nullptr || unregisterNotification == nullptr)
        return {};

    auto context = std::make_shared<const std::function<void()>> (std::move (notice));

    CM_NOTIFY_FILTER filter {};
    filter.cbSize = sizeof (filter);
    filter.FilterType = CM_NOTIFY_FILTER_TYPE_DEVICEINTERFACE;
    filter.u.DeviceInterface.ClassGuid = midiOutputInterfaceClass;

    HCMNOTIFICATION registration = nullptr;
    if (registerNotification (&filter, const_cast<std::function<void()>*> (context.get()), onDeviceNotice,
                              &registration) != CR_SUCCESS)
        return {};

    // Unregistering waits for callbacks under way; the context outlives them.
    return [unregisterNotification, registration, context] { unregisterNotification (registration); };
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
    f.stackName = stackInUse;
    f.log = logLine;
    f.now = []
    {
        using namespace std::chrono;
        return static_cast<juce::int64> (duration_cast<milliseconds> (steady_clock::now().time_since_epoch()).count());
    };
    f.wait = [] (juce::WaitableEvent& wake, int ms) { wake.wait (ms); };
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

std::unique_ptr<OutputChangeWatch> watchListedSystemOutputs (std::function<void()> outputsMayHaveChanged)
{
    return OutputChangeWatch::start (subscribeToOutputChanges, std::move (outputsMayHaveChanged));
}
