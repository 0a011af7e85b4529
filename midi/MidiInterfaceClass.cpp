/*
 * Implements the MIDI device interface: one selector per direction, built by makeSelector and
 * filled by fillSelector, drives chooseOutput and openInputDevice through comboBoxChanged, and
 * each change is passed on with sendChangeMessage. The output listing in outputDevices is read
 * again by refreshOutputList. That reread is reached from the selector's popup, from the output
 * watch through listReader, or from the timer where no watch could start. chosenOutput holds the
 * identity the selector shows, so a device is found again by identity under its new item id after
 * each reread. Send failures on the worker come back through output.onFailure and
 * handleAsyncUpdate, and received bytes pass from the input's callback into receiveRing and out
 * through readIncoming.
 */
#include "midi/MidiInterfaceClass.h"
#include "midi/MidiTexts.h"
#include "midi/DeviceSelector.h"
#include <algorithm>

namespace
{
// "(Disconnected)" first, with id (device count + 1), a separator, then the
// devices with ids 1 to the count.
void fillSelector (juce::ComboBox& selector, const juce::StringArray& deviceNames)
{
    // Cleared without notification so the rebuild never reaches comboBoxChanged; each caller sets
    // the selection afterwards.
    selector.clear (juce::dontSendNotification);
    // Example: three devices get ids 1, 2 and 3, and "(Disconnected)" gets id 4 but is listed
    // first; id 0 is never used, as ComboBox item ids must be non-zero.
    selector.addItem (MidiTexts::disconnected, deviceNames.size() + 1);
    selector.addSeparator();
    for (int i = 0; i < deviceNames.size(); ++i)
        selector.addItem (deviceNames[i], i + 1);
}
}

// devices must be set before output is built from *devices, which the member order in the class
// ensures.
MidiInterfaceClass::MidiInterfaceClass (bool shouldUseOutput, bool shouldUseInput,
                                        std::unique_ptr<MidiDeviceLayer> deviceLayer)
    : devices (std::move (deviceLayer)),
      useInput (shouldUseInput),
      useOutput (shouldUseOutput)
{
    // A failed send or drain closed the output on the worker: the selector
    // and the listeners learn of it on the message thread.
    output.onFailure = [this] { triggerAsyncUpdate(); };

    if (useOutput)
    {
        outputDevices = devices->listOutputs();
        outputSelector = makeSelector (MidiTexts::outputSelectorName, MidiTexts::selectOutput, outputLabel,
                                       MidiDeviceLayer::namesOf (outputDevices));
        // The cast holds because makeSelector always builds a DeviceSelector; every popup rereads
        // the list, so newly plugged devices show even without a notice.
        static_cast<DeviceSelector&> (*outputSelector).onPopup = [this] { refreshOutputList(); };

        // The watch calls from its own thread, so it only triggers listReader and the reread runs
        // on the message thread; this object's own async update stays free for output failures.
        outputWatch = devices->watchOutputs ([this] { listReader.triggerAsyncUpdate(); });
        // Null means the system gives no notices, so the list is reread every slowRereadMs (3000
        // ms) instead.
        if (outputWatch == nullptr)
            startTimer (slowRereadMs);
    }

    if (useInput)
    {
        inputDeviceNames = devices->getInputNames();
        // Inputs are listed once, so the "(Disconnected)" input id stays numInputDevices + 1 for
        // the life of this object.
        numInputDevices = inputDeviceNames.size();
        inputSelector = makeSelector (MidiTexts::inputSelectorName, MidiTexts::selectInput, inputLabel, inputDeviceNames);
    }

    setUpAccessibility();
}

void MidiInterfaceClass::setUpAccessibility()
{
    if (outputSelector != nullptr)
    {
        outputSelector->setTitle (MidiTexts::outputSelectorTitle);
        outputSelector->setDescription (MidiTexts::outputSelectorDescription);
    }

    if (inputSelector != nullptr)
        inputSelector->setTitle (MidiTexts::inputSelectorTitle);
}

std::unique_ptr<juce::ComboBox> MidiInterfaceClass::makeSelector (const char* name, const char* caption,
                                                                  std::unique_ptr<juce::Label>& label,
                                                                  const juce::StringArray& deviceNames)
{
    std::unique_ptr<juce::ComboBox> selector = std::make_unique<DeviceSelector> (name);
    addAndMakeVisible (*selector);

    // The label is attached above the selector (false means not to its left) and is held by the
    // caller's member, so it lives as long as the selector.
    label = std::make_unique<juce::Label> (juce::String(), caption);
    label->attachToComponent (selector.get(), false);

    fillSelector (*selector, deviceNames);

    // Delivered once the message loop runs: closes the (closed) device and tells the listeners.
    selector->setSelectedId (deviceNames.size() + 1, juce::sendNotificationAsync);
    selector->addListener (this);
    return selector;
}

