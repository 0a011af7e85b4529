/*
 * Checks that an image is whole SysEx messages end to end and measures each message, which the
 * transfer then sends one at a time.
 */
#include "protocol/SysexFraming.h"

namespace SysexFraming
{
    size_t messageLengthAt (const juce::uint8* start, size_t available) noexcept
    {
        if (start == nullptr || available < 2 || start[0] != startOfExclusive)
            return 0;

        for (size_t i = 1; i < available; ++i)
        {
            if (start[i] == endOfExclusive)
                return i + 1;
            // Any other byte with the top bit set makes the message invalid, and a message with no
            // end byte also gives 0.
            if (start[i] >= 0x80)
                return 0;
        }

        return 0;
    }

    bool isValidImage (const juce::uint8* data, size_t size) noexcept
    {
        return firstFault (data, size).kind == Fault::Kind::none;
    }

    Fault firstFault (const juce::uint8* data, size_t size) noexcept
    {
        using Kind = Fault::Kind;

        if (data == nullptr || size == 0)
            return { Kind::empty, 0, 0 };

        for (size_t position = 0; position < size;)
        {
            if (const auto length = messageLengthAt (data + position, size - position))
            {
                position += length;
                continue;
            }

            // A zero length is explained here: no start byte, a status or real-time byte inside
            // the message, or the image ending first. A three-byte message followed by a start
            // byte and one data byte gives unfinished at position 3.
            if (data[position] != startOfExclusive)
                return { Kind::noStart, position, data[position] };

            for (auto i = position + 1; i < size; ++i)
                if (data[i] >= 0x80)
                    return { isRealTime (data[i]) ? Kind::realTimeInside : Kind::statusInside, i, data[i] };

            return { Kind::unfinished, position, 0 };
        }

        return {};
    }
}
