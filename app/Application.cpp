#include "app/Application.h"
#include "app/CommandLine.h"
#include "app/MainWindow.h"
#include "app/Sizes.h"
#include "app/Texts.h"
#include "app/WineRepaintPump.h"

Application::Application (const juce::String& commandLine)
    : commandLineString (commandLine.trim())
{
}

Application::~Application() = default;

void Application::initialise (const juce::String&)
{
    // The framework's own text quotes arguments that hold blanks; ours keeps
    // them as they were typed, so a path after "--file" stays whole.
    wineRepaintPump = startRepaintPumpIfUnderWine();
    mainWindow = std::make_unique<MainWindow> (commandLineString);
    mainWindow->centreWithSize (Sizes::mainWindowWidth, Sizes::mainWindowHeight);
    mainWindow->setVisible (true);
    mainWindow->setResizeLimits (Sizes::mainWindowWidth, Sizes::mainWindowHeight,
                                 Sizes::mainWindowWidth, Sizes::mainWindowHeight);
}

void Application::shutdown()
{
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
    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase*
    {
        return new Application (processCommandLine());
    };

   #if JUCE_WINDOWS
    return juce::JUCEApplicationBase::main();
   #else
    return juce::JUCEApplicationBase::main (argc, argv);
   #endif
}
