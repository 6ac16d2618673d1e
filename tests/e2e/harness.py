"""Drives the real pokopon program on a private X display, the way a child at the keypad would.

A Session owns everything it starts (Xvfb, openbox, the program) and a temporary app folder,
and takes all of it down again on exit, also when a test fails or times out. The program's
sound goes to SDL's "disk" driver, so what it plays can be read back and measured.

Paths come from the environment that ctest sets: POKOPON_EXE (the built program),
POKOPON_APP_DIR (the built app folder, for key.wav and ReadMe_pkp.txt) and optionally
POKOPON_E2E_ARTIFACTS (where screenshots and logs of failed runs are kept).

The parts live beside this module: harness_process (waiting, child processes),
harness_audio (tones and what was played), harness_x11 (windows and keys),
harness_pixels (the panel on the screen) and harness_pulse (a private PulseAudio server). Tests import all of it from here.
"""

import os
import select
import shutil
import subprocess
import sys
import tempfile
import time

try:
    from Xlib import X, display as xdisplay
except ImportError:  # pragma: no cover - depends on the machine
    sys.exit("e2e: python3-xlib is missing (run scripts/install-deps; use /usr/bin/python3)")

from harness_audio import (AUDIO_BYTES_PER_FRAME, AUDIO_CHANNELS, AUDIO_RATE, TRACK_RMS,
                           AudioCapture, dominant_frequency, make_tone_mp3, mono_samples, rms,
                           tone_amplitude, tone_strength)
from harness_pixels import BLUE, PANEL_TOP_LINE, YELLOW, Panel, Snapshot, frame_rect
from harness_process import (HarnessError, die_with_parent, process_status_kb, stop_process,
                             terminate_on_signal, wait_until)
from harness_pulse import PULSE_FRAME, PULSE_RATE, PulseServer
from harness_x11 import Desktop

TITLE = "ポコポン♪ かぞえっこ"


class Session(Desktop):
    """An X display with (optionally) openbox, a temporary app folder and the program in it.

    with Session() as s:
        s.start_program()
        wid = s.find_window()
        s.press("KP_1")
    """

    def __init__(self, window_manager=True, tracks=None, voice=True, name="e2e", app_dir=None,
                 track_seconds=4.0, sound_module=True):
        """voice=False leaves the shipped voice out of the app folder, sound_module=False the
        program's sound module (a broken installation); app_dir runs the
        program in a folder that is already there (an unpacked release) instead of a copy of
        the build's."""
        super().__init__()
        self.prepared_app_dir = app_dir
        self.track_seconds = track_seconds
        self.window_manager = window_manager
        # name -> tone frequency: distinct pure tones, named so that kana order is button order.
        self.tracks = tracks if tracks is not None else {"あひる": 440, "いぬ": 660, "うし": 880}
        self.voice = voice
        self.sound_module = sound_module
        self.name = name
        self.tmp = None
        self.app_dir = None
        self.display_name = None
        self.xvfb = None
        self.audio = None
        self._logs = []

    # context management: everything started here is stopped, whatever happened
    def __enter__(self):
        terminate_on_signal()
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
        stop_process(self.program)
        if self.dpy is not None:
            try:
                self.dpy.close()
            except Exception:
                pass
            self.dpy = None
        stop_process(self.wm)
        stop_process(self.xvfb)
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
                start_new_session=True, preexec_fn=die_with_parent)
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
            stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=die_with_parent)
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
        # Its sound module, which it loads from beside itself.
        module = os.path.join(os.path.dirname(exe), "pokopon-sound.so")
        if self.sound_module and os.path.exists(module):
            shutil.copy2(module, self.app_dir)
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
            make_tone_mp3(os.path.join(music, name + ".mp3"), freq, self.track_seconds)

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
        # The disk driver empties its file at each open: no closing the device when idle.
        env = self.env(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio_file,
                       QT_QPA_PLATFORM="xcb", POKOPON_IDLE_CLOSE_SECONDS="0")
        # A home of its own: a voice, a setting or a cache left on the machine by anything
        # else must not change what the program does here.
        home = os.path.join(self.tmp, "home")
        os.makedirs(home, exist_ok=True)
        env.update(HOME=home, XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_CONFIG_HOME=os.path.join(home, ".config"),
                   XDG_CACHE_HOME=os.path.join(home, ".cache"))
        env.update(extra_env)
        if env.get("SDL_AUDIODRIVER") != "disk" and "POKOPON_IDLE_CLOSE_SECONDS" not in extra_env:
            del env["POKOPON_IDLE_CLOSE_SECONDS"]  # through a sound server: as families run it
        self.program = subprocess.Popen(
            command or [os.path.join(self.app_dir, "pokopon"), *args], cwd=cwd or self.app_dir,
            env=env,
            stdin=subprocess.DEVNULL, stdout=self._log("program.log"),
            stderr=subprocess.STDOUT, start_new_session=True, preexec_fn=die_with_parent)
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

    def find_window(self, title=TITLE, timeout=20.0):
        """Any visible window titled `title` (the first one); fails early if the program ends."""
        return self.wait_for_window(title, timeout=timeout)

    def wait_for_new_window(self, title, known=(), timeout=10.0):
        """Waits for a visible window titled `title` that is not one of `known`."""
        return self.wait_for_window(title, known, timeout=timeout,
                                    what=f"a new window titled {title!r}")

    def find_windows(self, title=TITLE, visible=True):
        return super().find_windows(title, visible)


