#pragma once

#include "app/MessageBox.h"

// A message box that would have been shown.
struct RecordedBox
{
    MessageBox::Icon icon;
    juce::String title, message;
};
