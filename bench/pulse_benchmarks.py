#!/usr/bin/python3
"""Speed figures of the real program heard through a sound server, as families hear it.

Starts a private PulseAudio server with a null sink, records the sink's monitor with parec,
and runs the built pokopon on a private Xvfb display with openbox and SDL's pulseaudio
driver, with the real Open JTalk engine and the shipped voice. Prints a Markdown table of
medians and ranges to paste into docs/speed.md.

    bench/pulse_benchmarks.py [--runs 5] [--launches 5] [--build build]

Each run uses one app folder and one home. It starts the program `--launches` times: the
first start has no speech cache yet ("first launch"), the others find the one the earlier
starts left ("later launches"). The last one stays up for the rest:
- window: process start to the X MapNotify of the main window.
- first words: process start to the first audible sample of the first announcement.
- click: keypad 0 release to the click's first audible sample.
- announcement, pre-synthesized: a Down press (the focus moves at the press) to the voice.
- announcement, first after a speed change: ゆっくり or はやく from the menu, then at once Down.
- announcement, cold name: Enter on the folder chooser's OK to the first announcement of a
  folder whose track name was never spoken.
- music under the voice: the level of a playing 100 Hz track while the voice speaks over it,
  against its level just before, in dB.
- CPU: the program's user+system time over 10 s, idle with nothing playing, and while a
  track plays, as a share of one core.
- peak memory: VmHWM after all nine tracks and their announcements.

When is a sample heard? parec receives the monitor in fragments (5 ms asked for). A poller
notes when each byte arrived; a sample is taken to be heard at the arrival of its fragment
less the playing time of the samples behind it in that fragment. paplay of the click file is
measured the same way in every run, as the sound server's own floor.
"""

import argparse
import datetime
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import harness  # noqa: E402
import run_benchmarks as disk  # noqa: E402
from Xlib import X  # noqa: E402

from harness import PulseServer  # noqa: E402

RATE = harness.PULSE_RATE
FRAME = harness.PULSE_FRAME  # parec records mono s16le
TRACKS = {"あひる": 100, "いぬ": 392, "うし": 440, "えび": 494, "おに": 554,
          "かめ": 622, "きつね": 698, "くま": 784, "けむし": 880}
DUCK_TONE = 100

ROWS = [
    ("window", "Process start → main window shown", "< 400 ms", 400, "ms"),
    ("first_words_first", "Process start → first words, first launch", "≤ 300 ms", 300, "ms"),
    ("first_words", "Process start → first words, later launches", "≤ 300 ms", 300, "ms"),
    ("click", "Keypad 0 release → click heard", "< 30 ms", 30, "ms"),
    ("announce_warm", "Focus change → announcement (pre-synthesized)", "< 30 ms", 30, "ms"),
    ("announce_speed", "Focus change → announcement (first after a speed change)", "≤ 30 ms",
     30, "ms"),
    ("announce_cold", "Focus change → announcement (cold name, after a folder change)",
     "< 150 ms", 150, "ms"),
    ("duck_db", "Music level under the voice (against just before)", "≈ −12 dB", None, "dB"),
    ("cpu_idle", "CPU while idle, nothing playing (share of one core)", "—", None, "%"),
    ("cpu_playing", "CPU while a track plays (share of one core)", "—", None, "%"),
    ("peak_mb", "Peak memory with nine tracks (VmHWM)", "< 100 MB", 100, "MB"),
    ("paplay", "Reference: paplay of key.wav, command start → heard", "—", None, "ms"),
]


def tone_amplitude(samples, frequency):
    w = 2 * math.pi * frequency / RATE
    coeff = 2 * math.cos(w)
    s1 = s2 = 0.0
    for x in samples:
        s1, s2 = x + coeff * s1 - s2, s1
    return 2 * math.sqrt(max(s1 * s1 + s2 * s2 - coeff * s1 * s2, 0.0)) / len(samples)


def duck_db(samples):
    """The tone's level while the voice speaks over it, against its level before, in dB."""
    size = RATE // 50
    rows = []
    for i in range(0, len(samples) - size + 1, size):
        chunk = samples[i:i + size]
        amp = tone_amplitude(chunk, DUCK_TONE)
        total = harness.rms(chunk)
        rows.append((amp, math.sqrt(max(total * total - amp * amp / 2, 0.0))))
    # The voice: runs of at least three loud windows. A dropout of the stream (a busy
    # machine) also leaves a window or two, which must not count.
    loud = [rest > 1000 for _, rest in rows]
    speaking = [i for i in range(len(rows)) if any(all(loud[j:j + 3]) for j in range(i - 2, i + 1)
                                                   if j >= 0)]
    if not speaking:
        raise harness.HarnessError("no voice over the track")
    before = statistics.median(a for a, _ in rows[:max(1, speaking[0] - 2)])
    during = statistics.median(a for a, _ in rows[speaking[0] + 2:speaking[-1] - 1])
    return 20 * math.log10(during / before)


def cpu_share(pid, seconds):
    def ticks():
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    hz = os.sysconf("SC_CLK_TCK")
    start, t0 = ticks(), time.monotonic()
    time.sleep(seconds)
    return (ticks() - start) / hz / (time.monotonic() - t0) * 100


