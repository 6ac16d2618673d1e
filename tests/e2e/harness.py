"""Drives the real pokopon program on a private X display, the way a child at the keypad would.

A Session owns everything it starts (Xvfb, openbox, the program) and a temporary app folder,
and takes all of it down again on exit, also when a test fails or times out. The program's
sound goes to SDL's "disk" driver, so what it plays can be read back and measured.

Paths come from the environment that ctest sets: POKOPON_EXE (the built program),
POKOPON_APP_DIR (the built app folder, for key.wav and ReadMe_pkp.txt) and optionally
POKOPON_E2E_ARTIFACTS (where screenshots and logs of failed runs are kept).
"""

import array
import ctypes
import math
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

try:
    from Xlib import X, XK, display as xdisplay, protocol
    from Xlib.ext import xtest
except ImportError:  # pragma: no cover - depends on the machine
    sys.exit("e2e: python3-xlib is missing (run scripts/install-deps; use /usr/bin/python3)")

TITLE = "ポコポン♪ かぞえっこ"

# What SdlAudio asks for (src/playback/SdlAudio.cpp); the disk driver takes the request as it
# is and writes raw signed 16-bit stereo. Keep in step with the program, or measured pitches
# come out scaled (a 660 Hz tone read at the wrong rate shows as 606 Hz).
AUDIO_RATE = int(os.environ.get("POKOPON_E2E_AUDIO_RATE", "48000"))
AUDIO_CHANNELS = 2
AUDIO_BYTES_PER_FRAME = 2 * AUDIO_CHANNELS


class HarnessError(AssertionError):
    """A step of the harness did not happen in time or failed; the message says which."""


def wait_until(predicate, timeout, interval=0.05, what="condition"):
    """Polls predicate until it returns something truthy, which is returned."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise HarnessError(f"timed out after {timeout:.1f} s waiting for {what}")
        time.sleep(interval)


_PR_SET_PDEATHSIG = 1
_libc = ctypes.CDLL(None, use_errno=True)


def _die_with_parent():
    """Runs in each child before exec: if this harness is killed outright (a ctest timeout),
    the kernel takes Xvfb, openbox and the program down with it."""
    _libc.prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)


def _terminate_on_signal():
    """SIGTERM and SIGHUP unwind like an exception, so every `with Session()` cleans up."""
    def handler(signum, _frame):
        raise SystemExit(128 + signum)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, handler)


def _stop_process(proc, grace=3.0):
    """Terminates, then kills; never waits without a limit."""
    if proc is None or proc.poll() is not None:
        return
    try:
        proc.send_signal(signal.SIGTERM)
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        try:
            proc.wait(timeout=grace)
        except subprocess.TimeoutExpired:
            pass
    except ProcessLookupError:
        pass


def make_tone_mp3(path, frequency, seconds=4.0):
    """A pure sine tone as mp3, so a test can tell tracks apart by pitch."""
    wav = path + ".wav"
    subprocess.run(
        ["sox", "-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav,
         "synth", f"{seconds}", "sine", f"{frequency}", "vol", "0.5",
         "fade", "q", "0.01", f"{seconds}", "0.01"],
        check=True, timeout=30)
    subprocess.run(["lame", "--quiet", "-b", "96", wav, path], check=True, timeout=30)
    os.remove(wav)


# --- audio analysis -----------------------------------------------------------------------

def mono_samples(raw):
    """Signed 16-bit interleaved stereo bytes -> one list of mono samples."""
    usable = len(raw) - len(raw) % AUDIO_BYTES_PER_FRAME
    pcm = array.array("h")
    pcm.frombytes(raw[:usable])
    if sys.byteorder != "little":
        pcm.byteswap()
    if AUDIO_CHANNELS == 1:
        return list(pcm)
    return [(pcm[i] + pcm[i + 1]) / 2 for i in range(0, len(pcm), 2)]


def rms(samples):
    if not samples:
        return 0.0
    return math.sqrt(sum(s * s for s in samples) / len(samples))


def dominant_frequency(samples, rate=AUDIO_RATE):
    """Estimates the pitch of a near-pure tone from its zero crossings; None for silence."""
    level = rms(samples)
    if level < 200:
        return None
    # Hysteresis keeps low-level noise from counting as crossings.
    band = level * 0.3
    crossings = []
    state = 0
    for i, s in enumerate(samples):
        if s > band and state <= 0:
            if state < 0:
                crossings.append(i)
            state = 1
        elif s < -band and state >= 0:
            state = -1
    if len(crossings) < 3:
        return None
    periods = (crossings[-1] - crossings[0]) / (len(crossings) - 1)
    return rate / periods


def tone_strength(samples, frequency, rate=AUDIO_RATE):
    """Share (0..1) of the signal's power at one frequency (Goertzel)."""
    n = len(samples)
    if n == 0:
        return 0.0
    w = 2 * math.pi * frequency / rate
    coeff = 2 * math.cos(w)
    s1 = s2 = 0.0
    for x in samples:
        s0 = x + coeff * s1 - s2
        s2, s1 = s1, s0
    power = s1 * s1 + s2 * s2 - coeff * s1 * s2
    total = sum(x * x for x in samples) * n / 2
    return power / total if total > 0 else 0.0


