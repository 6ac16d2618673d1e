#!/usr/bin/python3
"""Start-up against a bare Qt window, and where the time of the start and of the click goes.

One private Xvfb display with openbox and one private PulseAudio (a null sink recorded with
parec) for the whole session; the real program with Open JTalk and the shipped voice.

    bench/startup_benchmarks.py [--runs 9] [--quiet-spell 3] [--build build]
                                [--before OLD_BUILD/app/pokopon]

1. The player is started once so that its speech store is filled (a "first launch"); then
   the player and bench/bare_window.cpp (a Qt window with one button, the player's title and
   fonts, nothing behind it) are started `--runs` times each, alternately, the order swapped
   every round; --before adds an earlier build of the player to the rotation (with the sound
   module beside it, if it has one; otherwise with this build's). For each start,
   from just before the process is started:
   - window mapped: the X MapNotify of the window;
   - window on screen: its first drawing seen by the X server (a DAMAGE notification on the
     window after it was mapped);
   - first words (the player): the first audible sample at the sound server;
   - the main thread's processor time and its wait for a processor until the window was on
     screen (/proc/PID/task/PID/schedstat): on a busy machine the wait dominates the rest.
2. The same starts of the player again, `--runs` times, with bench/timeline_probe.c preloaded:
   its timeline gives each step of the start as a median.
3. One player with the quiet spell shortened (POKOPON_IDLE_CLOSE_SECONDS) and the probe:
   keypad 0's release → the click's first audible sample, and a Down press (the focus moves
   at the press) → the announcement's first audible sample, each `--runs` times with the
   stream open and after a quiet spell; the click's path split by the probe's timeline.

When is a sample heard? As in bench/pulse_benchmarks.py: at the arrival of its fragment of
parec's recording less the playing time of the samples behind it; paplay of key.wav is
measured in the same session as the sound server's own floor.
"""

import argparse
import datetime
import os
import shutil
import statistics
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import harness  # noqa: E402
import run_benchmarks as disk  # noqa: E402
from harness import PulseServer  # noqa: E402
from Xlib import X  # noqa: E402
from Xlib.ext import damage  # noqa: E402

TRACKS = {"あひる": 440, "いぬ": 660, "うし": 880}

# Steps of the start, from the probe's timeline: (label, the line that ends the step).
START_STEPS = [
    ("libraries loaded (exec, dynamic linking)", "loaded"),
    ("X connection opened", "xcb_connect<"),
    ("main window mapped (asked of X)", "map"),
    ("main window first drawn (sent to X)", "draw"),
    ("single-instance server listening", "listen"),
    ("sound device open (SDL_mixer)", "mix_open<"),
    ("first Open JTalk process started", "spawn"),
    ("first sound handed to PulseAudio", "pa_write_sound"),
]


def parse_probe(path):
    """[(monotonic seconds, thread id, text)] in the order written."""
    lines = []
    try:
        with open(path) as f:
            for line in f:
                t, tid, text = line.rstrip("\n").split(" ", 2)
                lines.append((float(t), int(tid), text))
    except FileNotFoundError:
        pass
    return lines


def first(lines, prefix, after=0.0):
    for t, _, text in lines:
        if t >= after and (text == prefix or text.startswith(prefix + " ")):
            return t
    return None


