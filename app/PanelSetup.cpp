#include "app/PanelSetup.h"
#include "app/FirmwareFileLoading.h"

PanelSetup makePanelSetup (const CommandLineOptions& options, std::unique_ptr<MidiDeviceLayer> devices)
{
    PanelSetup setup;
    setup.image = chooseImage (options);
    setup.imageFromFile = options.fileGiven && setup.image != nullptr;

    // The built-in image stays in the window for the user to send by hand.
    if (setup.image == nullptr)
        setup.image = createShownBuiltInImage();

    setup.devices = std::move (devices);
    setup.autoUpdate = options.autoUpdate;
    setup.outputId = options.outputId;
    // An automatic update sends the file it was given or nothing.
    setup.startAtOnce = options.autoUpdate && (! options.fileGiven || setup.imageFromFile);
    return setup;
}
