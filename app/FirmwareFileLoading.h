#pragma once

#include "app/CommandLine.h"
#include "firmware/FirmwareImage.h"

// Reads the firmware file named on the command line for the window or a run
// without one. A file that is not there is told in a box without icon (the
// window shows it before it opens; a run without a window prints it). Returns
// null when the file gave no image.
std::unique_ptr<FirmwareImage> openFirmwareFile (const juce::String& path);

// The image the command line chooses: the file's when "--file" was given
// (null when it gave no bytes), otherwise the built-in one.
std::unique_ptr<FirmwareImage> chooseImage (const CommandLineOptions& options);
