/*
 * On Linux, at each display refresh of the window, checks whether X events already sit in the
 * library's queue and, if any do, runs the framework's callback for the display connection to
 * handle them; on other platforms the refresh does nothing.
 */
#include <juce_core/system/juce_TargetPlatform.h>

#if JUCE_LINUX
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#endif

#include "frameworkmends/QueuedInputDispatcher.h"

#if JUCE_LINUX
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

QueuedInputDispatcher::QueuedInputDispatcher (juce::Component& window)
    : refresh (&window, [] { dispatchQueuedEvents(); })
{
}

void QueuedInputDispatcher::dispatchQueuedEvents()
{
   #if JUCE_LINUX
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    // Before the X window system or its display exists there is nothing to dispatch.
    if (display == nullptr)
        return;

    auto* x = juce::X11Symbols::getInstance();
    int queued = 0;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        // QueuedAlready counts only events already read into the queue and does no reading or
        // flushing, so the check pulls nothing more off the connection.
        queued = x->xEventsQueued (display, QueuedAlready);
    }

    // The framework's own handler for the connection takes every queued event.
    if (queued > 0)
        juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (x->xConnectionNumber (display));
   #endif
}
