/*
 * Tests the main panel as the application builds it from a command line: its layout, the update
 * button's state as devices open and close, the info text for the built-in or a file image,
 * dropped files, automatic runs, lost devices, the help window and the progress bar. Each test
 * builds a Panel, which sets the program's look and feel as the default and gives the panel fake
 * MIDI devices. Their shared record shows what was opened, sent and drained. Transfers run on the
 * protocol's thread, so tests pump messages until that thread stops and only then check the
 * results.
 */
#include "app/ContentComp.h"
#include "app/CommandLine.h"
#include "app/MessageBox.h"
#include "lookandfeel/TemplateLookAndFeel.h"
#include "support/FakeMidiDevices.h"
#include "support/RecordedBox.h"
#include "tests/lookandfeel/Rendering.h"
#include <gtest/gtest.h>

namespace
{
// The panel as the application builds it from a command line, with fake
// devices and the program's look and feel.
struct Panel
{
    explicit Panel (const juce::String& commandLine, juce::StringArray outputs = { "A", "B", "C" })
    {
        // The default is set before the panel exists so its controls draw with it; the destructor
        // clears it again.
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
        auto fake = std::make_unique<FakeMidiDevices> (outputs);
        // The record is shared, so the test can still read and steer it after the fake devices are
        // moved into the setup.
        record = fake->record;
        auto setup = makePanelSetup (parseCommandLine (commandLine), std::move (fake));
        // Only completed ends are counted, so a refused or failed transfer leaves completions
        // unchanged, as the auto-update and checksum tests expect.
        setup.updateEnded = [this] (PedalUpdate::State state) { completions += state == PedalUpdate::State::completed ? 1 : 0; };
        panel = std::make_unique<ContentComp> (nullptr, std::move (setup));
        // The layout test's expected bounds are measured against this 642 by 366 size.
        panel->setSize (642, 366);
        // Lets messages posted while the panel was built be handled, so an automatic run's device
        // opening is seen by the time the constructor returns.
        pumpMessages();
    }

