#include "app/CommandLine.h"
#include "app/Texts.h"

bool bAutoUpdate = false;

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

    return options;
}

juce::String joinArguments (int argc, const char* const* argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    return arguments.joinIntoString (" ");
}
