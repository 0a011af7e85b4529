// The real program against the kernel's own USB-MIDI driver. These tests run
// inside the virtual machine that scripts/test-usb-midi boots, where a USB-MIDI
// gadget plays the pedal ("Tindral Flanger") and the tests read what reached its
// end of the cable (tests/kernel/README.md). Anywhere else they are skipped.

#include "e2e/MainWindowControls.h"
#include "e2e/TestFiles.h"
#include "midi/SystemMidiDevices.h"
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

using namespace std::chrono_literals;

namespace
{
const std::string pedalName = "Tindral Flanger";

bool insideTheVirtualMachine() { return std::getenv ("UMVM_GADGET_CARD") != nullptr; }

std::string env (const char* name)
{
    const auto* value = std::getenv (name);
    return value != nullptr ? value : "";
}

// A number of runs the environment may set (tests/kernel/README.md).
int runsFrom (const char* name, int fallback)
{
    return env (name).empty() ? fallback : std::max (0, std::atoi (env (name).c_str()));
}

// A helper program started in the background, its output read through a pipe.
class Helper
{
public:
    explicit Helper (const std::vector<std::string>& arguments)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return;
        pid = fork();
        if (pid == 0)
        {
            dup2 (fds[1], 1);
            dup2 (fds[1], 2);
            close (fds[0]);
            std::vector<char*> argv;
            for (const auto& a : arguments)
                argv.push_back (const_cast<char*> (a.c_str()));
            argv.push_back (nullptr);
            execvp (argv[0], argv.data());
            _exit (127);
        }
        close (fds[1]);
        output = fdopen (fds[0], "r");
    }

    ~Helper()
    {
        if (pid > 0 && ! status)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
        if (output != nullptr)
            fclose (output);
    }

    // The next line it prints; empty once it has ended.
    std::string readLine()
    {
        char line[1024];
        if (output == nullptr || fgets (line, sizeof (line), output) == nullptr)
            return {};
        return line;
    }

    std::string readAll()
    {
        std::string all;
        for (auto line = readLine(); ! line.empty(); line = readLine())
            all += line;
        return all;
    }

    void signal (int number) { if (pid > 0 && ! status) kill (pid, number); }

    std::optional<int> waitForExit (std::chrono::milliseconds timeout)
    {
        if (! status && pid > 0)
            status = waitForChildExit (pid, timeout);
        return status;
    }

private:
    pid_t pid = -1;
    FILE* output = nullptr;
    std::optional<int> status;
};

// What arrives at the pedal's end of the cable (or at the end of another
// device's port), read into a file from the moment it is constructed until
// finish().
class PedalCapture
{
public:
    explicit PedalCapture (std::string file, const std::string& end = env ("UMVM_GADGET_CARD"))
        : path (std::move (file)),
          reader ({ FLASHMERE_MIDIIO, "recv", end, path, "600000" })
    {
        ready = reader.readLine().find ("recv ready") != std::string::npos;
    }

    bool isReady() const { return ready; }
    size_t size() const { return fileSize (path); }

    // Everything that arrived, once the sender is done: what it handed the
    // kernel is through by the time a drain returns, so a short pause lets the
    // last bytes reach the reader. (Under load a sender may pause for seconds
    // between messages, so the reader does not guess the end from a quiet spell.)
    Bytes finish (std::chrono::milliseconds settle = 1500ms)
    {
        std::this_thread::sleep_for (settle);
        reader.signal (SIGTERM);
        report = reader.readAll();
        reader.waitForExit (10s);
        return readFile (path);
    }

    // Seconds from the first to the last byte, as the reader measured them.
    double firstToLastSeconds() const
    {
        std::smatch m;
        return std::regex_search (report, m, std::regex ("first->last ([0-9.]+)s")) ? std::stod (m[1]) : -1.0;
    }

    // When the first and the last byte arrived, on the machine's monotonic
    // clock (the same for every reader); nothing when none did.
    struct Span { double first = 0, last = 0; };
    std::optional<Span> arrivals() const
    {
        std::smatch m;
        if (! std::regex_search (report, m, std::regex ("first at ([0-9.]+), last at ([0-9.]+)")) || fileSize (path) == 0)
            return {};
        return Span { std::stod (m[1]), std::stod (m[2]) };
    }

    const std::string& readerReport() const { return report; }

private:
    std::string path;
    Helper reader;
    bool ready = false;
    std::string report;
};

// The raw MIDI outputs as `amidi -l` lists them: how many, and the place of
// the pedal (or of the device named) among them (1 is the first; 0 when it is
// not there).
struct AmidiList
{
    int outputs = 0;
    int pedal = 0;
};

AmidiList amidiList (const std::string& name = pedalName)
{
    AmidiList list;
    std::istringstream lines (X::run ("amidi -l"));
    for (std::string line; std::getline (lines, line);)
    {
        if (line.rfind ("O ", 0) != 0 && line.rfind ("IO ", 0) != 0)
            continue;
        ++list.outputs;
        if (line.find (name) != std::string::npos)
            list.pedal = list.outputs;
    }
    return list;
}

// The pedal's card number: /proc/asound/<id> links to cardN.
int hostCardNumber()
{
    const auto id = env ("UMVM_HOST_CARD").substr (3);
    return std::stoi (std::filesystem::read_symlink ("/proc/asound/" + id).string().substr (4));
}

std::string hostCardDevice() { return "/dev/snd/midiC" + std::to_string (hostCardNumber()) + "D0"; }

// The places (1 is the first) of a card's outputs in the program's list, the
// numbers --outputid takes. The system layer names each output's card in its
// identity ("alsa:CARD,DEVICE,SUBDEVICE:...").
std::vector<int> placesOfCard (int card)
{
    const auto outputs = createSystemMidiDevices()->listOutputs();
    std::vector<int> places;
    for (size_t i = 0; i < outputs.size(); ++i)
        if (outputs[i].identity.startsWith ("alsa:" + juce::String (card) + ","))
            places.push_back (static_cast<int> (i) + 1);
    return places;
}

