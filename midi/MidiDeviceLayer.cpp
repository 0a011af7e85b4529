#include "midi/MidiDeviceLayer.h"

juce::StringArray MidiDeviceLayer::getOutputNames()
{
    juce::StringArray names;
    for (const auto& output : listOutputs())
        names.add (output.name);
    return names;
}

std::unique_ptr<MidiOutputPort> MidiDeviceLayer::openOutput (int position)
{
    const auto outputs = listOutputs();
    if (! juce::isPositiveAndBelow (position, static_cast<int> (outputs.size())))
        return {};

    return openOutput (outputs[static_cast<size_t> (position)].identity);
}
