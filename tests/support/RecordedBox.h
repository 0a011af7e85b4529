#pragma once

#include "app/MessageBox.h"
#include <vector>

// A message box that would have been shown.
struct RecordedBox
{
    MessageBox::Icon icon;
    juce::String title, message;
};

// While alive, records the boxes the program would show instead of showing them.
struct BoxRecorder
{
    std::vector<RecordedBox> boxes;
    MessageBox::ScopedHandler handler { [this] (MessageBox::Icon icon, const juce::String& title, const juce::String& message)
                                        { boxes.push_back ({ icon, title, message }); } };
};
