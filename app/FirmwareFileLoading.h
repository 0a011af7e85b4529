#pragma once

#include "firmware/FirmwareImage.h"

// Reads the firmware file named on the command line for the window or a run
// without one. A file that is not there is told in a box without icon (the
// window shows it before it opens; a run without a window prints it). Returns
// null when the file gave no image.
std::unique_ptr<FirmwareImage> openFirmwareFile (const juce::String& path);
