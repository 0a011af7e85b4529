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
            if (start[i] >= 0x80)
                return 0;
        }

        return 0;
    }

    bool isValidImage (const juce::uint8* data, size_t size) noexcept
    {
        if (data == nullptr || size == 0)
            return false;

        for (size_t position = 0; position < size;)
        {
            const auto length = messageLengthAt (data + position, size - position);
            if (length == 0)
                return false;
            position += length;
        }

        return true;
    }
}
