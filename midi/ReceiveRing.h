#pragma once

#include <juce_core/juce_core.h>
#include <atomic>

// Received bytes on their way from the input's thread to one reader: a
// single-producer, single-consumer ring. Each side owns its own position and
// publishes it with release ordering, so a byte is read only after it was
// written and written again only after it was read. When the ring is full,
// the newest bytes are dropped and counted; what is in it stays as it came.
template <int capacity>
class ReceiveRing final
{
public:
    // For the one writer: returns how many bytes it kept, from the first on.
    int write (const juce::uint8* data, int numBytes)
    {
        const auto w = writeCount.load (std::memory_order_relaxed);
        const auto r = readCount.load (std::memory_order_acquire);
        const auto room = size - (w - r);
        const auto n = juce::jmin (static_cast<juce::uint32> (juce::jmax (0, numBytes)), room);

        for (juce::uint32 i = 0; i < n; ++i)
            bytes[(w + i) % size] = data[i];

        writeCount.store (w + n, std::memory_order_release);

        if (n < static_cast<juce::uint32> (numBytes))
            dropped.fetch_add (static_cast<juce::uint32> (numBytes) - n, std::memory_order_relaxed);

        return static_cast<int> (n);
    }

    // For the one reader: copies up to maxBytes, oldest first; returns how many.
    int read (juce::uint8* dest, juce::uint32 maxBytes)
    {
        const auto r = readCount.load (std::memory_order_relaxed);
        const auto w = writeCount.load (std::memory_order_acquire);
        const auto n = juce::jmin (w - r, maxBytes);

        for (juce::uint32 i = 0; i < n; ++i)
            dest[i] = bytes[(r + i) % size];

        readCount.store (r + n, std::memory_order_release);
        return static_cast<int> (n);
    }

    // Bytes that found the ring full, since it was made.
    juce::uint32 droppedBytes() const noexcept { return dropped.load (std::memory_order_relaxed); }

private:
    static constexpr juce::uint32 size = static_cast<juce::uint32> (capacity);
    static_assert (capacity > 0 && (capacity & (capacity - 1)) == 0, "the counters wrap cleanly only for a power of two");

    juce::uint8 bytes[size] = {};
    // Bytes ever written and read; they wrap together, so w - r is always the fill.
    std::atomic<juce::uint32> writeCount { 0 }, readCount { 0 };
    std::atomic<juce::uint32> dropped { 0 };
};
