#include "protocol/WorkerMessageLock.h"

WorkerMessageLock::Scoped::Scoped (WorkerMessageLock& owner, juce::Thread* threadToCheck)
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr)
        return;

    if (mm->currentThreadHasLockedMessageManager())
    {
        gained = true;
        return;
    }

    gained = owner.enter (threadToCheck);
    if (gained)
        taken = &owner;
}

WorkerMessageLock::Scoped::~Scoped()
{
    if (taken != nullptr)
        taken->lock.exit();
}

bool WorkerMessageLock::enter (juce::Thread* threadToCheck)
{
    if (threadToCheck != nullptr)
        threadToCheck->addListener (this);

    // An abort left over from an earlier exit request makes one try fail; so
    // keep trying for as long as the worker is not asked to exit.
    bool gained = false;
    while (threadToCheck == nullptr || ! threadToCheck->threadShouldExit())
    {
        if (lock.tryEnter())
        {
            gained = true;
            break;
        }
    }

    if (threadToCheck != nullptr)
    {
        threadToCheck->removeListener (this);

        if (gained && threadToCheck->threadShouldExit())
        {
            lock.exit();
            gained = false;
        }
    }

    return gained;
}
