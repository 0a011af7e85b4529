#pragma once

#include <juce_core/juce_core.h>

// The program's command-line options, one table: the parser reads their
// words from here, --help lists them from here in this order, and a test
// checks that the README and the manual page list every one.
struct CommandLineOption
{
    const char* word;
    const char* argument;      // empty for an option that takes none
    const char* description;   // --help's text; lines after the first are indented under it
};

namespace CommandLineTable
{
    inline constexpr CommandLineOption autoUpdate { "--autoupdate", "",
        "send the firmware at once and quit when done; without a\n"
        "display it runs in the terminal, progress on standard error" };
    inline constexpr CommandLineOption outputId { "--outputid", "N",
        "with --autoupdate, the output to send to (1, the first, when absent);\n"
        "N is a whole number, anything else sends nothing" };
    inline constexpr CommandLineOption output { "--output", "NAME",
        "with --autoupdate, the output whose name contains NAME (any case);\n"
        "none or more than one: nothing is sent, the candidates are named" };
    inline constexpr CommandLineOption wait { "--wait", "SECONDS", "with --autoupdate, wait up to SECONDS for the output to be plugged\nin (by --output, else the pedal's name unless --outputid is given)" };
    inline constexpr CommandLineOption file { "--file", "PATH",
        "send this SysEx file instead of the built-in firmware; the path\n"
        "runs to the end of the line, so --file comes last, and no\n"
        "option is read from it" };
    inline constexpr CommandLineOption list { "--list", "", "print the outputs, one a line, with the number --outputid takes" };
    inline constexpr CommandLineOption help { "--help", "", "print this text" };
    inline constexpr CommandLineOption version { "--version", "", "print the program's version and the built-in firmware's" };
    inline constexpr CommandLineOption inputId { "--inputid", "N", "accepted and ignored" };

    inline constexpr const CommandLineOption* all[] { &autoUpdate, &outputId, &output, &wait, &file, &list, &help, &version, &inputId };
}

// --help's whole text, its option lines made from the table.
juce::String usageText();
