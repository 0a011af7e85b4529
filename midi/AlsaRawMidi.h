#pragma once

// MIDI outputs through ALSA's raw MIDI interface (Linux only).
//
// A raw MIDI port opened in blocking mode gives what the update relies on: a
// write that waits for room in the port's buffer instead of dropping bytes,
// a drain that returns once the bytes have left, and an open that fails while
// another program holds the port.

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
    std::function<int (snd_rawmidi_t*, int nonblock)> setNonblock;
    std::function<ssize_t (snd_rawmidi_t*, const void* data, size_t size)> write;
    // Waits at most timeoutMs for room in the output buffer.
    std::function<int (snd_rawmidi_t*, int timeoutMs)> waitForRoom;
    std::function<int (snd_rawmidi_t*)> drain;
    std::function<int (snd_rawmidi_t*)> close;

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

// Every raw MIDI output subdevice of every card, ordered by card, device and
// subdevice. A port is named by its card; where a card has several ports, the
// port's own name is added.
std::vector<AlsaRawMidiOutput> listAlsaRawMidiOutputs (const AlsaRawMidiFunctions&);

// Opens the port in blocking mode for this program alone. Null when it can't
// be opened, for example while another program holds it.
std::unique_ptr<MidiOutputPort> openAlsaRawMidiOutput (const AlsaRawMidiFunctions&, const AlsaRawMidiOutput&);

// The system's devices with outputs through these functions; inputs stay with
// the framework.
std::unique_ptr<MidiDeviceLayer> createSystemMidiDevices (AlsaRawMidiFunctions);
