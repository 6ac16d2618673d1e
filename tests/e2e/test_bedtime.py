"""The bedtime timer, heard through a recorded private PulseAudio, with a minute shortened to a
second (POKOPON_MINUTE_SECONDS=1): 15ふん warns after 14 s, fades the music out from 15 s to
25 s, says good night, then refuses tracks until なし is chosen.
"""

import os
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

TONE = 440  # the first track
TRACKS = {"あひる": TONE, "いぬ": 660}
WINDOW = 0.02
SPEECH_RMS = 1000


def analyse(samples, rate=harness.AUDIO_RATE):
    """Per 20 ms window: (start in s, the tone's amplitude, the rest's rms)."""
    size = int(WINDOW * rate)
    rows = []
    for i in range(0, len(samples) - size + 1, size):
        chunk = samples[i:i + size]
        amp = harness.tone_amplitude(chunk, TONE)
        total = harness.rms(chunk)
        rows.append((i / rate, amp, max(total * total - amp * amp / 2, 0.0) ** 0.5))
    return rows


def median(values):
    values = sorted(values)
    return values[len(values) // 2] if values else None


def choose_bedtime(s, downs):
    """ファイル, down past フォルダを指定, 停止 and おわるキー to おやすみタイマー, into it, and
    `downs` further down from なし. Returns the recording's offset just before the choice."""
    s.press("f", modifiers=("Alt_L",))
    time.sleep(0.3)
    for key in ["Down"] * 3 + ["Right"] + ["Down"] * downs:
        s.press(key)
        time.sleep(0.2)
    start = s.audio.mark()
    s.press("Return")
    return start


class BedtimeTest(unittest.TestCase):
    def test_fifteen_short_minutes_warn_fade_say_good_night_and_refuse(self):
        with tempfile.TemporaryDirectory(prefix="pokopon-bedtime-") as folder, \
                harness.PulseServer(folder) as pulse, \
                harness.Session(name="bedtime", tracks=TRACKS, track_seconds=60) as s:
            wid, _ = harness.start_ready(s, **pulse.client_env(), POKOPON_MINUTE_SECONDS="1")
            harness.listen_through(s, pulse)
            s.audio.wait_for_speech_to_end()
            harness.wait_until_measured(s, 2)
            s.press("KP_1")
            s.audio.wait_for_steady_tone(TONE, timeout=10)

            start = choose_bedtime(s, 1)  # 15ふん
            chosen = time.monotonic()
            time.sleep(max(0.0, chosen + 28.0 - time.monotonic()))
            self.assertTrue(s.running())
            rows = analyse(s.audio.read(start))

            def tone_between(a, b):
                return median([amp for t, amp, rest in rows if a <= t < b and rest < 300])

            def speech_from(a, b):
                """Windows of speech: a run of them, not one window where the stream
                stuttered on a busy machine."""
                loud = [t for t, _, rest in rows if a <= t < b and rest > SPEECH_RMS]
                return [t for t in loud if sum(1 for u in loud if t <= u < t + 0.3) >= 5]

            full = tone_between(10.0, 13.0)
            self.assertIsNotNone(full)
            self.assertGreater(full, 3000, "the track was not playing at its level")
            warning = speech_from(12.0, 25.0)
            self.assertTrue(warning, "no warning was heard")
            heard = "; ".join(f"{t:.2f} s: tone {amp:.0f}, rest {rest:.0f}"
                              for t, amp, rest in rows if 12.5 <= t < 16.0 and rest > 300)
            self.assertLess(warning[0], 15.0, f"the warning came {warning[0]:.2f} s in: {heard}")
            self.assertGreater(warning[0], 12.5, f"the warning came {warning[0]:.2f} s in: "
                               + heard)

            # The fade, second by second, in the seconds when the voice was not speaking over
            # it (the music is lowered under the voice, and comes back over 200 ms).
            spoken = speech_from(0.0, 40.0)
            levels = [(a, tone_between(a, a + 1.0)) for a in range(15, 27)
                      if not any(a - 0.3 <= t < a + 1.0 for t in spoken)]
            levels = [(a, level) for a, level in levels if level is not None]
            report = ", ".join(f"{a} s: {level:.0f}" for a, level in levels)
            # The warning may cover the first seconds; what is left must show a falling level,
            # not a track that stopped at once.
            self.assertGreaterEqual(len(levels), 3, report)
            for (_, louder), (_, softer) in zip(levels, levels[1:]):
                self.assertLessEqual(softer, louder * 1.02 + 2, report)
            self.assertLess(levels[0][1], full * 0.9, report)
            self.assertGreater(levels[0][1], full * 0.01, "the music stopped instead of fading: "
                               + report)
            # Silent at its end (a busy machine may make what the server heard run late).
            self.assertLess(levels[-1][1], full * 0.01, report)

            good_night = speech_from(24.5, 28.0)
            self.assertTrue(good_night, "no good night after the fade")
            self.assertGreater(good_night[0], 24.8)

            # Ten seconds after the good night, a number key gives it again, and no music.
            time.sleep(max(0.0, chosen + 36.0 - time.monotonic()))
            self.assertLess(harness.rms(s.audio.last(3.0)), 30, "sound after the good night")
            s.audio.mark()
            s.press("KP_2")
            harness.wait_until(lambda: harness.rms(s.audio.last(0.3)) > 500, 10, 0.05,
                               "the good night again")
            time.sleep(2.0)
            self.assertLess(harness.tone_strength(s.audio.read(), 660), 0.05, "track 2 played")

            choose_bedtime(s, 0)  # なし
            time.sleep(0.5)
            s.press("KP_2")
            s.audio.wait_for_steady_tone(660, timeout=10)
            self.assertEqual(harness.visible_dialogs(s), [])


if __name__ == "__main__":
    harness.main_unittest()
