#include "midi/MidiInterfaceClass.h"
#include "app/Texts.h"
#include "midi/DeviceSelector.h"

MidiInterfaceClass::MidiInterfaceClass (bool shouldUseOutput, bool shouldUseInput,
                                        std::unique_ptr<MidiDeviceLayer> deviceLayer)
    : devices (std::move (deviceLayer)),
      useInput (shouldUseInput),
      useOutput (shouldUseOutput)
{
    if (useOutput)
    {
        outputDeviceNames = devices->getOutputNames();
        numOutputDevices = outputDeviceNames.size();
        outputSelector = makeSelector (Texts::outputSelectorName, Texts::selectOutput, outputLabel, outputDeviceNames);
    }

    if (useInput)
    {
        inputDeviceNames = devices->getInputNames();
        numInputDevices = inputDeviceNames.size();
        inputSelector = makeSelector (Texts::inputSelectorName, Texts::selectInput, inputLabel, inputDeviceNames);
    }

    setUpAccessibility();
}

void MidiInterfaceClass::setUpAccessibility()
{
    if (outputSelector != nullptr)
    {
        outputSelector->setTitle (Texts::outputSelectorTitle);
        outputSelector->setDescription (Texts::outputSelectorDescription);
    }

    if (inputSelector != nullptr)
        inputSelector->setTitle (Texts::inputSelectorTitle);
}

std::unique_ptr<juce::ComboBox> MidiInterfaceClass::makeSelector (const char* name, const char* caption,
                                                                  std::unique_ptr<juce::Label>& label,
                                                                  const juce::StringArray& deviceNames)
{
    std::unique_ptr<juce::ComboBox> selector = std::make_unique<DeviceSelector> (name);
    addAndMakeVisible (*selector);

    label = std::make_unique<juce::Label> (juce::String(), caption);
    label->attachToComponent (selector.get(), false);

    const int disconnectedId = deviceNames.size() + 1;
    selector->addItem (Texts::disconnected, disconnectedId);
    selector->addSeparator();
    for (int i = 0; i < deviceNames.size(); ++i)
        selector->addItem (deviceNames[i], i + 1);

    // Delivered once the message loop runs: closes the (closed) device and tells the listeners.
    selector->setSelectedId (disconnectedId, juce::sendNotificationAsync);
    selector->addListener (this);
    return selector;
}

MidiInterfaceClass::~MidiInterfaceClass()
{
    inputLabel = nullptr;
    inputSelector = nullptr;
    outputLabel = nullptr;
    outputSelector = nullptr;
    closeInputDevice();
    closeOutputDevice();
}

//==============================================================================
void MidiInterfaceClass::resized()
{
    constexpr int selectorHeight = 30;

    if (outputSelector != nullptr)
        outputSelector->setBounds (0, 20, getWidth(), selectorHeight);

    if (inputSelector != nullptr)
        inputSelector->setBounds (0, outputSelector != nullptr ? 70 : 20, getWidth(), selectorHeight);
}

int MidiInterfaceClass::getPreferredHeight()
{
    return useInput && useOutput ? 100 : 50;
}

bool MidiInterfaceClass::isConnected()
{
    if (useInput && useOutput)
        return midiInput != nullptr && midiOutput != nullptr;
    if (useOutput)
        return midiOutput != nullptr;
    if (useInput)
        return midiInput != nullptr;
    return false;
}

//==============================================================================
void MidiInterfaceClass::comboBoxChanged (juce::ComboBox* box)
{
    const int id = box->getSelectedId();

    if (box == outputSelector.get())
    {
        if (id <= numOutputDevices)
            openOutputDevice (id);
        else if (id == numOutputDevices + 1)
            closeOutputDevice();
        else
            return;

        sendChangeMessage();
    }
    else if (box == inputSelector.get())
    {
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
    if (outputSelector != nullptr && outputSelector->indexOfItemId (itemId) >= 0)
        outputSelector->setSelectedId (itemId, juce::sendNotificationAsync);

    sendChangeMessage();
    openOutputDevice (itemId);
}

void MidiInterfaceClass::selectInputDevice (int itemId)
{
    if (inputSelector != nullptr && inputSelector->indexOfItemId (itemId) >= 0)
        inputSelector->setSelectedId (itemId, juce::sendNotificationAsync);

    sendChangeMessage();
    openInputDevice (itemId);
}

//==============================================================================
void MidiInterfaceClass::openOutputDevice (int itemId)
{
    // The device already open under this id stays open: closing it again could
    // cut a transfer that has just started on it.
    if (midiOutput != nullptr && openOutputItemId == itemId)
        return;

    const juce::ScopedLock sl (outputLock);
    midiOutput = nullptr;
    openOutputItemId = 0;

    if (itemId >= 1 && itemId <= numOutputDevices)
    {
        midiOutput = devices->openOutput (itemId - 1);
        openOutputItemId = midiOutput != nullptr ? itemId : 0;
    }
}

void MidiInterfaceClass::closeOutputDevice()
{
    const juce::ScopedLock sl (outputLock);
    midiOutput = nullptr;
    openOutputItemId = 0;
}

void MidiInterfaceClass::openInputDevice (int itemId)
{
    if (midiInput != nullptr && openInputItemId == itemId)
        return;

    closeInputDevice();

    if (itemId >= 1 && itemId <= numInputDevices)
    {
        midiInput = devices->openInput (itemId - 1, [this] (const juce::MidiMessage& m) { handleIncomingMidiMessage (m); });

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
    openInputItemId = 0;
}

//==============================================================================
int MidiInterfaceClass::sendSysex (const juce::uint8* data, int numBytes)
{
    const juce::ScopedLock sl (outputLock);

    if (midiOutput == nullptr)
        return -1;

    return midiOutput->sendMessage (data, numBytes) ? 0 : -1;
}

bool MidiInterfaceClass::drainOutput()
{
    const juce::ScopedLock sl (outputLock);
    return midiOutput != nullptr && midiOutput->drain();
}

//==============================================================================
void MidiInterfaceClass::handleIncomingMidiMessage (const juce::MidiMessage& message)
{
    const auto* raw = message.getRawData();
    int writePos = receiveWritePos.load (std::memory_order_relaxed);

    for (int i = 0; i < message.getRawDataSize(); ++i)
    {
        receiveBuffer[writePos] = raw[i];
        writePos = (writePos + 1) % receiveBufferSize;
    }

    receiveWritePos.store (writePos, std::memory_order_release);
}

int MidiInterfaceClass::readIncoming (juce::uint8* dest, juce::uint32 maxBytes)
{
    if (midiInput == nullptr)
        return 0;

    const int writePos = receiveWritePos.load (std::memory_order_acquire);
    juce::uint32 copied = 0;

    while (copied < maxBytes)
    {
        if (receiveReadPos >= receiveBufferSize)
            receiveReadPos = 0;
        if (receiveReadPos == writePos)
            break;
        dest[copied++] = receiveBuffer[receiveReadPos++];
    }

    return static_cast<int> (copied);
}