class WindowWatch:
    """Sees new top-level windows from their creation: MapNotify, and the first DAMAGE on
    them after they were mapped (their first drawing reached the server)."""

    def __init__(self, s):
        self.s = s
        s.dpy.damage_query_version()
        # Windows that come and go at once (Qt's helpers) make the watching requests fail
        # later; that is expected and not worth a message. A damage object goes with its
        # window.
        s.dpy.set_error_handler(lambda *args: None)
        s.dpy.screen().root.change_attributes(event_mask=X.SubstructureNotifyMask)
        s.dpy.sync()

    def wait(self, started, timeout=30.0):
        """(mapped, drawn) monotonic times of the window titled like the player's."""
        watched, mapped_at, damages = set(), {}, {}
        while time.monotonic() - started < timeout:
            while self.s.dpy.pending_events():
                ev = self.s.dpy.next_event()
                now = time.monotonic()
                if ev.type == X.CreateNotify and ev.window.id not in watched:
                    watched.add(ev.window.id)
                    try:
                        ev.window.change_attributes(event_mask=X.StructureNotifyMask)
                        damages[ev.window.id] = ev.window.damage_create(
                            damage.DamageReportNonEmpty)
                    except Exception:
                        continue
                elif ev.type == X.MapNotify and ev.window.id in watched:
                    mapped_at[ev.window.id] = now
                elif type(ev).__name__ == "DamageNotify":  # python-xlib registers a copy of the class
                    wid = ev.drawable.id
                    if wid in mapped_at and disk.is_main_window(self.s, wid):
                        return mapped_at[wid], now
                    if wid in damages:
                        self.s.dpy.damage_subtract(damages[wid])
            time.sleep(0.0005)
        raise harness.HarnessError(f"no window drawn within {timeout:.0f} s")


def main_thread_times(pid):
    """(on-CPU ms, waiting-to-run ms) of the process's main thread so far: what the start cost
    the processor, and how long a busy machine kept it waiting for one."""
    try:
        with open(f"/proc/{pid}/task/{pid}/schedstat") as f:
            on_cpu, waiting, _ = f.read().split()
        return int(on_cpu) / 1e6, int(waiting) / 1e6
    except (OSError, ValueError):
        return None


def note_times(results, prefix, pid):
    times = main_thread_times(pid)
    if times:
        results[prefix + "_cpu"].append(times[0])
        results[prefix + "_runq"].append(times[1])


def close_and_wait(s):
    s.close_window(harness.find_main_window(s))
    s.wait_exit(timeout=15)


def start_player(s, pulse, watch, results, probe=None, program=None, prefix="player", **env):
    offset = pulse.mark()
    extra = dict(pulse.client_env(), **env)
    if probe:
        extra.update(LD_PRELOAD=probe["lib"], POKOPON_PROBE_FILE=probe["file"])
    started = time.monotonic()
    s.start_program(command=[program] if program else None, **extra)
    mapped, drawn = watch.wait(started)
    if results is not None:
        note_times(results, prefix, s.program.pid)
    words = pulse.heard_after(offset, timeout=30)
    if results is not None:
        results[prefix + "_mapped"].append((mapped - started) * 1000)
        results[prefix + "_drawn"].append((drawn - started) * 1000)
        results[prefix + "_words"].append((words - started) * 1000)
        results[prefix + "_words_after_window"].append((words - drawn) * 1000)
    return started, drawn, words


def start_bare(s, watch, results, bare):
    started = time.monotonic()
    s.start_program(command=[bare])
    mapped, drawn = watch.wait(started)
    note_times(results, "bare", s.program.pid)
    results["bare_mapped"].append((mapped - started) * 1000)
    results["bare_drawn"].append((drawn - started) * 1000)


def place_before(app_dir, program):
    """The earlier build's program, ready to start in the session: beside this build's
    program, so that it finds the same voice and folders; or, when it has a sound module of
    its own beside it, with that module in a folder of its own next to the app folder, where
    this build's voice, music and click are linked in. Its settings are its own either way."""
    module = os.path.join(os.path.dirname(program), "pokopon-sound.so")
    if not os.path.exists(module):
        before = os.path.join(app_dir, "pokopon-before")
        shutil.copy2(program, before)
        return before
    folder = os.path.join(os.path.dirname(app_dir), "before-app")
    os.makedirs(folder)
    for name in os.listdir(app_dir):
        if name not in ("pokopon", "pokopon-sound.so") and not name.endswith(".ini"):
            os.symlink(os.path.join(app_dir, name), os.path.join(folder, name))
    for name in ("pokopon.ini",):
        if os.path.exists(os.path.join(app_dir, name)):
            shutil.copy2(os.path.join(app_dir, name), folder)
    shutil.copy2(module, folder)
    shutil.copy2(program, os.path.join(folder, "pokopon"))
    return os.path.join(folder, "pokopon")


