#include "app/ContentComp.h"
#include "app/AutomaticRun.h"
#include "app/Colours.h"
#include "app/FirmwareFileLoading.h"
#include "app/MessageBox.h"
#include "app/UpdateOptions.h"
#include "app/Sizes.h"
#include "app/Texts.h"
#include "firmware/FirmwareTexts.h"

static std::unique_ptr<juce::Label> makeLabel (const juce::String& text)
{
    return std::make_unique<juce::Label> (juce::String(), text);
}

static std::unique_ptr<juce::TextButton> makeButton (const char* text, const char* tooltip)
{
    return std::make_unique<juce::TextButton> (text, tooltip);
}

ContentComp::ContentComp (MainWindow* owner, PanelSetup setup)
    : tooltips (*this, Sizes::tooltipDelayMs),
      updateEnded (std::move (setup.updateEnded)),
      ownerWindow (owner),
      firmwareImage (std::move (setup.image)),
      imageFile (setup.imageFile)
{
    midiInterface = std::make_unique<MidiInterfaceClass> (true, false, std::move (setup.devices));
    update = std::make_unique<PedalUpdate> (*midiInterface, *firmwareImage);
    applyUpdateOptions (*update, setup.options);

    // A pedal plugged in while nothing is chosen is chosen, whatever image it gets.
    midiInterface->setPedalName (FirmwareTexts::displayProductName);

    addAndMakeVisible (*midiInterface);
    update->addReportListener (this);
    midiInterface->addChangeListener (this);

    infoLabel = makeLabel ({});
    // Its two lines sit low, clear of the Help button beside the first.
    infoLabel->setJustificationType (juce::Justification::bottomLeft);
    showImage();
    step1Label = makeLabel (Texts::step1);
    step2Label = makeLabel (Texts::step2);
    addAndMakeVisible (*infoLabel);
    addAndMakeVisible (*step1Label);
    addAndMakeVisible (*step2Label);

    updateButton = makeButton (Texts::updateButton, Texts::updateTooltip);
    addAndMakeVisible (*updateButton);
    updateButton->addListener (this);
    updateButton->setConnectedEdges (juce::Button::ConnectedOnLeft);
    applyControlsRule();

    progressValue = 0.0;
    progressBar = std::make_unique<PanelProgressBar> (progressValue);
    addAndMakeVisible (*progressBar);

    progressLabel = makeLabel (Texts::progressCaption);
    progressLabel->attachToComponent (progressBar.get(), false);

    helpButton = makeButton (Texts::helpButton, Texts::helpTooltip);
    addAndMakeVisible (*helpButton);
    helpButton->addListener (this);

    addChildComponent (caption);
    setUpAccessibility();

    if (setup.autoUpdate)
    {
        automaticRun = true;
        automaticOptions = setup.options;
        startAtOnce = setup.startAtOnce;
        waitUntilMs = juce::Time::getMillisecondCounterHiRes() + 1000.0 * automaticOptions.waitSeconds;
        startAutomaticUpdate();
    }
}

void ContentComp::setUpAccessibility()
{
    // Buttons and labels are announced by their text, the selector by its own
    // title; these add what the text alone does not say.
    setTitle (Texts::panelTitle);
    updateButton->setTitle (Texts::updateButtonTitle);
    updateButton->setDescription (Texts::updateButtonDescription);
    helpButton->setDescription (Texts::helpButtonDescription);
    progressBar->setTitle (Texts::progressBarTitle);
    infoLabel->setDescription (Texts::infoLabelDescription);
    step1Label->setDescription (Texts::step1Description);
    step2Label->setDescription (Texts::step2Description);

    // Tab goes from the device selector to the update button and on to Help,
    // in the order of an update rather than from the top of the window down.
    midiInterface->setExplicitFocusOrder (1);
    updateButton->setExplicitFocusOrder (2);
    helpButton->setExplicitFocusOrder (3);
}

