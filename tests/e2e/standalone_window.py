"""The standalone window around the editor: its own texts are German, and "Auf den Grundzustand
zurücksetzen" in its options menu asks before it resets; cancelled, the band stays, confirmed, it goes.

    /usr/bin/python3 tests/e2e/standalone_window.py <standalone binary> [screenshot folder]
"""

import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from display_editing import PX_PER_DB, find_plot, has_handle, x_for_frequency  # noqa: E402
from standalone_driver import _TITLE_BAR, StandaloneApp, _run, binary_from_args, run_test  # noqa: E402

RESET_TITLE = "Auf den Grundzustand zurücksetzen"


def dialog(app):
    """The window id of the reset question, or None."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", RESET_TITLE], env=app.env,
                           capture_output=True, text=True)
    ids = found.stdout.split()
    return ids[0] if ids else None


def wait_until(check, timeout=5.0):
    deadline = time.time() + timeout
    while not check() and time.time() < deadline:
        time.sleep(0.2)
    return check()


def answer(app, key):
    """Answers the reset question with a key. The question shows before it has the keyboard focus,
    and a key pressed in between (on a busy machine) goes nowhere: pressed again while it stays."""
    for _ in range(3):
        _run(["xdotool", "key", key], app.env)
        if wait_until(lambda: dialog(app) is None, timeout=3.0):
            return True
    return False


def ask_for_reset(app):
    """Opens the options menu in the title bar and chooses its last entry, the reset."""
    x, y, _, _ = app.window_geometry()
    border, _ = app._frame()
    _run(["xdotool", "mousemove", str(x + border + 30), str(y + border + _TITLE_BAR // 2), "click", "1"], app.env)
    app.settle()
    _run(["xdotool", "key", "Up"], app.env)
    app.settle(0.2)
    _run(["xdotool", "key", "Return"], app.env)
    return wait_until(lambda: dialog(app) is not None)


def test():
    binary, shots = binary_from_args()

    with StandaloneApp(binary) as app:
        # The whole window with its title bar and notice, to be looked at.
        _run(["import", "-window", "root", os.path.join(shots, "0-window.png")], app.env, timeout=30)

        left, zero_y, scale = find_plot(app.screenshot(os.path.join(shots, "1-empty.png")))
        x0, y0 = x_for_frequency(left, scale, 1000.0), zero_y - 6.0 * PX_PER_DB * scale
        app.double_click(x0, y0)
        app.move(x0 - 300 * scale, zero_y + 120 * scale)
        box = (int(x0 - 40), int(y0 - 40), int(x0 + 40), int(y0 + 40))
        assert has_handle(app.wait_for(os.path.join(shots, "2-band.png"), lambda p: has_handle(p, box)), box), \
            "no band was created"

        # Asked, and cancelled: nothing changes.
        assert ask_for_reset(app), "choosing the reset asks nothing"
        _run(["import", "-window", "root", os.path.join(shots, "3-asked.png")], app.env, timeout=30)
        assert answer(app, "Escape"), "the question stays after Escape"
        kept = app.wait_for(os.path.join(shots, "4-cancelled.png"), lambda p: has_handle(p, box))
        assert has_handle(kept, box), "a cancelled reset removed the band"

        # Asked again, and confirmed: the band is gone.
        assert ask_for_reset(app), "the second reset asks nothing"
        assert answer(app, "Return"), "the question stays after Return"
        gone = app.wait_for(os.path.join(shots, "5-reset.png"), lambda p: not has_handle(p, box))
        assert not has_handle(gone, box), "a confirmed reset left the band"

        # The window made a new editor; its menu still asks.
        assert ask_for_reset(app), "after a reset, the reset no longer asks"
        answer(app, "Escape")

        assert app.close() == 0, "the app did not quit cleanly"
        assert app.saved_parameters()["b1_used"] == 0.0, "band 1 is still in use after the reset"


if __name__ == "__main__":
    run_test(test)
