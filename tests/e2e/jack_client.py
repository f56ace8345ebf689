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


def test():
    binary, _ = binary_from_args()
    if shutil.which("jackd") is None or shutil.which("jack_lsp") is None:
        raise Skip("jackd or jack_lsp is not installed")

    # A server name of our own: a user's JACK server, if one runs, stays out of it.
    server = "wellenschnitzer-e2e-%d" % os.getpid()
    os.environ["JACK_DEFAULT_SERVER"] = server
    env = dict(os.environ)

    jackd = subprocess.Popen(["jackd", "--no-realtime", "-n", server, "-d", "dummy", "-r", "48000", "-p", "256"],
                             env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        if not wait_for(lambda: jackd.poll() is not None or "system:playback_1" in connections(env), 15):
            raise AssertionError("the JACK server did not come up")
        if jackd.poll() is not None:
            raise Skip("jackd could not start here (exit code %d)" % jackd.returncode)

        app = StandaloneApp(binary)
        os.makedirs(os.path.dirname(app.settings_path()), exist_ok=True)
        with open(app.settings_path(), "w") as f:
            f.write(SETTINGS)

        with app:
            wired = {"%s:in_1" % CLIENT: "system:capture_1", "%s:in_2" % CLIENT: "system:capture_2",
                     "%s:out_1" % CLIENT: "system:playback_1", "%s:out_2" % CLIENT: "system:playback_2"}

            def all_wired():
                ports = connections(env)
                return all(target in ports.get(port, ()) for port, target in wired.items())

            wait_for(all_wired, 20)
            ports = connections(env)
            ours = sorted(p for p in ports if p.startswith(CLIENT + ":"))
            assert ours == sorted(wired), "the app's JACK ports: %s" % ours
            for port, target in wired.items():
                assert target in ports[port], "%s is not wired to %s: %s" % (port, target, ports[port])

            assert app.close() == 0, "the app did not quit cleanly"

        saved = ElementTree.parse(os.path.join(app.home, ".config", SETTINGS_NAME)).getroot()
        setups = list(saved.iter("DEVICESETUP"))
        assert setups and setups[0].get("deviceType") == "JACK", "JACK was not kept as the audio system"
        assert not any(p.startswith(CLIENT + ":") for p in connections(env)), "the app's ports outlived it"
    finally:
        jackd.terminate()
        try:
            jackd.wait(10)
        except subprocess.TimeoutExpired:
            jackd.kill()
            jackd.wait()


if __name__ == "__main__":
    run_test(test)
