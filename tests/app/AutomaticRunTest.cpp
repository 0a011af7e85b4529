/*
 * Checks how an automatic run picks the output or outputs to send to, from a device list and a
 * parsed command line. chooseOutput serves one pedal. It picks by 1-based position (--outputid),
 * by a name fragment matched without regard to case (--output), or by the name passed as its third
 * argument when only --wait is given. It reports whether it is still waiting and, when nothing is
 * sent, a line saying why. chooseOutputs serves id lists, --all and --count, and it weighs outputs
 * already taken and whether the wait is over. refusal flags options whose values name nothing.
 */
#include "app/AutomaticRun.h"
#include <gtest/gtest.h>

TEST (AutomaticRun, ChoosesTheOutputTheOptionsNameOrWaitsOrSaysWhyNot)
{
    // The second field of an output is its identity, the value that a choice reports and that the
    // list of outputs already taken holds.
    const std::vector<MidiDeviceLayer::OutputDevice> synthAndPedal { { "Midi Through", "t", "t" }, { "Tindral Flanger", "p", "p" } };
    const std::vector<MidiDeviceLayer::OutputDevice> twoPedals { { "Tindral Flanger", "p1", "p1" }, { "TINDRAL FLANGER 2", "p2", "p2" } };
    const std::vector<MidiDeviceLayer::OutputDevice> none;

    // { line, outputs, identity chosen, waiting, start of the message }
    struct Row { const char* line; const std::vector<MidiDeviceLayer::OutputDevice>* outputs; const char* identity; bool waiting; const char* message; };
    // Worked cases: a plain --autoupdate takes position 1, here "t". Position 3 of two outputs is
    // taken by nothing and reports no line. With --wait and no --output, the third argument's name
    // is looked for, and the choice waits while no output matches. A missing position also waits,
    // silently. Two matches never wait and fail at once, listing both names.
    const Row rows[] = {
        { "--autoupdate", &synthAndPedal, "t", false, "" },
        { "--autoupdate --outputid 2", &synthAndPedal, "p", false, "" },
        { "--autoupdate --outputid 3", &synthAndPedal, "", false, "" },
        { "--autoupdate --output flanger", &synthAndPedal, "p", false, "" },
        { "--autoupdate --output synth", &synthAndPedal, "", false, "Nothing was sent: no output's name contains \"synth\"" },
        { "--autoupdate --output flanger", &twoPedals, "", false,
          "Nothing was sent: more than one output's name contains \"flanger\": Tindral Flanger, TINDRAL FLANGER 2" },
        // With --wait and no output named, the pedal's name; the wait goes on while nothing fits, never for two.
        { "--autoupdate --wait 5", &synthAndPedal, "p", false, "" },
        { "--autoupdate --wait 5", &none, "", true, "Nothing was sent: no output's name contains \"Tindral Flanger\"" },
        { "--autoupdate --wait 5", &twoPedals, "", false, "Nothing was sent: more than one output's name contains" },
        { "--autoupdate --wait 5 --output Through", &none, "", true, "Nothing was sent: no output's name contains \"Through\"" },
        { "--autoupdate --wait 5 --outputid 2", &none, "", true, "" },
        { "--autoupdate --wait 5 --outputid 1", &synthAndPedal, "t", false, "" },
    };

    for (const auto& r : rows)
    {
        // The third argument is the name looked for when no --output is given and --wait is.
        const auto choice = AutomaticRun::chooseOutput (*r.outputs, parseCommandLine (r.line), "Tindral Flanger");
        EXPECT_EQ (choice.identity, juce::String (r.identity)) << r.line;
        EXPECT_EQ (choice.waiting, r.waiting) << r.line;
        // Only the start of the line is compared, since some lines go on with a list of names or a
        // count.
        EXPECT_TRUE (choice.message.startsWith (r.message)) << r.line << ": " << choice.message;
        // Every string starts with the empty string, so this second check makes an empty expected
        // message mean that the choice has no message at all.
        EXPECT_EQ (choice.message.isEmpty(), juce::String (r.message).isEmpty()) << r.line;
    }

    // Once the wait is over, nothing is waited for any more and the line says so.
    const auto over = AutomaticRun::chooseOutput (none, parseCommandLine ("--autoupdate --wait 5"), "Tindral Flanger", true);
    EXPECT_FALSE (over.waiting);
    EXPECT_EQ (over.message, "Nothing was sent: no output whose name contains \"Tindral Flanger\" appeared within 5 seconds");
    const auto overAtPosition = AutomaticRun::chooseOutput (none, parseCommandLine ("--autoupdate --wait 1 --outputid 2"), "Tindral Flanger", true);
    EXPECT_EQ (overAtPosition.message, "Nothing was sent: output 2 did not appear within 1 second");
}

