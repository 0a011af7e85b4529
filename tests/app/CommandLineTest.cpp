/*
 * Checks the command-line parser. A table of whole lines is run through parseCommandLine and
 * compared field by field. Arguments must join into one line with malformed UTF-8 replaced, and,
 * off Windows, the framework reading the cleaned arguments must see the same line. Other tests
 * require the README, the manual page and the usage text to mention every option of the table, and
 * they check how --output and --wait are read. The rows show the rules. Options are whole words
 * whatever their case. Everything after the first "--file" is the path, and a line not starting
 * with an option is a path. Of several questions --help wins over --version, which wins over
 * --list.
 */
#include "app/CommandLine.h"
#include "app/CommandLineAnswers.h"
#include "app/CommandLineTable.h"
#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
// Where the framework keeps the arguments its entry was handed.
namespace juce
{
    // Declared so that a test can swap in the cleaned arguments for one reading and restore the
    // real ones afterwards.
    extern const char* const* juce_argv;
    extern int juce_argc;
}
#endif

namespace
{
using Q = CommandLineOptions::Query;

// What the grammar table checks of CommandLineOptions.
struct Expected
{
    bool fileGiven = false;
    juce::String filePath;
    bool autoUpdate = false;
    int outputId = 0;
    int inputId = 0;
    Q query = Q::none;
    // Set only with --autoupdate, when the value after --outputid is missing, not a plain integer,
    // or too large. outputId is then 0 so nothing is sent, whereas 0 or a negative number falls
    // back to output 1.
    bool outputIdRefused = false;
};

// Worked case: "--autoupdate --outputid 2 --file x --outputid 3" yields outputId 2 and path "x
// --outputid 3". Options are read only before --file, and the first --outputid counts. Without
// --autoupdate both ids stay 0; with it they default to 1.
struct Case
{
    const char* commandLine;
    Expected expected;
};

// { fileGiven, filePath, autoUpdate, outputId, inputId, query, outputIdRefused }
const Case cases[] = {
    { "",                                   { false, "", false, 0, 0, Q::none } },
    { "   ",                                { false, "", false, 0, 0, Q::none } },
    { "--autoupdate",                       { false, "", true, 1, 1, Q::none } },
    { "--AutoUpdate",                       { false, "", true, 1, 1, Q::none } },
    { "--autoupdates",                      { false, "", false, 0, 0, Q::none } },
    { "x--autoupdate",                      { true, "x--autoupdate", false, 0, 0, Q::none } },
    { "--autoupdate --outputid 3",          { false, "", true, 3, 1, Q::none } },
    { "--outputid 3 --autoupdate",          { false, "", true, 3, 1, Q::none } },
    { "--outputid 3",                       { false, "", false, 0, 0, Q::none } },
    { "--autoupdate --outputid 0",          { false, "", true, 1, 1, Q::none } },
    { "--autoupdate --outputid -2",         { false, "", true, 1, 1, Q::none } },
    // A number that is not one sends nothing: never output 1 by default.
    { "--autoupdate --outputid x",          { false, "", true, 0, 1, Q::none, true } },
    { "--autoupdate --outputid two",        { false, "", true, 0, 1, Q::none, true } },
    { "--autoupdate --outputid=2",          { false, "", true, 0, 1, Q::none, true } },
    { "--autoupdate --outputid 2x",         { false, "", true, 0, 1, Q::none, true } },
    { "--autoupdate --outputid 2.5",        { false, "", true, 0, 1, Q::none, true } },
    { "--autoupdate --outputid",            { false, "", true, 0, 1, Q::none, true } },
    { "--autoupdate --outputid --file x",   { true, "x", true, 0, 1, Q::none, true } },
    { "--autoupdate --outputid 99999999999", { false, "", true, 0, 1, Q::none, true } },
    { "--outputid two",                     { false, "", false, 0, 0, Q::none } },
    { "--autoupdate --inputid x",           { false, "", true, 1, 1, Q::none } },
    { "--autoupdate --outputid3",           { false, "", true, 1, 1, Q::none } },
    { "--autoupdate --outputid  4x",        { false, "", true, 0, 1, Q::none, true } },
    { "--autoupdate --outputid  4",         { false, "", true, 4, 1, Q::none } },
    { "--autoupdate --OUTPUTID 2 --outputid 5", { false, "", true, 2, 1, Q::none } },
    { "--autoupdate --inputid 2",           { false, "", true, 1, 2, Q::none } },
    { "--inputid 2",                        { false, "", false, 0, 0, Q::none } },
    // The path is only a path: no option is read from it.
    { "--file C:\\fw\\new.syx --autoupdate", { true, "C:\\fw\\new.syx --autoupdate", false, 0, 0, Q::none } },
    { "--file ./--autoupdate.syx",          { true, "./--autoupdate.syx", false, 0, 0, Q::none } },
    { "--autoupdate --file x --outputid 2.syx", { true, "x --outputid 2.syx", true, 1, 1, Q::none } },
    { "--autoupdate --file x --outputid two", { true, "x --outputid two", true, 1, 1, Q::none } },
    { "--autoupdate --outputid 2 --file x --outputid 3", { true, "x --outputid 3", true, 2, 1, Q::none } },
    { "--autoupdate --file C:\\fw\\new.syx", { true, "C:\\fw\\new.syx", true, 1, 1, Q::none } },
    { "--FILE fw.syx",                      { true, "fw.syx", false, 0, 0, Q::none } },
    // The presence test finds the whole word "--file", the value is read
    // after the first "--file" of the line: the documented reading, kept.
    { "--filename x --file y",              { true, "name x --file y", false, 0, 0, Q::none } },
    { "--filename x",                       { false, "", false, 0, 0, Q::none } },
    { "--file=fw.syx",                      { true, "=fw.syx", false, 0, 0, Q::none } },
    { "---file fw.syx",                     { true, "fw.syx", false, 0, 0, Q::none } },
    { "--file",                             { true, "", false, 0, 0, Q::none } },
    { "--file   /home/me/My Firmware.syx  ", { true, "/home/me/My Firmware.syx", false, 0, 0, Q::none } },
    { "--file \"quoted name.syx\"",         { true, "\"quoted name.syx\"", false, 0, 0, Q::none } },
    { "--x words --autoupdate here",        { false, "", true, 1, 1, Q::none } },
    // A line that starts with no option is a path, as the file manager and Windows give one.
    { "/home/me/Flanger 1.2.syx",           { true, "/home/me/Flanger 1.2.syx", false, 0, 0, Q::none } },
    { "C:\\fw\\new.syx",                   { true, "C:\\fw\\new.syx", false, 0, 0, Q::none } },
    { "/x/ --autoupdate --outputid 2.syx",  { true, "/x/ --autoupdate --outputid 2.syx", false, 0, 0, Q::none } },
    { "fw.syx --help",                      { true, "fw.syx --help", false, 0, 0, Q::none } },
    { "  fw.syx --file other.syx ",         { true, "fw.syx --file other.syx", false, 0, 0, Q::none } },
    // Questions answered without a window: whole words, never inside the path.
    { "--help",                             { false, "", false, 0, 0, Q::help } },
    { "--HELP",                             { false, "", false, 0, 0, Q::help } },
    { "--version",                          { false, "", false, 0, 0, Q::version } },
    { "--list",                             { false, "", false, 0, 0, Q::list } },
    { "--helpme --versions x--list",        { false, "", false, 0, 0, Q::none } },
    { "--list --autoupdate --outputid 2",   { false, "", true, 2, 1, Q::list } },
    { "--version --list --help",            { false, "", false, 0, 0, Q::help } },
    { "--list --version",                   { false, "", false, 0, 0, Q::version } },
    { "--file /tmp/--help.syx",             { true, "/tmp/--help.syx", false, 0, 0, Q::none } },
    { "--file fw.syx --version",            { true, "fw.syx --version", false, 0, 0, Q::none } },
    { "--LIST --FILE fw.syx --help",        { true, "fw.syx --help", false, 0, 0, Q::list } },
    { "--filename x --list",                { false, "", false, 0, 0, Q::list } },
    { "--filename x --file y --list",       { true, "name x --file y --list", false, 0, 0, Q::none } },
};

// Makes each instance print as its command line in test output, instead of as the struct's raw
// bytes.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << '"' << c.commandLine << '"';
}

