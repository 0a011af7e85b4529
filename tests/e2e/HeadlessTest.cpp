#include "e2e/EndToEnd.h"
#include "e2e/TestFiles.h"
#include <gtest/gtest.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sys/wait.h>

// The program where no display can be opened, and the questions it answers
// on the command line.

using namespace std::chrono_literals;

namespace
{
const std::string displayNeeded
    = "Flashmere needs a display to open its window; with --autoupdate it updates the pedal without one.\n";


std::string readText (const std::string& path)
{
    const auto bytes = readFile (path);
    return std::string (bytes.begin(), bytes.end());
}

// The real program with DISPLAY unset (or set to `display`), its standard
// output and standard error going to files of the workspace. The shell execs
// the program, so it keeps the process id the test signals.
struct HeadlessRun
{
    HeadlessRun (const Workspace& w, std::vector<std::string> arguments, const std::string& virtualDevices,
         const std::string& display = {})
        : out (w.path ("stdout")), err (w.path ("stderr")),
          program (withShell (std::move (arguments), display),
                   { { "FLASHMERE_VIRTUAL_MIDI", virtualDevices }, { "HEADLESS_OUT", out }, { "HEADLESS_ERR", err } },
                   "/bin/sh")
    {
    }

    static std::vector<std::string> withShell (std::vector<std::string> arguments, const std::string& display)
    {
        const auto setDisplay = display.empty() ? std::string ("-u DISPLAY") : "DISPLAY=" + display;
        arguments.insert (arguments.begin(), { "-c", "exec env " + setDisplay + " \"$0\" \"$@\" >\"$HEADLESS_OUT\" 2>\"$HEADLESS_ERR\"",
                                               FLASHMERE_EXECUTABLE });
        return arguments;
    }

    std::optional<int> wait (std::chrono::milliseconds timeout = 60s) { return program.waitForExit (timeout); }
    std::string standardOutput() const { return readText (out); }
    std::string standardError() const  { return readText (err); }

    const std::string out, err;
    RunningProgram program;
};

std::string progressLines()
{
    std::string lines;
    for (int tenth = 1; tenth <= 10; ++tenth)
        lines += "Progress: " + std::to_string (tenth * 10) + "%\n";
    return lines;
}
}

TEST (Headless, AutoUpdateSendsTheImageToTheNumberedDeviceWithProgressOnStandardError)
{
    // The built-in image to the second of two devices, and a file (three
    // messages, a blank in its path) to the first.
    const Bytes file { 0xf0, 0x01, 0xf7, 0xf0, 0x02, 0x03, 0xf7, 0xf0, 0xf7 };

    for (const bool fromFile : { false, true })
    {
        Workspace w;
        writeFile (w.path ("My Firmware.syx"), file);
        const auto arguments = fromFile ? std::vector<std::string> { "--autoupdate", "--file", w.path ("My Firmware.syx") }
                                        : std::vector<std::string> { "--autoupdate", "--outputid", "2" };
        HeadlessRun run (w, arguments, "A,capture=" + w.path ("a.syx") + ";B,rate=2000000,capture=" + w.path ("b.syx"));

        ASSERT_EQ (run.wait(), std::optional<int> (0)) << run.standardError();
        EXPECT_EQ (readFile (w.path (fromFile ? "a.syx" : "b.syx")), fromFile ? file : builtInImage());
        EXPECT_TRUE (readFile (w.path (fromFile ? "b.syx" : "a.syx")).empty());
        // The file's messages end at 33 %, 78 % and 100 %: a line for each tenth reached.
        const auto progress = fromFile ? "Progress: 30%\nProgress: 70%\nProgress: 100%\n" : progressLines();
        EXPECT_EQ (run.standardError(), "Uploading firmware\n" + progress + "Update completed\n");
        EXPECT_EQ (run.standardOutput(), "");
    }
}

