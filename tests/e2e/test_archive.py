"""The release archive, unpacked on its own, starts the way its launcher starts it, and talks.

The archive is made afresh from the build with cpack, unpacked into a temporary folder away
from the source and build trees, and its own install-launcher writes the menu entry into a
home of the test's own. The program is then started with the entry's command in the entry's
working folder.
"""

import os
import shlex
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

BUILD = os.environ.get("POKOPON_BUILD_DIR", "")


def desktop_entry(path):
    """The key=value lines of a .desktop file's main group."""
    entry = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            key, sep, value = line.rstrip("\n").partition("=")
            if sep and not key.startswith("#"):
                entry.setdefault(key, value)
    return entry


class ArchiveTest(unittest.TestCase):
    def test_unpacked_archive_starts_from_its_launcher_and_speaks(self):
        with tempfile.TemporaryDirectory(prefix="pokopon-archive-") as tmp:
            subprocess.run(["cpack", "--config", os.path.join(BUILD, "CPackConfig.cmake"),
                            "-B", os.path.join(tmp, "pack")],
                           check=True, capture_output=True, timeout=120)
            archives = [f for f in os.listdir(os.path.join(tmp, "pack")) if f.endswith(".tar.gz")]
            self.assertEqual(len(archives), 1, archives)
            unpacked = os.path.join(tmp, "unpacked")
            os.makedirs(unpacked)
            subprocess.run(["tar", "-xzf", os.path.join(tmp, "pack", archives[0]), "-C", unpacked],
                           check=True, timeout=60)
            (top,) = os.listdir(unpacked)
            app = os.path.join(unpacked, top)
            for name in ("pokopon", "install-launcher", "install-runtime", "runtime-packages.txt",
                         "key.wav", "ReadMe_pkp.txt", "voices/tohoku-f01/COPYRIGHT.txt"):
                self.assertTrue(os.path.exists(os.path.join(app, name)), f"{name} is missing")
            self.assertFalse(os.path.exists(os.path.join(app, "pokopon.ini")))
            # A sound module that takes SDL2 and SDL2_mixer in (POKOPON_SOUND_LIBS) brings
            # their terms.
            needed = subprocess.run(["readelf", "-d", os.path.join(app, "pokopon-sound.so")],
                                    capture_output=True, text=True, check=True).stdout
            if "libSDL2" not in needed:
                for name in ("licenses/SDL2.txt", "licenses/SDL2_mixer.txt"):
                    self.assertTrue(os.path.isfile(os.path.join(app, name)), f"{name} is missing")

            # The archive's own installers, with a home of the test's own. Everything the
            # run-time list names is installed here, so install-runtime must do nothing.
            home = os.path.join(tmp, "home")
            os.makedirs(home)
            env = dict(os.environ, HOME=home)
            for key in ("XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"):
                env.pop(key, None)
            res = subprocess.run([os.path.join(app, "install-runtime")], env=env,
                                 capture_output=True, text=True, timeout=60)
            self.assertEqual((res.returncode, res.stdout), (0, ""), res.stderr)
            subprocess.run([os.path.join(app, "install-launcher")], env=env, check=True,
                           capture_output=True, timeout=60)
            entry = desktop_entry(os.path.join(home, ".local/share/applications/pokopon.desktop"))
            command = shlex.split(entry["Exec"])
            self.assertEqual(command, [os.path.join(app, "pokopon")])
            self.assertEqual(entry["Path"], app)

            with harness.Session(name="archive", app_dir=app) as s:
                s.start_program(command=command, cwd=entry["Path"])
                wid = harness.find_main_window(s, timeout=30)
                # It talks: the first button is announced, and no box says the voice is missing.
                s.audio.wait_for_speech_to_end(timeout=20)
                self.assertEqual(harness.visible_dialogs(s), [])
                self.assertTrue(s.running())
                s.close_window(wid)
                self.assertEqual(s.wait_exit(timeout=15), 0)


if __name__ == "__main__":
    harness.main_unittest()
