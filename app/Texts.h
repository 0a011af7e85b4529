#pragma once

#include <juce_core/juce_core.h>

// Every text the program shows or answers to, in one place.
namespace Texts
{
    inline const char* const applicationName    = "Flashmere by Quelmar";
    inline const char* const applicationVersion = "1.0";

    // Command-line options; the two with a trailing blank take a number after it.
    inline const char* const optionFile       = "--file";
    inline const char* const optionAutoUpdate = "--autoupdate";
    inline const char* const optionOutputId   = "--outputid ";
    inline const char* const optionInputId    = "--inputid ";

    // Firmware image
    inline const char* const builtInProductName     = "OstrelFlanger";
    inline const char* const builtInFirmwareVersion = "1.1.00";
    inline const char* const displayProductName     = "Tindral Flanger";
    inline const char* const titleVersion           = " version ";
    inline const char* const titleRevision          = " - R";
    inline const char* const fileNotFoundTitleStart = "File ";
    inline const char* const fileNotFoundTitleEnd   = " not found";
    inline const char* const fileNotFoundMessage
        = "A firmware file was specified, but it could not be found.\n The application will use the build-in firmware version.";

    // Updater panel
    inline const char* const infoStart        = "This software updater will update your ";
    inline const char* const infoToVersion    = " firmware to version ";
    inline const char* const infoFromFile     = " firmware from the loaded sysex file";
    inline const char* const step1            = "STEP1";
    inline const char* const step2            = "STEP2";
    inline const char* const updateButton     = "update";
    inline const char* const updateTooltip    = "click here to update the product";
    inline const char* const helpButton       = "Help";
    inline const char* const helpTooltip      = "click here to get help";
    inline const char* const progressCaption  = "Update progress:";
    inline const char* const progressPrefix   = "Update progress: ";
    inline const char* const selectOutputWarning = "Please select an output device:";

    // Device interface
    inline const char* const outputSelectorName = "Output Selector";
    inline const char* const inputSelectorName  = "Input Selector";
    inline const char* const selectOutput       = "Select an output device:";
    inline const char* const selectInput        = "Select an input device:";
    inline const char* const disconnected       = "(Disconnected)";

    // What a screen reader says about the controls, beyond their visible text
    inline const char* const outputSelectorTitle       = "MIDI output";
    inline const char* const outputSelectorDescription = "The MIDI output the pedal is connected to";
    inline const char* const inputSelectorTitle        = "MIDI input";
    inline const char* const updateButtonTitle         = "Update firmware";
    inline const char* const updateButtonDescription   = "Sends the firmware to the chosen MIDI output";
    inline const char* const helpButtonDescription     = "Shows or hides the help window";
    inline const char* const progressBarTitle          = "Update progress";
    inline const char* const infoLabelDescription      = "What this update installs";
    inline const char* const step1Description          = "Step 1: choose the pedal's MIDI output";
    inline const char* const step2Description          = "Step 2: press the update button";
    inline const char* const panelTitle                = "Firmware updater";

    // Update protocol
    inline const char* const protocolThreadName = "Protocol Thread";
    inline const char* const statusUploading    = "Uploading firmware";
    inline const char* const statusCompleted    = "Update completed";
    inline const char* const statusInvalidImage = "Firmware image is not valid SysEx: nothing was sent";
    inline const char* const statusDeviceGone   = "Update failed: the device went away during the transfer";
}
