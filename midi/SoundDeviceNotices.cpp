/*
 * Builds a Subscribe for OutputChangeWatch from inotify on one folder: subscribing creates a
 * FolderWatch held by the returned unsubscribe function, and that function releases it.
 * FolderWatch watches both the folder and its parent, so the folder's own creation or removal
 * counts as well as changes among its entries. Its thread polls the inotify descriptor together
 * with an eventfd, which the destructor writes to end the thread. Each batch of events that
 * touches the folder yields one notice, and the debouncing is left to the watch. When inotify, the
 * eventfd or the thread cannot be had, the subscription returns nothing.
 */
#include "midi/SoundDeviceNotices.h"
#include <juce_core/juce_core.h>
#include <array>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
// One inotify instance on the folder and on its parent (for the folder's own
// coming and going), read on a thread of its own until stopped.
class FolderWatch final
{
public:
    FolderWatch (juce::File watchedFolder, std::function<void()> onNotice)
        : folder (std::move (watchedFolder)), notice (std::move (onNotice))
    {
        // Without both descriptors no thread starts, so isWatching is false and the subscription
        // returns nothing.
        if (inotify < 0 || wake < 0)
            return;

        // The parent's watch reports directories created, removed or moved there; run keeps only
        // events named after the folder.
        parentWatch = inotify_add_watch (inotify, folder.getParentDirectory().getFullPathName().toRawUTF8(),
                                         IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ONLYDIR);
        // The folder may not exist yet; run adds its watch again once it appears.
        watchFolder();

        try
        {
            thread = std::thread ([this] { run(); });
        }
        catch (const std::system_error&) {}
    }

    ~FolderWatch()
    {
        // Any non-zero count makes the eventfd readable, which ends run; the thread is joined
        // before either descriptor is closed.
        const std::uint64_t one = 1;
        if (wake >= 0)
            [[maybe_unused]] const auto written = ::write (wake, &one, sizeof (one));
        if (thread.joinable())
            thread.join();
        if (inotify >= 0)
            ::close (inotify);
        if (wake >= 0)
            ::close (wake);
    }

    bool isWatching() const { return thread.joinable(); }

private:
    void watchFolder()
    {
        inotify_add_watch (inotify, folder.getFullPathName().toRawUTF8(),
                           IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM | IN_ATTRIB | IN_ONLYDIR);
    }

    void run()
    {
        std::array<pollfd, 2> fds { { { inotify, POLLIN, 0 }, { wake, POLLIN, 0 } } };
        alignas (inotify_event) char buffer[4096];

        for (;;)
        {
            // EINTR goes round again; any other poll error ends the thread.
            if (::poll (fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            // The wake is checked first, so a stop wins over pending events.
            if ((fds[1].revents & POLLIN) != 0)
                return;
            if ((fds[0].revents & POLLIN) == 0)
                continue;

            bool soundFolderChanged = false;
            // The descriptor is non-blocking, so reads repeat until none is left, taking every
            // queued event in one batch.
            for (auto n = ::read (inotify, buffer, sizeof (buffer)); n > 0; n = ::read (inotify, buffer, sizeof (buffer)))
                for (auto* p = buffer; p < buffer + n;)
                {
                    const auto* event = reinterpret_cast<const inotify_event*> (p);
                    // Of the parent's changes only the folder's own count.
                    if (event->wd != parentWatch || (event->len > 0 && folder.getFileName() == event->name))
                        soundFolderChanged = true;
                    // Each record is an inotify_event followed by len bytes of name.
                    p += sizeof (inotify_event) + event->len;
                }

            if (soundFolderChanged)
            {
                watchFolder();   // again: it may have just been made
                notice();
            }
        }
    }

    const juce::File folder;
    const std::function<void()> notice;
    const int inotify = ::inotify_init1 (IN_CLOEXEC | IN_NONBLOCK);
    const int wake = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    int parentWatch = -1;
    std::thread thread;
};
}

OutputChangeWatch::Subscribe soundDeviceFolderNotices (const juce::String& folder)
{
    return [folder] (std::function<void()> notice) -> std::function<void()>
    {
        auto watch = std::make_shared<FolderWatch> (juce::File (folder), std::move (notice));
        if (! watch->isWatching())
            return {};
        // mutable lets the call reset the captured pointer; that releases this hold on the
        // FolderWatch, whose destructor stops and joins its thread.
        return [watch]() mutable { watch = nullptr; };
    };
}
