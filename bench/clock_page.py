#!/usr/bin/env python3
"""The cost of an exam page with a one-second clock, the client beside Chromium's own kiosk
mode in the same run: each shows the page on a private Xvfb display of the same size with the
exam session's openbox, and after the page has settled the whole process tree's CPU time
(the scheduler's run time of every thread) and wake-ups (voluntary context switches of every
thread: each is a sleep that a wake-up ends) are counted over a window, scaled to one minute. The client runs as it chooses
to draw on this machine and, for reference, on the GPU path forced onto this machine's
OpenGL (QSG_RHI_BACKEND=opengl).

Usage: clock_page.py BUILD_DIR [RUNS] [WINDOW_SECONDS]   (medians of RUNS; defaults 5 and 20)

CLOCK_KINDS=client,chromium leaves the GPU path out (names: client, gpu, chromium);
CLOCK_BREAKDOWN=1 also prints, for each kind, the median per process role (the engine's
--type= of its command line, "main" for the browser process) and per thread name."""

import os
import re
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


def role(pid):
    """The process's part in the tree: the engine's --type= value, or "main"."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            # The engine rewrites its subprocesses' titles: one string, spaces between.
            args = f.read().replace(b"\0", b" ").split()
    except OSError:
        return "?"
    for a in args:
        if a.startswith(b"--type="):
            kind = a[7:].decode(errors="replace")
            for b in args:
                if b.startswith(b"--utility-sub-type="):
                    kind += ":" + b[19:].decode(errors="replace").rsplit(".", 1)[-1]
            return kind
    return "main"


def thread_name(pid, tid):
    try:
        with open("/proc/%d/task/%s/comm" % (pid, tid)) as f:
            # Numbered pools (ThreadPoolForeg, llvmpipe-3) count as one name.
            return re.sub(r"[-_]?\d+$", "", f.read().strip()) or "?"
    except OSError:
        return "?"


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
    """CPU ms per minute, wake-ups per minute and processes of the tree over the window, and
    the same per process role and per thread name ({(role, thread): (cpu, wake-ups)}); a
    thread that ends within the window is not counted."""
    before = counters(pid)
    time.sleep(window)
    after = counters(pid)
    roles = {p: role(p) for p in {p for p, _ in after}}
    scale = 60.0 / window
    cpu = switches = 0
    parts = {}
    for key, (ns, sw) in after.items():
        n0, s0 = before.get(key, (0, 0))
        cpu += ns - n0
        switches += sw - s0
        part = (roles[key[0]], thread_name(*key))
        c, w = parts.get(part, (0.0, 0.0))
        parts[part] = (c + (ns - n0) / 1e6 * scale, w + (sw - s0) * scale)
    return cpu / 1e6 * scale, switches * scale, len(tree(pid)), parts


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


def breakdown(rs):
    """Medians per process role and per thread name over the runs (a part missing from a run
    counts 0 there), largest CPU first; parts under 2 ms and 10 wake-ups a minute are left out."""
    keys = set()
    for r in rs:
        keys.update(r[3])
    rows = []
    for key in keys:
        cpu = statistics.median(r[3].get(key, (0, 0))[0] for r in rs)
        wake = statistics.median(r[3].get(key, (0, 0))[1] for r in rs)
        rows.append((cpu, wake, key))
    per_role = {}
    for cpu, wake, (r, _) in rows:
        c, w = per_role.get(r, (0, 0))
        per_role[r] = (c + cpu, w + wake)
    for r, (c, w) in sorted(per_role.items(), key=lambda kv: -kv[1][0]):
        print("      %-30s CPU %6.0f, wake-ups %6.0f" % (r, c, w))
        for cpu, wake, (rr, t) in sorted(rows, key=lambda x: -x[0]):
            if rr == r and (cpu >= 2 or wake >= 10):
                print("        %-28s CPU %6.0f, wake-ups %6.0f" % (t, cpu, wake))


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    window = float(sys.argv[3]) if len(sys.argv) > 3 else 20.0
    kinds = [("client", "client", lambda: client_run(build, window)),
             ("client, GPU path forced", "gpu",
              lambda: client_run(build, window, {"QSG_RHI_BACKEND": "opengl"})),
             ("chromium kiosk", "chromium", lambda: chromium_run(build, window))]
    chosen = os.environ.get("CLOCK_KINDS")
    if chosen:
        kinds = [k for k in kinds if k[1] in chosen.split(",")]
    kinds = [(name, run) for name, _, run in kinds]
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
        print("  %-26s runs: CPU %s; wake-ups %s" % (
            "", " ".join("%.0f" % r[0] for r in rs), " ".join("%.0f" % r[1] for r in rs)))
        if os.environ.get("CLOCK_BREAKDOWN") == "1":
            breakdown(rs)


if __name__ == "__main__":
    main()