def startup_rounds(s, pulse, watch, results, runs, bare, before=None):
    # A first launch of each fills the speech store and writes its settings; the starts
    # measured are later launches.
    for program in (None, before) if before else (None,):
        start_player(s, pulse, watch, None, program=program)
        pulse.quiet()
        close_and_wait(s)
    kinds = ["bare", "player"] + (["before"] if before else [])
    for n in range(runs):
        # Each kind goes first, second (and third) equally often.
        shift = n % len(kinds)
        for which in kinds[shift:] + kinds[:shift]:
            if which == "bare":
                start_bare(s, watch, results, bare)
            else:
                start_player(s, pulse, watch, results, prefix=which,
                             program=before if which == "before" else None)
                pulse.quiet()
            close_and_wait(s)


def probed_starts(s, pulse, watch, steps, runs, probe):
    for _ in range(runs):
        if os.path.exists(probe["file"]):
            os.remove(probe["file"])
        started, drawn, words = start_player(s, pulse, watch, None, probe=probe)
        pulse.quiet()
        close_and_wait(s)
        lines = parse_probe(probe["file"])
        steps["window on screen (seen by X)"].append((drawn - started) * 1000)
        steps["first words heard at the server"].append((words - started) * 1000)
        for label, prefix in START_STEPS:
            t = first(lines, prefix)
            if t is not None:
                steps[label].append((t - started) * 1000)


def sound_rounds(s, pulse, results, click_steps, runs, spell, probe, keep=None, frames=None,
                 quiet=True):
    if os.path.exists(probe["file"]):
        os.remove(probe["file"])
    extra = {}
    if frames:
        # "512m": 512 frames with the click and the voice mixed like every other sound, as
        # before they had streams of their own.
        extra["POKOPON_AUDIO_BUFFER_FRAMES"] = str(frames).rstrip("m")
        if str(frames).endswith("m"):
            extra["POKOPON_INSTANT_STREAMS"] = "0"
    s.start_program(**pulse.client_env(), POKOPON_IDLE_CLOSE_SECONDS=str(spell),
                    LD_PRELOAD=probe["lib"], POKOPON_PROBE_FILE=probe["file"], **extra)
    wid = harness.find_main_window(s, timeout=30)
    s.activate(wid)
    s.set_numlock(True)
    pulse.quiet(timeout=30)
    time.sleep(2.0)  # the panel's announcements are prepared

    def click(kind):
        disk.key_event(s, "KP_0", X.KeyPress)
        time.sleep(0.03)
        offset = pulse.mark()
        released = disk.key_event(s, "KP_0", X.KeyRelease)
        heard = pulse.heard_after(offset)
        results[kind].append((heard - released) * 1000)
        if kind == "click_open":
            click_steps.append((released, heard))

    def announce(kind):
        offset = pulse.mark()
        pressed = disk.key_event(s, "Down", X.KeyPress)
        heard = pulse.heard_after(offset)
        disk.key_event(s, "Down", X.KeyRelease)
        results[kind].append((heard - pressed) * 1000)

    for n in range(runs):
        if n and n % 8 == 0:  # counting past the last track beeps instead of clicking
            s.press("KP_Enter")
            time.sleep(0.3)
            s.press("KP_Subtract")
        pulse.quiet()
        click("click_open")
        pulse.quiet()
        announce("announce_open")
    s.press("KP_Enter")
    time.sleep(0.3)
    s.press("KP_Subtract")
    for n in range(runs if quiet else 0):
        if n and n % 8 == 0:
            s.press("KP_Enter")
            time.sleep(0.3)
            s.press("KP_Subtract")
        pulse.quiet()
        time.sleep(spell + 1.0)
        click("click_quiet")
        pulse.quiet()
        time.sleep(spell + 1.0)
        announce("announce_quiet")
    close_and_wait(s)
    if keep:
        shutil.copy(probe["file"], keep)
    return parse_probe(probe["file"])


