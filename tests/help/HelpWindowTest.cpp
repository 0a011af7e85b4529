/*
 * Checks that the help text matches the expected update procedure character for character, and
 * that the help window shows it read-only in a hidden, titled, resizable window. The
 * expectedLines, each followed by a line feed, form the reference string. findTextEditor reaches
 * the window's single text editor, which the window tests use to check text, bounds and selection.
 * The last test shows, moves, closes and reshows the window to prove closing only hides it and
 * keeps the same editor with its state.
 */
#include "help/HelpText.h"
#include "help/OstrelHelpWindow.h"
#include "lookandfeel/WindowColours.h"
#include <gtest/gtest.h>

namespace
{
// The procedure as the help window must show it, line by line; every line,
// the last one too, is followed by a line feed.
const char* const expectedLines[] = {
    "Firmware Update Procedure. ",
    "The procedure requires a PC or Mac with a standard USB Interface and a 9V/100mA DC power supply. ",
    "",
    "Do following steps before you start the firmware update application on your PC or Mac: ",
    " 1. Unplug all cables from the pedal. ",
    " 2. Remove the battery. ",
    " 3. Connect the pedal to a PC or Mac with the USB cable. ",
    " 4. Press and hold the footswitch on the pedal. ",
    " 5. Insert a DC plug with 9V/100mA power supply. ",
    " 6. Check that the LED on the pedal turns on with green light. ",
    " 7. Release the footswitch. ",
    "",
    "Now your PC or Mac will recognize the pedal which is ready to receive a new firmware: ",
    " 8. Launch the firmware update application. ",
    " 9. (STEP1) Select the pedal in the combo box (see note). ",
    "10. (STEP2) Press the update button when it turns green. ",
    "11. Wait for the progress bar to reach 100% and for the pedal to automatically restart. ",
    "",
    "Note: You should select \"USB Audio Device\", if you use Windows XP.",
    "The application may also be launched first: the pedal shows up in the combo box as soon as it is plugged in, and is selected when nothing else is.",
    "",
    "A newer firmware file (.syx): drop it on the window, press Ctrl+O (Cmd+O on a Mac) to choose it, or double-click it in your file manager. The window then names the file, and the update button sends it instead of the built-in firmware.",
    "",
    "",
    "Trouble Shooting:",
    " - Please quit any MIDI related application on your PC or Mac.",
    " - On Windows 11 several applications can share one MIDI device: quit them all before the update.",
    " - If the update fails on Windows 11, switch Windows to its legacy MIDI mode (in the settings of Windows MIDI Services), restart the PC and update again.",
    " - If an update fails at the same place each time, try again with a pause between messages: start Flashmere with --pause 20 (milliseconds; more if it still fails).",
};

// Returns null when there is no content component, when it has other than exactly one child, or
// when that child is not a TextEditor, so a changed layout fails the tests' ASSERT_NE instead of
// crashing.
juce::TextEditor* findTextEditor (juce::DocumentWindow& window)
{
    auto* content = window.getContentComponent();
    return content != nullptr && content->getNumChildComponents() == 1
               ? dynamic_cast<juce::TextEditor*> (content->getChildComponent (0))
               : nullptr;
}

TEST (HelpText, IsTheUpdateProcedureCharacterForCharacter)
{
    std::string expected;
    for (const auto* line : expectedLines)
        expected += std::string (line) + "\n";

    // 1818 is the joined length with one line feed per entry of expectedLines; ASSERT stops here
    // when the reference array itself has been edited, before the text comparison runs.
    ASSERT_EQ (expected.size(), 1818u);
    // The expected lines are plain ASCII, so the character count of the juce string must equal the
    // byte count checked above.
    EXPECT_EQ (firmwareUpdateHelpText.length(), 1818);

    const auto actual = firmwareUpdateHelpText.toStdString();
    EXPECT_EQ (actual, expected);

    // The EXPECT_EQ above prints two long strings; this loop stops at the first differing
    // character and names its index, and only runs over the shorter length, leaving a pure length
    // difference to the checks above.
    for (size_t i = 0; i < expected.size() && i < actual.size(); ++i)
        ASSERT_EQ (actual[i], expected[i]) << "first difference at character " << i;
}

TEST (HelpWindow, IsATitledHiddenWindowShowingTheTextReadOnly)
{
    OstrelHelpWindowClass window;

    // Created on the desktop but not visible: the window exists hidden until something shows it.
    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());
    EXPECT_EQ (window.getName(), "Firmware Update Help");
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xffeff2f3));
    EXPECT_EQ (getTitleBarColour (window), juce::Colour (0xff3273a1));
    EXPECT_NE (window.getMinimiseButton(), nullptr);
    EXPECT_NE (window.getMaximiseButton(), nullptr);
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_TRUE (window.isResizable());

    auto* editor = findTextEditor (window);
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getText(), firmwareUpdateHelpText);
    EXPECT_TRUE (editor->isReadOnly());
    EXPECT_TRUE (editor->isMultiLine());
    EXPECT_TRUE (editor->isVisible());
}

TEST (HelpWindow, ShowsCentredAndClosingOnlyHidesIt)
{
    OstrelHelpWindowClass window;
    auto* editor = findTextEditor (window);
    ASSERT_NE (editor, nullptr);

    // What the panel's Help button does: show the window, centred at 550 × 400.
    window.setVisible (true);
    window.centreWithSize (550, 400);
    EXPECT_TRUE (window.isShowing());

    // The text fills the content area.
    EXPECT_EQ (editor->getBounds(), window.getContentComponent()->getLocalBounds());
    EXPECT_FALSE (editor->getBounds().isEmpty());

    // The user moves and resizes it and selects some text, then closes it.
    window.setBounds (10, 20, 300, 250);
    // The selection from 5 to 30 is set before closing and checked after showing again, proving
    // the editor is kept rather than rebuilt.
    editor->setHighlightedRegion ({ 5, 30 });
    window.closeButtonPressed();

    EXPECT_FALSE (window.isVisible());
    EXPECT_TRUE (window.isOnDesktop());

    // Shown again: the same window, centred and full size again, its text as it was left.
    window.setVisible (true);
    window.centreWithSize (550, 400);

    // The monitor area holding the window; its centre must match the window's after
    // centreWithSize, even though the window was moved to 10, 20 and shrunk to 300 × 250 before
    // closing.
    const auto screen = window.getParentMonitorArea();
    EXPECT_EQ (window.getWidth(), 550);
    EXPECT_EQ (window.getHeight(), 400);
    EXPECT_EQ (window.getBounds().getCentre(), screen.getCentre());
    EXPECT_EQ (findTextEditor (window), editor);
    EXPECT_EQ (editor->getHighlightedRegion(), juce::Range<int> (5, 30));
    EXPECT_EQ (editor->getText(), firmwareUpdateHelpText);
}
}
