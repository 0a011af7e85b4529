#include "midi/AlsaRawMidi.h"
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <utility>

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

class AlsaRawMidiOutputPort final : public MidiOutputPort
{
public:
    AlsaRawMidiOutputPort (const AlsaRawMidiFunctions& f, snd_rawmidi_t* h, size_t size)
        : functions (f), handle (h), bufferSize (size),
          firstWriteBytes (std::min (size, AlsaRawMidiFunctions::firstWriteBytes)), writeLimit (firstWriteBytes),
          lastProgressMs (f.milliseconds())
    {
        gathered.reserve (bufferSize);
    }

    ~AlsaRawMidiOutputPort() override
    {
        // The end of a message already begun may still be gathered or in the
        // buffer: it goes out while the device takes it, so that the drop below
        // cuts nothing. Messages gathered but not begun are dropped.
        if ((mayHoldBytes || ! gathered.empty()) && ! failed && ! gaveUp)
        {
            MidiOutputPort::stop();
            sendWhatWasBegunAndStop();
        }

        if (wakeFd >= 0)
            ::close (wakeFd);

        // Closing a port drains it in the kernel: with bytes left for a device
        // that takes nothing, the close would wait 10 s holding the device's
        // open lock, and choosing the device again would wait with it. What is
        // left is dropped first, so the close returns at once.
        if (! mayHoldBytes || dropWhatIsLeft())
        {
            functions.close (handle);
            return;
        }

        // The device has gone (the kernel refuses the drop of an unplugged
        // card's port) and its close may still wait out the drain. Nobody can
        // open that card again, so its lock holds up no one: the close runs on
        // a thread of its own that nobody waits for, and should the program end
        // first, the kernel ends the wait with the thread.
        try
        {
            std::thread ([close = functions.close, h = handle] { close (h); }).detach();
        }
        catch (const std::system_error&)
        {
            functions.close (handle);
        }
    }

    // The kernel's raw MIDI write (snd_rawmidi_kernel_write1) marks the buffer
    // region as filled before it copies our bytes in, and drops its lock during
    // the copy. A driver still sending earlier bytes (USB-MIDI refills its
    // transfers from completion handlers) can read that region before the copy
    // lands and put stale bytes on the wire, which inside SysEx become silently
    // missing bytes. So nothing may be in flight while a write copies: each
    // write is at most one buffer and goes into an empty buffer, after a drain
    // has let the driver's own transfers finish (an empty buffer alone is not
    // enough: a transfer still on its way makes the driver look at the buffer
    // again when it completes).
    //
    // To keep the device busy all the same, a send only gathers its message
    // while the last write is on its way; once a write's worth has gathered
    // (see writeLimit), it goes in one write as soon as the driver is idle.
    // The link then stands still once per write, not once per message.
    // Gathering starts only once the buffer has emptied, so the messages taken
    // are never more than one write ahead of what the driver has taken.
    bool sendMessage (const juce::uint8* data, int numBytes) override
    {
        if (failed || numBytes < 0 || (numBytes > 0 && data == nullptr))
            return failWith (Failure::gone);

        const auto total = static_cast<size_t> (numBytes);
        const auto start = gatheredFrom + gathered.size();
        size_t taken = 0;

        for (;;)
        {
            // Stopped before this message began to go out: none of it goes.
            if (stopWasRequested() && start >= gatheredFrom)
                return sendWhatWasBegunAndStop();

            if (taken == total)
                break;

            if (gathered.size() >= writeLimit)
            {
                if (! writeGathered())
                    return false;
                continue;
            }

            // Nothing gathers while written bytes wait in the buffer.
            if (gathered.empty() && mayHoldBytes)
            {
                if (! waitUntilEmpty())
                    return false;
                if (stopWasRequested() && start >= gatheredFrom)
                    continue;
            }

            if (taken == 0)
                notBegun.push_back ({ start, start + total });

            const auto piece = std::min (total - taken, writeLimit - gathered.size());
            gathered.insert (gathered.end(), data + taken, data + taken + piece);
            taken += piece;
        }

        // Stopped while this message was on its way: it has gone out whole
        // once its end has left the buffer.
        if (stopWasRequested())
            return sendWhatWasBegunAndStop();

        return succeed();
    }

