/*
 * Routes every message box through one process-wide handler. While a `ScopedHandler` is alive its
 * function receives the boxes. Otherwise a modal JUCE alert is shown.
 */
#include "app/MessageBox.h"

namespace MessageBox
{
    static Handler& currentHandler()
    {
        // A function-local static, so all callers share one handler, and it is empty until a
        // `ScopedHandler` sets one.
        static Handler handler;
        return handler;
    }

    void show (Icon icon, const juce::String& title, const juce::String& message)
    {
        if (auto& handler = currentHandler())
        {
            handler (icon, title, message);
            return;
        }

        juce::AlertWindow::showMessageBox (icon == Icon::warning ? juce::MessageBoxIconType::WarningIcon
                                                                 : juce::MessageBoxIconType::NoIcon,
                                           title, message);
    }

    // Swaps in the new handler and keeps the old one, so nested scopes restore each other in
    // reverse order.
    ScopedHandler::ScopedHandler (Handler handler)
        : previous (std::exchange (currentHandler(), std::move (handler)))
    {
    }

    ScopedHandler::~ScopedHandler()
    {
        currentHandler() = std::move (previous);
    }
}
