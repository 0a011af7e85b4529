// Which ALSA port an entry of the device list opens once the cards have changed.
#include "midi/AlsaSystemMidiDevices.h"
#include <gtest/gtest.h>
#include <map>

namespace
{
// Cards by number, each with one output port; opens are recorded, never done.
struct Cards
{
    struct Card { juce::String id, name; };
    std::map<int, Card> cards;
    std::vector<std::string> opened;

    AlsaRawMidiFunctions functions()
    {
        AlsaRawMidiFunctions f;
        f.nextCard = [this] (int after)
        {
            const auto next = cards.upper_bound (after);
            return next == cards.end() ? -1 : next->first;
        };
        f.cardName = [this] (int number) { return cards.at (number).name; };
        f.cardId = [this] (int number) { return cards.at (number).id; };
        f.outputSubdevices = [] (int) { return std::vector<AlsaRawMidiFunctions::Subdevice> { { 0, 0, {} } }; };
        f.open = [this] (snd_rawmidi_t** output, const char* name, int)
        {
            opened.push_back (name);
            *output = reinterpret_cast<snd_rawmidi_t*> (this);
            return 0;
        };
        f.wakeOnlyWhenEmpty = [] (snd_rawmidi_t*) { return ssize_t { 4096 }; };
        f.milliseconds = [] { return 0.0; };
        f.close = [] (snd_rawmidi_t*) { return 0; };
        return f;
    }
};
}

TEST (AlsaRawMidiIdentity, AnEntryOpensItsOwnPortWhereverItIsNowOrNothing)
{
    Cards system;
    system.cards = { { 0, { "PCH", "HDA Intel PCH" } }, { 1, { "Flanger", "Tindral Flanger" } }, { 2, { "UM2", "UM-2" } } };
    auto devices = createSystemMidiDevices (system.functions());
    const auto listed = devices->listOutputs();
    ASSERT_EQ (listed.size(), 3u);
    EXPECT_EQ (listed[1].name, "Tindral Flanger");

    // { what the system has when the entry for the pedal (card 1) is chosen, the port opened or "" }
    struct Case { const char* what; std::map<int, Cards::Card> cards; std::string opened; };
    const Case cases[] = {
        { "unchanged", system.cards, "hw:1,0,0" },
        { "the pedal unplugged", { { 0, { "PCH", "HDA Intel PCH" } }, { 2, { "UM2", "UM-2" } } }, "" },
        { "another card took its number", { { 0, { "PCH", "HDA Intel PCH" } }, { 1, { "UM2", "UM-2" } } }, "" },
        { "the pedal back under another number", { { 0, { "PCH", "HDA Intel PCH" } }, { 2, { "UM2", "UM-2" } }, { 3, { "Flanger", "Tindral Flanger" } } }, "" },
        { "a card of the same name but another id", { { 1, { "Flanger_1", "Tindral Flanger" } } }, "" },
    };

    for (const auto& c : cases)
    {
        system.cards = c.cards;
        system.opened.clear();
        const auto port = devices->openOutput (listed[1].identity);
        EXPECT_EQ (port != nullptr, ! c.opened.empty()) << c.what;
        EXPECT_EQ (system.opened, c.opened.empty() ? std::vector<std::string>() : std::vector<std::string> { c.opened }) << c.what;
    }

    // Back under another number, it is a new entry once the list is read again.
    system.cards = { { 0, { "PCH", "HDA Intel PCH" } }, { 3, { "Flanger", "Tindral Flanger" } } };
    const auto again = devices->listOutputs();
    ASSERT_EQ (again.size(), 2u);
    EXPECT_NE (again[1].identity, listed[1].identity);
    system.opened.clear();
    EXPECT_NE (devices->openOutput (again[1].identity), nullptr);
    EXPECT_EQ (system.opened, std::vector<std::string> { "hw:3,0,0" });
}
