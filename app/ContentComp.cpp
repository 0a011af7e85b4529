#include "app/ContentComp.h"
#include "app/CommandLine.h"
#include "app/Texts.h"

ContentComp::ContentComp (MainWindow* owner, const juce::String& commandLine)
    : ownerWindow (owner)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    auto builtIn = std::make_unique<BuiltInFirmwareImage>();
    builtIn->setProductName (Texts::displayProductName);
    firmwareImage = std::move (builtIn);

    const auto options = parseCommandLine (commandLine);
    bAutoUpdate = options.autoUpdate;

    if (options.fileGiven)
        loadFirmwareFile (options.filePath);
}

ContentComp::~ContentComp()
{
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

bool ContentComp::loadFirmwareFile (const juce::String& path)
{
    auto candidate = std::make_unique<FirmwareFileImage> (path);

    if (candidate->getData() == nullptr)
        return false;

    firmwareImage = std::move (candidate);
    return true;
}

void ContentComp::stopTransfer()
{
}
