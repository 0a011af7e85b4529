#include "midi/MidiDeviceLayer.h"
#include <juce_audio_devices/juce_audio_devices.h>

#if JUCE_LINUX
 #include "midi/AlsaRawMidi.h"
#elif JUCE_WINDOWS
 #include "midi/WinMmOutput.h"
#endif

namespace
{
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;
    for (const auto& d : devices)
        names.add (d.name);
    return names;
}

#if ! JUCE_LINUX
class FrameworkOutputPort : public MidiOutputPort
{
public:
    FrameworkOutputPort (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

    bool sendMessage (const juce::uint8* data, int numBytes) override
    {
        output->sendMessageNow (juce::MidiMessage (data, numBytes));
        return stillListed() ? succeed() : failWith (Failure::gone);
    }

    bool drain() override { return stillListed() ? succeed() : failWith (Failure::gone); }

private:
    // The framework reports no send errors; a device that has left the list is gone.
    bool stillListed() const
    {
        const auto id = output->getIdentifier();
        for (const auto& d : juce::MidiOutput::getAvailableDevices())
            if (d.identifier == id)
                return true;
        return false;
    }

    std::unique_ptr<juce::MidiOutput> output;
};
#endif

class FrameworkInputPort : public MidiInputPort, private juce::MidiInputCallback
{
public:
    FrameworkInputPort (const juce::String& identifier, MidiDeviceLayer::MessageCallback cb)
        : callback (std::move (cb)), input (juce::MidiInput::openDevice (identifier, this))
    {
    }

    bool isOpen() const { return input != nullptr; }
    void start() override { input->start(); }
    void stop() override  { input->stop(); }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        callback (message);
    }

    MidiDeviceLayer::MessageCallback callback;
    std::unique_ptr<juce::MidiInput> input;
};

// Inputs through the framework's MidiInput, opened by the identifier at a
// position of the current list. Outputs on Linux through ALSA's raw MIDI ports,
// on Windows through WinMM (see WinMmOutput.h), elsewhere through the
// framework's MidiOutput.
//
// Why not the framework's MidiOutput on Linux: it sends through the ALSA
// sequencer, opened non-blocking. Its send returns at once, and toward a
// hardware port the kernel drops every event that does not fit the port's
// output buffer (4 KB by default; the kernel logs "seq_midi: MIDI output buffer
// overrun") without telling the sender. Sent back to back, most of a firmware
// update would be lost. A raw MIDI port written in blocking mode waits for room
// instead, can be drained, and reports an unplugged device as an error.
class SystemMidiDevices : public MidiDeviceLayer
{
public:
   #if JUCE_LINUX
    explicit SystemMidiDevices (AlsaRawMidiFunctions f) : alsa (std::move (f)) {}

    std::vector<OutputDevice> listOutputs() override
    {
        std::vector<OutputDevice> result;
        for (const auto& output : listAlsaRawMidiOutputs (alsa))
            result.push_back ({ output.name, identityOf (output) });
        return result;
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identity) override
    {
        for (const auto& output : listAlsaRawMidiOutputs (alsa))
            if (identityOf (output) == identity)
                return openAlsaRawMidiOutput (alsa, output);

        return {};
    }
   #else
    std::vector<OutputDevice> listOutputs() override
    {
        std::vector<OutputDevice> result;
        for (const auto& d : juce::MidiOutput::getAvailableDevices())
            result.push_back ({ d.name, d.identifier });
        return result;
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identity) override
    {
        // Only a device listed now under this identifier: the framework opens
        // whatever it finds by an identifier, and a stale one must fail here.
        for (const auto& d : juce::MidiOutput::getAvailableDevices())
            if (d.identifier == identity)
            {
               #if JUCE_WINDOWS
                return openWinMmOutput (d.identifier, d.name);
               #else
                if (auto output = juce::MidiOutput::openDevice (d.identifier))
                    return std::make_unique<FrameworkOutputPort> (std::move (output));
               #endif
            }

        return {};
    }
   #endif

    juce::StringArray getInputNames() override { return namesOf (juce::MidiInput::getAvailableDevices()); }

    std::unique_ptr<MidiInputPort> openInput (int position, MessageCallback callback) override
    {
        const auto devices = juce::MidiInput::getAvailableDevices();
        if (! juce::isPositiveAndBelow (position, devices.size()))
            return {};

        auto port = std::make_unique<FrameworkInputPort> (devices[position].identifier, std::move (callback));
        return port->isOpen() ? std::move (port) : nullptr;
    }

private:
   #if JUCE_LINUX
    const AlsaRawMidiFunctions alsa;
   #endif
};
}

#if JUCE_LINUX
std::unique_ptr<MidiDeviceLayer> createSystemMidiDevices (AlsaRawMidiFunctions functions)
{
    return std::make_unique<SystemMidiDevices> (std::move (functions));
}

std::unique_ptr<MidiDeviceLayer> createSystemMidiDevices()
{
    return createSystemMidiDevices (AlsaRawMidiFunctions::system());
}
#else
std::unique_ptr<MidiDeviceLayer> createSystemMidiDevices()
{
    return std::make_unique<SystemMidiDevices>();
}
#endif
