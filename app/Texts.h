/*
 * Holds the user-facing strings as inline constants, so every file that includes this header
 * shares one object per name. Many are pieces that callers join with numbers, names or paths.
 * Their leading and trailing spaces, colons and quotes are part of that joining, so a change must
 * keep them.
 */
#pragma once

#include "app/CommandLineTable.h"
#include <juce_core/juce_core.h>

// The texts of the application, its command line, its window and its panel.
namespace Texts
{
    inline const char* const applicationName    = "Flashmere by Quelmar";
    // FLASHMERE_VERSION must be defined by the build, or this header does not compile.
    inline const char* const applicationVersion = FLASHMERE_VERSION;   // the project's version, from CMake

    // Command-line options, from their table; the two device options take a number after a blank.
    inline const char* const optionFile       = CommandLineTable::file.word;
    // Each option word points into CommandLineTable, so messages spell an option exactly as the
    // table holds it.
    inline const char* const optionAutoUpdate = CommandLineTable::autoUpdate.word;
    inline const char* const optionOutputId   = CommandLineTable::outputId.word;
    inline const char* const optionInputId    = CommandLineTable::inputId.word;
    inline const char* const optionOutput     = CommandLineTable::output.word;
    inline const char* const optionAll        = CommandLineTable::all.word;
    inline const char* const optionCount      = CommandLineTable::count.word;
    inline const char* const optionWait       = CommandLineTable::wait.word;
    inline const char* const optionHelp       = CommandLineTable::help.word;
    inline const char* const optionVersion    = CommandLineTable::version.word;
    inline const char* const optionList       = CommandLineTable::list.word;
    inline const char* const optionCheck      = CommandLineTable::check.word;
    inline const char* const optionSha256     = CommandLineTable::sha256.word;
    inline const char* const optionPause      = CommandLineTable::pause.word;

