#!/usr/bin/python3
"""Loudness levelling figures: measuring a folder, and the click and announcements meanwhile.

    bench/loudness_benchmarks.py [--runs 3] [--build build]

1. Time and processor time to measure nine 4-minute tracks, as the program's background
   measurer does it (its lowest-priority thread, one track at a time, a fresh store), with
   `build/bench/loudness_bench measure`.
2. How soon a never-measured 4-minute track reaches its level once it plays
   (`loudness_bench reach`): its measure first, then the one-second move to its level.
3. The real program started on a folder of those nine tracks with nothing measured yet, so
   that measuring runs while the keypad 0 click and the pre-synthesized announcement are
   timed, as `run_benchmarks.py` times them (Xvfb with openbox, SDL's disk driver). Goal for
   both: 30 ms. For comparison under the same load, each run also times them with a folder
   of nine 4-second tracks, measured within a moment of the start, so nothing is left to
   measure; the two kinds of run take turns.

The nine tracks (pink noise at nine levels, 192 kbit/s) are made once with sox and lame and
kept in <build>/bench-tracks.
"""

import argparse
import glob
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import harness  # noqa: E402
import run_benchmarks as rb  # noqa: E402
from Xlib import X  # noqa: E402

NAMES = ["あひる", "いぬ", "うし", "えび", "おに", "かめ", "きつね", "くま", "けむし"]


def make_tracks(folder):
    os.makedirs(folder, exist_ok=True)
    paths = []
    for i in range(1, 10):
        path = os.path.join(folder, f"t{i}.mp3")
        if not os.path.exists(path):
            wav = path + ".wav"
            subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav,
                            "synth", "240", "pinknoise", "tremolo", "3", "40",
                            "gain", "-n", str(-4 - 3 * i)], check=True)
            subprocess.run(["lame", "--quiet", "-b", "192", wav, path], check=True)
            os.remove(wav)
        paths.append(path)
    return paths


def latencies(tracks, results):
    """tracks: the nine files to play from, or None for short tones measured at once."""
    short = {name: 330 + 40 * i for i, name in enumerate(NAMES)} if tracks is None else {}
    with harness.Session(window_manager=True, tracks=short, name="bench-loudness") as s:
        music = os.path.join(s.app_dir, "music")
        for name, path in zip(NAMES, tracks or []):
            shutil.copy(path, os.path.join(music, name + ".mp3"))
        store = os.path.join(s.tmp, "home", ".cache", "pokopon", "loudness")
        onset = rb.Onset(os.path.join(s.tmp, "audio.raw"))
        s.start_program()
        wid = harness.find_main_window(s, timeout=30)
        s.activate(wid)
        s.set_numlock(True)
        rb.wait_quiet(s)
        time.sleep(1.0)  # the panel's announcements are prepared
        before = len(glob.glob(os.path.join(store, "*.txt")))
        for _ in range(3):
            rb.wait_quiet(s)
            results["announce"].append(rb.press_until_heard(s, onset, "Down"))
            rb.wait_quiet(s)
            rb.key_event(s, "KP_0", X.KeyPress)
            time.sleep(0.03)
            onset.skip_to_end()
            released = rb.key_event(s, "KP_0", X.KeyRelease)
            results["click"].append((onset.wait() - released) * 1000)
        after = len(glob.glob(os.path.join(store, "*.txt")))
        results["measured"].append(f"{before}→{after}")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    tool = os.path.join(args.build, "bench", "loudness_bench")
    os.environ.setdefault("POKOPON_EXE", os.path.join(args.build, "app", "pokopon"))
    os.environ.setdefault("POKOPON_APP_DIR", os.path.join(args.build, "app"))
    if not os.path.isfile(tool) or not os.path.isfile(os.environ["POKOPON_EXE"]):
        sys.exit("build first: no loudness_bench or pokopon in " + args.build)

    tracks = make_tracks(os.path.join(args.build, "bench-tracks"))
    subprocess.run([tool, "measure", *tracks], check=True)
    subprocess.run([tool, "reach", tracks[-1]], check=True)

    measuring = {"click": [], "announce": [], "measured": []}
    idle = {"click": [], "announce": [], "measured": []}
    for run in range(args.runs):
        for label, results, files in (("measuring", measuring, tracks), ("idle", idle, None)):
            latencies(files, results)
            print(f"run {run + 1}/{args.runs}, {label}: click "
                  f"{[round(v) for v in results['click'][-3:]]}, announcement "
                  f"{[round(v) for v in results['announce'][-3:]]}, measures kept "
                  f"before→after {results['measured'][-1]}", file=sys.stderr)
    print("| Measure | Goal | While nine 4-min tracks are measured | Nothing to measure |")
    print("| --- | --- | --- | --- |")
    for key, label in (("click", "Keypad 0 release → click heard"),
                       ("announce", "Focus change → announcement heard (pre-synthesized)")):
        cells = [f"{statistics.median(r[key]):.0f} ms ({min(r[key]):.0f}–{max(r[key]):.0f})"
                 for r in (measuring, idle)]
        print(f"| {label} | < 30 ms | {cells[0]} | {cells[1]} |")
    print("Measures kept (of 9) when the timing began → ended: " +
          ", ".join(measuring["measured"]))


if __name__ == "__main__":
    main()
