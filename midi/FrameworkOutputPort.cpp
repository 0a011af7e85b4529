/*
 * Wraps the framework's MIDI outputs as MidiOutputPort where the platform has no path of its own.
 * Sends go straight out through sendMessageNow, and because the framework reports no errors,
 * success means the device is still in the framework's list. No change watch is offered here.
 */
#include "midi/FrameworkSystemMidiDevices.h"
#include <juce_audio_devices/juce_audio_devices.h>

namespace
{
class FrameworkOutputPort final : public MidiOutputPort
{
public:
    FrameworkOutputPort (std::unique_ptr<juce::MidiOutput> o) : output (std::move (o)) {}

    bool sendMessage (const juce::uint8* data, int numBytes) override
    {
        output->sendMessageNow (juce::MidiMessage (data, numBytes));
        // A send counts as failed, as gone, only when the device has left the list by the time the
        // message was handed over.
        return stillListed() ? succeed() : failWith (Failure::gone);
    }

    // Nothing is held back here, so a drain only checks that the device is still listed.
    bool drain() override { return stillListed() ? succeed() : failWith (Failure::gone); }

private:
    // The framework reports no send errors; a device that has left the list is gone.
    bool stillListed() const
    {
        const auto id = output->getIdentifier();
        // The list is read afresh on each call, once per send.
        for (const auto& d : juce::MidiOutput::getAvailableDevices())
            if (d.identifier == id)
                return true;
        return false;
    }

    std::unique_ptr<juce::MidiOutput> output;
};
}

std::unique_ptr<MidiOutputPort> openListedSystemOutput (const juce::String& identifier, const juce::String&)
{
    if (auto output = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<FrameworkOutputPort> (std::move (output));
    return {};
}

std::unique_ptr<OutputChangeWatch> watchListedSystemOutputs (std::function<void()>)
{
    // Null means no change notices, the same as the layer's default.
    return {};
}