TEST (Headless, AnUpdateThatCannotCompleteExitsWithOneHavingSentNothingOrWholeMessages)
{
    // { arguments after --autoupdate, the devices (%c: the capture file), texts expected on standard error }
    struct Case { std::vector<std::string> arguments; std::string devices; std::vector<std::string> said; };
    const Case cases[] = {
        { { "--file", "%d/truncated.syx" }, "Pedal,capture=%c",
          { "Firmware image is not valid SysEx: nothing was sent\n" } },
        { { "--file", "%d/no such file.syx" }, "Pedal,capture=%c",
          { "File %d/no such file.syx not found\n", "Nothing was sent: the firmware file gave no bytes\n" } },
        { { "--outputid", "3" }, "Pedal,capture=%c",
          { "Please select an output device:\n", "Nothing was sent: output 3 could not be opened" } },
        { {}, "Pedal,busy,capture=%c",
          { "Please select an output device:\n", "Nothing was sent: output 1 could not be opened" } },
        { { "--sha256", std::string (64, '0') }, "Pedal,capture=%c",
          { "The image's SHA-256 is not the one given with --sha256: nothing was sent\n" } },
        { { "--sha256", "abc" }, "Pedal,capture=%c", { "--sha256 takes the image's SHA-256, 64 hex digits" } },
        { {}, "Pedal,unplug-after=50,capture=%c",
          { "Uploading firmware\nProgress: 10%\n", "Update failed: the device went away during the transfer\n" } },
    };

    for (const auto& c : cases)
    {
        Workspace w;
        writeFile (w.path ("truncated.syx"), { 0xf0, 0x00, 0x3f, 0x55, 0x00, 0x4b, 0x51 });
        const auto fill = [&] (std::string text)
        {
            for (const auto& [mark, value] : { std::pair<std::string, std::string> { "%d", w.dir.string() }, { "%c", w.path ("pedal.syx") } })
                for (auto at = text.find (mark); at != std::string::npos; at = text.find (mark))
                    text.replace (at, mark.size(), value);
            return text;
        };

        std::vector<std::string> arguments { "--autoupdate" };
        for (const auto& a : c.arguments)
            arguments.push_back (fill (a));

        HeadlessRun run (w, arguments, fill (c.devices));
        SCOPED_TRACE (fill (c.devices));
        ASSERT_EQ (run.wait(), std::optional<int> (1)) << run.standardError();

        const auto capture = readFile (w.path ("pedal.syx"));
        EXPECT_TRUE (isWholeMessagePrefix (capture) && capture.size() < builtInImage().size()) << capture.size() << " bytes";
        for (const auto& text : c.said)
            EXPECT_NE (run.standardError().find (fill (text)), std::string::npos) << run.standardError();
        EXPECT_EQ (run.standardOutput(), "");
    }
}

TEST (Headless, AnOutputNamedOrWaitedForGetsTheImageAndNothingElseDoes)
{
    // { arguments after --autoupdate, the devices (%a, %b: two captures), status, which capture gets the image ("": none),
    //   a text on standard error }
    struct Case { std::vector<std::string> arguments; std::string devices; int status; std::string gets; std::string said; };
    const Case cases[] = {
        { { "--output", "second" }, "First,capture=%a;The Second,capture=%b", 0, "b", "Update completed" },
        { { "--output", "Tindral", "Flanger" }, "Tindral Flanger,capture=%a;Synth,capture=%b", 0, "a", "Update completed" },
        { { "--output", "pedal" }, "Pedal A,capture=%a;Pedal B,capture=%b", 1, "",
          "Nothing was sent: more than one output's name contains \"pedal\": Pedal A, Pedal B" },
        { { "--output", "drum" }, "Synth,capture=%a", 1, "", "Nothing was sent: no output's name contains \"drum\"" },
        { { "--output" }, "Synth,capture=%a", 1, "", "--output takes a part of an output's name" },
        // Plugged in two seconds after the start: waited for by the pedal's name.
        { { "--wait", "60" }, "Synth,capture=%b;Tindral Flanger,plug-after=2,capture=%a", 0, "a",
          "Waiting for an output whose name contains \"Tindral Flanger\"\n" },
        { { "--wait", "1" }, "Synth,capture=%b", 1, "",
          "Nothing was sent: no output whose name contains \"Tindral Flanger\" appeared within 1 second\n" },
        { { "--wait", "60" }, "Tindral Flanger 1,capture=%a;Tindral Flanger 2,capture=%b", 1, "",
          "more than one output's name contains \"Tindral Flanger\"" },
        { { "--wait", "soon" }, "Tindral Flanger,capture=%a", 1, "", "--wait takes a whole number of seconds" },
    };

    for (const auto& c : cases)
    {
        Workspace w;
        auto devices = c.devices;
        for (const auto& [mark, value] : { std::pair<std::string, std::string> { "%a", w.path ("a.syx") }, { "%b", w.path ("b.syx") } })
            if (const auto at = devices.find (mark); at != std::string::npos)
                devices.replace (at, mark.size(), value);

        std::vector<std::string> arguments { "--autoupdate" };
        arguments.insert (arguments.end(), c.arguments.begin(), c.arguments.end());
        HeadlessRun run (w, arguments, devices);
        SCOPED_TRACE (c.devices);

        ASSERT_EQ (run.wait(), std::optional<int> (c.status)) << run.standardError();
        for (const std::string capture : { "a", "b" })
            EXPECT_EQ (readFile (w.path (capture + ".syx")), capture == c.gets ? builtInImage() : Bytes()) << capture;
        EXPECT_NE (run.standardError().find (c.said), std::string::npos) << run.standardError();
    }
}

