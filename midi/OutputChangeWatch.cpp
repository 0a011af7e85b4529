/*
 * Implements the debounced output watch: start builds the watch, starts its thread in run, then
 * subscribes with a notice that only sets pending and pushes due forward under the lock. run waits
 * for pending, then keeps waiting while due lies ahead, so a burst of notices yields one call,
 * made with the lock released. The destructor unsubscribes first, then sets quitting and joins the
 * thread.
 */
#include "midi/OutputChangeWatch.h"
#include <system_error>

OutputChangeWatch::OutputChangeWatch (std::function<void()> callback, int ms)
    : outputsMayHaveChanged (std::move (callback)), settle (ms)
{
}

std::unique_ptr<OutputChangeWatch> OutputChangeWatch::start (const Subscribe& subscribe, std::function<void()> callback,
                                                             int ms)
{
    std::unique_ptr<OutputChangeWatch> watch (new OutputChangeWatch (std::move (callback), ms));

    try
    {
        // The thread starts before the subscription, so a notice that arrives at once already has
        // a waiter.
        watch->thread = std::thread ([w = watch.get()] { w->run(); });
    }
    catch (const std::system_error&)
    {
        return {};
    }

    watch->unsubscribe = subscribe ([w = watch.get()] { w->notice(); });

    // No notices to be had: the caller reads the list again by itself.
    if (watch->unsubscribe == nullptr)
        return {};

    return watch;
}

OutputChangeWatch::~OutputChangeWatch()
{
    // No notice may arrive once the watch is gone.
    if (unsubscribe != nullptr)
        unsubscribe();

    {
        const std::lock_guard<std::mutex> hold (lock);
        quitting = true;
    }
    changed.notify_all();
    thread.join();
}

void OutputChangeWatch::notice()
{
    {
        const std::lock_guard<std::mutex> hold (lock);
        pending = true;
        due = std::chrono::steady_clock::now() + settle;
    }
    changed.notify_all();
}

void OutputChangeWatch::run()
{
    std::unique_lock<std::mutex> hold (lock);

    for (;;)
    {
        // Example with a 500 ms settle: notices at 0 and 300 ms set due to 800 ms, and the loop
        // waits until then and calls once.
        changed.wait (hold, [this] { return pending || quitting; });

        // Each later notice of a burst moves the call on.
        while (! quitting && std::chrono::steady_clock::now() < due)
            changed.wait_until (hold, due);

        if (quitting)
            return;

        // pending is cleared before the call, so a notice during the call brings one more call
        // later.
        pending = false;
        hold.unlock();
        outputsMayHaveChanged();
        hold.lock();
    }
}
