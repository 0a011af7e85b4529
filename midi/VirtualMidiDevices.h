#pragma once

#include "midi/MidiDeviceLayer.h"
#include <functional>
#include <vector>

// Stand-in output devices, for machines without MIDI hardware and for trying
// the program without a pedal. Described by text such as
//   "Tindral Flanger,rate=20000,capture=/tmp/pedal.syx;Busy Synth,busy"
// devices separated by ";", options after "," (blanks around both trimmed):
//   rate=N          takes N bytes per second (absent or 0: at once)
//   buffer=N        with rate: takes up to N bytes at once into a buffer that
//                   drains at the rate, as a raw MIDI port does (the kernel's
//                   default is 4096), so a send returns once its bytes are in
//                   the buffer and a drain waits until the buffer is empty. A
//                   send first waits for the buffer to empty, so nothing is in
//                   flight while a message goes in; a message longer than N
//                   goes in N-byte pieces, each after the buffer emptied.
//                   Absent or 0: each send is held until its last byte is through.
//   capture=PATH    every message taken is appended to PATH, which starts empty
//   busy            opening fails, as when another program holds the device
//   unplug-after=N  after N messages the device is gone from the list and drops the rest
//   replug-after=S  with unplug-after: S seconds after it went (decimals allowed) the
//                   device is back, at the end of the list, and takes everything;
//                   a port opened before it went stays dead
//   plug-after=S    listed only S seconds after the program started (decimals
//                   allowed), after the devices listed from the start: a pedal
//                   plugged in while the program runs
//   unplug-at=S     S seconds after the program started the device is gone
//                   from the list, whatever it is doing, and drops the rest
//   unannounced     its coming and going is not announced: the program learns
//                   of it only when it reads the list (as where the system
//                   gives no notice), so its entry can stand for a device gone
//   stall-after=N   takes N messages, then takes no more bytes while staying listed
//                   (a send waits until the port gives up as stalled, or is stopped)
//   log=PATH        one line per message taken is appended to PATH, which starts
//                   empty: "<taken> <through> <returned> <bytes> <asked>", times
//                   in nanoseconds of std::chrono::steady_clock (CLOCK_MONOTONIC
//                   on Linux, so other processes can compare): when the device
//                   took the message's first byte, when its last byte is
//                   through, when the send returned (late by however long the
//                   system took to wake the sender), its length, and when the
//                   send reached the device (before taken only with buffer=,
//                   while the send waited for the buffer to empty)
struct VirtualDeviceDescription
{
    juce::String name;
    double bytesPerSecond = 0.0;
    int bufferBytes = 0;    // 0: no buffer, each send is held until it is through
    juce::String capturePath;
    juce::String logPath;
    bool busy = false;
    int unplugAfter = -1;   // -1: never
    double replugAfterSeconds = -1.0;   // below 0: never back
    int stallAfter = -1;    // -1: never
    double plugAfterSeconds = -1.0;   // below 0: listed from the start
    bool unannounced = false;
    double unplugAtSeconds = -1.0;    // below 0: never by the clock
    juce::String usbDevice;   // devices that name the same one are ports of one USB device
};

// The options above, one table: the parser reads them from here, and a test
// checks that the README and the manual page describe every one.
struct VirtualDeviceOption
{
    const char* key;
    const char* value;   // what follows "=" ("N", "S", "PATH"); null for an option without one
    bool (*read) (const juce::String& value, VirtualDeviceDescription& device);   // false: not understood
};

const std::vector<VirtualDeviceOption>& virtualDeviceOptions();

using ProblemReporter = std::function<void (const juce::String&)>;

// Reads the description text; options it does not know or cannot read are
// reported once each and otherwise ignored.
std::vector<VirtualDeviceDescription> parseVirtualDevices (const juce::String& text, const ProblemReporter& report);

// The devices the text describes (and no input devices). Capture files are
// created empty here, when the devices are listed. Each device's identity is
// the device itself, wherever it stands in the list.
std::unique_ptr<MidiDeviceLayer> createVirtualMidiDevices (const juce::String& text, const ProblemReporter& report);

// The environment variable that switches the program to virtual devices.
inline const char* const virtualMidiVariable = "FLASHMERE_VIRTUAL_MIDI";
