#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <functional>

// Every modal message box of the program goes through here, so that tests can
// see what would have been shown without running a modal loop.
namespace MessageBox
{
    enum class Icon { none, warning };

    // Shows a modal box with the framework's single default button, and returns
    // once the user has dismissed it.
    void show (Icon icon, const juce::String& title, const juce::String& message);

    using Handler = std::function<void (Icon, const juce::String& title, const juce::String& message)>;

    // While alive, boxes go to `handler` instead of the screen.
    class ScopedHandler
    {
    public:
        explicit ScopedHandler (Handler handler);
        ~ScopedHandler();

    private:
        Handler previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedHandler)
    };
}
