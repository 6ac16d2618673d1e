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
            # The first announcement is over before a slow machine has measured the tracks:
            # waited for first, so that it is not missed.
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


def store_entries(s):
    store = os.path.join(s.tmp, "home", ".cache", "pokopon", "loudness")
    return [os.path.join(store, n) for n in sorted(os.listdir(store)) if n.endswith(".txt")]


def fnv1a(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


def falsify_entry(path, by_db):
    """Rewrites a loudness store entry to say the track is by_db quieter than measured."""
    with open(path, "rb") as f:
        magic, key, values, _ = f.read().split(b"\n")[:4]
    lufs, peak = (float(v) for v in values.split())
    body = b"\n".join([magic, key, f"{lufs - by_db:.4f} {peak - by_db:.4f}".encode()]) + b"\n"
    with open(path, "wb") as f:
        f.write(body + f"{fnv1a(body):016x}\n".encode())


def quit_program(s, wid):
    s.close_window(wid)
    assert s.wait_exit(timeout=15) == 0


class WrongMeasureTest(unittest.TestCase):
    def test_a_track_louder_than_its_measure_is_never_heard_as_a_blast(self):
        frequency = 1000
        with harness.Session(name="loudness-wrong", tracks={}) as s:
            track = os.path.join(s.app_dir, "music", "いぬ.mp3")
            make_tone(track, frequency, -20.0)
            make_tone(os.path.join(s.app_dir, "music", "あひる.mp3"), 900, -20.0)
            s.start_program()
            wid = harness.find_main_window(s, timeout=30)
            harness.wait_until_measured(s, 2)
            quit_program(s, wid)

            # Rewritten 20 dB louder, as a gain tool does: same size, date set back.
            before = os.stat(track)
            time.sleep(0.05)
            make_tone(track + ".new", frequency, 0.0)
            os.replace(track + ".new", track)
            self.assertEqual(os.stat(track).st_size, before.st_size)
            os.utime(track, ns=(before.st_atime_ns, before.st_mtime_ns))

            def heard_level(seconds_after_start):
                """The tone's level in dB against the target, 0.4 s from the given moment."""
                start = int(seconds_after_start * harness.AUDIO_RATE)
                samples = tone[start:start + int(0.4 * harness.AUDIO_RATE)]
                share = harness.tone_strength(samples, frequency)
                return db(math.sqrt(share) * harness.rms(samples) / TARGET_RMS)

            for run in ("rewritten", "measure forced 20 dB wrong"):
                if run == "measure forced 20 dB wrong":
                    for entry in store_entries(s):
                        with open(entry, "rb") as f:
                            if track.encode() in f.read():
                                falsify_entry(entry, 20.0)
                s.start_program()
                wid = harness.find_main_window(s, timeout=30)
                s.activate(wid)
                s.set_numlock(True)
                s.audio.wait_for_speech_to_end(timeout=20)
                if run == "rewritten":
                    # The change time tells the store it is another file: measured again.
                    harness.wait_until_measured(s, 3)
                s.audio.mark()
                s.press("KP_2")
                s.audio.wait_for_steady_tone(frequency, timeout=10, level=0)
                time.sleep(6.0)
                samples = s.audio.read()
                # From the first sample of the track on.
                first = next(i for i, v in enumerate(samples) if abs(v) > 300)
                tone = samples[first:]
                # Within 3 LU of the target from 3 s on; never 6 LU above it in any 3 s.
                for at in (3.0, 4.0, 5.0):
                    self.assertLess(abs(heard_level(at)), 3.0, f"{run}: at {at} s")
                window = 3 * harness.AUDIO_RATE
                for start in range(0, len(tone) - window, harness.AUDIO_RATE // 4):
                    part = tone[start:start + window]
                    level = db(math.sqrt(harness.tone_strength(part, frequency)) *
                               harness.rms(part) / TARGET_RMS)
                    self.assertLess(level, 6.0, f"{run}: 3 s from {start / harness.AUDIO_RATE} s")
                if run == "measure forced 20 dB wrong":
                    # Brought down as it played, the track is then measured again from the file.
                    self.assertIn("so lowered and measured again: ", s.program_output())
                quit_program(s, wid)


if __name__ == "__main__":
    harness.main_unittest()
