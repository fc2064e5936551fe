#!/usr/bin/env python3
"""The cost of an exam page with a one-second clock, the client beside Chromium's own kiosk
mode in the same run: each shows the page on a private Xvfb display of the same size with the
exam session's openbox, and after the page has settled the whole process tree's CPU time
(the scheduler's run time of every thread) and wake-ups (voluntary context switches of every
thread: each is a sleep that a wake-up ends) are counted over a window, scaled to one minute. The client runs as it chooses
to draw on this machine and, for reference, on the GPU path forced onto this machine's
OpenGL (QSG_RHI_BACKEND=opengl).

Usage: clock_page.py BUILD_DIR [RUNS] [WINDOW_SECONDS]   (medians of RUNS; defaults 5 and 20)"""

import os
import shutil
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
sys.path.insert(0, HERE)
from harness import Session, service_port  # noqa: E402
from standin import StandIn, html  # noqa: E402
from proc_tree import tree  # noqa: E402

SETTLE_S = 5.0

CLOCK_PAGE = html("""<div style="font:48px sans-serif;padding:80px">Time left:
<span id="t">90:00</span></div><p style="padding:0 80px;font:18px sans-serif">Question 1 of 40.
Read each question carefully before you answer.</p><script>
var left = 90 * 60;
setInterval(function () {
  left -= 1;
  var m = Math.floor(left / 60), s = left % 60;
  document.getElementById('t').textContent = m + ':' + (s < 10 ? '0' : '') + s;
}, 1000);</script>""")


def counters(pid):
    """{(pid, tid): (CPU ns, context switches)} over the tree's threads; the CPU time is the
    scheduler's own count (schedstat), finer than the clock ticks of stat."""
    out = {}
    for p in tree(pid):
        try:
            tids = os.listdir("/proc/%d/task" % p)
        except OSError:
            continue
        for t in tids:
            try:
                with open("/proc/%d/task/%s/schedstat" % (p, t)) as f:
                    ns = int(f.read().split()[0])
                switches = 0
                with open("/proc/%d/task/%s/status" % (p, t)) as f:
                    for line in f:
                        # A thread that goes to sleep and is woken again; being pre-empted
                        # (the involuntary switches) is the machine's load, not a wake-up.
                        if line.startswith("voluntary_ctxt_switches"):
                            switches += int(line.split()[1])
                out[(p, t)] = (ns, switches)
            except (OSError, IndexError, ValueError):
                pass
    return out


def measure(pid, window):
    """CPU ms per minute, wake-ups per minute and processes of the tree over the window; a
    thread that ends within the window is not counted."""
    before = counters(pid)
    time.sleep(window)
    after = counters(pid)
    cpu = switches = 0
    for key, (ns, sw) in after.items():
        n0, s0 = before.get(key, (0, 0))
        cpu += ns - n0
        switches += sw - s0
    scale = 60.0 / window
    return cpu / 1e6 * scale, switches * scale, len(tree(pid))


def assert_ticking(session, who):
    """A figure counts only for a page that is really drawn anew every second."""
    before = session.region_pixels(0, 60, 800, 200)
    time.sleep(1.2)
    if session.region_pixels(0, 60, 800, 200) == before:
        raise AssertionError("%s does not draw the clock's ticks" % who)


def routes():
    def page(st, req):
        return 200, "text/html", CLOCK_PAGE

    return {"/": page}


def client_run(build, window, env=None):
    port = service_port(os.path.abspath(build))
    with StandIn(port, routes()) as svc, Session(build, port=None) as s:
        # As deployed: the engine's GPU use is the client's own choice (the tests turn it off).
        s.start_client(env=dict({"QTWEBENGINE_CHROMIUM_FLAGS": ""}, **(env or {})))
        s.main_window()
        start = time.monotonic()
        while not any(r.startswith("GET /login ") for r in svc.requests()):
            if time.monotonic() - start > 30:
                raise AssertionError("the client never asked for the page")
            time.sleep(0.05)
        time.sleep(SETTLE_S)
        figures = measure(s.client.pid, window)
        assert_ticking(s, "the client")
        s.client.terminate()
        s.wait_exit(15)
        return figures


def chromium_run(build, window):
    exe = shutil.which("chromium")
    if exe is None:
        return None
    port = service_port(os.path.abspath(build))
    with StandIn(port, routes()) as svc, Session(build, port=None) as s:
        args = [exe, "--kiosk", "--no-first-run", "--no-default-browser-check", "--disable-gpu",
                "--disable-background-networking", "--disable-component-update", "--disable-sync",
                "--user-data-dir=" + os.path.join(s.tmp, "chromium-profile"), "--password-store=basic",
                "http://127.0.0.1:%d/login" % port]
        if os.geteuid() == 0:
            args.insert(1, "--no-sandbox")
        p = s._spawn(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        start = time.monotonic()
        while not any(r.startswith("GET /login ") for r in svc.requests()):
            if time.monotonic() - start > 30:
                raise AssertionError("chromium never asked for the page")
            time.sleep(0.05)
        time.sleep(SETTLE_S)
        figures = measure(p.pid, window)
        assert_ticking(s, "chromium")
        return figures


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    window = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
    kinds = [("client", lambda: client_run(build, window)),
             ("client, GPU path forced", lambda: client_run(build, window, {"QSG_RHI_BACKEND": "opengl"})),
             ("chromium kiosk", lambda: chromium_run(build, window))]
    results = {name: [] for name, _ in kinds}
    for _ in range(runs):  # interleaved, so that a busy spell of the machine hits all alike
        for name, run in kinds:
            r = run()
            if r is not None:
                results[name].append(r)
    print("clock page (one-second countdown), process tree over %.0f s after %.0f s to settle,"
          " per minute, medians of %d" % (window, SETTLE_S, runs))
    base = results["chromium kiosk"]
    bcpu = statistics.median(r[0] for r in base) if base else None
    bwake = statistics.median(r[1] for r in base) if base else None
    for name, _ in kinds:
        rs = results[name]
        if not rs:
            print("  %-26s not measured (chromium is not installed)" % name)
            continue
        cpu = statistics.median(r[0] for r in rs)
        wake = statistics.median(r[1] for r in rs)
        ratio = ("  %.2fx / %.2fx Chromium" % (cpu / bcpu, wake / bwake)) if bcpu else ""
        print("  %-26s CPU %6.0f ms/min, wake-ups %7.0f /min, %d processes%s" % (
            name, cpu, wake, int(statistics.median(r[2] for r in rs)), ratio))


if __name__ == "__main__":
    main()
