#pragma once

#include "firmware/FirmwareImage.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MainWindow;

// The main window's content: applies the command line and holds the image.
class ContentComp : public juce::Component
{
public:
    ContentComp (MainWindow* owner, const juce::String& commandLine);
    ~ContentComp() override;

    FirmwareImage* getFirmware() const noexcept { return firmwareImage.get(); }

    // Replaces the current image with one read from a SysEx file; false (and
    // the image kept) when the file gives no bytes.
    bool loadFirmwareFile (const juce::String& path);

    // Asks a running transfer to stop and waits for it, for a bounded time.
    void stopTransfer();

private:
    juce::LookAndFeel_V2 lookAndFeel;
    MainWindow* ownerWindow;
    std::unique_ptr<FirmwareImage> firmwareImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ContentComp)
};
