"""Pixels read back from the X server, and the main window's panel in them: its yellow, the
grey line under the menu bar and the blue focus frame around a track button."""

from harness_process import HarnessError, wait_until

YELLOW = (255, 255, 0)
BLUE = (0, 0, 255)
# The panel draws a grey line (a bevel) along its top edge, just under the menu bar.
PANEL_TOP_LINE = (128, 128, 128)


class Snapshot:
    """A screen rectangle's pixels; coordinates are screen coordinates."""

    def __init__(self, x, y, width, height, data):
        self.x, self.y, self.width, self.height = x, y, width, height
        self.data = data
        self.stride = len(data) // height if height else 0

    def _rgb(self, offset):
        # 24-bit TrueColor, stored BGRX.
        return (self.data[offset + 2], self.data[offset + 1], self.data[offset])

    def pixel(self, x, y):
        """(r, g, b) at a screen point inside the rectangle."""
        return self._rgb((y - self.y) * self.stride + (x - self.x) * 4)

    def bounding_box(self, colour, tolerance=0):
        """(left, top, right, bottom), inclusive and on the screen, of every pixel of the
        colour; None when there is none."""
        left = top = right = bottom = None
        for row in range(self.height):
            for col in range(self.width):
                px = self._rgb(row * self.stride + col * 4)
                if all(abs(a - b) <= tolerance for a, b in zip(px, colour)):
                    left = col if left is None else min(left, col)
                    right = col if right is None else max(right, col)
                    top = row if top is None else top
                    bottom = row
        if left is None:
            return None
        return (self.x + left, self.y + top, self.x + right, self.y + bottom)

    def top_line_row(self, rows=100):
        """The first row of the panel's top line within the first `rows`, or None. The menu
        bar above it takes the height its font needs, so it is looked for, not assumed."""
        for row in range(min(self.height, rows)):
            if all(self.pixel(self.x + col, self.y + row) == PANEL_TOP_LINE
                   for col in range(2, min(self.width, 300), 7)):
                return row
        return None


def frame_rect(index):
    """The focus frame's rectangle around button `index` in client coordinates: 2 pixels
    outside the button at (15, 60i+16), 290 by 40."""
    return (13, 60 * index + 14, 307, 60 * index + 58)


class Panel:
    """The main window's client area as pixels, in client coordinates (below the menu bar)."""

    def __init__(self, session, wid, tracks=3):
        self.session = session
        self.wid = wid
        self.tracks = tracks

    def shot(self, timeout=10.0):
        """A snapshot of the window with its client origin (screen x, y) as .origin, found
        afresh each time: the window manager moves the window when it frames it, and the
        menu bar may still settle its height after the window is shown."""
        def found():
            x, y, width, height = self.session.window_geometry(self.wid)
            shot = self.session.grab(x, y, width, height)
            row = shot.top_line_row()
            if row is None:
                return None
            shot.origin = (x, y + row)
            return shot
        return wait_until(found, timeout, 0.05, "the panel's top line under the menu bar")

    def origin(self, timeout=10.0):
        return self.shot(timeout).origin

    def pixel(self, shot, x, y):
        """(r, g, b) at a client point, or None outside the window."""
        ox, oy = shot.origin
        if not (shot.x <= ox + x < shot.x + shot.width and shot.y <= oy + y < shot.y + shot.height):
            return None
        return shot.pixel(ox + x, oy + y)

    def frame(self, shot=None):
        """The blue frame's extent in client coordinates, or None when there is none. Only the
        buttons' column counts: the picture below it is not looked at."""
        shot = shot or self.shot()
        ox, oy = shot.origin
        column = self.session.grab(ox, oy, 316, 60 * self.tracks + 10)
        box = column.bounding_box(BLUE)
        if box is None:
            return None
        left, top, right, bottom = box
        return (left - ox, top - oy, right - ox, bottom - oy)

    def framed_index(self, shot=None):
        """The button whose frame rectangle the blue matches (within 3 px), or None; also None
        when frames stand around more than one button."""
        found = self.frame(shot)
        if found is None:
            return None
        for index in range(self.tracks):
            if all(abs(a - b) <= 3 for a, b in zip(found, frame_rect(index))):
                return index
        return None

    def wait_frame(self, index, timeout=10.0):
        """Waits until the frame is around button `index` and around no other."""
        try:
            wait_until(lambda: self.framed_index() == index, timeout, 0.1,
                       f"the blue frame around button {index + 1}")
        except HarnessError as e:
            raise HarnessError(f"{e} (frame found at {self.frame()}, expected about "
                               f"{frame_rect(index)})") from None