void ContentComp::startAutomaticUpdate()
{
    midiInterface->refreshOutputList();
    const auto choice = AutomaticRun::chooseOutput (midiInterface->getListedOutputs(), automaticOptions,
                                                    FirmwareTexts::displayProductName,
                                                    juce::Time::getMillisecondCounterHiRes() >= waitUntilMs);
    if (choice.waiting)
    {
        if (! isTimerRunning())
            startTimer (lookAgainMs);
        return;
    }

    stopTimer();

    if (choice.message.isNotEmpty())
    {
        MessageBox::show (MessageBox::Icon::warning, Texts::nothingSentTitle, choice.message);
        return;
    }

    // A position past the list chooses "(Disconnected)": the press warns.
    const int listedId = midiInterface->itemIdOf (choice.identity);
    midiInterface->selectOutputDevice (listedId > 0 ? listedId : automaticOptions.outputId);

    if (startAtOnce)
        buttonClicked (updateButton.get());
}

ContentComp::~ContentComp()
{
    stopTimer();
    // The worker must be gone before the controls it touches.
    update->removeReportListener (this);
    update = nullptr;
}

void ContentComp::showImage()
{
    // The second line names what the next update sends, with the start of its
    // checksum; the tooltip has the whole, to compare with the maker's.
    const auto name = firmwareImage->getProductName();
    const auto sha256 = firmwareImage->getSha256();
    const auto shortSha256 = Texts::sendsSha256 + sha256.substring (0, shownSha256Digits) + Texts::sendsSha256Cut;
    const bool fromFile = imageFile != juce::File();

    auto info = Texts::infoStart + name;
    if (fromFile)
    {
        info << Texts::infoFromFile << "\n" << Texts::sendsFileStart << imageFile.getFileName();
    }
    else
    {
        info << Texts::infoToVersion << firmwareImage->getFirmwareVersion();
        if (firmwareImage->getRevision() != 0)
            info << FirmwareTexts::titleRevision << firmwareImage->getRevision();
        info << "\n" << Texts::sendsBuiltIn;
    }

    infoLabel->setText (info + shortSha256, juce::dontSendNotification);
    infoLabel->setTooltip ((fromFile ? imageFile.getFullPathName() + "\n" : juce::String()) + Texts::sha256Tooltip + sha256);
}

void ContentComp::openFiles (const juce::StringArray& paths)
{
    auto opened = openFromWindow (paths, update->isRunning(), automaticRun);
    if (opened.caption.isNotEmpty())
        showCaption (opened.caption);

    if (opened.image == nullptr || ! update->changeImage (*opened.image))
        return;

    // The update sends the new image from now on; the old one can go.
    firmwareImage = std::move (opened.image);
    imageFile = opened.file;
    showImage();

    if (imageChanged != nullptr)
        imageChanged();
}

void ContentComp::filesDropped (const juce::StringArray& paths, int, int)
{
    openFiles (paths);
}

void ContentComp::chooseFileToOpen()
{
    if (fileChooser != nullptr)
        return;

    if (const auto why = whyNoFileOpens (update->isRunning(), automaticRun); why.isNotEmpty())
    {
        showCaption (why);
        return;
    }

    const auto startIn = imageFile != juce::File() ? imageFile.getParentDirectory()
                                                   : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    fileChooser = std::make_unique<juce::FileChooser> (Texts::chooserTitle, startIn, Texts::chooserPatterns);
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [this] (const juce::FileChooser& chooser)
                              {
                                  const auto chosen = chooser.getResult();
                                  // The chooser goes once its callback has returned, never inside it.
                                  juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<ContentComp> (this), chosen]
                                  {
                                      if (safe == nullptr)
                                          return;
                                      safe->fileChooser = nullptr;
                                      if (chosen != juce::File())
                                          safe->openFiles ({ chosen.getFullPathName() });
                                  });
                              });
}

void ContentComp::showCaption (const juce::String& text)
{
    caption.show (text, infoLabel->getBounds());
}

void ContentComp::stopTransfer()
{
    update->stop();
}

