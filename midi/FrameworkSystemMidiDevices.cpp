#include "midi/FrameworkSystemMidiDevices.h"
#include "midi/SystemMidiDevices.h"
#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
// Outputs from the framework's list, opened by the platform's own way
// (openListedSystemOutput); inputs through the framework.
class FrameworkSystemMidiDevices final : public SystemMidiInputs
{
public:
    std::vector<OutputDevice> listOutputs() override
    {
        std::vector<OutputDevice> result;
        for (const auto& d : juce::MidiOutput::getAvailableDevices())
            result.push_back ({ d.name, d.identifier, d.identifier });
        return result;
    }

    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identity) override
    {
        // Only a device listed now under this identifier: the framework opens
        // whatever it finds by an identifier, and a stale one must fail here.
        for (const auto& d : juce::MidiOutput::getAvailableDevices())
            if (d.identifier == identity)
                return openListedSystemOutput (d.identifier, d.name);

        return {};
    }

    std::unique_ptr<OutputChangeWatch> watchOutputs (std::function<void()> outputsMayHaveChanged) override
    {
        return watchListedSystemOutputs (std::move (outputsMayHaveChanged));
    }
};
}

std::unique_ptr<MidiDeviceLayer> createSystemMidiDevices()
{
    return std::make_unique<FrameworkSystemMidiDevices>();
}
