#pragma once

#include "app/CommandLine.h"
#include "firmware/FirmwareImage.h"

// Reads the firmware file named on the command line for the window or a run
// without one. A file that is not there is told in a box without icon (the
// window shows it before it opens; a run without a window prints it). Returns
// null when the file gave no image.
std::unique_ptr<FirmwareImage> openFirmwareFile (const juce::String& path);

// What the window makes of files the user opened (dropped on it, or chosen
// with Ctrl+O). Refused before any file is read (during a transfer, in a run
// that sends the file it was started with, more or fewer than one file): a
// short caption says why. A file that is missing, gives no bytes or is not
// complete SysEx messages is told in a box. Either way `image` is null and
// nothing changes.
struct OpenedFile
{
    std::unique_ptr<FirmwareImage> image;
    juce::File file;          // the file the image came from
    juce::String caption;     // why nothing was read
};

OpenedFile openFromWindow (const juce::StringArray& paths, bool transferRunning, bool automaticRun);

// Why the window opens no file at this moment (a transfer runs, or the run
// sends what it was started with): the caption, empty when it may.
juce::String whyNoFileOpens (bool transferRunning, bool automaticRun);

// The file a path names, a relative one taken from the working directory.
juce::File fileNamedBy (const juce::String& path);

// The image the command line chooses: the file's when "--file" was given
// (null when it gave no bytes), otherwise the built-in one.
std::unique_ptr<FirmwareImage> chooseImage (const CommandLineOptions& options);
