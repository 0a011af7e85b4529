#include "midi/SoundDeviceNotices.h"
#include <gtest/gtest.h>
#include <atomic>
#include <chrono>
#include <thread>

namespace
{
bool waitFor (const std::atomic<int>& count, int atLeast)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (count.load() < atLeast && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    return count.load() >= atLeast;
}
}

TEST (SoundDeviceNotices, ACardsNodesComingAndGoingAreNoticedAndSoIsTheFolderItself)
{
    // A machine that never had a sound card has no /dev/snd: the folder is
    // waited for, then watched.
    const auto dev = juce::File::createTempFile ("dev");
    ASSERT_TRUE (dev.createDirectory());
    const auto snd = dev.getChildFile ("snd");

    std::atomic<int> notices { 0 };
    auto unsubscribe = soundDeviceFolderNotices (snd.getFullPathName()) ([&] { ++notices; });
    ASSERT_NE (unsubscribe, nullptr);

    // The folder made, a card's node made and gone: each is noticed.
    const std::function<bool()> steps[] = {
        [&] { return snd.createDirectory().wasOk(); },
        [&] { return snd.getChildFile ("midiC1D0").create().wasOk(); },
        [&] { return snd.getChildFile ("midiC1D0").deleteFile(); },
    };
    for (const auto& step : steps)
    {
        const auto before = notices.load();
        ASSERT_TRUE (step());
        EXPECT_TRUE (waitFor (notices, before + 1)) << notices.load();
    }

    // Nothing beside the sound folder counts, and nothing comes after the end.
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    const auto beforeUnrelated = notices.load();
    ASSERT_TRUE (dev.getChildFile ("unrelated").create().wasOk());
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_EQ (notices.load(), beforeUnrelated);

    unsubscribe();
    const auto atEnd = notices.load();
    snd.getChildFile ("midiC2D0").create();
    std::this_thread::sleep_for (std::chrono::milliseconds (100));
    EXPECT_EQ (notices.load(), atEnd);
    dev.deleteRecursively();
}