TEST (Headless, NothingIsSentUnaskedWhateverTheArgumentsHold)
{
    // A path is only a path, an output number must be a number, and bytes that
    // are not UTF-8 (a name copied from another system) crash nothing.
    // { arguments, status, which capture gets the file ("" for none), a text on standard error }
    const std::string notUtf8 = "\xc0\x80" + std::string (200, 'A');
    const Bytes file { 0xf0, 0x01, 0xf7, 0xf0, 0x02, 0xf7 };
    struct Case { std::vector<std::string> arguments; int status; std::string receiver; std::string said; };
    const Case cases[] = {
        { { "--file", "%d/--autoupdate.syx" }, 1, "", displayNeeded },
        { { "--autoupdate", "--file", "%d/x --outputid 2.syx" }, 0, "a.syx", "Update completed\n" },
        { { "--autoupdate", "--outputid=2" }, 1, "", "Nothing was sent: --outputid takes the number of an output" },
        { { "--autoupdate", "--outputid", "two" }, 1, "", "Nothing was sent: --outputid takes the number of an output" },
        { { "--autoupdate", "--outputid", "2x" }, 1, "", "Nothing was sent: --outputid takes the number of an output" },
        { { "--file", notUtf8 }, 1, "", displayNeeded },
        { { "--autoupdate", "--file", notUtf8 }, 1, "", "Nothing was sent: the firmware file gave no bytes\n" },
    };

    for (const auto& c : cases)
    {
        Workspace w;
        writeFile (w.path ("--autoupdate.syx"), file);
        writeFile (w.path ("x --outputid 2.syx"), file);

        std::vector<std::string> arguments;
        for (auto a : c.arguments)
        {
            if (const auto at = a.find ("%d"); at != std::string::npos)
                a.replace (at, 2, w.dir.string());
            arguments.push_back (a);
        }

        HeadlessRun run (w, arguments, "A,capture=" + w.path ("a.syx") + ";B,capture=" + w.path ("b.syx"));
        SCOPED_TRACE (c.arguments.back());
        ASSERT_EQ (run.wait(), std::optional<int> (c.status)) << run.standardError();
        EXPECT_NE (run.standardError().find (c.said), std::string::npos) << run.standardError();
        for (const std::string capture : { "a.syx", "b.syx" })
            EXPECT_EQ (readFile (w.path (capture)), capture == c.receiver ? file : Bytes {}) << capture;
    }
}

TEST (Headless, AReaderOfStandardErrorThatGoesAwayChangesNothing)
{
    // `flashmere --autoupdate 2>&1 | head -1`: once head has its line, every
    // later write finds a closed pipe; the transfer goes on to its own end.
    Workspace w;
    const std::string script = "{ env -u DISPLAY \"$0\" --autoupdate 2>&1; echo $? >\"$STATUS\"; } | head -n 1 >\"$HEAD\"";
    RunningProgram shell ({ "-c", script, FLASHMERE_EXECUTABLE },
                          { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,rate=400000,capture=" + w.path ("pedal.syx") },
                            { "STATUS", w.path ("status") }, { "HEAD", w.path ("head") } },
                          "/bin/sh");
    ASSERT_EQ (shell.waitForExit (60s), std::optional<int> (0));

    EXPECT_EQ (readText (w.path ("head")), "Uploading firmware\n");
    EXPECT_EQ (readText (w.path ("status")), "0\n");
    EXPECT_EQ (readFile (w.path ("pedal.syx")), builtInImage());
}

