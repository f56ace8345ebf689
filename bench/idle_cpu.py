"""CPU the open standalone app uses at rest: no audio, nothing moving, the editor open. Prints the
share of one core over the measuring time.

    /usr/bin/python3 bench/idle_cpu.py "build/Wellenschnitzer_artefacts/Release/Standalone/Vazizirivez Wellenschnitzer" [seconds]
"""

import os
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))

from standalone_driver import StandaloneApp  # noqa: E402


def main():
    binary = sys.argv[1]
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    with StandaloneApp(binary) as app:
        # Let start-up work (fonts, first paints, the device scan) finish before measuring.
        app.settle(3.0)
        start_cpu, start = app.cpu_seconds(), time.monotonic()
        time.sleep(seconds)
        used, elapsed = app.cpu_seconds() - start_cpu, time.monotonic() - start
        print("idle CPU over %.1f s: %.2f %% of one core (%.3f s)" % (elapsed, 100.0 * used / elapsed, used))


if __name__ == "__main__":
    main()
