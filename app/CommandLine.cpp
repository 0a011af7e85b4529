#include "app/CommandLine.h"
#include "app/Texts.h"
#include <algorithm>
#include <optional>
#include <string>

// Where `word` first stands in `text` as a whole word, ignoring case; -1 when it does not.
static int wholeWordIndex (const juce::String& text, const juce::String& word)
{
    if (word.isEmpty())
        return -1;

    for (int start = text.indexOfIgnoreCase (word); start >= 0;
         start = text.indexOfIgnoreCase (start + 1, word))
    {
        const int end = start + word.length();
        const bool clearBefore = start == 0 || ! juce::CharacterFunctions::isLetterOrDigit (text[start - 1]);
        const bool clearAfter = end >= text.length() || ! juce::CharacterFunctions::isLetterOrDigit (text[end]);

        if (clearBefore && clearAfter)
            return start;
    }

    return -1;
}

bool containsWholeWordIgnoreCase (const juce::String& text, const juce::String& word)
{
    return wholeWordIndex (text, word) >= 0;
}

juce::String valueAfterOption (const juce::String& text, const juce::String& option)
{
    const int start = text.indexOfIgnoreCase (option);
    return start < 0 ? juce::String() : text.substring (start + option.length());
}

// The text after the option: from the blank after it up to the next option
// of the table (a whole word) or the end, trimmed; empty when there is none.
static juce::String textAfterOption (const juce::String& options, const juce::String& option)
{
    const int start = wholeWordIndex (options, option);
    if (start < 0)
        return {};

    auto rest = options.substring (start + option.length());
    if (! juce::CharacterFunctions::isWhitespace (rest[0]))
        return {};

    int end = rest.length();
    for (const auto* other : CommandLineTable::everyOption)
        if (const int at = wholeWordIndex (rest, other->word); at >= 0)
            end = juce::jmin (end, at);

    return rest.substring (0, end).trim();
}

// The whole number after the option and a blank, as typed ("-3" reads as -3);
// nothing when the option is there with no whole number after it.
static std::optional<int> wholeNumberAfter (const juce::String& options, const juce::String& option)
{
    const int start = wholeWordIndex (options, option);
    if (start < 0)
        return std::nullopt;

    const auto rest = options.substring (start + option.length());
    if (! juce::CharacterFunctions::isWhitespace (rest[0]))
        return std::nullopt;

    const auto value = rest.trimStart().initialSectionNotContaining (" \t\r\n");
    const auto digits = value.startsWithChar ('-') ? value.substring (1) : value;
    constexpr int mostDigits = 9;   // any output number fits, and no int overflows
    if (digits.isEmpty() || digits.length() > mostDigits || ! digits.containsOnly ("0123456789"))
        return std::nullopt;

    return value.getIntValue();
}

// The numbers given to "--outputid", as in "1,3": each whole, 1 when below 1,
// none twice, in the order given; nothing when any is not a whole number, so a
// typo never picks a device it did not name. {1} when the option is absent.
static std::optional<std::vector<int>> deviceNumbersIn (const juce::String& options, const juce::String& option)
{
    const int start = wholeWordIndex (options, option);
    if (start < 0)
        return std::vector<int> { 1 };

    const auto rest = options.substring (start + option.length());
    if (! juce::CharacterFunctions::isWhitespace (rest[0]))
        return std::nullopt;

    // Nothing after it but the path's "--file": no number given, refused.
    const auto value = rest.trimStart().initialSectionNotContaining (" \t\r\n");
    if (value.isEmpty())
        return std::nullopt;

    std::vector<int> numbers;
    for (const auto& part : juce::StringArray::fromTokens (value, ",", {}))
    {
        const auto number = wholeNumberAfter (option + " " + part, option);
        if (! number.has_value())
            return std::nullopt;
        if (std::find (numbers.begin(), numbers.end(), juce::jmax (1, *number)) == numbers.end())
            numbers.push_back (juce::jmax (1, *number));
    }
    return numbers;
}

// The number given to a device option: 1 when the option is not there (or
// below 1), nothing when what follows it is not a whole number ("two", "=2",
// "2x"), so a script's typo never picks a device it did not name.
static std::optional<int> deviceNumberIn (const juce::String& options, const juce::String& option)
{
    if (wholeWordIndex (options, option) < 0)
        return 1;

    const auto number = wholeNumberAfter (options, option);
    return number.has_value() ? std::optional<int> (juce::jmax (1, *number)) : std::nullopt;
}

