#include "app/PanelSetup.h"
#include "app/AutomaticRun.h"
#include "app/FirmwareFileLoading.h"

PanelSetup makePanelSetup (const CommandLineOptions& options, std::unique_ptr<MidiDeviceLayer> devices)
{
    PanelSetup setup;
    setup.image = chooseImage (options);
    if (options.fileGiven && setup.image != nullptr)
        setup.imageFile = fileNamedBy (options.filePath);
    setup.startAtOnce = AutomaticRun::startsAtOnce (options, setup.image.get());

    // The built-in image stays in the window for the user to send by hand.
    if (setup.image == nullptr)
        setup.image = createShownBuiltInImage();

    setup.devices = std::move (devices);
    setup.autoUpdate = options.autoUpdate;
    setup.options = options;
    return setup;
}
