#pragma once

#include "midi/MidiDeviceLayer.h"
#include <functional>
#include <vector>

// Stand-in output devices, for machines without MIDI hardware and for trying
// the program without a pedal. Described by text such as
//   "Tindral Flanger,rate=20000,capture=/tmp/pedal.syx;Busy Synth,busy"
// devices separated by ";", options after "," (blanks around both trimmed):
//   rate=N          takes N bytes per second (absent or 0: at once)
//   buffer=N        with rate: a buffer of N bytes that drains at the rate,
//                   as a raw MIDI port's does (the kernel's default is 4096),
//                   and the port gathers and writes the way the program's raw
//                   MIDI port does: nothing is in flight while a write goes in.
//                   Once the buffer has emptied into the device's driver (its
//                   last 256 bytes still going out), sends gather messages in
//                   the port and return; once the driver is idle, what gathered
//                   goes in one write of at most N bytes (a message longer than
//                   N goes alone, in N-byte pieces, each after the buffer
//                   emptied). A drain writes what gathered and waits until the
//                   buffer is empty; a stop drops what gathered.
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
//                   on Linux, so other processes can compare): when the write
//                   that carried the message's first byte went in, when its
//                   last byte is through, when the send returned (late by
//                   however long the system took to wake the sender; with
//                   buffer=, usually before the write), its length, and when
//                   the send reached the device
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
