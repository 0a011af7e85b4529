/*
 * Builds the "--check" report for an image, line by line, without opening any device. The image is
 * either the built-in one or the file named by "--file". The report gives the number of complete
 * SysEx messages before the first fault, the byte count, the first framing fault with its offset,
 * the SHA-256, and a verdict. A file that yields no image gets a shorter report that says why and
 * marks it as not sendable.
 */
#include "app/ImageCheck.h"
#include "app/FirmwareFileLoading.h"
#include "app/Texts.h"
#include "firmware/FirmwareTexts.h"
#include "protocol/SysexFraming.h"

namespace
{
juce::String hexByte (juce::uint8 byte)
{
    // Two uppercase hex digits, for example 0x7 gives "07" and 0xf0 gives "F0".
    return juce::String::toHexString (byte).paddedLeft ('0', 2).toUpperCase();
}

juce::String describeFault (const SysexFraming::Fault& fault)
{
    using Kind = SysexFraming::Fault::Kind;
    // The offset prefix is built for every kind, but `none` and `empty` return without it.
    const auto at = Texts::checkFaultAt + juce::String (static_cast<juce::int64> (fault.offset));
    switch (fault.kind)
    {
        case Kind::none:           return Texts::checkValid;
        case Kind::empty:          return Texts::faultEmpty;
        case Kind::noStart:        return at + Texts::faultNoStart;
        case Kind::statusInside:   return at + Texts::faultStatusInside + hexByte (fault.byte);
        case Kind::realTimeInside: return at + Texts::faultRealTime + hexByte (fault.byte);
        case Kind::unfinished:     return at + Texts::faultUnfinished;
    }
    // Reached only when `kind` holds a value outside the listed cases.
    return {};
}

// The complete messages before the first fault.
int countMessages (const juce::uint8* data, size_t size)
{
    int messages = 0;
    for (size_t at = 0; at < size;)
    {
        // A length of 0 means no complete message starts here, so counting stops: two whole
        // messages followed by a cut-off one count as 2.
        const auto length = SysexFraming::messageLengthAt (data + at, size - at);
        if (length == 0)
            break;
        ++messages;
        at += length;
    }
    return messages;
}
}

ImageCheck checkImage (const FirmwareImage& image, const juce::String& shownName)
{
    const auto* data = image.getData();
    // A negative size is clamped to 0, which makes the framing check report the image as empty.
    const auto size = static_cast<size_t> (juce::jmax (0, image.getSize()));
    const auto fault = SysexFraming::firstFault (data, size);

    ImageCheck check;
    // The image is sendable only when the framing check finds no fault at all.
    check.canBeSent = fault.kind == SysexFraming::Fault::Kind::none;
    check.text << Texts::checkImage << shownName << "\n"
               << Texts::checkMessages << countMessages (data, size) << "\n"
               << Texts::checkBytes << static_cast<juce::int64> (size) << "\n"
               << Texts::checkSysex << describeFault (fault) << "\n"
               << Texts::checkSha256 << image.getSha256() << "\n"
               << Texts::checkVerdict << (check.canBeSent ? Texts::checkCanBeSent : Texts::checkCannotBeSent) << "\n";
    return check;
}

ImageCheck checkImageOf (const CommandLineOptions& options)
{
    if (! options.fileGiven)
    {
        const auto builtIn = createShownBuiltInImage();
        // The built-in image is named by its composed title after the built-in prefix, since it
        // has no path.
        return checkImage (*builtIn, Texts::checkBuiltIn + composeImageTitle (*builtIn));
    }

    // The full path lets the report name the file without regard to the working directory.
    const auto path = fileNamedBy (options.filePath).getFullPathName();
    auto read = readFirmwareFile (path);
    if (read.image != nullptr)
        return checkImage (*read.image, path);

    // Without an image, the report has only the name line, the reason and the verdict: no message
    // count, bytes or hash.
    ImageCheck check;
    check.text << Texts::checkImage << path << "\n";
    if (read.failure == FirmwareFileRead::Failure::notFound)
        check.text << FirmwareTexts::fileNotFoundTitleStart << path << FirmwareTexts::fileNotFoundTitleEnd << "\n";
    else
        check.text << Texts::fileGaveNoBytes << "\n";
    check.text << Texts::checkVerdict << Texts::checkCannotBeSent << "\n";
    return check;
}