    // Answers on standard output, and the run without a display on standard error
    inline const char* const versionProgram       = "Flashmere ";
    // Ends in ": " so a value can be appended directly.
    inline const char* const versionBuiltIn       = "Built-in firmware: ";
    inline const char* const displayNeeded
        = "Flashmere needs a display to open its window; with --autoupdate it updates the pedal without one.";
    inline const char* const progressLineStart    = "Progress: ";
    // SeveralPedalsRun shows this after a pedal's label as its outcome, and alone when a stop
    // comes before any pedal was found.
    inline const char* const stoppedBySignal      = "Update stopped before it completed";
    // Shown just before a run without a window ends as failed because its image could not start
    // one.
    inline const char* const fileGaveNoBytes      = "Nothing was sent: the firmware file gave no bytes";
    // The start ends, and the end begins, with a space, to enclose the output named between them.
    inline const char* const outputNotOpenedStart = "Nothing was sent: output ";
    inline const char* const outputNotOpenedEnd   = " could not be opened (flashmere --list shows the outputs)";
    // Options that name nothing: the box's title and text; standard error gets both, joined by ": "
    inline const char* const nothingSentTitle = "Nothing was sent";
    // Each of these names its option, the kind of value it takes and an example, so the message
    // alone shows a correct use.
    inline const char* const outputIdNotANumber = "--outputid takes the number of an output, as in --outputid 2 (flashmere --list shows the outputs)";
    inline const char* const waitNotANumber = "--wait takes a whole number of seconds, as in --wait 60";
    inline const char* const pauseNotANumber = "--pause takes a whole number of milliseconds, as in --pause 20";
    inline const char* const sha256NotAChecksum = "--sha256 takes the image's SHA-256, 64 hex digits, as --check prints it";
    inline const char* const countNotANumber = "--count takes a whole number of pedals, 1 or more, as in --count 4";
    // Several pedals: "Nothing was sent: only 2 of the 4 outputs whose name contains "X" appeared within 60 seconds"
    inline const char* const nothingWasSentOnly = "Nothing was sent: only ";
    // ofThe and appearedWithin carry their own spaces; the quote opened by outputsNamedStart has
    // to be closed by the piece that follows the name.
    inline const char* const ofThe              = " of the ";
    inline const char* const outputsNamedStart  = " outputs whose name contains \"";
    inline const char* const appearedWithin     = " appeared within ";
    // An ending with no time in it, as an alternative to appearedWithin.
    inline const char* const wereListed         = " were listed";
    // "Output 2 (Tindral Flanger)", at the start of each of a pedal's lines
    inline const char* const pedalLabelStart    = "Output ";
    // The end of a run for several pedals: "3 of 4 pedals were updated"
    inline const char* const pedalsUpdatedOf    = " of ";
    // SeveralPedalsRun joins completed, pedalsUpdatedOf, total and this; there is no singular, so
    // one pedal reads "1 of 1 pedals were updated".
    inline const char* const pedalsUpdatedEnd   = " pedals were updated";
    // Used on a pedal's progress line when its output is not connected, and in the summary when
    // its state is still ready.
    inline const char* const pedalNotStarted    = "Update failed: the output could not be opened";
    inline const char* const outputWithoutName = "--output takes a part of an output's name, as in --output Flanger (flashmere --list shows the outputs)";
    // Choosing an output by name: "Nothing was sent: no output's name contains "X" ..."
    inline const char* const noOutputNamedStart    = "Nothing was sent: no output's name contains \"";
    // Begins by closing the quote that noOutputNamedStart opened.
    inline const char* const noOutputNamedEnd      = "\" (flashmere --list shows the outputs)";
    inline const char* const noOutputAppearedStart = "Nothing was sent: no output whose name contains \"";
    inline const char* const noOutputAppearedMid   = "\" appeared within ";
    // A singular and a plural form, both with a leading space, to follow a number of seconds.
    inline const char* const second                = " second";
    inline const char* const seconds               = " seconds";
    // Begins with a space, to follow what names the output that did not appear.
    inline const char* const positionNotAppeared   = " did not appear within ";
    inline const char* const severalOutputsStart   = "Nothing was sent: more than one output's name contains \"";
    // Closes the quote opened by severalOutputsStart and ends in ": " before what follows.
    inline const char* const severalOutputsMid     = "\": ";
    inline const char* const waitingForOutputStart = "Waiting for an output whose name contains \"";
    // Only the closing quote, to follow the name in waitingForOutputStart.
    inline const char* const waitingForOutputEnd   = "\"";
    // --help's text around the options' lines (CommandLineTable)
    inline const char* const usageStart =
        "Usage: flashmere [--autoupdate [--outputid N | --output NAME] [--wait SECONDS]] [--file PATH]\n"
        "       flashmere PATH\n"
        "       flashmere --list | --help | --version\n"
        "\n"
        "Installs new firmware into the Tindral Flanger guitar pedal over USB-MIDI.\n"
        "Without options it opens its window. Options may stand anywhere before\n"
        "--file, in any case. A line that starts with no option is a path, as a\n"
        "file manager gives one: the window opens with that SysEx file.\n"
        "\n";
    // Ends --help with the exit statuses and the environment variable; if the exit codes change,
    // this text has to change with them.
    inline const char* const usageEnd =
        "\n"
        "Exit status: 0 when done; with --autoupdate 0 only when the update completed.\n"
        "1 when an update did not complete (no output opened, an --outputid that is no\n"
        "number, a file that is not firmware, a device that went away, stopped by\n"
        "Ctrl+C or SIGTERM), and when\n"
        "there is no display and no --autoupdate.\n"
        "\n"
        "FLASHMERE_VIRTUAL_MIDI  stand-in output devices instead of the computer's, for\n"
        "                        trying it without a pedal, e.g.\n"
        "                        'Pedal,rate=20000,capture=/tmp/pedal.syx' (see man flashmere)\n";

