"""What the program played: pure-tone test tracks, and the analysis of SDL's disk-driver output
that tells them, the click, the beeps and the voice apart."""

import array
import math
import os
import subprocess
import sys

from harness_process import HarnessError, wait_until

# What SdlAudio asks for (src/playback/SdlAudio.cpp); the disk driver takes the request as it
# is and writes raw signed 16-bit stereo. Keep in step with the program, or measured pitches
# come out scaled (a 660 Hz tone read at the wrong rate shows as 606 Hz).
AUDIO_RATE = int(os.environ.get("POKOPON_E2E_AUDIO_RATE", "48000"))
AUDIO_CHANNELS = 2
AUDIO_BYTES_PER_FRAME = 2 * AUDIO_CHANNELS
# The program plays every track at -18 LUFS: a test tone comes out at an rms of about 2900
# (a peak about 18 dB below full scale), whatever level it was made at. Above this a window
# holds a playing track.
TRACK_RMS = 2000


def make_tone_mp3(path, frequency, seconds=4.0):
    """A pure sine tone as mp3, so a test can tell tracks apart by pitch."""
    wav = path + ".wav"
    subprocess.run(
        ["sox", "-q", "-n", "-r", "44100", "-c", "1", "-b", "16", wav,
         "synth", f"{seconds}", "sine", f"{frequency}", "vol", "0.5",
         "fade", "q", "0.01", f"{seconds}", "0.01"],
        check=True, timeout=30)
    subprocess.run(["lame", "--quiet", "-b", "96", wav, path], check=True, timeout=30)
    os.remove(wav)


def mono_samples(raw, channels=AUDIO_CHANNELS):
    """Signed 16-bit interleaved stereo (or mono) bytes -> one list of mono samples."""
    usable = len(raw) - len(raw) % (2 * channels)
    pcm = array.array("h")
    pcm.frombytes(raw[:usable])
    if sys.byteorder != "little":
        pcm.byteswap()
    if channels == 1:
        return list(pcm)
    return [(pcm[i] + pcm[i + 1]) / 2 for i in range(0, len(pcm), 2)]


def rms(samples):
    if not samples:
        return 0.0
    return math.sqrt(sum(s * s for s in samples) / len(samples))


def dominant_frequency(samples, rate=AUDIO_RATE):
    """Estimates the pitch of a near-pure tone from its zero crossings; None for silence."""
    level = rms(samples)
    if level < 200:
        return None
    # Hysteresis keeps low-level noise from counting as crossings.
    band = level * 0.3
    crossings = []
    state = 0
    for i, s in enumerate(samples):
        if s > band and state <= 0:
            if state < 0:
                crossings.append(i)
            state = 1
        elif s < -band and state >= 0:
            state = -1
    if len(crossings) < 3:
        return None
    periods = (crossings[-1] - crossings[0]) / (len(crossings) - 1)
    return rate / periods


def tone_strength(samples, frequency, rate=AUDIO_RATE):
    """Share (0..1) of the signal's power at one frequency (Goertzel)."""
    n = len(samples)
    if n == 0:
        return 0.0
    w = 2 * math.pi * frequency / rate
    coeff = 2 * math.cos(w)
    s1 = s2 = 0.0
    for x in samples:
        s0 = x + coeff * s1 - s2
        s2, s1 = s1, s0
    power = s1 * s1 + s2 * s2 - coeff * s1 * s2
    total = sum(x * x for x in samples) * n / 2
    return power / total if total > 0 else 0.0


def tone_amplitude(samples, frequency, rate=AUDIO_RATE):
    """Amplitude of one frequency component (Goertzel over a Hann window), which a voice
    speaking over a tone hardly changes."""
    n = len(samples)
    if n == 0:
        return 0.0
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


class AudioCapture:
    """Reads what the program has played so far from SDL's disk-driver output file, or from
    a recording of a sound server's sink (channels=1 for parec's mono)."""

    def __init__(self, path, channels=AUDIO_CHANNELS):
        self.path = path
        self.channels = channels
        self.frame_bytes = 2 * channels
        self.mark_offset = 0

    def size(self):
        try:
            return os.path.getsize(self.path)
        except FileNotFoundError:
            return 0

    def seconds(self):
        return self.size() / (AUDIO_RATE * self.frame_bytes)

    def mark(self):
        """Later reads start from here, so a test sees only what came after its action."""
        self.mark_offset = self.size()
        self.mark_offset -= self.mark_offset % self.frame_bytes
        return self.mark_offset

    def read(self, start=None, end=None):
        start = self.mark_offset if start is None else start
        with open(self.path, "rb") as f:
            f.seek(start)
            data = f.read(-1 if end is None else end - start)
        return mono_samples(data, self.channels)

    def last(self, seconds):
        """The most recent `seconds` of sound."""
        end = self.size()
        end -= end % self.frame_bytes
        start = max(self.mark_offset, end - int(seconds * AUDIO_RATE) * self.frame_bytes)
        return self.read(start, end)

    def wait_for_tone(self, frequency, timeout=10.0, tolerance=0.03, window=0.2):
        """Waits until the newest `window` seconds hold a tone within tolerance of frequency."""
        last = []

        def heard():
            f = dominant_frequency(self.last(window))
            if f is not None:
                last[:] = [f]
            return f is not None and abs(f - frequency) <= frequency * tolerance
        try:
            return wait_until(heard, timeout, 0.1, f"a {frequency} Hz tone")
        except HarnessError as e:
            note = f" (last tone heard: {last[0]:.0f} Hz)" if last else " (no tone heard)"
            raise HarnessError(str(e) + note) from None

    def wait_for_silence(self, timeout=10.0, window=0.3, level=100):
        def quiet():
            return self.seconds() > window and rms(self.last(window)) < level
        return wait_until(quiet, timeout, 0.1, "silence")

    def tone_share(self, frequency, seconds):
        """(share of the power at frequency, rms) over the newest `seconds` of sound."""
        samples = self.last(seconds)
        return tone_strength(samples, frequency), rms(samples)

    def wait_for_steady_tone(self, frequency, timeout=10.0, window=0.5, share=0.8,
                             level=TRACK_RMS):
        """Waits until the newest `window` seconds are one loud pure tone at frequency.

        A track is a sine held for seconds; the click, the 120 ms beeps and the
        voice are short or broadband, so over half a second they fail the share or the level.
        """
        last = []

        def steady():
            if self.seconds() < window:
                return False
            last[:] = [self.tone_share(frequency, window)]
            return last[0][0] >= share and last[0][1] >= level
        try:
            return wait_until(steady, timeout, 0.1, f"a steady {frequency} Hz tone")
        except HarnessError as e:
            note = (f" (last {window} s: {last[0][0]:.2f} of the power at {frequency} Hz, "
                    f"rms {last[0][1]:.0f})") if last else ""
            raise HarnessError(str(e) + note) from None

    def wait_for_speech_to_end(self, timeout=15.0, pause=1.0, level=500):
        """Waits for something to be said (after the mark) and then for a pause of `pause`
        seconds. The voice starts a moment after its cause, so silence alone proves nothing."""
        wait_until(lambda: self.seconds() > 0.3 and rms(self.last(0.3)) > level, timeout, 0.05,
                   "the voice to start")
        return self.wait_for_silence(timeout=timeout, window=pause)
