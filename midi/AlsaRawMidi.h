#pragma once

// MIDI outputs through ALSA's raw MIDI interface (Linux only).
//
// A raw MIDI port gives what the update relies on: writes that the kernel
// takes whole or refuses (never drops), a drain that returns once the bytes
// have left, and an open that fails while another program holds the port.
// The port waits on the kernel with poll, so stop() can wake it. A send
// returns once the port has taken the message: messages gather while the
// last write goes out and go in one write once the driver is idle.

#include "midi/MidiDeviceLayer.h"
#include <alsa/asoundlib.h>
#include <functional>
#include <memory>
#include <vector>

// The few sound-system calls the outputs make. system() gives the real ones;
// tests put a fake sound system in their place. Results follow libasound:
// a negative errno value on failure.
struct AlsaRawMidiFunctions
{
    struct Subdevice
    {
        int device = 0;
        int subdevice = 0;
        juce::String name; // the port's own name, or its device's when it has none
    };

    // The card after `card` (-1 asks for the first); -1 when there is none.
    std::function<int (int card)> nextCard;
    std::function<juce::String (int card)> cardName;
    // The card's short id ("UM2"); may be left empty, then ids read as empty.
    std::function<juce::String (int card)> cardId;
    // The card's raw MIDI output subdevices.
    std::function<std::vector<Subdevice> (int card)> outputSubdevices;

    // snd_rawmidi_open for the output direction alone.
    std::function<int (snd_rawmidi_t** output, const char* name, int mode)> open;
    // Sets the port up for the waits below and returns its output buffer's size:
    // the port's poll reports room only once that buffer is (nearly) empty.
    // The system's enlarges a smaller buffer to largestWriteBytes first.
    std::function<ssize_t (snd_rawmidi_t*)> wakeOnlyWhenEmpty;
    // The port writes at most one buffer at a time and takes messages at most
    // one write ahead of what the driver has taken. Each write leaves the link
    // idle for a moment, so a fast device gets long writes: a write holds what
    // the device took in writeSpanMs at the rate it took the last write,
    // between the first write's firstWriteBytes (the kernel's default buffer,
    // 1.7 hundredths of the built-in image, 0.09 s at 48000 bytes per second)
    // and the buffer. A stop lets what was written go out, and the progress
    // runs at most one write ahead: neither then lasts much beyond writeSpanMs,
    // and a slow device keeps the first write's size.
    static constexpr size_t largestWriteBytes = 65536;
    static constexpr size_t firstWriteBytes = 4096;
    static constexpr double writeSpanMs = 100.0;
    // Writes without waiting: takes what fits, -EAGAIN when nothing does.
    std::function<ssize_t (snd_rawmidi_t*, const void* data, size_t size)> write;
    // Bytes written that the driver has not taken from the output buffer yet.
    std::function<ssize_t (snd_rawmidi_t*)> pendingBytes;
    // Waits at most timeoutMs for the output buffer to empty or for wakeFd to
    // become readable (-1: nothing but the port wakes it); -ENODEV when the
    // device reports an error.
    std::function<int (snd_rawmidi_t*, int wakeFd, int timeoutMs)> waitForOutput;
    // Whether the port's poll reports an error, without waiting: the kernel
    // answers so on every handle of a card that was unplugged, also once the
    // device is back under the same name.
    std::function<bool (snd_rawmidi_t*)> reportsError;
    // snd_rawmidi_drain: called only on an empty buffer, where it waits just
    // for the driver's own transfers to finish.
    std::function<int (snd_rawmidi_t*)> drain;
    // snd_rawmidi_drop: throws away what the output buffer holds, so that a
    // close does not wait for it. Fails (-ENODEV) on a device that has gone.
    std::function<int (snd_rawmidi_t*)> drop;
    // snd_rawmidi_close. The kernel first drains what is left in the output
    // buffer, for up to 10 s, holding the device's open lock all that time.
    std::function<int (snd_rawmidi_t*)> close;
    // A monotonic clock in milliseconds, for the stall timeout.
    std::function<double()> milliseconds;

    static AlsaRawMidiFunctions system();
};

struct AlsaRawMidiOutput
{
    int card = 0;
    int device = 0;
    int subdevice = 0;
    juce::String name; // as the user sees it in the device list
    juce::String cardId, cardName;
};

// What tells this port from every other, now and after the list has changed:
// its card, device and subdevice numbers with the card's id and name. A card
// number that another device takes over after an unplug gives another identity.
juce::String identityOf (const AlsaRawMidiOutput&);

// The card the port belongs to, as an identity: the kernel makes one card of
// each USB device, so its ports share one USB endpoint.
juce::String hardwareOf (const AlsaRawMidiOutput&);

// Every raw MIDI output subdevice of every card, ordered by card, device and
// subdevice. A port is named by its card; where a card has several ports, the
// port's own name is added.
std::vector<AlsaRawMidiOutput> listAlsaRawMidiOutputs (const AlsaRawMidiFunctions&);

// Opens the port for this program alone. Null when it can't be opened, for
// example while another program holds it.
std::unique_ptr<MidiOutputPort> openAlsaRawMidiOutput (const AlsaRawMidiFunctions&, const AlsaRawMidiOutput&);