bool pedalIsPlugged() { return std::filesystem::exists ("/proc/asound/" + env ("UMVM_HOST_CARD").substr (3) + "/midi0"); }

bool gadget (const std::string& command) { return std::system (("usbmidi-gadget " + command + " >/dev/null").c_str()) == 0; }

// Another device under the pedal's name with a number of ports, on the
// machine's second USB controller: a USB device and a card of its own, as a
// second pedal plugged into another socket is (`usbmidi-gadget second`). It
// is unplugged and removed when this ends.
struct SecondDevice
{
    explicit SecondDevice (int ports)
    {
        std::smatch m;
        const auto report = X::run ("usbmidi-gadget second " + std::to_string (ports));
        if (std::regex_search (report, m, std::regex ("UMVM_SECOND_HOST_CARD=hw:([0-9]+)")))
            card = std::stoi (m[1]);
    }

    ~SecondDevice() { gadget ("second-off"); }

    // The device's own end of one of its ports (0 is the first).
    static std::string end (int port) { return "hw:UMVMGadget2,0," + std::to_string (port); }

    int card = -1;   // the card a MIDI program uses; -1 when it did not come
};

// In the pedal's place, a device that takes nothing after its first few bytes
// (`usbmidi-gadget stalled`), listed as "UM-1"; the pedal is put back when this ends.
struct StalledDevice
{
    StalledDevice() { plugged = gadget ("stalled"); }
    ~StalledDevice() { gadget ("plug") && waitUntil (pedalIsPlugged, 20s); }

    static bool isOpen() { return X::run ("cat /proc/asound/UM1/midi0").find ("Owner PID") != std::string::npos; }

    // Seconds another program takes to open the device: the kernel's open waits
    // for the device's open lock, which a closing handle holds while it drains.
    static double secondsToOpen()
    {
        const auto card = std::filesystem::read_symlink ("/proc/asound/UM1").string().substr (4);
        const auto start = std::chrono::steady_clock::now();
        X::run ("exec 3>/dev/snd/midiC" + card + "D0");
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }

    // The kernel's close gave up draining a buffer the device would not take, so far.
    static size_t drainTimeouts()
    {
        const auto log = X::run ("dmesg");
        size_t count = 0;
        for (auto at = log.find ("rawmidi drain error"); at != std::string::npos; at = log.find ("rawmidi drain error", at + 1))
            ++count;
        return count;
    }

    bool plugged = false;
    static constexpr const char* name = "UM-1";
};

// Pulls the cable at once: unbinds the gadget from its USB controller.
bool pullCable()
{
    std::ofstream udc ("/sys/kernel/config/usb_gadget/umvm/UDC");
    udc << "\n";
    udc.flush();
    return udc.good();
}

// For a failure message: the cards' raw MIDI state and where each of the
// program's threads waits in the kernel.
std::string whatTheProgramIsDoing (pid_t pid)
{
    return X::run ("cat /proc/asound/card*/midi0; for t in /proc/" + std::to_string (pid) + "/task/*; do "
                   "echo \"$t $(cat $t/comm) $(cat $t/wchan)\"; cat $t/stack; done 2>&1");
}

// A test's folder with the image in it: always a file, since a guard keeps the
// built-in stand-in image from system devices.
struct VmWorkspace : public Workspace
{
    VmWorkspace() { writeFile (image, builtInImage()); }

    const std::string image = path ("Flanger.syx");
};

const std::string imageTitle = "Flanger version ";

// The program under test: this build's, or another build named in
// FLASHMERE_PROGRAM (to measure an older one the same way).
std::string program() { return env ("FLASHMERE_PROGRAM").empty() ? FLASHMERE_EXECUTABLE : env ("FLASHMERE_PROGRAM"); }

// Clicks the window's close button straight through the X server (no helper
// program to start) and returns the time the click was delivered.
std::chrono::steady_clock::time_point clickCloseButtonThroughXTest (const std::string& windowId)
{
    const auto g = X::geometry (windowId);
    // A window already gone fails the test elsewhere; here it must not end the process.
    const auto previousHandler = XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return std::chrono::steady_clock::now();
    int x = 0, y = 0;
    ::Window child = 0;
    XTranslateCoordinates (display, std::stoul (windowId), DefaultRootWindow (display),
                           closeButtonX (g.width), closeButtonY, &x, &y, &child);
    XTestFakeMotionEvent (display, -1, x, y, CurrentTime);
    XSync (display, False);
    std::this_thread::sleep_for (100ms);
    XTestFakeButtonEvent (display, 1, True, CurrentTime);
    XTestFakeButtonEvent (display, 1, False, CurrentTime);
    XSync (display, False);
    const auto clicked = std::chrono::steady_clock::now();
    XCloseDisplay (display);
    XSetErrorHandler (previousHandler);
    return clicked;
}

// Closes the window with its close button and times the close from the click
// the window took (it went away, or the program ended) to the program's end. A
// click the emulated display lost is repeated. Nothing when no click was taken.
struct TimedClose
{
    std::optional<int> status;
    double seconds = 0;
};

std::optional<TimedClose> timedClose (RunningProgram& program, const std::string& window)
{
    for (int click = 0; click < 3; ++click)
    {
        waitUntilListening (window);
        const auto clicked = clickCloseButtonThroughXTest (window);
        if (waitUntil ([&] { return program.waitForExit (0ms).has_value()
                                       || X::findWindows (program.pid(), imageTitle).empty(); }, promptly (2s)))
        {
            const auto status = program.waitForExit (promptly (15s));
            return TimedClose { status, std::chrono::duration<double> (std::chrono::steady_clock::now() - clicked).count() };
        }
        std::fprintf (stderr, "the close button did not take the click; clicking again\n");
    }
    return {};
}

