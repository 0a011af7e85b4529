/*
 * Stores a transfer's progress in whole hundredths and its status text, and tells the listeners of
 * each change on the message thread. Changes made on another thread are queued under reportLock
 * and delivered in order by the courier's async callback. A progress change made on the message
 * thread drops the queue and is told at once. While a report is being told, the getters return
 * that report's values.
 */
#include "protocol/ProgressClass.h"
#include <cmath>

static bool onMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

ProgressClass::ProgressClass() = default;

ProgressClass::~ProgressClass()
{
    courier.cancelPendingUpdate();
}

int wholePercentOf (double progress) noexcept
{
    // A share of bytes one short of k hundredths of an image of up to 10^8
    // bytes falls short of k by more than 10^-6, far above the tolerance.
    constexpr double tolerance = 1.0e-9;
    // Zero, negatives and NaN all fail this test and give 0, and values above 1.0 are clamped to
    // 100; 0.29 * 100 is 28.999999999999996 in doubles, which the tolerance lifts to 29.
    if (! (progress > 0.0))
        return 0;
    return juce::jlimit (0, 100, static_cast<int> (std::floor (progress * 100.0 + tolerance)));
}

void ProgressClass::setProgress (double newProgress)
{
    // For example, 0.2949 and 0.2901 both store 0.29, so the second call returns below without
    // telling anyone.
    const double rounded = wholePercentOf (newProgress) / 100.0;

    if (progress.load() == rounded)
        return;

    progress.store (rounded);

    // Off the message thread the change is only queued, so the worker never waits on listeners.
    if (! onMessageThread())
    {
        const juce::ScopedLock sl (reportLock);
        queueReport();
        return;
    }

    // Anything still queued is older than this change and would undo it.
    Report now;
    {
        const juce::ScopedLock sl (reportLock);
        queuedReports.clear();
        now = { rounded, statusText, noEnd };
    }
    tell (now);
}

double ProgressClass::getProgress() const noexcept
{
    // A listener reading this inside its callback gets the value of the change it is hearing
    // about, not a newer one the worker has stored since.
    if (const auto* told = reportBeingTold())
        return told->progress;

    return progress.load();
}

void ProgressClass::setStatusText (juce::String newText)
{
    const juce::ScopedLock sl (reportLock);

    if (statusText == newText)
        return;

    statusText = std::move (newText);
    queueReport();
}

juce::String ProgressClass::getStatusText() const
{
    if (const auto* told = reportBeingTold())
        return told->status;

    const juce::ScopedLock sl (reportLock);
    return statusText;
}

int ProgressClass::getToldEnd() const noexcept
{
    const auto* told = reportBeingTold();
    return told != nullptr ? told->endCode : noEnd;
}

void ProgressClass::tellEnd (juce::String status, int endCode)
{
    const juce::ScopedLock sl (reportLock);
    statusText = std::move (status);
    queueReport (endCode);
}

void ProgressClass::queueReport (int endCode)
{
    // The report takes its values now, so a late delivery still shows each change as it was made.
    queuedReports.push_back ({ progress.load(), statusText, endCode });
    courier.triggerAsyncUpdate();
}

void ProgressClass::deliverQueuedReports()
{
    for (;;)
    {
        Report next;
        {
            // The lock is held only to pop, so a worker can keep queuing while listeners run, and
            // reports queued meanwhile are drained by this same loop.
            const juce::ScopedLock sl (reportLock);
            if (queuedReports.empty())
                return;

            next = std::move (queuedReports.front());
            queuedReports.pop_front();
        }
        tell (next);
    }
}

void ProgressClass::tell (const Report& report)
{
    // Keeping the outer report lets a tell made from inside a listener's callback restore it
    // afterwards.
    const auto* outer = std::exchange (beingTold, &report);
    sendSynchronousChangeMessage();
    beingTold = outer;
}

const ProgressClass::Report* ProgressClass::reportBeingTold() const noexcept
{
    // Only the message thread tells, so only it can be inside a callback.
    return onMessageThread() ? beingTold : nullptr;
}
