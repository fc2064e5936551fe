#!/usr/bin/env python3
"""Figures of the real client on a private Xvfb display with the demo service, printed as
text, each beside Chromium's own kiosk mode on the same exam page in the same run where there
is such a baseline: start-up times (with the start navigation's one-second wait measured by a
second build whose start navigation does not wait, not subtracted), the typed-code and
preset-code lookup turnarounds, and the memory of the whole process tree with the exam page
loaded: RSS, PSS, and the tree's distinct physical pages (root only), which unlike PSS does
not move with whatever else on the machine shares the libraries.

Usage: client_figures.py BUILD_DIR [RUNS] [LOOKUP_RUNS] [NO_WAIT_BUILD_DIR]"""

import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from harness import Session, wait_for  # noqa: E402
from proc_tree import memory  # noqa: E402

EXAM = r"^GET /exam/345678/paper ua=browser$"


def start_times(s, t0, exe_dir=None):
    """Starts the client (from exe_dir's build when given) and returns (window shown, login
    page requested), in ms after t0."""
    if exe_dir:
        s.build_dir = os.path.abspath(exe_dir)
    s.start_client()
    s.main_window(timeout=30)
    window_ms = time.time() * 1000.0 - t0
    s.wait_request(r"^GET /login ua=browser$")
    return window_ms, s.request_times(r"^GET /login ua=browser$")[0] - t0


def typed_run(build):
    with Session(build) as s:
        t0 = time.time() * 1000.0
        window_ms, login_ms = start_times(s, t0)
        wait_for("the login page", lambda: s.region_ink(300, 120, 700, 300) > 500)
        s.type("345678")
        enter = time.time() * 1000.0
        s.key("Return")
        s.wait_request(EXAM)
        exam_ms = s.request_times(EXAM)[0] - enter
        time.sleep(2.0)  # the page drawn and settled
        mem = memory(s.client.pid)
        s.client.terminate()
        s.wait_exit(15)
        return (window_ms, login_ms, exam_ms) + mem


def no_wait_run(build, no_wait):
    with Session(build) as s:
        t0 = time.time() * 1000.0
        result = start_times(s, t0, no_wait)
        s.client.terminate()
        s.wait_exit(15)
        return result


def preset_run(build):
    with Session(build, exam_ini="[CONFIG]\nKEY=345678\n") as s:
        s.start_client()
        s.wait_request(EXAM)
        # The first request of the lookup address, the browser's or the client's own fetch:
        # the client's navigation to the exam page may overtake the browser's own request.
        asked = s.request_times(r"^GET /login/exam/345678 ua=")[0]
        paper = s.request_times(EXAM)[0]
        s.client.terminate()
        s.wait_exit(15)
        return paper - asked


def chromium_run(build):
    """The baseline: Debian's Chromium in its own kiosk mode on the same exam page."""
    exe = shutil.which("chromium")
    if exe is None:
        return None
    with Session(build) as s:
        args = [exe, "--kiosk", "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + os.path.join(s.tmp, "chromium-profile"), "--password-store=basic",
                "http://127.0.0.1:%d/exam/345678/paper" % s.port]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        t0 = time.time() * 1000.0
        p = s._spawn(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("chromium's window", lambda: s.x(
            ["xdotool", "search", "--onlyvisible", "--class", "chromium"], check=False).strip(), 30, 0.01)
        window_ms = time.time() * 1000.0 - t0
        s.wait_request(EXAM)
        first_ms = s.request_times(EXAM)[0] - t0
        time.sleep(2.0)
        return (window_ms, first_ms) + memory(p.pid)


def mib(v):
    return "n/a" if v is None else "%.0f MiB" % v


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    lookups = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    no_wait = sys.argv[4] if len(sys.argv) > 4 else None
    typed, base, quick = [], [], []
    for _ in range(runs):  # interleaved, so that a busy spell of the machine hits all alike
        typed.append(typed_run(build))
        b = chromium_run(build)
        if b is not None:
            base.append(b)
        if no_wait:
            quick.append(no_wait_run(build, no_wait))

    def med(rows, i):
        values = [r[i] for r in rows if r[i] is not None]
        return statistics.median(values) if values else None

    print("client runs: %d (typed code), %d (preset code); Chromium kiosk runs: %d"
          % (runs, lookups, len(base)))
    have_base = bool(base)
    c = lambda label, i, j=None: print(  # noqa: E731
        "  %-56s %6.0f ms%s" % (label, med(typed, i), (
            "   Chromium kiosk %6.0f ms   %.2fx" % (med(base, j), med(typed, i) / med(base, j))
            if have_base and j is not None else "")))
    c("start -> window shown:", 0, 0)
    c("start -> first page requested (one-second wait in):", 1, 1)
    if quick:
        q = med(quick, 1)
        print("  %-56s %6.0f ms%s" % ("the same, a build whose start navigation does not wait:", q, (
            "   Chromium kiosk %6.0f ms   %.2fx" % (med(base, 1), q / med(base, 1)) if have_base else "")))
        print("  %-56s %6.0f ms (measured: the two builds' medians apart)" % (
            "the one-second wait's share of start-up:", med(typed, 1) - q))
    print("  %-56s %6.0f ms" % ("Enter on the code -> exam page requested:", med(typed, 2)))
    print("process tree with the exam page (medians):")
    print("  client: %d processes, distinct physical pages %s, RSS %s, PSS %s"
          % (int(med(typed, 3)), mib(med(typed, 6)), mib(med(typed, 4)), mib(med(typed, 5))))
    if have_base:
        print("  Chromium kiosk: %d processes, distinct physical pages %s, RSS %s, PSS %s"
              % (int(med(base, 2)), mib(med(base, 5)), mib(med(base, 3)), mib(med(base, 4))))
        u, bu = med(typed, 6), med(base, 5)
        print("  client / Chromium: distinct pages %s, RSS %.2fx, PSS %.2fx" % (
            "%.2fx" % (u / bu) if u and bu else "n/a", med(typed, 4) / med(base, 3),
            med(typed, 5) / med(base, 4)))
    else:
        print("baseline: Debian's chromium is not installed; no comparison")
    turn = [preset_run(build) for _ in range(lookups)]
    print("preset-code lookup turnaround (lookup address asked -> browser asks exam page): median"
          " %.0f ms, min %.0f, max %.0f" % (statistics.median(turn), min(turn), max(turn)))


if __name__ == "__main__":
    main()