// A few busy loops on the machine's processors, for as long as it lives.
class Load
{
public:
    explicit Load (int loops)
    {
        for (int i = 0; i < loops; ++i)
            loopers.push_back (std::make_unique<Helper> (std::vector<std::string> { "sh", "-c", "while :; do :; done" }));
    }

private:
    std::vector<std::unique_ptr<Helper>> loopers;
};

// A busy loop on each of the machine's two processors. The driver then refills
// its USB transfers late and from wherever it gets to run, which widens the
// kernel's window for stale bytes on the wire (see
// UnderLoadTheWayTheProgramWritesStaysByteExact): a way of writing that leaves
// the window open shows it within a few runs.
Load loadThatWidensTheRaceWindow() { return Load (2); }

// The program run as a script runs it, without a display: its exit status
// (nothing when it did not end in time) and its standard error.
struct ScriptRun
{
    std::optional<int> status;
    std::string errors;

    // The last lines of standard error.
    std::vector<std::string> lastLines (size_t count) const
    {
        std::vector<std::string> lines;
        std::istringstream in (errors);
        for (std::string line; std::getline (in, line);)
            if (! line.empty())
                lines.push_back (line);
        lines.erase (lines.begin(), lines.end() - static_cast<std::ptrdiff_t> (std::min (count, lines.size())));
        return lines;
    }
};

ScriptRun runWithoutDisplay (const Workspace& w, std::vector<std::string> arguments, std::chrono::milliseconds timeout)
{
    const auto errorsFile = w.path ("errors.txt");
    arguments.insert (arguments.begin(), { "-c", "exec \"$0\" \"$@\" 2>\"$FLASHMERE_TEST_ERRORS\"", program() });
    RunningProgram running (arguments, { { "DISPLAY", "" }, { "FLASHMERE_TEST_ERRORS", errorsFile } }, "/bin/sh");
    ScriptRun run { running.waitForExit (timeout), {} };
    const auto errors = readFile (errorsFile);
    run.errors.assign (errors.begin(), errors.end());
    return run;
}

// Standard error ends with one line per pedal saying how its update ended,
// then the count: every pedal at these places must have completed.
void expectEveryPedalReportedCompleted (const ScriptRun& run, const std::vector<int>& places)
{
    const auto lines = run.lastLines (places.size() + 1);
    ASSERT_EQ (lines.size(), places.size() + 1) << run.errors;
    for (const auto place : places)
    {
        const auto start = "Output " + std::to_string (place) + " (";
        EXPECT_EQ (std::count_if (lines.begin(), lines.end() - 1, [&] (const std::string& line)
        {
            return line.rfind (start, 0) == 0 && line.find ("): Update completed") != std::string::npos;
        }), 1) << "output " << place << "\n" << run.errors;
    }
    const auto count = std::to_string (places.size());
    EXPECT_EQ (lines.back(), count + " of " + count + " pedals were updated");
}

// "1,2": the list --outputid takes.
std::string listOf (const std::vector<int>& places)
{
    std::string list;
    for (const auto place : places)
        list += (list.empty() ? "" : ",") + std::to_string (place);
    return list;
}

// Chooses the output at this place of the list (1 is the first) in the
// window's device selector, with the keyboard, and returns when the choice was
// taken: the update button went green. Nothing when it was not.
std::optional<Sent> chooseInSelector (RunningProgram& program, const std::string& window, int position,
                                      const char* screenshot = nullptr)
{
    // The list: "(Disconnected)", a separator, then the outputs in amidi's order.
    if (! MainWindowControls::openDeviceSelector (program, window))
        return {};
    const auto list = waitForPaintedWindow (program, "menu");
    if (list.empty())
        return {};
    if (screenshot != nullptr)
        X::screenshot (screenshot);
    for (int step = 1; step <= position; ++step)
        if (! pressInList (list, "Down", changed (list, {}), "the device list"))
            return {};
    const auto chosen = pressInList (list, "Return", [&] { return MainWindowControls::updateButtonIsGreen (window); }, "the device list");
    if (! chosen)
        return {};
    return chosen;
}

// An image of equal long messages (10000 bytes in the tests), which the
// program's writes of a buffer each cut across.
Bytes imageOfLongMessages (size_t messages, size_t length)
{
    Bytes image;
    for (size_t m = 0; m < messages; ++m)
    {
        image.push_back (0xf0);
        for (size_t i = 2; i < length; ++i)
            image.push_back (static_cast<unsigned char> ((m * 31 + i * 7) & 0x7f));
        image.push_back (0xf7);
    }
    return image;
}

class UsbMidi : public testing::Test
{
protected:
    void SetUp() override
    {
        if (! insideTheVirtualMachine())
            GTEST_SKIP() << "runs inside the virtual machine of scripts/test-usb-midi";
        if (! pedalIsPlugged())
        {
            ASSERT_TRUE (gadget ("plug") && waitUntil (pedalIsPlugged, 20s)) << "the pedal did not come back";
        }
        position = amidiList().pedal;
        ASSERT_GT (position, 0) << X::run ("amidi -l");
    }

    std::vector<std::string> autoUpdate (const VmWorkspace& w) const
    {
        return { "--autoupdate", "--outputid", std::to_string (position), "--file", w.image };
    }

    int position = 0;
};
}

TEST_F (UsbMidi, ThePedalIsListedUnderItsProductNameWhereAmidiListsIt)
{
    const auto names = createSystemMidiDevices()->getOutputNames();
    SCOPED_TRACE (names.joinIntoString (" | ").toStdString() + "\n" + X::run ("amidi -l"));

    ASSERT_EQ (names.size(), amidiList().outputs);
    EXPECT_TRUE (names[position - 1].startsWith (pedalName));
    EXPECT_EQ (std::count_if (names.begin(), names.end(), [] (const juce::String& n) { return n.contains (pedalName); }), 1);
}

