/*
 * Tests that OutputChangeWatch turns system notices into calls of its change callback: a burst of
 * notices becomes one call once the settle time has passed since the last, a later notice becomes
 * a call of its own, and ending the watch unsubscribes. Notices plays the system: subscribe keeps
 * the watch's notice function and hands back an unsubscribe that sets ended. The change callback
 * counts calls and their time under the lock and wakes waitForCalls.
 */
#include "midi/OutputChangeWatch.h"
#include <gtest/gtest.h>
#include <condition_variable>
#include <mutex>

namespace
{
using Clock = std::chrono::steady_clock;

// The system's side of the watch: notices the test gives by hand.
struct Notices
{
    std::mutex lock;
    std::condition_variable changed;
    std::function<void()> notice;
    bool ended = false;
    int calls = 0;
    Clock::time_point calledAt;

    OutputChangeWatch::Subscribe subscribe()
    {
        return [this] (std::function<void()> n)
        {
            notice = std::move (n);
            // The function returned here is the unsubscribe, which the watch is expected to call
            // when it is destroyed.
            return [this] { ended = true; };
        };
    }

    std::function<void()> outputsMayHaveChanged()
    {
        return [this]
        {
            const std::lock_guard<std::mutex> hold (lock);
            ++calls;
            // Only the latest call's time is kept, so after the first wait this is when the
            // coalesced call came.
            calledAt = Clock::now();
            changed.notify_all();
        };
    }

    bool waitForCalls (int n)
    {
        std::unique_lock<std::mutex> hold (lock);
        // The predicate also covers calls made before the wait began; twenty seconds only bounds a
        // hang.
        return changed.wait_for (hold, std::chrono::seconds (20), [&] { return calls >= n; });
    }
};

TEST (OutputChangeWatch, ABurstOfNoticesBecomesOneCallOnceTheListHadTimeToSettle)
{
    constexpr int settleMs = 100;
    Notices system;

    {
        auto watch = OutputChangeWatch::start (system.subscribe(), system.outputsMayHaveChanged(), settleMs);
        ASSERT_NE (watch, nullptr);
        ASSERT_NE (system.notice, nullptr);

        // A device that comes or goes gives several notices.
        Clock::time_point lastNotice;
        for (int i = 0; i < 3; ++i)
        {
            lastNotice = Clock::now();
            system.notice();
        }

        ASSERT_TRUE (system.waitForCalls (1));
        // The settle time is counted from the last notice of the burst, not the first: with 100
        // ms, the call may come no sooner than 100 ms after the third notice.
        EXPECT_GE (system.calledAt - lastNotice, std::chrono::milliseconds (settleMs));

        // A later notice is a change of its own.
        system.notice();
        ASSERT_TRUE (system.waitForCalls (2));
        EXPECT_FALSE (system.ended);
    }

    EXPECT_TRUE (system.ended);
    EXPECT_EQ (system.calls, 2);
}

TEST (OutputChangeWatch, GoesAtOnceWithANoticePendingAndCallsNothingAfterwards)
{
    Notices system;
    // A settle time of 600000 ms keeps the pending notice from being acted on, so ending the watch
    // must drop it rather than wait it out.
    auto watch = OutputChangeWatch::start (system.subscribe(), system.outputsMayHaveChanged(), 600000);
    ASSERT_NE (watch, nullptr);

    system.notice();
    watch.reset();

    EXPECT_TRUE (system.ended);
    EXPECT_EQ (system.calls, 0);
}
}

TEST (OutputChangeWatch, IsNoneWhereTheSystemGivesNoNotices)
{
    // The selector then reads the list again by itself, every few seconds.
    const OutputChangeWatch::Subscribe nothing = [] (std::function<void()>) { return std::function<void()>(); };
    // An empty unsubscribe marks a system without notices; start then gives no watch, using its
    // default settle time.
    EXPECT_EQ (OutputChangeWatch::start (nothing, [] {}), nullptr);
}
