"""Tracks made at very different loudness play at one level in the real program.

Three pure tones made at -32, -20 and -8 LUFS (stereo tones near 1 kHz, whose loudness is
their peak in dBFS) become the folder's tracks. Once the program has measured them in the background, each
plays at -18 LUFS: a peak 18 dB below full scale, an rms of about 2900 in the recording.
"""

import math
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# Close to 1 kHz, where the loudness meter's weighting is flat, so the level in the recording
# says how loud each track sounds; far enough apart to tell which one plays.
TRACKS = [("あひる", 900, -32.0), ("いぬ", 1000, -20.0), ("うし", 1100, -8.0)]
TARGET_RMS = 32768 * 10 ** (-18 / 20) / math.sqrt(2)


def make_tone(path, frequency, lufs, seconds=6):
    wav = path + ".wav"
    subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                    str(seconds), "sine", str(frequency), "gain", "-n", str(lufs)],
                   check=True, timeout=30)
    subprocess.run(["lame", "--quiet", "-b", "192", wav, path], check=True, timeout=30)
    os.remove(wav)


def db(ratio):
    return 20 * math.log10(ratio)


class LoudnessTest(unittest.TestCase):
    def test_quiet_middle_and_loud_tracks_play_at_one_level(self):
        levels = []
        with harness.Session(name="loudness", tracks={}) as s:
            for name, frequency, lufs in TRACKS:
                make_tone(os.path.join(s.app_dir, "music", name + ".mp3"), frequency, lufs)
            s.start_program()
            wid = harness.find_main_window(s, timeout=30)
            s.activate(wid)
            s.set_numlock(True)
            # The first announcement comes with the window; measuring may take longer on a
            # busy machine, and the voice is then long over.
            s.audio.wait_for_speech_to_end(timeout=20)
            harness.wait_until_measured(s, 3)
            for key, (name, frequency, lufs) in zip(("KP_1", "KP_2", "KP_3"), TRACKS):
                s.press(key)
                s.audio.wait_for_steady_tone(frequency, timeout=10)
                # Past the announcement of the pressed number, which speaks over its start.
                time.sleep(2.0)
                share, level = s.audio.tone_share(frequency, 1.0)
                self.assertGreater(share, 0.9, f"{name}: not the one tone playing")
                levels.append(level)
        report = ", ".join(f"{lufs:.0f} LUFS made → {db(level / TARGET_RMS):+.1f} dB"
                           for (_, _, lufs), level in zip(TRACKS, levels))
        print(report, file=sys.stderr)
        for level in levels:
            self.assertLess(abs(db(level / TARGET_RMS)), 1.0, report)
        self.assertLess(db(max(levels) / min(levels)), 1.0, report)


if __name__ == "__main__":
    harness.main_unittest()
