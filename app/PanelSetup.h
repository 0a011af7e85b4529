#pragma once

#include "app/CommandLine.h"
#include "firmware/FirmwareImage.h"
#include "midi/MidiDeviceLayer.h"
#include "protocol/PedalUpdate.h"
#include <functional>
#include <memory>

// What the application hands the updater panel: the parts the command line
// chose, read once before the window is made.
struct PanelSetup
{
    std::unique_ptr<FirmwareImage> image;       // never null
    juce::File imageFile;                        // the file the image came from; none for the built-in one
    std::unique_ptr<MidiDeviceLayer> devices;

    // "--autoupdate": the options that name the output to open (and how long
    // to wait for it), and whether to press update at once.
    bool autoUpdate = false;
    CommandLineOptions options;
    bool startAtOnce = false;

    // Told on the message thread once for every update that ends, with how.
    std::function<void (PedalUpdate::State)> updateEnded;
};

// The panel's parts for these options: the chosen image, or the built-in one
// when the file gave none, and the devices to send it through.
PanelSetup makePanelSetup (const CommandLineOptions& options, std::unique_ptr<MidiDeviceLayer> devices);
