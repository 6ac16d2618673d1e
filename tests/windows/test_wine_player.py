"""The Windows program under Wine as a family meets it: its yellow window with a button per
track captioned in Japanese, its first words, the keypad playing, pausing, telling the time
and ending it, heard through PulseAudio, a speed chosen from the menu saved beside it, and a
second start that only brings the first to the front."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from wine_session import WineSession, prepare_wine_folder  # noqa: E402

import harness  # noqa: E402
from harness import TITLE, YELLOW, Panel, PulseServer, listen_through  # noqa: E402

# Distinct pure tones, named so that kana order is button order.
TONES = {"あひる": 440, "いぬ": 660, "うし": 880}
INK = 215  # a channel below this is ink on the light button face or menu bar


def ink_rows(shot):
    """The caption's ink as rows of booleans."""
    return [[max(shot.pixel(shot.x + x, shot.y + y)) < INK for x in range(shot.width)]
            for y in range(shot.height)]


def art(rows):
    """The ink as text, for a failure's message."""
    return "\n".join("".join("#" if v else "." for v in row) for row in rows)


def hollow(rows, top, left, bottom, right):
    """Whether the inside of a rectangle is mostly free of ink: a box, not a thick stroke."""
    inside = [v for row in rows[top + 1:bottom] for v in row[left + 1:right]]
    return bool(inside) and sum(inside) < len(inside) / 2


def has_box_outline(rows, smallest=7):
    """Whether the ink holds a hollow rectangle at least `smallest` pixels on each side: the
    empty box a font without the glyph draws. Kana have none, bold or not."""
    height, width = len(rows), len(rows[0]) if rows else 0
    for top in range(height):
        row = rows[top]
        left = 0
        while left < width:
            if not row[left]:
                left += 1
                continue
            right = left
            while right + 1 < width and row[right + 1]:
                right += 1
            for r in range(left + smallest - 1, right + 1):
                down = 0
                while top + down + 1 < height and rows[top + down + 1][left] and \
                        rows[top + down + 1][r]:
                    down += 1
                    if down + 1 >= smallest and all(rows[top + down][left:r + 1]) and \
                            hollow(rows, top, left, top + down, r):
                        return True
            left = right + 1
    return False


class WinePlayerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        prepare_wine_folder()

    def test_a_family_plays_pauses_and_ends(self):
        with WineSession(tracks=dict(TONES), name="wine-player") as s, \
                PulseServer(os.path.join(s.tmp)) as pulse:
            # A name saved earlier, which a setting written later must leave as it was.
            s.write_settings("[User]\nName=ゆうと\n")
            start = pulse.mark()
            started = time.monotonic()
            s.start_program(PULSE_SERVER=pulse.env["PULSE_SERVER"])
            wid = harness.find_main_window(s, timeout=60)
            shown = time.monotonic()
            self.assertEqual(s.window_title(wid), TITLE)
            s.activate(wid)
            s.set_numlock(True)
            # Wine matches its Num Lock to the X server's with synthetic presses just after an
            # activation; a key struck then comes up as another key.
            time.sleep(1.0)
            panel = Panel(s, wid, len(TONES))
            panel.wait_frame(0, timeout=20)

            # The yellow form, and a caption of ink on every button that is kana, not boxes.
            shot = panel.shot()
            for x, y in ((5, 40), (150, 64), (310, 100), (5, 170)):
                self.assertEqual(panel.pixel(shot, x, y), YELLOW, f"client ({x}, {y})")
            ox, oy = shot.origin
            for index in range(len(TONES)):
                # The caption inside the button at (15, 60i+16), 290 by 40, clear of the
                # focused button.s dotted focus rectangle.
                caption = s.grab(ox + 60, oy + 60 * index + 23, 200, 26)
                rows = ink_rows(caption)
                ink = sum(map(sum, rows))
                self.assertGreater(ink, 150, f"button {index + 1} has no caption drawn")
                self.assertFalse(has_box_outline(rows),
                                 f"button {index + 1}'s caption is drawn as empty boxes:\n"
                                 + art(rows))
            # The menu bar's first item, ファイル(F), in the system's menu font.
            menu_top = shot.y
            menu = s.grab(shot.x, menu_top, 60, max(oy - menu_top, 1))
            menu_rows = ink_rows(menu)
            self.assertGreater(sum(map(sum, menu_rows)), 40, "the menu bar has no text")
            self.assertFalse(has_box_outline(menu_rows, smallest=6),
                             "the menu bar shows empty boxes:\n" + art(menu_rows))

            # The first words, through Wine's PulseAudio driver.
            heard = pulse.heard_after(start, timeout=60)
            # What a family waits for, for the README's figures (not a bound: Wine's start-up
            # varies with the machine).
            sys.stderr.write(f"wine: window after {shown - started:.2f} s, first words heard "
                             f"after {heard - started:.2f} s\n")
            audio = listen_through(s, pulse)
            audio.wait_for_silence(timeout=30, window=1.0)

            audio.mark()
            s.press("KP_3")
            audio.wait_for_steady_tone(880, timeout=20)
            panel.wait_frame(2, timeout=5)

            audio.mark()
            for key in ("KP_0", "KP_0"):
                s.press(key)
                time.sleep(0.15)
            s.press("KP_Enter")
            audio.wait_for_steady_tone(660, timeout=20)

            # − pauses; the same number goes on.
            s.press("KP_Subtract")
            audio.mark()
            audio.wait_for_silence(timeout=10, window=0.5)
            s.press("KP_2")
            audio.wait_for_steady_tone(660, timeout=20)

            # With Num Lock off the keypad's 1 comes as End without the extended-key flag: it
            # is still a digit.
            s.set_numlock(False)
            time.sleep(1.0)
            audio.mark()
            s.press("KP_1")
            audio.wait_for_steady_tone(440, timeout=20)
            s.set_numlock(True)
            time.sleep(1.0)

            # A second start brings this one to the front and ends without a window.
            self.assertEqual(s.start_again(timeout=30), 0)
            self.assertEqual(len(s.find_windows(TITLE)), 1, "a second player's window")

            # * tells the time.
            audio.mark()
            s.press("KP_Multiply")
            audio.wait_for_speech_to_end(timeout=20)

            # 読む速さ > ゆっくり from the keyboard: the speed lands in pokopon.ini beside the
            # program, and the name stays as it was, in Shift-JIS.
            for key in ("F10", "Right", "Return", "Return"):
                s.press(key)
                time.sleep(0.3)
            harness.wait_until(lambda: "speed=" in s.read_settings(), 10, 0.1,
                               "the speed in pokopon.ini")
            self.assertIn("Name=ゆうと\n", s.read_settings())

            # / says goodbye in a box; the program ends once it is closed.
            known = s.find_windows(TITLE)
            s.press("KP_Divide")
            goodbye = s.wait_for_new_window(TITLE, known=known, timeout=20)
            self.assertTrue(s.running(), "ended before the goodbye box was closed")
            s.activate(goodbye)
            time.sleep(1.0)
            s.press("Return")
            self.assertEqual(s.wait_exit(timeout=20), 0)


if __name__ == "__main__":
    harness.main_unittest()
