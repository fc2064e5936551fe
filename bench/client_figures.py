#!/usr/bin/env python3
"""Figures of the real client on a private Xvfb display with the demo service, printed as
text: start-up times, the typed-code and preset-code lookup turnarounds, and the memory of
the whole process tree with the exam page loaded.

Usage: client_figures.py BUILD_DIR [RUNS] [LOOKUP_RUNS]"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session, wait_for  # noqa: E402


def tree(pid):
    """pid and all its descendants."""
    children = {}
    for d in os.listdir("/proc"):
        if d.isdigit():
            try:
                with open("/proc/%s/stat" % d) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(ppid, []).append(int(d))
            except (OSError, IndexError, ValueError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def memory(pid):
    pss = rss = 0
    procs = tree(pid)
    for p in procs:
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
        except OSError:
            pass
    return len(procs), pss / 1024.0, rss / 1024.0


def typed_run(build):
    with Session(build) as s:
        t0 = time.time() * 1000.0
        s.start_client()
        s.main_window(timeout=30)
        window_ms = time.time() * 1000.0 - t0
        s.wait_request(r"^GET /login ua=browser$")
        login_ms = s.request_times(r"^GET /login ua=browser$")[0] - t0
        wait_for("the login page", lambda: s.region_ink(300, 120, 700, 300) > 500)
        s.type("345678")
        enter = time.time() * 1000.0
        s.key("Return")
        s.wait_request(r"^GET /exam/345678/paper ua=browser$")
        exam_ms = s.request_times(r"^GET /exam/345678/paper ua=browser$")[0] - enter
        time.sleep(2.0)  # the page drawn and settled
        procs, pss, rss = memory(s.client.pid)
        s.client.terminate()
        s.wait_exit(15)
        return window_ms, login_ms, exam_ms, procs, pss, rss


def preset_run(build):
    with Session(build, exam_ini="[CONFIG]\nKEY=345678\n") as s:
        s.start_client()
        s.wait_request(r"^GET /exam/345678/paper ua=browser$")
        # The first request of the lookup address, the browser's or the client's own fetch:
        # the client's navigation to the exam page may overtake the browser's own request.
        asked = s.request_times(r"^GET /login/exam/345678 ua=")[0]
        paper = s.request_times(r"^GET /exam/345678/paper ua=browser$")[0]
        s.client.terminate()
        s.wait_exit(15)
        return paper - asked


def chromium_run(build):
    """The baseline: Debian's Chromium in its own kiosk mode on the same exam page."""
    import shutil
    import subprocess
    exe = shutil.which("chromium")
    if exe is None:
        return None
    with Session(build) as s:
        args = [exe, "--kiosk", "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                "--user-data-dir=" + os.path.join(s.tmp, "chromium-profile"), "--password-store=basic",
                "http://127.0.0.1:%d/exam/345678/paper" % s.port]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        t0 = time.time() * 1000.0
        p = s._spawn(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        s.wait_request(r"^GET /exam/345678/paper ua=browser$")
        first_ms = s.request_times(r"^GET /exam/345678/paper ua=browser$")[0] - t0
        time.sleep(2.0)
        procs, pss, rss = memory(p.pid)
        return first_ms, procs, pss, rss


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    lookups = int(sys.argv[3]) if len(sys.argv) > 3 else 20
    typed = [typed_run(build) for _ in range(runs)]
    med = lambda i: statistics.median(r[i] for r in typed)  # noqa: E731
    print("client runs: %d (typed code), %d (preset code)" % (runs, lookups))
    print("start -> window shown:                    median %7.0f ms" % med(0))
    print("start -> login page requested:            median %7.0f ms" % med(1))
    print("Enter on the code -> exam page requested: median %7.0f ms" % med(2))
    print("process tree with the exam page: %d processes, PSS %.0f MiB, RSS %.0f MiB (median)"
          % (int(med(3)), med(4), med(5)))
    base = [r for r in (chromium_run(build) for _ in range(runs)) if r is not None]
    if base:
        bmed = lambda i: statistics.median(r[i] for r in base)  # noqa: E731
        print("baseline, Chromium's own kiosk mode on the exam page (median of %d):" % len(base))
        print("  start -> page requested: %.0f ms (the client: %.0f ms, of which 1000 ms is the start"
              " navigation's one-second timer; %.2fx without it)" %
              (bmed(0), med(1), (med(1) - 1000.0) / bmed(0)))
        print("  process tree: %d processes, PSS %.0f MiB, RSS %.0f MiB (the client: PSS %.2fx, RSS %.2fx)" %
              (int(bmed(1)), bmed(2), bmed(3), med(4) / bmed(2), med(5) / bmed(3)))
    else:
        print("baseline: Debian's chromium is not installed; no comparison")
    turn = [preset_run(build) for _ in range(lookups)]
    print("lookup turnaround (lookup address asked -> browser asks exam page): median %.0f ms, "
          "min %.0f, max %.0f" % (statistics.median(turn), min(turn), max(turn)))


if __name__ == "__main__":
    main()