class AudioCapture:
    """Reads what the program has played so far from SDL's disk-driver output file."""

    def __init__(self, path):
        self.path = path
        self.mark_offset = 0

    def size(self):
        try:
            return os.path.getsize(self.path)
        except FileNotFoundError:
            return 0

    def seconds(self):
        return self.size() / (AUDIO_RATE * AUDIO_BYTES_PER_FRAME)

    def mark(self):
        """Later reads start from here, so a test sees only what came after its action."""
        self.mark_offset = self.size()
        self.mark_offset -= self.mark_offset % AUDIO_BYTES_PER_FRAME
        return self.mark_offset

    def read(self, start=None, end=None):
        start = self.mark_offset if start is None else start
        with open(self.path, "rb") as f:
            f.seek(start)
            data = f.read(-1 if end is None else end - start)
        return mono_samples(data)

    def last(self, seconds):
        """The most recent `seconds` of sound."""
        end = self.size()
        end -= end % AUDIO_BYTES_PER_FRAME
        start = max(self.mark_offset, end - int(seconds * AUDIO_RATE) * AUDIO_BYTES_PER_FRAME)
        return self.read(start, end)

    def wait_for_tone(self, frequency, timeout=10.0, tolerance=0.03, window=0.2):
        """Waits until the newest `window` seconds hold a tone within tolerance of frequency."""
        last = []

        def heard():
            f = dominant_frequency(self.last(window))
            if f is not None:
                last[:] = [f]
            return f is not None and abs(f - frequency) <= frequency * tolerance
        try:
            return wait_until(heard, timeout, 0.1, f"a {frequency} Hz tone")
        except HarnessError as e:
            note = f" (last tone heard: {last[0]:.0f} Hz)" if last else " (no tone heard)"
            raise HarnessError(str(e) + note) from None

    def wait_for_silence(self, timeout=10.0, window=0.3, level=100):
        def quiet():
            return self.seconds() > window and rms(self.last(window)) < level
        return wait_until(quiet, timeout, 0.1, "silence")

    def tone_share(self, frequency, seconds):
        """(share of the power at frequency, rms) over the newest `seconds` of sound."""
        samples = self.last(seconds)
        return tone_strength(samples, frequency), rms(samples)

    def wait_for_steady_tone(self, frequency, timeout=10.0, window=0.5, share=0.8, level=5000):
        """Waits until the newest `window` seconds are one loud pure tone at frequency.

        A track is a full-scale sine held for seconds; the click, the 120 ms beeps and the
        voice are short or broadband, so over half a second they fail the share or the level.
        """
        last = []

        def steady():
            if self.seconds() < window:
                return False
            last[:] = [self.tone_share(frequency, window)]
            return last[0][0] >= share and last[0][1] >= level
        try:
            return wait_until(steady, timeout, 0.1, f"a steady {frequency} Hz tone")
        except HarnessError as e:
            note = (f" (last {window} s: {last[0][0]:.2f} of the power at {frequency} Hz, "
                    f"rms {last[0][1]:.0f})") if last else ""
            raise HarnessError(str(e) + note) from None

    def wait_for_speech_to_end(self, timeout=15.0, pause=1.0, level=500):
        """Waits for something to be said (after the mark) and then for a pause of `pause`
        seconds. The voice starts a moment after its cause, so silence alone proves nothing."""
        wait_until(lambda: self.seconds() > 0.3 and rms(self.last(0.3)) > level, timeout, 0.05,
                   "the voice to start")
        return self.wait_for_silence(timeout=timeout, window=pause)