class CommandLineGrammar : public ::testing::TestWithParam<Case> {};

TEST_P (CommandLineGrammar, ParsesAsExpected)
{
    const auto& c = GetParam();
    const auto parsed = parseCommandLine (c.commandLine);

    EXPECT_EQ (parsed.fileGiven, c.expected.fileGiven);
    EXPECT_EQ (parsed.filePath, c.expected.filePath);
    EXPECT_EQ (parsed.autoUpdate, c.expected.autoUpdate);
    EXPECT_EQ (parsed.outputId, c.expected.outputId);
    EXPECT_EQ (parsed.inputId, c.expected.inputId);
    EXPECT_EQ (parsed.query, c.expected.query);
    EXPECT_EQ (parsed.outputIdRefused, c.expected.outputIdRefused);
}

// One test instance per row, so a failing line is reported on its own.
INSTANTIATE_TEST_SUITE_P (Examples, CommandLineGrammar, ::testing::ValuesIn (cases));

TEST (CommandLineArguments, JoinedWithOneBlankAndNoQuotes)
{
    const char* argv[] = { "Flashmere", "--file", "/home/me/My Firmware.syx", "--x" };
    // argv[0] is skipped and the rest are joined with single blanks and no quoting. A count of 1
    // therefore gives an empty line.
    EXPECT_EQ (joinArguments (4, argv), "--file /home/me/My Firmware.syx --x");
    EXPECT_EQ (joinArguments (1, argv), "");

    const char* utf8[] = { "Flashmere", "--file", "/tmp/Gr\xc3\xbc\xc3\x9f" "e.syx" };
    // A well-formed UTF-8 argument passes through unchanged.
    EXPECT_EQ (joinArguments (3, utf8), juce::String (juce::CharPointer_UTF8 ("--file /tmp/Gr\xc3\xbc\xc3\x9f" "e.syx")));

    // Bytes that are not well-formed UTF-8 (a Latin-1 letter, a cut sequence,
    // an overlong form, a surrogate) each become U+FFFD; the rest stays.
    const char* malformed[] = { "Flashmere", "--file", "/tmp/Gr\xfc\xdf" "e.syx", "\xf0\x64\x61", "\xc0\xaf", "\xed\xa0\x80" };
    EXPECT_EQ (joinArguments (6, malformed).toStdString(),
               "--file /tmp/Gr\xef\xbf\xbd\xef\xbf\xbd" "e.syx \xef\xbf\xbd" "da \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}

#if ! JUCE_WINDOWS
TEST (CommandLineArguments, TheFrameworkReadsTheSameWellFormedArgumentsAsTheProgram)
{
    // The framework reads argv again for its own command line; a malformed
    // sequence before a long run of letters made its reader write past its
    // buffer (AddressSanitizer shows it), so it gets the cleaned arguments.
    const std::string longAfterOverlong = "\xc0\x80" + std::string (200, 'A');
    // The last, empty list checks a command line that holds only argv[0].
    const std::vector<std::vector<std::string>> argumentLists = {
        { "--file", longAfterOverlong },
        { "--autoupdate", "--file", "/tmp/Gr\xfc\xdf" "e.syx" },
        { "\xf0\x64\x61", "\xed\xa0\x80", "\xff", "with blank" },
        { "--file", "/home/me/My Firmware.syx" },
        {},
    };

    for (const auto& given : argumentLists)
    {
        std::vector<const char*> argv { "Flashmere" };
        for (const auto& a : given)
            argv.push_back (a.c_str());

        // The cleaned array keeps argv[0], has one entry per argument and ends with a null
        // pointer, as a real argv does.
        const CleanArguments clean (static_cast<int> (argv.size()), argv.data());
        ASSERT_EQ (clean.count(), static_cast<int> (argv.size()));
        EXPECT_EQ (clean.values()[clean.count()], nullptr);

        // The framework's globals are restored straight after the reading, so the real arguments
        // are back in place for the rest of the run.
        const auto previous = std::make_pair (juce::juce_argc, juce::juce_argv);
        juce::juce_argc = clean.count();
        juce::juce_argv = clean.values();
        const auto read = juce::JUCEApplicationBase::getCommandLineParameterArray();
        // Its result is unused; the call makes the framework's string reading run over the cleaned
        // arguments as well.
        juce::JUCEApplicationBase::getCommandLineParameters();
        std::tie (juce::juce_argc, juce::juce_argv) = previous;

        // The framework's reading is the program's, argument by argument.
        EXPECT_EQ (read.joinIntoString (" "), joinArguments (static_cast<int> (argv.size()), argv.data()));
        // The framework's array leaves out argv[0], so its entry i matches cleaned entry i + 1.
        ASSERT_EQ (read.size(), static_cast<int> (given.size()));
        for (int i = 0; i < read.size(); ++i)
            EXPECT_EQ (read[i].toStdString(), clean.values()[i + 1]);
    }
}
#endif
}

TEST (CommandLine, TheReadmeAndTheManualPageDescribeEveryOptionOfTheTable)
{
    // The source directory comes from a build-time macro, and the files are read from the source
    // tree, not from an installed copy.
    const juce::File source (FLASHMERE_SOURCE_DIR);
    const auto readme = source.getChildFile ("README.md").loadFileAsString();
    const auto manual = source.getChildFile ("packaging/flashmere.1").loadFileAsString();
    // An empty or missing file fails here, before the option loop would report every option as
    // missing.
    ASSERT_TRUE (readme.isNotEmpty() && manual.isNotEmpty());

    for (const auto* option : CommandLineTable::everyOption)
    {
        // Each option must appear in the README after a backtick, as a bold entry in the manual
        // page, and in the usage text after two blanks.
        const juce::String word (option->word);
        EXPECT_TRUE (readme.contains ("`" + word)) << word << " is missing from README.md";
        // The manual page writes each dash as "\-".
        EXPECT_TRUE (manual.contains (".B " + word.replace ("-", "\\-"))
                     || manual.contains (".BI " + word.replace ("-", "\\-")))
            << word << " has no entry in packaging/flashmere.1";
        EXPECT_TRUE (usageText().contains ("  " + word)) << word;
    }
}

TEST (CommandLine, OutputNameAndWaitAreReadBeforeTheFileWithAutoUpdateOnly)
{
    // { line, --output given, its name, --wait's seconds, --wait refused }
    struct Row { const char* line; bool nameGiven; const char* name; int wait; bool waitRefused; };
    // Worked cases: --output takes the words up to the next option, trimmed, so "  My Pedal
    // --outputid 2" gives "My Pedal". After --file, or without --autoupdate, neither option is
    // read. --wait needs a whole number of 0 or more, and a refused --wait leaves waitSeconds at
    // 0.
    const Row rows[] = {
        { "--autoupdate --output Tindral Flanger --wait 60", true, "Tindral Flanger", 60, false },
        { "--autoupdate --wait 5 --output flanger --file x.syx", true, "flanger", 5, false },
        { "--autoupdate --output  My Pedal  --outputid 2", true, "My Pedal", 0, false },
        { "--autoupdate --output", true, "", 0, false },
        { "--autoupdate --output=Flanger", true, "", 0, false },
        { "--autoupdate --outputid 2", false, "", 0, false },
        { "--autoupdate --file x --output Flanger --wait 9", false, "", 0, false },
        { "--output Flanger --wait 9", false, "", 0, false },
        { "--autoupdate --wait two", false, "", 0, true },
        { "--autoupdate --wait -3", false, "", 0, true },
        { "--autoupdate --wait", false, "", 0, true },
        { "--autoupdate --wait 0", false, "", 0, false },
    };

    for (const auto& r : rows)
    {
        const auto parsed = parseCommandLine (r.line);
        EXPECT_EQ (parsed.outputNameGiven, r.nameGiven) << r.line;
        EXPECT_EQ (parsed.outputName, juce::String (r.name)) << r.line;
        EXPECT_EQ (parsed.waitSeconds, r.wait) << r.line;
        EXPECT_EQ (parsed.waitRefused, r.waitRefused) << r.line;
    }
}