def quiet(pulse, seconds=0.4, timeout=30):
    """Waits until the newest `seconds` of the recording are silent."""
    pulse.quiet(seconds, timeout)


def press_until_heard(s, pulse, keysym):
    offset = pulse.mark()
    pressed = disk.key_event(s, keysym, X.KeyPress)
    heard = pulse.heard_after(offset)
    disk.key_event(s, keysym, X.KeyRelease)
    return (heard - pressed) * 1000


def one_run(results, launches):
    with tempfile.TemporaryDirectory(prefix="pokopon-pulse-") as folder, \
            PulseServer(folder) as pulse, \
            harness.Session(window_manager=True, tracks=TRACKS, name="pulse-bench",
                            track_seconds=12) as s:
        env = pulse.client_env()
        root = s.dpy.screen().root
        root.change_attributes(event_mask=X.SubstructureNotifyMask)
        s.dpy.sync()

        offset = pulse.mark()
        started = time.monotonic()
        subprocess.run(["paplay", "-d", "cap", os.path.join(s.app_dir, "key.wav")], env=pulse.env,
                       check=True, timeout=10)
        results["paplay"].append((pulse.heard_after(offset) - started) * 1000)

        for launch in range(launches):
            quiet(pulse)
            offset = pulse.mark()
            started = time.monotonic()
            s.start_program(**env)
            shown = disk.wait_main_window_mapped(s, started)
            results["window"].append((shown - started) * 1000)
            words = (pulse.heard_after(offset, timeout=30) - started) * 1000
            results["first_words_first" if launch == 0 else "first_words"].append(words)
            if launch < launches - 1:
                quiet(pulse)
                s.close_window(harness.find_main_window(s))
                s.wait_exit(timeout=15)

        wid = harness.find_main_window(s)
        s.activate(wid)
        s.set_numlock(True)
        quiet(pulse)
        time.sleep(3.0)  # the panel's announcements are prepared
        results["cpu_idle"].append(cpu_share(s.program.pid, 10))

        for _ in range(3):
            quiet(pulse)
            results["announce_warm"].append(press_until_heard(s, pulse, "Down"))
        for _ in range(3):
            quiet(pulse)
            disk.key_event(s, "KP_0", X.KeyPress)
            time.sleep(0.03)
            offset = pulse.mark()
            released = disk.key_event(s, "KP_0", X.KeyRelease)
            results["click"].append((pulse.heard_after(offset) - released) * 1000)
        s.press("KP_Enter")  # plays the counted track, so the count starts again from 0
        time.sleep(0.5)
        s.press("KP_Subtract")

        # ゆっくり, then はやく (the item below it): each time the focus moves at once.
        for steps in ((), ("Down",)):
            quiet(pulse)
            s.press("f", modifiers=("Alt_L",))
            time.sleep(0.3)
            s.press("Right")
            time.sleep(0.3)
            for key in steps:
                s.press(key)
                time.sleep(0.2)
            s.press("Return")
            # The menu closes and the window has the keyboard again; a hand takes longer.
            quiet(pulse, seconds=0.3)
            results["announce_speed"].append(press_until_heard(s, pulse, "Down"))

        # The first track (100 Hz) with the voice over it.
        quiet(pulse)
        s.press("KP_1")
        time.sleep(1.0)
        results["cpu_playing"].append(cpu_share(s.program.pid, 4))
        quiet_start = pulse.mark()
        s.press("Tab")
        time.sleep(2.5)
        results["duck_db"].append(duck_db(pulse.samples(quiet_start - RATE // 2 * FRAME,
                                                         pulse.mark())))
        s.press("KP_Subtract")

        for n in range(1, 10):
            s.press(f"KP_{n}")
            time.sleep(0.4)
        s.press("KP_Subtract")
        quiet(pulse)
        results["peak_mb"].append(harness.process_status_kb(s.program.pid, "VmHWM") / 1024)

        other = os.path.join(s.app_dir, disk.COLD_FOLDER)
        os.mkdir(other)
        harness.make_tone_mp3(os.path.join(other, disk.COLD_TRACK + ".mp3"), 500, 2.0)
        s.press("o", modifiers=("Control_L",))
        chooser = harness.wait_for_dialog(s, "フォルダの選択")
        s.activate(chooser)
        time.sleep(2.0)
        s.press("o")
        time.sleep(0.3)
        quiet(pulse)
        results["announce_cold"].append(press_until_heard(s, pulse, "Return"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--launches", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    if args.launches < 2:
        parser.error("--launches must be at least 2")
    disk.use_built_program(args.build, ("pulseaudio", "parec", "pacat", "paplay"))

    results = {key: [] for key, *_ in ROWS}
    disk.run_repeatedly(lambda: one_run(results, args.launches), results, args.runs)

    print(f"Measured with `bench/pulse_benchmarks.py --runs {args.runs} --launches "
          f"{args.launches}` on {disk.cpu_name()} ({os.cpu_count()} cores), "
          f"{datetime.date.today().isoformat()}: PulseAudio null sink recorded with parec, SDL's "
          "pulseaudio driver, Xvfb with openbox, Open JTalk with the tohoku-f01 voice.\n")
    disk.print_figures(ROWS, results, one_decimal_units=("%", "dB"))


if __name__ == "__main__":
    main()
