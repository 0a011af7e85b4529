/*
 * Declares every command-line option once, as constant records of its word, argument name and help
 * text. everyOption lists them in the order --help shows them, and usageText walks that list to
 * build the help text. Each record is an inline constexpr variable, so every file that includes
 * this header shares one definition.
 */
#pragma once

#include <juce_core/juce_core.h>

// The program's command-line options, one table: the parser reads their
// words from here, --help lists them from here in this order, and a test
// checks that the README and the manual page list every one.
struct CommandLineOption
{
    // The option as typed, such as "--outputid"; the usage text prints it after two blanks,
    // followed by the argument name when there is one.
    const char* word;
    const char* argument;      // empty for an option that takes none
    const char* description;   // --help's text; lines after the first are indented under it
};

namespace CommandLineTable
{
    // A description keeps its own line breaks: usageText splits it on each "\n" and puts every
    // later line at column 17, under the first.
    inline constexpr CommandLineOption autoUpdate { "--autoupdate", "",
        "send the firmware at once and quit when done; without a\n"
        "display it runs in the terminal, progress on standard error" };
    inline constexpr CommandLineOption outputId { "--outputid", "N",
        "with --autoupdate, the output to send to (1, the first, when absent);\n"
        "N is a whole number, anything else sends nothing; several, as in\n"
        "--outputid 1,3, are updated at once without a window" };
    inline constexpr CommandLineOption output { "--output", "NAME",
        "with --autoupdate, the output whose name contains NAME (any case);\n"
        "none: nothing is sent; more than one: in the window nothing is sent\n"
        "and the candidates are named, without a window all are updated" };
    inline constexpr CommandLineOption all { "--all", "",
        "with --autoupdate, every output named after the pedal, all at once\n"
        "without a window; with --wait, pedals plugged in meanwhile too" };
    inline constexpr CommandLineOption count { "--count", "N",
        "with --autoupdate and --wait, wait until N pedals are listed, then\n"
        "update them all at once without a window" };
    // Written on one source line, but the "\n" inside it still splits its help text into two
    // lines.
    inline constexpr CommandLineOption wait { "--wait", "SECONDS", "with --autoupdate, wait up to SECONDS for the output to be plugged\nin (by --output, else the pedal's name unless --outputid is given)" };
    inline constexpr CommandLineOption file { "--file", "PATH",
        "send this SysEx file instead of the built-in firmware; the path\n"
        "runs to the end of the line, so --file comes last, and no\n"
        "option is read from it" };
    inline constexpr CommandLineOption list { "--list", "", "print the outputs, one a line, with the number --outputid takes" };
    inline constexpr CommandLineOption pause { "--pause", "MS",
        "wait MS milliseconds after each message has gone out, for a cable\n"
        "or interface that cannot take them back to back (0: none)" };
    inline constexpr CommandLineOption sha256 { "--sha256", "HEX",
        "send nothing unless the image's SHA-256 is HEX (64 hex digits),\n"
        "in the window and without one; --check prints it" };
    inline constexpr CommandLineOption check { "--check", "",
        "print the image's messages, bytes, SysEx verdict and SHA-256 (the\n"
        "--file given, else the built-in one), opening no device; 0 when it\n"
        "could be sent, else 1" };
    inline constexpr CommandLineOption help { "--help", "", "print this text" };
    inline constexpr CommandLineOption version { "--version", "", "print the program's version and the built-in firmware's" };
    inline constexpr CommandLineOption inputId { "--inputid", "N", "accepted and ignored" };

    // Holds each of the fourteen options above exactly once, by address. Its order, not the order
    // of declaration, is the order of --help's lines, which puts --pause and --sha256 before
    // --file.
    inline constexpr const CommandLineOption* everyOption[] { &autoUpdate, &outputId, &output, &all, &count, &wait, &pause, &sha256, &file,
                                                              &list, &check, &help, &version, &inputId };
}

// --help's whole text, its option lines made from the table.
juce::String usageText();
