#pragma once

#include <juce_core/juce_core.h>

// The framing the update relies on: a message starts with 0xF0 and ends with
// the first 0xF7 after it, with only data bytes (below 0x80) between; an image
// is such messages end to end, from its first byte to its last.
namespace SysexFraming
{
    constexpr juce::uint8 startOfExclusive = 0xf0;
    constexpr juce::uint8 endOfExclusive   = 0xf7;

    // The length of the complete message at `start`, 0xF0 and 0xF7 included,
    // reading no more than `available` bytes; 0 when there is no complete
    // message there.
    size_t messageLengthAt (const juce::uint8* start, size_t available) noexcept;

    // True when the image is one or more complete messages end to end.
    bool isValidImage (const juce::uint8* data, size_t size) noexcept;

    // MIDI lets real-time bytes (0xF8 to 0xFF) stand anywhere, inside SysEx
    // too, but inside a firmware message one is far likelier a damaged file
    // than a clock tick: such an image is refused like any other fault, and
    // the fault names the byte and where it stands.
    constexpr bool isRealTime (juce::uint8 byte) noexcept { return byte >= 0xf8; }

    // Where an image first breaks the framing. `offset` counts from the
    // image's first byte; `byte` is the one found there (none for empty or
    // unfinished).
    struct Fault
    {
        enum class Kind
        {
            none,            // the image is valid
            empty,           // no bytes at all
            noStart,         // a message does not start with 0xF0
            statusInside,    // a status byte other than 0xF7 inside a message
            realTimeInside,  // a real-time byte inside a message
            unfinished       // the last message has no 0xF7; offset is its start
        };

        Kind kind = Kind::none;
        size_t offset = 0;
        juce::uint8 byte = 0;
    };

    Fault firstFault (const juce::uint8* data, size_t size) noexcept;
}
