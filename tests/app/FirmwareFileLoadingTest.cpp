#include "app/FirmwareFileLoading.h"
#include "support/RecordedBox.h"
#include <gtest/gtest.h>
#include <vector>

namespace
{
TEST (OpenFirmwareFile, MissingFileOrDirectoryShowsTheNotFoundBoxAndGivesNoImage)
{
    const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const juce::String paths[] = { "/no/such/dir/x.syx", dir.getFullPathName(), "" };

    for (const auto& path : paths)
    {
        BoxRecorder recorder;
        EXPECT_EQ (openFirmwareFile (path), nullptr);
        ASSERT_EQ (recorder.boxes.size(), 1u);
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
        EXPECT_EQ (openFirmwareFile (file.getFullPathName()), nullptr);
        EXPECT_TRUE (recorder.boxes.empty());
    }

    const char bytes[] = "not sysex at all";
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