TEST (AutomaticRun, RefusesOptionsThatNameNothing)
{
    // { line, refused }
    const std::pair<const char*, bool> rows[] = {
        { "--autoupdate --outputid two", true },
        { "--autoupdate --wait soon", true },
        { "--autoupdate --output", true },
        { "--autoupdate --outputid 1,x", true },
        { "--autoupdate --count 0", true },
        { "--pause soon", true },
        { "--pause -5", true },
        { "--pause 20", false },
        { "--autoupdate --count 4 --wait 30", false },
        { "--autoupdate --output Flanger --wait 10", false },
        { "--output", false },
    };

    // refusal gives null for acceptable options. A non-number, a negative number, a list item that
    // is not a number, a missing value and a count of 0 are refused, while --output without
    // --autoupdate is not.
    for (const auto& [line, refused] : rows)
        EXPECT_EQ (AutomaticRun::refusal (parseCommandLine (line)) != nullptr, refused) << line;
}

TEST (AutomaticRun, SeveralPedalsAreTakenAllOrNoneByPositionAndByNameAsTheyCome)
{
    // Two outputs carry the same name and differ by identity, with a third output at position 2
    // between them, so a name match gives positions 1 and 3.
    const std::vector<MidiDeviceLayer::OutputDevice> bench { { "Tindral Flanger", "p1", "usb1" }, { "Synth", "s", "s" },
                                                             { "Tindral Flanger", "p2", "usb2" } };
    // { line, taken already, waitIsOver, positions taken, waiting, keep looking, start of the message
    //   (said while waiting too: the line the run ends with if the wait runs out) }
    struct Row { const char* line; juce::StringArray taken; bool over; std::vector<int> positions; bool waiting; bool keepLooking; const char* message; };
    // Worked cases: "--outputid 3,1,3" keeps first-seen order and drops the repeat, giving {3, 1}.
    // "--outputid 1,4" takes neither output when 4 is missing, and with --wait it waits for 4
    // instead. With --all and a wait, outputs already taken are skipped and the search keeps going
    // until the wait is over. "--count 3" against two matches waits, then fails once the wait is
    // over.
    const Row rows[] = {
        { "--autoupdate --outputid 1,3", {}, false, { 1, 3 }, false, false, "" },
        { "--autoupdate --outputid 3,1,3", {}, false, { 3, 1 }, false, false, "" },
        { "--autoupdate --outputid 1,4", {}, false, {}, false, false, "Nothing was sent: output 4 could not be opened" },
        { "--autoupdate --outputid 1,4 --wait 9", {}, false, {}, true, false, "Nothing was sent: output 4 did not appear" },
        { "--autoupdate --all", {}, false, { 1, 3 }, false, false, "" },
        { "--autoupdate --all --output synth", {}, false, { 2 }, false, false, "" },
        { "--autoupdate --all --output drum", {}, false, {}, false, false, "Nothing was sent: no output's name contains \"drum\"" },
        // With a wait, --all takes what is new and keeps looking until the wait is over.
        { "--autoupdate --all --wait 9", { "p1" }, false, { 3 }, false, true, "" },
        { "--autoupdate --all --wait 9", { "p1", "p2" }, true, {}, false, false, "" },
        { "--autoupdate --all --output drum --wait 9", {}, true, {}, false, false,
          "Nothing was sent: no output whose name contains \"drum\" appeared within 9 seconds" },
        { "--autoupdate --count 2", {}, false, { 1, 3 }, false, false, "" },
        { "--autoupdate --count 3 --wait 9", {}, false, {}, true, false, "Nothing was sent: only 2 of the 3" },
        { "--autoupdate --count 3 --wait 9", {}, true, {}, false, false,
          "Nothing was sent: only 2 of the 3 outputs whose name contains \"Tindral Flanger\" appeared within 9 seconds" },
    };

    for (const auto& r : rows)
    {
        const auto options = parseCommandLine (r.line);
        // Each row must suit chooseOutputs: either several outputs are wanted, or the options hold
        // exactly one id from a list.
        ASSERT_TRUE (AutomaticRun::wantsSeveral (options) || options.outputIds.size() == 1) << r.line;
        // The fourth argument says the wait is over; the fifth holds the identities already taken,
        // which --all leaves out.
        const auto choice = AutomaticRun::chooseOutputs (bench, options, "Tindral Flanger", r.over, r.taken);
        EXPECT_EQ (choice.positions, r.positions) << r.line;
        EXPECT_EQ (choice.outputs.size(), r.positions.size()) << r.line;
        EXPECT_EQ (choice.waiting, r.waiting) << r.line;
        EXPECT_EQ (choice.keepLooking, r.keepLooking) << r.line;
        EXPECT_TRUE (choice.message.startsWith (r.message)) << r.line << ": " << choice.message;
        EXPECT_EQ (choice.message.isEmpty(), juce::String (r.message).isEmpty()) << r.line;
    }

    // One pedal named the old way is the window's, or the one-pedal run's.
    EXPECT_FALSE (AutomaticRun::wantsSeveral (parseCommandLine ("--autoupdate --outputid 2")));
    EXPECT_FALSE (AutomaticRun::wantsSeveral (parseCommandLine ("--outputid 1,2")));
}
