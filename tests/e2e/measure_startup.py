"""Measures the program in a pseudo-terminal: the time from start to the
first prompt on screen, and its resident memory while the form waits.
Not a test; run by hand:  /usr/bin/python3 measure_startup.py BINARY [RUNS]"""

import statistics
import sys
import time

from harness import Session
from test_e2e import shown_title


def status_kb(pid, field):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return -1


def main():
    binary = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 20
    times_ms, rss_kb, hwm_kb = [], [], []
    for _ in range(runs):
        start = time.monotonic()
        s = Session([binary])
        s.wait_for(shown_title, what="the first prompt")
        times_ms.append((time.monotonic() - start) * 1000.0)
        rss_kb.append(status_kb(s.pid, "VmRSS"))
        hwm_kb.append(status_kb(s.pid, "VmHWM"))
        s.close()
    print("start to first prompt: median %.1f ms, max %.1f ms over %d runs"
          % (statistics.median(times_ms), max(times_ms), runs))
    print("VmRSS at the first prompt: median %d kB; VmHWM median %d kB"
          % (statistics.median(rss_kb), statistics.median(hwm_kb)))


if __name__ == "__main__":
    main()
