#pragma once

#include "app/CommandLine.h"
#include "firmware/FirmwareImage.h"
#include "midi/MidiDeviceLayer.h"
#include "protocol/PedalUpdate.h"

// What a run with "--autoupdate" does, with a window or without: the one
// place that decides which options it refuses, which image it sends, to which
// output, whether it starts at once, what ends it and with which exit status.
namespace AutomaticRun
{
    // Why these options send nothing at all (an "--outputid" or "--wait" with
    // no whole number, an "--output" with no name); null when nothing is refused.
    const char* refusal (const CommandLineOptions& options);

    // Which listed output the options name: the one whose name contains
    // "--output"'s text (any case); with "--wait" and neither "--output" nor
    // "--outputid", the one named after the pedal; otherwise "--outputid"'s
    // position. `waiting` says to look again later (only with "--wait",
    // while no output fits and the wait is not over); `message` says why
    // nothing fits, and once the wait is over that nothing appeared.
    struct OutputChoice
    {
        juce::String identity;   // empty when nothing fits
        bool waiting = false;
        juce::String message;
        juce::String wanted;     // the name looked for; empty for a position
    };

    OutputChoice chooseOutput (const std::vector<MidiDeviceLayer::OutputDevice>& outputs,
                               const CommandLineOptions& options, const juce::String& pedalName,
                               bool waitIsOver = false);

    // Whether the options ask for several pedals at once ("--outputid" with
    // several numbers, "--all" or "--count"): a run without a window, even
    // where a display could show one, since the window is one pedal's.
    bool wantsSeveral (const CommandLineOptions& options);

    // Which listed outputs a run for several pedals takes now. By position
    // ("--outputid 1,3"): every one, once all are listed, or none. By name
    // ("--all": those whose name contains "--output"'s text, else the
    // pedal's; "--count N": at least N of them) every one not `taken` yet.
    // `waiting` says to look again later (only with "--wait", while the wait
    // is not over); `message` says why nothing is taken; with "--all" and a
    // wait, `keepLooking` says pedals may still come after these.
    struct OutputsChoice
    {
        std::vector<MidiDeviceLayer::OutputDevice> outputs;
        std::vector<int> positions;   // each output's number, as --list shows it
        bool waiting = false;
        bool keepLooking = false;
        juce::String message;
    };

    OutputsChoice chooseOutputs (const std::vector<MidiDeviceLayer::OutputDevice>& outputs,
                                 const CommandLineOptions& options, const juce::String& pedalName,
                                 bool waitIsOver, const juce::StringArray& taken);

    // An automatic update sends the image chooseImage() gives (the file it
    // was given, or the built-in one without "--file") or nothing: it starts
    // at once unless the file given gave no image.
    bool startsAtOnce (const CommandLineOptions& options, const FirmwareImage* chosen);

    // Whether an update that reached this state ends the run. Without a
    // window every end does; with one only a completed update does, and a
    // failed one leaves the window to the user, whose next try may complete it.
    bool endsTheRun (PedalUpdate::State state, bool withWindow);

    // The exit status of a run that ended in this state: 0 only for a
    // completed update. A run that ends before any update ended (nothing
    // could be sent) ends with failed.
    int exitStatusOf (PedalUpdate::State state);
    constexpr int failed = 1;
}
