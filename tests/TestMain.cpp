#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The framework stays up for the whole run, as in the program itself.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Counting as a standalone application, as the program does, makes the
    // framework install its X error handlers. Without them the first window
    // put on a display without a window manager ends the process, since the
    // window manager's atoms do not exist there.
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase* { return nullptr; };

    juce::ScopedJuceInitialiser_GUI framework;
    return RUN_ALL_TESTS();
}
