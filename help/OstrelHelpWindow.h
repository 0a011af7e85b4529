#pragma once

#include "help/HelpWindowbaseClass.h"

// The window's content: the update procedure in a read-only, word-wrapped
// text view that fills the whole window.
class OstrelHelpWindowContentComp final : public juce::Component
{
public:
    OstrelHelpWindowContentComp();
    ~OstrelHelpWindowContentComp() override;

    void resized() override;

private:
    juce::TextEditor* textEditor = nullptr;   // a child, deleted with the children

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelHelpWindowContentComp)
};

// The "Firmware Update Help" window, resizable by its border. Create one and
// keep it; show and hide it with setVisible, place it with centreWithSize.
class OstrelHelpWindowClass final : public HelpWindowbaseClass
{
public:
    OstrelHelpWindowClass();
    ~OstrelHelpWindowClass() override;

    // The size it opens with.
    static constexpr int defaultWidth  = 550;
    static constexpr int defaultHeight = 400;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (OstrelHelpWindowClass)
};
