/*
 * Decides, for a run with "--autoupdate", whether its options are refused, which MIDI output or
 * outputs it sends to, and how the run ends. chooseOutput serves one pedal and chooseOutputs a run
 * for several. Both are called again with waitIsOver set once the "--wait" time has passed, and
 * neither keeps state between calls. While a choice says waiting, it is to be asked again;
 * otherwise a message says why nothing was taken. endsTheRun and exitStatusOf turn an update's
 * state into the end of the run and its exit status.
 */
#include "app/AutomaticRun.h"
#include "app/Texts.h"

bool AutomaticRun::startsAtOnce (const CommandLineOptions& options, const FirmwareImage* chosen)
{
    return options.autoUpdate && chosen != nullptr;
}

bool AutomaticRun::endsTheRun (PedalUpdate::State state, bool withWindow)
{
    // An update still ready or running has not ended, so the run never ends on it, with a window
    // or without.
    if (state == PedalUpdate::State::ready || state == PedalUpdate::State::running)
        return false;

    // Without a window any other state ends the run; with one only completed does.
    return ! withWindow || state == PedalUpdate::State::completed;
}

int AutomaticRun::exitStatusOf (PedalUpdate::State state)
{
    return state == PedalUpdate::State::completed ? 0 : failed;
}

const char* AutomaticRun::refusal (const CommandLineOptions& options)
{
    // Checked in this order, and only the first refused option is reported, so "--outputid x
    // --wait y" tells only of the output number.
    if (options.outputIdRefused)
        return Texts::outputIdNotANumber;
    if (options.waitRefused)
        return Texts::waitNotANumber;
    if (options.countRefused)
        return Texts::countNotANumber;
    if (options.pauseRefused)
        return Texts::pauseNotANumber;
    if (options.sha256Refused)
        return Texts::sha256NotAChecksum;
    // An "--output" with no text after it, up to the next option, is refused rather than looked
    // for.
    if (options.outputNameGiven && options.outputName.isEmpty())
        return Texts::outputWithoutName;
    return nullptr;
}

namespace
{
// The line that tells a run whose wait ran out.
juce::String nothingAppeared (const AutomaticRun::OutputChoice& choice, const CommandLineOptions& options)
{
    // Singular only for exactly one: 1 takes Texts::second, while 0 or 5 take the plural.
    const auto seconds = juce::String (options.waitSeconds) + (options.waitSeconds == 1 ? Texts::second : Texts::seconds);

    // An empty wanted marks a choice made by position, so the line names the position instead of a
    // name.
    if (choice.wanted.isEmpty())
        return Texts::outputNotOpenedStart + juce::String (options.outputId) + Texts::positionNotAppeared + seconds;

    return Texts::noOutputAppearedStart + choice.wanted + Texts::noOutputAppearedMid + seconds;
}

// With the wait over, a choice still waiting ends with the line that says so.
AutomaticRun::OutputChoice endOfWait (AutomaticRun::OutputChoice choice, const CommandLineOptions& options, bool waitIsOver)
{
    // A choice that found something, or never waited, comes back unchanged; only a still-waiting
    // one becomes final, with its message.
    if (choice.waiting && waitIsOver)
    {
        choice.waiting = false;
        choice.message = nothingAppeared (choice, options);
    }
    return choice;
}
}

AutomaticRun::OutputChoice AutomaticRun::chooseOutput (const std::vector<MidiDeviceLayer::OutputDevice>& outputs,
                                                       const CommandLineOptions& options, const juce::String& pedalName,
                                                       bool waitIsOver)
{
    OutputChoice choice;
    const bool waits = options.waitSeconds > 0;

    // By position when no name was given and either a position was or there is no wait; "--wait"
    // alone looks for the pedal's own name instead.
    if (! options.outputNameGiven && (options.outputIdGiven || ! waits))
    {
        // By position, as listed now.
        if (options.outputId >= 1 && options.outputId <= static_cast<int> (outputs.size()))
            choice.identity = outputs[static_cast<size_t> (options.outputId - 1)].identity;
        // Out of range leaves identity empty, which with a wait means looking again: "--outputid
        // 3" and "--wait 10" with two outputs listed.
        choice.waiting = waits && choice.identity.isEmpty();
        return endOfWait (choice, options, waitIsOver);
    }

    choice.wanted = options.outputNameGiven ? options.outputName : pedalName;

    juce::StringArray fitting;
    for (const auto& output : outputs)
        if (output.name.containsIgnoreCase (choice.wanted))
        {
            fitting.add (output.name);
            // Each fit overwrites identity, so it holds the last one; that only counts when
            // exactly one fits.
            choice.identity = output.identity;
        }

    if (fitting.size() == 1)
        return choice;

    // Cleared for none and for several, so no output is sent to unless it was the single fit.
    // "Pedal A" and "Pedal B" both contain "pedal": identity is cleared and the message lists
    // "Pedal A, Pedal B".
    choice.identity = {};
    if (fitting.isEmpty())
    {
        // No fit waits when there is a wait; several fits never set waiting.
        choice.waiting = waits;
        choice.message = Texts::noOutputNamedStart + choice.wanted + Texts::noOutputNamedEnd;
        return endOfWait (choice, options, waitIsOver);
    }
    else
    {
        // Two pedals: never a guess, whatever the wait.
        choice.message = Texts::severalOutputsStart + choice.wanted + Texts::severalOutputsMid + fitting.joinIntoString (", ");
    }
    return choice;
}