TEST (Headless, CtrlCOrSigtermStopsTheTransferWithinASecondWithStatusOne)
{
    for (const int signal : { SIGTERM, SIGINT })
    {
        Workspace w;
        // About 12 seconds for the whole image.
        HeadlessRun run (w, { "--autoupdate" }, "Pedal,rate=20000,capture=" + w.path ("pedal.syx"));
        ASSERT_TRUE (waitForSize (w.path ("pedal.syx"), 10 * dataMessage));

        kill (run.program.pid(), signal);
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ (run.wait (promptly (5s)), std::optional<int> (1)) << "signal " << signal;
        EXPECT_LT (std::chrono::steady_clock::now() - start, promptly (1s)) << "signal " << signal;

        const auto capture = readFile (w.path ("pedal.syx"));
        EXPECT_TRUE (isWholeMessagePrefix (capture) && capture.size() < builtInImage().size()) << capture.size() << " bytes";
        EXPECT_NE (run.standardError().find ("Update stopped before it completed\n"), std::string::npos) << run.standardError();
    }
}

TEST (Headless, TheProgressIsOneBarRedrawnInPlaceOnATerminal)
{
    // script(1) gives the program a terminal, which turns its line feeds into CR LF.
    Workspace w;
    const std::string command = "env -u DISPLAY FLASHMERE_VIRTUAL_MIDI='Pedal,rate=2000000' script -qec '\"" FLASHMERE_EXECUTABLE "\" --autoupdate' /dev/null";
    std::string output;
    auto* pipe = popen (command.c_str(), "r");
    ASSERT_NE (pipe, nullptr);
    char buffer[4096];
    while (auto n = fread (buffer, 1, sizeof buffer, pipe))
        output.append (buffer, n);
    ASSERT_EQ (pclose (pipe), 0) << output;

    const std::string bar = "Progress: [";
    EXPECT_EQ (output.find ("Uploading firmware\r\n\r" + bar), 0u) << output;
    EXPECT_NE (output.find ("\r" + bar + "####################--------------------]  50%\r"), std::string::npos) << output;
    EXPECT_NE (output.find ("] 100%\r\nUpdate completed\r\n"), std::string::npos) << output;
    EXPECT_EQ (output.find ("Progress: 10%"), std::string::npos) << "plain lines on a terminal";
}

TEST (Headless, ARunWithoutADisplayNeverConnectsToOne)
{
    // With DISPLAY unset the framework would fall back to the machine's first
    // display as soon as anything of the desktop is made. A run without a
    // display makes nothing of it: an update, a refusal or a file that gave
    // nothing, each traced for the connections it makes.
    const std::pair<const char*, int> cases[] = {
        { "--autoupdate", 0 },
        { "--autoupdate --outputid two", 1 },
        { "--autoupdate --file /no/such.syx", 1 },
    };

    for (const auto& [arguments, status] : cases)
    {
        Workspace w;
        const auto trace = w.path ("connections");
        // LeakSanitizer cannot run under a tracer: off for these runs in the checked builds.
        const auto command = "env -u DISPLAY FLASHMERE_VIRTUAL_MIDI='Pedal' ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                             "strace -f -qq -e trace=connect -o '" + trace
                           + "' '" FLASHMERE_EXECUTABLE "' " + arguments + " 2>/dev/null";
        const auto result = std::system (command.c_str());
        ASSERT_TRUE (std::filesystem::exists (trace)) << "strace could not trace " << arguments;
        EXPECT_EQ (WIFEXITED (result) ? WEXITSTATUS (result) : -1, status) << arguments;
        EXPECT_EQ (readText (trace).find ("X11-unix"), std::string::npos) << arguments << "\n" << readText (trace);
    }
}

