#include "app/AutomaticRun.h"
#include <gtest/gtest.h>

TEST (AutomaticRun, ChoosesTheOutputTheOptionsNameOrWaitsOrSaysWhyNot)
{
    const std::vector<MidiDeviceLayer::OutputDevice> synthAndPedal { { "Midi Through", "t" }, { "Tindral Flanger", "p" } };
    const std::vector<MidiDeviceLayer::OutputDevice> twoPedals { { "Tindral Flanger", "p1" }, { "TINDRAL FLANGER 2", "p2" } };
    const std::vector<MidiDeviceLayer::OutputDevice> none;

    // { line, outputs, identity chosen, waiting, start of the message }
    struct Row { const char* line; const std::vector<MidiDeviceLayer::OutputDevice>* outputs; const char* identity; bool waiting; const char* message; };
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
        const auto choice = AutomaticRun::chooseOutput (*r.outputs, parseCommandLine (r.line), "Tindral Flanger");
        EXPECT_EQ (choice.identity, juce::String (r.identity)) << r.line;
        EXPECT_EQ (choice.waiting, r.waiting) << r.line;
        EXPECT_TRUE (choice.message.startsWith (r.message)) << r.line << ": " << choice.message;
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
        { "--autoupdate --output Flanger --wait 10", false },
        { "--output", false },
    };

    for (const auto& [line, refused] : rows)
        EXPECT_EQ (AutomaticRun::refusal (parseCommandLine (line)) != nullptr, refused) << line;
}