TEST_F (UsbMidi, AnUpdateStartedFromTheWindowArrivesByteExact)
{
    VmWorkspace w;
    RunningProgram program ({ "--file", w.image }, {}, ::program());
    const auto window = waitForMainWindow (program, imageTitle, promptly (20s));
    ASSERT_FALSE (window.empty());

    ASSERT_TRUE (chooseInSelector (program, window, position, FLASHMERE_SCREENSHOT_DIR "/usb-midi-device-list.png"))
        << "the pedal was not opened";

    // Started only now: the reader gives up after a minute without a byte, and
    // on a busy machine the emulated window can take that long to get here.
    PedalCapture pedal (w.path ("pedal.syx"));
    ASSERT_TRUE (pedal.isReady());

    const auto started = MainWindowControls::startUpdate (window, [&] { return pedal.size() > 0; });
    if (! started)
        X::screenshot (FLASHMERE_SCREENSHOT_DIR "/usb-midi-update-not-started.png");
    ASSERT_TRUE (started) << whatTheProgramIsDoing (program.pid());
    EXPECT_TRUE (waitForSize (w.path ("pedal.syx"), builtInImage().size(), promptly (30s)));
    EXPECT_EQ (pedal.finish(), builtInImage()) << pedal.readerReport();
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/usb-midi-update-completed.png");

    EXPECT_FALSE (program.waitForExit (300ms).has_value()) << "quit without --autoupdate";

    // The yardstick for the close after a pull below, on the same machine at the same time.
    const auto closed = timedClose (program, window);
    ASSERT_TRUE (closed.has_value());
    std::printf ("close to exit after a completed update: %.3f s\n", closed->seconds);
    EXPECT_EQ (closed->status, std::optional<int> (0));
}

TEST_F (UsbMidi, RepeatedAutoUpdatesArriveByteExact)
{
    const int runs = std::max (1, std::atoi (env ("FLASHMERE_USB_MIDI_RUNS").empty() ? "18" : env ("FLASHMERE_USB_MIDI_RUNS").c_str()));
    int exact = 0;
    for (int run = 1; run <= runs; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        VmWorkspace w;
        PedalCapture pedal (w.path ("pedal.syx"));
        ASSERT_TRUE (pedal.isReady());

        RunningProgram program (autoUpdate (w), {}, ::program());
        EXPECT_EQ (program.waitForExit (promptly (60s)), std::optional<int> (0));
        const auto capture = pedal.finish();
        EXPECT_EQ (capture, builtInImage()) << pedal.readerReport();
        exact += capture == builtInImage() ? 1 : 0;
        std::printf ("run %d: %s, first to last byte %.3f s\n", run, capture == builtInImage() ? "exact" : "DIFFERENT",
                     pedal.firstToLastSeconds());
    }
    std::printf ("%d of %d runs byte-exact\n", exact, runs);
}

TEST_F (UsbMidi, APauseAfterEachMessageArrivesByteExactAndTakesThePausesLonger)
{
    // The same file with no pause and with --pause 5: both byte-exact, the
    // second longer by about its 393 pauses.
    double seconds[2] = {};
    for (const int pause : { 0, 5 })
    {
        SCOPED_TRACE ("--pause " + std::to_string (pause));
        VmWorkspace w;
        PedalCapture pedal (w.path ("pedal.syx"));
        ASSERT_TRUE (pedal.isReady());

        auto arguments = autoUpdate (w);
        arguments.insert (arguments.begin() + 1, { "--pause", std::to_string (pause) });
        RunningProgram program (arguments, {}, ::program());
        EXPECT_EQ (program.waitForExit (promptly (60s)), std::optional<int> (0));
        EXPECT_EQ (pedal.finish(), builtInImage()) << pedal.readerReport();
        seconds[pause > 0 ? 1 : 0] = pedal.firstToLastSeconds();
    }

    const double pauses = 393 * 0.005;
    std::printf ("first to last byte: %.3f s, with --pause 5 %.3f s: %.3f s longer (393 pauses of 5 ms: %.3f s)\n",
                 seconds[0], seconds[1], seconds[1] - seconds[0], pauses);
    EXPECT_GE (seconds[1] - seconds[0], 0.9 * pauses) << "the pauses did not all happen";
}

TEST_F (UsbMidi, AFileImageArrivesByteExactMessagesLargerThanTheBufferToo)
{
    // Messages of many lengths, some longer than the kernel's 4096-byte output buffer.
    Bytes image;
    int seed = 1;
    for (const size_t length : { 9u, 2u, 599u, 4096u, 4097u, 10000u, 3u, 600u, 8193u })
    {
        image.push_back (0xf0);
        for (size_t i = 2; i < length; ++i)
            image.push_back (static_cast<unsigned char> ((seed++ * 37) & 0x7f));
        image.push_back (0xf7);
    }
    VmWorkspace w;
    writeFile (w.image, image);
    PedalCapture pedal (w.path ("pedal.syx"));
    ASSERT_TRUE (pedal.isReady());

    RunningProgram program (autoUpdate (w), {}, ::program());
    EXPECT_EQ (program.waitForExit (promptly (60s)), std::optional<int> (0));
    EXPECT_EQ (pedal.finish(), image) << pedal.readerReport();
}

TEST_F (UsbMidi, APortHeldByAnotherProgramIsReportedAndNothingIsSent)
{
    VmWorkspace w;
    Helper holder ({ "sh", "-c", "exec 3>" + hostCardDevice() + " && echo held && exec sleep 600" });
    ASSERT_EQ (holder.readLine(), "held\n");
    PedalCapture pedal (w.path ("pedal.syx"));
    ASSERT_TRUE (pedal.isReady());

    RunningProgram program (autoUpdate (w), {}, ::program());
    // The warning box has no title; it comes before the main window.
    const auto box = waitForPaintedWindow (program, "", promptly (20s));
    ASSERT_FALSE (box.empty());
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/usb-midi-port-held.png");
    ASSERT_TRUE (press (box, "Return", [&] { return ! X::findWindows (program.pid(), imageTitle).empty(); }, "the warning box"));

    const auto window = waitForMainWindow (program, imageTitle, promptly (20s));
    ASSERT_FALSE (window.empty());
    EXPECT_FALSE (program.waitForExit (1s).has_value());
    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (1));
    EXPECT_TRUE (pedal.finish().empty());
}

