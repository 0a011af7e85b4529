/*
 * Builds the help content, a text editor holding the firmware update text, and hands it to the
 * window, which owns it and keeps it filling the window.
 */
#include "help/OstrelHelpWindow.h"
#include "help/HelpText.h"

namespace
{
const char* const windowTitle = "Firmware Update Help";
}

OstrelHelpWindowContentComp::OstrelHelpWindowContentComp()
{
    textEditor = new juce::TextEditor ({}, 0);
    addAndMakeVisible (textEditor);

    textEditor->setMultiLine (true, true);
    textEditor->setReadOnly (true);
    textEditor->setText (firmwareUpdateHelpText, true);
}

OstrelHelpWindowContentComp::~OstrelHelpWindowContentComp()
{
    // The editor is held only through a raw child pointer, so it is freed here with the other
    // children.
    deleteAllChildren();
}

void OstrelHelpWindowContentComp::resized()
{
    textEditor->setBounds (0, 0, getWidth(), getHeight());
}

//==============================================================================
OstrelHelpWindowClass::OstrelHelpWindowClass()
{
    auto* content = new OstrelHelpWindowContentComp();

    setResizable (true, false);
    // The window takes ownership of the content; false means the window does not resize itself to
    // follow the content's size.
    setContentOwned (content, false);
    setName (windowTitle);
}

OstrelHelpWindowClass::~OstrelHelpWindowClass() = default;
