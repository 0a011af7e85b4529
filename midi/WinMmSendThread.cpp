/*
 * Runs handed calls one at a time on a thread of its own. hand() stores a call, run() takes it
 * under the lock, makes it unlocked, then stores its result and signals wake for result() to
 * collect. withdraw() can cancel a call not yet taken. State lives in a shared pointer, so after
 * leave() detaches the thread it still owns the state and runs the final action itself.
 */
#include "midi/WinMmSendThread.h"
#include <system_error>

WinMmSendThread::WinMmSendThread (std::shared_ptr<State> s) : state (std::move (s)) {}

std::unique_ptr<WinMmSendThread> WinMmSendThread::start()
{
    std::unique_ptr<WinMmSendThread> sender (new WinMmSendThread (std::make_shared<State>()));

    try
    {
        // The thread holds its own copy of the state pointer, which keeps the state alive after a
        // detach.
        sender->thread = std::thread ([s = sender->state] { run (s); });
    }
    catch (const std::system_error&)
    {
        // With no thread started, the destructor finds nothing joinable and returns at once.
        return {};
    }

    return sender;
}

WinMmSendThread::~WinMmSendThread()
{
    if (! thread.joinable())
        return;

    {
        const std::lock_guard<std::mutex> hold (state->lock);
        state->quitting = true;
    }
    state->changed.notify_all();
    thread.join();
}

void WinMmSendThread::hand (std::function<Result()> call)
{
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        jassert (state->call == nullptr && ! state->calling && ! state->returned.has_value());
        state->call = std::move (call);
    }
    state->changed.notify_all();
}

std::optional<WinMmSendThread::Result> WinMmSendThread::result()
{
    const std::lock_guard<std::mutex> hold (state->lock);
    auto r = state->returned;
    // Cleared so that each result is collected once; hand() expects it empty.
    state->returned.reset();
    return r;
}

bool WinMmSendThread::withdraw()
{
    const std::lock_guard<std::mutex> hold (state->lock);
    if (state->call == nullptr)
        return false;

    // Cleared under the lock, so run() can no longer take it.
    state->call = nullptr;
    return true;
}

bool WinMmSendThread::inFlight()
{
    const std::lock_guard<std::mutex> hold (state->lock);
    return state->call != nullptr || state->calling;
}

void WinMmSendThread::leave (std::function<void()> then)
{
    {
        const std::lock_guard<std::mutex> hold (state->lock);
        state->call = nullptr; // one not started never reaches the system

        // The call is inside the system: the thread is detached so that nobody waits for it.
        if (state->calling)
        {
            state->then = std::move (then);
            thread.detach();
            return;
        }
    }

    then();
}

void WinMmSendThread::run (const std::shared_ptr<State>& s)
{
    std::unique_lock<std::mutex> hold (s->lock);

    for (;;)
    {
        s->changed.wait (hold, [&] { return s->call != nullptr || s->quitting; });
        if (s->call == nullptr)
            return;

        auto call = std::move (s->call);
        s->call = nullptr;
        s->calling = true;
        // Unlocked during the call so that result(), withdraw() and leave() don't block on it.
        hold.unlock();

        const auto r = call();
        // Drops the call's captures, such as a header, before the result is published.
        call = nullptr;

        hold.lock();
        s->calling = false;
        s->returned = r;
        s->wake.signal();

        // Only leave() sets this, and it has already detached the thread, so the thread ends after
        // running it.
        if (s->then != nullptr)
        {
            const auto then = std::move (s->then);
            s->then = nullptr;
            hold.unlock();
            then();
            return;
        }
    }
}
