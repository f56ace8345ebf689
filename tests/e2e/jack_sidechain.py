"""The standalone app keyed from its inputs 3 and 4: a JACK server of its own (the dummy back end, four
capture ports, no sound card) runs, the app starts on JACK with a stored session of one dynamic bell at
1 kHz keyed from outside ("Extern"), and registers four inputs, wired to the four capture ports. A JACK
client of the test then plays a quiet 1 kHz tone into inputs 1 and 2 and records the app's outputs: the
tone passes unchanged while inputs 3 and 4 are silent, is ducked while a loud tone plays into them, and
comes back when they fall silent again. After a reset from the window's menu (a new processor), the app
still has its four inputs, plays the tone, and quits cleanly."""

import math
import os
import struct
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from standalone_driver import Skip, StandaloneApp, binary_from_args, run_test  # noqa: E402
from jack_client import CLIENT, JackServer, assert_app_wired  # noqa: E402
from standalone_window import ask_for_reset, dialog, wait_until  # noqa: E402

# The framework's base64 flavour and binary XML container, as standalone_driver reads them.
_FRAMEWORK_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
_XML_MAGIC = 0x21324356

# Band 1: a bell at 1 kHz that cuts by up to 12 dB once its region passes -30 dB, keyed from outside.
SESSION = {"b1_used": 1, "b1_freq": 1000, "b1_gain": 0, "b1_q": 1, "b1_range": -12, "b1_thresh": -30,
           "b1_attack": 5, "b1_release": 50, "b1_key": 1}

MAIN_AMPLITUDE = 0.01   # -40 dB: far below the threshold
KEY_AMPLITUDE = 0.5     # -6 dB: far above it


def encode_framework_base64(data):
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return "%d.%s" % (len(data), "".join(_FRAMEWORK_BASE64[(bits >> (6 * i)) & 63] for i in range(count)))


def stored_session(parameters):
    text = '<?xml version="1.0" encoding="UTF-8"?>\n<WELLENSCHNITZER>%s</WELLENSCHNITZER>' % "".join(
        '<PARAM id="%s" value="%s"/>' % (name, value) for name, value in parameters.items())
    body = text.encode("utf-8") + b"\0"
    return struct.pack("<II", _XML_MAGIC, len(body)) + body


def settings():
    return """<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="%s"/>
</PROPERTIES>
""" % encode_framework_base64(stored_session(SESSION))


class TonePlayer:
    """A JACK client of the test: a 1 kHz tone into the app's main and key inputs, its outputs recorded as
    a running sum of squares."""

    def __init__(self, server):
        import jack  # Debian's python3-jack-client, installed by the set-up

        self.client = jack.Client("wellenschnitzer-e2e-tones", servername=server, no_start_server=True)
        self.main = [self.client.outports.register("main_%d" % i) for i in (1, 2)]
        self.key = [self.client.outports.register("key_%d" % i) for i in (1, 2)]
        self.record = [self.client.inports.register("rec_%d" % i) for i in (1, 2)]
        self.period = [math.sin(2 * math.pi * i / 48) for i in range(48)]  # 1 kHz at 48 kHz
        self.position = 0
        self.key_level = 0.0
        self.lock = threading.Lock()
        self.squares = 0.0
        self.samples = 0
        self.client.set_process_callback(self.process)

    def process(self, frames):
        start = self.position % 48
        tone = [self.period[(start + i) % 48] for i in range(frames)]
        self.position += frames
        for port, level in ((p, MAIN_AMPLITUDE) for p in self.main):
            port.get_buffer()[:] = struct.pack("%df" % frames, *(level * t for t in tone))
        key = self.key_level
        for port in self.key:
            port.get_buffer()[:] = struct.pack("%df" % frames, *(key * t for t in tone))
        recorded = struct.unpack("%df" % frames, bytes(self.record[0].get_buffer()))
        with self.lock:
            self.squares += sum(x * x for x in recorded)
            self.samples += frames

    def level_db(self, seconds):
        """The recorded left output's level over the next seconds, in dB."""
        with self.lock:
            self.squares, self.samples = 0.0, 0
        time.sleep(seconds)
        with self.lock:
            squares, samples = self.squares, self.samples
        assert samples > 0, "nothing was recorded"
        return 10 * math.log10(max(squares / samples, 1e-20))


def test():
    binary, _ = binary_from_args()
    try:
        import jack  # noqa: F401
    except ImportError:
        raise Skip("python3-jack-client is not installed")

    server = "wellenschnitzer-e2e-key-%d" % os.getpid()
    with JackServer(server, "-C", "4", "-P", "2") as jack_server:
        app = StandaloneApp(binary)
        os.makedirs(os.path.dirname(app.settings_path()), exist_ok=True)
        with open(app.settings_path(), "w") as f:
            f.write(settings())

        with app:
            wired = {"%s:in_%d" % (CLIENT, i): "system:capture_%d" % i for i in (1, 2, 3, 4)}
            wired.update({"%s:out_%d" % (CLIENT, i): "system:playback_%d" % i for i in (1, 2)})
            assert_app_wired(jack_server.env, wired)

            tones = TonePlayer(server)
            with tones.client:
                for i in (1, 2):
                    tones.client.connect(tones.main[i - 1], "%s:in_%d" % (CLIENT, i))
                    tones.client.connect(tones.key[i - 1], "%s:in_%d" % (CLIENT, i + 2))
                    tones.client.connect("%s:out_%d" % (CLIENT, i), tones.record[i - 1])

                time.sleep(1.0)
                unkeyed = tones.level_db(1.0)
                tones.key_level = KEY_AMPLITUDE
                time.sleep(1.0)
                keyed = tones.level_db(1.0)
                tones.key_level = 0.0
                time.sleep(1.5)
                released = tones.level_db(1.0)

                print("output: %.2f dB unkeyed, %.2f dB keyed, %.2f dB after the key" % (unkeyed, keyed, released))
                tone_db = 20 * math.log10(MAIN_AMPLITUDE / math.sqrt(2))
                assert abs(unkeyed - tone_db) < 1.0, "the tone did not pass unchanged: %.2f dB" % unkeyed
                assert keyed - unkeyed < -9.0, "the key did not duck the band: %.2f dB" % (keyed - unkeyed)
                assert abs(released - unkeyed) < 1.0, "the band did not come back: %.2f dB" % released

                # A reset makes a new processor: it is played from the same four inputs, without the band.
                assert ask_for_reset(app), "the reset did not ask"
                subprocess.run(["xdotool", "key", "Return"], env=app.env, check=True, timeout=10)
                assert wait_until(lambda: dialog(app) is None), "the reset question stays"
                time.sleep(1.0)
                tones.key_level = KEY_AMPLITUDE
                time.sleep(0.5)
                after_reset = tones.level_db(1.0)
                print("output after the reset, keyed: %.2f dB" % after_reset)
                assert abs(after_reset - tone_db) < 1.0, "after the reset the tone is %.2f dB" % after_reset

            # The tone client is gone: the app's own wiring is what is left.
            assert_app_wired(jack_server.env, wired)
            assert app.close() == 0, "the app did not quit cleanly"


if __name__ == "__main__":
    run_test(test)
