#!/usr/bin/env python3
"""The Windows build of Flashmere under Wine, on the X display in DISPLAY.

    wine_test.py BUILD_DIR SOURCE_DIR [unittest arguments]

Each run makes a Wine prefix of its own in a temporary folder and removes it
afterwards, installs the program there with the installer from BUILD_DIR
(Flashmere-*-win64.exe, made by CPack) and runs the installed program. The
built program file itself is checked first: what it imports and carries. It talks
to virtual devices (FLASHMERE_VIRTUAL_MIDI) that write what they take to files,
which the tests compare byte for byte. Screenshots go to BUILD_DIR/screenshots.
scripts/test-windows builds everything and runs this under a private Xvfb.
"""

import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

PROGRAM = INSTALLER = SOURCE_DIR = SCREENSHOT_DIR = UNIT_TESTS = None
BUILT_IN_TITLE = "Tindral Flanger version 1.1.00 - R1861"
INSTALLED_EXE = ("Program Files", "Flashmere", "Flashmere.exe")
START_MENU_ENTRY = ("ProgramData", "Microsoft", "Windows", "Start Menu", "Programs", "Flashmere", "Flashmere.lnk")
UNINSTALLER = ("Program Files", "Flashmere", "Uninstall.exe")
SYX_FILE_TYPE = "Flashmere.SysExFile"

# Where the main window's controls are, as the Linux end-to-end tests have it:
# a 4-pixel border, a 26-pixel title bar, the close button at the right.
CONTENT_X, CONTENT_Y = 4, 30
UPDATE_BUTTON = (CONTENT_X + 585, CONTENT_Y + 230)
TITLE_BAR_TOP, TITLE_BAR_BOTTOM = 4, 29


def close_button(width):
    return (width - 4 - 28 + 11, 4 + 13)


