#pragma once

#include <juce_core/juce_core.h>

// What the command line asks for. The grammar works on the whole trimmed text:
// no tokenising, options in any order, unknown text ignored.
struct CommandLineOptions
{
    // Questions answered on standard output without a window, a display or
    // the single-instance check; when several are asked, the first listed wins.
    enum class Query { none, help, version, list };

    bool fileGiven = false;
    juce::String filePath;      // everything after "--file", trimmed; may be empty
    bool autoUpdate = false;
    int outputId = 0;           // 1 and up when autoUpdate is set, else 0 (not worked out)
    int inputId = 0;            // read like outputId and never used
    Query query = Query::none;  // "--help", "--version" or "--list", as whole words before any "--file" path

    bool operator== (const CommandLineOptions& other) const
    {
        return fileGiven == other.fileGiven && filePath == other.filePath
            && autoUpdate == other.autoUpdate && outputId == other.outputId
            && inputId == other.inputId && query == other.query;
    }
};

CommandLineOptions parseCommandLine (const juce::String& commandLine);

// True when `word` stands somewhere in `text`, ignoring case, with no letter or
// digit right before or right after it.
bool containsWholeWordIgnoreCase (const juce::String& text, const juce::String& word);

// The text after the first occurrence of `option` (ignoring case, not a whole-word
// test); empty when it does not occur.
juce::String valueAfterOption (const juce::String& text, const juce::String& option);

// The process arguments after the program's own name, joined with one blank each
// and no quotes added, so a path with blanks after "--file" stays whole. Bytes
// that are not well-formed UTF-8 each become U+FFFD.
juce::String joinArguments (int argc, const char* const* argv);
