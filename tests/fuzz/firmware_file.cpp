// Fuzzes reading a firmware file: the input is written to a file, which is
// then loaded as the program loads a file given with --file.
#include "FuzzCheck.h"
#include "app/FirmwareFileLoading.h"
#include "app/MessageBox.h"
#include <cstdlib>
#include <cstring>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const juce::uint8* data, size_t size)
{
    // A folder per process, a name with a blank and a non-ASCII letter.
    static const auto productName = juce::String::fromUTF8 ("Fuzzed Flanger \xc3\xbc");
    static const auto file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                 .getChildFile ("flashmere-fuzz-" + juce::String (static_cast<int> (getpid())))
                                 .getChildFile (productName + ".syx");
    check (file.getParentDirectory().createDirectory().wasOk());
    // (replaceWithData deletes the file when given no bytes.)
    check (size == 0 ? file.deleteFile() && file.create().wasOk() : file.replaceWithData (data, size));
    check (file.existsAsFile());

    int boxes = 0;
    const MessageBox::ScopedHandler handler ([&boxes] (MessageBox::Icon, const juce::String&, const juce::String&) { ++boxes; });

    const FirmwareFileImage image (file.getFullPathName());
    const auto opened = openFirmwareFile (file.getFullPathName());

    // The file exists, so no box; its bytes come back exactly, or none when it is empty.
    check (boxes == 0);
    if (size == 0)
    {
        check (image.getData() == nullptr && image.getSize() == 0);
        check (opened == nullptr);
    }
    else
    {
        check (image.getData() != nullptr);
        check (static_cast<size_t> (image.getSize()) == size);
        check (std::memcmp (image.getData(), data, size) == 0);
        check (image.getProductName() == productName);
        check (opened != nullptr && opened->getSize() == image.getSize());
        check (std::memcmp (opened->getData(), data, size) == 0);
    }
    return 0;
}
