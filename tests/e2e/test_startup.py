"""The real program starts in a fresh app folder, shows its window, and closes cleanly."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402


class StartupTest(unittest.TestCase):
    def test_window_appears_and_closes(self):
        with harness.Session(name="startup") as s:
            s.start_program()
            wid = s.find_window(harness.TITLE, timeout=30)
            self.assertEqual(s.window_title(wid), harness.TITLE)
            _, _, width, height = s.window_geometry(wid)
            self.assertGreater(width, 100)
            self.assertGreater(height, 100)

            # Still alive a moment later: a crash right after the first paint fails here.
            time.sleep(1.0)
            self.assertTrue(s.running(), "the program died right after showing its window")
            shots = os.environ.get("POKOPON_E2E_ARTIFACTS")
            if shots:
                os.makedirs(shots, exist_ok=True)
                s.screenshot(os.path.join(shots, "startup.png"))

            s.close_window(wid)
            self.assertEqual(s.wait_exit(timeout=15), 0)

    def test_without_its_sound_module_one_box_says_so_and_the_program_ends(self):
        # A broken installation: the box and the log line name what is missing, and no player
        # without beeps or a voice runs in its place.
        with harness.Session(name="startup-no-module", sound_module=False) as s:
            s.start_program()
            box = harness.wait_for_dialog(s, harness.TITLE, timeout=30)
            self.assertEqual(s.find_windows(harness.TITLE), [box], "a main window came up")
            s.activate(box)
            s.press("Return")
            self.assertEqual(s.wait_exit(timeout=15), 1)
            output = s.program_output()
            self.assertIn("cannot load the sound module: ", output)
            self.assertIn("pokopon-sound.so", output)


if __name__ == "__main__":
    harness.main_unittest()
