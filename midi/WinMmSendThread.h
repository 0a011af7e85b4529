#pragma once

#include "midi/WinMmOutput.h"
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

// Makes a port's send calls, which may block inside Windows for seconds, one
// at a time on a thread of its own, so that the thread that asked can stop
// waiting for one while it is still inside the system. Whoever gave up on a
// call leaves the thread with what must follow once the call returns (give the
// header back, close the device); the thread does it and ends.
class WinMmSendThread final
{
public:
    using Result = WinMmFunctions::Result;

    // Null when the system gives no thread.
    static std::unique_ptr<WinMmSendThread> start();

    // Ends the thread; only while no call is in flight (see leave()).
    ~WinMmSendThread();

    // Signalled when a call returns; the port's waits end on it, and stop() signals it too.
    juce::WaitableEvent& wake() noexcept { return state->wake; }

    // Starts one call; none may be in flight.
    void hand (std::function<Result()> call);

    // The call's result once it has returned, which frees the thread for the next.
    std::optional<Result> result();

    // Takes back a call that has not started yet; false when it is inside the
    // system (or has returned, which result() then tells).
    bool withdraw();

    // A call handed over has not returned yet.
    bool inFlight();

    // For the owner's last act: runs `then` now when no call is in flight,
    // otherwise on this thread once the call returns, and lets the thread go.
    void leave (std::function<void()> then);

private:
    struct State
    {
        std::mutex lock;
        std::condition_variable changed;
        std::function<Result()> call;   // handed over, not started
        bool calling = false;           // inside the system
        std::optional<Result> returned; // not yet collected by result()
        std::function<void()> then;     // what follows a call left behind
        bool quitting = false;
        juce::WaitableEvent wake;
    };

    explicit WinMmSendThread (std::shared_ptr<State>);
    static void run (const std::shared_ptr<State>&);

    std::shared_ptr<State> state;
    std::thread thread;
};
