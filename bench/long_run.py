#!/usr/bin/env python3
"""A long unattended run of the real client under Xvfb: the demo service cycles the browser
through lookups (found and locked, not found, failing, found and unlocked) with the lock
markers switching lock mode on and off after each found exam; every message box is closed
with Enter as an invigilator would. Prints the main process's RSS near the start and at the
end, and whether any of lock mode's key grabs is still held once the run ends unlocked.

Usage: long_run.py BUILD_DIR [LOOKUPS]"""

import os
import re
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session, wait_for  # noqa: E402


def rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    total = int(sys.argv[2]) if len(sys.argv) > 2 else 1000
    fetch = re.compile(r"^GET /login/exam/\d+ ua=none$")
    with Session(build, service_args=["--cycle", str(total)], service_lifetime=total * 5 + 600) as s:
        started = time.monotonic()
        s.start_client()
        s.main_window()
        boxes = 0
        samples = []
        last_count, last_change = -1, time.monotonic()
        while True:
            if s.windows("^Quorvex$"):
                s.key("Return")
                boxes += 1
            count = sum(1 for r in s.requests() if fetch.search(r))
            if count != last_count:
                last_count, last_change = count, time.monotonic()
                if count in (20, total // 4, total // 2, 3 * total // 4, total):
                    samples.append((count, rss_kib(s.client.pid)))
                    print("  %5d lookups, main process RSS %6.1f MiB, %.0f s" %
                          (count, samples[-1][1] / 1024.0, time.monotonic() - started), flush=True)
            if s.client.poll() is not None:
                raise SystemExit("the client ended during the run (status %s)" % s.client.returncode)
            if count >= total and time.monotonic() - last_change > 5 and not s.windows("^Quorvex$"):
                break
            if time.monotonic() - last_change > 60:
                raise SystemExit("no lookup for 60 s after %d lookups" % count)
            time.sleep(0.05)
        rss_end = rss_kib(s.client.pid)
        grab = subprocess.run([os.path.join(build, "bench", "GrabCount")], env=s.env(), capture_output=True,
                              text=True)
        held = "none held" if grab.returncode == 0 else "some still held"
        print("lookups: %d in %.0f s; message boxes closed: %d" % (last_count, time.monotonic() - started, boxes))
        print("main process RSS: %.1f MiB after %d lookups, %.1f MiB at the end" %
              (samples[0][1] / 1024.0, samples[0][0], rss_end / 1024.0))
        print("lock mode's key grabs after the final unlock: %s (%s)" % (held, grab.stdout.strip()))
        s.client.terminate()
        status = s.wait_exit(20)
        print("client exit status after the run: %d" % status)
        return 0 if grab.returncode == 0 and status == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
