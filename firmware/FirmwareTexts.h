#pragma once

// The names the images carry and the box shown when a firmware file is missing.
namespace FirmwareTexts
{
    inline const char* const builtInProductName     = "OstrelFlanger";
    inline const char* const builtInFirmwareVersion = "1.1.00";
    inline const char* const displayProductName     = "Tindral Flanger";
    inline const char* const titleVersion           = " version ";
    inline const char* const titleRevision          = " - R";
    inline const char* const fileNotFoundTitleStart = "File ";
    inline const char* const fileNotFoundTitleEnd   = " not found";
    inline const char* const fileNotFoundMessage
        = "A firmware file was specified, but it could not be found.\n The application will use the build-in firmware version.";
}
