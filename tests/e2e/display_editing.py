"""Editing on the curve in the real standalone app: a double-click in the empty plot puts band 1 where
the pointer is, a drag moves its handle, a double-click on the handle deletes it again; the saved
state agrees.

    /usr/bin/python3 tests/e2e/display_editing.py <standalone binary> [screenshot folder]
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from standalone_driver import StandaloneApp, find_blob, hex_colour, run_test, binary_from_args  # noqa: E402

BAND_1 = hex_colour(0xFFFFCF3F)

# The display's own geometry at its design size (1068 x 392): the plot starts at (1, 1), is 1026 px wide
# and 370 px high, 0 dB at y = 186 and 14.25 px per dB at the default "±12 dB".
PLOT_WIDTH = 1026.0
ZERO_DB_Y = 186.0
PX_PER_DB = 14.25


def is_warm(pixel):
    r, g, b = pixel[:3]
    return r > 0xE0 and g > 0x60 and b < 0x60


def find_plot(image):
    """Where the display's plot lies in the editor's picture, found by its summed curve: with no band in
    use it is a flat warm line along the 0 dB line, the longest warm horizontal run in the window.
    Returns (left, zero_y, scale): the plot's left edge, the 0 dB line and the display's scale."""
    pixels = image.load()
    best = (0, 0, 0)  # length, start, row
    for y in range(image.height):
        run_start, run = 0, 0
        for x in range(image.width + 1):
            if x < image.width and is_warm(pixels[x, y]):
                if run == 0:
                    run_start = x
                run += 1
            else:
                if run > best[0]:
                    best = (run, run_start, y)
                run = 0
    length, start, row = best
    assert length > 600, "no summed curve found in the editor (longest warm run %d px)" % length

    # Rows within a pixel of the longest run's length are the curve's stroke; its middle is 0 dB.
    rows = [row]
    for y in (row - 2, row - 1, row + 1, row + 2):
        if 0 <= y < image.height:
            run = sum(1 for x in range(start, start + length) if is_warm(pixels[x, y]))
            if run > length - 3:
                rows.append(y)
    scale = length / (PLOT_WIDTH + 2.0)  # the stroke's round caps reach a pixel beyond each end
    centre_x = start + length / 2.0
    return centre_x - PLOT_WIDTH / 2.0 * scale, (min(rows) + max(rows) + 1) / 2.0, scale


def has_handle(picture, box):
    blob = find_blob(picture, BAND_1, box)
    return blob is not None and blob[2] > 120


def x_for_frequency(left, scale, hz):
    return left + PLOT_WIDTH * scale * math.log(hz / 10.0) / math.log(3000.0)


def test():
    binary, shots = binary_from_args()

    with StandaloneApp(binary) as app:
        before = app.screenshot(os.path.join(shots, "0-empty.png"))
        left, zero_y, scale = find_plot(before)
        print("plot found: left %.1f, 0 dB at %.1f, scale %.3f" % (left, zero_y, scale))

        # 1 kHz at +6 dB: a bell at the pointer.
        x0, y0 = x_for_frequency(left, scale, 1000.0), zero_y - 6.0 * PX_PER_DB * scale
        app.double_click(x0, y0)
        app.move(x0 - 200 * scale, zero_y + 120 * scale)  # away, so no info box or tooltip covers it
        box = (int(x0 - 40), int(y0 - 40), int(x0 + 40), int(y0 + 40))
        created = app.wait_for(os.path.join(shots, "1-created.png"), lambda p: has_handle(p, box))
        handle = find_blob(created, BAND_1, box)
        assert handle is not None and handle[2] > 120, "no handle in band 1's colour at the double-click: %s" % (
            handle,)
        assert abs(handle[0] - x0) < 3 and abs(handle[1] - y0) < 3, "handle at %.1f,%.1f, clicked at %.1f,%.1f" % (
            handle[0], handle[1], x0, y0)

        # Dragged 150 px right and 4 dB down.
        x1, y1 = x0 + 150 * scale, y0 + 4.0 * PX_PER_DB * scale
        app.drag(x0, y0, x1, y1)
        app.move(x1 - 200 * scale, zero_y + 120 * scale)
        target = (int(x1 - 40), int(y1 - 40), int(x1 + 40), int(y1 + 40))
        moved = app.wait_for(os.path.join(shots, "2-moved.png"), lambda p: has_handle(p, target))
        handle = find_blob(moved, BAND_1, (int(x1 - 40), int(y1 - 40), int(x1 + 40), int(y1 + 40)))
        assert handle is not None and handle[2] > 120, "no handle where it was dragged to: %s" % (handle,)
        assert abs(handle[0] - x1) < 3 and abs(handle[1] - y1) < 3, "handle at %.1f,%.1f, dragged to %.1f,%.1f" % (
            handle[0], handle[1], x1, y1)
        left_behind = find_blob(moved, BAND_1, box)
        assert left_behind is None or left_behind[2] < 40, "the handle is still at its old place: %s" % (
            left_behind,)

        # A double-click on the handle deletes the band.
        app.double_click(x1, y1)
        app.move(x1 - 200 * scale, zero_y + 120 * scale)
        deleted = app.wait_for(os.path.join(shots, "3-deleted.png"), lambda p: not has_handle(p, target))
        remains = find_blob(deleted, BAND_1, (int(x1 - 40), int(y1 - 40), int(x1 + 40), int(y1 + 40)))
        assert remains is None or remains[2] < 40, "the handle is still there after the double-click: %s" % (remains,)
        _, flat_y, _ = find_plot(deleted)
        assert abs(flat_y - zero_y) < 1.0, "the summed curve is not flat again"

        # What the user did reached the parameters: band 1 was there, moved, and is gone.
        assert app.close() == 0, "the app did not quit cleanly"
        saved = app.saved_parameters()
        assert saved["b1_used"] == 0.0, "band 1 is still in use in the saved state"
        expected_hz = 1000.0 * math.exp(150.0 / PLOT_WIDTH * math.log(3000.0))
        assert abs(saved["b1_freq"] / expected_hz - 1.0) < 0.02, "band 1 saved at %.1f Hz, dragged to %.1f Hz" % (
            saved["b1_freq"], expected_hz)
        assert abs(saved["b1_gain"] - 2.0) < 0.15, "band 1 saved at %.2f dB, dragged to 2 dB" % saved["b1_gain"]


if __name__ == "__main__":
    run_test(test)
