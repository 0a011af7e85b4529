#pragma once

#include "midi/InterfaceBaseClass.h"
#include "midi/MidiDeviceLayer.h"
#include <memory>

// The MIDI kind of the device interface: one selector per direction with a
// caption above it, the open devices, and a small ring of received bytes.
//
// Item ids: the device at position k of the list taken at construction has id
// k + 1; "(Disconnected)" has id (device count + 1) and comes first in the list.
class MidiInterfaceClass : public InterfaceBaseClass,
                           private juce::ComboBox::Listener
{
public:
    MidiInterfaceClass (bool useOutput, bool useInput, std::unique_ptr<MidiDeviceLayer> devices);
    ~MidiInterfaceClass() override;

    void resized() override;
    int readIncoming (juce::uint8* dest, juce::uint32 maxBytes) override;
    int sendSysex (const juce::uint8* data, int numBytes) override;
    bool isConnected() override;
    int getPreferredHeight() override;
    void selectOutputDevice (int itemId) override;
    void selectInputDevice (int itemId) override;
    bool drainOutput() override;

    juce::ComboBox* getOutputSelector() const noexcept { return outputSelector.get(); }
    juce::ComboBox* getInputSelector() const noexcept  { return inputSelector.get(); }

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void handleIncomingMidiMessage (const juce::MidiMessage& message);

    // Titles for screen readers.
    void setUpAccessibility();

    void openOutputDevice (int itemId);
    void closeOutputDevice();
    void openInputDevice (int itemId);
    void closeInputDevice();

    std::unique_ptr<juce::ComboBox> makeSelector (const char* name, const char* caption,
                                                  std::unique_ptr<juce::Label>& label,
                                                  const juce::StringArray& deviceNames);

    std::unique_ptr<MidiDeviceLayer> devices;

    int numOutputDevices = 0;
    int numInputDevices = 0;
    const bool useInput;
    const bool useOutput;
    juce::StringArray outputDeviceNames;
    std::unique_ptr<MidiOutputPort> midiOutput;
    int openOutputItemId = 0;
    juce::StringArray inputDeviceNames;
    std::unique_ptr<MidiInputPort> midiInput;
    int openInputItemId = 0;

    // Held by every send and by opening and closing the output, so the output
    // is never closed or replaced while a message is on its way.
    juce::CriticalSection outputLock;

    std::unique_ptr<juce::ComboBox> outputSelector;
    std::unique_ptr<juce::Label> outputLabel;
    std::unique_ptr<juce::ComboBox> inputSelector;
    std::unique_ptr<juce::Label> inputLabel;

    // Written by the input's thread, read by any one other thread.
    static constexpr int receiveBufferSize = 256;
    juce::uint8 receiveBuffer[receiveBufferSize] = {};
    std::atomic<int> receiveWritePos { 0 };
    int receiveReadPos = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInterfaceClass)
};
