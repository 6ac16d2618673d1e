"""The Debian packages: what Debian's own checkers say of them, what they hold, that what the
program's package declares it needs brings every library the installed program loads, and
that the package's own test (debian/tests) passes on it.

The packages are made by scripts/package (the ctest fixture packaging_deb_build) in
POKOPON_PACKAGE_DIR.
"""

import glob
import os
import re
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from test_runtime_packages import (dependency_closure, installed_packages,  # noqa: E402
                                   linked_libraries, owners, runtime_packages)

SOURCE = os.environ["POKOPON_SOURCE_DIR"]
PACKAGE_DIR = os.environ["POKOPON_PACKAGE_DIR"]
APPSTREAM_ID = "io.github.pokopon.pokopon"
# What the program needs without linking it; everything else comes from dpkg-shlibdeps.
BY_HAND = ("qt6-qpa-plugins", "open-jtalk", "open-jtalk-mecab-naist-jdic", "fonts-ipafont-gothic")


def the_one(pattern):
    found = glob.glob(os.path.join(PACKAGE_DIR, pattern))
    if len(found) != 1:
        raise AssertionError(f"expected one {pattern} in {PACKAGE_DIR}, found {found}")
    return found[0]


def build_id(elf):
    """The GNU build ID that ties a program to its debug symbols."""
    notes = run("readelf", "-n", elf).stdout
    match = re.search(r"Build ID: ([0-9a-f]+)", notes)
    if not match:
        raise AssertionError(f"no build ID in {elf}: {notes}")
    return match.group(1)


def run(*cmd, timeout=300):
    return subprocess.run(cmd, capture_output=True, text=True, timeout=timeout)


def field(deb, name):
    return run("dpkg-deb", "-f", deb, name).stdout.strip()


def depends_names(text):
    """Package names of a Depends field, every alternative included."""
    names = []
    for clause in text.split(","):
        for alternative in clause.split("|"):
            name = alternative.strip().split(" ", 1)[0].split(":", 1)[0]
            if name:
                names.append(name)
    return names


class DebPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = the_one("pokopon_*.deb")
        cls.tmp = tempfile.TemporaryDirectory(prefix="pokopon-deb-")
        cls.root = cls.tmp.name
        subprocess.run(["dpkg-deb", "-x", cls.deb, cls.root], check=True, timeout=60)

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, relative):
        return os.path.join(self.root, relative)

    def test_lintian_finds_no_error_and_no_warning_in_source_and_binaries(self):
        changes = the_one("pokopon_*.changes")
        res = run("lintian", "--fail-on", "error,warning", "--no-cfg", changes, timeout=600)
        complaints = [line for line in res.stdout.splitlines() if re.match(r"[EW]: ", line)]
        self.assertEqual((res.returncode, complaints), (0, []), res.stdout + res.stderr)

    def test_desktop_entry_and_metainfo_validate(self):
        entry = self.path(f"usr/share/applications/{APPSTREAM_ID}.desktop")
        res = run("desktop-file-validate", entry)
        self.assertEqual((res.returncode, res.stdout.strip()), (0, ""), res.stdout + res.stderr)
        metainfo = self.path(f"usr/share/metainfo/{APPSTREAM_ID}.metainfo.xml")
        res = run("appstreamcli", "validate", "--no-net", "--pedantic", metainfo)
        self.assertEqual(res.returncode, 0, res.stdout + res.stderr)
        with open(metainfo, encoding="utf-8") as f:
            text = f.read()
        self.assertIn(f"<launchable type=\"desktop-id\">{APPSTREAM_ID}.desktop</launchable>",
                      text)
        self.assertIn("<project_license>MIT AND CC-BY-4.0</project_license>", text)

    def sound_modules(self):
        return glob.glob(self.path("usr/lib/*/pokopon/pokopon-sound.so"))

    def test_sound_module_takes_sdl_in_and_ships_its_terms(self):
        # Built by scripts/package with build-sound-libs' SDL2 and SDL2_mixer: none of
        # Debian's shared SDL libraries (nor their codec and windowing libraries) is linked.
        (module,) = self.sound_modules()
        needed = run("readelf", "-d", module).stdout
        self.assertIn("[libpulse.so.0]", needed)
        self.assertNotIn("SDL2", needed)
        for name in ("SDL2.txt", "SDL2_mixer.txt"):
            with self.subTest(licence=name):
                with open(self.path(f"usr/share/doc/pokopon/licenses/{name}"), encoding="utf-8") as f:
                    self.assertIn("This software is provided 'as-is'", f.read())

    def test_files_are_where_a_debian_system_looks_for_them(self):
        for relative in (
                "usr/bin/pokopon",
                "usr/share/pokopon/key.wav",
                "usr/share/pokopon/ReadMe_pkp.txt",
                "usr/share/pokopon/voices/tohoku-f01/tohoku-f01-happy.htsvoice",
                "usr/share/pokopon/voices/tohoku-f01/COPYRIGHT.txt",
                "usr/share/icons/hicolor/32x32/apps/pokopon.png",
                "usr/share/icons/hicolor/64x64/apps/pokopon.png",
                "usr/share/icons/hicolor/128x128/apps/pokopon.png",
                "usr/share/icons/hicolor/scalable/apps/pokopon.svg",
                "usr/share/man/man1/pokopon.1.gz",
                "usr/share/doc/pokopon/copyright",
                "usr/share/doc/pokopon/changelog.gz"):
            with self.subTest(file=relative):
                self.assertTrue(os.path.isfile(self.path(relative)))
        # The sound module, in the program's own folder under the architecture's libraries.
        self.assertEqual(len(self.sound_modules()), 1, "no one sound module")
        tracks = glob.glob(self.path("usr/share/pokopon/music/*.mp3"))
        self.assertGreaterEqual(len(tracks), 1, "no demo tracks")
        # Settings are each user's own: none ships, and no build stamp either.
        for found in glob.glob(self.path("**/*"), recursive=True):
            self.assertFalse(found.endswith((".ini", ".pokopon-demo")), found)
        self.assertEqual(sorted(os.listdir(self.root)), ["usr"])

    def test_copyright_is_machine_readable_and_covers_the_voice(self):
        with open(self.path("usr/share/doc/pokopon/copyright"), encoding="utf-8") as f:
            text = f.read()
        self.assertTrue(text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(text, r"(?m)^Files: third_party/voices/tohoku-f01/\*\n"
                               r"Copyright: 2015 .*Tohoku University\nLicense: CC-BY-4.0$")
        self.assertRegex(text, r"(?m)^Files: \*\nCopyright: .*the pokopon developers\n"
                               r"License: Expat$")
        for name in ("Expat", "CC-BY-4.0"):
            self.assertRegex(text, rf"(?m)^License: {name}\n ", f"no text for {name}")
        # The same MIT text as the project's LICENSE.
        with open(os.path.join(SOURCE, "LICENSE"), encoding="utf-8") as f:
            mit = f.read().split("\n\n", 2)[2]
        body = re.search(r"(?ms)^License: Expat\n( .*?)(?:\n\n|\Z)", text).group(1)
        flat = " ".join(line.strip() for line in body.splitlines() if line.strip() != ".")
        self.assertEqual(" ".join(mit.split()), " ".join(flat.split()))

    def test_version_comes_from_the_project_and_matches_the_changelog(self):
        with open(os.path.join(SOURCE, "CMakeLists.txt"), encoding="utf-8") as f:
            version = re.search(r"project\(pokopon VERSION (\S+)", f.read()).group(1)
        self.assertEqual(field(self.deb, "Version"), version)
        self.assertTrue(os.path.basename(self.deb).startswith(f"pokopon_{version}_"))
        res = run("dpkg-parsechangelog", "-l",
                  os.path.join(SOURCE, "debian", "changelog"), "-S", "Version")
        self.assertEqual(res.stdout.strip(), version, res.stderr)

    def test_depends_brings_every_library_the_installed_program_loads(self):
        depends = field(self.deb, "Depends")
        names = depends_names(depends)
        # libpulse0 for the sound module's own links (it takes SDL2 and SDL2_mixer in).
        for package in BY_HAND + ("libc6", "libqt6widgets6", "libpulse0"):
            with self.subTest(package=package):
                self.assertIn(package, names, depends)
        # The portable archive's list names the same run-time parts.
        self.assertEqual([p for p in BY_HAND if p not in runtime_packages()], [])
        packages = installed_packages()
        closure = dependency_closure(names, packages)
        libs = linked_libraries(self.path("usr/bin/pokopon"))
        self.assertTrue(libs, "ldd reported no libraries")
        # And those of the sound module it loads as it starts.
        for module in self.sound_modules():
            libs += linked_libraries(module)
        found = owners([lib for lib in libs if lib.startswith("/")])
        stray = [f"{lib} ({found.get(lib) or 'no package'})" for lib in libs
                 if found.get(lib) not in closure]
        self.assertEqual(stray, [], f"libraries that Depends does not bring: {depends}")

    def test_program_is_stripped_and_its_debug_symbols_are_in_the_dbgsym_package(self):
        program = self.path("usr/bin/pokopon")
        sections = run("readelf", "-S", "-W", program).stdout
        self.assertNotIn(".debug_info", sections, "the installed program carries its symbols")
        dbgsym = the_one("pokopon-dbgsym_*.deb")
        self.assertEqual(field(dbgsym, "Depends"), f"pokopon (= {field(self.deb, 'Version')})")
        with tempfile.TemporaryDirectory(prefix="pokopon-dbgsym-") as root:
            subprocess.run(["dpkg-deb", "-x", dbgsym, root], check=True, timeout=60)
            ident = build_id(program)
            debug = os.path.join(root, "usr/lib/debug/.build-id", ident[:2], ident[2:] + ".debug")
            self.assertTrue(os.path.isfile(debug), f"no symbols for build ID {ident}")
            self.assertEqual(build_id(debug), ident)
            self.assertIn(".debug_info", run("readelf", "-S", "-W", debug).stdout)

    def test_the_packages_own_test_passes_on_the_installed_program(self):
        # debian/tests/control runs this against the installed package; here the unpacked one
        # stands in, first on the PATH, as the desktop entry would find it.
        env = dict(os.environ, PATH=self.path("usr/bin") + os.pathsep + os.environ["PATH"])
        res = subprocess.run([os.path.join(SOURCE, "debian", "tests", "starts-and-speaks")],
                             env=env, capture_output=True, text=True, timeout=120)
        self.assertEqual(res.returncode, 0, res.stdout + res.stderr)
        self.assertEqual(res.stdout.splitlines(), ["window shown", "speech heard", "ok"])


if __name__ == "__main__":
    unittest.main(verbosity=2)
