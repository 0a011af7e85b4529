#pragma once

#include "app/CommandLine.h"
#include "protocol/PedalUpdate.h"
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

class MainWindow;
class StartUpProbe;
class QueuedInputDispatcher;
class HeadlessUpdate;
class SeveralPedalsRun;
class TemplateLookAndFeel;
class WineRepaintPump;

// The application object: one instance per machine, one main window. It is
// the one place that puts the program together: from the command line, read
// once by the process entry, it chooses the image and the device layer, owns
// the look and feel every window uses, and decides the exit status.
class Application final : public juce::JUCEApplication
{
public:
    explicit Application (const CommandLineOptions& options);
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
    void runForSeveralPedals();
    void openMainWindow();
    void installLookAndFeel();
    // "--autoupdate" with options AutomaticRun refuses: nothing is sent,
    // standard error (and a box, with a display) says why, status 1.
    void refuseOptions (const char* why);

    // With "--autoupdate", an update's end may end the program (AutomaticRun decides).
    void updateEnded (PedalUpdate::State state);

    const CommandLineOptions options;
    bool quitRequested = false;
    // Destroyed from the bottom up: the windows before the look and feel they use.
    std::unique_ptr<TemplateLookAndFeel> lookAndFeel;
    std::unique_ptr<WineRepaintPump> wineRepaintPump;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<StartUpProbe> startUpProbe;   // a child of the main window, gone before it
    std::unique_ptr<QueuedInputDispatcher> queuedInput;   // watches the main window, gone before it
    std::unique_ptr<HeadlessUpdate> headlessUpdate;
    std::unique_ptr<SeveralPedalsRun> severalPedals;
};

// Runs the whole program; its result is the process's exit status.
int runApplication (int argc, const char* argv[]);

// The exit status of a start that found Flashmere already running (and said
// so on standard error when it was asked for an automatic update).
int endOfASecondStart (const CommandLineOptions& options);