TEST (Headless, WithoutAutoUpdateSaysInOneLineThatADisplayIsNeededAndExitsWithOne)
{
    // DISPLAY unset, and naming a display that is not there.
    for (const std::string display : { "", ":97531" })
        for (const auto& arguments : { std::vector<std::string> {}, std::vector<std::string> { "--inputid", "2" } })
        {
            Workspace w;
            HeadlessRun run (w, arguments, "Pedal,capture=" + w.path ("pedal.syx"), display);
            ASSERT_EQ (run.wait (20s), std::optional<int> (1)) << "DISPLAY=" << display;
            EXPECT_EQ (run.standardError(), displayNeeded) << "DISPLAY=" << display;
            EXPECT_EQ (run.standardOutput(), "");
            EXPECT_TRUE (readFile (w.path ("pedal.syx")).empty());
        }
}

TEST (Headless, HelpVersionAndListAnswerOnStandardOutputAndExitWithZero)
{
    // { arguments, virtual devices, what standard output holds (all of it, or, for help, these parts) }
    struct Case { std::vector<std::string> arguments; std::string devices; std::vector<std::string> printed; bool whole; };
    const Case cases[] = {
        { { "--version" }, "Pedal", { "Flashmere " FLASHMERE_VERSION "\nBuilt-in firmware: Tindral Flanger version 1.1.00 - R1861\n" }, true },
        { { "--list" }, "Tindral Flanger; Other Synth,busy ;Third", { "1\tTindral Flanger\n2\tOther Synth\n3\tThird\n" }, true },
        { { "--List", "--autoupdate" }, ";", { "" }, true },
        { { "--check" }, "Pedal", { "Messages: 394\nBytes: 234826\nSysEx: complete messages end to end\nSHA-256: ",
                                    "Verdict: could be sent\n" }, false },
        { { "--help" }, "Pedal", { "--autoupdate", "--outputid", "--file", "--list", "--version", "--help",
                                   "Exit status", "FLASHMERE_VIRTUAL_MIDI" }, false },
    };

    for (const auto& c : cases)
    {
        Workspace w;
        HeadlessRun run (w, c.arguments, c.devices);
        SCOPED_TRACE (c.arguments.front());
        ASSERT_EQ (run.wait (20s), std::optional<int> (0));
        EXPECT_EQ (run.standardError(), "");

        const auto out = run.standardOutput();
        if (c.whole)
            EXPECT_EQ (out, c.printed.front());
        for (const auto& part : c.printed)
            EXPECT_NE (out.find (part), std::string::npos) << part << " missing from:\n" << out;
    }
}

TEST (Headless, QuestionsAreAnsweredWhileFlashmereIsOpen)
{
    // With a display and an instance open, the questions still get their
    // answers, not the hand-over of a second start; the open one stays.
    RunningProgram first ({});
    const auto window = waitForMainWindow (first, builtInTitle);
    ASSERT_FALSE (window.empty());

    const auto* display = std::getenv ("DISPLAY");
    ASSERT_NE (display, nullptr);

    for (const char* question : { "--version", "--list" })
    {
        Workspace w;
        HeadlessRun run (w, { question }, "Pedal", display);
        ASSERT_EQ (run.wait (20s), std::optional<int> (0)) << question;
        EXPECT_NE (run.standardOutput(), "") << question;
    }

    EXPECT_FALSE (first.waitForExit (200ms).has_value());
    EXPECT_EQ (X::findWindows (first.pid(), builtInTitle).size(), 1u);
    EXPECT_EQ (closeAndWait (first, window), std::optional<int> (0));
}

namespace
{
// Devices "%1" to "%4" in the text stand for capture files p1.syx to p4.syx.
std::string withCaptures (const Workspace& w, std::string devices)
{
    for (char n = '1'; n <= '4'; ++n)
        for (auto at = devices.find (std::string ("%") + n); at != std::string::npos; at = devices.find (std::string ("%") + n))
            devices.replace (at, 2, w.path (std::string ("p") + n + ".syx"));
    return devices;
}
}

