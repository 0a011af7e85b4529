#include "app/CommandLine.h"
#include <gtest/gtest.h>

namespace
{
struct Case
{
    const char* commandLine;
    CommandLineOptions expected;
};

using Q = CommandLineOptions::Query;

// { fileGiven, filePath, autoUpdate, outputId, inputId, query }
const Case cases[] = {
    { "",                                   { false, "", false, 0, 0, Q::none } },
    { "   ",                                { false, "", false, 0, 0, Q::none } },
    { "--autoupdate",                       { false, "", true, 1, 1, Q::none } },
    { "--AutoUpdate",                       { false, "", true, 1, 1, Q::none } },
    { "--autoupdates",                      { false, "", false, 0, 0, Q::none } },
    { "x--autoupdate",                      { false, "", false, 0, 0, Q::none } },
    { "--autoupdate --outputid 3",          { false, "", true, 3, 1, Q::none } },
    { "--outputid 3 --autoupdate",          { false, "", true, 3, 1, Q::none } },
    { "--outputid 3",                       { false, "", false, 0, 0, Q::none } },
    { "--autoupdate --outputid 0",          { false, "", true, 1, 1, Q::none } },
    { "--autoupdate --outputid -2",         { false, "", true, 1, 1, Q::none } },
    { "--autoupdate --outputid x",          { false, "", true, 1, 1, Q::none } },
    { "--autoupdate --outputid3",           { false, "", true, 1, 1, Q::none } },
    { "--autoupdate --outputid  4x",        { false, "", true, 4, 1, Q::none } },
    { "--autoupdate --OUTPUTID 2 --outputid 5", { false, "", true, 2, 1, Q::none } },
    { "--autoupdate --inputid 2",           { false, "", true, 1, 2, Q::none } },
    { "--inputid 2",                        { false, "", false, 0, 0, Q::none } },
    { "--file C:\\fw\\new.syx --autoupdate", { true, "C:\\fw\\new.syx --autoupdate", true, 1, 1, Q::none } },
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
    { "unknown words --autoupdate here",    { false, "", true, 1, 1, Q::none } },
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
}

INSTANTIATE_TEST_SUITE_P (Examples, CommandLineGrammar, ::testing::ValuesIn (cases));

TEST (CommandLineArguments, JoinedWithOneBlankAndNoQuotes)
{
    const char* argv[] = { "Flashmere", "--file", "/home/me/My Firmware.syx", "--x" };
    EXPECT_EQ (joinArguments (4, argv), "--file /home/me/My Firmware.syx --x");
    EXPECT_EQ (joinArguments (1, argv), "");

    const char* utf8[] = { "Flashmere", "--file", "/tmp/Gr\xc3\xbc\xc3\x9f" "e.syx" };
    EXPECT_EQ (joinArguments (3, utf8), juce::String (juce::CharPointer_UTF8 ("--file /tmp/Gr\xc3\xbc\xc3\x9f" "e.syx")));

    // Bytes that are not well-formed UTF-8 (a Latin-1 letter, a cut sequence,
    // an overlong form, a surrogate) each become U+FFFD; the rest stays.
    const char* malformed[] = { "Flashmere", "--file", "/tmp/Gr\xfc\xdf" "e.syx", "\xf0\x64\x61", "\xc0\xaf", "\xed\xa0\x80" };
    EXPECT_EQ (joinArguments (6, malformed).toStdString(),
               "--file /tmp/Gr\xef\xbf\xbd\xef\xbf\xbd" "e.syx \xef\xbf\xbd" "da \xef\xbf\xbd\xef\xbf\xbd \xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd");
}
}
