"""The sound device's life through a real sound server: a private PulseAudio whose sink is
recorded. The server goes away and comes back, starts late, and the device is let go while
all is quiet; each time the next sound must be heard.
"""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from harness import PulseServer  # noqa: E402

TONES = {"あひる": 440, "いぬ": 660, "うし": 880}


def wait_for_tone(pulse, offset, frequency, timeout=8.0, window=0.2):
    """Waits until a `window` of the recording after `offset` is a steady tone of
    `frequency` (the announcement of the new focus may speak over its start)."""
    step = harness.PULSE_FRAME * int(window * harness.PULSE_RATE)
    deadline = time.monotonic() + timeout
    start = offset
    while time.monotonic() < deadline:
        if pulse.mark() >= start + step:
            pitch = harness.dominant_frequency(pulse.samples(start, start + step),
                                               rate=harness.PULSE_RATE)
            if pitch is not None and abs(pitch - frequency) < frequency * 0.03:
                return True
            start += step // 2
        else:
            time.sleep(0.02)
    return False


class SoundDeviceTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory(prefix="pokopon-pulse-e2e-")

    def tearDown(self):
        self.folder.cleanup()

    def session(self):
        return harness.Session(window_manager=True, tracks=dict(TONES), track_seconds=30,
                               name="sound-" + self._testMethodName)

    def start(self, s, pulse, **env):
        return harness.start_ready(s, **pulse.client_env(), **env)

    def assert_key_heard(self, s, pulse, key, frequency=None, timeout=3.0):
        offset = pulse.mark()
        s.press(key)
        heard = pulse.heard_after(offset, timeout=timeout)
        if frequency is not None:
            self.assertTrue(wait_for_tone(pulse, offset, frequency), f"{key}: no {frequency} Hz")
        return heard

    def lines_with(self, s, text):
        return [line for line in s.program_output().splitlines() if text in line]

    def test_sound_comes_back_after_the_server_is_killed_and_started_again(self):
        with PulseServer(self.folder.name) as pulse, self.session() as s:
            self.start(s, pulse)
            pulse.quiet(timeout=30)
            self.assert_key_heard(s, pulse, "KP_1", 440)

            pulse.kill()
            time.sleep(1.0)
            pulse.start()
            back = time.monotonic()
            # A control sound first: a silent recording then means the program, not the set-up.
            pulse.play_file(os.path.join(s.app_dir, "key.wav"))
            offset = pulse.mark()
            heard = pulse.heard_after(offset, timeout=max(0.1, back + 2.0 - time.monotonic()))
            self.assertLess(heard - back, 2.0)
            self.assertTrue(wait_for_tone(pulse, offset, 440, timeout=3.0), "not the track")
            self.assertTrue(s.running())

            self.assert_key_heard(s, pulse, "KP_3", 880)
            s.press("KP_Subtract")
            pulse.quiet(timeout=10)
            self.assert_key_heard(s, pulse, "Tab")
            self.assertEqual(harness.visible_dialogs(s), [])
            self.assertEqual(len(self.lines_with(s, "went away")), 1, s.program_output())
            back_lines = self.lines_with(s, "is back")
            self.assertEqual(len(back_lines), 1, s.program_output())

    def test_started_without_a_server_it_speaks_once_one_appears(self):
        with PulseServer(self.folder.name, start=False) as pulse, self.session() as s:
            wid, panel = self.start(s, pulse)
            time.sleep(1.0)
            self.assertTrue(s.running())
            self.assertEqual(harness.visible_dialogs(s), [])
            self.assertEqual(len(self.lines_with(s, "no audio device")), 1, s.program_output())
            time.sleep(1.0)
            pulse.start()
            self.assert_key_heard(s, pulse, "Tab")
            panel.wait_frame(1)
            self.assertEqual(harness.visible_dialogs(s), [])

    def test_the_stream_goes_when_quiet_and_the_next_key_is_heard(self):
        with PulseServer(self.folder.name) as pulse, self.session() as s:
            self.start(s, pulse, POKOPON_IDLE_CLOSE_SECONDS="2")
            self.assertTrue(pulse.streams_of("pokopon"), "no stream while the voice speaks")
            pulse.quiet(timeout=30)
            harness.wait_until(lambda: not pulse.streams_of("pokopon"), 10, 0.2,
                               "the program's stream to go")
            self.assert_key_heard(s, pulse, "KP_0")  # the click
            self.assertTrue(pulse.streams_of("pokopon"))
            # A paused track is quiet too, and resumes from its place.
            self.assert_key_heard(s, pulse, "KP_2", 660)
            time.sleep(0.5)
            s.press("KP_Subtract")
            harness.wait_until(lambda: not pulse.streams_of("pokopon"), 10, 0.2,
                               "the program's stream to go while paused")
            self.assert_key_heard(s, pulse, "KP_2", 660)
            self.assertEqual(self.lines_with(s, "sound device"), [], s.program_output())


if __name__ == "__main__":
    harness.main_unittest()