TEST_F (UsbMidi, PullingTheCableFailsTheUpdateTheWindowClosesPromptlyAndAfterPluggingBackInAnUpdateArrives)
{
    {
        VmWorkspace w;
        PedalCapture pedal (w.path ("pedal.syx"));
        ASSERT_TRUE (pedal.isReady());

        // The cable is pulled as soon as the transfer is under way, which can be
        // before the window counts as ready: a fast transfer would otherwise end
        // first. The program stays after the failure, and its window is waited
        // for then.
        RunningProgram program (autoUpdate (w), {}, ::program());
        const auto started = waitUntil ([&] { return pedal.size() >= 20000; }, promptly (30s));
        if (! started)
            X::screenshot (FLASHMERE_SCREENSHOT_DIR "/usb-midi-cable-pull-not-started.png");
        ASSERT_TRUE (started) << pedal.size() << " bytes\n" << whatTheProgramIsDoing (program.pid());
        ASSERT_TRUE (pullCable());
        const auto window = waitForMainWindow (program, imageTitle, promptly (20s));
        ASSERT_FALSE (window.empty());

        const auto capture = pedal.finish();
        EXPECT_LT (capture.size(), builtInImage().size());
        EXPECT_TRUE (std::equal (capture.begin(), capture.end(), builtInImage().begin())) << capture.size() << " bytes";
        EXPECT_FALSE (program.waitForExit (1s).has_value()) << "quit after a failed update";
        X::screenshot (FLASHMERE_SCREENSHOT_DIR "/usb-midi-cable-pulled.png");

        // The kernel would hold a close of the port for 10 s; the window must not
        // wait for it. The bound stays under those 10 s but leaves room for a
        // busy machine, where even a close after a completed update has taken 4.5 s
        // under emulation (the figure is printed, against the one above).
        const auto closed = timedClose (program, window);
        ASSERT_TRUE (closed.has_value()) << whatTheProgramIsDoing (program.pid());
        std::printf ("close to exit after the pull: %.3f s\n", closed->seconds);
        EXPECT_EQ (closed->status, std::optional<int> (1));
        EXPECT_LT (closed->seconds, 8.0);
    }

    ASSERT_TRUE (gadget ("plug") && waitUntil (pedalIsPlugged, 20s)) << "the pedal did not come back";
    position = amidiList().pedal;
    VmWorkspace w;
    PedalCapture pedal (w.path ("pedal.syx"));
    ASSERT_TRUE (pedal.isReady());
    RunningProgram program (autoUpdate (w), {}, ::program());
    EXPECT_EQ (program.waitForExit (promptly (60s)), std::optional<int> (0));
    EXPECT_EQ (pedal.finish(), builtInImage()) << pedal.readerReport();
}

// A pedal is unplugged and plugged back in to put it into update mode. It comes
// back under the same card number, id and name, so it is still the chosen
// device; the handle the program held on it died with the unplug.
TEST_F (UsbMidi, APedalUnpluggedAndPluggedBackInWhileIdleTakesTheNextUpdateWhole)
{
    VmWorkspace w;
    RunningProgram program ({ "--file", w.image }, {}, ::program());
    const auto window = waitForMainWindow (program, imageTitle, promptly (20s));
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (chooseInSelector (program, window, position)) << "the pedal was not opened";

    const auto device = hostCardDevice();
    ASSERT_TRUE (gadget ("down") && waitUntil ([] { return ! pedalIsPlugged(); }, 20s)) << "the pedal did not go";
    ASSERT_TRUE (gadget ("plug") && waitUntil (pedalIsPlugged, 20s)) << "the pedal did not come back";
    ASSERT_EQ (amidiList().pedal, position);
    ASSERT_EQ (hostCardDevice(), device) << "back under another card number: another identity, not this case";

    PedalCapture pedal (w.path ("pedal.syx"));
    ASSERT_TRUE (pedal.isReady());
    const auto started = MainWindowControls::startUpdate (window, [&] { return pedal.size() > 0; });
    if (! started)
        X::screenshot (FLASHMERE_SCREENSHOT_DIR "/usb-midi-plugged-back-not-started.png");
    ASSERT_TRUE (started) << "nothing arrived (the update went to the dead handle?)\n" << whatTheProgramIsDoing (program.pid());
    EXPECT_TRUE (waitForSize (w.path ("pedal.syx"), builtInImage().size(), promptly (30s)));
    EXPECT_EQ (pedal.finish(), builtInImage()) << pedal.readerReport();
    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}

