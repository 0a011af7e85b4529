#pragma once

#include "app/CommandLine.h"
#include "firmware/FirmwareImage.h"
#include <ostream>

// The answers to "--help", "--version", "--list" and "--check": plain text on standard
// output, given before the framework starts, so they need no display, open
// no window and do not count as a second instance.

// The program's version on one line, the built-in image's on the next.
juce::String versionText (const FirmwareImage& builtInImage);

// One line per output, "<number>\t<name>", numbered as "--outputid" takes them
// (1 is the first); empty when there is none.
juce::String deviceListText (const juce::StringArray& outputNames);

// Writes the answer to the options' question to `out` and returns the
// process's exit status.
int answerQuery (const CommandLineOptions& options, std::ostream& out);
