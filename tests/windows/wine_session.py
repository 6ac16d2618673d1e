"""The Windows program under Wine, on a private X display with openbox, heard through a
private PulseAudio: the Linux end-to-end harness (tests/e2e) with the program, its app folder
and its Wine folder swapped for the Windows ones.

Paths come from ctest's environment: POKOPON_EXE (the built pokopon.exe), POKOPON_MINGW_BIN
(the cross-built libraries' DLLs and open_jtalk.exe), POKOPON_WINE64, POKOPON_WINESERVER,
POKOPON_WINEPREFIX (a Wine folder of the test's own, made on first use) and
POKOPON_SOURCE_DIR.
"""

import os
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import harness  # noqa: E402
from harness import HarnessError, make_tone_mp3  # noqa: E402

DICTIONARY = "/var/lib/mecab/dic/open-jtalk/naist-jdic"
VOICE = "tohoku-f01"


def _need(name):
    value = os.environ.get(name)
    if not value:
        raise HarnessError(f"{name} is not set (run the test through ctest)")
    return value


def wine_env():
    return dict(WINEPREFIX=_need("POKOPON_WINEPREFIX"), WINEDEBUG="-all",
                WINEDLLOVERRIDES="winemenubuilder.exe=d")


def prepare_wine_folder():
    """Makes the test's Wine folder once. Its menu font (Tahoma) reaches Japanese glyphs
    through Wine's font links to "MS UI Gothic", which is not there: the IPA font stands in
    for it, as the Japanese system fonts do on Windows itself."""
    prefix = _need("POKOPON_WINEPREFIX")
    if os.path.exists(os.path.join(prefix, ".pokopon-ready")):
        return
    env = dict(os.environ, **wine_env())
    env.pop("DISPLAY", None)
    wine, server = _need("POKOPON_WINE64"), _need("POKOPON_WINESERVER")
    run = dict(env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=180)
    subprocess.run([wine, "wineboot", "-i"], check=True, **run)
    subprocess.run([wine, "reg", "add", r"HKCU\Software\Wine\Fonts\Replacements", "/v",
                    "MS UI Gothic", "/d", "IPAGothic", "/f"], check=True, **run)
    # The folder is complete once Wine's server has ended.
    subprocess.run([server, "-w"], check=True, **run)
    open(os.path.join(prefix, ".pokopon-ready"), "w").close()


class WineSession(harness.Session):
    """A harness Session whose program is pokopon.exe under Wine in a fresh app folder laid
    out as the Windows one: the program, its DLLs, open_jtalk.exe, dic, voices, music,
    key.wav and ReadMe_pkp.txt."""

    def make_app_folder(self):
        exe = _need("POKOPON_EXE")
        bin_dir = _need("POKOPON_MINGW_BIN")
        source = _need("POKOPON_SOURCE_DIR")
        self.app_dir = os.path.join(self.tmp, "app")
        music = os.path.join(self.app_dir, "music")
        os.makedirs(music)
        shutil.copy2(exe, self.app_dir)
        for name in os.listdir(bin_dir):
            if name.endswith(".dll") or name == "open_jtalk.exe":
                shutil.copy2(os.path.join(bin_dir, name), self.app_dir)
        # Debian's dictionary serves Windows unchanged; a link spares copying 100 MB.
        os.symlink(DICTIONARY, os.path.join(self.app_dir, "dic"))
        if self.voice:
            shutil.copytree(os.path.join(source, "third_party", "voices", VOICE),
                            os.path.join(self.app_dir, "voices", VOICE))
        content = os.path.join(source, "scripts", "make-demo-content")
        subprocess.run(["bash", content, "click", os.path.join(self.app_dir, "key.wav")],
                       check=True, capture_output=True, timeout=60)
        subprocess.run(["bash", content, "readme",
                        os.path.join(source, "resources", "ReadMe_pkp.utf8.txt"),
                        os.path.join(self.app_dir, "ReadMe_pkp.txt")],
                       check=True, capture_output=True, timeout=60)
        for name, freq in self.tracks.items():
            make_tone_mp3(os.path.join(music, name + ".mp3"), freq, self.track_seconds)

    def start_program(self, args=(), command=None, cwd=None, **extra_env):
        env = self.env(**wine_env())
        env.update(extra_env)
        # Wine's own sound driver reaches PulseAudio; SDL inside the program picks Windows'
        # audio, whatever a Linux SDL would be told.
        env.pop("SDL_AUDIODRIVER", None)
        self.program = subprocess.Popen(
            [_need("POKOPON_WINE64"), "pokopon.exe", *args], cwd=self.app_dir, env=env,
            stdin=subprocess.DEVNULL, stdout=self._log("program.log"),
            stderr=subprocess.STDOUT, start_new_session=True)
        return self.program

    def start_again(self, timeout=30.0):
        """Starts the program a second time in the same folder; its exit status."""
        env = self.env(**wine_env())
        second = subprocess.run([_need("POKOPON_WINE64"), "pokopon.exe"], cwd=self.app_dir,
                                env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=timeout)
        return second.returncode

    def close(self, failed=False):
        if failed:
            log = os.path.join(_need("POKOPON_WINEPREFIX"), "drive_c", "users")
            for root, _, files in os.walk(log):
                if "pokopon.log" in files and self.tmp:
                    shutil.copy(os.path.join(root, "pokopon.log"),
                                os.path.join(self.tmp, "program-file.log"))
            self._keep_artifacts()
        # Wine's server and helpers outlive the program by a few seconds; they go with it.
        try:
            subprocess.run([_need("POKOPON_WINESERVER"), "-k"], env=dict(os.environ, **wine_env()),
                           capture_output=True, timeout=30)
        except (HarnessError, subprocess.TimeoutExpired):
            pass
        super().close(False)
