"""Drives the built standalone app like a user: its own X server, a private home, xdotool for the
mouse and keyboard, imagemagick for screenshots, and the wrapper's settings file to read back what
the user did.

Coordinates passed to the pointer functions are in editor pixels: (0, 0) is the editor's top-left
corner, whatever the window's position and the wrapper's title bar.

A test that cannot get a display raises Skip; run_test() turns it into CTest's skip code.
"""

import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

from PIL import Image

SKIP_CODE = 77
WINDOW_TITLE = "Vazizirivez Wellenschnitzer"
SETTINGS_NAME = "Vazizirivez Wellenschnitzer.settings"
EDITOR_SIZE = (1100, 760)

# The wrapper's window: the framework's title bar and the bar that says the input is muted.
_TITLE_BAR = 26
_NOTIFICATION_BAR = 30

# The framework's own base64 flavour (MemoryBlock::toBase64Encoding): "<size>.<chars>", six bits per
# character taken little-endian from the byte stream, with this alphabet.
_FRAMEWORK_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"

# The framework's binary XML container: magic "VC2!" as a little-endian word, the text's length,
# then the UTF-8 text.
_XML_MAGIC = 0x21324356


class Skip(Exception):
    """No display could be started: the test cannot run here."""


def decode_framework_base64(text):
    size_text, _, chars = text.partition(".")
    size = int(size_text)
    bits = 0
    for index, char in enumerate(chars):
        bits |= _FRAMEWORK_BASE64.index(char) << (6 * index)
    return bits.to_bytes((len(chars) * 6 + 7) // 8, "little")[:size]


def decode_state(blob):
    """The plug-in's stored state: parameter id -> value."""
    magic, length = struct.unpack_from("<II", blob, 0)
    if magic != _XML_MAGIC:
        raise ValueError("not a stored state")
    text = blob[8 : 8 + length].rstrip(b"\0").decode("utf-8")
    root = ElementTree.fromstring(text)
    return {p.get("id"): float(p.get("value")) for p in root.iter("PARAM")}


def _run(args, env, timeout=10):
    return subprocess.run(args, env=env, check=True, capture_output=True, text=True, timeout=timeout)


class StandaloneApp:
    """The standalone app on a private X server with a private home, for one test."""

    def __init__(self, binary, workdir=None, screen=(1600, 1200), editor_size=EDITOR_SIZE):
        self.binary = os.path.abspath(binary)
        self.workdir = workdir or tempfile.mkdtemp(prefix="wellenschnitzer-e2e-")
        self.home = os.path.join(self.workdir, "home")
        self.screen = screen
        self.editor_size = editor_size
        self.xvfb = None
        self.app = None
        self.window = None
        self.env = None

    # Start and stop -----------------------------------------------------------------------------

    def __enter__(self):
        try:
            self._start_display()
            self._start_app()
        except BaseException:
            self.stop()
            raise
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _start_display(self):
        if shutil.which("Xvfb") is None or shutil.which("xdotool") is None:
            raise Skip("Xvfb or xdotool is not installed")

        # Xvfb picks a free display itself and tells us its number.
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % self.screen, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        deadline = time.time() + 15
        while not number.endswith(b"\n") and time.time() < deadline:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        if not number.strip().isdigit():
            raise Skip("no X display could be started")

        os.makedirs(self.home, exist_ok=True)
        self.env = {k: v for k, v in os.environ.items() if not k.startswith("XDG_")}
        self.env.update(HOME=self.home, DISPLAY=":" + number.decode().strip())
        self.env.pop("XAUTHORITY", None)

    def _start_app(self):
        self.app = subprocess.Popen([self.binary], env=self.env, cwd=self.home,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.time() + 60
        while time.time() < deadline:
            if self.app.poll() is not None:
                raise RuntimeError("the app exited at start with code %d" % self.app.returncode)
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", WINDOW_TITLE],
                                   env=self.env, capture_output=True, text=True)
            ids = found.stdout.split()
            if ids:
                self.window = ids[0]
                break
            time.sleep(0.2)
        if self.window is None:
            raise RuntimeError("the app's window did not appear")
        self.settle(1.0)

    def stop(self):
        if self.app is not None and self.app.poll() is None:
            self.app.send_signal(signal.SIGTERM)
            try:
                self.app.wait(10)
            except subprocess.TimeoutExpired:
                self.app.kill()
                self.app.wait()
        if self.xvfb is not None and self.xvfb.poll() is None:
            self.xvfb.terminate()
            try:
                self.xvfb.wait(10)
            except subprocess.TimeoutExpired:
                self.xvfb.kill()
                self.xvfb.wait()

    def close(self, timeout=20):
        """Presses the window's own close button, so the wrapper saves its settings, and waits for the
        app to quit."""
        x, y, w, _ = self.window_geometry()
        border, _ = self._frame()
        # The close button is the rightmost of the title bar's buttons, 23 px wide and a quarter of
        # that in from the right edge.
        _run(["xdotool", "mousemove", str(x + w - border - 17), str(y + border + _TITLE_BAR // 2),
              "click", "1"], self.env)
        self.app.wait(timeout)
        return self.app.returncode

    # Geometry -----------------------------------------------------------------------------------

    def window_geometry(self):
        out = _run(["xdotool", "getwindowgeometry", "--shell", self.window], self.env).stdout
        values = dict(line.split("=", 1) for line in out.split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def _frame(self):
        """The wrapper's frame around the editor: border width and the height above the editor. The
        border is 4 px when the editor is resizable and 1 px otherwise; above the editor sit the title bar
        and, while the input is muted, the wrapper's notification bar. The combination that leaves the
        editor's own aspect ratio is the one on screen."""
        _, _, w, h = self.window_geometry()
        aspect = self.editor_size[0] / self.editor_size[1]
        candidates = [(border, border + _TITLE_BAR + bar) for border in (4, 1) for bar in (_NOTIFICATION_BAR, 0)]
        return min(candidates, key=lambda c: abs((w - 2 * c[0]) / (h - c[1] - c[0]) - aspect))

    def editor_bounds(self):
        """Screen rectangle (x, y, w, h) of the editor."""
        x, y, w, h = self.window_geometry()
        border, top = self._frame()
        return x + border, y + top, w - 2 * border, h - top - border

    def editor_origin(self):
        x, y, _, _ = self.editor_bounds()
        return x, y

    def scale(self):
        """The editor's size over its design size."""
        return self.editor_bounds()[2] / self.editor_size[0]

    def _screen(self, ex, ey):
        ox, oy = self.editor_origin()
        return str(int(round(ox + ex))), str(int(round(oy + ey)))

    # Pointer and keyboard ------------------------------------------------------------------------

    def move(self, ex, ey):
        _run(["xdotool", "mousemove", *self._screen(ex, ey)], self.env)
        self.settle()

    def click(self, ex, ey, button=1):
        _run(["xdotool", "mousemove", *self._screen(ex, ey), "click", str(button)], self.env)
        self.settle()

    def double_click(self, ex, ey):
        _run(["xdotool", "mousemove", *self._screen(ex, ey), "click", "--repeat", "2", "--delay", "80", "1"],
             self.env)
        self.settle()

    def drag(self, ex0, ey0, ex1, ey1, modifiers=(), steps=12):
        """Presses at the first point, moves in steps to the second and releases there, with the given
        keys (xdotool names such as "shift" or "alt") held throughout."""
        _run(["xdotool", "mousemove", *self._screen(ex0, ey0)], self.env)
        for key in modifiers:
            _run(["xdotool", "keydown", key], self.env)
        _run(["xdotool", "mousedown", "1"], self.env)
        for step in range(1, steps + 1):
            t = step / steps
            _run(["xdotool", "mousemove", *self._screen(ex0 + (ex1 - ex0) * t, ey0 + (ey1 - ey0) * t)], self.env)
            time.sleep(0.02)
        _run(["xdotool", "mouseup", "1"], self.env)
        for key in reversed(modifiers):
            _run(["xdotool", "keyup", key], self.env)
        self.settle()

    def scroll(self, ex, ey, clicks):
        """Wheel steps at a point: positive away from the user (up), negative towards."""
        button = "4" if clicks > 0 else "5"
        _run(["xdotool", "mousemove", *self._screen(ex, ey), "click", "--repeat", str(abs(clicks)),
              "--delay", "40", button], self.env)
        self.settle()

    def key(self, *keys):
        _run(["xdotool", "key", *keys], self.env)
        self.settle()

    def settle(self, seconds=0.4):
        """Gives the app time to handle events and repaint (its timers run at 15 and 30 Hz)."""
        time.sleep(seconds)

    # Pictures and state --------------------------------------------------------------------------

    def screenshot(self, path):
        """Saves the editor's picture as a PNG and returns it as a PIL image in editor pixels."""
        full = path + ".root.png"
        _run(["import", "-window", "root", full], self.env, timeout=30)
        x, y, w, h = self.editor_bounds()
        with Image.open(full) as root:
            editor = root.convert("RGB").crop((x, y, x + w, y + h))
        os.remove(full)
        editor.save(path)
        return editor

    def wait_for(self, path, check, timeout=5.0):
        """Takes screenshots until check(picture) holds or the time is up, and returns the last picture
        (saved at path): on a busy machine the app may need longer than settle() to show a change."""
        deadline = time.time() + timeout
        while True:
            picture = self.screenshot(path)
            if check(picture) or time.time() > deadline:
                return picture
            time.sleep(0.2)

    def cpu_seconds(self):
        """User plus system CPU time the app has used so far."""
        with open("/proc/%d/stat" % self.app.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def settings_path(self):
        return os.path.join(self.home, ".config", SETTINGS_NAME)

    def saved_parameters(self):
        """Parameter id -> value from the state the wrapper saved when its window closed."""
        root = ElementTree.parse(self.settings_path()).getroot()
        for value in root.iter("VALUE"):
            if value.get("name") == "filterState":
                return decode_state(decode_framework_base64(value.get("val")))
        raise KeyError("the settings hold no plug-in state")


# Picture checks -------------------------------------------------------------------------------


def colour_distance(a, b):
    return max(abs(int(x) - int(y)) for x, y in zip(a[:3], b[:3]))


def find_colour(image, colour, box=None, tolerance=24):
    """Centre (x, y) and pixel count of the pixels within `tolerance` of `colour` inside `box`
    (left, top, right, bottom), or None when there are none."""
    left, top, right, bottom = box or (0, 0, image.width, image.height)
    pixels = image.load()
    xs = ys = count = 0
    for y in range(max(0, top), min(image.height, bottom)):
        for x in range(max(0, left), min(image.width, right)):
            if colour_distance(pixels[x, y], colour) <= tolerance:
                xs += x
                ys += y
                count += 1
    if count == 0:
        return None
    return xs / count, ys / count, count


def find_blob(image, colour, box=None, tolerance=24, radius=8):
    """Centre (x, y) and pixel count of the densest cluster of pixels near `colour` inside `box`: a
    filled handle stands out from thin curves of the same colour. None when no pixel matches."""
    left, top, right, bottom = box or (0, 0, image.width, image.height)
    pixels = image.load()
    matches = [(x, y) for y in range(max(0, top), min(image.height, bottom))
               for x in range(max(0, left), min(image.width, right))
               if colour_distance(pixels[x, y], colour) <= tolerance]
    if not matches:
        return None
    cells = {}
    for x, y in matches:
        cells.setdefault((x // radius, y // radius), []).append((x, y))

    def around(cell):
        cx, cy = cell
        return [p for dx in (-1, 0, 1) for dy in (-1, 0, 1) for p in cells.get((cx + dx, cy + dy), [])]

    best = max(cells, key=lambda cell: len(around(cell)))
    cluster = around(best)
    return (sum(p[0] for p in cluster) / len(cluster), sum(p[1] for p in cluster) / len(cluster), len(cluster))


def hex_colour(argb):
    """(r, g, b) of a 0xAARRGGBB value."""
    return (argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF


def run_test(test):
    """Runs test() and exits with CTest's codes: 0 passed, 1 failed, 77 skipped."""
    try:
        test()
    except Skip as reason:
        print("SKIPPED: %s" % reason)
        sys.exit(SKIP_CODE)
    except AssertionError as failure:
        print("FAILED: %s" % failure)
        sys.exit(1)
    print("passed")
    sys.exit(0)


def binary_from_args():
    if len(sys.argv) < 2 or not os.access(sys.argv[1], os.X_OK):
        print("usage: %s <standalone binary> [screenshot folder]" % sys.argv[0])
        sys.exit(2)
    shots = sys.argv[2] if len(sys.argv) > 2 else tempfile.mkdtemp(prefix="wellenschnitzer-shots-")
    os.makedirs(shots, exist_ok=True)
    return sys.argv[1], shots

