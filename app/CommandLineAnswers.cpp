/*
 * Builds the plain-text answers to the query options and writes one to a stream. usageText renders
 * the option table, versionText pairs the program's version with the built-in image's title, and
 * deviceListText numbers the outputs read from the MIDI layer. answerQuery picks the answer by the
 * query, flushes the stream and returns 0.
 */
#include "app/CommandLineAnswers.h"
#include "app/Texts.h"
#include "midi/MidiDeviceLayer.h"
#include <juce_events/juce_events.h>

juce::String versionText (const FirmwareImage& builtInImage)
{
    return juce::String (Texts::versionProgram) + Texts::applicationVersion + "\n"
         + Texts::versionBuiltIn + composeImageTitle (builtInImage) + "\n";
}

juce::String usageText()
{
    // The head is padded to this width so descriptions line up: "  --wait SECONDS" is 16
    // characters and gets one blank. A head of 17 or more is not cut, so its description would
    // follow with no blank.
    constexpr int descriptionColumn = 17;
    juce::String text (Texts::usageStart);

    for (const auto* option : CommandLineTable::everyOption)
    {
        const auto head = "  " + juce::String (option->word)
                        + (juce::String (option->argument).isEmpty() ? juce::String() : " " + juce::String (option->argument));
        auto lines = juce::StringArray::fromLines (option->description);
        text << head.paddedRight (' ', descriptionColumn) << lines[0] << "\n";
        for (int i = 1; i < lines.size(); ++i)
            text << juce::String::repeatedString (" ", descriptionColumn) << lines[i] << "\n";
    }

    return text + Texts::usageEnd;
}

juce::String deviceListText (const juce::StringArray& outputNames)
{
    juce::String text;
    // Numbered from 1 so each printed number is the one "--outputid" takes: the third name gets 3.
    for (int i = 0; i < outputNames.size(); ++i)
        text << (i + 1) << "\t" << outputNames[i] << "\n";
    return text;
}

static juce::String outputNamesForThisRun()
{
    // Some systems list MIDI devices through the framework's message thread.
    const juce::ScopedJuceInitialiser_GUI framework;
    return deviceListText (createMidiDevicesForThisRun()->getOutputNames());
}

int answerQuery (CommandLineOptions::Query query, std::ostream& out)
{
    switch (query)
    {
        case CommandLineOptions::Query::help:     out << usageText(); break;
        case CommandLineOptions::Query::version:  out << versionText (*createShownBuiltInImage()); break;
        case CommandLineOptions::Query::list:     out << outputNamesForThisRun(); break;
        case CommandLineOptions::Query::none:     break;
    }

    out.flush();
    return 0;
}
