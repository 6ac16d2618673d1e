"""The menu bar and its windows, driven with the keyboard only: reading speed, the user's name,
stop, help, the folder chooser and both ways to quit.

What is checked is what a user can see, hear or find: windows by title and size, pokopon.ini
beside the program, the tone playing (tracks are pure tones) and the process ending.
"""

import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# How long to watch for something that must NOT happen.
QUIET_WATCH = 0.8


def ini_value(s, key):
    """A value of [User] in pokopon.ini, or None (also when there is no file yet)."""
    try:
        text = s.read_settings()
    except FileNotFoundError:
        return None
    match = re.search(rf"^{re.escape(key)}=(.*)$", text, re.MULTILINE)
    return match.group(1) if match else None


def wait_ini(s, key, value, timeout=10.0):
    harness.wait_until(lambda: ini_value(s, key) == value, timeout, 0.1,
                       f"{key}={value} in pokopon.ini (now {ini_value(s, key)!r})")


def start(s):
    """Starts the program and waits until it is ready for keys: window active, first
    announcement over."""
    s.start_program()
    wid = harness.find_main_window(s, timeout=30)
    s.activate(wid)
    s.set_numlock(True)
    s.audio.wait_for_speech_to_end()
    return wid


def wait_active(s, wid):
    """A closed dialog gives the keyboard back to the main window; keys go nowhere before."""
    harness.wait_until(lambda: s.focused_toplevel() == wid, 5, 0.05,
                       "the main window to have the keyboard focus again")


