#pragma once

#include <juce_core/juce_core.h>
#include <memory>
#include <mutex>

// The byte run the update sends, with the names the user sees. The base does not
// own the bytes; each kind keeps them alive for as long as it lives.
class FirmwareImage
{
public:
    FirmwareImage (const juce::String& productName, const juce::String& firmwareVersion, int revision);
    virtual ~FirmwareImage() = default;

    const juce::uint8* getData() const noexcept   { return data; }
    int getSize() const noexcept                  { return static_cast<int> (byteCount); }

    juce::String getProductName() const           { return productName; }
    juce::String getFirmwareVersion() const       { return firmwareVersion; }
    int getRevision() const noexcept              { return revision; }

    void setProductName (const juce::String& newName) { productName = newName; }

    // True for a stand-in whose payload is not the pedal's firmware: it must
    // never reach a real pedal.
    virtual bool isTestImage() const noexcept { return false; }

    // The SHA-256 of the bytes as 64 lower-case hex digits, to compare with
    // the one a maker publishes beside the file. Worked out when first asked
    // (the window, --sha256 at each start and every pedal of a bench run ask
    // for it) and kept: the bytes never change once the image is made.
    virtual juce::String getSha256() const;

protected:
    void setBytes (const juce::uint8* newData, juce::int64 newByteCount) noexcept;

private:
    const juce::uint8* data = nullptr;
    juce::int64 byteCount = 0;
    juce::String productName, firmwareVersion;
    int revision = 0;
    mutable std::once_flag sha256Worked;
    mutable juce::String sha256;

    JUCE_DECLARE_NON_COPYABLE (FirmwareImage)
};

// The pedal's release 1.1.00, built into the program. The build embeds the
// file that FLASHMERE_FIRMWARE_IMAGE names; by default that is a stand-in
// with the pedal's framing and a meaningless payload, and then this is a test image.
class BuiltInFirmwareImage : public FirmwareImage
{
public:
    BuiltInFirmwareImage();

    bool isTestImage() const noexcept override;

    // Worked out when the program was built: hashing the image at start-up
    // read every page of it into memory before the window was up.
    juce::String getSha256() const override;
};

// The built-in image under the name users know the pedal by, as the window
// and the command line show it.
std::unique_ptr<FirmwareImage> createShownBuiltInImage();

// An image read whole from a SysEx file. A file that is missing, a directory,
// empty or unreadable leaves the image empty (getData() is null).
class FirmwareFileImage final : public FirmwareImage
{
public:
    explicit FirmwareFileImage (const juce::String& path);

private:
    std::unique_ptr<juce::MemoryBlock> block;
};

// What reading a firmware file gave: the image, or the reason there is none.
// A path relative to the working directory is read from there.
struct FirmwareFileRead
{
    enum class Failure
    {
        none,
        notFound,     // missing, or not a regular file (a directory)
        gaveNoBytes   // there, but empty, unreadable or too large
    };

    std::unique_ptr<FirmwareImage> image;   // null unless failure is none
    Failure failure = Failure::none;
};

FirmwareFileRead readFirmwareFile (const juce::String& path);

// "<product> version <version>", then " - R<revision>" when there is a revision.
juce::String composeImageTitle (const FirmwareImage& image);

// The file name without its extension: up to the last "." when at least one
// character stands before it, otherwise the whole name.
juce::String productNameFromFileName (const juce::String& fileName);
