#!/usr/bin/python3
"""Speed figures of the real program, end to end: start-up, the click, announcements, memory.

Runs the built pokopon several times on a private Xvfb display with openbox, with the real
Open JTalk engine and voice, nine pure-tone tracks and SDL's disk audio driver, and prints a
Markdown table of medians to paste into docs/speed.md.

    bench/run_benchmarks.py [--runs 7] [--build build]

How each figure is taken:
- window shown: from just before the process is started to the X MapNotify of the main window.
- first announcement: from process start to the first audible sample of "1 <name>".
- click: from the keypad 0 release (sent with XTest) to the click's first audible sample.
- announcement, pre-synthesized: from a Down press (the focus moves at the press) to the
  announcement's first audible sample, once the panel's announcements have been prepared.
- announcement, cold: from Enter in the folder chooser (the OK button) to the first sample of
  the new panel's first announcement, a name the program has never spoken (its number has
  been spoken before, so it is heard from a kept clip while the name is synthesized).
- peak memory: VmHWM of the process after playing all nine tracks and their announcements.

When is a sample heard? The disk driver hands the device one 512-frame buffer at a time, in
real time, the moment a sound card would start playing it; the file only grows when stdio
flushes, which can hold a finished buffer back by one more period. So the time of a sample is
the moment its chunk showed up, minus the playing time of the buffers behind it in that chunk.
"""

import argparse
import array
import datetime
import os
import platform
import shutil
import statistics
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402
from Xlib import X  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

TRACKS = {"あひる": 330, "いぬ": 392, "うし": 440, "えび": 494, "おに": 554,
          "かめ": 622, "きつね": 698, "くま": 784, "けむし": 880}
COLD_FOLDER, COLD_TRACK = "other", "こあら"
# SdlAudio's buffer: 512 stereo 16-bit frames.
DEVICE_BUFFER_BYTES = 512 * harness.AUDIO_BYTES_PER_FRAME
BYTES_PER_SECOND = harness.AUDIO_RATE * harness.AUDIO_BYTES_PER_FRAME
AUDIBLE = 100  # sample magnitude; silence is written as exact zeros

TARGETS = [
    ("window", "Process start → main window shown", "< 400 ms", 400),
    ("first_voice", "Process start → first announcement heard", "—", None),
    ("click", "Keypad 0 release → click heard", "< 30 ms", 30),
    ("announce_warm", "Focus change → announcement heard (pre-synthesized)", "< 30 ms", 30),
    ("announce_cold", "Focus change → announcement heard (cold, right after a folder change)", "< 150 ms", 150),
    ("peak_mb", "Peak memory with nine tracks (VmHWM)", "< 100 MB", 100),
]


