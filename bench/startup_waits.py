#!/usr/bin/python3
"""Where the player's window thread waits before its window is on screen, and for what.

    bench/startup_waits.py [--runs 3] [--build build] [--min-ms 1] [--bare]

Each start runs under `perf record -e sched:sched_switch --call-graph dwarf` (perf at
/usr/bin/perf, as root or with perf_event_paranoid ≤ 1) in the same private Xvfb, openbox and
PulseAudio as bench/startup_benchmarks.py, after one start that fills the speech store. For
every time the main thread went off the processor without being pushed off (a lock, a
futex, a reply from X, the disk) before its window was on screen, it prints when, for how
long, and the stack it stopped in; then the total. --bare measures bench/bare_window.cpp
instead. perf slows every start, so the sizes matter, not the exact figures.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import harness  # noqa: E402
import run_benchmarks as disk  # noqa: E402
import startup_benchmarks as startup  # noqa: E402
from harness import PulseServer  # noqa: E402

PERF = "/usr/bin/perf"
SWITCH = re.compile(r"prev_pid=(\d+) .*prev_state=(\S+) ==> .*next_pid=(\d+)")


def waits(data, started, drawn):
    """[(from start ms, off ms, state, frames)] of the main thread until `drawn`."""
    out = subprocess.run([PERF, "script", "-i", data, "--ns", "-F",
                          "comm,pid,tid,time,event,trace,ip,sym,dso"],
                         capture_output=True, text=True, check=True).stdout
    main, off, found = None, None, []
    for block in out.split("\n\n"):
        lines = block.strip("\n").splitlines()
        head = re.match(r"\s*(.*?)\s+(\d+)/(\d+)\s+([\d.]+):\s+\S+:\s+(.*)", lines[0]) if lines \
            else None
        if not head:
            continue
        comm, pid, _, t, trace = head.groups()
        t = float(t)
        if t > drawn:
            break
        if main is None and comm != "perf":
            main = pid
        switch = SWITCH.search(trace)
        if not switch or main is None:
            continue
        prev, state, nxt = switch.groups()
        if prev == main and not state.startswith("R"):
            off = (t, state, [" ".join(f.split()[1:]) for f in lines[1:]])
        elif nxt == main and off:
            found.append(((off[0] - started) * 1000, (t - off[0]) * 1000, off[1], off[2]))
            off = None
    return found


def frames_worth_showing(frames):
    """The stack from the first frame outside the kernel's scheduling, at most 12 deep."""
    shown = [f for f in frames if "[kernel.kallsyms]" not in f] or frames
    return shown[:12]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--min-ms", type=float, default=1.0)
    parser.add_argument("--bare", action="store_true")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    disk.use_built_program(build, ("pulseaudio",))
    if not os.access(PERF, os.X_OK):
        sys.exit(f"{PERF} is missing")
    with tempfile.TemporaryDirectory(prefix="pokopon-waits-") as folder, \
            PulseServer(folder) as pulse, \
            harness.Session(window_manager=True, tracks=startup.TRACKS, name="waits",
                            track_seconds=6) as s:
        watch = startup.WindowWatch(s)
        startup.start_player(s, pulse, watch, None)
        pulse.quiet()
        startup.close_and_wait(s)
        program = os.path.join(build, "bench", "bare_window") if args.bare \
            else os.path.join(s.app_dir, "pokopon")
        for n in range(args.runs):
            data = os.path.join(folder, f"start{n}.data")
            started = time.monotonic()
            s.start_program(command=[PERF, "record", "-q", "-k", "CLOCK_MONOTONIC", "-e",
                                     "sched:sched_switch", "--call-graph", "dwarf,16384",
                                     "-o", data, "--", program], **pulse.client_env())
            _, drawn = watch.wait(started)
            time.sleep(0.5)
            pulse.quiet()
            startup.close_and_wait(s)
            found = waits(data, started, drawn)
            print(f"\nStart {n + 1}: window on screen after {(drawn - started) * 1000:.1f} ms "
                  f"(under perf)")
            for at, ms, state, frames in found:
                if ms >= args.min_ms:
                    print(f"  at {at:6.1f} ms, off {ms:5.1f} ms ({state}):")
                    for f in frames_worth_showing(frames):
                        print(f"      {f[:110]}")
            print(f"  waited {sum(ms for _, ms, _, _ in found):.1f} ms in all")


if __name__ == "__main__":
    main()
