"""The sound device's life through a real sound server: a private PulseAudio whose sink is
recorded. The server goes away and comes back, starts late, and the device is let go while
all is quiet; each time the next sound must be heard.
"""

import array
import math
import os
import subprocess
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


# A track whose pitch rises steadily tells where in it the player is: a linear sweep.
SWEEP_FROM = 300.0
SWEEP_RATE = 10.0  # Hz a second
SWEEP_SECONDS = 90.0


def make_sweep_mp3(path):
    rate = 44100
    pcm = array.array("h")
    for i in range(int(SWEEP_SECONDS * rate)):
        t = i / rate
        phase = 2 * math.pi * (SWEEP_FROM * t + SWEEP_RATE * t * t / 2)
        pcm.append(int(16000 * math.sin(phase)))
    wav = path + ".raw"
    with open(wav, "wb") as f:
        f.write(pcm.tobytes())
    subprocess.run(["lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "--signed",
                    "--little-endian", "-m", "m", "-b", "96", wav, path], check=True, timeout=60)
    os.remove(wav)


def sweep_position(pulse, offset, window=0.2):
    """Seconds into the sweep heard in the `window` after `offset`; None when it is not
    the sweep (silence, the voice)."""
    step = harness.PULSE_FRAME * int(window * harness.PULSE_RATE)
    pitch = harness.dominant_frequency(pulse.samples(offset, offset + step),
                                       rate=harness.PULSE_RATE)
    if pitch is None:
        return None
    return (pitch - SWEEP_FROM) / SWEEP_RATE + window / 2


def position_now(pulse, tries=10, windows=4, window=0.2):
    """The sweep's place as heard just now, with the monotonic time it was heard at. Only a
    run of windows that rise together as the sweep does counts: the voice over the track
    gives pitches too, but not ones that keep in step."""
    step = harness.PULSE_FRAME * int(window * harness.PULSE_RATE)
    for _ in range(tries):
        offset, at = pulse.mark(), time.monotonic()
        time.sleep(window * windows + 0.1)
        places = [sweep_position(pulse, offset + i * step, window) for i in range(windows)]
        if None in places or not 0 <= places[0] <= SWEEP_SECONDS:
            continue
        if all(abs(b - a - window) < 0.1 for a, b in zip(places, places[1:])):
            return places[0], at
    return None, None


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

    def test_a_long_outage_resumes_the_track_where_it_would_be_and_keys_work_meanwhile(self):
        with PulseServer(self.folder.name) as pulse, self.session() as s:
            make_sweep_mp3(os.path.join(s.app_dir, "music", "あひる.mp3"))
            wid, panel = self.start(s, pulse)
            pulse.quiet(timeout=30)
            s.press("KP_1")
            time.sleep(2.0)  # past the start, and any voice
            before, before_at = position_now(pulse)
            self.assertIsNotNone(before, "the sweep is not heard")

            pulse.kill()
            time.sleep(30.0)
            pulse.start()
            back = time.monotonic()
            # A key during the reopen is handled at once: the frame moves on.
            framed = panel.framed_index()
            s.press("Tab")
            panel.wait_frame((framed + 1) % len(TONES), timeout=1.0)
            pulse.play_file(os.path.join(s.app_dir, "key.wav"))  # the server carries sound
            offset = pulse.mark()
            heard = pulse.heard_after(offset, timeout=max(0.1, back + 2.0 - time.monotonic()))
            self.assertLess(heard - back, 2.0, "not heard again within 2 s of the server")
            time.sleep(2.0)  # past the voice of the new focus
            after, after_at = position_now(pulse)
            self.assertIsNotNone(after, "the sweep is not heard after the outage")
            # Where it would have been had the server never gone.
            expected = before + (after_at - before_at)
            print(f"after the outage: heard at {after:.2f} s into the track, would have been at "
                  f"{expected:.2f} s", file=sys.stderr)
            self.assertLess(abs(after - expected), 1.0,
                            f"heard at {after:.2f} s, not within 1 s of {expected:.2f} s")
            self.assertGreater(after, before + 30.0, "not moved on over the time away")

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
