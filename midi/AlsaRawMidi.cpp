#include "midi/AlsaRawMidi.h"
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <tuple>

namespace
{
juce::String nameOfPort (const juce::String& card, const AlsaRawMidiFunctions::Subdevice& port,
                         int indexOnCard, int portsOnCard)
{
    if (portsOnCard == 1)
        return card;

    if (port.name.isEmpty())
        return card + " " + juce::String (indexOnCard + 1);

    // Drivers often name a port after its card already ("UM-2 MIDI 1").
    if (port.name.startsWith (card))
        return port.name;

    return card + " " + port.name;
}

class AlsaRawMidiOutputPort : public MidiOutputPort
{
public:
    AlsaRawMidiOutputPort (const AlsaRawMidiFunctions& f, snd_rawmidi_t* h) : functions (f), handle (h) {}

    ~AlsaRawMidiOutputPort() override { functions.close (handle); }

    bool sendMessage (const juce::uint8* data, int numBytes) override
    {
        if (failed || numBytes < 0 || (numBytes > 0 && data == nullptr))
            return failWith (Failure::gone);

        const auto total = static_cast<size_t> (numBytes);
        size_t written = 0;

        while (written < total)
        {
            const auto result = functions.write (handle, data + written, total - written);

            if (result > 0 && static_cast<size_t> (result) <= total - written)
                written += static_cast<size_t> (result);
            else if (result == -EINTR)
                continue;
            else if (result == 0 || result == -EAGAIN)
            {
                if (stopWasRequested())
                    return failWith (Failure::stopped);
                functions.waitForRoom (handle, 100);
            }
            else
                return fail();
        }

        return succeed();
    }

    bool drain() override
    {
        if (failed)
            return failWith (Failure::gone);

        for (;;)
        {
            const auto result = functions.drain (handle);

            if (result == -EINTR)
                continue;

            return result >= 0 ? succeed() : fail();
        }
    }

private:
    // Part of a message may already be out; what follows it would no longer
    // reach the device as sent, so the port stays failed.
    bool fail()
    {
        failed = true;
        return failWith (Failure::gone);
    }

    const AlsaRawMidiFunctions functions;
    snd_rawmidi_t* const handle;
    bool failed = false;
};

int systemNextCard (int card)
{
    if (snd_card_next (&card) < 0)
        return -1;
    return card;
}

juce::String systemCardName (int card)
{
    char* name = nullptr;
    if (snd_card_get_name (card, &name) < 0 || name == nullptr)
        return {};

    const auto result = juce::String::fromUTF8 (name).trim();
    std::free (name);
    return result;
}

juce::String systemCardId (int card)
{
    juce::String result;
    snd_ctl_t* control = nullptr;
    if (snd_ctl_open (&control, ("hw:" + juce::String (card)).toRawUTF8(), 0) < 0)
        return result;

    snd_ctl_card_info_t* info = nullptr;
    if (snd_ctl_card_info_malloc (&info) == 0)
    {
        if (snd_ctl_card_info (control, info) == 0)
            result = juce::String::fromUTF8 (snd_ctl_card_info_get_id (info)).trim();
        snd_ctl_card_info_free (info);
    }

    snd_ctl_close (control);
    return result;
}

std::vector<AlsaRawMidiFunctions::Subdevice> systemOutputSubdevices (int card)
{
    std::vector<AlsaRawMidiFunctions::Subdevice> result;

    snd_ctl_t* control = nullptr;
    if (snd_ctl_open (&control, ("hw:" + juce::String (card)).toRawUTF8(), 0) < 0)
        return result;

    snd_rawmidi_info_t* info = nullptr;
    if (snd_rawmidi_info_malloc (&info) == 0)
    {
        int device = -1;
        while (snd_ctl_rawmidi_next_device (control, &device) == 0 && device >= 0)
        {
            snd_rawmidi_info_set_device (info, static_cast<unsigned int> (device));
            snd_rawmidi_info_set_stream (info, SND_RAWMIDI_STREAM_OUTPUT);
            snd_rawmidi_info_set_subdevice (info, 0);

            if (snd_ctl_rawmidi_info (control, info) < 0)
                continue; // an input-only device

            const auto count = snd_rawmidi_info_get_subdevices_count (info);
            for (unsigned int sub = 0; sub < count; ++sub)
            {
                snd_rawmidi_info_set_subdevice (info, sub);
                if (snd_ctl_rawmidi_info (control, info) < 0)
                    continue;

                auto name = juce::String::fromUTF8 (snd_rawmidi_info_get_subdevice_name (info)).trim();
                if (name.isEmpty())
                    name = juce::String::fromUTF8 (snd_rawmidi_info_get_name (info)).trim();

                result.push_back ({ device, static_cast<int> (sub), name });
            }
        }
        snd_rawmidi_info_free (info);
    }

    snd_ctl_close (control);
    return result;
}

int systemWaitForRoom (snd_rawmidi_t* handle, int timeoutMs)
{
    const auto count = snd_rawmidi_poll_descriptors_count (handle);
    if (count <= 0)
        return count < 0 ? count : -EINVAL;

    std::vector<pollfd> descriptors (static_cast<size_t> (count));
    const auto filled = snd_rawmidi_poll_descriptors (handle, descriptors.data(), static_cast<unsigned int> (count));
    if (filled < 0)
        return filled;

    return ::poll (descriptors.data(), static_cast<nfds_t> (filled), timeoutMs) < 0 ? -errno : 0;
}
}

