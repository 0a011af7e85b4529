/*
 * Builds the shared help window with the program's background and title-bar colours; its close
 * button hides the window instead of destroying it.
 */
#include "help/HelpWindowbaseClass.h"
#include "lookandfeel/Palette.h"
#include "lookandfeel/WindowColours.h"

namespace
{
const char* const baseWindowName = "Help";
}

HelpWindowbaseClass::HelpWindowbaseClass()
    : juce::DocumentWindow (baseWindowName, Palette::windowBackground,
                            juce::DocumentWindow::allButtons, true)
{
    setTitleBarColour (*this, Palette::titleBar);
}

HelpWindowbaseClass::~HelpWindowbaseClass() = default;

void HelpWindowbaseClass::closeButtonPressed()
{
    setVisible (false);
}
