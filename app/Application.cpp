#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/CommandLineAnswers.h"
#include "app/HeadlessUpdate.h"
#include "app/MainWindow.h"
#include "app/Sizes.h"
#include "app/Texts.h"
#include <iostream>
#include "app/WineRepaintPump.h"

Application::Application (const juce::String& commandLine)
    : commandLineString (commandLine.trim())
{
}

Application::~Application() = default;

static bool initialised = false;

void Application::initialise (const juce::String&)
{
    initialised = true;
    if (! canOpenDisplay())
    {
        runWithoutDisplay();
        return;
    }

    // The framework's own text quotes arguments that hold blanks; ours keeps
    // them as they were typed, so a path after "--file" stays whole.
    wineRepaintPump = startRepaintPumpIfUnderWine();
    mainWindow = std::make_unique<MainWindow> (commandLineString);
    mainWindow->centreWithSize (Sizes::mainWindowWidth, Sizes::mainWindowHeight);
    mainWindow->setVisible (true);
    mainWindow->setResizeLimits (Sizes::mainWindowWidth, Sizes::mainWindowHeight,
                                 Sizes::mainWindowWidth, Sizes::mainWindowHeight);
}

void Application::runWithoutDisplay()
{
    const auto options = parseCommandLine (commandLineString);

    if (! options.autoUpdate)
    {
        std::cerr << Texts::displayNeeded << std::endl;
        setApplicationReturnValue (1);
        quit();
        return;
    }

    headlessUpdate = std::make_unique<HeadlessUpdate> (options, createMidiDevicesForThisRun(), std::cerr,
                                                       standardErrorIsTerminal(), [this] (int exitStatus)
                                                       {
                                                           setApplicationReturnValue (exitStatus);
                                                           quit();
                                                       });
}

void Application::shutdown()
{
    headlessUpdate = nullptr;
    mainWindow = nullptr;
    wineRepaintPump = nullptr;
}

const juce::String Application::getApplicationName()    { return Texts::applicationName; }
const juce::String Application::getApplicationVersion() { return Texts::applicationVersion; }
bool Application::moreThanOneInstanceAllowed()          { return false; }
void Application::anotherInstanceStarted (const juce::String&) {}

//==============================================================================
static juce::String& processCommandLine()
{
    static juce::String text;
    return text;
}

int runApplication (int argc, const char* argv[])
{
   #if JUCE_WINDOWS
    // Windows gives main() its arguments in the local code page, which cannot
    // hold every letter of a path; the framework reads them from the system as
    // Unicode, and its Windows entry takes no arguments.
    juce::ignoreUnused (argc, argv);
    processCommandLine() = juce::JUCEApplicationBase::getCommandLineParameterArray().joinIntoString (" ");
   #else
    processCommandLine() = joinArguments (argc, argv);
   #endif

    // Answered before the framework starts: no window, no display needed, and
    // no single-instance check, so they work while Flashmere is open.
    if (const auto query = parseCommandLine (processCommandLine()).query; query != CommandLineOptions::Query::none)
        return answerQuery (query, std::cout);

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase*
    {
        return new Application (processCommandLine());
    };

   #if JUCE_WINDOWS
    const auto status = juce::JUCEApplicationBase::main();
   #else
    const auto status = juce::JUCEApplicationBase::main (argc, argv);
   #endif
    return initialised ? status : endOfASecondStart (processCommandLine());
}

int endOfASecondStart (const juce::String& commandLine)
{
    // The framework handed the command line to the running instance, which
    // ignores it. A script that asked for an update must not read success.
    if (! parseCommandLine (commandLine).autoUpdate)
        return 0;

    std::cerr << Texts::alreadyRunningNothingSent << std::endl;
    return 1;
}
