#pragma once

#include <juce_core/juce_core.h>
#include <string>
#include <vector>

// What the command line asks for. The grammar works on the trimmed text: no
// tokenising, options in any order, unknown text ignored. Options are read
// only before "--file": everything after it is the path and nothing else. A
// line that does not start with "-" is a path and nothing else, as if
// "--file" stood before it.
struct CommandLineOptions
{
    // Questions answered on standard output without a window, a display or
    // the single-instance check; when several are asked, the first listed wins.
    enum class Query { none, help, version, list, check };

    bool fileGiven = false;
    juce::String filePath;      // everything after "--file", trimmed; may be empty
    bool autoUpdate = false;
    int outputId = 0;           // 1 and up when autoUpdate is set and the number was read, else 0
    std::vector<int> outputIds; // with autoUpdate: every number "--outputid" gives ("1,3"), outputId first; empty when refused
    int inputId = 0;            // read like outputId and never used
    Query query = Query::none;  // "--help", "--version" or "--list", as whole words before any "--file" path
    bool outputIdRefused = false; // with autoUpdate: "--outputid" is followed by no whole number
    bool outputIdGiven = false;   // with autoUpdate: "--outputid" stands in the options
    juce::String outputName;      // with autoUpdate: the text after "--output" up to the next option
    bool outputNameGiven = false; // with autoUpdate: "--output" stands in the options
    int waitSeconds = 0;          // with autoUpdate: "--wait"'s whole number; 0 when absent
    bool waitRefused = false;     // with autoUpdate: "--wait" is followed by no whole number
    bool allPedals = false;       // with autoUpdate: "--all"
    int count = 0;                // with autoUpdate: "--count"'s whole number; 0 when absent
    bool countRefused = false;    // with autoUpdate: "--count" is followed by no whole number of 1 or more
    int pauseMs = 0;              // "--pause"'s whole number of milliseconds; 0 when absent or refused
    bool pauseRefused = false;    // "--pause" is followed by no whole number of 0 or more
    juce::String sha256;          // "--sha256"'s 64 hex digits, lower case; empty when absent or refused
    bool sha256Refused = false;   // "--sha256" is followed by anything but 64 hex digits

    bool operator== (const CommandLineOptions& other) const
    {
        return fileGiven == other.fileGiven && filePath == other.filePath
            && autoUpdate == other.autoUpdate && outputId == other.outputId
            && outputIdRefused == other.outputIdRefused && outputIdGiven == other.outputIdGiven
            && outputName == other.outputName && outputNameGiven == other.outputNameGiven
            && waitSeconds == other.waitSeconds && waitRefused == other.waitRefused
            && outputIds == other.outputIds && allPedals == other.allPedals
            && count == other.count && countRefused == other.countRefused
            && sha256 == other.sha256 && sha256Refused == other.sha256Refused
            && pauseMs == other.pauseMs && pauseRefused == other.pauseRefused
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

// The process arguments, the program's name included, with every byte that is
// not part of well-formed UTF-8 replaced by U+FFFD. The framework reads argv
// again on its own, and its UTF-8 reader overruns its buffer on malformed
// text: it is handed these instead of what the system gave.
class CleanArguments final
{
public:
    CleanArguments (int argc, const char* const* argv);

    int count() const noexcept              { return static_cast<int> (texts.size()); }
    const char** values() noexcept          { return pointers.data(); }   // count() of them, then null
    const char* const* values() const noexcept { return pointers.data(); }

private:
    std::vector<std::string> texts;
    std::vector<const char*> pointers;

    JUCE_DECLARE_NON_COPYABLE (CleanArguments)
};
