#include "midi/AlsaSystemMidiDevices.h"
#include "midi/SoundDeviceNotices.h"

namespace
{
// Outputs through ALSA's raw MIDI ports, inputs through the framework.
//
// Why not the framework's MidiOutput on Linux: it sends through the ALSA
// sequencer, opened non-blocking. Its send returns at once, and toward a
// hardware port the kernel drops every event that does not fit the port's
// output buffer (4 KB by default; the kernel logs "seq_midi: MIDI output buffer
// overrun") without telling the sender. Sent back to back, most of a firmware
// update would be lost. A raw MIDI port takes a write whole or refuses it
// (the port then waits for room), can be drained, and reports an unplugged
// device as an error.
class AlsaSystemMidiDevices final : public SystemMidiInputs
{
public:
    explicit AlsaSystemMidiDevices (AlsaRawMidiFunctions f) : alsa (std::move (f)) {}

    std::vector<OutputDevice> listOutputs() override
    {
        std::vector<OutputDevice> result;
        for (const auto& output : listAlsaRawMidiOutputs (alsa))
            result.push_back ({ output.name, identityOf (output), hardwareOf (output) });
        return result;
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identity) override
    {
        for (const auto& output : listAlsaRawMidiOutputs (alsa))
            if (identityOf (output) == identity)
                return openAlsaRawMidiOutput (alsa, output);

        return {};
    }

    // A card's raw MIDI ports come and go with its device nodes, which the
    // kernel makes once the card is registered: the list is read a short
    // moment after the last node of a burst.
    std::unique_ptr<OutputChangeWatch> watchOutputs (std::function<void()> outputsMayHaveChanged) override
    {
        return OutputChangeWatch::start (soundDeviceFolderNotices(), std::move (outputsMayHaveChanged), settleMs);
    }

    static constexpr int settleMs = 150;

private:
    const AlsaRawMidiFunctions alsa;
};
}

std::unique_ptr<MidiDeviceLayer> createSystemMidiDevices (AlsaRawMidiFunctions functions)
{
    return std::make_unique<AlsaSystemMidiDevices> (std::move (functions));
}

std::unique_ptr<MidiDeviceLayer> createSystemMidiDevices()
{
    return createSystemMidiDevices (AlsaRawMidiFunctions::system());
}
