#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Hands out window events that the X library has already read from the
// display connection but nobody has asked for yet.
//
// The framework handles X events when the connection has data to read. While
// a paint of the window waits to be shown, it also looks for the display's
// "shown" reply at every display refresh, which reads whatever else is on the
// connection into the library's queue and leaves it there: a click that
// arrives then lies unhandled, with nothing left to read, until the next event
// comes (the next mouse move, say). On each display refresh of the window it
// is attached to, this passes such events on as if the connection had woken.
// The connection is the process's, shared by every window, so one dispatcher
// on the main window serves them all: the application makes that one.
class QueuedInputDispatcher final
{
public:
    explicit QueuedInputDispatcher (juce::Component& window);

private:
    static void dispatchQueuedEvents();

    juce::VBlankAttachment refresh;

    JUCE_DECLARE_NON_COPYABLE (QueuedInputDispatcher)
};