AlsaRawMidiFunctions AlsaRawMidiFunctions::system()
{
    AlsaRawMidiFunctions f;
    f.nextCard = systemNextCard;
    f.cardName = systemCardName;
    f.cardId = systemCardId;
    f.outputSubdevices = systemOutputSubdevices;
    f.open = [] (snd_rawmidi_t** output, const char* name, int mode) { return snd_rawmidi_open (nullptr, output, name, mode); };
    f.setNonblock = snd_rawmidi_nonblock;
    f.write = snd_rawmidi_write;
    f.waitForRoom = systemWaitForRoom;
    f.drain = snd_rawmidi_drain;
    f.close = snd_rawmidi_close;
    return f;
}

std::vector<AlsaRawMidiOutput> listAlsaRawMidiOutputs (const AlsaRawMidiFunctions& functions)
{
    std::vector<AlsaRawMidiOutput> outputs;

    for (int card = functions.nextCard (-1); card >= 0; card = functions.nextCard (card))
    {
        auto subdevices = functions.outputSubdevices (card);
        std::sort (subdevices.begin(), subdevices.end(), [] (const auto& a, const auto& b)
        {
            return std::tie (a.device, a.subdevice) < std::tie (b.device, b.subdevice);
        });

        const auto cardName = functions.cardName (card);
        const auto cardId = functions.cardId ? functions.cardId (card) : juce::String();
        const auto shownName = cardName.isNotEmpty() ? cardName : "hw:" + juce::String (card);

        const auto count = static_cast<int> (subdevices.size());
        for (int i = 0; i < count; ++i)
        {
            const auto& s = subdevices[static_cast<size_t> (i)];
            outputs.push_back ({ card, s.device, s.subdevice, nameOfPort (shownName, s, i, count), cardId, cardName });
        }
    }

    return outputs;
}

juce::String identityOf (const AlsaRawMidiOutput& output)
{
    return "alsa:" + juce::String (output.card) + "," + juce::String (output.device) + "," + juce::String (output.subdevice)
         + ":" + output.cardId + ":" + output.cardName;
}

std::unique_ptr<MidiOutputPort> openAlsaRawMidiOutput (const AlsaRawMidiFunctions& functions, const AlsaRawMidiOutput& output)
{
    const auto name = "hw:" + juce::String (output.card) + "," + juce::String (output.device) + "," + juce::String (output.subdevice);

    // Opened without waiting, then switched to blocking writes: a blocking open
    // of a port that another program holds would wait until that program lets
    // go, where we want to fail at once. No append mode: the port is ours alone.
    snd_rawmidi_t* handle = nullptr;
    if (functions.open (&handle, name.toRawUTF8(), SND_RAWMIDI_NONBLOCK) < 0 || handle == nullptr)
        return {};

    if (functions.setNonblock (handle, 0) < 0)
    {
        functions.close (handle);
        return {};
    }

    return std::make_unique<AlsaRawMidiOutputPort> (functions, handle);
}