TEST (Headless, SeveralPedalsAreUpdatedAtOnceAndOneThatFailsStopsNoOther)
{
    // Four pedals at 48000 bytes a second with a 4096-byte buffer each, as a
    // bench has them. { arguments after --autoupdate, the devices, status,
    // which captures get the whole image, what standard error says }
    const std::string pedal = "Tindral Flanger,rate=48000,buffer=4096,capture=";
    struct Case { std::vector<std::string> arguments; std::string devices; int status; std::string whole; std::vector<std::string> said; };
    const Case cases[] = {
        { { "--all" }, pedal + "%1;" + pedal + "%2;" + pedal + "%3;" + pedal + "%4", 0, "1234",
          { "Output 1 (Tindral Flanger): Update completed\n", "Output 4 (Tindral Flanger): Update completed\n",
            "4 of 4 pedals were updated\n" } },
        { { "--all" }, pedal + "%1;" + pedal + "%2,unplug-after=100;" + pedal + "%3;" + pedal + "%4", 1, "134",
          { "Output 2 (Tindral Flanger): Update failed: the device went away during the transfer\n",
            "3 of 4 pedals were updated\n" } },
        { { "--all" }, pedal + "%1;" + pedal + "%2;" + pedal + "%3,busy;" + pedal + "%4", 1, "124",
          { "Output 3 (Tindral Flanger): Update failed: the output could not be opened\n", "3 of 4 pedals were updated\n" } },
        // By position; a synth among them is not taken by --all.
        { { "--outputid", "1,3" }, "A,capture=%1;B,capture=%2;C,capture=%3", 0, "13", { "2 of 2 pedals were updated\n" } },
        { { "--all" }, "Synth,capture=%1;Tindral Flanger,capture=%2", 0, "2", { "1 of 1 pedals were updated\n" } },
        // All or nothing: a position that is not listed, too few for --count.
        { { "--outputid", "1,4" }, "A,capture=%1;B,capture=%2;C,capture=%3", 1, "", { "Nothing was sent: output 4 could not be opened" } },
        { { "--count", "3" }, pedal + "%1;" + pedal + "%2", 1, "",
          { "Nothing was sent: only 2 of the 3 outputs whose name contains \"Tindral Flanger\" were listed\n" } },
        { { "--count", "two" }, pedal + "%1", 1, "", { "--count takes a whole number of pedals" } },
    };

    for (const auto& c : cases)
    {
        Workspace w;
        std::vector<std::string> arguments { "--autoupdate" };
        arguments.insert (arguments.end(), c.arguments.begin(), c.arguments.end());
        HeadlessRun run (w, arguments, withCaptures (w, c.devices));
        SCOPED_TRACE (c.devices);

        ASSERT_EQ (run.wait(), std::optional<int> (c.status)) << run.standardError();
        for (char n = '1'; n <= '4'; ++n)
        {
            const auto capture = readFile (w.path (std::string ("p") + n + ".syx"));
            if (c.whole.find (n) != std::string::npos)
                EXPECT_EQ (capture, builtInImage()) << "pedal " << n;
            else
                EXPECT_TRUE (isWholeMessagePrefix (capture) && capture.size() < builtInImage().size()) << "pedal " << n;
        }
        for (const auto& text : c.said)
            EXPECT_NE (run.standardError().find (text), std::string::npos) << run.standardError();
    }
}

TEST (Headless, PortsOfOneUsbDeviceAreWrittenOneAfterTheOther)
{
    // Two ports of one USB device and a pedal of its own: the two ports'
    // sends never overlap, the pedal of its own runs beside them.
    Workspace w;
    const auto port = [&] (const std::string& n, const std::string& usb)
    { return "Tindral Flanger,rate=200000,buffer=4096,usb=" + usb + ",capture=%" + n + ",log=" + w.path ("log" + n); };
    HeadlessRun run (w, { "--autoupdate", "--all" }, withCaptures (w, port ("1", "A") + ";" + port ("2", "A") + ";" + port ("3", "B")));
    ASSERT_EQ (run.wait(), std::optional<int> (0)) << run.standardError();

    // Each log line: when the device took the message, when it was through, ...
    const auto span = [&] (const std::string& n)
    {
        std::ifstream log (w.path ("log" + n));
        long long taken = 0, done = 0, first = -1, last = 0;
        for (std::string rest; log >> taken >> done && std::getline (log, rest);)
        {
            first = first < 0 ? taken : first;
            last = done;
        }
        return std::pair<long long, long long> { first, last };
    };
    const auto a1 = span ("1"), a2 = span ("2"), b = span ("3");
    ASSERT_GT (a1.first, 0);
    ASSERT_GT (a2.first, 0);
    EXPECT_TRUE (a1.second <= a2.first || a2.second <= a1.first) << "the two ports of one device overlapped";
    EXPECT_LT (b.first, std::max (a1.second, a2.second)) << "the pedal of its own waited for the other device";
    for (char n = '1'; n <= '3'; ++n)
        EXPECT_EQ (readFile (w.path (std::string ("p") + n + ".syx")), builtInImage()) << n;
}

