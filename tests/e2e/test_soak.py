"""Soak: ten thousand random keypad strokes, as fast as a child's fists and XTest allow.

Nine good tracks, so no key should raise a box; at the end the program must be alive, still
answer the keypad, still show its yellow window, and its memory must not have crept up.
"""

import os
import random
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402
from Xlib import X  # noqa: E402
from Xlib.ext import xtest  # noqa: E402

TRACKS = {"あひる": 330, "いぬ": 392, "うし": 440, "えび": 494, "おに": 554,
          "かめ": 622, "きつね": 698, "くま": 784, "けむし": 880}
# KP_Divide says goodbye and ends the program, so it is left out.
KEYS = ["KP_0", "KP_1", "KP_2", "KP_3", "KP_4", "KP_5", "KP_6", "KP_7", "KP_8", "KP_9",
        "KP_Enter", "KP_Add", "KP_Subtract", "KP_Multiply", "Up", "Down", "Left", "Right", "Tab"]
STROKES = 10_000
SAMPLE_EVERY = 1_000
LOOK_FOR_BOXES_EVERY = 250
# Memory bound: whatever the first sample, the program may not grow by more than this over
# the run, nor ever exceed the ceiling.
GROWTH_LIMIT_KB = 40 * 1024
CEILING_KB = 200 * 1024
YELLOW = (255, 255, 0)


class SoakTest(unittest.TestCase):
    def test_ten_thousand_random_keys(self):
        rng = random.Random(12345)
        with harness.Session(window_manager=True, tracks=TRACKS, name="soak") as s:
            s.start_program()
            wid = harness.find_main_window(s, timeout=30)
            s.activate(wid)
            s.set_numlock(True)
            s.audio.wait_for_silence(timeout=15)
            pid = s.program.pid
            codes = [s.keycode(k) for k in KEYS]

            samples = [harness.process_status_kb(pid)]
            boxes = []
            started = time.monotonic()
            for n in range(1, STROKES + 1):
                code = rng.choice(codes)
                xtest.fake_input(s.dpy, X.KeyPress, code)
                s.dpy.flush()
                time.sleep(0.001)
                xtest.fake_input(s.dpy, X.KeyRelease, code)
                s.dpy.flush()
                time.sleep(rng.uniform(0.002, 0.005))
                if n % LOOK_FOR_BOXES_EVERY == 0:
                    self.assertTrue(s.running(), f"the program died after {n} keys")
                    boxes += self.close_boxes(s)
                if n % SAMPLE_EVERY == 0:
                    samples.append(harness.process_status_kb(pid))
            sending = time.monotonic() - started

            # The program may still be working through the queue: a last pair of keys shows
            # when it has caught up (2 first, so that 1 starts afresh even if it was paused).
            s.activate(wid)
            s.press("KP_2")
            s.audio.mark()
            s.press("KP_1")
            s.audio.wait_for_steady_tone(TRACKS["あひる"], timeout=60)
            boxes += self.close_boxes(s)
            samples.append(harness.process_status_kb(pid))

            print(f"\nsoak: {STROKES} keys sent in {sending:.1f} s; VmRSS samples (MB): "
                  + ", ".join(f"{kb / 1024:.1f}" for kb in samples)
                  + f"; VmHWM {harness.process_status_kb(pid, 'VmHWM') / 1024:.1f} MB",
                  file=sys.stderr)

            self.assertTrue(s.running())
            self.assertEqual(boxes, [], "boxes appeared although every track is good")
            x, y, width, height = s.window_geometry(wid)
            shot = s.grab(x, y, width, height)
            yellow = sum(1 for px in range(x, x + width, 4) for py in range(y, y + height, 4)
                         if shot.pixel(px, py) == YELLOW)
            cells = len(range(x, x + width, 4)) * len(range(y, y + height, 4))
            self.assertGreater(yellow / cells, 0.3, "the window no longer looks like the player")
            self.assertLess(samples[-1], samples[0] + GROWTH_LIMIT_KB,
                            f"memory grew from {samples[0]} kB to {samples[-1]} kB")
            self.assertLess(max(samples), CEILING_KB, f"memory reached {max(samples)} kB")

    def close_boxes(self, s):
        """Closes every box on the screen with Enter; returns their titles."""
        titles = []
        for box in harness.visible_dialogs(s):
            titles.append(s.window_title(box))
            s.activate(box)
            s.press("KP_Enter")
            harness.wait_window_gone(s, box, timeout=10)
        return titles


if __name__ == "__main__":
    harness.main_unittest()