// The words that ask a question, whole words in the options' part of the line.
static CommandLineOptions::Query queryIn (const juce::String& options)
{
    if (containsWholeWordIgnoreCase (options, Texts::optionHelp))     return CommandLineOptions::Query::help;
    if (containsWholeWordIgnoreCase (options, Texts::optionVersion))  return CommandLineOptions::Query::version;
    if (containsWholeWordIgnoreCase (options, Texts::optionList))     return CommandLineOptions::Query::list;
    if (containsWholeWordIgnoreCase (options, Texts::optionCheck))    return CommandLineOptions::Query::check;
    return CommandLineOptions::Query::none;
}

CommandLineOptions parseCommandLine (const juce::String& commandLine)
{
    const auto text = commandLine.trim();
    CommandLineOptions options;

    // A line that starts with anything but an option is a path, whole: the
    // way a file manager or Windows hands over a file to open ("flashmere
    // %f"), and a path such as "/x/--autoupdate.syx" must never ask for anything.
    if (text.isNotEmpty() && ! text.startsWithChar ('-'))
    {
        options.fileGiven = true;
        options.filePath = text;
        return options;
    }

    // The path runs from the first "--file" to the end of the line; nothing in
    // it is read as an option, so a file named "--autoupdate.syx" is just a file.
    options.fileGiven = containsWholeWordIgnoreCase (text, Texts::optionFile);
    if (options.fileGiven)
        options.filePath = valueAfterOption (text, Texts::optionFile).trim();

    const auto optionsPart = options.fileGiven ? text.substring (0, text.indexOfIgnoreCase (Texts::optionFile)) : text;

    options.autoUpdate = containsWholeWordIgnoreCase (optionsPart, Texts::optionAutoUpdate);
    if (options.autoUpdate)
    {
        const auto outputIds = deviceNumbersIn (optionsPart, Texts::optionOutputId);
        options.outputIdRefused = ! outputIds.has_value();
        options.outputIds = outputIds.value_or (std::vector<int>());
        options.outputId = options.outputIds.empty() ? 0 : options.outputIds.front();
        options.outputIdGiven = containsWholeWordIgnoreCase (optionsPart, Texts::optionOutputId);

        options.outputNameGiven = containsWholeWordIgnoreCase (optionsPart, Texts::optionOutput);
        options.outputName = textAfterOption (optionsPart, Texts::optionOutput);

        if (containsWholeWordIgnoreCase (optionsPart, Texts::optionWait))
        {
            const auto seconds = wholeNumberAfter (optionsPart, Texts::optionWait);
            options.waitRefused = ! seconds.has_value() || *seconds < 0;
            options.waitSeconds = options.waitRefused ? 0 : *seconds;
        }
        options.allPedals = containsWholeWordIgnoreCase (optionsPart, Texts::optionAll);
        if (containsWholeWordIgnoreCase (optionsPart, Texts::optionCount))
        {
            const auto pedals = wholeNumberAfter (optionsPart, Texts::optionCount);
            options.countRefused = ! pedals.has_value() || *pedals < 1;
            options.count = options.countRefused ? 0 : *pedals;
        }
        // Accepted and never used, so nothing is refused for it.
        options.inputId = deviceNumberIn (optionsPart, Texts::optionInputId).value_or (1);
    }

    // For any update, by hand or not.
    if (containsWholeWordIgnoreCase (optionsPart, Texts::optionPause))
    {
        const auto ms = wholeNumberAfter (optionsPart, Texts::optionPause);
        options.pauseRefused = ! ms.has_value() || *ms < 0;
        options.pauseMs = options.pauseRefused ? 0 : *ms;
    }
    if (containsWholeWordIgnoreCase (optionsPart, Texts::optionSha256))
    {
        const auto hex = textAfterOption (optionsPart, Texts::optionSha256).toLowerCase();
        options.sha256Refused = hex.length() != 64 || ! hex.containsOnly ("0123456789abcdef");
        options.sha256 = options.sha256Refused ? juce::String() : hex;
    }

    options.query = queryIn (optionsPart);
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
static std::string wellFormedText (const char* argument)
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
    return text;
}

juce::String joinArguments (int argc, const char* const* argv)
{
    juce::StringArray arguments;

    for (int i = 1; i < argc; ++i)
        arguments.add (juce::String (juce::CharPointer_UTF8 (wellFormedText (argv[i]).c_str())));

    return arguments.joinIntoString (" ");
}

CleanArguments::CleanArguments (int argc, const char* const* argv)
{
    for (int i = 0; i < argc && argv != nullptr && argv[i] != nullptr; ++i)
        texts.push_back (wellFormedText (argv[i]));

    for (const auto& text : texts)
        pointers.push_back (text.c_str());
    pointers.push_back (nullptr);
}
