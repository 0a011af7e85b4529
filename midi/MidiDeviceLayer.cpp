/*
 * Both getOutputNames and the position-based open read listOutputs afresh on each call, and the
 * default watch gives none.
 */
#include "midi/MidiDeviceLayer.h"

juce::StringArray MidiDeviceLayer::getOutputNames()
{
    return namesOf (listOutputs());
}

juce::StringArray MidiDeviceLayer::namesOf (const std::vector<OutputDevice>& outputs)
{
    juce::StringArray names;
    for (const auto& output : outputs)
        names.add (output.name);
    return names;
}

std::unique_ptr<MidiOutputPort> MidiDeviceLayer::openOutput (int position)
{
    const auto outputs = listOutputs();
    // A negative or out-of-range position gives null. A valid one becomes an identity, so the open
    // still goes through the subclass's identity check.
    if (! juce::isPositiveAndBelow (position, static_cast<int> (outputs.size())))
        return {};

    return openOutput (outputs[static_cast<size_t> (position)].identity);
}

std::unique_ptr<OutputChangeWatch> MidiDeviceLayer::watchOutputs (std::function<void()>)
{
    return {};
}
