#!/usr/bin/python3
"""Speed figures of the Windows program under Wine, heard through a sound server.

The same set-up as bench/pulse_benchmarks.py (a private PulseAudio null sink recorded with
parec, Xvfb with openbox, real XTest keys), with the cross-built pokopon.exe in an app folder
laid out as the Windows one and run by Debian's wine64, whose PulseAudio driver carries the
sound. Prints a Markdown table of medians and ranges to paste into docs/speed.md.

    bench/wine_benchmarks.py [--runs 3] [--launches 4] [--build build-windows]

Each run uses one app folder and one Wine folder (made once, in the build folder). It
starts the program `--launches` times: the first start has no speech kept on disk, the
others find what the earlier starts kept. The last one stays up for the rest:
- window: process start (wine64 started) to the X MapNotify of the main window.
- first words: process start to the first audible sample of the first announcement.
- click: keypad 0 release to the click's first audible sample.
- announcement: a Down press (the focus moves at the press) to the voice.
Wine's own start (its server, its libraries) is part of every figure: a family meets it too,
and on Windows itself it is not there, so these figures are an upper bound for Windows.
"""

import argparse
import datetime
import glob
import os
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "tests", "windows"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import harness  # noqa: E402
import run_benchmarks as disk  # noqa: E402
from Xlib import X  # noqa: E402

from harness import PulseServer  # noqa: E402

# Nine, so that three clicks never count past the last track (that beeps instead).
TRACKS = {"あひる": 100, "いぬ": 392, "うし": 440, "えび": 494, "おに": 554,
          "かめ": 622, "きつね": 698, "くま": 784, "けむし": 880}

ROWS = [
    ("window", "Process start → main window shown", "—", None, "ms"),
    ("first_words_first", "Process start → first words, first launch", "—", None, "ms"),
    ("first_words", "Process start → first words, later launches", "—", None, "ms"),
    ("click", "Keypad 0 release → click heard", "< 30 ms", 30, "ms"),
    ("announce_warm", "Focus change → announcement (pre-synthesized)", "< 30 ms", 30, "ms"),
]


def point_at_build(build):
    """The paths the Windows harness reads from ctest's environment, taken from the build."""
    exe = os.path.join(build, "app", "pokopon.exe")
    if not os.path.isfile(exe):
        sys.exit(f"no pokopon.exe at {exe}: run scripts/check-windows first")
    prefix = None
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        for line in cache:
            if line.startswith("POKOPON_MINGW_PREFIX:"):
                prefix = line.split("=", 1)[1].strip()
    if not prefix:
        sys.exit(f"{build} is not a Windows build folder")
    wine = sorted(glob.glob("/usr/lib/wine/wine64")) or sorted(glob.glob("/usr/lib/*/wine/wine64"))
    if not wine:
        sys.exit("wine64 is missing: scripts/install-deps installs it")
    os.environ.update(
        POKOPON_EXE=exe, POKOPON_MINGW_BIN=os.path.join(prefix, "bin"),
        POKOPON_WINE64=wine[0],
        POKOPON_WINESERVER=os.path.join(os.path.dirname(wine[0]), "wineserver"),
        POKOPON_WINEPREFIX=os.path.join(build, "wine-bench"), POKOPON_SOURCE_DIR=ROOT)


def one_run(results, launches):
    from wine_session import WineSession  # after the environment is set

    with tempfile.TemporaryDirectory(prefix="pokopon-wine-bench-") as folder, \
            PulseServer(folder) as pulse, \
            WineSession(tracks=dict(TRACKS), name="wine-bench", track_seconds=12) as s:
        env = pulse.client_env()
        root = s.dpy.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        s.dpy.sync()
        for launch in range(launches):
            pulse.quiet(0.4, 30)
            offset = pulse.mark()
            started = time.monotonic()
            s.start_program(**env)
            shown = disk.wait_main_window_mapped(s, started, timeout=60)
            results["window"].append((shown - started) * 1000)
            words = (pulse.heard_after(offset, timeout=60) - started) * 1000
            results["first_words_first" if launch == 0 else "first_words"].append(words)
            if launch < launches - 1:
                pulse.quiet(0.4, 30)
                s.close_window(harness.find_main_window(s))
                s.wait_exit(timeout=30)

        wid = harness.find_main_window(s)
        s.activate(wid)
        s.set_numlock(True)
        # Wine matches its Num Lock to the X server's just after an activation.
        time.sleep(3.0)
        for _ in range(3):
            pulse.quiet(0.4, 30)
            offset = pulse.mark()
            pressed = disk.key_event(s, "Down", X.KeyPress)
            heard = pulse.heard_after(offset)
            disk.key_event(s, "Down", X.KeyRelease)
            results["announce_warm"].append((heard - pressed) * 1000)
        for _ in range(3):
            pulse.quiet(0.4, 30)
            disk.key_event(s, "KP_0", X.KeyPress)
            time.sleep(0.03)
            offset = pulse.mark()
            released = disk.key_event(s, "KP_0", X.KeyRelease)
            results["click"].append((pulse.heard_after(offset) - released) * 1000)
        s.close_window(wid)
        s.wait_exit(timeout=30)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--launches", type=int, default=4)
    parser.add_argument("--build", default=os.path.join(ROOT, "build-windows"))
    args = parser.parse_args()
    if args.launches < 2:
        parser.error("--launches must be at least 2")
    point_at_build(os.path.abspath(args.build))
    from wine_session import prepare_wine_folder
    prepare_wine_folder()

    results = {key: [] for key, *_ in ROWS}
    disk.run_repeatedly(lambda: one_run(results, args.launches), results, args.runs)

    print(f"Measured with `bench/wine_benchmarks.py --runs {args.runs} --launches "
          f"{args.launches}` on {disk.cpu_name()} ({os.cpu_count()} cores), "
          f"{datetime.date.today().isoformat()}: Debian's wine64, PulseAudio null sink "
          "recorded with parec, Xvfb with openbox, Open JTalk with the tohoku-f01 voice.\n")
    disk.print_figures(ROWS, results)


if __name__ == "__main__":
    main()