# --- the X session --------------------------------------------------------------------------

class Session:
    """An X display with (optionally) openbox, a temporary app folder and the program in it.

    with Session() as s:
        s.start_program()
        wid = s.find_window()
        s.press("KP_1")
    """

    def __init__(self, window_manager=True, tracks=None, voice=True, name="e2e", app_dir=None):
        """voice=False leaves the shipped voice out of the app folder; app_dir runs the
        program in a folder that is already there (an unpacked release) instead of a copy of
        the build's."""
        self.prepared_app_dir = app_dir
        self.window_manager = window_manager
        # name -> tone frequency: distinct pure tones, named so that kana order is button order.
        self.tracks = tracks if tracks is not None else {"あひる": 440, "いぬ": 660, "うし": 880}
        self.voice = voice
        self.name = name
        self.tmp = None
        self.app_dir = None
        self.display_name = None
        self.xvfb = None
        self.wm = None
        self.program = None
        self.dpy = None
        self._released = {}  # keycode -> monotonic time of its last release
        self.audio = None
        self._logs = []

    # context management: everything started here is stopped, whatever happened
    def __enter__(self):
        _terminate_on_signal()
        out = os.environ.get("POKOPON_E2E_ARTIFACTS")
        if out:
            # What an earlier failed run left would only mislead.
            shutil.rmtree(os.path.join(out, f"{self.name}-failed"), ignore_errors=True)
        try:
            self.tmp = tempfile.mkdtemp(prefix="pokopon-e2e-")
            self.start_display()
            if self.window_manager:
                self.start_window_manager()
            self.make_app_folder()
        except BaseException:
            self.close(failed=True)
            raise
        return self

    def __exit__(self, exc_type, exc, tb):
        self.close(failed=exc_type is not None)
        return False

    def close(self, failed=False):
        if failed:
            self._keep_artifacts()
        _stop_process(self.program)
        if self.dpy is not None:
            try:
                self.dpy.close()
            except Exception:
                pass
            self.dpy = None
        _stop_process(self.wm)
        _stop_process(self.xvfb)
        for f in self._logs:
            f.close()
        self._logs = []
        if self.tmp and not os.environ.get("POKOPON_E2E_KEEP"):
            shutil.rmtree(self.tmp, ignore_errors=True)

    def _log(self, name):
        f = open(os.path.join(self.tmp, name), "wb")
        self._logs.append(f)
        return f

    def _keep_artifacts(self):
        """After a failure: a last screenshot and the program's output, for whoever looks."""
        out = os.environ.get("POKOPON_E2E_ARTIFACTS")
        if not out or not self.tmp:
            return
        dest = os.path.join(out, f"{self.name}-failed")
        try:
            if self.display_name:
                self.screenshot(os.path.join(self.tmp, "last.png"))
        except Exception:
            pass
        try:
            shutil.rmtree(dest, ignore_errors=True)
            os.makedirs(dest, exist_ok=True)
            for entry in os.listdir(self.tmp):
                if entry.endswith((".log", ".png")):
                    shutil.copy(os.path.join(self.tmp, entry), dest)
            sys.stderr.write(f"e2e: logs and a screenshot kept in {dest}\n")
            for entry in ("program.log",):
                path = os.path.join(self.tmp, entry)
                if os.path.exists(path):
                    with open(path, "rb") as f:
                        text = f.read().decode("utf-8", "replace")[-4000:]
                    sys.stderr.write(f"--- {entry} (tail) ---\n{text}\n")
        except OSError:
            pass

    # the display
    def env(self, **extra):
        env = dict(os.environ)
        env.update(DISPLAY=self.display_name, LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("WAYLAND_DISPLAY", None)
        env.update(extra)
        return env

    def start_display(self, timeout=15.0):
        # -displayfd lets the server pick a free display number, so parallel runs never clash.
        read_fd, write_fd = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1280x1024x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=self._log("xvfb.log"), stderr=subprocess.STDOUT,
                start_new_session=True, preexec_fn=_die_with_parent)
            os.close(write_fd)
            write_fd = None
            number = b""
            deadline = time.monotonic() + timeout
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or self.xvfb.poll() is not None:
                    raise HarnessError("Xvfb did not start (see xvfb.log)")
                ready, _, _ = select.select([read_fd], [], [], left)
                if ready:
                    chunk = os.read(read_fd, 16)
                    if not chunk:
                        raise HarnessError("Xvfb closed its display pipe")
                    number += chunk
        finally:
            os.close(read_fd)
            if write_fd is not None:
                os.close(write_fd)
        self.display_name = ":" + number.decode().strip()
        self.dpy = wait_until(self._connect, timeout, 0.1, f"display {self.display_name}")

    def _connect(self):
        try:
            return xdisplay.Display(self.display_name)
        except Exception:
            return None

    def start_window_manager(self, timeout=15.0):
        self.wm = subprocess.Popen(
            ["openbox", "--sm-disable"], env=self.env(), stdout=self._log("openbox.log"),
            stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=_die_with_parent)
        root = self.dpy.screen().root
        check = self.dpy.intern_atom("_NET_SUPPORTING_WM_CHECK")

        def managing():
            if self.wm.poll() is not None:
                raise HarnessError("openbox exited (see openbox.log)")
            prop = root.get_full_property(check, X.AnyPropertyType)
            return prop is not None and len(prop.value) > 0
        wait_until(managing, timeout, 0.1, "openbox to manage the screen")

    # the app folder
    def make_app_folder(self):
        if self.prepared_app_dir:
            self.app_dir = self.prepared_app_dir
            return
        exe = os.environ.get("POKOPON_EXE")
        built = os.environ.get("POKOPON_APP_DIR")
        if not exe or not os.path.isfile(exe):
            raise HarnessError(f"POKOPON_EXE does not name the built program: {exe!r}")
        self.app_dir = os.path.join(self.tmp, "app")
        music = os.path.join(self.app_dir, "music")
        os.makedirs(music)
        # A copy, not a link: the program keeps pokopon.ini beside its real path.
        shutil.copy2(exe, os.path.join(self.app_dir, "pokopon"))
        for name in ("key.wav", "ReadMe_pkp.txt"):
            src = os.path.join(built or "", name)
            if built and os.path.exists(src):
                shutil.copy2(src, self.app_dir)
        # The voice the build put beside the program, as a user's app folder has it.
        voices = os.path.join(built or "", "voices")
        if self.voice:
            if not os.path.isdir(voices):
                raise HarnessError(f"the build made no voices folder: {voices!r}")
            shutil.copytree(voices, os.path.join(self.app_dir, "voices"))
        for name, freq in self.tracks.items():
            make_tone_mp3(os.path.join(music, name + ".mp3"), freq)

    def write_settings(self, text):
        """Writes pokopon.ini beside the program, in the Shift-JIS the program reads."""
        data = text.replace("\r\n", "\n").replace("\n", "\r\n").encode("cp932")
        with open(os.path.join(self.app_dir, "pokopon.ini"), "wb") as f:
            f.write(data)

    def read_settings(self):
        path = os.path.join(self.app_dir, "pokopon.ini")
        with open(path, "rb") as f:
            return f.read().decode("cp932").replace("\r\n", "\n")

    # the program
    def start_program(self, args=(), command=None, cwd=None, **extra_env):
        """Starts the app folder's program there, or `command` in `cwd` (as a launcher would)."""
        audio_file = os.path.join(self.tmp, "audio.raw")
        env = self.env(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio_file,
                       QT_QPA_PLATFORM="xcb")
        # A home of its own: a voice, a setting or a cache left on the machine by anything
        # else must not change what the program does here.
        home = os.path.join(self.tmp, "home")
        os.makedirs(home, exist_ok=True)
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        env.update(extra_env)
        self.program = subprocess.Popen(
            command or [os.path.join(self.app_dir, "pokopon"), *args], cwd=cwd or self.app_dir,
            env=env,
            stdin=subprocess.DEVNULL, stdout=self._log("program.log"),
            stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=_die_with_parent)
        self.audio = AudioCapture(audio_file)
        return self.program

    def running(self):
        return self.program is not None and self.program.poll() is None

    def program_output(self):
        """What the program has written to standard output and standard error so far."""
        with open(os.path.join(self.tmp, "program.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def wait_exit(self, timeout=10.0):
        try:
            return self.program.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise HarnessError(f"the program did not exit within {timeout:.1f} s") from None

    # windows
    def find_windows(self, title=TITLE, visible=True):
        cmd = ["xdotool", "search"]
        if visible:
            cmd.append("--onlyvisible")
        cmd += ["--name", "^" + _ere_escape(title) + "$"]
        res = subprocess.run(cmd, env=self.env(), capture_output=True, timeout=10)
        return [int(w) for w in res.stdout.split()]

    def find_window(self, title=TITLE, timeout=20.0):
        def found():
            if not self.running():
                raise HarnessError(
                    f"the program exited (status {self.program.returncode}) before a window "
                    f"titled {title!r} appeared")
            wins = self.find_windows(title)
            return wins[0] if wins else None
        return wait_until(found, timeout, 0.1, f"a window titled {title!r}")

    def window_title(self, wid):
        w = self.dpy.create_resource_object("window", wid)
        prop = w.get_full_property(self.dpy.intern_atom("_NET_WM_NAME"),
                                   self.dpy.intern_atom("UTF8_STRING"))
        if prop is None:
            return None
        value = prop.value
        return value.decode("utf-8") if isinstance(value, bytes) else str(value)

    def window_geometry(self, wid):
        """(x, y, width, height) of a window, x and y on the screen."""
        w = self.dpy.create_resource_object("window", wid)
        g = w.get_geometry()
        pos = w.translate_coords(self.dpy.screen().root, 0, 0)
        return (-pos.x, -pos.y, g.width, g.height)

    def activate(self, wid):
        # Without a window manager nobody answers _NET_ACTIVE_WINDOW; set the focus directly.
        action = "windowactivate" if self.wm is not None else "windowfocus"
        subprocess.run(["xdotool", action, "--sync", str(wid)], env=self.env(),
                       capture_output=True, timeout=10)
        wait_until(lambda: self.focused_toplevel() == wid, 5.0, 0.05, "window focus")

    def focused_toplevel(self):
        res = subprocess.run(["xdotool", "getwindowfocus", "-f"], env=self.env(),
                             capture_output=True, timeout=10)
        try:
            return int(res.stdout.split()[0])
        except (IndexError, ValueError):
            return None

    def close_window(self, wid):
        """Asks the window to close, as the title bar's close button does."""
        w = self.dpy.create_resource_object("window", wid)
        protocols = self.dpy.intern_atom("WM_PROTOCOLS")
        delete = self.dpy.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(
            window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        self.dpy.flush()

    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=True,
                       capture_output=True, timeout=20)
        return path

    # keys
    def keycode(self, keysym_name):
        keysym = XK.string_to_keysym(keysym_name)
        if keysym == 0:
            raise HarnessError(f"unknown keysym {keysym_name!r}")
        code = self.dpy.keysym_to_keycode(keysym)
        if code == 0:
            raise HarnessError(f"no key produces {keysym_name!r} on this display")
        return code

    # A release and a press of the same key within one server millisecond is how X reports
    # a held key, and Qt marks both as auto-repeat (which the program then drops). No hand
    # is that fast, so a key pressed again waits this long after its release.
    REPRESS_GAP = 0.01

    def press(self, keysym_name, hold=0.03, modifiers=()):
        """Presses and releases one key (by keysym name, e.g. "KP_1", "KP_Enter")."""
        mods = [self.keycode(m) for m in modifiers]
        code = self.keycode(keysym_name)
        last = max((self._released.get(c, 0.0) for c in [*mods, code]), default=0.0)
        wait = last + self.REPRESS_GAP - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        for m in mods:
            xtest.fake_input(self.dpy, X.KeyPress, m)
        xtest.fake_input(self.dpy, X.KeyPress, code)
        self.dpy.sync()
        time.sleep(hold)
        xtest.fake_input(self.dpy, X.KeyRelease, code)
        for m in reversed(mods):
            xtest.fake_input(self.dpy, X.KeyRelease, m)
        self.dpy.sync()
        now = time.monotonic()
        for c in [*mods, code]:
            self._released[c] = now

    def set_numlock(self, on):
        subprocess.run(["numlockx", "on" if on else "off"], env=self.env(), check=True,
                       capture_output=True, timeout=10)
        wait_until(lambda: self.numlock() == on, 5.0, 0.05, f"Num Lock {'on' if on else 'off'}")

    def numlock(self):
        mask = self._numlock_mask()
        state = self.dpy.screen().root.query_pointer().mask
        return bool(state & mask)

    def _numlock_mask(self):
        code = self.keycode("Num_Lock")
        mapping = self.dpy.get_modifier_mapping()
        for index, codes in enumerate(mapping):
            if code in codes:
                return 1 << index
        raise HarnessError("Num_Lock is not a modifier on this display")

    # more of what a user sees and does
    def grab(self, x, y, width, height):
        """The pixels of a screen rectangle, read from the X server (no file, no ImageMagick)."""
        root = self.dpy.screen().root
        image = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        return Snapshot(x, y, width, height, image.data)

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the frame the window manager put around wid."""
        w = self.dpy.create_resource_object("window", wid)
        prop = w.get_full_property(self.dpy.intern_atom("_NET_FRAME_EXTENTS"),
                                   X.AnyPropertyType)
        if prop is None or len(prop.value) != 4:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in prop.value)

    def outer_geometry(self, wid):
        """(x, y, width, height) of the window with its frame, as the user sees its size."""
        x, y, width, height = self.window_geometry(wid)
        left, right, top, bottom = self.frame_extents(wid)
        return (x - left, y - top, width + left + right, height + top + bottom)

    def type_text(self, text):
        """Types text into the focused window (xdotool maps keysyms for characters it lacks)."""
        subprocess.run(["xdotool", "type", "--delay", "60", "--", text], env=self.env(),
                       check=True, capture_output=True, timeout=30)

    def wait_for_new_window(self, title, known=(), timeout=10.0):
        """Waits for a visible window titled `title` that is not one of `known`."""
        def found():
            wins = [w for w in self.find_windows(title) if w not in known]
            return wins[0] if wins else None
        return wait_until(found, timeout, 0.1, f"a new window titled {title!r}")


class Snapshot:
    """A screen rectangle's pixels; coordinates are screen coordinates."""

    def __init__(self, x, y, width, height, data):
        self.x, self.y, self.width, self.height = x, y, width, height
        self.data = data
        self.stride = len(data) // height if height else 0

    def pixel(self, x, y):
        """(r, g, b) at a screen point inside the rectangle (24-bit TrueColor, BGRX order)."""
        o = (y - self.y) * self.stride + (x - self.x) * 4
        return (self.data[o + 2], self.data[o + 1], self.data[o])

    def bounding_box(self, colour, tolerance=0):
        """(left, top, right, bottom), inclusive and on the screen, of every pixel of the
        colour; None when there is none."""
        left = top = right = bottom = None
        for row in range(self.height):
            for col in range(self.width):
                o = row * self.stride + col * 4
                px = (self.data[o + 2], self.data[o + 1], self.data[o])
                if all(abs(a - b) <= tolerance for a, b in zip(px, colour)):
                    left = col if left is None else min(left, col)
                    right = col if right is None else max(right, col)
                    top = row if top is None else top
                    bottom = row
        if left is None:
            return None
        return (self.x + left, self.y + top, self.x + right, self.y + bottom)


def _ere_escape(text):
    return "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in text)


def main_unittest():
    """Runs the calling module's unittest cases; the exit status is what ctest reads."""
    import unittest
    unittest.main(module="__main__", verbosity=2)


__all__ = ["Session", "AudioCapture", "HarnessError", "TITLE", "wait_until", "make_tone_mp3",
           "dominant_frequency", "tone_strength", "rms", "main_unittest", "Snapshot"]


# --- dialogs, the panel's place on the screen, memory ------------------------------------------

def window_types(session, wid):
    """The _NET_WM_WINDOW_TYPE names of a window, e.g. ["_NET_WM_WINDOW_TYPE_DIALOG"]."""
    w = session.dpy.create_resource_object("window", wid)
    prop = w.get_full_property(session.dpy.intern_atom("_NET_WM_WINDOW_TYPE"), X.AnyPropertyType)
    if prop is None:
        return []
    return [session.dpy.get_atom_name(atom) for atom in prop.value]


def is_dialog(session, wid):
    return "_NET_WM_WINDOW_TYPE_DIALOG" in window_types(session, wid)


def find_main_window(session, timeout=20.0):
    """The main window: the program's message boxes carry the same title, so go by type."""
    def found():
        if not session.running():
            raise HarnessError(f"the program exited (status {session.program.returncode}) "
                               "before its main window appeared")
        wins = [w for w in session.find_windows(TITLE) if not is_dialog(session, w)]
        return wins[0] if wins else None
    return wait_until(found, timeout, 0.1, "the main window")


def wait_for_dialog(session, title, known=(), timeout=10.0):
    """Waits for a visible dialog window titled `title` that is not one of `known`."""
    def found():
        wins = [w for w in session.find_windows(title)
                if w not in known and is_dialog(session, w)]
        return wins[0] if wins else None
    return wait_until(found, timeout, 0.1, f"a dialog titled {title!r}")


def visible_dialogs(session):
    """Every visible dialog window of the display, whatever its title."""
    res = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                         env=session.env(), capture_output=True, timeout=10)
    wins = []
    for w in res.stdout.split():
        try:
            if is_dialog(session, int(w)):
                wins.append(int(w))
        except Exception:  # gone between the search and the look
            pass
    return wins


def window_shown(session, wid):
    """Whether wid still exists and is mapped."""
    try:
        w = session.dpy.create_resource_object("window", wid)
        return w.get_attributes().map_state == X.IsViewable
    except Exception:  # destroyed
        return False


def wait_window_gone(session, wid, timeout=10.0):
    wait_until(lambda: not window_shown(session, wid), timeout, 0.1, f"window {wid:#x} to close")


# The panel draws a grey line (a bevel) along its top edge, just under the menu bar.
PANEL_TOP_LINE = (128, 128, 128)


def panel_origin(session, wid, timeout=10.0):
    """Screen (x, y) of the client area's top-left corner: below the menu bar, whose height
    depends on the font, so it is found by the panel's top line."""
    x, y, width, height = session.window_geometry(wid)

    def find():
        shot = session.grab(x, y, width, min(height, 100))
        for row in range(shot.height):
            if all(shot.pixel(x + col, y + row) == PANEL_TOP_LINE
                   for col in range(2, min(width, 300), 7)):
                return (x, y + row)
        return None
    return wait_until(find, timeout, 0.1, "the panel's top line under the menu bar")


def process_status_kb(pid, field="VmRSS"):
    """A memory figure of /proc/<pid>/status in kB (VmRSS, VmHWM...)."""
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    raise HarnessError(f"no {field} in /proc/{pid}/status")


__all__ += ["window_types", "is_dialog", "find_main_window", "wait_for_dialog", "visible_dialogs",
            "window_shown", "wait_window_gone", "panel_origin", "process_status_kb"]