def click_breakdown(lines, clicks):
    """Per click with the stream open: the moments the probe saw, from the release on."""
    parts = {k: [] for k in ("x_key_release", "open", "mix_halt>", "mix_play>", "mix_play<",
                             "pa_write_sound", "pa_flush", "instant_write", "heard")}
    for released, heard in clicks:
        # XTest returns once the server has the event, which Qt's thread may read earlier.
        since = released - 0.01
        play = first(lines, "mix_play<", since)
        moments = {
            "x_key_release": first(lines, "x_key_release", since),
            "open": next((t for t, _, text in lines if t >= since and "key.wav" in text), None),
            "mix_halt>": first(lines, "mix_halt>", since),
            "mix_play>": first(lines, "mix_play>", since),
            "mix_play<": play,
            "pa_write_sound": first(lines, "pa_write_sound", play) if play else None,
            "pa_flush": first(lines, "pa_flush", since),
            "instant_write": first(lines, "instant_write", since),
            "heard": heard,
        }
        for k, t in moments.items():
            if t is not None and t < heard + 0.5:
                parts[k].append((t - released) * 1000)
    return parts


def frames_label(frames):
    return f"{frames.rstrip('m')} frames" + (", all mixed" if frames.endswith("m") else "")


def compare_frames(args):
    """Part 3 for each buffer size in turn, alternately, in one session."""
    disk.use_built_program(args.build, ("pulseaudio", "parec", "pacat", "paplay"))
    probe_lib = os.path.join(args.build, "bench", "timeline_probe.so")
    kinds = ("click_open", "click_quiet", "announce_open", "announce_quiet")
    results = {f: {k: [] for k in kinds} for f in args.frames}
    clicks = {f: [] for f in args.frames}
    lines = {f: [] for f in args.frames}
    load_before = os.getloadavg()
    with tempfile.TemporaryDirectory(prefix="pokopon-frames-") as folder, \
            PulseServer(folder) as pulse, \
            harness.Session(window_manager=True, tracks=TRACKS, name="frames-bench",
                            track_seconds=6) as s:
        probe = {"lib": probe_lib, "file": os.path.join(folder, "probe.log")}
        offset = pulse.mark()
        started = pulse.play_file(os.path.join(s.app_dir, "key.wav"))
        paplay = (pulse.heard_after(offset) - started) * 1000
        order = list(args.frames)
        for cycle in range(args.cycles):
            for frames in order:
                got = sound_rounds(s, pulse, results[frames], clicks[frames], args.runs,
                                   args.quiet_spell, probe, frames=frames,
                                   quiet=not args.no_quiet)
                # Each session's probe times are its own: keep them with its clicks.
                lines[frames].append((got, clicks[frames][-args.runs:]))
            order.reverse()
    load_after = os.getloadavg()
    print(f"Measured with `bench/startup_benchmarks.py --frames {' '.join(map(str, args.frames))} "
          f"--runs {args.runs} --cycles {args.cycles}` on {disk.cpu_name()} ({os.cpu_count()} "
          f"cores), {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, load "
          f"average {load_before[0]:.1f} before and {load_after[0]:.1f} after; medians of "
          f"{args.runs * args.cycles} (ranges in brackets); paplay of key.wav: {paplay:.1f} ms.\n")
    names = {"click_open": "Keypad 0 release → click heard, stream open",
             "click_quiet": f"Keypad 0 release → click heard, after a {args.quiet_spell:g} s "
                            "quiet spell",
             "announce_open": "Down press → announcement heard (pre-rendered), stream open",
             "announce_quiet": "Down press → announcement heard, after a quiet spell"}
    print("| Measure | " + " | ".join(frames_label(f) for f in args.frames) + " |")
    print("| --- |" + " --- |" * len(args.frames))
    for kind in kinds:
        cells = []
        for f in args.frames:
            v = results[f][kind]
            cells.append(f"{statistics.median(v):.1f} ms ({min(v):.1f}–{max(v):.1f})" if v else "—")
        print(f"| {names[kind]} | " + " | ".join(cells) + " |")
    print("\nThe click's path, stream open (probe preloaded; medians from the release):\n")
    print("| Moment | " + " | ".join(frames_label(f) for f in args.frames) + " |")
    print("| --- |" + " --- |" * len(args.frames))
    parts = {}
    for f in args.frames:
        merged = {}
        for got, its_clicks in lines[f]:
            for k, v in click_breakdown(got, its_clicks).items():
                merged.setdefault(k, []).extend(v)
        parts[f] = merged
    # A press halts the click channel only for a refused file: the first halt seen later
    # belongs to something else, so it is left out here.
    for k in ("x_key_release", "open", "mix_play>", "mix_play<", "pa_write_sound", "pa_flush",
              "instant_write", "heard"):
        cells = [f"{statistics.median(parts[f][k]):.1f} ms" if parts[f].get(k) else "—"
                 for f in args.frames]
        print(f"| {k} | " + " | ".join(cells) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--quiet-spell", type=float, default=3.0)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--before", help="an earlier build of the program, started in turn "
                        "with the bare window and this build")
    parser.add_argument("--sound-only", action="store_true",
                        help="only the click and the announcement (part 3), no start-ups")
    parser.add_argument("--startup-only", action="store_true",
                        help="only the alternated start-ups (part 1): no probed starts, no "
                        "click or announcement")
    parser.add_argument("--frames", nargs="+",
                        help="sound device buffers (POKOPON_AUDIO_BUFFER_FRAMES) to compare "
                        "in one session: part 3 is run for each in turn, --cycles times; "
                        "with an m (512m) the click and the voice are mixed with the rest, as "
                        "before they had streams of their own (POKOPON_INSTANT_STREAMS=0)")
    parser.add_argument("--cycles", type=int, default=2)
    parser.add_argument("--no-quiet", action="store_true",
                        help="leave out the clicks and announcements after a quiet spell")
    args = parser.parse_args()
    if args.frames:
        compare_frames(args)
        return
    disk.use_built_program(args.build, ("pulseaudio", "parec", "pacat", "paplay"))
    bare = os.path.join(args.build, "bench", "bare_window")
    probe_lib = os.path.join(args.build, "bench", "timeline_probe.so")
    for path in (bare, probe_lib):
        if not os.path.isfile(path):
            sys.exit(f"{path} is missing: build first")

    keys = ["bare_mapped", "bare_drawn", "bare_cpu", "bare_runq", "click_open", "click_quiet",
            "announce_open", "announce_quiet", "paplay"]
    for prefix in ("player", "before"):
        keys += [prefix + k for k in ("_mapped", "_drawn", "_cpu", "_runq", "_words",
                                      "_words_after_window")]
    results = {k: [] for k in keys}
    steps = {label: [] for label, _ in START_STEPS}
    steps["window on screen (seen by X)"] = []
    steps["first words heard at the server"] = []
    clicks = []
    load_before = os.getloadavg()
    with tempfile.TemporaryDirectory(prefix="pokopon-startup-") as folder, \
            PulseServer(folder) as pulse, \
            harness.Session(window_manager=True, tracks=TRACKS, name="startup-bench",
                            track_seconds=6) as s:
        probe = {"lib": probe_lib, "file": os.path.join(folder, "probe.log")}
        watch = WindowWatch(s)
        offset = pulse.mark()
        started = pulse.play_file(os.path.join(s.app_dir, "key.wav"))
        results["paplay"].append((pulse.heard_after(offset) - started) * 1000)
        before = None
        if args.before:
            before = place_before(s.app_dir, args.before)
        if not args.sound_only:
            startup_rounds(s, pulse, watch, results, args.runs, bare, before)
        if not args.sound_only and not args.startup_only:
            probed_starts(s, pulse, watch, steps, args.runs, probe)
        lines = [] if args.startup_only else sound_rounds(
            s, pulse, results, clicks, args.runs, args.quiet_spell, probe,
            keep=os.path.join(args.build, "bench", "click-timeline.log"))
    load_after = os.getloadavg()

    med = {k: statistics.median(v) for k, v in results.items() if v}
    print(f"Measured with `bench/startup_benchmarks.py --runs {args.runs}` on {disk.cpu_name()} "
          f"({os.cpu_count()} cores), {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} "
          f"UTC, load average {load_before[0]:.1f} before and {load_after[0]:.1f} after: "
          "Xvfb with openbox, PulseAudio null sink recorded with parec, SDL's pulseaudio "
          "driver, Open JTalk with the tohoku-f01 voice; medians of "
          f"{args.runs}, ranges in brackets.\n")
    rows = [
        ("bare_drawn", "Bare Qt window: start → on screen (drawn, seen by X)"),
        ("bare_mapped", "Bare Qt window: start → mapped"),
        ("bare_cpu", "Bare Qt window: its main thread's processor time until on screen"),
        ("bare_runq", "Bare Qt window: its main thread's wait for a processor until then"),
    ]
    for prefix, name in (("player", "Player"), ("before", "Player before (--before)")):
        rows += [
            (prefix + "_drawn", f"{name}: start → window on screen (drawn, seen by X)"),
            (prefix + "_mapped", f"{name}: start → window mapped"),
            (prefix + "_cpu", f"{name}: its main thread's processor time until on screen"),
            (prefix + "_runq", f"{name}: its main thread's wait for a processor until then"),
            (prefix + "_words", f"{name}: start → first words heard, later launches"),
            (prefix + "_words_after_window", f"{name}: window on screen → first words heard"),
        ]
    rows += [
        ("click_open", "Keypad 0 release → click heard, stream open"),
        ("click_quiet", f"Keypad 0 release → click heard, after a {args.quiet_spell:g} s quiet spell"),
        ("announce_open", "Down press → announcement heard (pre-rendered), stream open"),
        ("announce_quiet", "Down press → announcement heard, after a quiet spell"),
        ("paplay", "Reference: paplay of key.wav, command start → heard (one)"),
    ]
    print("| Measure | Median | Range |")
    print("| --- | --- | --- |")
    for key, label in rows:
        v = results[key]
        if v:
            print(f"| {label} | {statistics.median(v):.1f} ms | {min(v):.1f} to {max(v):.1f} ms |")
    print()
    for prefix in ("player", "before"):
        if "bare_drawn" in med and prefix + "_drawn" in med:
            ratio = med[prefix + "_drawn"] / med["bare_drawn"]
            cpu = med[prefix + "_cpu"] / med["bare_cpu"]
            print(f"{prefix}: window on screen / bare = {ratio:.2f} (goal ≤ 1.3), main thread's "
                  f"processor time / bare = {cpu:.2f}; first words "
                  f"{med[prefix + '_words_after_window']:.1f} ms after the window (goal ≤ 30 ms).")
    print()
    if args.startup_only:
        return

    print("Start-up step by step (probe preloaded; moments from the process's start):\n")
    print("| Step done | Median | Range |")
    print("| --- | --- | --- |")
    for label, v in sorted(((l, v) for l, v in steps.items() if v),
                           key=lambda lv: statistics.median(lv[1])):
        print(f"| {label} | {statistics.median(v):.1f} ms | {min(v):.1f} to {max(v):.1f} ms |")

    print("\nThe click's path, stream open (probe preloaded; moments from the release):\n")
    print("| Moment | Median | Range |")
    print("| --- | --- | --- |")
    names = {
        "x_key_release": "the release read from X (Qt's event thread)",
        "open": "key.wav opened (the user-interface thread's handler)",
        "mix_halt>": "the mixer's halt of the click channel called",
        "mix_play>": "the mixer's play call entered",
        "mix_play<": "the mixer's play call returned",
        "pa_write_sound": "the first buffer with the click handed to PulseAudio",
        "pa_flush": "the click's own stream emptied (what still played there dropped)",
        "instant_write": "the click written whole to its own stream",
        "heard": "the click's first sample heard at the server",
    }
    for k, v in click_breakdown(lines, clicks).items():
        if v:
            print(f"| {names[k]} | {statistics.median(v):.1f} ms | {min(v):.1f} to {max(v):.1f} ms |")


if __name__ == "__main__":
    main()