    bool drain() override
    {
        if (failed)
            return failWith (Failure::gone);

        if (stopWasRequested())
            return sendWhatWasBegunAndStop();

        while (! gathered.empty())
            if (! writeGathered())
                return false;

        if (! waitUntilEmpty())
            return false;

        if (stopWasRequested())
            return failWith (Failure::stopped);

        if (! quiesce())
            return false;

        mayHoldBytes = false;
        return succeed();
    }

    void stop() override
    {
        MidiOutputPort::stop();

        if (wakeFd >= 0)
        {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write (wakeFd, &one, sizeof (one));
        }
    }

    bool isAlive() override
    {
        return ! failed && ! gaveUp && ! stopWasRequested() && ! functions.reportsError (handle);
    }

private:
    struct Span
    {
        std::uint64_t start, end; // positions in the stream of bytes taken by sends
    };

    // Writes what is gathered, at most writeLimit, into an idle, empty buffer;
    // after a stop only the rest of messages already begun. False when it
    // could not.
    bool writeGathered()
    {
        for (;;)
        {
            if (stopWasRequested())
                dropWhatWasNotBegun();

            if (gathered.empty())
                return true;

            if (! waitUntilEmpty() || ! quiesce())
                return false;

            // The wait may have seen a stop.
            if (stopWasRequested())
            {
                dropWhatWasNotBegun();
                if (gathered.empty())
                    return true;
            }

            const auto piece = std::min (gathered.size(), writeLimit);
            const auto result = functions.write (handle, gathered.data(), piece);

            if (result > 0 && static_cast<size_t> (result) <= piece)
            {
                const auto written = static_cast<size_t> (result);
                timedWrite = { written, functions.milliseconds() };
                gathered.erase (gathered.begin(), gathered.begin() + static_cast<std::ptrdiff_t> (written));
                gatheredFrom += written;

                while (! notBegun.empty() && notBegun.front().start < gatheredFrom)
                {
                    begunUntil = std::max (begunUntil, notBegun.front().end);
                    notBegun.pop_front();
                }

                mayHoldBytes = true;
                madeProgress();
                return true;
            }
            else if (result == 0 || result == -EAGAIN || result == -EINTR)
            {
                if (! waitABit())
                    return false;
            }
            else
                return fail();
        }
    }

    // After a stop: the messages whose first bytes have gone are finished,
    // the rest is dropped.
    void dropWhatWasNotBegun()
    {
        const auto keep = begunUntil > gatheredFrom ? static_cast<size_t> (begunUntil - gatheredFrom) : size_t { 0 };
        if (keep < gathered.size())
            gathered.resize (keep);
        notBegun.clear();
    }

    // Lets the messages already begun go out whole, then fails as stopped.
    bool sendWhatWasBegunAndStop()
    {
        dropWhatWasNotBegun();

        while (! gathered.empty())
            if (! writeGathered())
                return false;

        return waitUntilEmpty() && failWith (Failure::stopped);
    }

    // Returns once the driver has taken every byte from the output buffer.
    bool waitUntilEmpty()
    {
        for (ssize_t lastPending = -1;;)
        {
            const auto pending = functions.pendingBytes (handle);
            if (pending < 0)
                return fail();
            if (pending == 0)
            {
                fitWritesToTheDevice();
                return true;
            }

            if (lastPending >= 0 && pending < lastPending)
                madeProgress();
            lastPending = pending;

            if (! waitABit())
                return false;
        }
    }

    // Sizes the next writes after the time the last one took to leave the
    // buffer (found empty only later when the port came late: a longer time,
    // so never too long a write). A short write tells little about the rate,
    // as the link's idle moment is most of its time, and changes nothing.
    void fitWritesToTheDevice()
    {
        const auto timed = std::exchange (timedWrite, {});
        if (timed.bytes < firstWriteBytes)
            return;

        const auto tookMs = functions.milliseconds() - timed.atMs;
        const auto fits = tookMs > 0 ? static_cast<double> (timed.bytes) * AlsaRawMidiFunctions::writeSpanMs / tookMs
                                     : static_cast<double> (bufferSize);
        writeLimit = static_cast<size_t> (juce::jlimit (static_cast<double> (firstWriteBytes),
                                                        static_cast<double> (bufferSize), fits));
    }

