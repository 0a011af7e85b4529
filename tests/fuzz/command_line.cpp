// Fuzzes the command line's whole way in: the process arguments as the system
// hands them over (any bytes, each ended by a zero), cleaned as the process
// entry cleans them, read by the framework as its entry reads them, joined
// by joinArguments and then read by the option grammar of parseCommandLine.
#include "FuzzCheck.h"
#include "app/CommandLine.h"
#include <juce_events/juce_events.h>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size);

// Where the framework keeps the arguments its entry was handed.
namespace juce
{
    extern const char* const* juce_argv;
    extern int juce_argc;
}

namespace
{
// Well-formed UTF-8, decoded the textbook way: each sequence gives a code
// point that needs that many bytes, is no surrogate and is at most U+10FFFF.
bool isWellFormedUtf8 (const std::string& text)
{
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char> (text[i]);
        const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xe ? 3 : (lead >> 3) == 0x1e ? 4 : 0;
        if (length == 0 || i + length > text.size())
            return false;

        unsigned long codePoint = length == 1 ? lead : lead & (0x7fu >> length);
        for (size_t k = 1; k < length; ++k)
        {
            const auto b = static_cast<unsigned char> (text[i + k]);
            if ((b & 0xc0) != 0x80)
                return false;
            codePoint = (codePoint << 6) | (b & 0x3fu);
        }

        const unsigned long smallest[] = { 0, 0, 0x80, 0x800, 0x10000 };
        if (codePoint < smallest[length] || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
        i += length;
    }
    return true;
}
}

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    // Zero bytes separate the arguments; the program's own name comes first.
    std::vector<std::string> arguments { "Flashmere" };
    arguments.emplace_back();
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back().push_back (static_cast<char> (data[i]));
    }

    std::vector<const char*> argv;
    for (const auto& a : arguments)
        argv.push_back (a.c_str());
    argv.push_back (nullptr);

    const auto joined = joinArguments (static_cast<int> (arguments.size()), argv.data());

    // The framework, handed the cleaned arguments as the process entry hands
    // them, reads what the program reads.
    const CleanArguments clean (static_cast<int> (arguments.size()), argv.data());
    check (clean.count() == static_cast<int> (arguments.size()) && clean.values()[clean.count()] == nullptr);
    juce::juce_argc = clean.count();
    juce::juce_argv = clean.values();
    check (juce::JUCEApplicationBase::getCommandLineParameterArray().joinIntoString (" ") == joined);
    juce::JUCEApplicationBase::getCommandLineParameters();
    juce::juce_argc = 0;
    juce::juce_argv = nullptr;

    // Whatever the bytes, the text is well-formed; arguments that were come
    // back unchanged, joined with one blank each.
    std::string expected;
    for (size_t i = 1; i < arguments.size(); ++i)
        expected += (i > 1 ? " " : "") + arguments[i];

    const auto joinedBytes = joined.toStdString();
    check (isWellFormedUtf8 (joinedBytes));
    if (isWellFormedUtf8 (expected))
        check (joinedBytes == expected);

    const auto options = parseCommandLine (joined);

    // What the grammar promises whatever the text.
    check (options.fileGiven || options.filePath.isEmpty());
    check (options.filePath == options.filePath.trim());
    check (options.autoUpdate ? (options.inputId >= 1 && (options.outputIdRefused ? options.outputId == 0 : options.outputId >= 1))
                              : (options.outputId == 0 && options.inputId == 0 && ! options.outputIdRefused));

    // The path is the rest of the line after the first "--file", trimmed:
    // the line is that "--file", blanks, then the path, and it names no
    // other "--file" before it.
    const auto text = joined.trim();
    // A line that starts with no option is a path and asks for nothing.
    const bool barePath = text.isNotEmpty() && ! text.startsWithChar ('-');
    if (barePath)
    {
        check (options.fileGiven && options.filePath == text && ! options.autoUpdate
               && options.query == CommandLineOptions::Query::none);
    }
    else if (options.fileGiven)
    {
        check (text.endsWith (options.filePath));
        const auto before = text.dropLastCharacters (options.filePath.length()).trimEnd();
        check (before.endsWithIgnoreCase ("--file"));
        check (before.dropLastCharacters (6).indexOfIgnoreCase ("--file") < 0);
    }
    // Options are read before the path only: the line cut at the path's
    // "--file" asks for the same, and whatever the path holds changes nothing.
    const auto optionsPart = barePath ? juce::String()
                           : options.fileGiven ? text.upToFirstOccurrenceOf ("--file", false, true) : text;
    const auto withoutPath = parseCommandLine (optionsPart);
    check (withoutPath.autoUpdate == options.autoUpdate && withoutPath.outputId == options.outputId
           && withoutPath.inputId == options.inputId && withoutPath.outputIdRefused == options.outputIdRefused
           && withoutPath.query == options.query);
    if (options.fileGiven)
    {
        const auto other = parseCommandLine (optionsPart + " --file --autoupdate --outputid 7 --help");
        check (other.autoUpdate == options.autoUpdate && other.outputId == options.outputId && other.query == options.query);
    }

    // Between blanks (or at an end of the line) an option is a whole word.
    const auto padded = " " + optionsPart + " ";
    check (options.fileGiven || ! padded.containsIgnoreCase (" --file "));
    check (options.autoUpdate || ! padded.containsIgnoreCase (" --autoupdate "));

    // An option added at the end of a line without a path is found, whatever
    // came before; and "--file" added to a line without one takes the rest as its path.
    if (! options.fileGiven)
        check (parseCommandLine (joined + " --autoupdate").autoUpdate);
    check (parseCommandLine (joined + " --file x").fileGiven);
    if (! barePath && text.indexOfIgnoreCase ("--file") < 0)
        check (parseCommandLine (joined + " --file /a b").filePath == "/a b");
    // An option glued to a letter or digit is no option.
    check (parseCommandLine (joined + " x--autoupdate --autoupdates").autoUpdate == options.autoUpdate);

    // "--outputid" takes a whole number or refuses: a refused number is
    // never read as some output.
    if (options.autoUpdate && ! options.fileGiven)
    {
        check (parseCommandLine ("--outputid 5 " + joined).outputId == 5);
        check (parseCommandLine ("--outputid=5 " + joined).outputIdRefused);
    }

    // A question is asked by its whole word, standing before any path.
    using Q = CommandLineOptions::Query;
    if (options.query != Q::none)
    {
        const auto word = options.query == Q::help ? "--help" : options.query == Q::version ? "--version"
                        : options.query == Q::list ? "--list" : "--check";
        const auto beforePath = options.fileGiven ? joined.upToFirstOccurrenceOf ("--file", false, true) : joined;
        check (containsWholeWordIgnoreCase (beforePath, word));
    }
    else
    {
        check (! options.fileGiven || options.filePath.containsIgnoreCase ("--help") || ! containsWholeWordIgnoreCase (joined, "--help"));
    }

    // Blanks around the whole text change nothing, and parsing is repeatable.
    check (parseCommandLine ("  " + joined + "\t ") == options);
    check (parseCommandLine (joined) == options);
    return 0;
}
