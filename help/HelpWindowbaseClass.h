#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A help window: "Help", in the program's window colours, with all three
// title-bar buttons, on the desktop but hidden until shown. Its close button
// only hides it, so it keeps its content until it is shown again.
class HelpWindowbaseClass : public juce::DocumentWindow
{
public:
    HelpWindowbaseClass();
    ~HelpWindowbaseClass() override;

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HelpWindowbaseClass)
};
