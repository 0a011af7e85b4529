/*
 * Checks what a screen reader gets from the main panel: each control's title and description, the
 * values of the output selector and the progress bar, and the order in which Tab visits the
 * controls. makePanel builds a panel over a fake MIDI layer that offers one output. It puts the
 * panel on the desktop and pumps messages so that handlers exist. Each test then reads the
 * handlers through the panel's own getters. Every change made through the selector or the update
 * button is followed by pumping messages, so the panel has reacted before the next check.
 */
#include "app/ContentComp.h"
#include "support/FakeMidiDevices.h"
#include <gtest/gtest.h>

namespace
{
std::unique_ptr<ContentComp> makePanel()
{
    // The fake device layer lists a single output, "Pedal", which the tests below choose as item 1
    // of the selector.
    auto panel = std::make_unique<ContentComp> (nullptr, makePanelSetup ({}, std::make_unique<FakeMidiDevices> (juce::StringArray { "Pedal" })));
    panel->setSize (642, 366);
    // Accessibility handlers exist only for components in a window.
    panel->addToDesktop (0);
    pumpMessages();
    return panel;
}

juce::String titleOf (juce::Component* c)
{
    auto* handler = c->getAccessibilityHandler();
    // A component without a handler yields a placeholder text instead of being dereferenced, so
    // the label loop below fails with a readable value.
    return handler != nullptr ? handler->getTitle() : juce::String ("(no accessibility handler)");
}
}

TEST (Accessibility, EveryControlHasATitleAScreenReaderAnnounces)
{
    auto panel = makePanel();
    auto* selector = panel->getMidiInterface()->getOutputSelector();

    // { control, announced title, description }
    const std::tuple<juce::Component*, juce::String, juce::String> expected[] = {
        { selector,                   "MIDI output",      "The MIDI output the pedal is connected to" },
        { panel->getUpdateButton(),   "Update firmware",  "Sends the firmware to the chosen MIDI output" },
        { panel->getHelpButton(),     "Help",             "Shows or hides the help window" },
        { panel->getProgressBar(),    "Update progress",  "" },
        { panel->getProgressLabel(),  "Update progress:", "" },
        { panel->getInfoLabel(),
          "This software updater will update your Tindral Flanger firmware to version 1.1.00 - R1861\n"
          "Sends: the firmware built into Flashmere, SHA-256 " + createShownBuiltInImage()->getSha256().substring (0, 16) + "...",
          "What this update installs" },
    };
    // Each row is checked on its own: a missing handler stops the test, and the title is streamed
    // with every failure so the row can be told apart.
    for (const auto& [control, title, description] : expected)
    {
        auto* handler = control->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << title;
        EXPECT_EQ (handler->getTitle(), title);
        EXPECT_EQ (handler->getDescription(), description) << title;
    }

    // The selector's value is the chosen device; the buttons keep their tooltips as help.
    auto* selectorValue = selector->getAccessibilityHandler()->getValueInterface();
    ASSERT_NE (selectorValue, nullptr);
    // With nothing chosen the value reads "(Disconnected)"; choosing item 1 must turn it into the
    // fake output's name while the title stays the same.
    EXPECT_EQ (selectorValue->getCurrentValueAsString(), "(Disconnected)");
    selector->setSelectedId (1);
    pumpMessages();
    EXPECT_EQ (selectorValue->getCurrentValueAsString(), "Pedal");
    EXPECT_EQ (titleOf (selector), "MIDI output");
    EXPECT_EQ (panel->getUpdateButton()->getAccessibilityHandler()->getHelp(), "click here to update the product");

    // Every label, the STEP captions among them, is announced by its text.
    for (auto* child : panel->getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            EXPECT_EQ (titleOf (label), label->getText());
        }
    }
}

TEST (Accessibility, ProgressBarReportsTheTransfersProgressAsItsValue)
{
    auto panel = makePanel();
    auto* handler = panel->getProgressBar()->getAccessibilityHandler();
    ASSERT_NE (handler, nullptr);
    auto* value = handler->getValueInterface();
    ASSERT_NE (value, nullptr);
    // The value runs from 0 to 1, and it starts at 0 before any transfer.
    EXPECT_EQ (value->getCurrentValue(), 0.0);
    EXPECT_EQ (value->getRange().getMaximumValue(), 1.0);

    panel->getMidiInterface()->selectOutputDevice (1);
    pumpMessages();
    panel->getUpdateButton()->triggerClick();
    // Keeps the message loop running until the protocol's thread has stopped, so the bar's last
    // value has arrived before it is read; the full transfer must leave it at exactly 1.
    pumpMessagesUntil ([&] { return ! panel->getProtocol()->isThreadRunning(); }, 20000, 200);

    EXPECT_EQ (value->getCurrentValue(), 1.0);
}

TEST (Accessibility, TabGoesFromTheSelectorToTheUpdateButtonToHelp)
{
    auto panel = makePanel();
    auto* selector = panel->getMidiInterface()->getOutputSelector();
    juce::KeyboardFocusTraverser traverser;

    // Before a device is open the update button is disabled and skipped.
    using Order = std::vector<juce::Component*>;
    // The update button is disabled while no device is open and drops out of the traversal, so
    // only two components are in the order until the selector opens the output.
    EXPECT_EQ (traverser.getAllComponents (panel.get()), (Order { selector, panel->getHelpButton() }));

    selector->setSelectedId (1);
    pumpMessages();
    EXPECT_EQ (traverser.getAllComponents (panel.get()),
               (Order { selector, panel->getUpdateButton(), panel->getHelpButton() }));
}
