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
}