bool AutomaticRun::wantsSeveral (const CommandLineOptions& options)
{
    return options.autoUpdate && (options.outputIds.size() > 1 || options.allPedals || options.count > 0);
}

AutomaticRun::OutputsChoice AutomaticRun::chooseOutputs (const std::vector<MidiDeviceLayer::OutputDevice>& outputs,
                                                         const CommandLineOptions& options, const juce::String& pedalName,
                                                         bool waitIsOver, const juce::StringArray& taken)
{
    OutputsChoice choice;
    // Unlike chooseOutput, the end of the wait is folded in here: once it is over, no choice asks
    // to look again.
    const bool waits = options.waitSeconds > 0 && ! waitIsOver;
    const auto seconds = juce::String (options.waitSeconds) + (options.waitSeconds == 1 ? Texts::second : Texts::seconds);

    if (! options.allPedals && options.count == 0)
    {
        // By position, all of them or none: a bench never gets half of what it named.
        for (const int position : options.outputIds)
        {
            // The parser raises every position to at least 1, so only the upper end is checked.
            // With "--outputid 1,3" and two outputs listed, 3 is beyond the list and the whole
            // choice is reset, so output 1 is not sent either.
            if (position > static_cast<int> (outputs.size()))
            {
                choice = {};
                choice.waiting = waits;
                choice.message = Texts::outputNotOpenedStart + juce::String (position)
                               + (options.waitSeconds > 0 ? Texts::positionNotAppeared + seconds : juce::String (Texts::outputNotOpenedEnd));
                return choice;
            }
            // Positions count from 1, as the list shows them.
            choice.outputs.push_back (outputs[static_cast<size_t> (position - 1)]);
            choice.positions.push_back (position);
        }
        return choice;
    }

    const auto wanted = options.outputNameGiven ? options.outputName : pedalName;
    // Outputs taken in an earlier call are skipped, so looking again never takes a pedal twice;
    // positions keep their place in the full list.
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].name.containsIgnoreCase (wanted) && ! taken.contains (outputs[i].identity))
        {
            choice.outputs.push_back (outputs[i]);
            choice.positions.push_back (static_cast<int> (i) + 1);
        }

    if (options.count > 0)
    {
        // All at once, when enough are there.
        const int listed = static_cast<int> (choice.outputs.size());
        // At least count: with "--count 2" and three fitting, all three are taken.
        if (listed >= options.count)
            return choice;

        // Too few take none: with "--count 3" and two fitting, the message says only 2 of the 3.
        choice = {};
        choice.waiting = waits;
        choice.message = Texts::nothingWasSentOnly + juce::String (listed) + Texts::ofThe + juce::String (options.count)
                       + Texts::outputsNamedStart + wanted + "\""
                       + (options.waitSeconds > 0 ? Texts::appearedWithin + seconds : juce::String (Texts::wereListed));
        return choice;
    }

    // "--all": whatever is there now; with a wait, more may come.
    choice.keepLooking = waits;
    // A message only when nothing was ever found and the run will not look again; an empty list
    // after earlier pedals were taken is no failure.
    if (choice.outputs.empty() && taken.isEmpty() && ! waits)
        choice.message = options.waitSeconds > 0
                       ? Texts::noOutputAppearedStart + wanted + Texts::noOutputAppearedMid + seconds
                       : Texts::noOutputNamedStart + wanted + Texts::noOutputNamedEnd;
    return choice;
}
