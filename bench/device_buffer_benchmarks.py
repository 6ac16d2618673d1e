#!/usr/bin/python3
"""Underruns of the sound device's buffer through a real PulseAudio, with both cores busy.

    bench/device_buffer_benchmarks.py [--seconds 120] [--frames 512 256 128] [--build build]

For each buffer size (POKOPON_AUDIO_BUFFER_FRAMES) in turn: a private PulseAudio with a null
sink, logging at debug level; two busy loops at the ordinary priority (nice 0) keeping both
cores at work; and bench/feed_bench playing a track there through SDL's pulseaudio driver
while nine tracks are measured and the click sounds every two seconds. Counted:
- the program's own: the music ring found short by the audio callback, and the mixes that
  came more than two buffers after the one before (the server then most likely ran dry);
- the server's: the underruns its log reports for the program's stream (each is one
  underflow told to the client).
A buffer size serves only when all three stay at zero.
"""

import argparse
import datetime
import os
import re
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "bench"))
import run_benchmarks as disk  # noqa: E402

BUSY_LOOP = "while True:\n    pass\n"


def start_server(folder):
    socket = os.path.join(folder, "native")
    env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder, PULSE_RUNTIME_PATH=folder,
               PULSE_STATE_PATH=folder)
    log = open(os.path.join(folder, "pulse.log"), "w")
    server = subprocess.Popen(
        ["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
         "--log-level=debug", "--log-target=stderr",
         "--load=module-null-sink sink_name=cap rate=48000",
         f"--load=module-native-protocol-unix socket={socket} auth-anonymous=1"],
        env=env, stdout=subprocess.DEVNULL, stderr=log)
    deadline = time.monotonic() + 10
    while not os.path.exists(socket):
        if time.monotonic() > deadline or server.poll() is not None:
            sys.exit("PulseAudio did not start")
        time.sleep(0.05)
    return server, log, env, "unix:" + socket


def one_size(build, frames, seconds, clicks=True):
    with tempfile.TemporaryDirectory(prefix="pokopon-buffer-") as folder:
        server, log, env, address = start_server(folder)
        burners = [subprocess.Popen([sys.executable, "-c", BUSY_LOOP]) for _ in range(2)]
        try:
            run_env = dict(os.environ, SDL_AUDIODRIVER="pulseaudio", PULSE_SERVER=address,
                           POKOPON_AUDIO_BUFFER_FRAMES=str(frames), FEED_BENCH_BURNERS="0",
                           FEED_BENCH_CLICKS="1" if clicks else "0",
                           XDG_RUNTIME_DIR=folder, HOME=folder)
            # The server's log is counted only between the bench's two marks: a stream's
            # start and end have underruns of their own.
            bench = subprocess.Popen([os.path.join(build, "bench", "feed_bench"), str(seconds)],
                                     env=run_env, stdout=subprocess.PIPE, text=True)
            out = []
            window = [None, None]
            log_path = os.path.join(folder, "pulse.log")
            for line in bench.stdout:
                if line.strip() == "measuring":
                    log.flush()
                    window[0] = os.path.getsize(log_path)
                elif line.strip() == "measured":
                    window[1] = os.path.getsize(log_path)
                else:
                    out.append(line)
            bench.wait(timeout=60)
        finally:
            for burner in burners:
                burner.kill()
                burner.wait()
            server.send_signal(signal.SIGTERM)
            server.wait(timeout=10)
            log.close()
        with open(os.path.join(folder, "pulse.log"), errors="replace") as f:
            f.seek(window[0] or 0)
            logged = f.read((window[1] or 10**12) - (window[0] or 0)).splitlines()
            f = logged
            # One "Implicit underrun" (or "Underrun on") line per underflow told to the client;
            # the "end of underrun" lines that follow each are not counted again.
            lines = [line for line in f if "Implicit underrun of" in line or "Underrun on" in line]
    return "".join(out), lines


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--seconds", type=float, default=120.0)
    parser.add_argument("--frames", type=int, nargs="+", default=[512, 256, 128])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--no-clicks", action="store_true",
                        help="play no click, to tell how many late mixes the clicks cause")
    args = parser.parse_args()
    program = os.path.join(args.build, "bench", "feed_bench")
    if not os.path.isfile(program):
        sys.exit(f"{program} is missing: build first (with the tests)")
    print(f"{disk.cpu_name()} ({os.cpu_count()} cores), "
          f"{datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC, "
          f"{args.seconds:g} s per size, two nice-0 busy loops\n")
    rows = []
    for frames in args.frames:
        load = os.getloadavg()[0]
        out, underruns = one_size(args.build, frames, args.seconds, not args.no_clicks)
        print(f"--- {frames} frames (load average {load:.1f} before)")
        print(out.strip())
        for line in underruns[:10]:
            print("   server:", line.strip())
        ring = re.search(r"ring underruns while playing: (\d+)", out)
        pace = re.search(r"longest gap: ([\d.]+) ms.*; late mixes: (\d+)", out)
        click = re.search(r"to mixed \(\d+ clicks\): median ([\d.]+) ms", out)
        rows.append((frames, ring.group(1) if ring else "?",
                     pace.group(2) if pace else "?", len(underruns),
                     pace.group(1) if pace else "?", click.group(1) if click else "?", load))
    print("\n| Buffer | Ring underruns | Late mixes | Server's underrun lines | Longest gap "
          "between mixes | Click: play() → mixed, median | Load average |")
    print("| --- | --- | --- | --- | --- | --- | --- |")
    for frames, ring, late, server, gap, click, load in rows:
        print(f"| {frames} frames ({frames / 48:.1f} ms) | {ring} | {late} | {server} | "
              f"{gap} ms | {click} ms | {load:.1f} |")


if __name__ == "__main__":
    main()
