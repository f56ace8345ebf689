"""The editor's controls used like a user: band button 3 brings band 3 into use and selects it, a
vertical drag on the Gain knob moves its handle up the curve, "Löschen" removes it again. The
screenshots land in the folder given as the second argument."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from standalone_driver import StandaloneApp, binary_from_args, find_blob, hex_colour, run_test  # noqa: E402

BAND3 = hex_colour(0xFFFF6B8A)

# Design-space rectangles of the editor (x, y, w, h).
DISPLAY = (16, 112, 1068, 392)
BAND_BUTTON_3 = (96, 546, 33, 28)
GAIN_KNOB = (424, 564, 76, 118)
DELETE_BUTTON = (168, 584, 126, 26)

# A handle is a filled disc of radius 9 to 10.5 px; the band's own curve in the same colour is a thin
# line and never gathers this many pixels in one place.
HANDLE_PIXELS = 120


def centre(rect):
    x, y, w, h = rect
    return x + w / 2, y + h / 2


def handle(image, scale):
    x, y, w, h = (round(v * scale) for v in DISPLAY)
    blob = find_blob(image, BAND3, (x, y, x + w, y + h), tolerance=20, radius=int(8 * scale) + 1)
    if blob is None or blob[2] < HANDLE_PIXELS * scale * scale:
        return None
    return blob[0] / scale, blob[1] / scale


def test():
    binary, shots = binary_from_args()
    with StandaloneApp(binary) as app:
        scale = app.scale()
        assert abs(app.editor_bounds()[3] / scale - 760) <= 2, "the editor is not at its design size"

        before = handle(app.screenshot(os.path.join(shots, "1-opened.png")), scale)
        assert before is None, "band 3 shows a handle before it is in use: %s" % (before,)

        app.click(*centre(BAND_BUTTON_3))
        created = handle(app.wait_for(os.path.join(shots, "2-band-3.png"), lambda p: handle(p, scale)), scale)
        assert created is not None, "band button 3 did not bring band 3's handle onto the curve"
        # A band never touched comes back as a bell at 0 dB: its handle sits on the plot's centre line.
        display_middle = DISPLAY[1] + DISPLAY[3] / 2
        assert abs(created[1] - display_middle) < 40, "band 3's handle is not near 0 dB: %s" % (created,)

        knob_x, knob_y = centre(GAIN_KNOB)
        app.drag(knob_x, knob_y - 10, knob_x, knob_y - 90)
        def is_raised(picture):
            found = handle(picture, scale)
            return found is not None and found[1] < created[1] - 15

        raised = handle(app.wait_for(os.path.join(shots, "3-gain-raised.png"), is_raised), scale)
        assert raised is not None, "band 3's handle vanished when its gain was raised"
        assert abs(raised[0] - created[0]) < 3, "raising the gain moved the handle sideways"
        assert raised[1] < created[1] - 15, "the handle did not move up: %s -> %s" % (created, raised)

        app.click(*centre(DELETE_BUTTON))
        deleted = handle(app.wait_for(os.path.join(shots, "4-deleted.png"), lambda p: handle(p, scale) is None), scale)
        assert deleted is None, "band 3's handle is still there after \u201eLöschen\u201c: %s" % (deleted,)

        assert app.close() == 0, "the app did not quit cleanly"
        saved = app.saved_parameters()
        assert saved["b3_used"] == 0.0, "band 3 is still in use in the saved state"
        assert saved["b3_gain"] > 1.0, "the raised gain was not kept: %s" % saved["b3_gain"]
        untouched = [p for p, v in saved.items() if p.startswith("b") and p.endswith("_used") and v != 0.0]
        assert not untouched, "other bands came into use: %s" % untouched


if __name__ == "__main__":
    run_test(test)
