#pragma once

// The update's status texts, its worker's name and how long stopping it may wait.
namespace ProtocolTexts
{
    inline const char* const threadName         = "Protocol Thread";
    inline const char* const statusUploading    = "Uploading firmware";
    inline const char* const statusCompleted    = "Update completed";
    inline const char* const statusInvalidImage = "Firmware image is not valid SysEx: nothing was sent";
    // "... real-time byte 0xF8 at offset 1234 inside a message: ..."
    inline const char* const statusRealTimeStart  = "Firmware image is not valid SysEx: real-time byte 0x";
    inline const char* const statusRealTimeOffset = " at offset ";
    inline const char* const statusRealTimeEnd    = " inside a message: nothing was sent";
    inline const char* const statusDeviceGone   = "Update failed: the device went away during the transfer";
    inline const char* const statusStalled      = "Update failed: the device stopped taking data";
    inline const char* const statusTestImage    = "This build carries a test image, not the pedal's firmware: nothing was sent";
    inline const char* const statusChecksumDiffers = "The image's SHA-256 is not the one given with --sha256: nothing was sent";

    constexpr int stopWaitMs = 2000;  // the destructor's wait for the worker, in milliseconds
}
