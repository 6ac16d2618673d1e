"""The numeric keypad, pressed as a child would: counting, Enter, arrows, pause, goodbye.

Every check is on what a user can see or hear: the blue frame on the screen, the tone that
comes out of the speaker (the tracks are pure tones: あひる 440 Hz, いぬ 660 Hz, うし 880 Hz),
the windows that appear and the process ending.
"""

import os
import random
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from Xlib import X  # noqa: E402  (harness says so when python3-xlib is missing)
from Xlib.ext import xtest  # noqa: E402

TRACK_SECONDS = 4.0
# Nine tracks, nine pitches, for the keys of every digit.
NINE = {"あひる": 330, "いぬ": 392, "うし": 440, "えび": 494, "おに": 554, "かめ": 622,
        "きつね": 698, "くま": 784, "けむし": 880}
GOODBYE_HOLD = 2.0
# How long to watch for something that must NOT happen (a key acting when it should not).
QUIET_WATCH = 0.8


class KeypadSession:
    """A session with the program up, its window active and the first button framed."""

    def __init__(self, test, name, numlock=True, tracks=None, pulse=None, settings=None):
        """pulse: a PulseServer to play through, recorded, instead of SDL's disk driver;
        settings: the text of pokopon.ini to start with."""
        self.test = test
        self.session = harness.Session(name=name, tracks=tracks)
        self.numlock = numlock
        self.pulse = pulse
        self.settings = settings

    def __enter__(self):
        s = self.session.__enter__()
        try:
            if self.settings is not None:
                s.write_settings(self.settings)
            s.start_program(**(self.pulse.client_env() if self.pulse else {}))
            if self.pulse:
                harness.listen_through(s, self.pulse)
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


def speech_windows(samples, tone, step=0.02, level=1000):
    """Start times of the 20 ms windows that hold more than the tone: the voice (or a beep)."""
    size = int(step * harness.AUDIO_RATE)
    found = []
    for i in range(0, len(samples) - size + 1, size):
        window = samples[i:i + size]
        total = harness.rms(window)
        amp = harness.tone_amplitude(window, tone)
        if total * total - amp * amp / 2 > level * level:
            found.append(i / harness.AUDIO_RATE)
    return found


class KeypadTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="pokopon-keypad-")

    def tearDown(self):
        self.folder.cleanup()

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

    def test_with_numlock_off_every_keypad_digit_is_a_digit(self):
        with harness.PulseServer(self.folder.name) as pulse, \
                KeypadSession(self, "keypad-numlock-off", numlock=False, tracks=NINE,
                              pulse=pulse) as s:
            names = list(NINE)
            for key, index in (("KP_3", 2), ("KP_8", 7), ("KP_5", 4)):
                with self.subTest(key=key):
                    s.press(key)
                    self.assert_ends_on_tone(s, NINE[names[index]])
                    s.panel.wait_frame(index)
            s.tap("KP_0", "KP_0")
            s.press("KP_Enter")
            self.assert_ends_on_tone(s, NINE[names[1]])
            s.panel.wait_frame(1)
            # The separate arrow keys still move the frame.
            s.press("Down")
            s.panel.wait_frame(2)
            s.press("Up")
            s.panel.wait_frame(1)

    def test_a_storm_of_keypad_keys_with_the_quit_guard_leaves_the_player_playing(self):
        rng = random.Random(28)
        keys = ["KP_0", "KP_1", "KP_2", "KP_3", "KP_4", "KP_5", "KP_6", "KP_7", "KP_8", "KP_9",
                "KP_Enter", "KP_Add", "KP_Subtract", "KP_Multiply", "KP_Divide", "KP_Decimal",
                "Num_Lock"]
        with harness.PulseServer(self.folder.name) as pulse, \
                KeypadSession(self, "keypad-storm", tracks=NINE, pulse=pulse,
                              settings="[User]\nquit_key=hold\n") as s:
            codes = [s.keycode(k) for k in keys]
            for _ in range(300):
                code = rng.choice(codes)
                xtest.fake_input(s.dpy, X.KeyPress, code)
                s.dpy.flush()
                time.sleep(rng.uniform(0.005, 0.05))
                xtest.fake_input(s.dpy, X.KeyRelease, code)
                s.dpy.flush()
                time.sleep(rng.uniform(0.01, 0.04))
            time.sleep(1.0)
            self.assertTrue(s.running(), "the storm ended the program")
            self.assertEqual(harness.visible_dialogs(s), [], "a box came up")
            # Whatever Num Lock the storm left: once all is quiet, 3 plays track 3 at once.
            s.audio.wait_for_silence(timeout=20, window=0.5)
            s.audio.mark()
            s.press("KP_3")
            time.sleep(1.5)
            samples = s.audio.read()
            size = int(0.04 * harness.AUDIO_RATE)
            tone = NINE["うし"]
            # Its pitch, even with the announcement over it (the track is lowered under it).
            heard = [i / harness.AUDIO_RATE for i in range(0, len(samples) - size + 1, size)
                     if harness.tone_amplitude(samples[i:i + size], tone) > 500]
            self.assertTrue(heard and heard[0] < 1.0,
                            f"track 3 first heard at {heard[:1]} s after the key")
            s.panel.wait_frame(2)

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
            # Still alive to keys: the arrow key Down moves on. (With Num Lock off keypad 4
            # and 6 are digits, and with three tracks they only beep.)
            s.press("Down")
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
        # Mixed with the rest (SDL's disk driver), and on the click's own stream to the sound
        # server (PulseAudio).
        self.clicks_after_a_pause(None)
        with harness.PulseServer(self.folder.name) as pulse:
            self.clicks_after_a_pause(pulse)

    def clicks_after_a_pause(self, pulse):
        with self.subTest(through="PulseAudio" if pulse else "the mixer"), \
                KeypadSession(self, "keypad-pause-click" + ("-pulse" if pulse else ""),
                              pulse=pulse) as s:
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
            if pulse:
                self.assertTrue([b for b in pulse.streams_of("pokopon")
                                 if 'media.name = "key click"' in b],
                                "the click has no stream of its own")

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

    def test_held_quit_key_chosen_from_the_menu_guards_after_a_restart(self):
        with harness.PulseServer(self.folder.name) as pulse, \
                KeypadSession(self, "keypad-quit-guard", pulse=pulse) as s:
            # ファイル, down past フォルダを指定 and 停止 to おわるキー, into it, down to ながおし.
            s.press("f", modifiers=("Alt_L",))
            time.sleep(0.3)
            for key in ("Down", "Down", "Right", "Down", "Return"):
                s.press(key)
                time.sleep(0.2)
            harness.wait_until(lambda: "quit_key=hold" in s.read_settings(), 10, 0.1,
                               "quit_key=hold in pokopon.ini")
            s.press("f", modifiers=("Alt_L",))
            time.sleep(0.3)
            s.press("x")
            self.assertEqual(s.wait_exit(timeout=10), 0)

            s.start_program(**pulse.client_env())
            harness.listen_through(s, pulse)
            wid = harness.find_main_window(s, timeout=30)
            s.activate(wid)
            s.set_numlock(True)
            s.audio.wait_for_speech_to_end()
            known = s.find_windows(harness.TITLE)

            # A tap of / and then Enter: no goodbye, no box; Enter plays the focused track.
            start = s.audio.mark()
            s.press("KP_Divide")
            time.sleep(0.3)
            s.press("KP_Enter")
            time.sleep(GOODBYE_HOLD + 1.0)
            self.assertTrue(s.running())
            self.assertEqual([w for w in s.find_windows(harness.TITLE) if w not in known], [])
            # Only the track and the beep of Enter's release (nothing was counted).
            heard = speech_windows(s.audio.read(start), 440)  # あひる, the first track
            self.assertLess(len(heard), 15, f"something spoke over the track at {heard[:3]}")
            s.press("KP_Subtract")
            s.audio.wait_for_silence(timeout=5)

            # Held: the goodbye and the box come once two seconds are up, the key still down.
            start = s.audio.mark()
            s.key_down("KP_Divide")
            pressed = time.monotonic()
            box = s.wait_for_new_window(harness.TITLE, known=known, timeout=6)
            came = time.monotonic() - pressed
            self.assertGreater(came, GOODBYE_HOLD - 0.1, f"the box came after {came:.2f} s")
            time.sleep(max(0.0, pressed + 2.5 - time.monotonic()))
            s.key_up("KP_Divide")
            harness.wait_until(lambda: speech_windows(s.audio.read(start), 440), 10, 0.2,
                               "the goodbye")
            spoken = speech_windows(s.audio.read(start), 440)
            self.assertTrue(spoken, "no goodbye was heard")
            self.assertGreater(spoken[0], GOODBYE_HOLD - 0.2, f"spoken at {spoken[0]:.2f} s")
            self.assertTrue(s.running(), "ended before the box was closed")
            s.activate(box)
            s.press("Return")
            self.assertEqual(s.wait_exit(timeout=10), 0)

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
