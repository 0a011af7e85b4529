#pragma once

#include "app/CommandLine.h"
#include "firmware/FirmwareImage.h"

// "--check": what a user needs to trust an image before sending it, read
// without opening any device. `text` holds one line each for the image, its
// messages and bytes, the SysEx verdict (with the offset of the first fault),
// its SHA-256 and whether it could be sent.
struct ImageCheck
{
    juce::String text;
    bool canBeSent = false;
};

// The image the options name: the "--file" given, else the built-in one.
ImageCheck checkImageOf (const CommandLineOptions& options);

// The same for an image already read; `shownName` is how the first line names it.
ImageCheck checkImage (const FirmwareImage& image, const juce::String& shownName);