    // One wait on the port, cut short by stop(); false once gone or stalled.
    // After a stop the wait goes on for what is on its way, but no longer on
    // the stop's wake-up (it stays readable: the wait would spin), and it gives
    // up sooner on a device that takes nothing.
    bool waitABit()
    {
        const auto stopped = stopWasRequested();
        if (stopped && ! stopNoticed)
        {
            // The short limit counts from the stop at the earliest.
            stopNoticed = true;
            madeProgress();
        }

        const auto limitMs = stopped ? stopNoProgressMs : stallTimeoutMs;
        const auto waited = functions.milliseconds() - lastProgressMs;
        if (waited >= limitMs)
        {
            gaveUp = true;
            return failWith (stopped ? Failure::stopped : Failure::stalled);
        }

        const auto timeoutMs = static_cast<int> (std::min<double> (pollSliceMs, limitMs - waited)) + 1;
        const auto result = functions.waitForOutput (handle, stopped ? -1 : wakeFd, timeoutMs);
        if (result < 0 && result != -EINTR)
            return fail();

        return true;
    }

    // On an empty buffer the kernel's drain waits only for the driver's last
    // transfers, and leaves the driver idle until the next write has landed.
    bool quiesce()
    {
        for (;;)
        {
            const auto result = functions.drain (handle);
            if (result == -EINTR)
                continue;
            return result >= 0 || fail();
        }
    }

    bool dropWhatIsLeft()
    {
        for (;;)
        {
            const auto result = functions.drop (handle);
            if (result != -EINTR)
                return result >= 0;
        }
    }

    void madeProgress() { lastProgressMs = functions.milliseconds(); }

    // Part of a message may already be out; what follows it would no longer
    // reach the device as sent, so the port stays failed, and what was
    // gathered is dropped.
    bool fail()
    {
        failed = true;
        gathered.clear();
        notBegun.clear();
        return failWith (Failure::gone);
    }

    static constexpr int pollSliceMs = 250;

    const AlsaRawMidiFunctions functions;
    snd_rawmidi_t* const handle;
    struct TimedWrite
    {
        size_t bytes = 0;
        double atMs = 0;
    };

