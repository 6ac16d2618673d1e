"""A private PulseAudio server whose null sink is recorded, as families hear the program
through a sound server. It can be killed (by its PID) and started again, to see the program
find its way back.

    with PulseServer(folder) as pulse:
        offset = pulse.mark()
        ...  # make the program sound
        heard = pulse.heard_after(offset)   # monotonic time of the first audible sample

When is a sample heard? parec receives the monitor in fragments (5 ms asked for). A poller
notes when each byte arrived; a sample is taken to be heard at the arrival of its fragment
less the playing time of the samples behind it in that fragment.
"""

import array
import os
import signal
import subprocess
import threading
import time

from harness_process import HarnessError, die_with_parent, stop_process, wait_until

PULSE_RATE = 48000
PULSE_FRAME = 2  # parec records mono s16le
AUDIBLE = 100


class PulseServer:
    """A private PulseAudio with a null sink "cap", and parec on its monitor. keep_running
    plays silence into the sink all along (no waking from suspend inside a measurement);
    without it the sink may suspend when no stream plays, as on a desktop."""

    def __init__(self, folder, keep_running=True, start=True):
        self.folder = folder
        self.socket = os.path.join(folder, "native")
        self.env = dict(os.environ, XDG_RUNTIME_DIR=folder, HOME=folder,
                        PULSE_RUNTIME_PATH=folder, PULSE_SERVER="unix:" + self.socket)
        self.keep_running = keep_running
        self.start_now = start
        self.server = None
        self.ready_at = None
        self.helpers = []
        self.generation = 0
        self.recording = None
        self.arrivals = []  # (monotonic time, file size) as the recording grew
        self._stop = threading.Event()
        self._poller = None

    def __enter__(self):
        if self.start_now:
            self.start()
        return self

    def __exit__(self, *exc):
        self._stop_poller()
        for p in reversed(self.helpers):
            stop_process(p)
        stop_process(self.server)

    def client_env(self):
        """What a client of this server (the program) needs in its environment."""
        return dict(SDL_AUDIODRIVER="pulseaudio", PULSE_SERVER=self.env["PULSE_SERVER"])

    def start(self):
        """Starts the server, and a new recording of its sink (mark() counts from there)."""
        self.server = self._spawn([
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--disallow-exit",
            "--log-target=stderr", "--load=module-null-sink sink_name=cap rate=48000",
            f"--load=module-native-protocol-unix socket={self.socket} auth-anonymous=1"])
        wait_until(lambda: os.path.exists(self.socket) and self.pactl("info") is not None,
                   15, 0.02, "PulseAudio")
        self.ready_at = time.monotonic()  # clients can connect from here on
        self.helpers = []
        if self.keep_running:
            self.helpers.append(self._spawn(["pacat", "-d", "cap", "--raw", "--format=s16le",
                                             "--rate=48000", "--channels=1", "/dev/zero"]))
        self.generation += 1
        self.recording = os.path.join(self.folder, f"monitor-{self.generation}.raw")
        out = open(self.recording, "wb")
        self.helpers.append(self._spawn(["parec", "-d", "cap.monitor", "--format=s16le",
                                         "--rate=48000", "--channels=1", "--raw",
                                         "--latency-msec=5"], stdout=out))
        out.close()
        self.arrivals = []
        self._stop = threading.Event()
        self._poller = threading.Thread(target=self._poll, args=(self._stop,), daemon=True)
        self._poller.start()
        wait_until(lambda: self.size() > PULSE_RATE // 10, 15, 0.02, "parec to record")

    def kill(self):
        """Kills the server outright (by its PID), as a crash would; its clients lose it."""
        self._stop_poller()
        self.server.send_signal(signal.SIGKILL)
        self.server.wait(timeout=10)
        for p in self.helpers:
            stop_process(p)
        self.helpers = []
        wait_until(lambda: not os.path.exists(self.socket) or self.pactl("info") is None,
                   10, 0.05, "the server to be gone")
        try:
            os.remove(self.socket)
        except FileNotFoundError:
            pass

    def pactl(self, *args):
        """pactl's output, or None when the server does not answer."""
        done = subprocess.run(["pactl", *args], env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, timeout=10)
        return done.stdout.decode("utf-8", "replace") if done.returncode == 0 else None

    def streams_of(self, application):
        """The sink inputs (playback streams) whose application name is `application`."""
        out = self.pactl("list", "sink-inputs") or ""
        blocks = out.split("Sink Input #")[1:]
        return [b for b in blocks if f'application.name = "{application}"' in b]

    def play_file(self, path):
        """Plays a file with paplay on the sink: a control sound, and the server's floor."""
        started = time.monotonic()
        subprocess.run(["paplay", "-d", "cap", path], env=self.env, check=True, timeout=30)
        return started

    def _spawn(self, cmd, stdout=subprocess.DEVNULL):
        return subprocess.Popen(cmd, env=self.env, stdout=stdout, stderr=subprocess.DEVNULL,
                                stdin=subprocess.DEVNULL, preexec_fn=die_with_parent)

    def _stop_poller(self):
        self._stop.set()
        if self._poller is not None:
            self._poller.join(timeout=2)
            self._poller = None

    def size(self):
        try:
            return os.path.getsize(self.recording)
        except (FileNotFoundError, TypeError):
            return 0

    def _poll(self, stop):
        last = -1
        while not stop.is_set():
            size = self.size()
            if size != last:
                self.arrivals.append((time.monotonic(), size))
                last = size
            time.sleep(0.0003)

    def streaming_at(self):
        """When the recording first grew: the server has carried sound since (monotonic)."""
        for t, size in list(self.arrivals):
            if size > 0:
                return t
        return None

    def mark(self):
        """The recording's position now: what comes later was played after this moment."""
        size = self.size()
        return size - size % PULSE_FRAME

    def heard_after(self, offset, timeout=10.0):
        """Monotonic time at which the first audible sample after `offset` was played."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            size = self.mark()
            if size > offset:
                pcm = array.array("h")
                with open(self.recording, "rb") as f:
                    f.seek(offset)
                    pcm.frombytes(f.read(size - offset))
                for i, v in enumerate(pcm):
                    if v > AUDIBLE or v < -AUDIBLE:
                        return self._played_at(offset + PULSE_FRAME * i)
                offset = size
            time.sleep(0.002)
        raise HarnessError(f"nothing audible within {timeout:.1f} s")

    def _played_at(self, byte):
        # The file may have grown after the poller's last look: give it a moment to see it.
        deadline = time.monotonic() + 0.1
        while time.monotonic() < deadline:
            for t, size in list(self.arrivals):
                if size > byte:
                    return t - (size - byte) / (PULSE_RATE * PULSE_FRAME)
            time.sleep(0.0005)
        raise HarnessError("a byte was read before its arrival was seen")

    def samples(self, start, end):
        with open(self.recording, "rb") as f:
            f.seek(start)
            pcm = array.array("h")
            pcm.frombytes(f.read(end - start))
        return list(pcm)

    def quiet(self, seconds=0.4, timeout=30):
        """Waits until the newest `seconds` of the recording are silent."""
        n = int(seconds * PULSE_RATE) * PULSE_FRAME

        def silent():
            end = self.mark()
            return end > n and max(map(abs, self.samples(end - n, end))) <= AUDIBLE
        wait_until(silent, timeout, 0.05, "silence")