MidiInterfaceClass::~MidiInterfaceClass()
{
    // The watch goes first so that no notice from its thread reaches a half-destroyed object; the
    // timer and the pending update are stopped next for the same reason.
    outputWatch = nullptr;
    stopTimer();
    cancelPendingUpdate();
    inputLabel = nullptr;
    inputSelector = nullptr;
    outputLabel = nullptr;
    outputSelector = nullptr;
    // The input is stopped here because receiveRing, which its callback writes, is declared after
    // midiInput and would otherwise be destroyed first.
    closeInputDevice();
    output.close();
}

//==============================================================================
void MidiInterfaceClass::resized()
{
    // Each selector sits 20 px below its slot's top, leaving room for the label attached above it;
    // with both, the input starts at 70 (20 + 30 + 20).
    constexpr int selectorHeight = 30;

    if (outputSelector != nullptr)
        outputSelector->setBounds (0, 20, getWidth(), selectorHeight);

    if (inputSelector != nullptr)
        inputSelector->setBounds (0, outputSelector != nullptr ? 70 : 20, getWidth(), selectorHeight);
}

int MidiInterfaceClass::getPreferredHeight()
{
    // Matches resized: 50 px per selector (20 for the label, 30 for the box), so two need 100.
    return useInput && useOutput ? 100 : 50;
}

bool MidiInterfaceClass::isConnected()
{
    const bool outputOpen = output.isOpen();

    // With both directions in use, both must be open to count as connected; with neither in use,
    // it is never connected.
    if (useInput && useOutput)
        return midiInput != nullptr && outputOpen;
    if (useOutput)
        return outputOpen;
    if (useInput)
        return midiInput != nullptr;
    return false;
}

bool MidiInterfaceClass::outputIsSystemDevice()
{
    return output.outputIsSystemDevice();
}

//==============================================================================
void MidiInterfaceClass::refreshOutputList()
{
    if (outputSelector == nullptr)
        return;

    // std::exchange keeps the previous listing in before, so choosePedalNewlyListed can tell which
    // outputs are new.
    const auto before = std::exchange (outputDevices, devices->listOutputs());
    const int count = static_cast<int> (outputDevices.size());

    // Example: with the chosen device at id 2, unplugging the first device finds it at id 1; if it
    // is not listed at all, listedId is 0, chosenIsGone is set and the selector shows
    // "(Disconnected)" at count + 1.
    const int listedId = itemIdOf (chosenOutput);
    const bool chosenIsGone = chosenOutput.isNotEmpty() && listedId == 0;
    const int chosenId = listedId > 0 ? listedId : count + 1;

    fillSelector (*outputSelector, MidiDeviceLayer::namesOf (outputDevices));
    // Set without notification, since a rebuild is not a user choice.
    outputSelector->setSelectedId (chosenId, juce::dontSendNotification);

    // An update on its way keeps its output: it ends on its own if the device went.
    if (! isEnabled())
        return;

    // Only a device that was chosen and is no longer listed is closed; with nothing chosen,
    // chosenIsGone stays false.
    if (chosenIsGone)
    {
        chosenOutput = {};
        output.close();
        sendChangeMessage();
    }
    else if (chosenOutput.isNotEmpty() && output.hasDied())
    {
        // Unplugged and plugged back in under the same identity: a fresh handle
        // reaches it, the dead one would fail the next update at its first write.
        output.open (chosenOutput);
        sendChangeMessage();
    }

    // Also reached right after a gone device was cleared, so a pedal replugged under a new
    // identity can be picked in the same reread.
    if (chosenOutput.isEmpty())
        choosePedalNewlyListed (before);
}

int MidiInterfaceClass::itemIdOf (const juce::String& identity) const
{
    // An empty identity never matches, so "(Disconnected)" maps to 0 rather than to any entry.
    if (identity.isEmpty())
        return 0;

    for (size_t k = 0; k < outputDevices.size(); ++k)
        if (outputDevices[k].identity == identity)
            return static_cast<int> (k) + 1;

    return 0;
}

void MidiInterfaceClass::choosePedalNewlyListed (const std::vector<MidiDeviceLayer::OutputDevice>& before)
{
    if (pedalName.isEmpty())
        return;

    int pedals = 0, newPedalId = 0;
    // Counts every listed output whose name contains pedalName, ignoring case, and keeps the id of
    // one whose identity was not in before; example: one pedal before and two now, the second new,
    // gives pedals 2, so nothing is chosen.
    for (size_t k = 0; k < outputDevices.size(); ++k)
    {
        const auto& device = outputDevices[k];
        if (! device.name.containsIgnoreCase (pedalName))
            continue;

        ++pedals;
        const bool isNew = std::none_of (before.begin(), before.end(), [&] (const auto& d) { return d.identity == device.identity; });
        if (isNew)
            newPedalId = static_cast<int> (k) + 1;
    }

    // Two pedals leave the choice to the user.
    if (pedals != 1 || newPedalId == 0)
        return;

    // Set silently and chosen directly, so the output opens now rather than on a later async
    // notice.
    outputSelector->setSelectedId (newPedalId, juce::dontSendNotification);
    chooseOutput (newPedalId);
    sendChangeMessage();
}

