"""Typed values, keys and the window's size, used like a user: band button 3, "2,5 kHz" and "-3,5"
typed into the value boxes, an arrow key on the clicked frequency knob and one on the clicked
display, then the window made as small as it goes; closed, the saved state holds all of it, and the
reopened app comes back at that size. The screenshots land in the folder given as the second
argument."""

import math
import os
import sys
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from standalone_driver import (StandaloneApp, binary_from_args, decode_framework_base64,  # noqa: E402
                               run_test, _run)

BAND_BUTTON_3 = (96, 546, 33, 28)
FREQ_KNOB = (336, 564, 76, 118)
GAIN_KNOB = (424, 564, 76, 118)
EMPTY_PLOT = (700, 200)  # in the display, far from any handle


def centre(rect):
    x, y, w, h = rect
    return x + w / 2, y + h / 2


def value_box(rect):
    x, y, w, h = rect
    return x + w / 2, y + h - 10


def saved_root(app):
    """The root element of the state the wrapper saved."""
    root = ElementTree.parse(app.settings_path()).getroot()
    for value in root.iter("VALUE"):
        if value.get("name") == "filterState":
            blob = decode_framework_base64(value.get("val"))
            length = int.from_bytes(blob[4:8], "little")
            return ElementTree.fromstring(blob[8:8 + length].rstrip(b"\0").decode("utf-8"))
    raise KeyError("the settings hold no plug-in state")


def test():
    binary, shots = binary_from_args()
    with StandaloneApp(binary) as app:
        workdir = app.workdir
        app.click(*centre(BAND_BUTTON_3))

        app.click(*value_box(FREQ_KNOB))
        app.key("2", "comma", "5", "space", "k", "H", "z", "Return")
        app.click(*value_box(GAIN_KNOB))
        app.key("minus", "3", "comma", "5", "Return")
        app.screenshot(os.path.join(shots, "1-typed.png"))

        # A click on the knob's body (no drag) gives it the keys: up a semitone.
        app.click(*centre(FREQ_KNOB))
        app.key("Up")
        app.screenshot(os.path.join(shots, "2-knob-focused.png"))

        # A click on the empty plot gives the display the keys: right by 1/24 octave, down by 0.5 dB.
        app.click(*EMPTY_PLOT)
        app.key("Right", "Down")
        app.screenshot(os.path.join(shots, "3-display-focused.png"))

        # As small as the window goes; the frame around the editor stays as it was.
        x, y, w, h = app.window_geometry()
        ex, ey, ew, eh = app.editor_bounds()
        _run(["xdotool", "windowsize", app.window, str(w - ew + 825), str(h - eh + 570)], app.env)
        app.settle(1.0)
        small = app.editor_bounds()
        assert abs(small[2] - 825) <= 2 and abs(small[3] - 570) <= 2, "the window did not shrink: %s" % (small,)
        app.screenshot(os.path.join(shots, "4-small.png"))

        assert app.close() == 0, "the app did not quit cleanly"
        saved = app.saved_parameters()
        root = saved_root(app)

    expected_freq = 2500.0 * 2 ** (1 / 12) * 2 ** (1 / 24)
    assert saved["b3_used"] == 1.0, "band 3 is not in use in the saved state"
    assert math.isclose(saved["b3_freq"], expected_freq, rel_tol=1e-3), \
        "typed 2,5 kHz, a semitone up and 1/24 octave right should be %.1f Hz: %s" % (expected_freq, saved["b3_freq"])
    assert math.isclose(saved["b3_gain"], -4.0, abs_tol=1e-3), "typed -3,5 dB and 0.5 dB down: %s" % saved["b3_gain"]
    assert root.get("editorWidth") == "825" and root.get("editorHeight") == "570", \
        "the saved state keeps no size of 825 x 570: %s" % (root.attrib,)

    with StandaloneApp(binary, workdir=workdir) as again:
        reopened = again.editor_bounds()
        again.screenshot(os.path.join(shots, "5-reopened.png"))
        assert abs(reopened[2] - 825) <= 2 and abs(reopened[3] - 570) <= 2, \
            "the app reopened at %s, not at 825 x 570" % (reopened,)
        assert again.close() == 0, "the reopened app did not quit cleanly"


if __name__ == "__main__":
    run_test(test)
