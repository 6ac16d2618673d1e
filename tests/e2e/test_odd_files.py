"""Odd files in the folders never hang the player, and every cause is named in the log.

A named pipe named like a track used to hold the loudness measurer in a blocking open for
ever: the window closed at quit but the process stayed, holding the single-instance lock,
and the next start opened no window at all. Played here through a private PulseAudio, as a
family hears it.
"""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import PulseServer  # noqa: E402
from harness_audio import dominant_frequency, rms  # noqa: E402
from harness_pulse import PULSE_FRAME, PULSE_RATE  # noqa: E402

TRACKS = {"1あひる": 440, "2いぬ": 660, "3うし": 880}


def wait_for_tone(pulse, frequency, timeout=10.0):
    n = int(0.3 * PULSE_RATE) * PULSE_FRAME

    def heard():
        end = pulse.mark()
        if end < n:
            return False
        samples = pulse.samples(end - n, end)
        return rms(samples) > 500 and abs(dominant_frequency(samples) - frequency) < 0.03 * frequency
    harness.wait_until(heard, timeout, 0.05, f"a steady {frequency} Hz tone")


def log_lines(s, text):
    return [line for line in s.program_output().splitlines() if text in line]


class OddFilesTest(unittest.TestCase):
    def test_a_pipe_named_like_a_track_is_refused_and_the_player_still_quits(self):
        folder = tempfile.TemporaryDirectory(prefix="pokopon-pulse-")
        self.addCleanup(folder.cleanup)
        with PulseServer(folder.name) as pulse, \
                harness.Session(name="odd-files-pipe", tracks=dict(TRACKS)) as s:
            pipe = os.path.join(s.app_dir, "music", "4ねこ.mp3")
            os.mkfifo(pipe)
            started = time.monotonic()
            s.start_program(**pulse.client_env())
            wid = harness.find_main_window(s, timeout=10)
            self.assertLess(time.monotonic() - started, 10)
            s.activate(wid)
            s.set_numlock(True)
            pulse.quiet(timeout=30)
            for key, frequency in zip(("KP_1", "KP_2", "KP_3"), TRACKS.values()):
                s.press(key)
                wait_for_tone(pulse, frequency)

            # Its key tells the failure as any broken track's does: spoken, then the box.
            s.press("KP_4")
            box = harness.wait_for_dialog(s, "エラー", timeout=10)
            s.activate(box)
            s.press("KP_Enter")
            harness.wait_window_gone(s, box, timeout=10)
            self.assertEqual(len(log_lines(s, "4ねこ.mp3: not a regular file")), 1,
                             s.program_output())
            self.assertEqual(log_lines(s, "cannot measure"), [])

            # Nothing waits behind the pipe: the next focus is announced at once.
            s.activate(wid)
            pulse.quiet(timeout=30)
            offset = pulse.mark()
            pressed = time.monotonic()
            s.press("Tab")
            self.assertLess(pulse.heard_after(offset, timeout=2.0) - pressed, 2.0)

            # The quit key, then Enter on its box: the process ends, all of it.
            pulse.quiet(timeout=30)
            s.press("KP_Divide")
            farewell = harness.wait_for_dialog(s, harness.TITLE, known=(wid,), timeout=10)
            s.activate(farewell)
            s.press("KP_Enter")
            self.assertEqual(s.wait_exit(timeout=5), 0)

            # And the next start is a player with its window.
            s.start_program(**pulse.client_env())
            harness.find_main_window(s, timeout=10)
            self.assertTrue(s.running())

    def test_settings_and_help_text_that_are_pipes_give_the_defaults_and_an_empty_help(self):
        with harness.Session(name="odd-files-settings") as s:
            for name in ("pokopon.ini", "ReadMe_pkp.txt"):
                path = os.path.join(s.app_dir, name)
                if os.path.exists(path):
                    os.remove(path)
                os.mkfifo(path)
            s.start_program()
            # The help text's box comes first, as for a missing help text.
            box = harness.wait_for_dialog(s, harness.TITLE, timeout=15)
            s.activate(box)
            s.press("Return")
            harness.wait_window_gone(s, box, timeout=10)
            harness.find_main_window(s, timeout=15)
            out = s.program_output()
            self.assertIn("cannot read the settings file " +
                          os.path.join(s.app_dir, "pokopon.ini") +
                          " (not a regular file); the defaults are used", out)
            self.assertIn("cannot read the help text ReadMe_pkp.txt: not a regular file", out)
            self.assertTrue(s.running())

    def test_each_unplayable_track_names_its_own_cause_once_per_press(self):
        tracks = {"1あひる": 440}
        with harness.Session(name="odd-files-links", tracks=tracks) as s:
            music = os.path.join(s.app_dir, "music")
            os.symlink("2ループ.mp3", os.path.join(music, "2ループ.mp3"))
            os.symlink("どこにもない.mp3", os.path.join(music, "3きえた.mp3"))
            causes = [("KP_2", "2ループ.mp3: Too many levels of symbolic links"),
                      ("KP_3", "3きえた.mp3: No such file or directory")]
            locked = os.path.join(music, "4かぎ.mp3")
            if os.geteuid() != 0:  # the superuser reads whatever the mode says
                harness.make_tone_mp3(locked, 550, 2.0)
                os.chmod(locked, 0)
                causes.append(("KP_4", "4かぎ.mp3: Permission denied"))
            wid, _ = harness.start_ready(s)
            for key, cause in causes:
                s.activate(wid)
                s.press(key)
                box = harness.wait_for_dialog(s, "エラー", timeout=10)
                s.activate(box)
                s.press("KP_Enter")
                harness.wait_window_gone(s, box, timeout=10)
                self.assertEqual(len(log_lines(s, cause)), 1, s.program_output())
            self.assertEqual(log_lines(s, "cannot measure"), [])


if __name__ == "__main__":
    harness.main_unittest()
