#include "e2e/EndToEnd.h"
#include "e2e/MainWindowControls.h"
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>

// The Debian package, built by CPack from this build folder and unpacked into
// a folder of the build with dpkg-deb: never installed on the machine.

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace
{
std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

// Runs a shell command; its exit status, with everything it printed in `output`.
int shell (const std::string& command, std::string& output)
{
    output.clear();
    auto* pipe = popen ((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    while (auto n = fread (buffer, 1, sizeof buffer, pipe))
        output.append (buffer, n);
    const int status = pclose (pipe);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}

std::string quoted (const fs::path& path)
{
    return "'" + path.string() + "'";
}

// Width of a PNG image, from its header.
unsigned pngWidth (const fs::path& path)
{
    const auto bytes = readFile (path);
    if (bytes.size() < 24 || bytes.compare (1, 3, "PNG") != 0)
        return 0;
    unsigned width = 0;
    for (int i = 16; i < 20; ++i)
        width = (width << 8) | static_cast<unsigned char> (bytes[static_cast<size_t> (i)]);
    return width;
}

// The package and its unpacked files, from the Package.Build test that CTest
// runs first (the fixture flashmere_package).
class Package : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        dir = FLASHMERE_PACKAGE_TEST_DIR;
        if (fs::is_directory (dir / "out"))
            for (const auto& entry : fs::directory_iterator (dir / "out"))
                if (entry.path().extension() == ".deb")
                    deb = entry.path();
    }

    void SetUp() override
    {
        ASSERT_FALSE (deb.empty()) << "no package in " << dir << ": run these tests through ctest, which builds it first";
    }

    static fs::path root() { return dir / "root"; }

    static inline fs::path dir, deb;
};
}

TEST_F (Package, HoldsTheProgramItsDesktopEntryIconsAndManualPage)
{

    for (const auto* file : { "usr/bin/flashmere",
                              "usr/share/applications/flashmere.desktop",
                              "usr/share/icons/hicolor/scalable/apps/flashmere.svg",
                              "usr/share/man/man1/flashmere.1.gz",
                              "usr/share/doc/flashmere/copyright",
                              "usr/share/doc/flashmere/changelog.gz" })
        EXPECT_TRUE (fs::is_regular_file (root() / file)) << file;

    EXPECT_NE (fs::status (root() / "usr/bin/flashmere").permissions() & fs::perms::others_exec, fs::perms::none);

    for (unsigned size : { 16u, 32u, 48u, 64u, 128u, 256u })
    {
        const auto png = root() / ("usr/share/icons/hicolor/" + std::to_string (size) + "x" + std::to_string (size) + "/apps/flashmere.png");
        EXPECT_EQ (pngWidth (png), size) << png;
    }

    std::string output;
    EXPECT_EQ (shell ("desktop-file-validate " + quoted (root() / "usr/share/applications/flashmere.desktop"), output), 0) << output;
    const auto entry = readFile (root() / "usr/share/applications/flashmere.desktop");
    for (const auto* line : { "Name=Flashmere\n", "Exec=flashmere %f\n", "Icon=flashmere\n", "Categories=AudioVideo;Audio;Midi;\n",
                              "MimeType=application/x-sysex;\n" })
        EXPECT_NE (entry.find (line), std::string::npos) << line;

    // The manual page documents every option and the virtual devices.
    ASSERT_EQ (shell ("gzip -dc " + quoted (root() / "usr/share/man/man1/flashmere.1.gz"), output), 0);
    for (const auto* word : { "\\-\\-file", "\\-\\-autoupdate", "\\-\\-outputid", "\\-\\-inputid", "FLASHMERE_VIRTUAL_MIDI",
                              "\\-\\-list", "\\-\\-help", "\\-\\-version", "SIGTERM", "EXIT STATUS",
                              "capture=", "rate=", "unplug\\-after=", "busy" })
        EXPECT_NE (output.find (word), std::string::npos) << word;

    // It states the version the package carries.
    std::string version;
    ASSERT_EQ (shell ("dpkg-deb -f " + quoted (deb) + " Version", version), 0);
    EXPECT_NE (output.find ("\"Flashmere " + version.substr (0, version.find ('\n')) + "\""), std::string::npos) << output;
}

TEST_F (Package, ASyxFileIsATypeOfItsOwnThatOpensWithFlashmere)
{
    // What the system's triggers do when the package lands: the MIME and
    // desktop databases made from its files, here in a copy of its /usr/share
    // that nothing of the machine's or a user's settings reaches.
    const auto share = dir / "desktop/share";
    const auto user = dir / "desktop/user";
    fs::remove_all (dir / "desktop");
    fs::create_directories (user / "config");
    fs::create_directories (user / "data");
    fs::copy (root() / "usr/share", share, fs::copy_options::recursive);

    std::string output;
    ASSERT_EQ (shell ("update-mime-database " + quoted (share / "mime"), output), 0) << output;
    ASSERT_EQ (shell ("update-desktop-database " + quoted (share / "applications"), output), 0) << output;
    const auto xdgMime = "env -i PATH=/usr/bin:/bin HOME=" + quoted (user) + " XDG_DATA_HOME=" + quoted (user / "data")
                       + " XDG_CONFIG_HOME=" + quoted (user / "config") + " XDG_CONFIG_DIRS=" + quoted (user / "config")
                       + " XDG_DATA_DIRS=" + quoted (share) + " xdg-mime ";

    // By its name, and by its first byte when the name says nothing.
    for (const auto* name : { "Flanger 1.2.syx", "firmware" })
    {
        const auto file = dir / "desktop" / name;
        std::ofstream (file, std::ios::binary) << "\xf0\x01\xf7";
        ASSERT_EQ (shell (xdgMime + "query filetype " + quoted (file), output), 0) << output;
        EXPECT_EQ (output, "application/x-sysex\n") << name;
    }

    ASSERT_EQ (shell (xdgMime + "query default application/x-sysex", output), 0) << output;
    EXPECT_EQ (output, "flashmere.desktop\n");
}

