"""The standalone app in a JACK graph: a JACK server of its own (the dummy back end, no sound card) runs,
the app starts with JACK as its audio system, registers as the client "Vazizirivez Wellenschnitzer"
with two inputs and two outputs wired to the server's system ports, and keeps JACK as its choice when
its window closes. The other end-to-end tests run with no JACK server and show that the app then
starts on ALSA."""

import os
import shutil
import subprocess
import sys
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from standalone_driver import SETTINGS_NAME, Skip, StandaloneApp, binary_from_args, run_test  # noqa: E402

CLIENT = "Vazizirivez Wellenschnitzer"

# The wrapper's settings as the framework stores them, with JACK chosen in its audio dialog, so that
# the test does not depend on whether ALSA finds a sound card first.
SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="256"/>
  </VALUE>
</PROPERTIES>
"""


def connections(env):
    """Port -> ports it is connected to, as jack_lsp -c prints them."""
    out = subprocess.run(["jack_lsp", "-c"], env=env, capture_output=True, text=True, timeout=10).stdout
    ports = {}
    current = None
    for line in out.splitlines():
        if line.startswith(" ") and current is not None:
            ports[current].add(line.strip())
        elif line.strip():
            current = line.strip()
            ports[current] = set()
    return ports


def wait_for(condition, seconds):
    deadline = time.time() + seconds
    while time.time() < deadline:
        result = condition()
        if result:
            return result
        time.sleep(0.2)
    return condition()


class JackServer:
    """A JACK server of the test's own on the dummy back end (no sound card), under a name of its own so
    that a user's server, if one runs, stays out of it; the environment points JACK clients at it."""

    def __init__(self, name, *backend_args):
        self.name = name
        self.backend_args = backend_args
        self.process = None
        self.env = None

    def __enter__(self):
        if shutil.which("jackd") is None or shutil.which("jack_lsp") is None:
            raise Skip("jackd or jack_lsp is not installed")
        os.environ["JACK_DEFAULT_SERVER"] = self.name
        self.env = dict(os.environ)
        self.process = subprocess.Popen(
            ["jackd", "--no-realtime", "-n", self.name, "-d", "dummy", "-r", "48000", "-p", "256"]
            + list(self.backend_args), env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            if not wait_for(lambda: self.process.poll() is not None or "system:playback_1" in connections(self.env),
                            15):
                raise AssertionError("the JACK server did not come up")
            if self.process.poll() is not None:
                raise Skip("jackd could not start here (exit code %d)" % self.process.returncode)
        except BaseException:
            self.__exit__()
            raise
        return self

    def __exit__(self, *exc):
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return False


def assert_app_wired(env, wired, seconds=20):
    """Waits until each of the app's ports is connected to its target, then checks that the app has these
    ports and no others."""
    def all_wired():
        ports = connections(env)
        return all(target in ports.get(port, ()) for port, target in wired.items())

    wait_for(all_wired, seconds)
    ports = connections(env)
    ours = sorted(p for p in ports if p.startswith(CLIENT + ":"))
    assert ours == sorted(wired), "the app's JACK ports: %s" % ours
    for port, target in wired.items():
        assert target in ports[port], "%s is not wired to %s: %s" % (port, target, ports[port])


def test():
    binary, _ = binary_from_args()

    with JackServer("wellenschnitzer-e2e-%d" % os.getpid()) as jack:
        app = StandaloneApp(binary)
        os.makedirs(os.path.dirname(app.settings_path()), exist_ok=True)
        with open(app.settings_path(), "w") as f:
            f.write(SETTINGS)

        with app:
            assert_app_wired(jack.env, {"%s:in_1" % CLIENT: "system:capture_1",
                                        "%s:in_2" % CLIENT: "system:capture_2",
                                        "%s:out_1" % CLIENT: "system:playback_1",
                                        "%s:out_2" % CLIENT: "system:playback_2"})
            assert app.close() == 0, "the app did not quit cleanly"

        saved = ElementTree.parse(os.path.join(app.home, ".config", SETTINGS_NAME)).getroot()
        setups = list(saved.iter("DEVICESETUP"))
        assert setups and setups[0].get("deviceType") == "JACK", "JACK was not kept as the audio system"
        assert not any(p.startswith(CLIENT + ":") for p in connections(jack.env)), "the app's ports outlived it"


if __name__ == "__main__":
    run_test(test)
