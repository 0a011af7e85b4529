#include "app/FirmwareFileLoading.h"
#include "app/MessageBox.h"
#include "firmware/FirmwareTexts.h"

std::unique_ptr<FirmwareImage> openFirmwareFile (const juce::String& path)
{
    auto read = readFirmwareFile (path);

    if (read.failure == FirmwareFileRead::Failure::notFound)
        MessageBox::show (MessageBox::Icon::none,
                          FirmwareTexts::fileNotFoundTitleStart + path + FirmwareTexts::fileNotFoundTitleEnd,
                          FirmwareTexts::fileNotFoundMessage);

    return std::move (read.image);
}

std::unique_ptr<FirmwareImage> chooseImage (const CommandLineOptions& options)
{
    return options.fileGiven ? openFirmwareFile (options.filePath)
                             : createShownBuiltInImage();
}
