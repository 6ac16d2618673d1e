"""The numeric keypad, pressed as a child would: counting, Enter, arrows, pause, goodbye.

Every check is on what a user can see or hear: the blue frame on the screen, the tone that
comes out of the speaker (the tracks are pure tones: あひる 440 Hz, いぬ 660 Hz, うし 880 Hz),
the windows that appear and the process ending.
"""

import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from Xlib import X  # noqa: E402  (harness says so when python3-xlib is missing)

TRACK_SECONDS = 4.0
# How long to watch for something that must NOT happen (a key acting when it should not).
QUIET_WATCH = 0.8


class KeypadSession:
    """A session with the program up, its window active and the first button framed."""

    def __init__(self, test, name, numlock=True, tracks=None):
        self.test = test
        self.session = harness.Session(name=name, tracks=tracks)
        self.numlock = numlock

    def __enter__(self):
        s = self.session.__enter__()
        try:
            s.start_program()
            self.wid = harness.find_main_window(s, timeout=30)
            self.panel = harness.Panel(s, self.wid, len(s.tracks))
            s.activate(self.wid)
            s.set_numlock(self.numlock)
            # Ready once the first button has the focus, and its announcement is over, so that
            # the voice does not overlap what a test listens for.
            self.panel.wait_frame(0)
            s.audio.wait_for_speech_to_end()
        except BaseException:
            self.session.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, *exc):
        return self.session.__exit__(*exc)

    def __getattr__(self, name):
        return getattr(self.session, name)

    def tap(self, *keys, gap=0.35):
        """Presses keys one after another, leaving the program time for each."""
        for key in keys:
            self.session.press(key)
            time.sleep(gap)


def tone_runs(samples, frequency, step=0.02):
    """(start, end) seconds of the stretches where a loud tone at frequency is most of the
    sound, in 20 ms windows."""
    size = int(step * harness.AUDIO_RATE)
    runs = []
    for i in range(0, len(samples) - size + 1, size):
        window = samples[i:i + size]
        if harness.rms(window) > 1000 and harness.tone_strength(window, frequency) > 0.5:
            t = i / harness.AUDIO_RATE
            if runs and t - runs[-1][1] < step * 1.5:
                runs[-1][1] = t + step
            else:
                runs.append([t, t + step])
    return runs


