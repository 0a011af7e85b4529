#include "help/HelpWindowbaseClass.h"
#include "app/Colours.h"
#include "app/Texts.h"
#include "lookandfeel/WindowColours.h"

HelpWindowbaseClass::HelpWindowbaseClass()
    : juce::DocumentWindow (Texts::helpWindowBaseName, Colours::windowBackground,
                            juce::DocumentWindow::allButtons, true)
{
    setTitleBarColour (*this, Colours::titleBar);
}

HelpWindowbaseClass::~HelpWindowbaseClass() = default;

void HelpWindowbaseClass::closeButtonPressed()
{
    setVisible (false);
}
