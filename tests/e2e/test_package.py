"""The installed program: the Debian package unpacked into a temporary root (dpkg-deb -x,
no installation), started the way its desktop entry starts it, by a user with an empty home.

It must start as a portable folder does (window, no box, the first announcement heard),
find its data beside its bin/ folder whatever the working folder, keep the user's settings in
$XDG_CONFIG_HOME/pokopon/pokopon.ini and never write under usr/.
"""

import glob
import os
import shlex
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

PACKAGE_DIR = os.environ.get("POKOPON_PACKAGE_DIR", "")
APPSTREAM_ID = "io.github.pokopon.pokopon"


def tree_state(top):
    """Every path under top with what a write would change (size, mtime, mode)."""
    state = {}
    for folder, dirs, files in os.walk(top):
        for name in dirs + files:
            path = os.path.join(folder, name)
            st = os.lstat(path)
            state[os.path.relpath(path, top)] = (st.st_size, st.st_mtime_ns, st.st_mode)
    return state


def desktop_exec(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("Exec="):
                return shlex.split(line[len("Exec="):].strip())
    raise AssertionError(f"no Exec= in {path}")


class InstalledProgramTest(unittest.TestCase):
    def test_unpacked_package_starts_from_its_entry_and_keeps_settings_in_the_home(self):
        debs = glob.glob(os.path.join(PACKAGE_DIR, "pokopon_*.deb"))
        self.assertEqual(len(debs), 1, f"one .deb expected in {PACKAGE_DIR!r}")
        with tempfile.TemporaryDirectory(prefix="pokopon-installed-") as root:
            subprocess.run(["dpkg-deb", "-x", debs[0], root], check=True, timeout=60)
            usr = os.path.join(root, "usr")
            before = tree_state(usr)

            # The entry runs "pokopon" from the PATH, in no particular folder: here the
            # user's (empty) home, with the unpacked usr/bin first on the PATH.
            command = desktop_exec(
                os.path.join(usr, "share", "applications", f"{APPSTREAM_ID}.desktop"))
            self.assertEqual(command, ["pokopon"])
            with harness.Session(name="installed", app_dir=root) as s:
                home = os.path.join(s.tmp, "home")
                os.makedirs(home)
                path = os.path.join(usr, "bin") + os.pathsep + os.environ.get("PATH", "")
                s.start_program(command=command, cwd=home, PATH=path)
                wid = harness.find_main_window(s, timeout=30)
                s.audio.wait_for_speech_to_end(timeout=20)
                self.assertEqual(harness.visible_dialogs(s), [], "a box at start-up")
                self.assertFalse(os.path.exists(os.path.join(home, ".config")),
                                 "start-up wrote settings")

                # The click and the demo tracks come from the data folder too.
                s.activate(wid)
                s.set_numlock(True)
                s.audio.mark()
                s.press("KP_0")
                time.sleep(0.8)
                self.assertEqual(harness.visible_dialogs(s), [], "a box after keypad 0")
                self.assertGreater(max(map(abs, s.audio.read()), default=0), 1000,
                                   "no click heard")
                s.audio.mark()
                s.press("KP_1")
                harness.wait_until(lambda: harness.rms(s.audio.last(0.3)) > 500, 10, 0.05,
                                   "the first demo track to be heard")
                self.assertEqual(harness.visible_dialogs(s), [], "a box after keypad 1")

                # ゆっくり from the menu: the new speed goes to the user's settings file.
                s.press("f", modifiers=("Alt_L",))
                time.sleep(0.3)
                s.press("Right")  # 読む速さ, which opens on ゆっくり
                time.sleep(0.3)
                s.press("Return")
                ini = os.path.join(home, ".config", "pokopon", "pokopon.ini")
                harness.wait_until(lambda: os.path.exists(ini), 10, 0.1, ini)
                with open(ini, "rb") as f:
                    self.assertIn(b"[User]\r\nspeed=-4\r\n", f.read())

                s.close_window(wid)
                self.assertEqual(s.wait_exit(timeout=15), 0)

            self.assertEqual(tree_state(usr), before, "something under usr/ was written")


if __name__ == "__main__":
    harness.main_unittest()