//==============================================================================
void ContentComp::resized()
{
    const int w = getWidth();
    constexpr int buttonWidth = 94, rowHeight = 30, margin = 10;

    infoLabel->setBounds (margin, 15, w - 2 * margin, 50);
    helpButton->setBounds (w - 104, 2, buttonWidth, rowHeight);
    step1Label->setBounds (margin, infoLabel->getBottom() + 5, w - 2 * margin, rowHeight);
    midiInterface->setBounds (margin, step1Label->getBottom() + 5, w - 2 * margin, midiInterface->getPreferredHeight());
    step2Label->setBounds (margin, midiInterface->getBottom() + 10, w - 2 * margin, rowHeight);
    updateButton->setBounds (w - 104, step2Label->getBottom() + 20, buttonWidth, rowHeight);
    progressBar->setBounds (margin, step2Label->getBottom() + 20, w - 114, rowHeight);

    if (helpWindow != nullptr)
        helpWindow->centreWithSize (OstrelHelpWindowClass::defaultWidth, OstrelHelpWindowClass::defaultHeight);
}

bool ContentComp::keyPressed (const juce::KeyPress& key)
{
    if (key == juce::KeyPress ('o', juce::ModifierKeys::commandModifier, 0))
    {
        chooseFileToOpen();
        return true;
    }

    // The framework's buttons take Return; space presses the focused one too.
    if (key != juce::KeyPress::spaceKey)
        return false;

    for (auto* button : { updateButton.get(), helpButton.get() })
    {
        if (button->hasKeyboardFocus (false) && button->isEnabled())
        {
            button->triggerClick();
            return true;
        }
    }

    return false;
}

void ContentComp::applyControlsRule()
{
    const bool connected = midiInterface->isConnected();
    const bool running = update != nullptr && update->isRunning();
    const auto colour = connected ? Colours::updateReady : Colours::updateNotReady;

    updateButton->setColour (juce::TextButton::buttonColourId, colour);
    updateButton->setColour (juce::TextButton::buttonOnColourId, colour);
    // While a transfer runs the button stays off, so no press can be lost,
    // and so does the selector, so the device can't change under it.
    updateButton->setEnabled (connected && ! running);
    midiInterface->setEnabled (! running);
}

void ContentComp::buttonClicked (juce::Button* button)
{
    if (button == updateButton.get())
    {
        // A device that went away since the list was read is no longer chosen.
        midiInterface->refreshOutputList();

        if (midiInterface->isConnected())
        {
            update->start();
        }
        else
        {
            MessageBox::show (MessageBox::Icon::warning, {}, Texts::selectOutputWarning);
        }
    }
    else if (button == helpButton.get())
    {
        // Made when first asked for: laying out its text takes longer than
        // the rest of the start-up.
        if (helpWindow == nullptr)
            helpWindow = std::make_unique<OstrelHelpWindowClass>();

        helpWindow->setVisible (! helpWindow->isVisible());
        helpWindow->centreWithSize (OstrelHelpWindowClass::defaultWidth, OstrelHelpWindowClass::defaultHeight);
    }
}

void ContentComp::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The chosen device changed, or went away.
    applyControlsRule();
    repaint();
}

void ContentComp::updateReported (const PedalUpdate::Report& report)
{
    // The bar and its caption repaint what changed in them; nothing else on
    // the panel shows progress.
    progressValue = report.progress;
    progressBar->valueChanged();

    // The controls come back only once the transfer has ended (its last bytes
    // drained, or failed or refused): a press then starts the next one.
    applyControlsRule();

    // While it runs, the caption says how long it has left once it can tell.
    const auto now = juce::Time::getMillisecondCounterHiRes();
    if (report.state == PedalUpdate::State::running && report.progress == 0.0 && report.status.isEmpty())
    {
        timeLeft = std::make_unique<TimeLeft> (firmwareImage->getSize());
        timeLeft->started (now);
    }
    const auto left = report.state == PedalUpdate::State::running && timeLeft != nullptr ? timeLeft->text (report.progress, now)
                                                                                        : juce::String();

    if (report.status.isNotEmpty())
        progressLabel->setText (Texts::progressPrefix + report.status + (left.isEmpty() ? juce::String() : " - " + left),
                                juce::dontSendNotification);
    else if (report.state == PedalUpdate::State::ready)
        progressLabel->setText (Texts::progressCaption, juce::dontSendNotification);

    if (report.state != PedalUpdate::State::running && report.state != PedalUpdate::State::ready && updateEnded != nullptr)
        updateEnded (report.state);
}