class Wine:
    """A Wine prefix of its own, with a wineserver kept running for it."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="flashmere-wine-")
        self.env = dict(os.environ,
                        WINEPREFIX=os.path.join(self.dir, "prefix"),
                        WINEARCH="win64",
                        WINEDEBUG="-all",
                        # Wine turns the Unix command line into Windows' Unicode one by the locale.
                        LANG="C.UTF-8", LC_ALL="C.UTF-8",
                        # No offers to install Wine's .NET and browser engines.
                        WINEDLLOVERRIDES="mscoree,mshtml=")
        self.env.pop("FLASHMERE_VIRTUAL_MIDI", None)
        started = time.monotonic()
        self.run("wineboot", "--init")
        # Without a window manager, Wine waits two seconds for one on every
        # window it hides while its windows are "managed".
        self.run("reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed", "/d", "N", "/f")
        self.server("-w")
        self.server("-p")
        print(f"Wine prefix ready in {time.monotonic() - started:.1f} s", file=sys.stderr)

    def server(self, option):
        """-p: keep the server running (quicker starts); -w: wait until it has
        ended; -k: end it and everything in the prefix. Its output goes nowhere,
        so a server that outlives the test holds no pipe of the caller's open."""
        subprocess.run(["wineserver", option], env=self.env,
                       stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def run(self, *command):
        subprocess.run(["wine", *command], env=self.env, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def registry_value(self, key, name=None):
        """A value as `reg query` shows it (the key's default one when no name
        is given), or None when the key or the value is not there."""
        # The output goes through a file, as in the in-process tests: a Wine
        # service started on the way would hold a pipe open.
        with tempfile.TemporaryFile(dir=self.dir) as out:
            status = subprocess.run(["wine", "reg", "query", key, *(["/v", name] if name else ["/ve"])],
                                    env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=subprocess.DEVNULL).returncode
            out.seek(0)
            lines = out.read().decode(errors="replace").splitlines()
        if status != 0:
            return None
        # "    NAME    REG_SZ    DATA"; a key's default value is "(Default)",
        # and its data "(value not set)" when the key has none.
        for line in lines:
            fields = line.strip().split("    ", 2) + [""]
            if fields[1].startswith("REG_"):
                return None if name is None and fields[2] == "(value not set)" else fields[2]
        return None

    def drive_c(self, *parts):
        return os.path.join(self.env["WINEPREFIX"], "drive_c", *parts)

    def install(self):
        """Runs the installer as a user would, without its pages (/S); `wine` returns when it is done."""
        self.run(INSTALLER, "/S")

    def start(self, arguments=(), devices=None):
        env = dict(self.env)
        if devices is not None:
            env["FLASHMERE_VIRTUAL_MIDI"] = devices
        # What the program says on standard error shows in the test's output.
        return subprocess.Popen(["wine", self.drive_c(*INSTALLED_EXE), *arguments], env=env,
                                stdout=subprocess.DEVNULL)

    def close(self):
        self.server("-k")
        self.server("-w")
        shutil.rmtree(self.dir, ignore_errors=True)


def windows_path(path):
    """The path as the program sees it: Wine's Z: drive is the root folder."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return b""


def built_in_image():
    return read(os.path.join(SOURCE_DIR, "firmware", "data", "OstrelFlanger-1.1.00.syx"))


def wait_until(condition, timeout):
    deadline = time.monotonic() + timeout
    while True:
        if condition():
            return True
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)


def x(*command):
    return subprocess.run(list(command), capture_output=True, text=True).stdout


# --- the X display -----------------------------------------------------------

def find_window(title):
    ids = x("xdotool", "search", "--onlyvisible", "--name", "^" + title + "$").split()
    return ids[0] if ids else None


def wait_for_window(title, timeout=60):
    found = []
    wait_until(lambda: found.append(find_window(title)) or found[-1] is not None, timeout)
    return found[-1]


def why_no_window(title, program):
    """What the screen and the program were doing when no window of that title
    came: the visible windows' names, whether the program had ended, and a
    screenshot (not-seen.png)."""
    names = [x("xdotool", "getwindowname", w).strip()
             for w in x("xdotool", "search", "--onlyvisible", "--name", ".").split()]
    screenshot("not-seen.png")
    status = program.poll()
    return (f"no window titled {title!r}; visible: {[n for n in names if n]}; "
            + ("the program is still running" if status is None else f"the program ended with status {status}")
            + "; see not-seen.png")


def geometry(window):
    values = {}
    for line in x("xwininfo", "-id", window).splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def pixel(window, px, py):
    """(red, green, blue) of the screen at a point of the window."""
    wx, wy, _, _ = geometry(window)
    raw = subprocess.run(["import", "-window", "root", "-crop", f"1x1+{wx + px}+{wy + py}",
                          "-depth", "8", "rgb:-"], capture_output=True).stdout
    return tuple(raw[:3])


def click(window, px, py):
    # The button is held a moment: the framework polls the mouse button's state
    # and misses an instant press and release.
    wx, wy, _, _ = geometry(window)
    x("xdotool", "mousemove", "--sync", str(wx + px + 3), str(wy + py + 3), "sleep", "0.05",
      "mousemove", "--sync", str(wx + px), str(wy + py), "sleep", "0.1",
      "mousedown", "1", "sleep", "0.15", "mouseup", "1", "sleep", "0.3")


def click_until(window, point, seen, what, timeout=5, attempts=3):
    """Clicks until `seen` holds: a window that has just appeared may miss a click.
    Where a second click would do something of its own (start another update),
    pass a long timeout and few attempts, so a late click is not doubled."""
    for attempt in range(attempts):
        if attempt:
            print(f"click on {what} was not seen; clicking again", file=sys.stderr)
        click(window, *point)
        if wait_until(seen, timeout):
            return True
    return False


def screenshot(name):
    os.makedirs(SCREENSHOT_DIR, exist_ok=True)
    path = os.path.join(SCREENSHOT_DIR, name)
    x("import", "-window", "root", path)
    return path


def update_button_is_green(window):
    r, g, _ = pixel(window, *UPDATE_BUTTON)
    return g > r + 20


def close_and_wait(program, window, timeout=20):
    _, _, width, _ = geometry(window)
    click_until(window, close_button(width), lambda: program.poll() is not None, "the close button")
    return program.wait(timeout)


# --- the .exe file ----------------------------------------------------------------

class PortableExecutable:
    """Just enough of a Windows .exe's layout to list its imports and resources."""

    def __init__(self, path):
        with open(path, "rb") as f:
            self.data = f.read()
        pe = self.u32(0x3C)
        if self.data[:2] != b"MZ" or self.data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path} is not a Windows program")
        sections, optional_size = self.u16(pe + 6), self.u16(pe + 20)
        optional = pe + 24
        self.is_64_bit = self.u16(optional) == 0x20B
        self.directories = optional + (112 if self.is_64_bit else 96)
        table = optional + optional_size
        self.sections = [(self.u32(at + 12), self.u32(at + 8), self.u32(at + 20))  # address, size, file offset
                         for at in range(table, table + 40 * sections, 40)]

    def u16(self, at): return int.from_bytes(self.data[at:at + 2], "little")
    def u32(self, at): return int.from_bytes(self.data[at:at + 4], "little")

    def offset(self, address):
        for start, size, file_offset in self.sections:
            if start <= address < start + size:
                return file_offset + address - start
        raise ValueError(f"address {address:#x} is in no section")

    def directory(self, index):
        address = self.u32(self.directories + 8 * index)
        return self.offset(address) if address else None

    def imported_dlls(self):
        names, at = [], self.directory(1)
        while at is not None and self.u32(at + 12):
            name = self.offset(self.u32(at + 12))
            names.append(self.data[name:self.data.index(b"\0", name)].decode().lower())
            at += 20
        return names

    def resource_types(self):
        root = self.directory(2)
        if root is None:
            return []
        count = self.u16(root + 12) + self.u16(root + 14)
        return [self.u32(root + 16 + 8 * i) for i in range(count)]


# Part of every Windows installation, so the program needs nothing beside it.
WINDOWS_DLLS = {
    "advapi32.dll", "comdlg32.dll", "dxgi.dll", "gdi32.dll", "imm32.dll", "kernel32.dll",
    "msvcrt.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll", "user32.dll",
    "version.dll", "wininet.dll", "winmm.dll", "ws2_32.dll", "wsock32.dll",
}
RT_ICON, RT_GROUP_ICON, RT_VERSION = 3, 14, 16


class TheProgramFile(unittest.TestCase):
    def test_is_one_64_bit_program_with_its_icon_and_version_that_needs_only_windows_own_dlls(self):
        exe = PortableExecutable(PROGRAM)
        self.assertTrue(exe.is_64_bit)
        dlls = exe.imported_dlls()
        self.assertIn("winmm.dll", dlls, "MIDI goes through the system's multimedia library")
        self.assertEqual(sorted(set(dlls) - WINDOWS_DLLS), [], "DLLs that Windows does not have")
        for kind in (RT_ICON, RT_GROUP_ICON, RT_VERSION):
            self.assertIn(kind, exe.resource_types())


# --- the tests -----------------------------------------------------------------

class TheInProcessTests(unittest.TestCase):
    def test_pass_on_the_windows_runtime(self):
        # The same in-process tests as on Linux (those that need ALSA or
        # FreeType stay there), cross-built: the WinMM port's logic among
        # them runs on the Windows runtime as the program's does.
        # Left out: the help window's test. Re-creating a window that was on
        # the desktop ends in a null read inside the framework's VBlankDispatcher
        # (JUCE 7.0.5, reconfigureDisplays: DXGI factory not checked) in this
        # process under Wine 8; the installed program's window tests below cover
        # the window under Wine.
        # The output goes to a file: the Wine services the tests start live on
        # and would hold a pipe open after the tests have ended.
        wine = Wine()
        log = os.path.join(wine.dir, "unit-tests.log")
        try:
            with open(log, "w") as out:
                status = subprocess.run(["wine", UNIT_TESTS, "--gtest_filter=-HelpWindow.*"], env=wine.env,
                                        stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT,
                                        timeout=1200).returncode
            with open(log, errors="replace") as f:
                output = f.read()
        finally:
            wine.close()
        summary = "\n".join(line for line in output.splitlines()
                            if line.startswith(("[  FAILED", "[  PASSED", "[==========]")) or "Failure" in line)
        print(summary, file=sys.stderr)
        self.assertEqual(status, 0, output[-6000:])
        self.assertIn("[  PASSED  ]", output)


class UnderWine(unittest.TestCase):
    wine = None

    @classmethod
    def setUpClass(cls):
        cls.wine = Wine()
        try:
            cls.wine.install()
        except BaseException:
            cls.wine.close()
            raise

    @classmethod
    def tearDownClass(cls):
        cls.wine.close()

    def setUp(self):
        # A folder with a blank in its name, as a user's may have.
        self.dir = tempfile.mkdtemp(prefix="flashmere wine ", dir=self.wine.dir)
        self.program = None

    def tearDown(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
            # `wine` has gone, but the Windows process may not have: end it
            # before the next test, which would otherwise find a running instance.
            self.wine.server("-k")
            self.wine.server("-w")
            self.wine.server("-p")

    def path(self, name):
        return os.path.join(self.dir, name)

    def capture(self, name):
        return f"{name},capture={windows_path(self.path(name + '.syx'))}"

    def test_installer_adds_the_program_a_start_menu_entry_an_association_and_an_uninstaller_that_removes_them(self):
        installed = [INSTALLED_EXE, START_MENU_ENTRY, UNINSTALLER]
        for parts in installed:
            self.assertTrue(os.path.isfile(self.wine.drive_c(*parts)), os.path.join(*parts))
        with open(self.wine.drive_c(*INSTALLED_EXE), "rb") as f:
            self.assertEqual(f.read(2), b"MZ")
        # What opening a .syx file runs (the test below opens one that way).
        self.assertEqual(self.wine.registry_value(r"HKCR\.syx"), SYX_FILE_TYPE)
        self.assertEqual(self.wine.registry_value(rf"HKCR\{SYX_FILE_TYPE}\shell\open\command"),
                         r'"C:\Program Files\Flashmere\Flashmere.exe" "%1"')

        # Uninstalled as installed, and after another program has taken .syx,
        # which then keeps it. Each time the program is installed again after:
        # the other tests run it.
        for other_program in (None, "Other.SysExFile"):
            with self.subTest(syx_taken_by=other_program):
                if other_program is not None:
                    self.wine.run("reg", "add", r"HKLM\Software\Classes\.syx", "/ve", "/d", other_program, "/f")
                # The uninstaller copies itself elsewhere and returns at once; its copy does the work.
                self.wine.run(self.wine.drive_c(*UNINSTALLER), "/S")
                for parts in installed:
                    self.assertTrue(wait_until(lambda: not os.path.exists(self.wine.drive_c(*parts)), 30),
                                    os.path.join(*parts) + " is still there")
                self.assertFalse(os.path.exists(self.wine.drive_c("Program Files", "Flashmere")))
                self.assertIsNone(self.wine.registry_value(rf"HKCR\{SYX_FILE_TYPE}"), "the file type is still there")
                self.assertIsNone(self.wine.registry_value(r"HKCR\.syx\OpenWithProgids", SYX_FILE_TYPE))
                self.assertEqual(self.wine.registry_value(r"HKCR\.syx"), other_program)
            self.wine.install()
            self.assertTrue(os.path.isfile(self.wine.drive_c(*INSTALLED_EXE)))

    def test_a_syx_file_opened_as_a_double_click_does_shows_in_the_installed_programs_window(self):
        # The name has a blank, as in the folder, and a dot before the extension.
        firmware = self.path("Flanger 1.2.syx")
        with open(firmware, "wb") as f:
            f.write(bytes([0xF0, 0x01, 0x02, 0xF7, 0xF0, 0x03, 0xF7]))
        # `start` opens the file as Explorer does (ShellExecute and the .syx
        # association); /wait makes it wait for the program and end with its status.
        env = dict(self.wine.env, FLASHMERE_VIRTUAL_MIDI=self.capture("Pedal"))
        self.program = subprocess.Popen(["wine", "start", "/wait", "/unix", firmware], env=env,
                                        stdout=subprocess.DEVNULL)
        window = wait_for_window("Flanger 1.2 version ")
        if window is None:
            self.fail(why_no_window("Flanger 1.2 version ", self.program))
        time.sleep(1)
        screenshot("wine-opened-by-association.png")
        self.assertEqual(read(self.path("Pedal.syx")), b"", "opening a file started an update")
        self.assertEqual(close_and_wait(self.program, window), 0)

    def test_window_shows_its_title_and_the_blue_title_bar_and_keeps_repainting(self):
        self.program = self.wine.start(devices=self.capture("Pedal"))
        window = wait_for_window(BUILT_IN_TITLE)
        self.assertIsNotNone(window, "no window titled " + BUILT_IN_TITLE)
        # The first paint has happened once the title bar is blue.
        self.assertTrue(wait_until(lambda: pixel(window, 12, TITLE_BAR_TOP)[2] > 140, 10), "no first paint")
        screenshot("wine-main-window.png")

        # The title bar fades from blue at its top to the light background at its
        # bottom: a column clear of the title text and the buttons, row by row.
        column = [pixel(window, 12, y) for y in range(TITLE_BAR_TOP, TITLE_BAR_BOTTOM + 1)]
        top, bottom = column[0], column[-1]
        self.assertTrue(top[2] > top[0] + 80 and top[2] > top[1] + 20, f"top of the title bar is {top}, not blue")
        self.assertTrue(min(bottom) > 220, f"bottom of the title bar is {bottom}, not light")
        reds = [c[0] for c in column]
        self.assertEqual(reds, sorted(reds), f"the title bar does not lighten downwards: {column}")

        # Choosing a device turns the update button green on the screen, which
        # takes a repaint after the first one.
        self.assertFalse(update_button_is_green(window))
        self.assertTrue(self.choose_first_device(window), "the update button did not turn green")

    def choose_first_device(self, window):
        # The selector has the focus when the window opens; Down picks the first device.
        def press_down():
            wx, wy, _, _ = geometry(window)
            x("xdotool", "mousemove", str(wx + 300), str(wy + 15), "click", "1", "sleep", "0.2", "key", "Down")
            return wait_until(lambda: update_button_is_green(window), 15)
        # A second Down would choose the next device, so it comes only after
        # the first has had ample time to arrive.
        return press_down() or press_down()

    def test_update_from_the_window_sends_the_built_in_image_exactly(self):
        self.program = self.wine.start(devices=self.capture("Pedal") + ";" + self.capture("Other"))
        window = wait_for_window(BUILT_IN_TITLE)
        self.assertIsNotNone(window)
        self.assertTrue(self.choose_first_device(window), "no device opened")

        image = built_in_image()
        pedal = self.path("Pedal.syx")
        self.assertTrue(click_until(window, UPDATE_BUTTON, lambda: len(read(pedal)) > 0, "the update button",
                                    timeout=15, attempts=2))
        self.assertTrue(wait_until(lambda: len(read(pedal)) >= len(image), 60), "the update did not finish")
        time.sleep(0.5)
        screenshot("wine-update-completed.png")
        self.assertEqual(read(pedal), image)
        self.assertEqual(read(self.path("Other.syx")), b"")
        self.assertIsNone(self.program.poll(), "quit without --autoupdate")
        self.assertEqual(close_and_wait(self.program, window), 0)

    def test_autoupdate_sends_the_image_exactly_and_ends_with_status_zero(self):
        # { arguments, devices, the device that receives, the image }
        firmware = self.path("Flanger été Ω.syx")  # Ω: outside the local code page
        message = bytes([0xF0, 0x00, 0x3F, 0x55, 0x00, 0x4B, 0x52, 0x00]) + bytes(range(100)) + bytes([0xF7])
        with open(firmware, "wb") as f:
            f.write(message * 20)
        cases = [
            (["--autoupdate"], ["A"], "A", built_in_image()),
            (["--autoupdate", "--outputid", "2"], ["A", "B", "C"], "B", built_in_image()),
            # A Windows path with blanks and letters beyond ASCII, at the end of the line.
            (["--autoupdate", "--file", windows_path(firmware)], ["A"], "A", message * 20),
        ]
        for arguments, devices, receiver, image in cases:
            with self.subTest(arguments=arguments):
                for d in devices:
                    if os.path.exists(self.path(d + ".syx")):
                        os.remove(self.path(d + ".syx"))
                self.program = self.wine.start(arguments, ";".join(self.capture(d) for d in devices))
                self.assertEqual(self.program.wait(120), 0)
                for d in devices:
                    self.assertEqual(read(self.path(d + ".syx")), image if d == receiver else b"", d)

    def test_autoupdate_of_an_invalid_image_sends_nothing_and_ends_with_status_one(self):
        invalid = self.path("trailing.syx")
        with open(invalid, "wb") as f:
            f.write(bytes([0xF0, 0x01, 0xF7, 0x00]))
        self.program = self.wine.start(["--autoupdate", "--file", windows_path(invalid)], self.capture("Pedal"))
        # The window stays to say why, until it is closed.
        window = wait_for_window("trailing version ")
        if window is None:
            status = self.program.wait(10)
        else:
            time.sleep(1)
            screenshot("wine-invalid-image.png")
            status = close_and_wait(self.program, window)
        self.assertEqual(read(self.path("Pedal.syx")), b"")
        self.assertEqual(status, 1)

    def test_a_second_start_leaves_at_once_and_the_first_keeps_running(self):
        self.program = self.wine.start(devices=self.capture("Pedal"))
        window = wait_for_window(BUILT_IN_TITLE)
        self.assertIsNotNone(window)
        second = self.wine.start(["--autoupdate"], self.capture("Pedal"))
        second.wait(30)
        self.assertEqual(read(self.path("Pedal.syx")), b"")
        self.assertIsNone(self.program.poll())
        self.assertEqual(close_and_wait(self.program, window), 0)


if __name__ == "__main__":
    build_dir, SOURCE_DIR = sys.argv[1:3]
    installers = glob.glob(os.path.join(build_dir, "Flashmere-*-win64.exe"))
    if len(installers) != 1:
        sys.exit(f"expected one installer in {build_dir}, found {installers}")
    INSTALLER = installers[0]
    PROGRAM = os.path.join(build_dir, "Flashmere_artefacts", "Release", "Flashmere.exe")
    UNIT_TESTS = os.path.join(build_dir, "tests", "FlashmereTests.exe")
    SCREENSHOT_DIR = os.path.join(build_dir, "screenshots")
    unittest.main(argv=sys.argv[:1] + sys.argv[3:], verbosity=2)
