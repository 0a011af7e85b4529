// Faults met end to end, as tables: devices that go away, closing at any
// moment of a transfer, many updates in a row, and files of every odd kind.
// Throughout: the device receives whole messages of the chosen image or
// nothing, and the exit status of --autoupdate says 0 only when it got all.
#include "e2e/MainWindowControls.h"
#include "e2e/TestFiles.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <cstdio>
#include <functional>
#include <iterator>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace
{


std::string device (const std::string& capture, const std::string& options = {})
{
    return "Pedal,capture=" + capture + options;
}
}

TEST (FaultMatrix, DeviceThatUnplugsAfterNMessagesGetsExactlyThoseAndOnlyAllOfThemCountsAsDone)
{
    // 394 is every message: the device went only after it had taken them all,
    // so the update is complete and --autoupdate ends with status 0.
    for (const size_t n : { 1, 2, 200, 393, 394 })
    {
        SCOPED_TRACE ("unplug-after=" + std::to_string (n));
        Workspace w ("unplug " + std::to_string (n));
        RunningProgram program ({ "--autoupdate" },
                                { { "FLASHMERE_VIRTUAL_MIDI", device (w.path ("pedal.syx"), ",unplug-after=" + std::to_string (n)) } });

        ASSERT_TRUE (waitForSize (w.path ("pedal.syx"), prefixSize (n)));

        if (n >= messageCount)
        {
            EXPECT_EQ (program.waitForExit (promptly (10s)), std::optional<int> (0));
        }
        else
        {
            const auto window = waitForMainWindow (program, builtInTitle);
            ASSERT_FALSE (window.empty());
            EXPECT_FALSE (program.waitForExit (700ms).has_value()) << "quit after a failed update";
            EXPECT_EQ (closeAndWait (program, window), std::optional<int> (1));
        }

        const auto capture = readFile (w.path ("pedal.syx"));
        EXPECT_EQ (capture.size(), prefixSize (n));
        EXPECT_TRUE (isWholeMessagePrefix (capture));
    }
}

TEST (FaultMatrix, ClosingAtAnyPointOfASlowTransferLeavesAWholeMessagePrefixAndAnHonestStatus)
{
    // 40000 bytes per second: the image takes about 6 s. The close is asked
    // for once the capture has passed each twentieth of the image, the last
    // ones racing the end of the transfer.
    constexpr size_t rate = 40000;
    int interruptsRequired = 0;
    for (int point = 0; point < 20; ++point)
    {
        SCOPED_TRACE ("point " + std::to_string (point));
        Workspace w ("close " + std::to_string (point));
        const auto pedal = w.path ("pedal.syx");
        RunningProgram program ({ "--autoupdate" },
                                { { "FLASHMERE_VIRTUAL_MIDI", device (pedal, ",rate=" + std::to_string (rate)) } });

        const auto window = waitForMainWindow (program, builtInTitle);
        if (window.empty() && readFile (pedal) == builtInImage())
        {
            // A machine so loaded that the whole image went out before the
            // window was ready: nothing to close; the update ended as it should.
            EXPECT_EQ (program.waitForExit (promptly (10s)), std::optional<int> (0));
            continue;
        }
        // (A Flashmere started elsewhere on this machine makes this one end at once with 0.)
        ASSERT_FALSE (window.empty()) << "no window; exit status " << program.waitForExit (0ms).value_or (-1);
        ASSERT_TRUE (waitForSize (pedal, builtInImage().size() * static_cast<size_t> (point) / 20));

        size_t sentAtSize = 0;   // what the pedal had when the close went out
        const auto closed = clickCloseButton (program, window, [&] { sentAtSize = fileSize (pedal); });
        ASSERT_TRUE (closed) << "did not end";
        EXPECT_LT (std::chrono::steady_clock::now() - closed.at, promptly (3s)) << "close was not prompt";
        const auto status = *program.waitForExit (0ms);

        // Status 0 if and only if the device has the whole image.
        const auto capture = readFile (pedal);
        EXPECT_TRUE (isWholeMessagePrefix (capture)) << capture.size() << " bytes";
        EXPECT_EQ (status, capture == builtInImage() ? 0 : 1) << capture.size() << " bytes";

        // A close that came with more than a second of the transfer left (or
        // half the image, in the slower checked builds) must interrupt it.
        const auto left = builtInImage().size() - std::min (sentAtSize, builtInImage().size());
        if (left > std::min (rate * static_cast<size_t> (promptly (1s).count()) / 1000, builtInImage().size() / 2))
        {
            ++interruptsRequired;
            EXPECT_EQ (status, 1) << "closed with " << left << " bytes left";
            EXPECT_LT (capture.size(), builtInImage().size()) << "closed with " << left << " bytes left";
        }
    }
    EXPECT_GT (interruptsRequired, 0) << "no close came early enough to have to interrupt the transfer";
}

