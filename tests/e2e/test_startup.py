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


if __name__ == "__main__":
    harness.main_unittest()