// A device that stops taking bytes fails the update as stalled. The program's
// handle on it held a full output buffer, which the kernel's close would drain
// for 10 s while holding the device's open lock: choosing the device again
// opened it on the message thread and froze the window until then.
TEST_F (UsbMidi, AStalledDeviceChosenAgainAnswersAtOnce)
{
    StalledDevice stalled;
    ASSERT_TRUE (stalled.plugged);
    const auto place = amidiList (StalledDevice::name).pedal;
    ASSERT_GT (place, 0) << X::run ("amidi -l");

    const auto drainTimeoutsBefore = StalledDevice::drainTimeouts();

    VmWorkspace w;
    RunningProgram program ({ "--file", w.image }, {}, ::program());
    const auto window = waitForMainWindow (program, imageTitle, promptly (20s));
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (chooseInSelector (program, window, place)) << "the device was not opened";

    // The device takes a few bytes, then nothing: the update fails once
    // MidiOutputPort::stallTimeoutMs (10 s) have gone by without progress, and
    // the device is no longer chosen.
    ASSERT_TRUE (MainWindowControls::startUpdate (window, [&] { return ! MainWindowControls::updateButtonIsReady (window); }));
    const auto failed = waitUntil ([&] { return ! MainWindowControls::updateButtonIsGreen (window); }, promptly (30s));
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/usb-midi-stalled.png");
    ASSERT_TRUE (failed) << whatTheProgramIsDoing (program.pid());

    // The failure is shown once the port is closed: nothing is left holding
    // the device, and its close did not wait out the kernel's drain. (How long
    // that wait still had to run when the device is chosen again depends on how
    // fast the emulated display is; the kernel's log says whether it happened.)
    const auto stillOpen = StalledDevice::isOpen();
    const auto openSeconds = StalledDevice::secondsToOpen();
    EXPECT_TRUE (waitUntil ([] { return ! StalledDevice::isOpen(); }, promptly (30s)));
    const auto drainTimeouts = StalledDevice::drainTimeouts() - drainTimeoutsBefore;

    const auto chosen = chooseInSelector (program, window, place);
    ASSERT_TRUE (chosen) << whatTheProgramIsDoing (program.pid());
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - chosen->at).count();
    std::printf ("after the stall: the port %s when the failure showed, %zu drain timeout(s) in the kernel's log, "
                 "another program opened the device in %.3f s, the window showed it chosen again %.3f s after the key\n",
                 stillOpen ? "was still closing" : "had closed", drainTimeouts, openSeconds, seconds);
    EXPECT_FALSE (stillOpen);
    EXPECT_EQ (drainTimeouts, 0u) << "the close drained the stalled buffer for 10 s, holding the device's open lock";
    EXPECT_LT (openSeconds, promptly (2s).count() / 1000.0);

    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}

// A stop (here SIGTERM without a display) that comes while a message is on
// its way, its first bytes written and the rest not yet, lets that message
// finish: the pedal
// ends with whole messages, never a cut one. The stops fall at different
// points of a message.
TEST_F (UsbMidi, AStopLetsTheMessageOnItsWayFinish)
{
    constexpr size_t length = 10000;
    const auto image = imageOfLongMessages (40, length);
    VmWorkspace w;
    writeFile (w.image, image);

    for (const size_t stopAfter : { 30000u, 45000u, 64000u })
    {
        SCOPED_TRACE ("stop after " + std::to_string (stopAfter) + " bytes");
        PedalCapture pedal (w.path ("pedal.syx"));
        ASSERT_TRUE (pedal.isReady());
        std::vector<std::string> command { "env", "-u", "DISPLAY", ::program() };
        for (const auto& a : autoUpdate (w))
            command.push_back (a);
        Helper program (command);

        ASSERT_TRUE (waitUntil ([&] { return pedal.size() >= stopAfter; }, promptly (30s))) << pedal.size() << " bytes";
        program.signal (SIGTERM);
        const auto status = program.waitForExit (promptly (15s));
        EXPECT_EQ (status, std::optional<int> (1)) << (status ? program.readAll() : "still running");
        const auto capture = pedal.finish();

        std::printf ("stopped after %zu bytes: %zu arrived (%.2f messages)\n", stopAfter, capture.size(),
                     static_cast<double> (capture.size()) / length);
        EXPECT_LT (capture.size(), image.size()) << "the update ended before the stop";
        EXPECT_EQ (capture.size() % length, 0u) << "a cut message";
        EXPECT_TRUE (std::equal (capture.begin(), capture.end(), image.begin()));
    }
}

// The kernel copies a write into the output buffer only after marking that
// region filled (see the ALSA port): while earlier bytes are still going out,
// the driver can send stale bytes in place of new ones. Load on the processors
// and a small buffer widen that window. The way the program writes (whole
// buffers of gathered messages, each into an idle, empty buffer) must stay
// byte-exact there, and so must one message per write into an idle, empty
// buffer (its way before); the old way (one blocking write per message,
// straight after the other) is counted alongside, for comparison.
TEST_F (UsbMidi, UnderLoadTheWayTheProgramWritesStaysByteExact)
{
    const int runs = runsFrom ("FLASHMERE_USB_MIDI_RACE_RUNS", 4);
    const int programRuns = runsFrom ("FLASHMERE_USB_MIDI_RACE_PROGRAM_RUNS", 2);

    VmWorkspace w;
    const auto load = loadThatWidensTheRaceWindow();
    // chunk: bytes per write, 0 for one message each.
    struct Way { const char* mode; int buffer; int chunk; bool mustBeExact; };
    const Way ways[] = { { "stream", 4096, 0, false }, { "stream", 256, 0, false },
                         { "empty-drain", 4096, 0, true }, { "empty-drain", 256, 0, true },
                         { "empty-drain", 4096, 4096, true }, { "empty-drain", 256, 256, true },
                         { "empty-drain", 16384, 16384, true }, { "empty-drain", 65536, 65536, true } };

    for (const auto& way : ways)
    {
        int exact = 0;
        double seconds = 0;
        for (int run = 0; run < runs; ++run)
        {
            PedalCapture pedal (w.path ("pedal.syx"));
            ASSERT_TRUE (pedal.isReady());
            Helper sender ({ "env", std::string ("MIDIIO_MODE=") + way.mode, "MIDIIO_OBUF=" + std::to_string (way.buffer),
                             FLASHMERE_MIDIIO, "send", env ("UMVM_HOST_CARD"), w.image, std::to_string (way.chunk) });
            const auto report = sender.readAll();
            EXPECT_EQ (sender.waitForExit (60s), std::optional<int> (0)) << report;
            const auto capture = pedal.finish();
            exact += capture == builtInImage() ? 1 : 0;
            seconds += pedal.firstToLastSeconds();
            if (capture != builtInImage())
                std::printf ("  %s, buffer %d, %s: %zu bytes arrived of %zu, first difference at %zu\n", way.mode, way.buffer,
                             way.chunk == 0 ? "a message per write" : "a buffer per write",
                             capture.size(), builtInImage().size(),
                             static_cast<size_t> (std::mismatch (capture.begin(), capture.end(), builtInImage().begin()).first - capture.begin()));
        }
        std::printf ("under load, %-11s buffer %5d, %-19s: %d of %d byte-exact, first to last byte %.3f s on average\n",
                     way.mode, way.buffer, way.chunk == 0 ? "a message per write" : "a buffer per write",
                     exact, runs, runs > 0 ? seconds / runs : 0.0);
        if (way.mustBeExact)
        {
            EXPECT_EQ (exact, runs) << way.mode << ", buffer " << way.buffer << ", chunk " << way.chunk;
        }
    }

    int exact = 0;
    for (int run = 0; run < programRuns; ++run)
    {
        PedalCapture pedal (w.path ("pedal.syx"));
        ASSERT_TRUE (pedal.isReady());
        RunningProgram program (autoUpdate (w), {}, ::program());
        EXPECT_EQ (program.waitForExit (promptly (120s)), std::optional<int> (0));
        const auto capture = pedal.finish();
        exact += capture == builtInImage() ? 1 : 0;
        std::printf ("  the program under load, run %d: %s, first to last byte %.3f s\n", run + 1,
                     capture == builtInImage() ? "exact" : "DIFFERENT", pedal.firstToLastSeconds());
    }
    std::printf ("under load, the program: %d of %d byte-exact\n", exact, programRuns);
    EXPECT_EQ (exact, programRuns);
}