class KeypadTest(unittest.TestCase):
    def assert_ends_on_tone(self, s, frequency):
        """The tone is the one left playing: steady now and still a moment later."""
        s.audio.wait_for_steady_tone(frequency, timeout=10)
        time.sleep(0.5)
        # The focus announcement may still be speaking over the track: the tone need not be
        # alone, only clearly the one that plays.
        share, level = s.audio.tone_share(frequency, 0.5)
        self.assertGreater(share, 0.6, f"{frequency} Hz did not keep playing")
        self.assertGreater(level, harness.TRACK_RMS)

    def test_counting_with_keypad_0_then_enter_plays_the_counted_track(self):
        with KeypadSession(self, "keypad-count") as s:
            s.audio.mark()
            s.tap("KP_0", "KP_0", "KP_0")
            s.press("KP_Enter")
            # At the press Enter activates the focused first button; at the release the
            # counted third one replaces it. What stays is 880 Hz.
            self.assert_ends_on_tone(s, 880)
            self.assertLess(s.audio.tone_share(440, 0.5)[0], 0.05)
            s.panel.wait_frame(2)
            left, top, right, bottom = s.panel.frame()
            for got, want in zip((left, top, right, bottom), harness.frame_rect(2)):
                self.assertAlmostEqual(got, want, delta=3, msg=f"frame {s.panel.frame()}")

    def test_numlock_off_keypad_0_arrives_as_insert_and_still_counts(self):
        with KeypadSession(self, "keypad-insert", numlock=False) as s:
            s.tap("KP_Insert", "KP_Insert")
            s.press("KP_Enter")
            self.assert_ends_on_tone(s, 660)
            s.panel.wait_frame(1)

    def test_held_keypad_0_counts_once(self):
        with KeypadSession(self, "keypad-held") as s:
            # The X server must repeat a held key, or this proves nothing.
            self.assertTrue(s.dpy.get_keyboard_control().global_auto_repeat == X.AutoRepeatModeOn,
                            "auto-repeat is off on the test display")
            s.press("KP_0", hold=1.5)
            time.sleep(0.3)
            s.audio.mark()
            s.press("KP_Enter")
            # A count of 2 would play いぬ, 4 or more only beeps (880 Hz, 120 ms each).
            self.assert_ends_on_tone(s, 440)

    def test_left_and_right_leave_the_focus_alone(self):
        with KeypadSession(self, "keypad-left") as s:
            # The second button, so that a move either way would show.
            s.press("Down")
            s.panel.wait_frame(1)
            for key, numlock in (("Left", True), ("Right", True), ("KP_Left", False),
                                 ("KP_Right", False)):
                with self.subTest(key=key, numlock=numlock):
                    s.set_numlock(numlock)
                    s.press(key)
                    time.sleep(QUIET_WATCH)
                    self.assertEqual(s.panel.framed_index(), 1, f"frame now at {s.panel.frame()}")
            # Still alive to keys: Down (keypad 2 with Num Lock off) moves on.
            s.press("KP_Down")
            s.panel.wait_frame(2)

    def test_a_key_released_in_another_program_acts_again_when_it_comes_back(self):
        with KeypadSession(self, "keypad-elsewhere") as s:
            self.assertTrue(s.dpy.get_keyboard_control().global_auto_repeat == X.AutoRepeatModeOn,
                            "auto-repeat is off on the test display")
            other = s.other_client_window()
            s.key_down("Down")
            s.panel.wait_frame(1)
            # Still held while the focus goes to another program and comes back: the server's
            # repeats that then reach the window are no new presses.
            s.give_focus(other)
            s.give_focus(s.wid)
            time.sleep(1.5)
            self.assertEqual(s.panel.framed_index(), 1, f"frame now at {s.panel.frame()}")
            # Released over there, the focus back: the window never saw the release, and the
            # next press must still count. Out and back faster than a toolkit may report.
            s.give_focus(other)
            s.key_up("Down")
            s.give_focus(s.wid)
            s.press("Down")
            s.panel.wait_frame(2)

    def test_minus_pauses_and_the_same_key_resumes(self):
        with KeypadSession(self, "keypad-pause") as s:
            s.press("KP_1")
            s.audio.wait_for_steady_tone(440, timeout=10)
            started = time.monotonic()
            time.sleep(2.0)
            s.press("KP_Subtract")
            s.audio.wait_for_silence(timeout=5)
            played = time.monotonic() - started
            time.sleep(QUIET_WATCH)
            self.assertLess(harness.rms(s.audio.last(QUIET_WATCH)), 100, "sound after the pause")

            resume = s.audio.mark()
            s.press("KP_1")
            s.audio.wait_for_steady_tone(440, timeout=10)
            s.audio.wait_for_silence(timeout=TRACK_SECONDS + 5)
            # From the position, not from the start: what is left of the track, not all of it.
            samples = s.audio.read(resume)
            loud = [i for i in range(0, len(samples), 480)
                    if harness.rms(samples[i:i + 480]) > harness.TRACK_RMS]
            heard = (loud[-1] - loud[0]) / harness.AUDIO_RATE
            self.assertLess(heard, TRACK_SECONDS - played + 0.8,
                            f"played {heard:.1f} s after the resume, {played:.1f} s before")
            self.assertGreater(heard, 0.3)

    def test_clicks_after_a_pause_leave_the_paused_track_to_its_number(self):
        with KeypadSession(self, "keypad-pause-click") as s:
            # A click told apart by its pitch: 1500 Hz for 0.1 s.
            subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "1", "-b", "16",
                            os.path.join(s.app_dir, "key.wav"), "synth", "0.1", "sine",
                            "1500", "vol", "0.5"], check=True, timeout=30)
            s.press("KP_1")
            s.audio.wait_for_steady_tone(440, timeout=10)
            started = time.monotonic()
            # About 3 s into the 4 s track (the steady tone took half a second to show).
            time.sleep(2.5)
            s.press("KP_Subtract")
            s.audio.wait_for_silence(timeout=5)
            played = time.monotonic() - started + 0.5

            counting = s.audio.mark()
            s.tap("KP_0", "KP_0")
            self.assertEqual(len(tone_runs(s.audio.read(counting), 1500)), 2,
                             "two clicks were not heard")

            resume = s.audio.mark()
            s.press("KP_1")
            s.audio.wait_for_tone(440, timeout=5)
            s.audio.wait_for_silence(timeout=TRACK_SECONDS + 5)
            samples = s.audio.read(resume)
            self.assertEqual(tone_runs(samples, 1500), [], "the click came again")
            track = tone_runs(samples, 440)
            self.assertTrue(track, "the track was not heard again")
            self.assertLess(track[0][0], 1.0, f"the track came back after {track[0][0]:.2f} s")
            # From where it was paused: what was left of it, not the whole track.
            heard = track[-1][1] - track[0][0]
            self.assertLess(heard, TRACK_SECONDS - played + 0.8,
                            f"played {heard:.1f} s after the resume, {played:.1f} s before")

    def test_a_track_whose_file_name_is_decomposed_plays_on_its_key(self):
        # "ぶどう" as a Mac writes it: each voiced kana as the plain kana and a separate mark.
        tracks = {"あひる": 440, "いぬ": 660, "ふ\u3099と\u3099う": 880}
        with KeypadSession(self, "keypad-decomposed", tracks=tracks) as s:
            s.audio.mark()
            s.press("KP_3")
            self.assert_ends_on_tone(s, 880)
            s.panel.wait_frame(2)

    def test_slash_says_goodbye_and_enter_on_the_box_ends_the_program(self):
        with KeypadSession(self, "keypad-goodbye") as s:
            known = s.find_windows(harness.TITLE)
            s.press("KP_Divide")
            box = s.wait_for_new_window(harness.TITLE, known=known, timeout=10)
            self.assertTrue(s.running(), "ended before the box was closed")
            s.activate(box)
            s.press("Return")
            self.assertEqual(s.wait_exit(timeout=10), 0)


if __name__ == "__main__":
    harness.main_unittest()
