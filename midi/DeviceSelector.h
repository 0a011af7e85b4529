#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A device list that a screen reader announces by its title ("MIDI output"),
// with the chosen device as its value. The framework's own combo box gives
// the chosen item as its title, which says nothing of what the list is for.
class DeviceSelector final : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;

    // Called just before the list pops up, to fill it afresh.
    std::function<void()> onPopup;

    void showPopup() override
    {
        if (onPopup != nullptr)
            onPopup();
        juce::ComboBox::showPopup();
    }

    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<Handler> (*this);
    }

private:
    struct ChosenDevice : juce::AccessibilityTextValueInterface
    {
        explicit ChosenDevice (juce::ComboBox& b) : box (b) {}

        bool isReadOnly() const override                       { return true; }
        juce::String getCurrentValueAsString() const override  { return box.getText(); }
        void setValueAsString (const juce::String&) override   {}

        juce::ComboBox& box;
    };

    struct Handler : juce::AccessibilityHandler
    {
        explicit Handler (juce::ComboBox& b)
            : AccessibilityHandler (b, juce::AccessibilityRole::comboBox,
                                    juce::AccessibilityActions()
                                        .addAction (juce::AccessibilityActionType::press,    [&b] { b.showPopup(); })
                                        .addAction (juce::AccessibilityActionType::showMenu, [&b] { b.showPopup(); }),
                                    { std::make_unique<ChosenDevice> (b) }),
              box (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            const auto state = AccessibilityHandler::getCurrentState().withExpandable();
            return box.isPopupActive() ? state.withExpanded() : state.withCollapsed();
        }

        juce::String getHelp() const override { return box.getTooltip(); }

        juce::ComboBox& box;
    };
};
