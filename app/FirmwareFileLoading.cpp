/*
 * Turns a path given on the command line, or the files a user opened in the window, into a
 * firmware image, and tells the user in a message box why a file gave none. `chooseImage` picks
 * between the file and the built-in image. `openFromWindow` first checks the refusals that need no
 * reading, then reads the one file and checks it in a fixed order. It fills `OpenedFile` with an
 * image and file only when every check passes.
 */
#include "app/FirmwareFileLoading.h"
#include "app/MessageBox.h"
#include "app/Texts.h"
#include "firmware/FirmwareTexts.h"
#include "protocol/SysexFraming.h"

std::unique_ptr<FirmwareImage> openFirmwareFile (const juce::String& path)
{
    auto read = readFirmwareFile (path);

    // Only a missing file is told here; any other failure shows nothing and returns whatever image
    // the read left.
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

juce::File fileNamedBy (const juce::String& path)
{
    // A relative path is resolved against the current working directory, and an absolute one is
    // used as it stands.
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

juce::String whyNoFileOpens (bool transferRunning, bool automaticRun)
{
    // The running transfer is tested first, so with both flags set the caption is
    // `openWhileRunning`.
    if (transferRunning)
        return Texts::openWhileRunning;
    if (automaticRun)
        return Texts::openInAutomaticRun;
    return {};
}

OpenedFile openFromWindow (const juce::StringArray& paths, bool transferRunning, bool automaticRun)
{
    OpenedFile opened;
    opened.caption = whyNoFileOpens (transferRunning, automaticRun);
    // The file count is checked only when no earlier reason was found: two dropped files outside a
    // transfer give `openOneFile`, but the same drop during a transfer gives the running caption.
    if (opened.caption.isEmpty() && paths.size() != 1)
        opened.caption = Texts::openOneFile;

    // A refusal returns before anything is read, so `image` stays null and `file` stays default.
    if (opened.caption.isNotEmpty())
        return opened;

    const auto file = fileNamedBy (paths[0]);
    auto read = readFirmwareFile (file.getFullPathName());
    // With no image, a null pointer and a size of 0 go to the SysEx check, which is reached only
    // when the read reported neither `notFound` nor `gaveNoBytes`.
    const auto* data = read.image != nullptr ? read.image->getData() : nullptr;
    const auto size = read.image != nullptr ? static_cast<size_t> (read.image->getSize()) : 0;

    if (read.failure == FirmwareFileRead::Failure::notFound)
        MessageBox::show (MessageBox::Icon::none,
                          FirmwareTexts::fileNotFoundTitleStart + file.getFullPathName() + FirmwareTexts::fileNotFoundTitleEnd,
                          Texts::openedFileNotFound);
    else if (read.failure == FirmwareFileRead::Failure::gaveNoBytes)
        MessageBox::show (MessageBox::Icon::warning, file.getFileName() + Texts::notOpenedTitleEnd, Texts::openedFileGaveNoBytes);
    else if (! SysexFraming::isValidImage (data, size))
        MessageBox::show (MessageBox::Icon::warning, file.getFileName() + Texts::notOpenedTitleEnd, Texts::openedFileNotSysex);
    else
    {
        // The image and its file are set together, and only when every check passed.
        opened.image = std::move (read.image);
        opened.file = file;
    }

    return opened;
}
