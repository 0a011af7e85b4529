/*
 * Implements the image kinds declared in the header. The base keeps only a pointer and a count,
 * set through setBytes; each kind supplies bytes that it keeps alive itself. The built-in image
 * points at the embedded data and returns a hash fixed at build time. A file image reads the whole
 * file into a block it owns. readFirmwareFile turns a file image into a result that tells a
 * missing file from one that gave no bytes.
 */
#include "firmware/FirmwareImage.h"
#include <juce_cryptography/juce_cryptography.h>
#include "firmware/FirmwareTexts.h"
#include "BuiltInFirmwareData.h"

FirmwareImage::FirmwareImage (const juce::String& name, const juce::String& version, int rev)
    : productName (name), firmwareVersion (version), revision (rev)
{
}

void FirmwareImage::setBytes (const juce::uint8* newData, juce::int64 newByteCount) noexcept
{
    // A null pointer or a count of zero or less both leave the image empty (null data, count 0),
    // so a null getData() is the one sign of an empty image.
    const bool holdsBytes = newData != nullptr && newByteCount > 0;
    data = holdsBytes ? newData : nullptr;
    byteCount = holdsBytes ? newByteCount : 0;
}

juce::String FirmwareImage::getSha256() const
{
    // call_once lets threads ask at the same time while hashing only once; later calls return the
    // kept string. An empty image hashes zero bytes.
    std::call_once (sha256Worked, [this] { sha256 = juce::SHA256 (data, static_cast<size_t> (byteCount)).toHexString(); });
    return sha256;
}

//==============================================================================
BuiltInFirmwareImage::BuiltInFirmwareImage()
    : FirmwareImage (FirmwareTexts::builtInProductName, FirmwareTexts::builtInFirmwareVersion, 1861)
{
    setBytes (reinterpret_cast<const juce::uint8*> (BuiltInFirmwareData::OstrelFlanger1_1_00_syx),
              BuiltInFirmwareData::OstrelFlanger1_1_00_syxSize);
}

std::unique_ptr<FirmwareImage> createShownBuiltInImage()
{
    auto image = std::make_unique<BuiltInFirmwareImage>();
    image->setProductName (FirmwareTexts::displayProductName);
    return image;
}

bool BuiltInFirmwareImage::isTestImage() const noexcept
{
    return FLASHMERE_BUILT_IN_IMAGE_IS_STAND_IN != 0;
}

juce::String BuiltInFirmwareImage::getSha256() const
{
    return FLASHMERE_BUILT_IN_IMAGE_SHA256;
}

//==============================================================================
static juce::File resolveFirmwarePath (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path);
}

FirmwareFileImage::FirmwareFileImage (const juce::String& path)
    : FirmwareImage ({}, {}, 0)
{
    const auto file = resolveFirmwarePath (path);

    if (! file.existsAsFile())
        return;

    // Sizes are handed on as 32-bit counts, so a file of 2 GiB or more is not read at all
    // rather than read in part.
    const auto length = file.getSize();
    if (length <= 0 || length > std::numeric_limits<int>::max())
        return;

    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return;

    // The image owns the block, so the pointer handed to setBytes stays valid for as long as the
    // image lives.
    block = std::make_unique<juce::MemoryBlock>();
    // The image takes the count actually read, which may be below length; zero bytes read leaves
    // it empty.
    const auto bytesRead = stream.readIntoMemoryBlock (*block, static_cast<ssize_t> (length));

    setBytes (static_cast<const juce::uint8*> (block->getData()), static_cast<juce::int64> (bytesRead));
    setProductName (productNameFromFileName (file.getFileName()));
}

FirmwareFileRead readFirmwareFile (const juce::String& path)
{
    FirmwareFileRead result;

    // Checked before construction, because the constructor returns silently on a missing file and
    // only an empty image would show.
    if (! resolveFirmwarePath (path).existsAsFile())
    {
        result.failure = FirmwareFileRead::Failure::notFound;
        return result;
    }

    auto image = std::make_unique<FirmwareFileImage> (path);

    if (image->getData() == nullptr)
        result.failure = FirmwareFileRead::Failure::gaveNoBytes;
    else
        result.image = std::move (image);

    return result;
}

//==============================================================================
juce::String composeImageTitle (const FirmwareImage& image)
{
    auto title = image.getProductName() + FirmwareTexts::titleVersion + image.getFirmwareVersion();

    // A revision of 0 means none: the built-in image gives "OstrelFlanger version 1.1.00 - R1861",
    // while a file image (revision 0) gets no suffix.
    if (image.getRevision() != 0)
        title << FirmwareTexts::titleRevision << image.getRevision();

    return title;
}

juce::String productNameFromFileName (const juce::String& fileName)
{
    const int lastDot = fileName.lastIndexOfChar ('.');
    // "a.b.syx" gives "a.b"; ".syx" stays whole because its dot is at index 0.
    return lastDot > 0 ? fileName.substring (0, lastDot) : fileName;
}

