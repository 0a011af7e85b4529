#pragma once

#include "midi/InterfaceBaseClass.h"
#include "midi/MidiDeviceLayer.h"
#include "midi/OutputConnection.h"
#include "midi/ReceiveRing.h"
#include <memory>
#include <vector>

// The MIDI kind of the device interface: one selector per direction with a
// caption above it, the open devices, and a small ring of received bytes.
//
// Item ids: within each listing, the device at position k has id k + 1 and
// "(Disconnected)" has id (device count + 1), first in the list. The outputs
// are listed again whenever the system says one came or went (or, where it
// says nothing, every few seconds), when the user opens the selector and by
// refreshOutputList(); every entry keeps the identity of the device it was
// listed for, and choosing it opens that device or nothing.
class MidiInterfaceClass final : public InterfaceBaseClass,
                           private juce::ComboBox::Listener,
                           private juce::AsyncUpdater,
                           private juce::Timer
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
    MidiOutputPort::Failure outputFailure() const override { return output.outputFailure(); }
    void stopOutput() override;
    bool outputIsSystemDevice() override;

    // The identity of the device the selector shows; empty for "(Disconnected)".
    juce::String getChosenOutput() const { return chosenOutput; }

    // Reads the output list again (on the message thread). The chosen device
    // stays chosen, under its new item id, while it is listed, and is opened
    // afresh when its open handle has died; when it is gone it is closed, the
    // selector shows "(Disconnected)" and listeners are told.
    // While the selector is disabled (an update runs) the open output stays
    // as it is: the update ends on its own when its device has gone. When
    // nothing is chosen and exactly one output newly listed is named after
    // the pedal (setPedalName), and no other listed one is, it is chosen.
    void refreshOutputList();

    // The item id of the listed output with this identity; 0 when none has it.
    int itemIdOf (const juce::String& identity) const;

    // The outputs as listed last (message thread only).
    const std::vector<MidiDeviceLayer::OutputDevice>& getListedOutputs() const noexcept { return outputDevices; }

    // The name that marks an output as the pedal's ("Tindral Flanger").
    void setPedalName (const juce::String& name) { pedalName = name; }

    // Received bytes that found the ring full.
    juce::uint32 droppedIncomingBytes() const noexcept { return receiveRing.droppedBytes(); }

    juce::ComboBox* getOutputSelector() const noexcept { return outputSelector.get(); }
    juce::ComboBox* getInputSelector() const noexcept  { return inputSelector.get(); }

private:
    void comboBoxChanged (juce::ComboBox* box) override;
    void handleIncomingMidiMessage (const juce::MidiMessage& message);

    // After a failed send or drain closed the output on the worker: the
    // selector and the listeners learn of it on the message thread.
    void handleAsyncUpdate() override;

    // A notice that outputs came or went, on the message thread.
    struct ListReader final : public juce::AsyncUpdater
    {
        explicit ListReader (MidiInterfaceClass& o) : owner (o) {}
        ~ListReader() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { owner.refreshOutputList(); }
        MidiInterfaceClass& owner;
    };
    ListReader listReader { *this };

    // Where the system gives no notice of outputs that come and go.
    void timerCallback() override { refreshOutputList(); }
    static constexpr int slowRereadMs = 3000;

    // With nothing chosen: the one pedal newly listed since `before`, if any.
    void choosePedalNewlyListed (const std::vector<MidiDeviceLayer::OutputDevice>& before);

    // Titles for screen readers.
    void setUpAccessibility();

    void chooseOutput (int itemId);
    void openInputDevice (int itemId);
    void closeInputDevice();

    std::unique_ptr<juce::ComboBox> makeSelector (const char* name, const char* caption,
                                                  std::unique_ptr<juce::Label>& label,
                                                  const juce::StringArray& deviceNames);

    std::unique_ptr<MidiDeviceLayer> devices;

    int numInputDevices = 0;
    const bool useInput;
    const bool useOutput;

    // The current listing (message thread only) and the identity of the device
    // the selector shows, empty for "(Disconnected)".
    std::vector<MidiDeviceLayer::OutputDevice> outputDevices;
    juce::String chosenOutput;
    juce::String pedalName;

    // The chosen device's output; goes before the devices it opens from.
    OutputConnection output { *devices };

    juce::StringArray inputDeviceNames;
    std::unique_ptr<MidiInputPort> midiInput;
    int openInputItemId = 0;

    std::unique_ptr<juce::ComboBox> outputSelector;
    std::unique_ptr<juce::Label> outputLabel;
    std::unique_ptr<juce::ComboBox> inputSelector;
    std::unique_ptr<juce::Label> inputLabel;

    // Written by the input's thread, read by any one other thread.
    ReceiveRing<256> receiveRing;

    // Goes first: its notices reach this object until then.
    std::unique_ptr<OutputChangeWatch> outputWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiInterfaceClass)
};
