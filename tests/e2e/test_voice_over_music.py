"""The voice over a playing track: the track goes on, lowered while the voice speaks.

A low pure tone plays as the track, so that the voice (far above it) and the tone can be told
apart in the recording: the tone's level by its frequency, the voice by what is left over.
"""

import math
import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TONE = 100          # Hz: below the voice's own pitch
WINDOW = 0.02       # s
# What is left over besides the tone when the voice speaks. A tone whose level changes
# within a window leaves a little too (up to about 400 while the track comes back up).
SPEECH_RMS = 1000


def tone_amplitude(samples, frequency, rate=harness.AUDIO_RATE):
    """Amplitude of one frequency component (Goertzel over a Hann window). The window keeps
    the voice, which is about as loud as the track and only a few hundred hertz above it,
    from leaking into the tone's figure in so short a stretch."""
    n = len(samples)
    w = 2 * math.pi * frequency / rate
    coeff = 2 * math.cos(w)
    s1 = s2 = 0.0
    weights = 0.0
    for i, x in enumerate(samples):
        hann = 0.5 - 0.5 * math.cos(2 * math.pi * i / n)
        weights += hann
        s1, s2 = x * hann + coeff * s1 - s2, s1
    power = s1 * s1 + s2 * s2 - coeff * s1 * s2
    return 2 * math.sqrt(max(power, 0.0)) / weights


def analyse(samples, rate=harness.AUDIO_RATE):
    """Per 20 ms window: (start in s, the tone's amplitude, the rest's rms)."""
    size = int(WINDOW * rate)
    rows = []
    for i in range(0, len(samples) - size + 1, size):
        chunk = samples[i:i + size]
        amp = tone_amplitude(chunk, TONE)
        total = harness.rms(chunk)
        rest = math.sqrt(max(total * total - amp * amp / 2, 0.0))
        rows.append((i / rate, amp, rest))
    return rows


def db(level, reference):
    return 20 * math.log10(max(level, 1e-9) / reference)


def median(values):
    values = sorted(values)
    return values[len(values) // 2]


class VoiceOverMusicTest(unittest.TestCase):
    def test_track_is_lowered_under_an_announcement_and_comes_back(self):
        # Mixed with the track (SDL's disk driver), and on the voice's own stream to the sound
        # server beside the track's (PulseAudio).
        self.lowered_under_the_voice(None)
        with tempfile.TemporaryDirectory(prefix="pokopon-voice-") as folder, \
                harness.PulseServer(folder) as pulse:
            self.lowered_under_the_voice(pulse)

    def lowered_under_the_voice(self, pulse):
        with self.subTest(through="PulseAudio" if pulse else "the mixer"), \
                harness.Session(name="voice-over-music" + ("-pulse" if pulse else ""),
                                tracks={"あひる": TONE, "いぬ": 660}, track_seconds=10) as s:
            s.start_program(**(pulse.client_env() if pulse else {}))
            if pulse:
                harness.listen_through(s, pulse)
            wid = harness.find_main_window(s, timeout=30)
            s.activate(wid)
            s.set_numlock(True)
            s.audio.wait_for_speech_to_end(timeout=20)  # the first button's announcement
            harness.wait_until_measured(s, 2)  # its level then stays put while we listen
            s.press("KP_1")
            s.audio.wait_for_steady_tone(TONE, timeout=10)
            time.sleep(0.5)
            start = s.audio.mark()
            s.press("Tab")  # the focus moves to button 2, which is announced over the track
            time.sleep(2.5)
            self.assertTrue(s.running())
            rows = analyse(s.audio.read(max(0, start - int(0.5 * harness.AUDIO_RATE)
                                            * s.audio.frame_bytes)))

        before = median([amp for t, amp, _ in rows if t < 0.45])
        # A levelled tone: an amplitude of about 4100 (an rms of about 2900).
        self.assertGreater(before, 3000, "the track was not playing")
        # A lone window is no speech: through a sound server on a busy machine the track's
        # stream may run dry for a moment, which leaves a click of its own in one window.
        loud = [rest > SPEECH_RMS for _, _, rest in rows]
        speaking = [t for i, (t, _, _) in enumerate(rows)
                    if loud[i] and ((i > 0 and loud[i - 1]) or (i + 1 < len(rows) and loud[i + 1]))]
        self.assertTrue(speaking, "nothing was announced")
        first, last = speaking[0], speaking[-1] + WINDOW
        self.assertGreater(last - first, 0.3, "the announcement is too short to judge")
        during = [amp for t, amp, _ in rows if first + 0.04 <= t and t + WINDOW <= last - 0.04]
        after = [amp for t, amp, _ in rows if last + 0.3 <= t < last + 0.4]
        self.assertTrue(after, "the recording ended too soon after the announcement")
        report = (f"tone before {before:.0f}, during {median(during):.0f} "
                  f"(loudest {max(during):.0f}), 300 ms after {median(after):.0f}")
        self.assertLessEqual(db(median(during), before), -10.0, report)
        self.assertLessEqual(db(max(during), before), -6.0, report)
        self.assertLess(abs(db(median(after), before)), 2.0, report)


if __name__ == "__main__":
    harness.main_unittest()