    const size_t bufferSize;
    const size_t firstWriteBytes;         // and the least a write may hold
    size_t writeLimit;                    // what one write may hold: see fitWritesToTheDevice
    TimedWrite timedWrite;                // the last write, until the buffer was found empty
    const int wakeFd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    double lastProgressMs;
    std::vector<juce::uint8> gathered;    // taken by sends, not written yet
    std::uint64_t gatheredFrom = 0;       // the stream position of gathered's first byte: all before it is written
    std::deque<Span> notBegun;            // the messages in gathered none of whose bytes are written
    std::uint64_t begunUntil = 0;         // the end of the last message whose first byte is written
    bool mayHoldBytes = false;            // written to since the last drain
    bool stopNoticed = false;
    std::atomic<bool> failed { false };   // read by isAlive() from any thread
    std::atomic<bool> gaveUp { false };   // the device took nothing for too long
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

ssize_t systemWakeOnlyWhenEmpty (snd_rawmidi_t* handle)
{
    snd_rawmidi_params_t* params = nullptr;
    if (const auto result = snd_rawmidi_params_malloc (&params); result < 0)
        return result;

    auto result = snd_rawmidi_params_current (handle, params);
    auto size = snd_rawmidi_params_get_buffer_size (params);

    // A larger buffer allows fewer writes, each with its idle moment (see the
    // port). The kernel allocates it now; one that refuses keeps the old size.
    if (result >= 0 && size < AlsaRawMidiFunctions::largestWriteBytes)
    {
        snd_rawmidi_params_set_buffer_size (handle, params, AlsaRawMidiFunctions::largestWriteBytes);
        snd_rawmidi_params (handle, params);
        result = snd_rawmidi_params_current (handle, params);
        size = snd_rawmidi_params_get_buffer_size (params);
    }

    // The largest wake-up threshold the library allows: room for all but one byte.
    if (result >= 0)
        result = snd_rawmidi_params_set_avail_min (handle, params, size - 1);
    if (result >= 0)
        result = snd_rawmidi_params (handle, params);

    snd_rawmidi_params_free (params);
    return result < 0 ? result : static_cast<ssize_t> (size);
}

ssize_t systemPendingBytes (snd_rawmidi_t* handle)
{
    snd_rawmidi_params_t* params = nullptr;
    snd_rawmidi_status_t* status = nullptr;
    ssize_t result = snd_rawmidi_params_malloc (&params);
    if (result >= 0)
        result = snd_rawmidi_status_malloc (&status);
    if (result >= 0)
        result = snd_rawmidi_params_current (handle, params);
    if (result >= 0)
        result = snd_rawmidi_status (handle, status);
    if (result >= 0)
        result = static_cast<ssize_t> (snd_rawmidi_params_get_buffer_size (params))
                 - static_cast<ssize_t> (snd_rawmidi_status_get_avail (status));

    snd_rawmidi_status_free (status);
    snd_rawmidi_params_free (params);
    return result;
}

int systemWaitForOutput (snd_rawmidi_t* handle, int wakeFd, int timeoutMs)
{
    const auto count = snd_rawmidi_poll_descriptors_count (handle);
    if (count <= 0)
        return count < 0 ? count : -EINVAL;

    std::vector<pollfd> descriptors (static_cast<size_t> (count) + 1);
    const auto filled = snd_rawmidi_poll_descriptors (handle, descriptors.data(), static_cast<unsigned int> (count));
    if (filled < 0)
        return filled;

    // The port reports room from one byte short of empty on: waiting for that
    // last byte, a short pause on the wake-up alone keeps the wait from spinning.
    const auto pending = systemPendingBytes (handle);
    if (pending < 0)
        return static_cast<int> (pending);
    const auto lastByte = pending <= 1;

    auto& wake = descriptors[static_cast<size_t> (filled)];
    wake = { wakeFd, POLLIN, 0 };
    auto* first = lastByte ? &wake : descriptors.data();
    const auto watched = lastByte ? 1 : filled + 1;
    if (::poll (first, static_cast<nfds_t> (watched), lastByte ? 1 : timeoutMs) < 0)
        return -errno;

    for (int i = 0; i < filled && ! lastByte; ++i)
        if ((descriptors[static_cast<size_t> (i)].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return -ENODEV;

    return 0;
}

bool systemReportsError (snd_rawmidi_t* handle)
{
    const auto count = snd_rawmidi_poll_descriptors_count (handle);
    if (count <= 0)
        return count < 0;

    std::vector<pollfd> descriptors (static_cast<size_t> (count));
    const auto filled = snd_rawmidi_poll_descriptors (handle, descriptors.data(), static_cast<unsigned int> (count));
    if (filled < 0)
        return true;
    if (::poll (descriptors.data(), static_cast<nfds_t> (filled), 0) < 0)
        return false; // interrupted: nothing known, and the next send finds out

    return std::any_of (descriptors.begin(), descriptors.begin() + filled,
                        [] (const pollfd& d) { return (d.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0; });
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
    f.wakeOnlyWhenEmpty = systemWakeOnlyWhenEmpty;
    f.write = snd_rawmidi_write;
    f.pendingBytes = systemPendingBytes;
    f.waitForOutput = systemWaitForOutput;
    f.reportsError = systemReportsError;
    f.drain = snd_rawmidi_drain;
    f.drop = snd_rawmidi_drop;
    f.close = snd_rawmidi_close;
    f.milliseconds = [] { return juce::Time::getMillisecondCounterHiRes(); };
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

juce::String hardwareOf (const AlsaRawMidiOutput& output)
{
    return "alsa:" + juce::String (output.card) + ":" + output.cardId + ":" + output.cardName;
}

std::unique_ptr<MidiOutputPort> openAlsaRawMidiOutput (const AlsaRawMidiFunctions& functions, const AlsaRawMidiOutput& output)
{
    const auto name = "hw:" + juce::String (output.card) + "," + juce::String (output.device) + "," + juce::String (output.subdevice);

    // Opened without waiting: a blocking open of a port that another program
    // holds would wait until that program lets go, where we want to fail at
    // once. Writes stay non-blocking too: the port waits with poll, which
    // stop() can wake. No append mode: the port is ours alone.
    snd_rawmidi_t* handle = nullptr;
    if (functions.open (&handle, name.toRawUTF8(), SND_RAWMIDI_NONBLOCK) < 0 || handle == nullptr)
        return {};

    const auto bufferSize = functions.wakeOnlyWhenEmpty (handle);
    if (bufferSize <= 0)
    {
        functions.close (handle);
        return {};
    }

    return std::make_unique<AlsaRawMidiOutputPort> (functions, handle, static_cast<size_t> (bufferSize));
}