class MenuTest(unittest.TestCase):
    def open_name_dialog(self, s):
        # 名前の設定 has no mnemonic: open ファイル, walk right past 読む速さ to it.
        s.press("f", modifiers=("Alt_L",))
        time.sleep(0.3)
        s.press("Right")
        time.sleep(0.2)
        s.press("Right")
        time.sleep(0.2)
        s.press("Return")
        dialog = harness.wait_for_dialog(s, "名前の設定")
        s.activate(dialog)
        return dialog

    def test_speed_and_name_are_saved_and_used_after_a_restart(self):
        with harness.Session(name="menu-settings") as s:
            wid = start(s)
            s.press("f", modifiers=("Alt_L",))
            time.sleep(0.3)
            s.press("Right")  # 読む速さ, which opens on ゆっくり
            time.sleep(0.3)
            s.press("Return")
            wait_ini(s, "speed", "-4")

            # ASCII, then kana: the second one has to make it through Shift-JIS.
            for name in ("Taro", "たろう"):
                with self.subTest(name=name):
                    dialog = self.open_name_dialog(s)
                    s.press("a", modifiers=("Control_L",))
                    s.type_text(name)
                    s.press("Return")
                    harness.wait_window_gone(s, dialog)
                    wait_ini(s, "Name", name)
                    wait_active(s, wid)

            s.press("f", modifiers=("Alt_L",))
            time.sleep(0.3)
            s.press("x")
            self.assertEqual(s.wait_exit(timeout=10), 0)
            saved = s.read_settings()

            # The next run reads them back. (Its sound goes to a fresh file.)
            os.remove(os.path.join(s.tmp, "audio.raw"))
            wid = start(s)
            s.audio.mark()
            s.press("KP_Multiply")
            harness.wait_until(lambda: harness.rms(s.audio.last(0.3)) > 1000, 15, 0.1,
                               "the time being spoken")

            # OK without typing saves what the box shows: the saved name, so nothing changes.
            dialog = self.open_name_dialog(s)
            s.press("Return")
            harness.wait_window_gone(s, dialog)
            time.sleep(QUIET_WATCH)
            self.assertEqual(s.read_settings(), saved)
            wait_active(s, wid)

            # Typing, then キャンセル (Tab, Tab from the edit box): nothing is saved.
            dialog = self.open_name_dialog(s)
            s.type_text("jiro")
            s.press("Tab")
            s.press("Tab")
            s.press("space")
            harness.wait_window_gone(s, dialog)
            time.sleep(QUIET_WATCH)
            self.assertEqual(s.read_settings(), saved)

    def test_return_that_closed_the_empty_folder_box_still_works_in_the_menu(self):
        # The start-up box closes on the press of Return, before the main window is up: the
        # release reaches no window of the program.
        with harness.Session(name="menu-after-box") as s:
            os.mkdir(os.path.join(s.app_dir, "empty"))
            s.write_settings("[User]\nmusic_dir=empty\n")
            s.start_program()
            box = harness.wait_for_dialog(s, "エラー", timeout=30)
            s.activate(box)
            s.press("Return")
            harness.wait_window_gone(s, box)
            wid = harness.find_main_window(s, timeout=10)
            s.activate(wid)
            s.press("f", modifiers=("Alt_L",))
            time.sleep(0.3)
            s.press("Right")  # 読む速さ, which opens on ゆっくり
            time.sleep(0.3)
            s.press("Return")
            wait_ini(s, "speed", "-4")

    def test_ctrl_s_stops_the_track(self):
        with harness.Session(name="menu-stop") as s:
            start(s)
            s.press("KP_1")
            s.audio.wait_for_steady_tone(440, timeout=10)
            s.press("s", modifiers=("Control_L",))
            s.audio.wait_for_silence(timeout=5)
            time.sleep(QUIET_WATCH)
            self.assertLess(harness.rms(s.audio.last(QUIET_WATCH)), 100, "sound after the stop")
            s.press("KP_1")
            s.audio.wait_for_steady_tone(440, timeout=10)

    def test_help_window_opens_and_its_button_hides_it(self):
        with harness.Session(name="menu-help") as s:
            wid = start(s)
            s.press("h", modifiers=("Alt_L",))
            time.sleep(0.3)
            s.press("a")
            help_window = s.find_window("ヘルプ", timeout=10)
            s.activate(help_window)
            s.press("Return")  # おわる has the focus
            harness.wait_window_gone(s, help_window)
            self.assertTrue(s.running())

            # The main window takes keys again.
            wait_active(s, wid)
            s.press("KP_2")
            s.audio.wait_for_steady_tone(660, timeout=10)

    def test_folder_chooser_rebuilds_the_panel_for_a_folder_with_mp3(self):
        with harness.Session(name="menu-folder") as s:
            more = os.path.join(s.app_dir, "more")
            os.makedirs(more)
            harness.make_tone_mp3(os.path.join(more, "かめ.mp3"), 550)
            harness.make_tone_mp3(os.path.join(more, "きつね.mp3"), 770)
            wid = start(s)
            three = s.outer_geometry(wid)[3]

            s.press("o", modifiers=("Control_L",))
            chooser = harness.wait_for_dialog(s, "フォルダの選択")
            # The app folder is the selected, expanded root; its first child folder is "more"
            # (before "music").
            s.press("Down")
            time.sleep(0.2)
            s.audio.mark()
            s.press("Return")  # ＯＫ is the default button
            harness.wait_window_gone(s, chooser)
            wait_active(s, wid)
            harness.wait_until(lambda: s.outer_geometry(wid)[3] == three - 60, 10, 0.1,
                               f"the window to lose one row (height {three} - 60)")
            wait_ini(s, "music_dir", os.path.realpath(more))
            s.audio.wait_for_speech_to_end()  # the first button's announcement
            s.press("KP_2")
            s.audio.wait_for_steady_tone(770, timeout=10)

            # A folder without mp3 files (the root, the app folder itself): a box, nothing
            # changes.
            saved = s.read_settings()
            known = s.find_windows(harness.TITLE)
            s.press("o", modifiers=("Control_L",))
            chooser = harness.wait_for_dialog(s, "フォルダの選択")
            s.press("Home")
            time.sleep(0.2)
            s.press("Return")
            box = s.wait_for_new_window(harness.TITLE, known=known, timeout=10)
            s.activate(box)
            s.press("Return")
            harness.wait_window_gone(s, box)
            harness.wait_window_gone(s, chooser)
            time.sleep(QUIET_WATCH)
            self.assertEqual(s.outer_geometry(wid)[3], three - 60)
            self.assertEqual(s.read_settings(), saved)
            self.assertTrue(s.running())

    def test_quit_from_the_menu_ends_at_once(self):
        with harness.Session(name="menu-quit") as s:
            start(s)
            s.press("KP_1")
            s.audio.wait_for_steady_tone(440, timeout=10)
            s.press("f", modifiers=("Alt_L",))
            time.sleep(0.3)
            s.press("x")
            # No box on the way: nothing here would close one.
            self.assertEqual(s.wait_exit(timeout=5), 0)

    def test_close_box_ends_the_program(self):
        with harness.Session(name="menu-close") as s:
            wid = start(s)
            s.press("KP_3")
            s.audio.wait_for_steady_tone(880, timeout=10)
            s.close_window(wid)
            self.assertEqual(s.wait_exit(timeout=10), 0)


if __name__ == "__main__":
    harness.main_unittest()