// The pedal plugged in while Flashmere runs, as its update mode has it: the
// window follows the kernel's notice, lists the pedal, chooses it and turns
// green; a script's --wait waits for it; a chosen pedal unplugged while idle
// shows "(Disconnected)" and red without a press.
TEST_F (UsbMidi, APedalPluggedInAfterTheStartIsListedChosenAndUpdated)
{
    ASSERT_TRUE (pullCable());
    ASSERT_TRUE (waitUntil ([] { return ! pedalIsPlugged(); }, 20s));

    VmWorkspace w;
    RunningProgram program ({ "--file", w.image }, {}, ::program());
    const auto window = waitForPaintedWindow (program, imageTitle, promptly (20s));
    ASSERT_FALSE (window.empty());
    EXPECT_FALSE (MainWindowControls::updateButtonIsGreen (window));

    std::this_thread::sleep_for (3s);   // the user plugs the pedal in a while later
    ASSERT_TRUE (gadget ("plug") && waitUntil (pedalIsPlugged, 20s)) << "the pedal did not come";
    const auto pluggedAt = std::chrono::steady_clock::now();
    ASSERT_TRUE (waitUntil ([&] { return MainWindowControls::updateButtonIsReady (window); }, promptly (10s)))
        << "the pedal plugged in was not chosen";
    std::printf ("plugged in to green: %.3f s\n", std::chrono::duration<double> (std::chrono::steady_clock::now() - pluggedAt).count());
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/usb-midi-pedal-plugged-in-after-the-start.png");

    PedalCapture pedal (w.path ("pedal.syx"));
    ASSERT_TRUE (pedal.isReady());
    ASSERT_TRUE (MainWindowControls::startUpdate (window, [&] { return pedal.size() > 0; })) << whatTheProgramIsDoing (program.pid());
    EXPECT_TRUE (waitForSize (w.path ("pedal.syx"), builtInImage().size(), promptly (30s)));
    EXPECT_EQ (pedal.finish(), builtInImage()) << pedal.readerReport();

    // Unplugged while idle: no press needed to learn of it.
    ASSERT_TRUE (waitUntil ([&] { return MainWindowControls::updateButtonIsReady (window); }, promptly (20s)));
    ASSERT_TRUE (pullCable());
    const auto pulledAt = std::chrono::steady_clock::now();
    ASSERT_TRUE (waitUntil ([&]
    {
        const auto c = X::pixel (window, MainWindowControls::updateButtonX, MainWindowControls::updateButtonY);
        return c.red > c.green + 20;
    }, promptly (10s))) << "the unplugged pedal still counts as open";
    std::printf ("unplugged to red: %.3f s\n", std::chrono::duration<double> (std::chrono::steady_clock::now() - pulledAt).count());
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/usb-midi-pedal-unplugged-while-idle.png");

    const auto closed = timedClose (program, window);
    ASSERT_TRUE (closed.has_value());
    EXPECT_EQ (closed->status, std::optional<int> (0));
}

TEST_F (UsbMidi, AScriptWaitsForThePedalOrSaysNoneCame)
{
    ASSERT_TRUE (pullCable());
    ASSERT_TRUE (waitUntil ([] { return ! pedalIsPlugged(); }, 20s));

    // No pedal: the wait runs out after about three seconds.
    {
        VmWorkspace w;
        const auto startedAt = std::chrono::steady_clock::now();
        RunningProgram program ({ "--autoupdate", "--wait", "3", "--file", w.image }, { { "DISPLAY", "" } }, ::program());
        EXPECT_EQ (program.waitForExit (promptly (30s)), std::optional<int> (1));
        const auto took = std::chrono::duration<double> (std::chrono::steady_clock::now() - startedAt).count();
        std::printf ("--wait 3 with no pedal ended after %.3f s\n", took);
        EXPECT_GE (took, 3.0);
    }

    // Started first; the pedal comes three seconds later and is updated whole.
    VmWorkspace w;
    RunningProgram program ({ "--autoupdate", "--wait", "60", "--file", w.image }, { { "DISPLAY", "" } }, ::program());
    std::this_thread::sleep_for (3s);
    ASSERT_TRUE (gadget ("plug"));
    std::unique_ptr<PedalCapture> pedal;
    ASSERT_TRUE (waitUntil ([&]
    {
        pedal = std::make_unique<PedalCapture> (w.path ("pedal.syx"));
        return pedal->isReady();
    }, 20s)) << "the pedal's end of the cable did not come";
    EXPECT_EQ (program.waitForExit (promptly (60s)), std::optional<int> (0));
    EXPECT_EQ (pedal->finish(), builtInImage()) << pedal->readerReport();
}

