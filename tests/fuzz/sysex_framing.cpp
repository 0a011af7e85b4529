// Fuzzes the framing check and the message walker the transfer relies on.
// libFuzzer hands over a buffer of exactly `size` bytes, so AddressSanitizer
// stops any read past the end; a walker that loops is caught by -timeout.
#include "FuzzCheck.h"
#include "protocol/SysexFraming.h"
#include <cstdlib>
#include <optional>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size);

namespace
{
// The framing written out plainly: F0, data bytes below 0x80, F7, again and
// again to the last byte. The message lengths, or nothing for a bad image.
std::optional<std::vector<size_t>> referenceSplit (const juce::uint8* data, size_t size)
{
    std::vector<size_t> lengths;
    size_t start = 0;
    bool inMessage = false;

    for (size_t i = 0; i < size; ++i)
    {
        const auto b = data[i];
        if (! inMessage)
        {
            if (b != 0xf0)
                return std::nullopt;
            inMessage = true;
            start = i;
        }
        else if (b == 0xf7)
        {
            lengths.push_back (i + 1 - start);
            inMessage = false;
        }
        else if (b >= 0x80)
        {
            return std::nullopt;
        }
    }

    if (inMessage || lengths.empty())
        return std::nullopt;
    return lengths;
}


// Checks both functions on one image against the reference.
void checkImage (const juce::uint8* data, size_t size)
{
    const auto expected = referenceSplit (data, size);
    check (SysexFraming::isValidImage (data, size) == expected.has_value());

    if (expected)
    {
        size_t position = 0;
        for (auto length : *expected)
        {
            check (SysexFraming::messageLengthAt (data + position, size - position) == length);
            position += length;
        }
        check (position == size);
    }

    // At any position, the length is that of the one message the reference sees
    // there. A scan from 0xF0 stops at the next byte of 0x80 or more, the next
    // 0xF0 included, so this stays linear.
    for (size_t at = 0; at < size; ++at)
    {
        const auto length = SysexFraming::messageLengthAt (data + at, size - at);
        check (length <= size - at);
        check (length == 0 || data[at] == 0xf0);
        if (length != 0)
        {
            const auto one = referenceSplit (data + at, length);
            check (one.has_value() && one->size() == 1);
        }
    }
}
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    checkImage (data, size);

    // Random bytes are seldom a valid image, so also build one from them: each
    // 0xF7 ends a message, every other byte becomes a data byte.
    std::vector<juce::uint8> image;
    bool open = false;
    for (size_t i = 0; i < size; ++i)
    {
        if (! open)
        {
            image.push_back (0xf0);
            open = true;
        }
        if (data[i] == 0xf7)
        {
            image.push_back (0xf7);
            open = false;
        }
        else
        {
            image.push_back (data[i] & 0x7f);
        }
    }
    if (open)
        image.push_back (0xf7);

    // An exact-size heap copy, so a read past the end is caught here as well.
    auto* copy = static_cast<juce::uint8*> (std::malloc (image.size()));
    std::copy (image.begin(), image.end(), copy);
    check (image.empty() || SysexFraming::isValidImage (copy, image.size()));
    checkImage (copy, image.size());
    std::free (copy);
    return 0;
}
