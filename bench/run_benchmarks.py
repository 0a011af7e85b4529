#!/usr/bin/env python3
"""Measures Flashmere against its goals and prints one table.

Run by scripts/benchmark, which builds the programs in Release and provides an
X display. Usage: run_benchmarks.py BUILD_DIR [--quick]
"""
import ctypes
import os
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

IMAGE_BYTES = 234826      # the built-in image
MESSAGE_BYTES = 599       # its longest message
MESSAGES = 394

build = os.path.abspath(sys.argv[1])
quick = "--quick" in sys.argv
FLASHMERE = os.path.join(build, "Flashmere_artefacts", "Release", "Flashmere")
BENCH = os.path.join(build, "bench", "FlashmereBench")
MINIMAL = os.path.join(build, "bench", "MinimalJuceWindow_artefacts", "Release", "MinimalJuceWindow")

TRANSFER_RUNS = 2 if quick else 5
CPU_RUNS = 2 if quick else 5
OVERHEAD_PROCESSES, OVERHEAD_RUNS = (1, 20) if quick else (3, 30)
STOP_RUNS = 2 if quick else 7
SEVERAL_RUNS = 2 if quick else 5
RESPONSIVENESS_RUNS = 1 if quick else 3
STARTUP_RUNS = 3 if quick else 21
IDLE_RUNS, IDLE_SECONDS = (2, 5) if quick else (5, 10)


def wire_ms(rate):
    return IMAGE_BYTES / rate * 1000


def log(text):
    print(text, file=sys.stderr, flush=True)


def environment(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("FLASHMERE_")}
    env.update(extra)
    return env


class Child:
    """A started program whose end (time and resource use) is caught by a waiting thread."""

    def __init__(self, command, env, stdout=None, stderr=subprocess.DEVNULL):
        self.proc = subprocess.Popen(command, env=env, stdout=stdout, stderr=stderr)
        self.ended = threading.Event()
        self.end_ns = None
        self.status = None
        self.cpu_s = None
        threading.Thread(target=self._wait, daemon=True).start()

    def _wait(self):
        _, status, usage = os.wait4(self.proc.pid, 0)
        self.end_ns = time.monotonic_ns()
        self.cpu_s = usage.ru_utime + usage.ru_stime
        self.status = os.waitstatus_to_exitcode(status)
        self.proc.returncode = self.status
        self.ended.set()

    def wait(self, timeout):
        if not self.ended.wait(timeout):
            self.proc.kill()
            self.ended.wait(5)
            raise RuntimeError("program did not end in %s s: %s" % (timeout, self.proc.args))
        return self.status


def read_device_log(path):
    with open(path) as f:
        return [tuple(int(x) for x in line.split()) for line in f if line.strip()]


# --- X: finding the window and clicking its close button ---------------------
def run_text(command):
    return subprocess.run(command, capture_output=True, text=True).stdout