// Two pedals on two USB devices, updated by one run, the same image to each at
// once, run after run, under the load that widens the kernel's window for
// stale bytes: both byte-exact every time. The runs take turns naming the
// pedals' places and --all (every output under the pedal's name).
TEST_F (UsbMidi, TwoPedalsOnTwoDevicesAreUpdatedAtOnceByOneRunByteExactUnderLoad)
{
    const SecondDevice second (1);
    ASSERT_GE (second.card, 0) << X::run ("cat /proc/asound/cards");
    ASSERT_EQ (placesOfCard (hostCardNumber()), std::vector<int> { position });
    const auto secondPlaces = placesOfCard (second.card);
    ASSERT_EQ (secondPlaces.size(), 1u);
    const std::vector<int> places { position, secondPlaces[0] };
    const std::vector<std::string> selections[] = { { "--outputid", listOf (places) }, { "--all" } };

    const int runs = runsFrom ("FLASHMERE_USB_MIDI_PEDALS_RUNS", 10);
    VmWorkspace w;
    const auto load = loadThatWidensTheRaceWindow();
    int exact = 0;
    for (int run = 1; run <= runs; ++run)
    {
        const auto& selection = selections[(run - 1) % 2];
        SCOPED_TRACE ("run " + std::to_string (run) + ", " + selection[0]);
        PedalCapture pedal (w.path ("pedal.syx")), other (w.path ("second.syx"), SecondDevice::end (0));
        ASSERT_TRUE (pedal.isReady() && other.isReady());

        auto arguments = selection;
        arguments.insert (arguments.end(), { "--autoupdate", "--file", w.image });
        const auto result = runWithoutDisplay (w, arguments, promptly (120s));
        const auto pedalBytes = pedal.finish();
        const auto otherBytes = other.finish (0ms);

        EXPECT_EQ (result.status, std::optional<int> (0)) << result.errors;
        EXPECT_EQ (pedalBytes, builtInImage()) << pedal.readerReport();
        EXPECT_EQ (otherBytes, builtInImage()) << other.readerReport();
        exact += pedalBytes == builtInImage() && otherBytes == builtInImage() ? 1 : 0;

        // Written at once: each transfer was under way while the other went on.
        const auto a = pedal.arrivals(), b = other.arrivals();
        const auto together = a && b ? std::min (a->last, b->last) - std::max (a->first, b->first) : -1.0;
        std::printf ("run %d (%s): %s, %s; first to last byte %.3f s and %.3f s, both under way for %.3f s\n", run,
                     selection[0].c_str(), pedalBytes == builtInImage() ? "exact" : "DIFFERENT",
                     otherBytes == builtInImage() ? "exact" : "DIFFERENT", pedal.firstToLastSeconds(),
                     other.firstToLastSeconds(), together);
        for (const auto& line : result.lastLines (3))
            std::printf ("  %s\n", line.c_str());
        expectEveryPedalReportedCompleted (result, places);
        EXPECT_GT (together, 0.0) << "the pedals were not written at once";
    }
    std::printf ("%d of %d runs byte-exact on both pedals\n", exact, runs);
}

// A device with two ports: one run updates both byte-exact, writing one port
// after the other (a device's ports are written in turn), as the times the
// bytes arrived at the device's end show.
TEST_F (UsbMidi, BothPortsOfOneDeviceAreUpdatedInOneRunOneAfterTheOther)
{
    const SecondDevice device (2);
    ASSERT_GE (device.card, 0) << X::run ("cat /proc/asound/cards");
    const auto places = placesOfCard (device.card);
    ASSERT_EQ (places.size(), 2u);

    VmWorkspace w;
    for (int run = 1; run <= 3; ++run)
    {
        SCOPED_TRACE ("run " + std::to_string (run));
        PedalCapture first (w.path ("port1.syx"), SecondDevice::end (0)), second (w.path ("port2.syx"), SecondDevice::end (1));
        ASSERT_TRUE (first.isReady() && second.isReady());

        const auto result = runWithoutDisplay (w, { "--autoupdate", "--outputid", listOf (places), "--file", w.image },
                                               promptly (120s));
        const auto firstBytes = first.finish();
        const auto secondBytes = second.finish (0ms);

        EXPECT_EQ (result.status, std::optional<int> (0)) << result.errors;
        EXPECT_EQ (firstBytes, builtInImage()) << first.readerReport();
        EXPECT_EQ (secondBytes, builtInImage()) << second.readerReport();

        const auto a = first.arrivals(), b = second.arrivals();
        ASSERT_TRUE (a && b) << first.readerReport() << second.readerReport();
        const auto start = std::min (a->first, b->first);
        const auto gap = a->first < b->first ? b->first - a->last : a->first - b->last;
        std::printf ("run %d: port 1 from %.3f to %.3f s, port 2 from %.3f to %.3f s; the later port's first byte "
                     "%.3f s after the earlier port's last\n", run, a->first - start, a->last - start,
                     b->first - start, b->last - start, gap);
        for (const auto& line : result.lastLines (3))
            std::printf ("  %s\n", line.c_str());
        expectEveryPedalReportedCompleted (result, places);
        // Each reader notes a byte when it wakes to read it, a few milliseconds
        // late on a quiet machine and more when the emulation is starved, so a
        // hair of overlap is let pass; ports written interleaved overlap for
        // about all of their seconds.
        EXPECT_GT (gap, -0.05) << "the ports' transfers overlapped: written interleaved";
    }
}
