"""The X display as a user meets it: windows by title and kind, their place and size, the
keyboard focus, and keys pressed as XTest key events."""

import subprocess
import time

from Xlib import X, XK, protocol
from Xlib.ext import xtest

from harness_pixels import Snapshot
from harness_process import HarnessError, wait_until

DIALOG_TYPE = "_NET_WM_WINDOW_TYPE_DIALOG"


def _ere_escape(text):
    return "".join("\\" + c if c in ".[]()*+?{}|^$\\" else c for c in text)


class Desktop:
    """Windows, keys and pixels of the session's display. A Session is one: these use its
    Xlib connection (dpy), the environment for the tools it runs (env()), its window manager
    (wm) and its program."""

    def __init__(self):
        self.dpy = None
        self.wm = None
        self.program = None
        self._released = {}  # keycode -> monotonic time of its last release

    def env(self, **extra):
        raise NotImplementedError

    # windows
    def find_windows(self, title, visible=True):
        cmd = ["xdotool", "search"]
        if visible:
            cmd.append("--onlyvisible")
        cmd += ["--name", "^" + _ere_escape(title) + "$"]
        res = subprocess.run(cmd, env=self.env(), capture_output=True, timeout=10)
        return [int(w) for w in res.stdout.split()]

    def wait_for_window(self, title, known=(), dialog=None, timeout=20.0, what=None):
        """Waits for a visible window titled `title` that is not one of `known`: only a dialog
        with dialog=True, only another kind of window with dialog=False. The program's message
        boxes carry its main window's title, so the kind tells them apart."""
        what = what or f"a window titled {title!r}"

        def found():
            if self.program is not None and self.program.poll() is not None:
                raise HarnessError(f"the program exited (status {self.program.returncode}) "
                                   f"before {what} appeared")
            for wid in self.find_windows(title):
                if wid in known:
                    continue
                try:
                    if dialog is None or self.is_dialog(wid) == dialog:
                        return wid
                except Exception:  # gone between the search and the look
                    pass
            return None
        return wait_until(found, timeout, 0.1, what)

    def window_types(self, wid):
        """The _NET_WM_WINDOW_TYPE names of a window, e.g. ["_NET_WM_WINDOW_TYPE_DIALOG"]."""
        w = self.dpy.create_resource_object("window", wid)
        prop = w.get_full_property(self.dpy.intern_atom("_NET_WM_WINDOW_TYPE"),
                                   X.AnyPropertyType)
        if prop is None:
            return []
        return [self.dpy.get_atom_name(atom) for atom in prop.value]

    def is_dialog(self, wid):
        return DIALOG_TYPE in self.window_types(wid)

    def visible_dialogs(self):
        """Every visible dialog window of the display, whatever its title."""
        res = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                             env=self.env(), capture_output=True, timeout=10)
        wins = []
        for w in res.stdout.split():
            try:
                if self.is_dialog(int(w)):
                    wins.append(int(w))
            except Exception:  # gone between the search and the look
                pass
        return wins

    def window_shown(self, wid):
        """Whether wid still exists and is mapped."""
        try:
            w = self.dpy.create_resource_object("window", wid)
            return w.get_attributes().map_state == X.IsViewable
        except Exception:  # destroyed
            return False

    def wait_window_gone(self, wid, timeout=10.0):
        wait_until(lambda: not self.window_shown(wid), timeout, 0.1, f"window {wid:#x} to close")

    def window_title(self, wid):
        w = self.dpy.create_resource_object("window", wid)
        prop = w.get_full_property(self.dpy.intern_atom("_NET_WM_NAME"),
                                   self.dpy.intern_atom("UTF8_STRING"))
        if prop is None:
            return None
        value = prop.value
        return value.decode("utf-8") if isinstance(value, bytes) else str(value)

    def window_geometry(self, wid):
        """(x, y, width, height) of a window, x and y on the screen."""
        w = self.dpy.create_resource_object("window", wid)
        g = w.get_geometry()
        pos = w.translate_coords(self.dpy.screen().root, 0, 0)
        return (-pos.x, -pos.y, g.width, g.height)

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the frame the window manager put around wid."""
        w = self.dpy.create_resource_object("window", wid)
        prop = w.get_full_property(self.dpy.intern_atom("_NET_FRAME_EXTENTS"),
                                   X.AnyPropertyType)
        if prop is None or len(prop.value) != 4:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in prop.value)

    def outer_geometry(self, wid):
        """(x, y, width, height) of the window with its frame, as the user sees its size."""
        x, y, width, height = self.window_geometry(wid)
        left, right, top, bottom = self.frame_extents(wid)
        return (x - left, y - top, width + left + right, height + top + bottom)

    def activate(self, wid):
        # Without a window manager nobody answers _NET_ACTIVE_WINDOW; set the focus directly.
        action = "windowactivate" if self.wm is not None else "windowfocus"
        subprocess.run(["xdotool", action, "--sync", str(wid)], env=self.env(),
                       capture_output=True, timeout=10)
        wait_until(lambda: self.focused_toplevel() == wid, 5.0, 0.05, "window focus")

    def give_focus(self, wid):
        """Moves the X input focus straight to wid, as a program that takes it does; no window
        manager round trip, so the focus can leave a window and come back within moments."""
        w = self.dpy.create_resource_object("window", wid)
        w.set_input_focus(X.RevertToParent, X.CurrentTime)
        self.dpy.sync()

        def focused():
            focus = self.dpy.get_input_focus().focus
            return getattr(focus, "id", focus) == wid
        wait_until(focused, 5.0, 0.01, f"the input focus on window {wid:#x}")

    def other_client_window(self, x=1200, y=960, size=40):
        """A small plain window of this harness's own X connection, another client than the
        program, placed away from the program's windows; unmanaged, so no window manager moves
        it or hands the focus around on its account. Its id."""
        screen = self.dpy.screen()
        w = screen.root.create_window(x, y, size, size, 0, screen.root_depth, X.InputOutput,
                                      X.CopyFromParent, background_pixel=screen.black_pixel,
                                      override_redirect=True)
        w.map()
        self.dpy.sync()
        wait_until(lambda: w.get_attributes().map_state == X.IsViewable, 5.0, 0.01,
                   "the other client's window to be shown")
        return w.id

    def focused_toplevel(self):
        res = subprocess.run(["xdotool", "getwindowfocus", "-f"], env=self.env(),
                             capture_output=True, timeout=10)
        try:
            return int(res.stdout.split()[0])
        except (IndexError, ValueError):
            return None

    def close_window(self, wid):
        """Asks the window to close, as the title bar's close button does."""
        w = self.dpy.create_resource_object("window", wid)
        protocols = self.dpy.intern_atom("WM_PROTOCOLS")
        delete = self.dpy.intern_atom("WM_DELETE_WINDOW")
        event = protocol.event.ClientMessage(
            window=w, client_type=protocols, data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        w.send_event(event, event_mask=X.NoEventMask)
        self.dpy.flush()

    # pixels
    def screenshot(self, path):
        subprocess.run(["import", "-window", "root", path], env=self.env(), check=True,
                       capture_output=True, timeout=20)
        return path

    def grab(self, x, y, width, height):
        """The pixels of a screen rectangle, read from the X server (no file, no ImageMagick)."""
        root = self.dpy.screen().root
        image = root.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF)
        return Snapshot(x, y, width, height, image.data)

    # keys
    def keycode(self, keysym_name):
        keysym = XK.string_to_keysym(keysym_name)
        if keysym == 0:
            raise HarnessError(f"unknown keysym {keysym_name!r}")
        code = self.dpy.keysym_to_keycode(keysym)
        if code == 0:
            raise HarnessError(f"no key produces {keysym_name!r} on this display")
        return code

    # A release and a press of the same key within one server millisecond is how X reports
    # a held key, and Qt marks both as auto-repeat (which the program then drops). No hand
    # is that fast, so a key pressed again waits this long after its release.
    REPRESS_GAP = 0.01

    def _wait_repress_gap(self, codes):
        last = max((self._released.get(c, 0.0) for c in codes), default=0.0)
        wait = last + self.REPRESS_GAP - time.monotonic()
        if wait > 0:
            time.sleep(wait)

    def press(self, keysym_name, hold=0.03, modifiers=()):
        """Presses and releases one key (by keysym name, e.g. "KP_1", "KP_Enter")."""
        mods = [self.keycode(m) for m in modifiers]
        code = self.keycode(keysym_name)
        self._press_codes(code, mods, hold)

    def _press_codes(self, code, mods=(), hold=0.03):
        self._wait_repress_gap([*mods, code])
        for m in mods:
            xtest.fake_input(self.dpy, X.KeyPress, m)
        xtest.fake_input(self.dpy, X.KeyPress, code)
        self.dpy.sync()
        time.sleep(hold)
        xtest.fake_input(self.dpy, X.KeyRelease, code)
        for m in reversed(mods):
            xtest.fake_input(self.dpy, X.KeyRelease, m)
        self.dpy.sync()
        now = time.monotonic()
        for c in [*mods, code]:
            self._released[c] = now

    def key_down(self, keysym_name):
        """Presses a key and leaves it down (the server repeats it) until key_up."""
        code = self.keycode(keysym_name)
        self._wait_repress_gap([code])
        xtest.fake_input(self.dpy, X.KeyPress, code)
        self.dpy.sync()

    def key_up(self, keysym_name):
        code = self.keycode(keysym_name)
        xtest.fake_input(self.dpy, X.KeyRelease, code)
        self.dpy.sync()
        self._released[code] = time.monotonic()

    # Characters the keyboard lacks (kana) are put on spare keycodes for the whole text, and
    # the clients are given time to read the new mapping before the first key. Remapping one
    # key per character, as xdotool does, races the program's own keymap update: Qt then
    # reads some presses as no key at all.
    MAPPING_SETTLE = 0.3

    def type_text(self, text, delay=0.06):
        """Types text into the focused window, one key press per character."""
        first = self.dpy.display.info.min_keycode
        count = self.dpy.display.info.max_keycode - first + 1
        mapping = self.dpy.get_keyboard_mapping(first, count)
        spare = [first + i for i, syms in enumerate(mapping) if not any(syms)]
        keys, extra = [], {}
        for ch in text:
            # Latin-1 keysyms are the characters' own codes; the rest are Unicode keysyms.
            keysym = ord(ch) if ord(ch) < 0x100 else 0x01000000 + ord(ch)
            code = self.dpy.keysym_to_keycode(keysym)
            shifted = False
            if code:
                shifted = self.dpy.keycode_to_keysym(code, 0) != keysym
            else:
                if keysym not in extra:
                    if not spare:
                        raise HarnessError("no spare keycode left to type with")
                    extra[keysym] = spare.pop()
                code = extra[keysym]
            keys.append((code, shifted))
        originals = {code: mapping[code - first] for code in extra.values()}
        try:
            for keysym, code in extra.items():
                self.dpy.change_keyboard_mapping(code, [(keysym, keysym)])
            self.dpy.sync()
            if extra:
                time.sleep(self.MAPPING_SETTLE)
            shift = [self.keycode("Shift_L")]
            for code, shifted in keys:
                self._press_codes(code, shift if shifted else (), hold=0.02)
                time.sleep(delay)
        finally:
            if extra:
                time.sleep(self.MAPPING_SETTLE)  # the last keys are read with the new mapping
                for code, syms in originals.items():
                    self.dpy.change_keyboard_mapping(code, [tuple(syms)])
                self.dpy.sync()

    def set_numlock(self, on):
        subprocess.run(["numlockx", "on" if on else "off"], env=self.env(), check=True,
                       capture_output=True, timeout=10)
        wait_until(lambda: self.numlock() == on, 5.0, 0.05, f"Num Lock {'on' if on else 'off'}")

    def numlock(self):
        mask = self._numlock_mask()
        state = self.dpy.screen().root.query_pointer().mask
        return bool(state & mask)

    def _numlock_mask(self):
        code = self.keycode("Num_Lock")
        mapping = self.dpy.get_modifier_mapping()
        for index, codes in enumerate(mapping):
            if code in codes:
                return 1 << index
        raise HarnessError("Num_Lock is not a modifier on this display")
