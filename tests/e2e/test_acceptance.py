"""Acceptance: what a parent and a child meet, from the first start to the things that go wrong.

Each case runs the real program under openbox in a fresh app folder, and judges only by what a
user could see or hear: windows and their titles, pixels, what is played, files, the process.
"""

import os
import random
import shutil
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import BLUE, TITLE, YELLOW, Panel  # noqa: E402

TONES = {"あひる": 440, "いぬ": 660, "うし": 880}
# The panel's client height when no track buttons were built (the designed form).
DESIGNED_CLIENT_HEIGHT = 307
# Loud enough to be a voice or a tone; the disk output is exact zeros when nothing plays.
HEARD_RMS = 300


def loud_seconds(audio, start, step=0.05):
    """How long, in total, the sound after byte offset `start` was loud."""
    samples = audio.read(start)
    n = int(step * harness.AUDIO_RATE)
    return sum(step for i in range(0, len(samples), n) if harness.rms(samples[i:i + n]) > HEARD_RMS)


class AcceptanceTest(unittest.TestCase):
    def session(self, **kwargs):
        kwargs.setdefault("tracks", dict(TONES))
        kwargs.setdefault("name", "acceptance-" + self._testMethodName)
        return harness.Session(window_manager=True, **kwargs)

    def start(self, s, **env):
        """Starts the program and waits for its main window with the first button framed."""
        return harness.start_ready(s, **env)

    def press_enter_on(self, s, box):
        s.activate(box)
        s.press("KP_Enter")
        harness.wait_window_gone(s, box, timeout=10)

    def assert_key_plays(self, s, key, frequency):
        s.audio.mark()
        s.press(key)
        s.audio.wait_for_steady_tone(frequency, timeout=10)

    # --- the typical event ---------------------------------------------------------------

    def test_counting_to_three_plays_the_third_track(self):
        with self.session() as s:
            wid, panel = self.start(s)
            shot = panel.shot()
            # The yellow form: left margin, between buttons, right margin.
            for x, y in ((5, 40), (150, 64), (310, 100), (5, 170)):
                self.assertEqual(panel.pixel(shot, x, y), YELLOW, f"client ({x}, {y})")

            s.audio.mark()
            for _ in range(3):
                s.press("KP_0")
                time.sleep(0.15)
            s.press("KP_Enter")
            s.audio.wait_for_steady_tone(880, timeout=10)
            panel.wait_frame(2, timeout=5)
            self.assertTrue(s.running())

    # --- start-up failures ---------------------------------------------------------------

    def test_no_music_folder_ends_after_the_error_box(self):
        with self.session() as s:
            shutil.rmtree(os.path.join(s.app_dir, "music"))
            s.start_program()
            box = harness.wait_for_dialog(s, "エラー", timeout=30)
            self.press_enter_on(s, box)
            # No more input: the program ends by itself.
            self.assertEqual(s.wait_exit(timeout=5), 0)
            self.assertFalse(os.path.exists(os.path.join(s.app_dir, "pokopon.ini")),
                             "pokopon.ini was written although the program never ran")

    def test_empty_music_folder_ends_after_the_error_box(self):
        with self.session(tracks={}) as s:
            s.start_program()
            box = harness.wait_for_dialog(s, "エラー", timeout=30)
            self.press_enter_on(s, box)
            self.assertEqual(s.wait_exit(timeout=5), 0)

    def test_chosen_folder_without_tracks_keeps_running_without_buttons(self):
        with self.session() as s:
            os.mkdir(os.path.join(s.app_dir, "empty"))
            s.write_settings("[User]\nmusic_dir=empty\n")
            s.start_program()
            box = harness.wait_for_dialog(s, "エラー", timeout=30)
            self.press_enter_on(s, box)
            wid = harness.find_main_window(s, timeout=10)
            time.sleep(2.0)
            self.assertTrue(s.running(), "the program ended although it should wait for a folder")
            self.assertTrue(harness.window_shown(s, wid))
            origin = harness.panel_origin(s, wid)
            _, y, width, height = s.window_geometry(wid)
            self.assertEqual(height - (origin[1] - y), DESIGNED_CLIENT_HEIGHT,
                             "the form should keep its designed size without buttons")
            shot = s.grab(origin[0], origin[1], width, DESIGNED_CLIENT_HEIGHT)
            self.assertIsNone(shot.bounding_box(BLUE), "a focus frame without any button")

    # --- speech --------------------------------------------------------------------------

    def test_time_key_speaks_with_the_name_from_the_settings(self):
        with self.session() as s:
            s.write_settings("[User]\nName=たろう\nspeed=0\n")
            self.start(s)
            # The first button's announcement has to be over first.
            s.audio.wait_for_silence(timeout=15)
            start = s.audio.mark()
            s.press("KP_Multiply")
            harness.wait_until(lambda: harness.rms(s.audio.last(0.1)) > HEARD_RMS, 2.0, 0.05,
                               "speech after keypad *")
            # The name, the pause and the hour make a sentence of a few seconds, not a beep.
            harness.wait_until(lambda: loud_seconds(s.audio, start) > 1.0, 10.0, 0.2,
                               "more than a second of speech")
            self.assertIn("Name=たろう", s.read_settings())

    # --- missing or broken files ---------------------------------------------------------

    def test_missing_help_file_gives_one_box_then_runs(self):
        with self.session() as s:
            os.remove(os.path.join(s.app_dir, "ReadMe_pkp.txt"))
            s.start_program()
            box = harness.wait_for_dialog(s, TITLE, timeout=30)
            self.assertEqual(s.window_title(box), TITLE)
            self.press_enter_on(s, box)
            wid = harness.find_main_window(s, timeout=10)
            s.activate(wid)
            s.set_numlock(True)
            Panel(s, wid).wait_frame(0)
            self.assertEqual(harness.visible_dialogs(s), [])
            self.assert_key_plays(s, "KP_2", 660)

    def test_track_deleted_after_start(self):
        with self.session() as s:
            self.start(s)
            s.audio.wait_for_silence(timeout=15)
            os.remove(os.path.join(s.app_dir, "music", "いぬ.mp3"))
            start = s.audio.mark()
            s.press("KP_2")
            box = harness.wait_for_dialog(s, "エラー", timeout=10)
            # The message is read out too: far longer than the button's own "2 いぬ".
            harness.wait_until(lambda: loud_seconds(s.audio, start) > 1.5, 15.0, 0.2,
                               "the error message spoken")
            self.press_enter_on(s, box)
            self.assertTrue(s.running())
            self.assert_key_plays(s, "KP_3", 880)

    def test_broken_mp3_gives_an_error_and_the_others_play(self):
        with self.session() as s:
            noise = random.Random(20240601).randbytes(64 * 1024)
            with open(os.path.join(s.app_dir, "music", "いぬ.mp3"), "wb") as f:
                f.write(noise)
            self.start(s)
            s.press("KP_2")
            box = harness.wait_for_dialog(s, "エラー", timeout=10)
            # The box only says the file is missing; standard error says what is wrong.
            # One line per event: the failed play, and the loudness it could not measure.
            lines = [line for line in s.program_output().splitlines() if "いぬ.mp3" in line]
            played = [line for line in lines if "cannot play" in line]
            self.assertEqual(len(played), 1, lines)
            self.assertRegex(played[0], r"^pokopon: cannot play music/いぬ\.mp3: \S")
            self.assertLessEqual(len(lines), 2, lines)
            self.press_enter_on(s, box)
            self.assertTrue(s.running())
            for key, frequency in (("KP_1", 440), ("KP_3", 880)):
                self.assert_key_plays(s, key, frequency)
            self.assertEqual(harness.visible_dialogs(s), [])

    # --- a machine without sound or voice ------------------------------------------------

    def test_without_an_audio_device_the_keys_act_as_with_sound_and_no_box_appears(self):
        with self.session() as s:
            wid, panel = self.start(s, SDL_AUDIODRIVER="pokopon-no-such-driver")
            time.sleep(2.0)
            self.assertTrue(s.running(), "the program died without an audio device")
            self.assertEqual(harness.visible_dialogs(s), [])
            # Nothing is heard, but the keys do what they always do: the track plays for
            # nobody, the click counts, and no box claims that a file is missing.
            s.press("KP_2")
            panel.wait_frame(1)
            for _ in range(3):
                s.press("KP_0")
                time.sleep(0.15)
            s.press("KP_Enter")
            panel.wait_frame(2)
            time.sleep(1.0)
            self.assertEqual(harness.visible_dialogs(s), [])
            self.assertTrue(s.running())
            self.assertFalse(os.path.exists(s.audio.path), "sound went to the disk driver")
            # Standard error says why it is silent, once.
            lines = [line for line in s.program_output().splitlines() if "audio device" in line]
            self.assertEqual(len(lines), 1, s.program_output())
            self.assertRegex(lines[0], r"^pokopon: no audio device: \S")

    def skip_if_a_system_voice_is_installed(self):
        system_voices = [d for d in ("/usr/local/share/hts-voice", "/usr/share/hts-voice")
                         if os.path.isdir(d) and any(
                             f.endswith(".htsvoice") for _, _, fs in os.walk(d) for f in fs)]
        if system_voices:
            # The program would rightly find it: there is no way to hide it from here.
            self.skipTest(f"skipped: a system voice is installed in {system_voices[0]}")

    def test_without_a_voice_one_box_then_the_player_runs(self):
        self.skip_if_a_system_voice_is_installed()
        with self.session(voice=False) as s:
            s.start_program()
            box = harness.wait_for_dialog(s, TITLE, timeout=30)
            self.press_enter_on(s, box)
            wid = harness.find_main_window(s, timeout=10)
            s.activate(wid)
            s.set_numlock(True)
            Panel(s, wid).wait_frame(0)
            # Only the one box: nothing else complains about the missing voice.
            time.sleep(1.0)
            self.assertEqual(harness.visible_dialogs(s), [])
            # No voice: the focused first button was not announced by anything. The release of
            # the Enter that closed the box may reach the window and beep (nothing is counted),
            # so a beep's worth of sound (120 ms) may be heard, but never an announcement's.
            samples = s.audio.read(0)
            step = harness.AUDIO_RATE // 100
            loud = sum(1 for i in range(0, len(samples) - step + 1, step)
                       if harness.rms(samples[i:i + step]) > HEARD_RMS)
            self.assertLessEqual(loud * 0.01, 0.3, "more sound than a beep without a voice")
            self.assert_key_plays(s, "KP_2", 660)
            self.assertEqual(harness.visible_dialogs(s), [])

    def test_return_that_closed_the_no_voice_box_still_closes_the_goodbye_box(self):
        # The notice closes on the press of Return, before the main window is up: the release
        # reaches no window of the program.
        self.skip_if_a_system_voice_is_installed()
        with self.session(voice=False) as s:
            s.start_program()
            box = harness.wait_for_dialog(s, TITLE, timeout=30)
            s.activate(box)
            s.press("Return")
            harness.wait_window_gone(s, box, timeout=10)
            wid = harness.find_main_window(s, timeout=10)
            s.activate(wid)
            s.set_numlock(True)
            Panel(s, wid).wait_frame(0, 3)
            known = s.find_windows(TITLE)
            s.press("KP_Divide")
            goodbye = s.wait_for_new_window(TITLE, known=known, timeout=10)
            self.assertTrue(s.running(), "ended before the goodbye box was closed")
            s.activate(goodbye)
            s.press("Return")
            self.assertEqual(s.wait_exit(timeout=10), 0)


if __name__ == "__main__":
    harness.main_unittest()