TEST (Headless, AllWithAWaitTakesEachPedalAsItIsPluggedIn)
{
    // Plugged in 2 and 6 seconds after the start; the run ends with the wait.
    Workspace w;
    const auto startedAt = std::chrono::steady_clock::now();
    HeadlessRun run (w, { "--autoupdate", "--all", "--wait", "20" },
                     withCaptures (w, "Synth,capture=%3;Tindral Flanger,plug-after=2,capture=%1;Tindral Flanger,plug-after=6,capture=%2"));
    ASSERT_EQ (run.wait (promptly (60s)), std::optional<int> (0)) << run.standardError();
    EXPECT_GE (std::chrono::steady_clock::now() - startedAt, 20s);
    EXPECT_EQ (readFile (w.path ("p1.syx")), builtInImage());
    EXPECT_EQ (readFile (w.path ("p2.syx")), builtInImage());
    EXPECT_EQ (readFile (w.path ("p3.syx")), Bytes());
    EXPECT_NE (run.standardError().find ("2 of 2 pedals were updated\n"), std::string::npos) << run.standardError();
}

TEST (Headless, APauseComesBetweenEveryTwoMessagesAndAStopEndsItAtOnce)
{
    // A file of 12 messages, each through a 100 000 B/s device: between one
    // message being through and the next one's first byte, at least the pause.
    Workspace w;
    Bytes image;
    for (int m = 0; m < 12; ++m)
        image.insert (image.end(), { 0xf0, 0x7d, static_cast<unsigned char> (m), 0x01, 0x02, 0xf7 });
    writeFile (w.path ("small.syx"), image);
    HeadlessRun run (w, { "--autoupdate", "--pause", "50", "--file", w.path ("small.syx") },
                     "Pedal,rate=100000,buffer=4096,capture=" + w.path ("pedal.syx") + ",log=" + w.path ("log"));
    ASSERT_EQ (run.wait(), std::optional<int> (0)) << run.standardError();
    EXPECT_EQ (readFile (w.path ("pedal.syx")), image);

    // Each log line: when the device took the message, when it was through, ...
    std::ifstream log (w.path ("log"));
    std::vector<std::pair<long long, long long>> messages;
    for (long long taken = 0, through = 0; log >> taken >> through;)
    {
        messages.emplace_back (taken, through);
        std::string rest;
        std::getline (log, rest);
    }
    ASSERT_EQ (messages.size(), 12u);
    for (size_t i = 1; i < messages.size(); ++i)
        EXPECT_GE (messages[i].first - messages[i - 1].second, 50'000'000) << "before message " << i + 1;

    // A stop during a long pause: the run ends at once, with whole messages sent.
    Workspace w2 ("stopped in a pause");
    HeadlessRun stopped (w2, { "--autoupdate", "--pause", "30000" }, "Pedal,capture=" + w2.path ("pedal.syx"));
    ASSERT_TRUE (waitForSize (w2.path ("pedal.syx"), firstMessage));
    std::this_thread::sleep_for (promptly (200ms));
    kill (stopped.program.pid(), SIGTERM);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ (stopped.wait (promptly (5s)), std::optional<int> (1));
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
    std::printf ("a stop during a pause ended the run in %lld ms\n", static_cast<long long> (took.count()));
    EXPECT_LT (took, promptly (1s)) << "the stop waited for the pause";
    EXPECT_EQ (readFile (w2.path ("pedal.syx")), Bytes (builtInImage().begin(), builtInImage().begin() + firstMessage));
}
