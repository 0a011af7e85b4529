#include "app/Application.h"
#include "app/AutomaticRun.h"
#include "app/CommandLineAnswers.h"
#include "app/HeadlessUpdate.h"
#include "app/MainWindow.h"
#include "app/PanelSetup.h"
#include "app/SeveralPedalsRun.h"
#include "app/Sizes.h"
#include "app/StartUpProbe.h"
#include "app/Texts.h"
#include "frameworkmends/QueuedInputDispatcher.h"
#include "frameworkmends/WineRepaintPump.h"
#include "lookandfeel/TemplateLookAndFeel.h"
#include "app/MessageBox.h"
#include <csignal>
#include <iostream>

Application::Application (const CommandLineOptions& commandLineOptions)
    : options (commandLineOptions)
{
}

Application::~Application() = default;

static bool initialised = false;

void Application::initialise (const juce::String&)
{
    initialised = true;

    // A script that asked for an automatic update learns from the exit status
    // whether it happened: anything but a completed update ends with 1.
    if (options.autoUpdate)
        setApplicationReturnValue (AutomaticRun::failed);

    if (const auto* why = AutomaticRun::refusal (options))
    {
        refuseOptions (why);
        return;
    }

    if (AutomaticRun::wantsSeveral (options))
        runForSeveralPedals();
    else if (canOpenDisplay())
        openMainWindow();
    else
        runWithoutDisplay();
}

void Application::installLookAndFeel()
{
    lookAndFeel = std::make_unique<TemplateLookAndFeel>();
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
}

void Application::refuseOptions (const char* why)
{
    // Standard error always, for the script; a box too where there is a window.
    std::cerr << Texts::nothingSentTitle << ": " << why << std::endl;

    if (canOpenDisplay())
    {
        installLookAndFeel();
        MessageBox::show (MessageBox::Icon::warning, Texts::nothingSentTitle, why);
    }

    quit();
}

void Application::openMainWindow()
{
    installLookAndFeel();
    wineRepaintPump = startRepaintPumpIfUnderWine();

    // A file that is not there is told in a box before the window is seen.
    auto setup = makePanelSetup (options, createMidiDevicesForThisRun());
    setup.updateEnded = [this] (PedalUpdate::State state) { updateEnded (state); };

    mainWindow = std::make_unique<MainWindow> (std::move (setup));
    mainWindow->centreWithSize (Sizes::mainWindowWidth, Sizes::mainWindowHeight);
    mainWindow->setVisible (true);
    mainWindow->setResizeLimits (Sizes::mainWindowWidth, Sizes::mainWindowHeight,
                                 Sizes::mainWindowWidth, Sizes::mainWindowHeight);

    queuedInput = std::make_unique<QueuedInputDispatcher> (*mainWindow);

    // Only for the tests and benchmarks that set its variables.
    startUpProbe = StartUpProbe::fromEnvironment();
    if (startUpProbe != nullptr)
        startUpProbe->watch (*mainWindow);
}

void Application::updateEnded (PedalUpdate::State state)
{
    if (! options.autoUpdate || ! AutomaticRun::endsTheRun (state, true) || std::exchange (quitRequested, true))
        return;

    setApplicationReturnValue (AutomaticRun::exitStatusOf (state));
    systemRequestedQuit();
}

void Application::runWithoutDisplay()
{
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

void Application::runForSeveralPedals()
{
    severalPedals = std::make_unique<SeveralPedalsRun> (options, createMidiDevicesForThisRun(), std::cerr,
                                                        standardErrorIsTerminal(), [this] (int exitStatus)
                                                        {
                                                            setApplicationReturnValue (exitStatus);
                                                            quit();
                                                        });
}

void Application::shutdown()
{
    severalPedals = nullptr;
    headlessUpdate = nullptr;
    startUpProbe = nullptr;
    queuedInput = nullptr;
    mainWindow = nullptr;
    wineRepaintPump = nullptr;

    // Only where one was installed: the framework's defaults live with the
    // desktop, and a run without a display never opens one.
    if (lookAndFeel != nullptr)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    lookAndFeel = nullptr;
}

const juce::String Application::getApplicationName()    { return Texts::applicationName; }
const juce::String Application::getApplicationVersion() { return Texts::applicationVersion; }
bool Application::moreThanOneInstanceAllowed()          { return false; }
void Application::anotherInstanceStarted (const juce::String&) {}

//==============================================================================
static CommandLineOptions& processOptions()
{
    static CommandLineOptions options;
    return options;
}

int runApplication (int argc, const char* argv[])
{
   #if JUCE_WINDOWS
    // Windows gives main() its arguments in the local code page, which cannot
    // hold every letter of a path; the framework reads them from the system as
    // Unicode, and its Windows entry takes no arguments.
    juce::ignoreUnused (argc, argv);
    const auto commandLine = juce::JUCEApplicationBase::getCommandLineParameterArray().joinIntoString (" ");
   #else
    // The framework reads the arguments again (for its single-instance message
    // and its own command line): it gets them well-formed, as we read them.
    CleanArguments arguments (argc, argv);

    // The framework's own text quotes arguments that hold blanks; ours keeps
    // them as they were typed, so a path after "--file" stays whole.
    const auto commandLine = joinArguments (arguments.count(), arguments.values());

    // A reader of standard output or error that goes away (a pipe into
    // `head`) must not end a transfer half-way: writes just fail.
    std::signal (SIGPIPE, SIG_IGN);
   #endif

    // The one reading of the command line.
    processOptions() = parseCommandLine (commandLine);

    // Answered before the framework starts: no window, no display needed, and
    // no single-instance check, so they work while Flashmere is open.
    if (processOptions().query != CommandLineOptions::Query::none)
        return answerQuery (processOptions().query, std::cout);

    juce::JUCEApplicationBase::createInstance = [] () -> juce::JUCEApplicationBase*
    {
        return new Application (processOptions());
    };

   #if JUCE_WINDOWS
    const auto status = juce::JUCEApplicationBase::main();
   #else
    const auto status = juce::JUCEApplicationBase::main (arguments.count(), arguments.values());
   #endif
    return initialised ? status : endOfASecondStart (processOptions());
}

int endOfASecondStart (const CommandLineOptions& options)
{
    // The framework handed the command line to the running instance, which
    // ignores it. A script that asked for an update must not read success.
    if (! options.autoUpdate)
        return 0;

    std::cerr << Texts::alreadyRunningNothingSent << std::endl;
    return 1;
}
