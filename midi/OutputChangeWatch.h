#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Turns the system's notices that a MIDI output came or went into one call of
// outputsMayHaveChanged, settleMs after the last notice of a burst: the
// system's device lists lag behind its notices, and a device that comes or
// goes sends several. The call runs on a thread of the watch's own, never
// after the watch has gone.
class OutputChangeWatch final
{
public:
    // Starts the system's notices, each of which calls `notice` on any thread;
    // returns what ends them (called before the watch goes), or nothing when
    // the system gives none.
    using Subscribe = std::function<std::function<void()> (std::function<void()> notice)>;

    static constexpr int settleMs = 500;

    // Null when no thread can be started, or when the subscription gave no
    // way to end it (the system gives no notices).
    static std::unique_ptr<OutputChangeWatch> start (const Subscribe&, std::function<void()> outputsMayHaveChanged,
                                                     int settleMs = OutputChangeWatch::settleMs);
    ~OutputChangeWatch();

private:
    OutputChangeWatch (std::function<void()> outputsMayHaveChanged, int settleMs);
    void notice();
    void run();

    const std::function<void()> outputsMayHaveChanged;
    const std::chrono::milliseconds settle;
    std::mutex lock;
    std::condition_variable changed;
    bool pending = false, quitting = false;
    std::chrono::steady_clock::time_point due;
    std::function<void()> unsubscribe;
    std::thread thread;
};