    ~Panel()
    {
        // The panel goes while the look and feel it draws with is still the default and still
        // alive.
        panel = nullptr;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    juce::Colour buttonColour (int id) const { return panel->getUpdateButton()->findColour (id); }

    void waitForTransferEnd()
    {
        // The transfer has ended once the protocol's thread stops; if no transfer started, this
        // returns at once.
        pumpMessagesUntil ([this] { return ! panel->getProtocol()->isThreadRunning(); });
    }

    // Presses update and waits for the transfer's end.
    void pressUpdateAndWait()
    {
        panel->getUpdateButton()->triggerClick();
        pumpMessages();
        waitForTransferEnd();
    }

    // Chooses the first device, then presses update and waits for the end.
    void updateTheFirstDevice()
    {
        // Ids count from 1: id 1 is the first output, which the record notes as index 0.
        panel->getMidiInterface()->selectOutputDevice (1);
        pumpMessages();
        pressUpdateAndWait();
    }

    // Declared before panel, so it is still alive while the panel is destroyed.
    TemplateLookAndFeel lookAndFeel;
    BoxRecorder recorder;
    // Refers to the recorder's list, so tests read the shown boxes as p.boxes.
    std::vector<RecordedBox>& boxes = recorder.boxes;
    int completions = 0;   // transfers told completed to the application
    // Shared with the fake devices: holdDrains, failSendsAfter and system steer them, and sent,
    // drains and openedOutputs report back.
    std::shared_ptr<FakeMidiDevices::Record> record;
    std::unique_ptr<ContentComp> panel;
};
}

TEST (ContentComp, LaysOutItsControlsForTheMainWindow)
{
    Panel p ("");
    auto* c = p.panel.get();

    // Margins are 10 on a 642 width, so full rows are 622 wide. The help and update buttons sit at
    // x 538 with width 94, which ends at 632. The bar fills 10 to 538 (528 wide) and so meets the
    // update button.
    const std::pair<juce::Component*, juce::Rectangle<int>> expected[] = {
        { c->getInfoLabel(),      { 10, 15, 622, 50 } },
        { c->getHelpButton(),     { 538, 2, 94, 30 } },
        { c->getMidiInterface(),  { 10, 105, 622, 50 } },
        { c->getUpdateButton(),   { 538, 215, 94, 30 } },
        { c->getProgressBar(),    { 10, 215, 528, 30 } },
    };
    for (const auto& [component, bounds] : expected)
        EXPECT_EQ (component->getBounds(), bounds) << component->getName();

    // The caption sits right above the bar, as wide as it.
    const auto caption = c->getProgressLabel()->getBounds();
    EXPECT_EQ (caption.getX(), 10);
    EXPECT_EQ (caption.getWidth(), 528);
    EXPECT_EQ (caption.getBottom(), 215);
    EXPECT_EQ (c->getProgressLabel()->getText(), "Update progress:");
}

TEST (ContentComp, UpdateButtonIsGreenAndEnabledOnlyWhileADeviceIsOpen)
{
    Panel p ("");
    auto* button = p.panel->getUpdateButton();

    // { what the user picks, connected }
    const std::pair<int, bool> steps[] = { { 4, false }, { 2, true }, { 4, false }, { 1, true } };
    // Red and disabled before any device is chosen.
    EXPECT_FALSE (button->isEnabled());
    EXPECT_EQ (p.buttonColour (juce::TextButton::buttonColourId).getARGB(), 0xffff7e7eu);

    // With outputs A, B and C, items 1 and 2 open a device and item 4 does not; each pick is
    // checked after messages are pumped.
    for (auto [itemId, connected] : steps)
    {
        p.panel->getMidiInterface()->getOutputSelector()->setSelectedId (itemId);
        pumpMessages();
        EXPECT_EQ (button->isEnabled(), connected) << itemId;
        const auto expected = connected ? 0xff7ebf7eu : 0xffff7e7eu;
        EXPECT_EQ (p.buttonColour (juce::TextButton::buttonColourId).getARGB(), expected);
        // The on colour follows the same state as the normal colour.
        EXPECT_EQ (p.buttonColour (juce::TextButton::buttonOnColourId).getARGB(), expected);
    }

    // The update button's left edge meets the progress bar that ends where it starts.
    EXPECT_EQ (button->getConnectedEdgeFlags(), juce::Button::ConnectedOnLeft);
    EXPECT_EQ (button->getButtonText(), "update");
    EXPECT_EQ (button->getTooltip(), "click here to update the product");
}

TEST (ContentComp, InfoTextDescribesTheImage)
{
    Panel builtIn ("");
    // The built-in text shows the first 16 hex digits of the image's checksum, followed by dots.
    EXPECT_EQ (builtIn.panel->getInfoLabel()->getText(),
               "This software updater will update your Tindral Flanger firmware to version 1.1.00 - R1861\n"
               "Sends: the firmware built into Flashmere, SHA-256 " + createShownBuiltInImage()->getSha256().substring (0, 16) + "...");

    // The product name is the file name without its last extension, so Flanger.new.syx gives
    // Flanger.new.
    const auto file = juce::File::createTempFile ("syx").getSiblingFile ("Flanger.new.syx");
    // Three bytes make one complete SysEx message.
    ASSERT_TRUE (file.replaceWithData ("\xf0\x01\xf7", 3));
    Panel fromFile ("--file " + file.getFullPathName());
    EXPECT_EQ (fromFile.panel->getInfoLabel()->getText(),
               "This software updater will update your Flanger.new firmware from the loaded sysex file\n"
               "Sends: the file Flanger.new.syx, SHA-256 d3cb33a666136b7e...");
    // The whole checksum of F0 01 F7, as sha256sum gives it.
    EXPECT_EQ (fromFile.panel->getInfoLabel()->getTooltip(),
               file.getFullPathName() + "\nSHA-256 d3cb33a666136b7e46c74f10588f253bea696796eb38796f23751e2b1a6ef927");
    EXPECT_EQ (fromFile.panel->getFirmware()->getProductName(), "Flanger.new");
    file.deleteFile();

    // With a missing file, one box is shown and the panel falls back to the built-in image's
    // product name.
    Panel missing ("--file /no/such.syx");
    ASSERT_EQ (missing.boxes.size(), 1u);
    EXPECT_EQ (missing.boxes[0].title, "File /no/such.syx not found");
    EXPECT_EQ (missing.panel->getFirmware()->getProductName(), "Tindral Flanger");
}

TEST (ContentComp, AFileOpenedFromTheWindowIsTheNextImageOrNothingChanges)
{
    const auto folder = juce::File::createTempFile ("opened");
    ASSERT_TRUE (folder.createDirectory());
    // Two complete messages, 7 bytes; broken has an opening F0 but no closing F7.
    const std::vector<juce::uint8> valid { 0xf0, 0x01, 0x02, 0xf7, 0xf0, 0x03, 0xf7 };
    const auto good = folder.getChildFile ("Flanger 1.2.syx");
    const auto broken = folder.getChildFile ("broken.syx");
    ASSERT_TRUE (good.replaceWithData (valid.data(), valid.size()));
    ASSERT_TRUE (broken.replaceWithData ("\xf0\x01\x02", 3));

    // The built-in bytes are what the next update must send whenever a drop is refused.
    const BuiltInFirmwareImage builtIn;
    const std::vector<juce::uint8> builtInBytes (builtIn.getData(), builtIn.getData() + builtIn.getSize());

    struct Row
    {
        const char* what;
        const char* commandLine;
        juce::StringArray dropped;
        bool duringTransfer;
        const char* caption;      // empty: none
        juce::String boxTitle;    // empty: no box
        // Whether the dropped file becomes the image.
        bool opened;
    };
    const Row rows[] = {
        { "a valid file", "", { good.getFullPathName() }, false, "", "", true },
        { "not complete SysEx", "", { broken.getFullPathName() }, false, "", "broken.syx was not opened", false },
        { "a missing file", "", { folder.getChildFile ("gone.syx").getFullPathName() }, false, "",
          juce::File::getSeparatorString() + "gone.syx not found", false },
        { "two files", "", { good.getFullPathName(), broken.getFullPathName() }, false, "Drop one firmware file at a time", "", false },
        { "during a transfer", "", { good.getFullPathName() }, true,
          "An update is running: open the file once it has ended", "", false },
        { "in an automatic run", "--autoupdate --outputid 1", { good.getFullPathName() }, false,
          "This run sends the firmware it was started with (--autoupdate)", "", false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.what);
        Panel p (row.commandLine);
        // Only the automatic-run row has a transfer to wait for; the other rows return at once.
        p.waitForTransferEnd();   // an automatic run's own update
        p.panel->getMidiInterface()->selectOutputDevice (1);
        pumpMessages();

        if (row.duringTransfer)
        {
            // With drains held, the transfer stays running at its last step, so the drop arrives
            // mid-transfer.
            p.record->holdDrains = true;
            p.panel->getUpdateButton()->triggerClick();
            ASSERT_TRUE (pumpMessagesUntil ([&] { return p.record->draining.load(); }, 20000, 20));
        }
        else
        {
            p.pressUpdateAndWait();   // what shows before: a completed update
        }

        const auto titleBefore = p.panel->getInfoLabel()->getText();
        p.panel->filesDropped (row.dropped, 10, 10);
        pumpMessages();

        EXPECT_EQ (p.panel->getCaptionText(), row.caption);
        const auto boxTitle = p.boxes.empty() ? juce::String() : p.boxes.back().title;
        // endsWith because the missing file's title begins with the folder path; the emptiness
        // check is needed because every title ends with the empty string.
        EXPECT_TRUE (boxTitle.endsWith (row.boxTitle) && boxTitle.isEmpty() == row.boxTitle.isEmpty()) << boxTitle;
        EXPECT_EQ (p.panel->getImageFile(), row.opened ? good : juce::File());
        EXPECT_EQ (p.panel->getInfoLabel()->getText() != titleBefore, row.opened);

        // Releases the held transfer so the next update can start.
        p.record->holdDrains = false;
        p.waitForTransferEnd();
        EXPECT_EQ (p.panel->getProgressLabel()->getText(),
                   row.opened ? "Update progress:" : "Update progress: Update completed");

        // The next update sends the file's bytes, or the image from before, whole.
        {
            // The lock is taken because the fake writes sent while transfers run.
            const std::lock_guard<std::mutex> lock (p.record->mutex);
            p.record->sent.clear();
        }
        p.pressUpdateAndWait();
        std::vector<juce::uint8> sent;
        // The messages are joined back into one byte stream; the good file's two messages give
        // exactly its 7 bytes.
        for (const auto& message : p.record->sent)
            sent.insert (sent.end(), message.begin(), message.end());
        EXPECT_EQ (sent, row.opened ? valid : builtInBytes);
    }

    folder.deleteRecursively();
}

TEST (ContentComp, AutoUpdateSendsTheImageToTheChosenDeviceAndReenablesTheControls)
{
    Panel p ("--autoupdate --outputid 2");
    // --outputid counts from 1 and the record holds 0-based indices, so 2 opens 1.
    EXPECT_EQ (p.record->openedOutputs, std::vector<int> { 1 });
    EXPECT_TRUE (p.boxes.empty());
    p.waitForTransferEnd();

    // The built-in image is 394 messages, drained once at the end.
    EXPECT_EQ (p.record->sentCount(), 394);
    EXPECT_EQ (p.record->drains, 1);
    EXPECT_EQ (p.panel->getProgressValue(), 1.0);
    EXPECT_EQ (p.panel->getProgressBar()->getShownValue(), 1.0);
    EXPECT_EQ (p.panel->getProgressLabel()->getText(), "Update progress: Update completed");
    EXPECT_TRUE (p.panel->getUpdateButton()->isEnabled());
    EXPECT_TRUE (p.panel->getMidiInterface()->isEnabled());
    // The application quits an automatic run on this, once.
    EXPECT_EQ (p.completions, 1);
}

TEST (ContentComp, AutoUpdateWithoutAnOpenDeviceWarnsAndSendsNothing)
{
    // A number past the list, and no devices at all.
    const std::pair<const char*, juce::StringArray> cases[] = {
        { "--autoupdate --outputid 7", { "A", "B" } },
        { "--autoupdate", {} },
    };

    // An id of 7 with two outputs, and no id with no outputs, both leave no device open.
    for (const auto& [commandLine, outputs] : cases)
    {
        Panel p (commandLine, outputs);
        ASSERT_EQ (p.boxes.size(), 1u) << commandLine;
        EXPECT_EQ (p.boxes[0].icon, MessageBox::Icon::warning);
        // The warning has no title; the message alone asks for a device.
        EXPECT_EQ (p.boxes[0].title, "");
        EXPECT_EQ (p.boxes[0].message, "Please select an output device:");
        EXPECT_FALSE (p.panel->getProtocol()->isThreadRunning());
        EXPECT_EQ (p.record->sentCount(), 0);
        EXPECT_EQ (p.completions, 0);
    }
}

TEST (ContentComp, DeviceLostDuringTheTransferIsClosedAndChoosingItAgainRetries)
{
    Panel p ("");
    // The fake accepts 50 sends and then fails, as if the device had gone.
    p.record->failSendsAfter = 50;
    p.updateTheFirstDevice();

    EXPECT_EQ (p.record->sentCount(), 50);
    EXPECT_EQ (p.panel->getProgressLabel()->getText(),
               "Update progress: Update failed: the device went away during the transfer");
    EXPECT_LT (p.panel->getProgressValue(), 1.0);

    // The dead port is closed: the button is red and off, the selector says so.
    EXPECT_FALSE (p.panel->getUpdateButton()->isEnabled());
    EXPECT_EQ (p.buttonColour (juce::TextButton::buttonColourId).getARGB(), 0xffff7e7eu);
    EXPECT_EQ (p.panel->getMidiInterface()->getOutputSelector()->getText(), "(Disconnected)");
    // The selector stays usable so another device, or the same one, can be chosen.
    EXPECT_TRUE (p.panel->getMidiInterface()->isEnabled());

    // Back: choosing it again opens it afresh and the retry sends the whole image.
    p.record->failSendsAfter = -1;
    p.panel->getMidiInterface()->getOutputSelector()->setSelectedId (1);
    pumpMessages();
    ASSERT_TRUE (p.panel->getUpdateButton()->isEnabled());
    // Index 0 was opened twice: first by the choice before the failure, then again by the new
    // choice.
    EXPECT_EQ (p.record->openedOutputs, (std::vector<int> { 0, 0 }));
    p.pressUpdateAndWait();
    // The 50 sends from the failed try plus the whole 394-message image.
    EXPECT_EQ (p.record->sentCount(), 50 + 394);
    EXPECT_EQ (p.panel->getProgressLabel()->getText(), "Update progress: Update completed");
}

TEST (ContentComp, UpdateButtonComesBackOnlyWhenTheTransferHasEnded)
{
    Panel p ("");
    p.record->holdDrains = true;
    p.panel->getMidiInterface()->selectOutputDevice (1);
    pumpMessages();
    auto* button = p.panel->getUpdateButton();
    button->triggerClick();

    // While the last bytes drain the bar is full, but the transfer has not ended.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return p.record->draining.load(); }, 20000, 20));
    // The bar is full as soon as the last message is handed over, before the drain finishes.
    EXPECT_EQ (p.panel->getProgressValue(), 1.0);
    EXPECT_FALSE (button->isEnabled());

    // The device can't change under a transfer: a change of the device list
    // on the way leaves the selector off, and the button too.
    auto* selector = p.panel->getMidiInterface();
    EXPECT_FALSE (selector->isEnabled());
    // A device-list change during the transfer must not re-enable the selector or the button.
    selector->sendSynchronousChangeMessage();
    EXPECT_FALSE (selector->isEnabled());
    EXPECT_FALSE (button->isEnabled());

    p.record->holdDrains = false;
    p.waitForTransferEnd();
    ASSERT_TRUE (button->isEnabled());
    EXPECT_TRUE (selector->isEnabled());
    EXPECT_EQ (p.panel->getProgressLabel()->getText(), "Update progress: Update completed");

    // The press right after the end starts the next transfer.
    p.pressUpdateAndWait();
    // Two whole transfers of 394 messages each, each drained once and counted as completed.
    EXPECT_EQ (p.record->sentCount(), 788);
    EXPECT_EQ (p.record->drains, 2);
    EXPECT_EQ (p.completions, 2);
}

TEST (ContentComp, BuildWithTheStandInImageSendsItOnlyToStandInDevices)
{
    // The check applies only to builds whose built-in image is a test image.
    if (! BuiltInFirmwareImage().isTestImage())
        GTEST_SKIP() << "this build embeds the pedal's real image";

    for (const bool system : { true, false })
    {
        Panel p ("");
        p.record->system = system;
        p.updateTheFirstDevice();

        // With the test image, system devices get nothing and others get the whole image; the
        // button is enabled again in both cases.
        EXPECT_EQ (p.record->sentCount(), system ? 0 : 394);
        EXPECT_EQ (p.panel->getProgressLabel()->getText(),
                   system ? "Update progress: This build carries a test image, not the pedal's firmware: nothing was sent"
                          : "Update progress: Update completed");
        EXPECT_TRUE (p.panel->getUpdateButton()->isEnabled());
    }

    // A file image is the user's own choice and goes to any device.
    const auto file = juce::File::createTempFile ("syx");
    ASSERT_TRUE (file.replaceWithData ("\xf0\x01\xf7", 3));
    Panel fromFile ("--file " + file.getFullPathName());
    fromFile.record->system = true;
    fromFile.updateTheFirstDevice();
    // The file holds one message, and it is sent even to a system device.
    EXPECT_EQ (fromFile.record->sentCount(), 1);
    file.deleteFile();
}

namespace
{
TEST (ContentComp, HelpWindowIsMadeOnTheFirstHelpPressAndTogglesAfterThat)
{
    Panel p ("");
    // No help window exists before the first press.
    EXPECT_EQ (p.panel->getHelpWindow(), nullptr);

    p.panel->getHelpButton()->triggerClick();
    pumpMessages();
    auto* help = p.panel->getHelpWindow();
    ASSERT_NE (help, nullptr);
    EXPECT_TRUE (help->isVisible());
    EXPECT_EQ (help->getWidth(), 550);
    EXPECT_EQ (help->getHeight(), 400);

    p.panel->getHelpButton()->triggerClick();
    pumpMessages();
    // Later presses reuse the same window and only toggle whether it is visible.
    EXPECT_EQ (p.panel->getHelpWindow(), help);
    EXPECT_FALSE (help->isVisible());
}
}

TEST (PanelProgressBar, ShowsItsValueOnlyOnceToldAndDrawsItWithThePercentage)
{
    TemplateLookAndFeel lookAndFeel;
    double value = 0.25;
    // The bar reads value through a reference but shows only what it last read.
    PanelProgressBar bar (value);
    bar.setLookAndFeel (&lookAndFeel);
    bar.setBounds (0, 0, 528, 30);
    bar.setVisible (true);

    // It keeps no timer re-reading the value: a change shows once it is told.
    value = 0.42;
    // Pumping alone does not update the shown value; only valueChanged re-reads it.
    pumpMessages (100);
    EXPECT_EQ (bar.getShownValue(), 0.25);
    bar.valueChanged();
    EXPECT_EQ (bar.getShownValue(), 0.42);

    const auto painted = Rendering::paint (bar);
    const auto expected = Rendering::draw (528, 30, [&] (juce::Graphics& g)
                                           { lookAndFeel.drawProgressBar (g, bar, 528, 30, 0.42, "42%"); });
    // Every pixel must match the look and feel drawing 0.42 with the text 42%.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 528; ++x)
            ASSERT_EQ (painted.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB()) << x << "," << y;

    // The text is the value as a whole percentage.
    EXPECT_EQ (PanelProgressBar::textFor (0.0), "0%");
    EXPECT_EQ (PanelProgressBar::textFor (1.0), "100%");
    bar.setLookAndFeel (nullptr);
}

TEST (ContentComp, AnImageWhoseChecksumIsNotTheOneGivenIsNotSent)
{
    // --sha256 with the built-in image's checksum, and with another one.
    const auto builtIn = createShownBuiltInImage()->getSha256();
    // The upper-cased built-in checksum is accepted, so the comparison ignores case; the other
    // checksum does not match.
    const std::pair<juce::String, bool> cases[] = { { builtIn.toUpperCase(), true }, { juce::String::repeatedString ("0", 64), false } };

    for (const auto& [given, sent] : cases)
    {
        Panel p ("--sha256 " + given);
        p.updateTheFirstDevice();
        EXPECT_EQ (p.record->sentCount(), sent ? 394 : 0) << given;
        EXPECT_EQ (p.panel->getProgressLabel()->getText(),
                   sent ? "Update progress: Update completed"
                        : "Update progress: The image's SHA-256 is not the one given with --sha256: nothing was sent");
        // A refused image ends without a completed transfer, so an automatic run would not be told
        // to quit.
        EXPECT_EQ (p.completions, sent ? 1 : 0);
    }
}
