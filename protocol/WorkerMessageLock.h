#pragma once

#include <juce_events/juce_events.h>

// The message-thread lock as a worker thread takes it: it gives up when the
// worker is asked to exit, and the lock object lives as long as its owner.
//
// The framework's MessageManagerLock lives on the stack for each use. Its
// message-thread side can still signal that object just after the worker has
// taken the lock, used it and gone on; the signal then lands in a dead stack
// frame (AddressSanitizer reports stack-use-after-scope, and plain builds at
// times abort inside glibc). A lock object that outlives every use takes such
// a late signal harmlessly: the next wait simply wakes once more.
class WorkerMessageLock : private juce::Thread::Listener
{
public:
    WorkerMessageLock() = default;
    ~WorkerMessageLock() override = default;

    // Holds the lock for a scope. On the message thread (or a thread that
    // already holds it) it holds nothing and counts as gained.
    class Scoped
    {
    public:
        Scoped (WorkerMessageLock& owner, juce::Thread* threadToCheck);
        ~Scoped();

        bool lockWasGained() const noexcept { return gained; }

    private:
        WorkerMessageLock* taken = nullptr;
        bool gained = false;

        JUCE_DECLARE_NON_COPYABLE (Scoped)
    };

private:
    bool enter (juce::Thread* threadToCheck);
    void exitSignalSent() override { lock.abort(); }

    juce::MessageManager::Lock lock;

    JUCE_DECLARE_NON_COPYABLE (WorkerMessageLock)
};
