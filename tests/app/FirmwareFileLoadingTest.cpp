/*
 * Tests how a firmware file is read from a path and how --check reports on an image.
 * openFirmwareFile gives the file's bytes, or shows a not-found box and gives null; a BoxRecorder
 * catches any boxes it shows. checkImageOf is driven through parseCommandLine on temp files. It
 * reports whether the bytes form complete SysEx messages, where they first break, the byte count,
 * the checksum, and a verdict.
 */
#include "app/FirmwareFileLoading.h"
#include "app/ImageCheck.h"
#include "support/RecordedBox.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
TEST (OpenFirmwareFile, MissingFileOrDirectoryShowsTheNotFoundBoxAndGivesNoImage)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A missing path, a directory and an empty path all give the same box and no image.
    const juce::String paths[] = { "/no/such/dir/x.syx", dir.getFullPathName(), "" };

    for (const auto& path : paths)
    {
        BoxRecorder recorder;
        EXPECT_EQ (openFirmwareFile (path), nullptr);
        ASSERT_EQ (recorder.boxes.size(), 1u);
        // The box has no icon; its message says the built-in image is used instead.
        EXPECT_EQ (recorder.boxes[0].icon, MessageBox::Icon::none);
        EXPECT_EQ (recorder.boxes[0].title, "File " + path + " not found");
        EXPECT_EQ (recorder.boxes[0].message,
                   "A firmware file was specified, but it could not be found.\n The application will use the build-in firmware version.");
    }
}

TEST (OpenFirmwareFile, FileThatIsThereShowsNoBoxWhetherItGivesBytesOrNot)
{
    const auto file = juce::File::createTempFile ("syx");
    ASSERT_TRUE (file.create());
    {
        BoxRecorder recorder;
        // The file exists but is empty: no box, and still no image.
        EXPECT_EQ (openFirmwareFile (file.getFullPathName()), nullptr);
        EXPECT_TRUE (recorder.boxes.empty());
    }

    const char bytes[] = "not sysex at all";
    // sizeof counts the closing nul, so 17 bytes are written and read back as they are, with no
    // SysEx check at this stage.
    ASSERT_TRUE (file.replaceWithData (bytes, sizeof (bytes)));
    {
        BoxRecorder recorder;
        const auto image = openFirmwareFile (file.getFullPathName());
        EXPECT_TRUE (recorder.boxes.empty());
        ASSERT_NE (image, nullptr);
        ASSERT_EQ (image->getSize(), static_cast<int> (sizeof (bytes)));
        EXPECT_EQ (std::memcmp (image->getData(), bytes, sizeof (bytes)), 0);
    }
    file.deleteFile();
}
}

TEST (ImageCheck, SaysWhetherAFileCouldBeSentWhereItFirstBreaksAndItsChecksum)
{
    // { file bytes, messages, SysEx line, could be sent }
    struct Row { std::vector<juce::uint8> bytes; int messages; const char* sysex; bool canBeSent; };
    // Messages counts the complete messages before the first break. In the second row, bytes 0 to
    // 3 form a message, and the one opened at offset 4 never closes. In the third row, 90 at
    // offset 5 breaks the second message, so only one message counts.
    const Row rows[] = {
        { { 0xf0, 0x01, 0x02, 0xf7, 0xf0, 0x03, 0xf7 }, 2, "complete messages end to end", true },
        { { 0xf0, 0x01, 0x02, 0xf7, 0xf0, 0x03 }, 1, "not valid at offset 4: the last message has no F7", false },
        { { 0xf0, 0x01, 0x02, 0xf7, 0xf0, 0x90, 0xf7 }, 1, "not valid at offset 5: status byte inside a message: 90", false },
        { { 0xf0, 0x01, 0xf8, 0xf7 }, 0, "not valid at offset 2: real-time byte inside a message: F8", false },
        { { 0x01, 0xf0, 0xf7 }, 0, "not valid at offset 0: a message does not start with F0", false },
    };

    const auto file = juce::File::createTempFile ("syx");
    for (const auto& r : rows)
    {
        ASSERT_TRUE (file.replaceWithData (r.bytes.data(), r.bytes.size()));
        const auto check = checkImageOf (parseCommandLine ("--check --file " + file.getFullPathName()));
        const auto lines = juce::StringArray::fromLines (check.text.trimEnd());
        // The report has six lines: image, messages, bytes, SysEx, checksum and verdict.
        ASSERT_EQ (lines.size(), 6) << check.text;
        EXPECT_EQ (lines[0], "Image: " + file.getFullPathName());
        EXPECT_EQ (lines[1], "Messages: " + juce::String (r.messages));
        EXPECT_EQ (lines[2], "Bytes: " + juce::String (static_cast<int> (r.bytes.size())));
        EXPECT_EQ (lines[3], juce::String ("SysEx: ") + r.sysex);
        // The prefix is 9 characters, followed by 64 hex digits.
        EXPECT_TRUE (lines[4].startsWith ("SHA-256: ") && lines[4].length() == 9 + 64) << lines[4];
        EXPECT_EQ (lines[5], r.canBeSent ? "Verdict: could be sent" : "Verdict: would not be sent");
        EXPECT_EQ (check.canBeSent, r.canBeSent);
    }

    // The checksum is the file's, as sha256sum gives it.
    ASSERT_TRUE (file.replaceWithData (rows[0].bytes.data(), rows[0].bytes.size()));
    EXPECT_TRUE (checkImageOf (parseCommandLine ("--check --file " + file.getFullPathName())).text
                     .contains ("SHA-256: d49ee575acaadceab21afb6003b3bc0a1af54c0e95354907c208eb329f46b79f\n"));
    file.deleteFile();

    // No file: said, and it could not be sent. The built-in image could.
    const auto gone = juce::File::createTempFile ("gone").getFullPathName();
    // A temp file name that was never created gives the not-found line and a verdict that the
    // image cannot be sent.
    const auto missing = checkImageOf (parseCommandLine ("--check --file " + gone));
    EXPECT_FALSE (missing.canBeSent);
    EXPECT_TRUE (missing.text.contains ("File " + gone + " not found\n")) << missing.text;
    const auto builtIn = checkImageOf (parseCommandLine ("--check"));
    EXPECT_TRUE (builtIn.canBeSent);
    // The built-in image is the 394 messages the update tests send.
    EXPECT_TRUE (builtIn.text.startsWith ("Image: built-in, Tindral Flanger version 1.1.00 - R1861\nMessages: 394\nBytes: 234826\n"))
        << builtIn.text;
}
