#!/usr/bin/python3
"""The sound device's life, measured through a private PulseAudio (its null sink recorded
with parec), with the real program on Xvfb with openbox.

    bench/sound_device_benchmarks.py [--runs 5] [--quiet-spell 3] [--build build]

Each run starts the program once with the quiet spell shortened through
POKOPON_IDLE_CLOSE_SECONDS (default 3 s here; the program's own is 30 s) and measures:
- wake-ups per second of all the program's threads, idle with the device let go: the growth
  of voluntary + nonvoluntary context switches of /proc/PID/task/*/status over 10 s (goal
  at most 5), and the same with the device still open, for comparison;
- CPU while idle with the device let go (user + system time over the same 10 s);
- after a quiet spell (the program's stream gone): keypad 0 release → click heard, and a
  focus change (Down press) → announcement heard (goal 30 ms), with paplay of key.wav in
  the same run as the sound server's floor;
- reconnect: a track playing, the server killed and started again. From the moment the new
  server answers (`pactl info`) to the program's stream listed on it again (`pactl list
  sink-inputs`, polled every 10 ms), and from the moment the server carries sound (parec's
  recording of its sink starts to grow) to the track heard again. The private server
  answers about 2 s before it carries sound; that span is printed too, as the set-up's own.
"""

import argparse
import datetime
import os
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import harness  # noqa: E402
import run_benchmarks as disk  # noqa: E402
from harness import PulseServer  # noqa: E402
from Xlib import X  # noqa: E402

TRACKS = {"あひる": 440, "いぬ": 660, "うし": 880}

ROWS = [
    ("wakeups_idle", "Wake-ups per second, all threads, idle (device let go)", "≤ 5", 5, "/s"),
    ("wakeups_open", "Wake-ups per second, all threads, quiet but device still open", "—", None,
     "/s"),
    ("cpu_idle", "CPU while idle, device let go (share of one core)", "—", None, "%"),
    ("click", "Keypad 0 release → click heard, after a quiet spell", "< 30 ms", 30, "ms"),
    ("announce", "Focus change → announcement heard, after a quiet spell", "< 30 ms", 30, "ms"),
    ("paplay", "Reference: paplay of key.wav, command start → heard", "—", None, "ms"),
    ("reconnect_stream", "Server back (answering) → the program's stream on it again", "—",
     None, "ms"),
    ("reconnect", "Server carrying sound → track heard again", "—", None, "ms"),
    ("server_start", "Reference: new server answering → carrying sound", "—", None, "ms"),
]


def context_switches(pid):
    """Per thread id, voluntary + nonvoluntary context switches so far."""
    counts = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status") as f:
                total = 0
                for line in f:
                    if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                        total += int(line.split()[1])
                counts[tid] = total
        except FileNotFoundError:
            pass  # a thread that just ended
    return counts


def wakeups_and_cpu(pid, seconds):
    """Wake-ups per second of all threads, and CPU share of one core, over `seconds`."""
    def ticks():
        with open(f"/proc/{pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return int(fields[11]) + int(fields[12])
    before, cpu_before, t0 = context_switches(pid), ticks(), time.monotonic()
    time.sleep(seconds)
    after, cpu_after, t1 = context_switches(pid), ticks(), time.monotonic()
    woken = sum(n - before.get(tid, 0) for tid, n in after.items())
    hz = os.sysconf("SC_CLK_TCK")
    return woken / (t1 - t0), (cpu_after - cpu_before) / hz / (t1 - t0) * 100


def wait_stream_gone(pulse, timeout=60):
    harness.wait_until(lambda: not pulse.streams_of("pokopon"), timeout, 0.1,
                       "the program's stream to go")


def one_run(results, spell):
    with tempfile.TemporaryDirectory(prefix="pokopon-device-") as folder, \
            PulseServer(folder) as pulse, \
            harness.Session(window_manager=True, tracks=TRACKS, name="device-bench",
                            track_seconds=30) as s:
        key_wav = os.path.join(s.app_dir, "key.wav")
        offset = pulse.mark()
        started = pulse.play_file(key_wav)
        results["paplay"].append((pulse.heard_after(offset) - started) * 1000)

        s.start_program(**pulse.client_env(), POKOPON_IDLE_CLOSE_SECONDS=str(spell))
        wid = harness.find_main_window(s, timeout=30)
        s.activate(wid)
        s.set_numlock(True)
        pulse.quiet(timeout=30)
        pid = s.program.pid

        # Quiet, the device still open: SDL mixes silence every buffer.
        if spell >= 12:
            results["wakeups_open"].append(wakeups_and_cpu(pid, min(10, spell - 2))[0])
        wait_stream_gone(pulse)
        wakeups, cpu = wakeups_and_cpu(pid, 10)
        results["wakeups_idle"].append(wakeups)
        results["cpu_idle"].append(cpu)

        for _ in range(3):
            wait_stream_gone(pulse)
            disk.key_event(s, "KP_0", X.KeyPress)
            time.sleep(0.03)
            offset = pulse.mark()
            released = disk.key_event(s, "KP_0", X.KeyRelease)
            results["click"].append((pulse.heard_after(offset) - released) * 1000)
        s.press("KP_Enter")  # plays the counted track, so counting starts again
        time.sleep(0.3)
        s.press("KP_Subtract")
        for _ in range(3):
            pulse.quiet()
            wait_stream_gone(pulse)
            offset = pulse.mark()
            pressed = disk.key_event(s, "Down", X.KeyPress)
            heard = pulse.heard_after(offset)
            disk.key_event(s, "Down", X.KeyRelease)
            results["announce"].append((heard - pressed) * 1000)

        # A track playing; the server killed and started again.
        pulse.quiet()
        s.press("KP_1")
        pulse.heard_after(pulse.mark())
        time.sleep(0.5)
        pulse.kill()
        time.sleep(1.0)
        stream_back = []

        def watch_streams():
            deadline = time.monotonic() + 20
            while time.monotonic() < deadline and not stream_back:
                if pulse.streams_of("pokopon"):
                    stream_back.append(time.monotonic())
                time.sleep(0.01)
        watcher = threading.Thread(target=watch_streams, daemon=True)
        watcher.start()
        pulse.start()
        watcher.join()
        if not stream_back:
            raise harness.HarnessError("the program's stream did not come back")
        results["reconnect_stream"].append((stream_back[0] - pulse.ready_at) * 1000)
        heard = pulse.heard_after(0, timeout=10)
        streaming = pulse.streaming_at()
        results["reconnect"].append((heard - streaming) * 1000)
        results["server_start"].append((streaming - pulse.ready_at) * 1000)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--quiet-spell", type=float, default=3.0,
                        help="POKOPON_IDLE_CLOSE_SECONDS for the program (12 or more also "
                             "measures the wake-ups with the device open)")
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    args = parser.parse_args()
    disk.use_built_program(args.build, ("pulseaudio", "parec", "pacat", "paplay", "pactl"))

    results = {key: [] for key, *_ in ROWS}
    disk.run_repeatedly(lambda: one_run(results, args.quiet_spell), results, args.runs)

    print(f"Measured with `bench/sound_device_benchmarks.py --runs {args.runs} --quiet-spell "
          f"{args.quiet_spell:g}` on {disk.cpu_name()} ({os.cpu_count()} cores), "
          f"{datetime.date.today().isoformat()}: PulseAudio null sink recorded with parec, SDL's "
          "pulseaudio driver, Xvfb with openbox.\n")
    disk.print_figures(ROWS, results, one_decimal_units=("%", "/s"))


if __name__ == "__main__":
    main()
