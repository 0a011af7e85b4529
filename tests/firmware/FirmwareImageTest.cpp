/*
 * Checks the firmware built into the program byte for byte against its data file, including its
 * SHA-256 and its message framing. It also checks how titles and product names are composed, and
 * how FirmwareFileImage and readFirmwareFile load a file: any bytes whole, relative paths from the
 * working directory, and missing or empty files reported by distinct failures.
 */
#include "firmware/FirmwareImage.h"
#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>
#include <vector>

namespace
{
const juce::File sourceDir (FLASHMERE_SOURCE_DIR);

// Splits the data into messages at each 0xf7, counting that byte in the length. Bytes after the
// last 0xf7 are not counted, so {0xf0, 0x01, 0xf7, 0x00} gives the single length 3.
std::vector<size_t> messageLengths (const juce::uint8* data, int size)
{
    std::vector<size_t> lengths;
    size_t start = 0;

    for (int i = 0; i < size; ++i)
    {
        if (data[i] == 0xf7)
        {
            lengths.push_back (static_cast<size_t> (i) + 1 - start);
            start = static_cast<size_t> (i) + 1;
        }
    }

    return lengths;
}

TEST (BuiltInFirmwareImage, EqualsTheDataFileWithItsChecksumAndHasThePedalsFraming)
{
    BuiltInFirmwareImage image;
    const auto* data = image.getData();
    ASSERT_NE (data, nullptr);
    // The image is 9 + 392 * 599 + 9 = 234826 bytes: a first message, 392 data messages and a last
    // message.
    ASSERT_EQ (image.getSize(), 234826);

    juce::MemoryBlock file;
    ASSERT_TRUE (juce::File (FLASHMERE_BUILT_IN_IMAGE).loadFileAsData (file));
    ASSERT_EQ (file.getSize(), 234826u);
    EXPECT_EQ (std::memcmp (file.getData(), data, file.getSize()), 0);
    // Worked out by the build, not from the bytes: it must be theirs.
    EXPECT_EQ (image.getSha256(), juce::SHA256 (file).toHexString());

    const auto lengths = messageLengths (data, image.getSize());
    ASSERT_EQ (lengths.size(), 394u);
    EXPECT_EQ (lengths.front(), 9u);
    EXPECT_EQ (lengths.back(), 9u);
    // Indexes 1 to 392 are the data messages; index 0 and index 393 are the 9-byte first and last
    // messages.
    for (size_t i = 1; i < 393; ++i)
        ASSERT_EQ (lengths[i], 599u) << "message " << i + 1;

    const juce::uint8 start[] = { 0xf0, 0x00, 0x3f, 0x55, 0x00, 0x4b, 0x51, 0x01, 0xf7 };
    const juce::uint8 end[]   = { 0xf0, 0x00, 0x3f, 0x55, 0x00, 0x4b, 0x52, 0x01, 0xf7 };
    const juce::uint8 dataHeader[] = { 0xf0, 0x00, 0x3f, 0x55, 0x00, 0x4b, 0x52, 0x00 };
    EXPECT_EQ (std::memcmp (data, start, sizeof (start)), 0);
    // The last 9 bytes are the closing message, which differs from the data header only in its
    // final byte before 0xf7.
    EXPECT_EQ (std::memcmp (data + image.getSize() - 9, end, sizeof (end)), 0);

    for (int message = 0; message < 392; ++message)
    {
        // Data message n begins after the 9-byte first message, at 9 + n * 599; message 0 is at
        // offset 9.
        const auto* m = data + 9 + message * 599;
        ASSERT_EQ (std::memcmp (m, dataHeader, sizeof (dataHeader)), 0) << "message " << message + 2;
        // Every byte between the 8-byte header and the closing 0xf7 must be MIDI data, below 0x80.
        for (int i = 8; i < 598; ++i)
            ASSERT_LT (m[i], 0x80) << "message " << message + 2 << " byte " << i;
        ASSERT_EQ (m[598], 0xf7);
    }

    EXPECT_EQ (image.getProductName(), "OstrelFlanger");
    EXPECT_EQ (image.getFirmwareVersion(), "1.1.00");
    EXPECT_EQ (image.getRevision(), 1861);
}

TEST (FirmwareImageTitle, ShowsTheRevisionOnlyWhenThereIsOne)
{
    BuiltInFirmwareImage builtIn;
    builtIn.setProductName ("Tindral Flanger");
    // The revision shows as " - R1861" only because it is not 0.
    EXPECT_EQ (composeImageTitle (builtIn), "Tindral Flanger version 1.1.00 - R1861");

    FirmwareImage fromFile ("Flanger.new", {}, 0);
    // With revision 0 and an empty version, the title keeps "version " with its trailing blank and
    // has no revision suffix.
    EXPECT_EQ (composeImageTitle (fromFile), "Flanger.new version ");
}

TEST (FirmwareFileImage, ProductNameIsTheFileNameWithoutExtension)
{
    // Only the last extension is dropped. A name that is nothing but an extension stays whole, and
    // a trailing dot is dropped.
    const std::pair<const char*, const char*> cases[] = {
        { "Flanger.new.syx", "Flanger.new" },
        { "Flanger", "Flanger" },
        { ".syx", ".syx" },
        { "a.", "a" },
        { "My Firmware.syx", "My Firmware" },
    };

    auto dir = juce::File::createTempFile ("names");
    ASSERT_TRUE (dir.createDirectory());

    for (auto [fileName, productName] : cases)
    {
        EXPECT_EQ (productNameFromFileName (fileName), productName);

        const auto file = dir.getChildFile (fileName);
        // Each file gets two bytes, so it is not empty and reading it does not fail.
        ASSERT_TRUE (file.replaceWithData ("\xf0\xf7", 2));
        FirmwareFileImage image (file.getFullPathName());
        EXPECT_EQ (image.getProductName(), productName) << fileName;
        EXPECT_EQ (image.getFirmwareVersion(), "");
        EXPECT_EQ (image.getRevision(), 0);
    }

    dir.deleteRecursively();
}

TEST (FirmwareFileImage, ReadsAnyBytesWholeAndRelativeToTheWorkingDirectory)
{
    auto dir = juce::File::createTempFile ("relative");
    ASSERT_TRUE (dir.createDirectory());
    const char bytes[] = "not sysex at all";
    ASSERT_TRUE (dir.getChildFile ("x.syx").replaceWithData (bytes, sizeof (bytes)));

    const auto previous = juce::File::getCurrentWorkingDirectory();
    // The working directory is restored before any assertion, so a failing ASSERT cannot leave it
    // changed for later tests.
    dir.setAsCurrentWorkingDirectory();
    FirmwareFileImage image ("x.syx");
    auto read = readFirmwareFile ("x.syx");
    previous.setAsCurrentWorkingDirectory();

    ASSERT_NE (image.getData(), nullptr);
    ASSERT_EQ (image.getSize(), static_cast<int> (sizeof (bytes)));
    EXPECT_EQ (std::memcmp (image.getData(), bytes, sizeof (bytes)), 0);

    EXPECT_EQ (read.failure, FirmwareFileRead::Failure::none);
    ASSERT_NE (read.image, nullptr);
    ASSERT_EQ (read.image->getSize(), static_cast<int> (sizeof (bytes)));
    EXPECT_EQ (std::memcmp (read.image->getData(), bytes, sizeof (bytes)), 0);
    dir.deleteRecursively();
}

TEST (FirmwareFileImage, MissingFileOrDirectoryIsReportedAsNotFoundAndStaysEmpty)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory);
    // A missing path, a directory and an empty path are all reported as notFound.
    const juce::String paths[] = { "/no/such/dir/x.syx", dir.getFullPathName(), "" };

    for (const auto& path : paths)
    {
        FirmwareFileImage image (path);
        EXPECT_EQ (image.getData(), nullptr);
        EXPECT_EQ (image.getSize(), 0);

        const auto read = readFirmwareFile (path);
        EXPECT_EQ (read.failure, FirmwareFileRead::Failure::notFound) << path;
        EXPECT_EQ (read.image, nullptr);
    }
}

TEST (FirmwareFileImage, EmptyFileIsEmptyAndReportedAsGivingNoBytes)
{
    const auto file = juce::File::createTempFile ("syx");
    ASSERT_TRUE (file.create());

    FirmwareFileImage image (file.getFullPathName());
    EXPECT_EQ (image.getData(), nullptr);
    EXPECT_EQ (image.getSize(), 0);

    const auto read = readFirmwareFile (file.getFullPathName());
    // An existing but empty file reports gaveNoBytes, which is distinct from notFound.
    EXPECT_EQ (read.failure, FirmwareFileRead::Failure::gaveNoBytes);
    EXPECT_EQ (read.image, nullptr);
    file.deleteFile();
}
}