# Functions of a session, as the tests call them.

def wait_until_measured(session, count, timeout=30.0):
    """Waits until the program has measured the loudness of `count` tracks (they are kept in
    its cache), so that a track plays at its level from its first sample: a track played
    before then starts lower and rises over a second."""
    store = os.path.join(session.tmp, "home", ".cache", "pokopon", "loudness")

    def measured():
        try:
            return sum(1 for n in os.listdir(store) if n.endswith(".txt")) >= count
        except FileNotFoundError:
            return False
    wait_until(measured, timeout, 0.1, f"the loudness of {count} tracks to be measured")


def find_main_window(session, timeout=20.0):
    """The main window: the program's message boxes carry the same title, so go by kind."""
    return session.wait_for_window(TITLE, dialog=False, timeout=timeout, what="the main window")


def start_ready(session, **env):
    """Starts the program and waits until its main window is active with Num Lock on and the
    first button framed, as a child finds it. Returns the window and its Panel."""
    session.start_program(**env)
    wid = find_main_window(session, timeout=30)
    session.activate(wid)
    session.set_numlock(True)
    panel = Panel(session, wid, len(session.tracks))
    panel.wait_frame(0)
    return wid, panel


def listen_through(session, pulse):
    """From now on the session's audio is what the private PulseAudio's sink recorded, so the
    audio helpers hear the program as a family does."""
    session.audio = AudioCapture(pulse.recording, channels=1)
    return session.audio


def wait_for_dialog(session, title, known=(), timeout=10.0):
    """Waits for a visible dialog window titled `title` that is not one of `known`."""
    return session.wait_for_window(title, known, dialog=True, timeout=timeout,
                                   what=f"a dialog titled {title!r}")


def window_types(session, wid):
    return session.window_types(wid)


def is_dialog(session, wid):
    return session.is_dialog(wid)


def visible_dialogs(session):
    return session.visible_dialogs()


def window_shown(session, wid):
    return session.window_shown(wid)


def wait_window_gone(session, wid, timeout=10.0):
    session.wait_window_gone(wid, timeout)


def panel_origin(session, wid, timeout=10.0):
    """Screen (x, y) of the client area's top-left corner, under the menu bar."""
    return Panel(session, wid).origin(timeout)


def main_unittest():
    """Runs the calling module's unittest cases; the exit status is what ctest reads."""
    import unittest
    unittest.main(module="__main__", verbosity=2)


__all__ = ["Session", "AudioCapture", "HarnessError", "TITLE", "wait_until", "make_tone_mp3",
           "dominant_frequency", "tone_strength", "rms", "mono_samples", "main_unittest",
           "Snapshot", "Panel", "frame_rect", "BLUE", "YELLOW", "PANEL_TOP_LINE", "AUDIO_RATE",
           "AUDIO_CHANNELS", "AUDIO_BYTES_PER_FRAME", "TRACK_RMS", "window_types", "is_dialog",
           "find_main_window", "wait_for_dialog", "visible_dialogs", "window_shown",
           "wait_window_gone", "panel_origin", "process_status_kb", "wait_until_measured",
           "PulseServer", "PULSE_RATE", "PULSE_FRAME", "tone_amplitude", "listen_through"]