TEST (FaultMatrix, FiftyUpdatesInARowFromTheWindowEachSendTheWholeImage)
{
    Workspace w ("fifty");
    RunningProgram program ({}, { { "FLASHMERE_VIRTUAL_MIDI", device (w.path ("pedal.syx")) } });
    const auto window = waitForMainWindow (program, builtInTitle);
    ASSERT_FALSE (window.empty());

    // The selector has the keyboard focus when the window opens: Down chooses
    // the pedal, the item after "(Disconnected)".
    ASSERT_TRUE (MainWindowControls::chooseFirstDevice (window)) << "the pedal was not opened";

    constexpr int updates = 50;
    for (int u = 1; u <= updates; ++u)
    {
        ASSERT_TRUE (waitUntil ([&] { return MainWindowControls::updateButtonIsReady (window); }, promptly (10s)))
            << "the update button was not enabled again before update " << u;
        const auto before = fileSize (w.path ("pedal.syx"));
        ASSERT_TRUE (MainWindowControls::startUpdate (window, [&] { return fileSize (w.path ("pedal.syx")) > before; }))
            << "update " << u << " did not start";
        ASSERT_TRUE (waitForSize (w.path ("pedal.syx"), builtInImage().size() * static_cast<size_t> (u), promptly (10s)))
            << "update " << u << " did not complete";
    }

    const auto capture = readFile (w.path ("pedal.syx"));
    ASSERT_EQ (capture.size(), builtInImage().size() * updates);
    for (int u = 0; u < updates; ++u)
        ASSERT_TRUE (std::equal (builtInImage().begin(), builtInImage().end(),
                                 capture.begin() + static_cast<std::ptrdiff_t> (builtInImage().size() * static_cast<size_t> (u))))
            << "copy " << u + 1;

    EXPECT_FALSE (program.waitForExit (200ms).has_value());
    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}

namespace
{
// A file given to --autoupdate --file is either sent whole, after which the
// program ends with 0, or not sent at all: then the window stays (after a box,
// for a file that is not there) and closing it ends with 1.
struct FileCase
{
    std::string name;                       // of the file
    std::function<void (const std::string& path)> make;
    bool sent;
    std::string box;                        // title of the box first shown ("%s": the path), or none
    std::string window;                     // title of the main window when not sent
};

Bytes smallImage()
{
    return Bytes (builtInImage().begin(), builtInImage().begin() + static_cast<std::ptrdiff_t> (prefixSize (5)));
}
}

TEST (FaultMatrix, AutoUpdateFromOddFilesSendsTheFileOrNothing)
{
    const bool root = geteuid() == 0;
    const auto image = smallImage();

    const std::vector<FileCase> cases = {
        // A file that gives no bytes leaves the built-in image in the window,
        // and an automatic update must not send that instead.
        { "empty.syx", [] (auto& p) { writeFile (p, {}); }, false, "", builtInTitle },
        { "folder.syx", [] (auto& p) { std::filesystem::create_directory (p); }, false, "File %s not found", builtInTitle },
        // Root reads any file, so there the file is simply sent.
        { "locked.syx", [image] (auto& p) { writeFile (p, image); std::filesystem::permissions (p, std::filesystem::perms::none); },
          root, "", builtInTitle },
        { "truncated.syx", [image] (auto& p) { writeFile (p, Bytes (image.begin(), image.end() - 300)); }, false, "", "truncated version " },
        { "trailing.syx", [image] (auto& p) { auto b = image; b.push_back (0); writeFile (p, b); }, false, "", "trailing version " },
        { "text.syx", [] (auto& p) { writeFile (p, { 'h', 'e', 'l', 'l', 'o', '\n' }); }, false, "", "text version " },
        { "Mein Fl\xc3\xa4nger \xc3\xa9t\xc3\xa9 v2.syx", [image] (auto& p) { writeFile (p, image); }, true, "", "" },
        // 100 MB of valid messages: all of it goes out, in order.
        { "large.syx", [] (auto& p) {
              Bytes b;
              b.reserve (100u << 20);
              Bytes message (4096, 0x11);
              message.front() = 0xf0;
              message.back() = 0xf7;
              while (b.size() + message.size() <= (100u << 20))
              {
                  message[1] = static_cast<unsigned char> ((b.size() >> 12) & 0x7f);
                  b.insert (b.end(), message.begin(), message.end());
              }
              writeFile (p, b);
          }, true, "", "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Workspace w ("file " + std::to_string (&c - cases.data()));
        const auto path = w.path (c.name);
        c.make (path);
        const auto pedal = w.path ("pedal.syx");

        RunningProgram program ({ "--autoupdate", "--file", path }, { { "FLASHMERE_VIRTUAL_MIDI", device (pedal) } });

        if (c.sent)
        {
            EXPECT_EQ (program.waitForExit (promptly (60s)), std::optional<int> (0));
            EXPECT_TRUE (readFile (pedal) == readFile (path)) << fileSize (pedal) << " bytes sent";
            continue;
        }

        if (! c.box.empty())
        {
            auto title = c.box;
            title.replace (title.find ("%s"), 2, path);
            const auto box = waitForPaintedWindow (program, title);
            ASSERT_FALSE (box.empty()) << "no box " << title;
            EXPECT_TRUE (X::findWindows (program.pid(), c.window).empty()) << "main window before the box";
            ASSERT_TRUE (press (box, "Return", [&] { return ! X::findWindows (program.pid(), c.window).empty(); }, "the box"));
        }

        const auto window = waitForMainWindow (program, c.window);
        ASSERT_FALSE (window.empty());
        EXPECT_FALSE (program.waitForExit (700ms).has_value()) << "ended without sending";
        EXPECT_EQ (fileSize (pedal), 0u) << "bytes the user did not choose were sent";
        EXPECT_EQ (closeAndWait (program, window), std::optional<int> (1));
    }
}
