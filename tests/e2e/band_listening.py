"""Listening to a band in the real standalone app: "Abhören" lights the band's region on the display and
lights itself, a second click ends it; Ctrl held on the handle listens while the button is down and the
drag still moves the band. The saved state holds the band as dragged and nothing of the listening.

    /usr/bin/python3 tests/e2e/band_listening.py <standalone binary> [screenshot folder]
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from display_editing import PX_PER_DB, find_plot, x_for_frequency  # noqa: E402
from standalone_driver import (StandaloneApp, _run, binary_from_args, colour_distance, hex_colour,  # noqa: E402
                               run_test)

AMBER = hex_colour(0xFFFFCF3F)  # band 1's colour and the lit "Abhören" toggle's
LISTEN_BUTTON = (165.0, 597.0)  # the toggle's centre on the design canvas


def brightness(picture, x, y):
    return sum(picture.getpixel((int(x), int(y)))[:3])


def test():
    binary, shots = binary_from_args()

    with StandaloneApp(binary) as app:
        left, zero_y, scale = find_plot(app.screenshot(os.path.join(shots, "0-empty.png")))

        # A narrow bell at 1 kHz, +6 dB: band 1, selected.
        x0, y0 = x_for_frequency(left, scale, 1000.0), zero_y - 6.0 * PX_PER_DB * scale
        app.double_click(x0, y0)
        away = (x0 - 300 * scale, zero_y + 120 * scale)
        app.move(*away)
        floor = zero_y + 150 * scale  # under the handle, near the plot's floor: the region lights it
        before = app.screenshot(os.path.join(shots, "1-band.png"))

        button = (LISTEN_BUTTON[0] * scale, LISTEN_BUTTON[1] * scale)

        def lit(picture):
            return colour_distance(picture.getpixel((int(button[0]), int(button[1] - 8 * scale))), AMBER) < 40

        app.click(*button)
        app.move(*away)
        heard = app.wait_for(os.path.join(shots, "2-listening.png"), lit)
        assert lit(heard), "the toggle is not lit after a click"
        assert brightness(heard, x0, floor) > brightness(before, x0, floor) + 20, \
            "the band's region is not lit while it is listened to"
        assert brightness(heard, x0 - 250 * scale, floor) <= brightness(before, x0 - 250 * scale, floor) + 3, \
            "the display lights more than the band's region"

        app.click(*button)
        app.move(*away)
        ended = app.wait_for(os.path.join(shots, "3-ended.png"), lambda p: not lit(p))
        assert not lit(ended), "the toggle stays lit after a second click"
        assert abs(brightness(ended, x0, floor) - brightness(before, x0, floor)) <= 3, "the region stays lit"

        # Ctrl held on the handle: heard while pressed, and the drag sweeps the band 120 px up the scale.
        _run(["xdotool", "mousemove", *app._screen(x0, y0)], app.env)
        _run(["xdotool", "keydown", "ctrl"], app.env)
        _run(["xdotool", "mousedown", "1"], app.env)
        x1 = x0 + 120 * scale
        for step in range(1, 13):
            _run(["xdotool", "mousemove", *app._screen(x0 + (x1 - x0) * step / 12, y0)], app.env)
        held = app.wait_for(os.path.join(shots, "4-ctrl-held.png"),
                            lambda p: brightness(p, x1, floor) > brightness(before, x1, floor) + 20)
        _run(["xdotool", "mouseup", "1"], app.env)
        _run(["xdotool", "keyup", "ctrl"], app.env)
        app.move(*away)
        released = app.wait_for(os.path.join(shots, "5-released.png"),
                                lambda p: abs(brightness(p, x1, floor) - brightness(before, x1, floor)) <= 3)
        assert brightness(held, x1, floor) > brightness(before, x1, floor) + 20, \
            "the band is not listened to while Ctrl is held on it"
        assert abs(brightness(released, x1, floor) - brightness(before, x1, floor)) <= 3, \
            "listening goes on after the button is released"

        assert app.close() == 0, "the app did not quit cleanly"
        saved = app.saved_parameters()
        assert saved["b1_used"] == 1.0, "band 1 is not in use in the saved state"
        assert saved["b1_freq"] > 1300.0, "the Ctrl-drag did not move band 1 (saved at %.1f Hz)" % saved["b1_freq"]
        assert not [k for k in saved if "listen" in k.lower() or "abh" in k.lower()], \
            "the saved state holds listening: %s" % sorted(saved)


if __name__ == "__main__":
    run_test(test)