TEST_F (Package, LintianFindsNoErrors)
{
    ASSERT_FALSE (deb.empty());
    std::string output;
    const int status = shell ("lintian --tag-display-limit 0 " + quoted (deb), output);

    // Warnings and notes are left for people to judge; they show in the test's log.
    std::cout << output;
    EXPECT_EQ (output.find ("E: "), std::string::npos) << output;
    EXPECT_EQ (status, 0) << output;

    // The changelog speaks of the version the package carries.
    std::string version, changelog;
    ASSERT_EQ (shell ("dpkg-deb -f " + quoted (deb) + " Version", version), 0);
    ASSERT_EQ (shell ("gzip -dc " + quoted (root() / "usr/share/doc/flashmere/changelog.gz"), changelog), 0);
    EXPECT_EQ (changelog.rfind ("flashmere (" + version.substr (0, version.find ('\n')) + ") ", 0), 0u) << changelog;
}

TEST_F (Package, DeclaresWhatTheProgramNeedsOnAFreshSystem)
{
    std::string depends;
    ASSERT_EQ (shell ("dpkg-deb -f " + quoted (deb) + " Depends", depends), 0) << depends;

    // Linked (found by dpkg-shlibdeps) and opened at run time (declared by hand).
    for (const auto* package : { "libc6", "libstdc++6", "libasound2", "libfreetype6",
                                 "libx11-6", "libxext6", "libxrandr2", "libxinerama1", "libxcursor1", "libxrender1",
                                 "fontconfig-config", "fonts-dejavu-core" })
        EXPECT_NE (depends.find (package), std::string::npos) << package << " missing from: " << depends;
}

TEST_F (Package, UnpackedProgramUpdatesAVirtualPedalAndExitsWithStatusZero)
{
    const auto capture = fs::path (testFolder()) / "package pedal.syx";
    fs::remove (capture);

    RunningProgram program ({ "--autoupdate" },
                            { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + capture.string() } },
                            (root() / "usr/bin/flashmere").string());
    ASSERT_EQ (program.waitForExit (promptly (60s)), std::optional<int> (0));
    EXPECT_EQ (readFile (capture), readFile (FLASHMERE_BUILT_IN_IMAGE));
}

TEST_F (Package, AFileOpenedFromTheDesktopIsWhatTheUpdateSends)
{
    // Started as the desktop entry starts it for a file the user opened, its
    // Exec line taken word by word with the file's path for "%f".
    const auto entry = readFile (root() / "usr/share/applications/flashmere.desktop");
    const auto execAt = entry.find ("\nExec=");
    ASSERT_NE (execAt, std::string::npos);
    std::istringstream exec (entry.substr (execAt + 6, entry.find ('\n', execAt + 1) - execAt - 6));
    std::vector<std::string> words { std::istream_iterator<std::string> (exec), {} };
    ASSERT_EQ (words.front(), "flashmere");

    const auto folder = fs::path (testFolder()) / "flashmere desktop start";
    fs::remove_all (folder);
    fs::create_directories (folder);
    const auto firmware = folder / "Flanger 1.2.syx";
    const auto capture = folder / "pedal.syx";
    std::string image;
    for (char message = 0; message < 40; ++message)
        image += "\xf0\x7d" + std::string (200, message) + "\xf7";
    std::ofstream (firmware, std::ios::binary) << image;

    std::vector<std::string> arguments;
    for (size_t i = 1; i < words.size(); ++i)
        arguments.push_back (words[i] == "%f" ? firmware.string() : words[i]);
    ASSERT_EQ (arguments, std::vector<std::string> { firmware.string() });

    RunningProgram program (arguments, { { "FLASHMERE_VIRTUAL_MIDI", "Pedal,capture=" + capture.string() } },
                            (root() / "usr/bin" / words.front()).string());
    const auto window = waitForMainWindow (program, "Flanger 1.2 version ");
    ASSERT_FALSE (window.empty()) << "no window named after the file";
    EXPECT_FALSE (program.waitForExit (300ms).has_value());
    EXPECT_EQ (readFile (capture), "") << "opening the file sent something";

    ASSERT_TRUE (MainWindowControls::chooseFirstDevice (window));
    ASSERT_TRUE (MainWindowControls::startUpdate (window, [&] { return ! readFile (capture).empty(); }));
    EXPECT_TRUE (waitUntil ([&] { return readFile (capture).size() >= image.size(); }, promptly (30s)));
    X::screenshot (FLASHMERE_SCREENSHOT_DIR "/opened-from-the-desktop.png");
    EXPECT_EQ (readFile (capture), image);
    EXPECT_EQ (closeAndWait (program, window), std::optional<int> (0));
}
