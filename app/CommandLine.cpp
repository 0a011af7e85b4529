#include "app/CommandLine.h"
#include "app/Texts.h"
#include <string>

bool containsWholeWordIgnoreCase (const juce::String& text, const juce::String& word)
{
    if (word.isEmpty())
        return false;

    for (int start = text.indexOfIgnoreCase (word); start >= 0;
         start = text.indexOfIgnoreCase (start + 1, word))
    {
        const int end = start + word.length();
        const bool clearBefore = start == 0 || ! juce::CharacterFunctions::isLetterOrDigit (text[start - 1]);
        const bool clearAfter = end >= text.length() || ! juce::CharacterFunctions::isLetterOrDigit (text[end]);

        if (clearBefore && clearAfter)
            return true;
    }

    return false;
}

juce::String valueAfterOption (const juce::String& text, const juce::String& option)
{
    const int start = text.indexOfIgnoreCase (option);
    return start < 0 ? juce::String() : text.substring (start + option.length());
}

static int deviceNumberAfter (const juce::String& text, const juce::String& option)
{
    return juce::jmax (1, valueAfterOption (text, option).getIntValue());
}

// The words that ask a question count only outside the path that "--file"
// takes, so a file named "--help.syx" is still just a file.
static CommandLineOptions::Query queryIn (const juce::String& text, bool fileGiven)
{
    const auto beforePath = fileGiven ? text.substring (0, text.indexOfIgnoreCase (Texts::optionFile)) : text;

    if (containsWholeWordIgnoreCase (beforePath, Texts::optionHelp))     return CommandLineOptions::Query::help;
    if (containsWholeWordIgnoreCase (beforePath, Texts::optionVersion))  return CommandLineOptions::Query::version;
    if (containsWholeWordIgnoreCase (beforePath, Texts::optionList))     return CommandLineOptions::Query::list;
    return CommandLineOptions::Query::none;
}

CommandLineOptions parseCommandLine (const juce::String& commandLine)
{
    const auto text = commandLine.trim();
    CommandLineOptions options;

    options.fileGiven = containsWholeWordIgnoreCase (text, Texts::optionFile);
    if (options.fileGiven)
        options.filePath = valueAfterOption (text, Texts::optionFile).trim();

    options.autoUpdate = containsWholeWordIgnoreCase (text, Texts::optionAutoUpdate);
    if (options.autoUpdate)
    {
        options.outputId = deviceNumberAfter (text, Texts::optionOutputId);
        options.inputId = deviceNumberAfter (text, Texts::optionInputId);
    }

    options.query = queryIn (text, options.fileGiven);
    return options;
}

// The length of the well-formed UTF-8 sequence at `p` (no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 when there is none.
static int utf8SequenceLength (const unsigned char* p)
{
    const auto lead = p[0];
    if (lead < 0x80)
        return 1;

    int length = 0;
    unsigned char low = 0x80, high = 0xbf;   // the range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf)       length = 2;
    else if (lead == 0xe0)                  { length = 3; low = 0xa0; }
    else if (lead >= 0xe1 && lead <= 0xef)  { length = 3; high = lead == 0xed ? 0x9f : 0xbf; }
    else if (lead == 0xf0)                  { length = 4; low = 0x90; }
    else if (lead >= 0xf1 && lead <= 0xf3)  length = 4;
    else if (lead == 0xf4)                  { length = 4; high = 0x8f; }
    else                                    return 0;

    if (p[1] < low || p[1] > high)
        return 0;
    for (int i = 2; i < length; ++i)
        if ((p[i] & 0xc0) != 0x80)
            return 0;
    return length;
}

// An argument as the system handed it over, which may be any bytes. The
// framework's UTF-8 reader overruns its buffer on malformed text, so each byte
// that is not part of a well-formed sequence becomes U+FFFD first.
static juce::String argumentText (const char* argument)
{
    std::string text;
    for (auto* p = reinterpret_cast<const unsigned char*> (argument); *p != 0;)
    {
        if (const int length = utf8SequenceLength (p))
        {
            text.append (reinterpret_cast<const char*> (p), static_cast<size_t> (length));
            p += length;
        }
        else
        {
            text.append ("\xef\xbf\xbd");
            ++p;
        }
    }
    return juce::String (juce::CharPointer_UTF8 (text.c_str()));
}

juce::String joinArguments (int argc, const char* const* argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (argumentText (argv[i]));

    return arguments.joinIntoString (" ");
}
