"""One player at a time: a second start with the same settings file brings the running
player's window back and ends at once, status 0, without a sound, a window or a write; a
player that was killed never blocks the next start.

The player's lock lies in the runtime folder (a private one here) and is held with flock()
for as long as the player runs. Its modification time is set back a minute, so that a lock
judged by its age (as Qt's QLockFile judges one after 30 s) would be taken for a stale one:
the second start must still find it held.
"""

import glob
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

SETTINGS = "[User]\nName=たろう\nspeed=-2\n"


def main_windows(s):
    return [w for w in s.find_windows(harness.TITLE) if not s.is_dialog(w)]


def minimize(s, wid):
    subprocess.run(["xdotool", "windowminimize", "--sync", str(wid)], env=s.env(),
                   capture_output=True, timeout=10)


class SingleInstanceTest(unittest.TestCase):
    def test_second_start_shows_the_running_player_and_a_killed_one_never_blocks(self):
        with harness.Session(name="single-instance") as s:
            runtime = os.path.join(s.tmp, "runtime")
            os.makedirs(runtime, mode=0o700)
            s.write_settings(SETTINGS)
            settings = os.path.join(s.app_dir, "pokopon.ini")
            with open(settings, "rb") as f:
                settings_bytes = f.read()
            settings_mtime = os.stat(settings).st_mtime_ns

            s.start_program(XDG_RUNTIME_DIR=runtime)
            wid = harness.find_main_window(s, timeout=30)
            s.audio.wait_for_speech_to_end(timeout=20)
            (lock,) = glob.glob(os.path.join(runtime, "pokopon-*.lock"))
            a_minute_ago = time.time() - 60
            os.utime(lock, (a_minute_ago, a_minute_ago))

            # Hidden away, as when a parent starts it again because the window was gone.
            minimize(s, wid)
            harness.wait_until(lambda: not s.window_shown(wid), 5, 0.05, "the window minimized")

            second_audio = os.path.join(s.tmp, "second.raw")
            home = os.path.join(s.tmp, "home")
            env = s.env(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=second_audio,
                        QT_QPA_PLATFORM="xcb", HOME=home,
                        XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                        XDG_CONFIG_HOME=os.path.join(home, ".config"),
                        XDG_CACHE_HOME=os.path.join(home, ".cache"), XDG_RUNTIME_DIR=runtime)
            s.audio.mark()
            started = time.monotonic()
            second = subprocess.run([os.path.join(s.app_dir, "pokopon")], cwd=s.app_dir, env=env,
                                    stdin=subprocess.DEVNULL, capture_output=True, timeout=20)
            took = time.monotonic() - started
            self.assertEqual(second.returncode, 0, second.stderr)
            # One line says why it ended: the running player answered that it is shown.
            self.assertEqual(second.stdout, b"")
            self.assertEqual(second.stderr.decode().splitlines(),
                             ["pokopon: another player with this settings file is running: "
                              "it was asked to show itself"])
            self.assertLess(took, 5.0, "the second start lingered")
            self.assertFalse(os.path.exists(second_audio), "the second start opened the sound")

            # The running player came back to the front and has the keyboard.
            harness.wait_until(lambda: s.window_shown(wid), 5, 0.05, "the window shown again")
            harness.wait_until(lambda: s.focused_toplevel() == wid, 5, 0.05,
                               "the running player's window to be active")
            time.sleep(0.8)  # a window of the second start would be up by now
            # The focused button is the same as before, so coming back announces nothing.
            self.assertLess(harness.rms(s.audio.read()), 100, "something was said or played")
            self.assertEqual(main_windows(s), [wid])
            self.assertEqual(harness.visible_dialogs(s), [])
            self.assertTrue(s.running())
            with open(settings, "rb") as f:
                self.assertEqual(f.read(), settings_bytes)
            self.assertEqual(os.stat(settings).st_mtime_ns, settings_mtime)

            # Killed without a chance to clean up: its lock and socket stay behind.
            s.program.kill()
            s.program.wait(timeout=10)
            harness.wait_window_gone(s, wid)
            self.assertTrue(glob.glob(os.path.join(runtime, "pokopon-*.lock")))
            s.start_program(XDG_RUNTIME_DIR=runtime)
            new_wid = harness.find_main_window(s, timeout=30)
            s.audio.wait_for_speech_to_end(timeout=20)
            self.assertTrue(s.running())
            self.assertEqual(main_windows(s), [new_wid])
            s.close_window(new_wid)
            self.assertEqual(s.wait_exit(timeout=15), 0)

    def test_a_stopped_player_is_replaced_by_the_next_start(self):
        with harness.Session(name="single-instance-stopped") as s:
            runtime = os.path.join(s.tmp, "runtime")
            os.makedirs(runtime, mode=0o700)
            s.write_settings(SETTINGS)
            stuck = s.start_program(XDG_RUNTIME_DIR=runtime)
            stuck_wid = harness.find_main_window(s, timeout=30)
            s.audio.wait_for_speech_to_end(timeout=20)
            # As if hung in a read: it holds its lock and its socket, and answers nothing.
            os.kill(stuck.pid, signal.SIGSTOP)

            # What it said stays with it: the new player writes a file of its own.
            os.remove(s.audio.path)
            started = time.monotonic()
            s.start_program(XDG_RUNTIME_DIR=runtime)
            new_wid = s.wait_for_window(harness.TITLE, known=(stuck_wid,), dialog=False,
                                        timeout=10, what="the new player's window")
            # It talks: the first button is announced.
            harness.wait_until(lambda: s.audio.seconds() > 0.3 and
                               harness.rms(s.audio.last(0.3)) > 500,
                               max(0.1, 10 - (time.monotonic() - started)), 0.05,
                               "the new player to speak")
            self.assertLess(time.monotonic() - started, 10.0)
            # The stuck one was ended; the new one says why it took over.
            self.assertIsNotNone(stuck.wait(timeout=5))
            self.assertIn("the running player did not answer within 5 s; ending it (process "
                          f"{stuck.pid}) and starting afresh", s.program_output())
            self.assertEqual(main_windows(s), [new_wid])
            s.close_window(new_wid)
            self.assertEqual(s.wait_exit(timeout=15), 0)


if __name__ == "__main__":
    harness.main_unittest()