class Onset:
    """Finds the first audible sample written to the capture after a given moment."""

    def __init__(self, path):
        self.path = path
        self.offset = 0

    def skip_to_end(self):
        try:
            size = os.path.getsize(self.path)
        except FileNotFoundError:
            size = 0
        self.offset = size - size % harness.AUDIO_BYTES_PER_FRAME

    def wait(self, timeout=10.0, poll=0.0005):
        """Monotonic time at which the first audible sample after the offset was played."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            try:
                size = os.path.getsize(self.path)
            except FileNotFoundError:
                size = 0
            size -= size % harness.AUDIO_BYTES_PER_FRAME
            if size > self.offset:
                seen = time.monotonic()
                with open(self.path, "rb") as f:
                    f.seek(self.offset)
                    data = f.read(size - self.offset)
                pcm = array.array("h")
                pcm.frombytes(data)
                for i, v in enumerate(pcm):
                    if v > AUDIBLE or v < -AUDIBLE:
                        at = self.offset + 2 * i
                        buffer_end = (at // DEVICE_BUFFER_BYTES + 1) * DEVICE_BUFFER_BYTES
                        behind = max(0, size - buffer_end)
                        self.offset = size
                        return seen - behind / BYTES_PER_SECOND
                self.offset = size
            time.sleep(poll)
        raise harness.HarnessError(f"nothing audible within {timeout:.1f} s")


def key_event(s, keysym, kind):
    xtest.fake_input(s.dpy, kind, s.keycode(keysym))
    s.dpy.sync()
    return time.monotonic()


def press_until_heard(s, onset, keysym):
    """Milliseconds from pressing the key to the first audible sample after it."""
    onset.skip_to_end()
    pressed = key_event(s, keysym, X.KeyPress)
    heard = onset.wait()
    key_event(s, keysym, X.KeyRelease)
    return (heard - pressed) * 1000


def is_main_window(s, wid):
    try:
        return s.window_title(wid) == harness.TITLE and not harness.is_dialog(s, wid)
    except Exception:  # gone again
        return False


def wait_main_window_mapped(s, started, timeout=30.0):
    """Monotonic time of the main window's MapNotify. The window manager reparents it into
    its frame, so each new top-level window is watched from its creation on."""
    watched = set()
    while time.monotonic() - started < timeout:
        while s.dpy.pending_events():
            ev = s.dpy.next_event()
            if ev.type == X.CreateNotify and ev.window.id not in watched:
                watched.add(ev.window.id)
                try:
                    ev.window.change_attributes(event_mask=X.StructureNotifyMask)
                    mapped = ev.window.get_attributes().map_state != X.IsUnmapped
                except Exception:
                    continue
                if mapped and is_main_window(s, ev.window.id):
                    return time.monotonic()
            elif ev.type == X.MapNotify and is_main_window(s, ev.window.id):
                return time.monotonic()
        time.sleep(0.0005)
    raise harness.HarnessError(f"the main window was not shown within {timeout:.0f} s")


def wait_quiet(s, seconds=0.4):
    s.audio.wait_for_silence(timeout=30, window=seconds, level=20)


def one_run(results):
    with harness.Session(window_manager=True, tracks=TRACKS, name="bench") as s:
        other = os.path.join(s.app_dir, COLD_FOLDER)
        os.mkdir(other)
        harness.make_tone_mp3(os.path.join(other, COLD_TRACK + ".mp3"), 500, 2.0)
        root = s.dpy.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        s.dpy.sync()

        onset = Onset(os.path.join(s.tmp, "audio.raw"))
        started = time.monotonic()
        s.start_program()
        shown = wait_main_window_mapped(s, started)
        results["window"].append((shown - started) * 1000)
        results["first_voice"].append((onset.wait(timeout=30) - started) * 1000)

        wid = harness.find_main_window(s)
        s.activate(wid)
        s.set_numlock(True)
        # Time for the panel's announcements to be prepared.
        wait_quiet(s)
        time.sleep(3.0)

        for _ in range(3):
            wait_quiet(s)
            results["announce_warm"].append(press_until_heard(s, onset, "Down"))

        for _ in range(3):
            wait_quiet(s)
            key_event(s, "KP_0", X.KeyPress)
            time.sleep(0.03)
            onset.skip_to_end()
            released = key_event(s, "KP_0", X.KeyRelease)
            results["click"].append((onset.wait() - released) * 1000)

        # Every track played and announced once, for the memory peak.
        for n in range(1, 10):
            s.press(f"KP_{n}")
            time.sleep(0.4)
        s.press("KP_Subtract")
        wait_quiet(s)
        results["peak_mb"].append(harness.process_status_kb(s.program.pid, "VmHWM") / 1024)

        # Cold: a folder whose track name has never been spoken; its first button is
        # announced as soon as the panel is rebuilt.
        s.press("o", modifiers=("Control_L",))
        chooser = harness.wait_for_dialog(s, "フォルダの選択")
        s.activate(chooser)
        time.sleep(2.0)  # the tree reads the folder in the background
        s.press("o")  # the tree's type-ahead: the folder "other"
        time.sleep(0.3)
        wait_quiet(s)
        results["announce_cold"].append(press_until_heard(s, onset, "Return"))
        if COLD_FOLDER not in s.read_settings():
            raise harness.HarnessError("the folder chooser did not take the new folder")


def run_repeatedly(run_once, results, runs):
    """Calls run_once() `runs` times; each adds figures to the lists in results. A run that
    went astray (a busy machine) is dropped whole and run again, once."""
    for run in range(runs):
        taken = {key: len(values) for key, values in results.items()}
        for attempt in (1, 2):
            try:
                run_once()
                break
            except harness.HarnessError as e:
                for key, values in results.items():
                    del values[taken[key]:]
                print(f"run {run + 1}: {e}", file=sys.stderr)
                if attempt == 2:
                    raise
        print(f"run {run + 1}/{runs}: " + ", ".join(
            f"{k} {statistics.median(v[taken[k]:]):.1f}" for k, v in results.items()
            if len(v) > taken[k]), file=sys.stderr)


def use_built_program(build, tools=()):
    """Points the harness at the program in `build` and stops with a hint when it, or one
    of the command-line tools a benchmark needs, is missing."""
    for tool in tools:
        if not shutil.which(tool):
            sys.exit(f"{tool} is missing: scripts/install-deps installs it")
    os.environ.setdefault("POKOPON_EXE", os.path.join(build, "app", "pokopon"))
    os.environ.setdefault("POKOPON_APP_DIR", os.path.join(build, "app"))
    if not os.path.isfile(os.environ["POKOPON_EXE"]):
        sys.exit(f"no built program at {os.environ['POKOPON_EXE']}: build first")


def print_figures(rows, results, one_decimal_units=("%",)):
    """The Markdown table of (key, label, target, limit, unit) rows: median, range, and
    whether the median is within its limit. Rows without figures are left out."""
    print("| Measure | Target | Median | Range | Met |")
    print("| --- | --- | --- | --- | --- |")
    for key, label, target, limit, unit in rows:
        values = results[key]
        if not values:
            continue
        med = statistics.median(values)
        met = "—" if limit is None else ("yes" if med <= limit else "**no**")
        digits = 1 if unit in one_decimal_units else 0
        print(f"| {label} | {target} | {med:.{digits}f} {unit} | "
              f"{min(values):.{digits}f} to {max(values):.{digits}f} {unit} | {met} |")


def cpu_name():
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or "unknown CPU"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()

    os.environ.setdefault("POKOPON_EXE", os.path.join(args.build, "app", "pokopon"))
    os.environ.setdefault("POKOPON_APP_DIR", os.path.join(args.build, "app"))
    if not os.path.isfile(os.environ["POKOPON_EXE"]):
        sys.exit(f"no built program at {os.environ['POKOPON_EXE']}: build first")

    results = {key: [] for key, *_ in TARGETS}
    run_repeatedly(lambda: one_run(results), results, args.runs)

    command = "bench/run_benchmarks.py" + (f" --runs {args.runs}" if args.runs != 7 else "")
    print(f"Measured with `{command}` on {cpu_name()} ({os.cpu_count()} cores), "
          f"{datetime.date.today().isoformat()}, Xvfb with openbox, SDL disk "
          f"audio driver, Open JTalk with the tohoku-f01 voice; medians of {args.runs} runs "
          "(3 samples per run for the click and the pre-synthesized announcement).\n")
    print("| Measure | Target | Median | Range | Met |")
    print("| --- | --- | --- | --- | --- |")
    for key, label, target, limit in TARGETS:
        values = results[key]
        unit = "MB" if key == "peak_mb" else "ms"
        med = statistics.median(values)
        met = "—" if limit is None else ("yes" if med < limit else "**no**")
        print(f"| {label} | {target} | {med:.0f} {unit} | "
              f"{min(values):.0f}–{max(values):.0f} {unit} | {met} |")


if __name__ == "__main__":
    main()