def main_window_of(pid, timeout=20.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        # The search also lets through windows without a pid, such as the root.
        for wid in run_text(["xdotool", "search", "--onlyvisible", "--pid", str(pid), ""]).split():
            g = geometry(wid)
            if g[2] >= 600 and (g[0], g[1]) != (0, 0) and run_text(["xdotool", "getwindowname", wid]).strip():
                return wid, g
        time.sleep(0.05)
    raise RuntimeError("no main window appeared")


def geometry(wid):
    info = run_text(["xwininfo", "-id", wid])
    def value(label):
        at = info.find(label)
        return int(info[at + len(label):].split()[0]) if at >= 0 else -1
    return (value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:"))


class XTest:
    def __init__(self):
        self.x = ctypes.CDLL("libX11.so.6")
        self.t = ctypes.CDLL("libXtst.so.6")
        self.x.XOpenDisplay.restype = ctypes.c_void_p
        self.x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x.XFlush.argtypes = [ctypes.c_void_p]
        self.t.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int, ctypes.c_ulong]
        self.t.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.d = self.x.XOpenDisplay(None)
        if not self.d:
            raise RuntimeError("cannot open the X display")

    def move(self, x, y):
        self.t.XTestFakeMotionEvent(self.d, -1, x, y, 0)
        self.x.XSync(self.d, 0)

    def press(self):
        self.t.XTestFakeButtonEvent(self.d, 1, 1, 0)
        self.x.XSync(self.d, 0)

    def release(self):
        """Releases the button and returns the steady-clock time it was sent."""
        self.t.XTestFakeButtonEvent(self.d, 1, 0, 0)
        sent = time.monotonic_ns()
        self.x.XFlush(self.d)
        return sent

    def click_close_button(self, g):
        # 28 pixels from the right end of the title bar, which starts 4 pixels inside the border.
        x, y = g[0] + g[2] - 4 - 28 + 11, g[1] + 4 + 13
        self.move(x + 3, y + 3)
        time.sleep(0.05)
        self.move(x, y)
        time.sleep(0.1)
        self.press()
        time.sleep(0.05)
        return self.release()   # a button acts on its release: the close request


# --- the measurements ---------------------------------------------------------
# The stand-in for a raw MIDI port: a 4096-byte buffer (the kernel's default)
# that drains at the device's rate, and a send that first waits for it to
# empty, as the program's ALSA port does so that nothing is in flight while a
# write goes in.
BUFFER = 4096


def pedal(rate, *options):
    return ",".join(["Pedal"] + (["rate=%d" % rate, "buffer=%d" % BUFFER] if rate else []) + list(options))


def transfer_ratio(rate, tmp):
    path = os.path.join(tmp, "device.log")
    if os.path.exists(path):
        os.remove(path)
    child = Child([FLASHMERE, "--autoupdate"], environment(FLASHMERE_VIRTUAL_MIDI=pedal(rate, "log=" + path)))
    status = child.wait(60)
    entries = read_device_log(path)   # (taken, through, returned, bytes, asked)
    if status != 0 or len(entries) != MESSAGES or sum(e[3] for e in entries) != IMAGE_BYTES:
        raise RuntimeError("transfer at %d: exit %s, %d messages" % (rate, status, len(entries)))
    wire = IMAGE_BYTES / rate
    # From the first byte in to the last byte through.
    taken = (entries[-1][1] - entries[0][0]) / 1e9
    # The messages of one write share its "taken" time. The wire stands still
    # from one write being through to the next one's first byte going in: the
    # port's wait for the driver to be idle (the system waking the sender),
    # plus any time the program itself was late.
    starts = [i for i in range(1, len(entries)) if entries[i][0] != entries[i - 1][0]]
    idle = [max(0, entries[i][0] - entries[i - 1][1]) / 1e6 for i in starts]
    # The program was late when the send of the next write's first message
    # reached the port after the last write was through.
    late = [max(0, entries[i][4] - entries[i - 1][1]) / 1e6 for i in starts]
    return {"ratio": taken / wire, "idle_median": statistics.median(idle) if idle else 0.0, "idle_sum": sum(idle),
            "late_sum": sum(late), "late_max": max(late) if late else 0.0, "writes": len(starts) + 1}


def several_pedals_seconds(count, tmp):
    """Start to end of one run that updates `count` pedals at once (--all),
    each at 48000 bytes/s with its own buffer and a capture checked whole."""
    captures = [os.path.join(tmp, "pedal%d.syx" % i) for i in range(count)]
    devices = ";".join("Tindral Flanger,rate=48000,buffer=%d,capture=%s" % (BUFFER, c) for c in captures)
    started = time.monotonic_ns()
    child = Child([FLASHMERE, "--autoupdate", "--all"], environment(FLASHMERE_VIRTUAL_MIDI=devices))
    status = child.wait(120)
    if status != 0 or any(os.path.getsize(c) != IMAGE_BYTES for c in captures):
        raise RuntimeError("%d pedals: exit %s" % (count, status))
    return (child.end_ns - started) / 1e9


def stop_latency(tmp, x):
    path = os.path.join(tmp, "device.log")
    for attempt in range(3):
        if os.path.exists(path):
            os.remove(path)
        child = Child([FLASHMERE, "--autoupdate"], environment(FLASHMERE_VIRTUAL_MIDI=pedal(48000, "log=" + path)))
        _, g = main_window_of(child.proc.pid)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline and (not os.path.exists(path) or len(read_device_log(path)) < 60):
            time.sleep(0.01)
        requested = x.click_close_button(g)
        if child.ended.wait(2.0):
            entries = read_device_log(path)
            if len(entries) < MESSAGES:
                return (child.end_ns - requested) / 1e6, child.status, len(entries)
        # The click was not seen (Xvfb now and then loses one on a window
        # that is still settling): this start does not count.
        log("close click not seen; starting again")
        child.proc.kill()
        child.wait(10)
    raise RuntimeError("three close clicks in a row were not seen")


def first_paint(program, extra_args=()):
    start = time.monotonic_ns()
    child = Child([program, *extra_args], environment(FLASHMERE_REPORT_FIRST_PAINT="1"), stdout=subprocess.PIPE,
                  stderr=subprocess.PIPE)
    line = child.proc.stdout.readline().decode().split()
    if len(line) != 2 or line[0] != "first-paint":
        child.proc.kill()
        child.wait(10)
        raise RuntimeError("%s reported no first paint (exit %s): %s"
                           % (program, child.status, child.proc.stderr.read().decode()))
    painted = int(line[1])
    time.sleep(0.5)   # let it settle, so the peak covers the idle window too
    # The kernel's high-water mark of the process's own memory since exec (the
    # rusage of a child would count the forked copy of this script too).
    with open("/proc/%d/status" % child.proc.pid) as f:
        peak_kib = next(int(l.split()[1]) for l in f if l.startswith("VmHWM:"))
    child.proc.send_signal(signal.SIGTERM)
    child.wait(10)
    return (painted - start) / 1e6, peak_kib / 1024.0


def idle_cpu_per_second(x, program, seconds, **extra_env):
    """Processor time per second (all threads, from the scheduler's nanosecond
    counts) of a program's window sitting idle with the pointer elsewhere (in
    the screen's corner), measured from one second after its first paint for
    `seconds`."""
    child = Child([program], environment(FLASHMERE_REPORT_FIRST_PAINT="1", **extra_env), stdout=subprocess.PIPE)
    line = child.proc.stdout.readline().decode().split()
    if len(line) != 2 or line[0] != "first-paint":
        child.proc.kill()
        child.wait(10)
        raise RuntimeError("%s reported no first paint (exit %s)" % (program, child.status))

    def run_ns():
        total = 0
        task_dir = "/proc/%d/task" % child.proc.pid
        for task in os.listdir(task_dir):
            try:
                with open(os.path.join(task_dir, task, "schedstat")) as f:
                    total += int(f.read().split()[0])
            except (FileNotFoundError, ProcessLookupError):
                pass   # a thread that ended meanwhile
        return total

    x.move(1, 1)
    time.sleep(1.0)
    start_ns, start = run_ns(), time.monotonic()
    time.sleep(seconds)
    used_ns, elapsed = run_ns() - start_ns, time.monotonic() - start
    child.proc.send_signal(signal.SIGTERM)
    child.wait(10)
    return used_ns / 1e9 / elapsed


def bench_lines(*args):
    out = subprocess.run([BENCH, *args], capture_output=True, text=True, timeout=300, env=environment())
    if out.returncode != 0:
        raise RuntimeError("FlashmereBench %s failed: %s" % (args, out.stderr))
    if out.stderr.strip():
        log(out.stderr.strip())
    return [line.split() for line in out.stdout.splitlines() if line.strip()]


def summary(values):
    return statistics.median(values), min(values), max(values), len(values)


def main():
    rows = []
    def row(name, values, unit, goal, goal_text, strict=False, fmt="%.3f"):
        """goal None: shown for information, without a verdict."""
        med, lo, hi, n = summary(values)
        verdict, ratio = "", ""
        if goal is not None:
            ratio = "%.3f" % (med / goal)
            verdict = "met" if (med < goal if strict else med <= goal) else "MISSED"
        rows.append((name, ((fmt % med) + " " + unit).strip(), (fmt + "–" + fmt) % (lo, hi) + " (n=%d)" % n,
                     goal_text, ratio, verdict))

    load_at_start = os.getloadavg()
    with tempfile.TemporaryDirectory() as tmp:
        x = XTest()

        # Measured on the VM rig with the kernel's USB-MIDI driver (see the
        # real-device work); this machine has no MIDI hardware.
        rows.append(("Flashmere / `amidi -s`, first to last byte, kernel USB-MIDI card", "not measured here",
                     "(VM rig)", "≤ 1.05", "", ""))

        for rate in (48000, 200000):
            log("transfer at %d bytes/s ..." % rate)
            results = [transfer_ratio(rate, tmp) for _ in range(TRANSFER_RUNS)]
            row("Transfer time / wire time, rate=%d, buffer=%d" % (rate, BUFFER), [r["ratio"] for r in results], "",
                1.01, "≤ 1.01", fmt="%.4f")
            row("  writes per transfer (messages gathered into one write each)", [r["writes"] for r in results], "",
                None, "(%d messages)" % MESSAGES, fmt="%.0f")
            row("  wire idle per write (last write through → next byte in), median", [r["idle_median"] for r in results],
                "ms", None, "")
            row("  wire idle per transfer, total", [r["idle_sum"] for r in results], "ms", None,
                "(wire time %.0f ms)" % (wire_ms(rate)))
            row("  of which the program was late (send came after the last write was through)", [r["late_sum"] for r in results],
                "ms", None, "")
            row("  program's latest send, largest", [r["late_max"] for r in results], "ms", None,
                "(1 message = %.2f ms)" % (MESSAGE_BYTES / rate * 1000))

        log("several pedals ...")
        one, four = [], []
        for _ in range(SEVERAL_RUNS):   # alternated, so both see the same machine load
            one.append(several_pedals_seconds(1, tmp))
            four.append(several_pedals_seconds(4, tmp))
        one_median = statistics.median(one)
        row("Four pedals at once / one pedal alone, rate=48000, buffer=%d (start → exit)" % BUFFER,
            [f / one_median for f in four], "", 1.05, "≤ 1.05")
        row("  four pedals at once", four, "s", None, "")
        row("  one pedal alone", one, "s", None, "")

        log("processor time per transfer ...")
        slow, instant = [], []
        for _ in range(CPU_RUNS):   # alternated, so both see the same machine load
            instant.append([float(v) for v in bench_lines("cpu", "0")[0][1:]])
            slow.append([float(v) for v in bench_lines("cpu", "48000")[0][1:]])
        instant_cpu = statistics.median(c[0] for c in instant)
        row("Extra processor time per transfer, rate=48000 against an instant device", [c[0] - instant_cpu for c in slow],
            "s", 0.1, "≤ 0.1 s")
        row("  transfer, rate=48000, buffer=%d (click → \"Update completed\")" % BUFFER, [c[0] for c in slow], "s", None,
            "")
        row("  transfer, instant device", [c[0] for c in instant], "s", None, "")
        row("  the same window sitting idle, per second", [c[2] for c in slow + instant], "s", None, "")
        instant_wall = statistics.median(i[1] for i in instant)
        row("  idle cost over the extra wall time (idle per second × (wall − instant wall))",
            [c[2] * (c[1] - instant_wall) for c in slow], "s", None, "")
        row("Program's own processor time per transfer, rate=48000 (extra less the idle cost)",
            [c[0] - instant_cpu - c[2] * (c[1] - instant_wall) for c in slow], "s", 0.02, "≤ 0.02 s")

        log("idle windows side by side ...")
        idle_ours, idle_base = [], []
        for _ in range(IDLE_RUNS):   # alternated, so both see the same machine load
            idle_base.append(idle_cpu_per_second(x, MINIMAL, IDLE_SECONDS))
            idle_ours.append(idle_cpu_per_second(x, FLASHMERE, IDLE_SECONDS,
                                                 FLASHMERE_VIRTUAL_MIDI="Pedal,rate=48000,buffer=%d" % BUFFER))
        base_idle = statistics.median(idle_base)
        row("Idle window's processor time per second, Flashmere / minimal JUCE window", [o / base_idle for o in idle_ours],
            "", 1.10, "≤ 1.10")
        row("  Flashmere, idle (virtual pedal chosen, pointer off the window), per second", idle_ours, "s", None, "",
            fmt="%.4f")
        row("  minimal JUCE window, idle, per second", idle_base, "s", None, "(baseline)", fmt="%.4f")

        log("overhead ...")
        times, locks, notes, process_medians = [], [], [], []
        for _ in range(OVERHEAD_PROCESSES):
            lines = [l for l in bench_lines("overhead", str(OVERHEAD_RUNS)) if l[0] == "transfer"]
            runs = [float(l[1]) for l in lines]
            process_medians.append(statistics.median(runs))
            times += runs
            locks += [int(l[2]) for l in lines]
            notes += [int(l[3]) for l in lines]
        row("Overhead per transfer (startUpdate → completed)", times, "ms", 20.0, "< 20 ms", strict=True)
        row("  medians of the %d processes" % OVERHEAD_PROCESSES, process_medians, "ms", None, "")
        row("  message-thread locks per transfer", locks, "", None, "", fmt="%.0f")
        row("  progress notifications per transfer", notes, "", 101, "≤ 101", fmt="%.0f")

        log("stop latency ...")
        stops = [stop_latency(tmp, x) for _ in range(STOP_RUNS)]
        goal = MESSAGE_BYTES / 48000 * 1000 + 50
        row("Stop latency (close request → process end), rate=48000", [s[0] for s in stops], "ms", goal,
            "≤ %.1f ms" % goal)

        log("responsiveness ...")
        worst, idle, p99, busy = [], [], [], []
        for _ in range(RESPONSIVENESS_RUNS):
            lines = {l[0]: l[1:] for l in bench_lines("responsiveness", "48000")}
            worst.append(float(lines["lateness-ms"][0]))
            p99.append(float(lines["lateness-ms"][1]))
            idle.append(float(lines["idle-lateness-ms"][0]))
            busy.append(float(lines["busy-ms"][0]))
        row("Message thread: largest 1 ms timer lateness during transfer", worst, "ms", 16.0, "< 16 ms", strict=True)
        row("  99th percentile lateness during transfer", p99, "ms", None, "")
        row("  largest lateness while idle, before the transfer", idle, "ms", None, "")
        row("  most message-thread processor time between two ticks", busy, "ms", None, "")

        log("start-up and memory ...")
        ours, base = [], []
        for _ in range(STARTUP_RUNS):   # alternated, so both see the same machine load
            base.append(first_paint(MINIMAL))
            ours.append(first_paint(FLASHMERE))
        base_time = statistics.median(b[0] for b in base)
        base_mem = statistics.median(b[1] for b in base)
        row("Start to first paint, Flashmere", [o[0] for o in ours], "ms", 1.2 * base_time,
            "≤ 1.2 × baseline = %.1f ms" % (1.2 * base_time), fmt="%.1f")
        row("  Start to first paint, minimal JUCE window", [b[0] for b in base], "ms", None, "(baseline)", fmt="%.1f")
        row("Peak resident memory, Flashmere", [o[1] for o in ours], "MiB", base_mem + 2,
            "≤ baseline + 2 = %.1f MiB" % (base_mem + 2), fmt="%.1f")
        row("  Peak resident memory, minimal JUCE window", [b[1] for b in base], "MiB", None, "(baseline)", fmt="%.1f")

    header = ("Figure", "Median", "Spread (min–max)", "Goal", "Median / goal", "Verdict")
    table = [header, ("---",) * 6] + rows
    text = "\n".join("| " + " | ".join(r) + " |" for r in table)
    # Timings on a shared machine depend on what else runs: say how busy it was.
    text += "\n\nLoad average (1, 5, 15 min) at the start: %.2f %.2f %.2f; at the end: %.2f %.2f %.2f; %d processors." % (
        load_at_start + os.getloadavg() + (os.cpu_count(),))
    print(text)
    with open(os.path.join(build, "benchmarks-latest.md"), "w") as f:
        f.write(text + "\n")


if __name__ == "__main__":
    main()
