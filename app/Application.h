#pragma once

#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MainWindow;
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
    juce::String commandLineString;
    std::unique_ptr<WineRepaintPump> wineRepaintPump;
    std::unique_ptr<MainWindow> mainWindow;
};

// Runs the whole program; its result is the process's exit status.
int runApplication (int argc, const char* argv[]);
