"""The two downloads of the Windows program, made by packaging/windows/make-packages from the
build's portable folder, as a family would meet them: the zip unpacked into a fresh folder,
and the installer run silently in a fresh Wine folder over an earlier version, its Start-menu
entry read back and its uninstaller run after the family wrote settings and added music.

Until the build has its own pokopon.exe, a small stand-in linked to the same libraries takes
its place here (and only here: scripts/package-windows refuses to package without the real
one). Wine runs without a display: a silent installer shows no window.
"""

import hashlib
import os
import shutil
import struct
import subprocess
import tempfile
import time
import unittest
import zipfile

SOURCE = os.environ["POKOPON_SOURCE_DIR"]
APP_DIR = os.environ["POKOPON_APP_DIR"]
PREFIX = os.environ["POKOPON_MINGW_PREFIX"]
VERSION = os.environ["POKOPON_VERSION"]
WINE = os.environ["POKOPON_WINE64"]
WINESERVER = os.environ["POKOPON_WINESERVER"]
WORK = os.environ["POKOPON_WORK_DIR"]
MAKE_PACKAGES = os.path.join(SOURCE, "packaging", "windows", "make-packages")
RUNTIME_DLLS = os.path.join(SOURCE, "packaging", "windows", "runtime-dlls")
EPOCH = 1700000000
UNINSTALL_KEY = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\pokopon"
# Settings the family made, with a Japanese name: they must survive an uninstall byte for byte.
SETTINGS = "[pokopon]\r\nName=たろう\r\nspeed=2\r\n".encode("cp932")
ADDED_TRACK = "おかあさんのうた.mp3"

STAND_IN = r"""
#define SDL_MAIN_HANDLED
#include <SDL.h>
#include <SDL_mixer.h>
#include <ebur128.h>
#include <mpg123.h>
int main(void) {
    SDL_version v;
    int a, b, c;
    SDL_GetVersion(&v);
    ebur128_get_version(&a, &b, &c);
    return v.major + Mix_Linked_Version()->minor + (mpg123_plain_strerror(0) != 0) + a;
}
"""


def run(*command, env=None, timeout=600, cwd=None):
    result = subprocess.run(command, capture_output=True, text=True, errors="replace", env=env,
                            timeout=timeout, cwd=cwd)
    if result.returncode != 0:
        raise AssertionError(f"{command} failed ({result.returncode}):\n{result.stdout}\n{result.stderr}")
    return result.stdout


def digest(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


def files_under(top):
    found = set()
    for folder, _, names in os.walk(top):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), top).replace(os.sep, "/"))
    return found


def imported_dlls(path):
    out = run("x86_64-w64-mingw32-objdump", "-p", path)
    return {line.split(":", 1)[1].strip() for line in out.splitlines() if "DLL Name:" in line}


def windows_system_dlls():
    for folder in ("/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/wine/x86_64-windows"):
        if os.path.isdir(folder):
            return {name.lower() for name in os.listdir(folder)}
    raise AssertionError("no Wine DLL folder")


def read_lnk(data):
    """The target and working folder of a Windows shortcut (the Shell Link binary format)."""
    if struct.unpack_from("<I", data, 0)[0] != 0x4C:
        raise AssertionError("not a shell link")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    has_id_list, has_link_info, unicode = flags & 0x1, flags & 0x2, flags & 0x80
    offset = 0x4C
    if has_id_list:
        offset += 2 + struct.unpack_from("<H", data, offset)[0]
    target = None
    if has_link_info:
        size, header_size, info_flags = struct.unpack_from("<III", data, offset)
        base_offset, _, suffix_offset = struct.unpack_from("<III", data, offset + 16)
        if info_flags & 0x1:
            if header_size >= 0x24:
                wide_offset = struct.unpack_from("<I", data, offset + 28)[0]
                start = offset + wide_offset
                end = start
                while data[end:end + 2] != b"\0\0":
                    end += 2
                target = data[start:end].decode("utf-16-le")
            else:
                start = offset + base_offset
                target = data[start:data.index(b"\0", start)].decode("cp1252")
                suffix_start = offset + suffix_offset
                target += data[suffix_start:data.index(b"\0", suffix_start)].decode("cp1252")
        offset += size
    strings = {}
    for bit, name in ((0x4, "name"), (0x8, "relative_path"), (0x10, "working_dir"),
                      (0x20, "arguments"), (0x40, "icon")):
        if flags & bit:
            count = struct.unpack_from("<H", data, offset)[0]
            offset += 2
            width = 2 if unicode else 1
            raw = data[offset:offset + count * width]
            # Wine counts the terminating NUL in, Windows does not.
            strings[name] = raw.decode("utf-16-le" if unicode else "cp1252").rstrip("\0")
            offset += count * width
    return target, strings.get("working_dir"), strings


class WindowsPackagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(WORK, ignore_errors=True)
        os.makedirs(WORK)
        # A copy of the build's folder (linked, not copied, where it can be), with what a trial
        # run leaves behind: the packages must not carry it.
        cls.app = os.path.join(WORK, "app")
        shutil.copytree(APP_DIR, cls.app, copy_function=os.link)
        with open(os.path.join(cls.app, "pokopon.ini"), "wb") as f:
            f.write(SETTINGS)
        os.makedirs(os.path.join(cls.app, "speech-cache"))
        with open(os.path.join(cls.app, "speech-cache", "0001.wav"), "wb") as f:
            f.write(b"RIFF")
        cls.stand_in = not os.path.exists(os.path.join(cls.app, "pokopon.exe"))
        if cls.stand_in:
            source = os.path.join(WORK, "stand_in.c")
            with open(source, "w") as f:
                f.write(STAND_IN)
            lib = os.path.join(PREFIX, "lib")
            run("x86_64-w64-mingw32-gcc-posix", "-static", source, "-o",
                os.path.join(cls.app, "pokopon.exe"), f"-I{PREFIX}/include/SDL2", f"-I{PREFIX}/include",
                *(os.path.join(lib, f"lib{name}.dll.a") for name in ("SDL2_mixer", "SDL2", "mpg123", "ebur128")))
            run("bash", RUNTIME_DLLS, os.path.join(cls.app, "pokopon.exe"), cls.app, os.path.join(PREFIX, "bin"))

        # zlib: a minute quicker than the lzma of the downloads, and the same installer otherwise.
        env = dict(os.environ, SOURCE_DATE_EPOCH=str(EPOCH), POKOPON_NSIS_COMPRESSOR="zlib")
        cls.outputs = []
        for attempt in ("first", "second"):
            started = time.monotonic()
            out = run(MAKE_PACKAGES, cls.app, os.path.join(WORK, attempt), VERSION, env=env)
            print(f"make-packages ({attempt}): {time.monotonic() - started:.1f} s", flush=True)
            cls.outputs.append(out.splitlines())
        cls.zip_path, cls.setup_path = cls.outputs[0]

        # An earlier version, which shipped a file this one does not.
        earlier = os.path.join(WORK, "earlier-app")
        shutil.copytree(cls.app, earlier, copy_function=os.link)
        with open(os.path.join(earlier, "licenses", "retired.txt"), "w") as f:
            f.write("shipped by an earlier version only\n")
        out = run(MAKE_PACKAGES, earlier, os.path.join(WORK, "earlier"), "0.90", env=env)
        cls.earlier_setup_path = out.splitlines()[1]

        cls.wine_env = dict(os.environ, WINEPREFIX=os.path.join(WORK, "wine"), WINEDEBUG="-all",
                            WINEDLLOVERRIDES="winemenubuilder.exe=d;mscoree,mshtml=")
        cls.wine_env.pop("DISPLAY", None)
        started = time.monotonic()
        run(WINE, "wineboot", "-i", env=cls.wine_env)
        cls.wait_for_wine()
        print(f"fresh Wine folder: {time.monotonic() - started:.1f} s", flush=True)

    @classmethod
    def tearDownClass(cls):
        if hasattr(cls, "wine_env"):
            subprocess.run([WINESERVER, "-k"], env=cls.wine_env, capture_output=True)
        # The Wine folder alone takes 700 MB; the packages stay for a look after a failure.
        shutil.rmtree(os.path.join(WORK, "wine"), ignore_errors=True)
        for name in os.listdir(WORK):
            if name.startswith("unpacked-"):
                shutil.rmtree(os.path.join(WORK, name), ignore_errors=True)

    @classmethod
    def wait_for_wine(cls):
        """Until every process of the Wine folder has ended and the registry is on disk."""
        run(WINESERVER, "-w", env=cls.wine_env)

    def wine(self, *command, cwd=None):
        return run(WINE, *command, env=self.wine_env, cwd=cwd)

    def wine_variable(self, name):
        return self.wine("cmd", "/c", f"echo %{name}%").strip()

    def unix_path(self, windows_path):
        self.assertRegex(windows_path, r"^[Cc]:\\")
        return os.path.join(self.wine_env["WINEPREFIX"], "drive_c", *windows_path[3:].split("\\"))

    def zip_contents(self):
        with zipfile.ZipFile(self.zip_path) as archive:
            return {info.filename: info for info in archive.infolist()}

    def test_names_carry_the_version(self):
        self.assertEqual(os.path.basename(self.zip_path), f"pokopon-{VERSION}-windows-x64.zip")
        self.assertEqual(os.path.basename(self.setup_path), f"pokopon-{VERSION}-windows-x64-setup.exe")

    def test_the_same_folder_gives_the_same_files(self):
        first, second = self.outputs
        for a, b in zip(first, second):
            self.assertEqual(digest(a), digest(b), f"{os.path.basename(a)} differs between two runs")

    def test_zip_unpacks_to_the_portable_folder(self):
        entries = self.zip_contents()
        names = list(entries)
        self.assertEqual(names, sorted(names, key=lambda n: n.split("/")), "entries in a fixed order")
        self.assertTrue(all(name.startswith("pokopon/") for name in names), names)

        unpacked = tempfile.mkdtemp(dir=WORK, prefix="unpacked-")
        with zipfile.ZipFile(self.zip_path) as archive:
            archive.extractall(unpacked)
        files = files_under(os.path.join(unpacked, "pokopon"))

        demo_tracks = {"music/" + name for name in os.listdir(os.path.join(APP_DIR, "music"))
                       if name.endswith(".mp3")}
        self.assertGreaterEqual(len(demo_tracks), 4)
        dictionary = {"dic/" + name for name in os.listdir("/var/lib/mecab/dic/open-jtalk/naist-jdic")}
        licences = {"licenses/" + name for name in (
            "SDL2.txt", "SDL2_mixer.txt", "mpg123.txt", "libebur128.txt", "hts_engine.txt",
            "OpenJTalk.txt", "MeCab.txt", "naist-jdic.txt", "mingw-w64.txt", "gcc-runtime.txt",
            "pokopon.txt")}
        voice = {"voices/tohoku-f01/COPYRIGHT.txt", "voices/tohoku-f01/tohoku-f01-happy.htsvoice"}
        required = ({"pokopon.exe", "open_jtalk.exe", "key.wav", "ReadMe_pkp.txt"} | demo_tracks
                    | dictionary | licences | voice)
        self.assertEqual(required - files, set(), "missing from the zip")
        for left_out in ("pokopon.ini", "speech-cache/0001.wav"):
            self.assertNotIn(left_out, files)
        dlls = {name for name in files if "/" not in name and name.lower().endswith(".dll")}
        self.assertEqual(files - required - dlls - {"voices/tohoku-f01/README.upstream.md"}, set(),
                         "unexpected in the zip")

        # Every DLL the programs load, and those load in turn, is either beside them or one of
        # Windows' own; and none is there for nothing.
        system = windows_system_dlls()
        shipped = {name.lower() for name in dlls}
        needed = set()
        for binary in ["pokopon.exe", "open_jtalk.exe", *dlls]:
            for dll in imported_dlls(os.path.join(unpacked, "pokopon", binary)):
                self.assertTrue(dll.lower() in shipped or dll.lower() in system,
                                f"{binary} needs {dll}, which is neither shipped nor Windows' own")
                needed.add(dll.lower())
        self.assertEqual(shipped - needed, set(), "DLLs nothing loads")
        self.assertTrue({"sdl2.dll", "sdl2_mixer.dll", "libebur128.dll"} <= shipped, shipped)

        # Unchanged on the way: the help text stays Shift-JIS, the dictionary and the tracks
        # byte for byte.
        for name in ["ReadMe_pkp.txt", "key.wav", "dic/sys.dic", *sorted(demo_tracks)]:
            self.assertEqual(digest(os.path.join(unpacked, "pokopon", name)),
                             digest(os.path.join(APP_DIR, name)), name)
        with open(os.path.join(unpacked, "pokopon", "ReadMe_pkp.txt"), "rb") as f:
            f.read().decode("cp932")

        # Japanese file names are marked as UTF-8, or Windows' unpacker reads them in the
        # ANSI code page; dates are the fixed one.
        for info in entries.values():
            if not info.filename.isascii():
                self.assertTrue(info.flag_bits & 0x800, info.filename)
            self.assertEqual(info.date_time, time.gmtime(EPOCH)[:6], info.filename)

    def test_installer_installs_for_the_user_and_uninstalls_only_what_it_installed(self):
        with zipfile.ZipFile(self.zip_path) as archive:
            shipped = {name[len("pokopon/"):] for name in archive.namelist()}

        folder_windows = self.wine_variable("LOCALAPPDATA") + r"\Programs\pokopon"
        folder = self.unix_path(folder_windows)
        self.wine(self.earlier_setup_path, "/S")
        self.wait_for_wine()
        self.assertIn("licenses/retired.txt", files_under(folder))

        # Installed over the earlier version: what only that one shipped is gone.
        self.wine(self.setup_path, "/S")
        self.wait_for_wine()
        self.assertEqual(files_under(folder), shipped | {"Uninstall.exe"})
        self.assertEqual(digest(os.path.join(folder, "dic", "sys.dic")),
                         digest(os.path.join(APP_DIR, "dic", "sys.dic")))

        # The Start-menu entry starts the program in its own folder, where it finds music,
        # key.wav and its help text.
        shortcut = self.unix_path(self.wine_variable("APPDATA")
                                  + r"\Microsoft\Windows\Start Menu\Programs\ポコポン かぞえっこ.lnk")
        with open(shortcut, "rb") as f:
            target, working_dir, strings = read_lnk(f.read())
        self.assertEqual(target.lower(), (folder_windows + r"\pokopon.exe").lower(), strings)
        self.assertEqual(working_dir.rstrip("\\").lower(), folder_windows.lower(), strings)

        # Windows' list of apps shows it, with its uninstaller.
        entry = self.wine("reg", "query", UNINSTALL_KEY)
        self.assertIn("pokopon", entry)
        self.assertIn(VERSION, entry)
        self.assertIn(folder_windows + r'\Uninstall.exe"', entry)

        # The family's settings and music, beside what was installed.
        with open(os.path.join(folder, "pokopon.ini"), "wb") as f:
            f.write(SETTINGS)
        shutil.copyfile(os.path.join(folder, "key.wav"), os.path.join(folder, "music", ADDED_TRACK))

        # _?= runs the uninstaller in place and waits for it; in place it cannot remove itself.
        self.wine(os.path.join(folder, "Uninstall.exe"), "/S", f"_?={folder_windows}")
        self.wait_for_wine()
        self.assertEqual(files_under(folder), {"pokopon.ini", "music/" + ADDED_TRACK, "Uninstall.exe"})
        with open(os.path.join(folder, "pokopon.ini"), "rb") as f:
            self.assertEqual(f.read(), SETTINGS)
        self.assertFalse(os.path.exists(shortcut))
        result = subprocess.run([WINE, "reg", "query", UNINSTALL_KEY], env=self.wine_env,
                                capture_output=True, text=True)
        self.assertNotEqual(result.returncode, 0, "the uninstall entry is still there")

        # Installed again over the kept files, and removed as Windows' list of apps does it
        # (the uninstaller copies itself away first): now it goes too.
        self.wine(self.setup_path, "/S")
        self.wait_for_wine()
        with open(os.path.join(folder, "pokopon.ini"), "rb") as f:
            self.assertEqual(f.read(), SETTINGS, "a new install keeps the settings")
        self.wine(os.path.join(folder, "Uninstall.exe"), "/S")
        self.wait_for_wine()
        self.assertEqual(files_under(folder), {"pokopon.ini", "music/" + ADDED_TRACK})


if __name__ == "__main__":
    unittest.main(verbosity=2)