void MidiInterfaceClass::comboBoxChanged (juce::ComboBox* box)
{
    const int id = box->getSelectedId();

    if (box == outputSelector.get())
    {
        // Valid output ids run from 1 to count + 1, and chooseOutput treats count + 1 as closing;
        // anything else, such as 0 when nothing is selected, is ignored.
        if (id < 1 || id > static_cast<int> (outputDevices.size()) + 1)
            return;

        chooseOutput (id);
        sendChangeMessage();
    }
    else if (box == inputSelector.get())
    {
        // Id numInputDevices + 1 closes the input; any lower id goes to openInputDevice, which
        // closes what is open and opens only ids 1 to numInputDevices.
        if (id <= numInputDevices)
            openInputDevice (id);
        else if (id == numInputDevices + 1)
            closeInputDevice();
        else
            return;

        sendChangeMessage();
    }
}

void MidiInterfaceClass::selectOutputDevice (int itemId)
{
    // The selector is set asynchronously only for a listed id, while the device is chosen at once
    // below; the later notice reaches comboBoxChanged, where open() with the same identity keeps
    // the live device as it is.
    if (outputSelector != nullptr && outputSelector->indexOfItemId (itemId) >= 0)
        outputSelector->setSelectedId (itemId, juce::sendNotificationAsync);

    sendChangeMessage();
    chooseOutput (itemId);
}

void MidiInterfaceClass::selectInputDevice (int itemId)
{
    // openInputDevice returns early when the same id is already open, so the selector's later
    // notice changes nothing.
    if (inputSelector != nullptr && inputSelector->indexOfItemId (itemId) >= 0)
        inputSelector->setSelectedId (itemId, juce::sendNotificationAsync);

    sendChangeMessage();
    openInputDevice (itemId);
}

//==============================================================================
void MidiInterfaceClass::chooseOutput (int itemId)
{
    // Ids outside the listing, including count + 1 for "(Disconnected)", close the output.
    if (itemId >= 1 && itemId <= static_cast<int> (outputDevices.size()))
    {
        chosenOutput = outputDevices[static_cast<size_t> (itemId - 1)].identity;
        output.open (chosenOutput);
    }
    else
    {
        chosenOutput = {};
        output.close();
    }
}

void MidiInterfaceClass::handleAsyncUpdate()
{
    // Runs on the message thread after output.onFailure; when the failure left this interface
    // unconnected, the selector moves silently to "(Disconnected)", and listeners are told either
    // way.
    if (! isConnected() && chosenOutput.isNotEmpty() && outputSelector != nullptr)
    {
        chosenOutput = {};
        outputSelector->setSelectedId (static_cast<int> (outputDevices.size()) + 1, juce::dontSendNotification);
    }

    sendChangeMessage();
}

void MidiInterfaceClass::stopOutput()
{
    output.stopOutput();
}

void MidiInterfaceClass::openInputDevice (int itemId)
{
    // Reopening the input that is already open is skipped, so its stream is not cut.
    if (midiInput != nullptr && openInputItemId == itemId)
        return;

    closeInputDevice();

    if (itemId >= 1 && itemId <= numInputDevices)
    {
        // openInput takes a zero-based index, hence itemId - 1; the callback runs on the input's
        // thread and only writes into receiveRing.
        midiInput = devices->openInput (itemId - 1, [this] (const juce::MidiMessage& m) { handleIncomingMidiMessage (m); });

        // A failed open leaves midiInput null and openInputItemId 0.
        if (midiInput != nullptr)
        {
            openInputItemId = itemId;
            midiInput->start();
        }
    }
}

void MidiInterfaceClass::closeInputDevice()
{
    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput = nullptr;
    }
    // Reset even when nothing was open, so a later open of any id is not skipped.
    openInputItemId = 0;
}

//==============================================================================
int MidiInterfaceClass::sendSysex (const juce::uint8* data, int numBytes)
{
    return output.sendSysex (data, numBytes);
}

bool MidiInterfaceClass::drainOutput()
{
    return output.drainOutput();
}

//==============================================================================
void MidiInterfaceClass::handleIncomingMidiMessage (const juce::MidiMessage& message)
{
    // The message's raw bytes go in whole; when the ring is too full, the tail is dropped and
    // counted.
    receiveRing.write (message.getRawData(), message.getRawDataSize());
}

int MidiInterfaceClass::readIncoming (juce::uint8* dest, juce::uint32 maxBytes)
{
    // With no input open nothing is read, and any bytes still in the ring stay there.
    if (midiInput == nullptr)
        return 0;

    return receiveRing.read (dest, maxBytes);
}
