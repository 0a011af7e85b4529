#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MainWindow;
class HeadlessUpdate;
class WineRepaintPump;

// The application object: one instance per machine, one main window.
class Application : public juce::JUCEApplication
{
public:
    // The command line is the text the process entry made of its arguments.
    explicit Application (const juce::String& commandLine);
    ~Application() override;

    void initialise (const juce::String& frameworkCommandLine) override;
    void shutdown() override;
    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;

private:
    // Where no display can be opened: "--autoupdate" runs without a window,
    // anything else ends with a message on standard error and status 1.
    void runWithoutDisplay();

    juce::String commandLineString;
    std::unique_ptr<WineRepaintPump> wineRepaintPump;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<HeadlessUpdate> headlessUpdate;
};

// Runs the whole program; its result is the process's exit status.
int runApplication (int argc, const char* argv[]);

// The exit status of a start that found Flashmere already running (and said
// so on standard error when it was asked for an automatic update).
int endOfASecondStart (const juce::String& commandLine);
