#include "protocol/ProgressClass.h"

bool ProgressClass::setProgress (double newProgress)
{
    const double rounded = juce::roundToInt (newProgress * 100.0) / 100.0;

    if (progress.load() == rounded)
        return true;

    progress.store (rounded);

    // A worker thread gives up waiting for the lock when it is asked to exit,
    // so a window closing on the message thread never waits on it.
    const WorkerMessageLock::Scoped lock (notificationLock, juce::Thread::getCurrentThread());
    if (! lock.lockWasGained())
        return false;

    sendSynchronousChangeMessage();
    return true;
}

void ProgressClass::setStatusText (juce::String newText)
{
    {
        const juce::ScopedLock sl (statusLock);
        if (statusText == newText)
            return;
        statusText = std::move (newText);
    }

    sendChangeMessage();
}

juce::String ProgressClass::getStatusText() const
{
    const juce::ScopedLock sl (statusLock);
    return statusText;
}