    // Updater panel
    inline const char* const infoStart        = "This software updater will update your ";
    // Both start with a space, to follow a name appended to infoStart.
    inline const char* const infoToVersion    = " firmware to version ";
    inline const char* const infoFromFile     = " firmware from the loaded sysex file";
    inline const char* const step1            = "STEP1";
    inline const char* const step2            = "STEP2";
    inline const char* const updateButton     = "update";
    inline const char* const updateTooltip    = "click here to update the product";
    inline const char* const helpButton       = "Help";
    inline const char* const helpTooltip      = "click here to get help";
    inline const char* const progressCaption  = "Update progress:";
    // Unlike progressCaption, this ends in a space so a value can follow.
    inline const char* const progressPrefix   = "Update progress: ";
    // The rate and time left, once a transfer has run a second: "24.1 kB/s, 6 s left"
    inline const char* const kilobytesPerSecond = " kB/s";
    inline const char* const minutesShort       = " min";
    inline const char* const secondsShort       = " s";
    inline const char* const timeLeftEnd        = " left";
    // Ends in a colon, as a prompt above the choice of output.
    inline const char* const selectOutputWarning = "Please select an output device:";
    // Which image the next update sends, on the info text's second line
    inline const char* const sendsBuiltIn     = "Sends: the firmware built into Flashmere";
    inline const char* const sendsFileStart   = "Sends: the file ";
    // Joined after the file's name, with the checksum following it.
    inline const char* const sendsSha256      = ", SHA-256 ";
    // Appended where a checksum is shown shortened.
    inline const char* const sendsSha256Cut   = "...";
    inline const char* const sha256Tooltip    = "SHA-256 ";

    // Opening a file from the window (dropped on it, or Ctrl+O)
    inline const char* const chooserTitle        = "Open a firmware file";
    // A wildcard pattern for the file chooser, matching only the .syx extension.
    inline const char* const chooserPatterns     = "*.syx";
    inline const char* const openWhileRunning    = "An update is running: open the file once it has ended";
    inline const char* const openInAutomaticRun  = "This run sends the firmware it was started with (--autoupdate)";
    inline const char* const openOneFile         = "Drop one firmware file at a time";
    // Begins with a space, to follow a name in a box's title.
    inline const char* const notOpenedTitleEnd   = " was not opened";
    inline const char* const openedFileNotFound  = "The file could not be found. The window keeps the firmware it had.";
    // Each reason ends by saying the window keeps its firmware, since a failed open leaves the
    // loaded image as it was.
    inline const char* const openedFileGaveNoBytes
        = "The file is empty, too large or could not be read. The window keeps the firmware it had.";
    inline const char* const openedFileNotSysex
        = "It is not valid SysEx: a firmware file holds complete SysEx messages, one after another, and nothing else. "
          "The window keeps the firmware it had.";

    // What a screen reader says about the controls, beyond their visible text
    inline const char* const updateButtonTitle         = "Update firmware";
    // These add to the visible text of their controls for screen readers; they do not replace it.
    inline const char* const updateButtonDescription   = "Sends the firmware to the chosen MIDI output";
    inline const char* const helpButtonDescription     = "Shows or hides the help window";
    inline const char* const progressBarTitle          = "Update progress";
    inline const char* const infoLabelDescription      = "What this update installs";
    inline const char* const step1Description          = "Step 1: choose the pedal's MIDI output";
    inline const char* const step2Description          = "Step 2: press the update button";
    inline const char* const panelTitle                = "Firmware updater";

    // "--check": one line each, the label then the value
    inline const char* const checkImage        = "Image: ";
    // Each label ends in ": " and is followed directly by its value.
    inline const char* const checkBuiltIn      = "built-in, ";
    inline const char* const checkMessages     = "Messages: ";
    inline const char* const checkBytes        = "Bytes: ";
    inline const char* const checkSysex        = "SysEx: ";
    inline const char* const checkValid        = "complete messages end to end";
    // Ends in a space, to be followed by an offset.
    inline const char* const checkFaultAt      = "not valid at offset ";
    inline const char* const checkSha256       = "SHA-256: ";
    inline const char* const checkVerdict      = "Verdict: ";
    inline const char* const checkCanBeSent    = "could be sent";
    inline const char* const checkCannotBeSent = "would not be sent";
    inline const char* const faultEmpty        = "no bytes";
    // These begin with ": " so they follow checkFaultAt and an offset, while faultEmpty stands
    // alone.
    inline const char* const faultNoStart      = ": a message does not start with F0";
    inline const char* const faultStatusInside = ": status byte inside a message: ";
    inline const char* const faultRealTime     = ": real-time byte inside a message: ";
    inline const char* const faultUnfinished   = ": the last message has no F7";

    // A second start
    inline const char* const alreadyRunningNothingSent = "Flashmere is already running: nothing was sent";
}
