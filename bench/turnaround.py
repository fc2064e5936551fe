#!/usr/bin/env python3
"""The exam lookup's turnaround beside the engine's own redirect, and lock mode's grabs beside
the exam page's first script, in the same run of the same client: the real quorvex on a
private Xvfb display with the exam session's openbox, and a stand-in service on the build's
service port that answers the browser's own requests (with a user agent) with pages and the
client's lookup fetch (without one) with the JSON reply.

One run of the client works through a plan of steps, each a page of the stand-in that leads
to the next:
  - a lookup: a login page sends the browser to /login/exam/<code>, by a script or by a code
    typed with xdotool and Return; the fetch is answered "found", locked (exam_lock "1") or
    unlocked ("0"); the exam page's first script asks for /first/<step> at once, and the page
    then sends the browser on to the next step. Lock mode only costs anything when it
    changes, so every locked lookup starts unlocked. A lookup never unlocks (once on, only
    the exit password or a trusted lock-off marker ends lock mode), so a locked lookup's
    exam page leads to a page whose address holds the lock-off marker; its notice is closed
    with Return, and that page leads on once it has. Each round: a locked lookup (lock mode
    comes on), the lock-off page, an unlocked lookup (lock mode stays off).
  - the baseline: the same login page (the same script, or the same form and keys) sends the
    browser to /redir/<n>, which answers 302 to /target/<n>.
  - the engine's floor for a navigation that waits for a commit: a page whose first script
    sends the browser on at once (page sent -> next request: receipt, commit, script,
    navigation). A lookup that started only once the lookup page had committed waited for
    this much.

Just before it sends the browser on, every login page makes a mark: a synchronous request of
/mark/<step>, whose reply the stand-in times.

Times are the stand-in's (time.monotonic() when a request's head has been read, and when a
reply has been written in full):
  T0 the browser's GET of the lookup address    T1 its page sent
  T2 the client's fetch arrives                 T3 the fetch's reply sent
  T4 the browser's GET of the exam page         F  the exam page's first script's request
  302: R0 GET /redir, R1 the 302 sent, R2 GET /target.
A client that stops the browser's request of the lookup address before it is sent (and
fetches at once) leaves no T0: the request it would have made is then estimated from a point
that both kinds of step share, plus that point's median delay to the browser's request in the
302 steps of the same way in the same run: the page's mark, the last thing the page does
before it sends the browser on, for both ways (for a typed code xdotool's Return is printed as
a second estimate; it also holds xdotool's own start and the key's way through the X server
and the engine, and strays further). Where T0 is there, the estimates are printed beside it,
so that their error shows. Part of that error is the client's own: work it does on the
navigation request of a lookup address before the engine sends it (hiding the view) delays
T0, and the estimate counts that work in the lookup while T0 leaves it out.

Lock mode's grabs are seen from outside by bench/GrabProbe (built with the benchmarks): armed
when a locked lookup's fetch arrives, it tries Alt+Tab and the last key code of Super_L on the
root window about every 0.2 ms until the server refuses both (another client holds them); G is
when the second refusal arrived. Lock mode sends its grabs in one batch in key-code order, and
that key code is the batch's last. Its clock is CLOCK_MONOTONIC, as time.monotonic() is.

A code preset in Exam.ini is not a case here: its lookup address is the start navigation's
own, and the figures are about a typed or scripted code.

Usage: turnaround.py BUILD_DIR [RUNS]   (RUNS counted rounds per way of sending; default 9)"""

import os
import statistics
import subprocess
import sys
import threading
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import Session, service_port, wait_for  # noqa: E402
from standin import StandIn, exam_data, html, reply  # noqa: E402

SETTLE_MS = 400  # each page rests this long before it leads on: the last step's work is done
WARMUP_ROUNDS = 1
STEPS_PER_ROUND = 5
LOCK_OFF = "lock=off"  # exam_data's lock-off marker

# The mark a login page makes just before it sends the browser on.
MARK = ("function mark(i) { var x = new XMLHttpRequest(); x.open('GET', '/mark/' + i, false);"
        " x.send(); }")


def go(target, step=None, delay_ms=SETTLE_MS, first=None):
    """A page that sends the browser to target once it has rested; with step, it makes its
    mark first; with first, its first script asks for that address at once."""
    lead = ("mark(%d); " % step) if step is not None else ""
    early = ("<script>fetch(%r);</script>" % first) if first else ""
    return html(early + "<script>%s addEventListener('load', function () { setTimeout(function () {"
                " %slocation.href = %r; }, %d); });</script>" % (MARK, lead, target, delay_ms))


def typed_login(step, target):
    """The code goes in by keyboard; the page says when its field has the focus. target: the
    address the form leads to, a JavaScript expression of the code (value)."""
    return html("""<form id="f" style="padding:80px"><input id="code" autofocus
 style="font-size:24px"><button>go</button></form><script>%s
document.getElementById('f').addEventListener('submit', function (e) {
  e.preventDefault();
  var value = document.getElementById('code').value.trim();
  mark(%d);
  location.href = %s;
});
addEventListener('load', function () {
  document.getElementById('code').focus();
  setTimeout(function () { fetch('/ready/%d'); }, 100);
});</script>""" % (MARK, step, target, step))


class Plan:
    """steps[i]: ("lookup", "scripted" or "typed", lock "1"/"0", counted) or ("off", "redir"
    or "commit", way, None, counted); the code of lookup step i is the lock digit and i."""

    def __init__(self, rounds):
        self.steps = []
        for way in ("scripted", "typed"):
            for r in range(WARMUP_ROUNDS + rounds):
                counted = r >= WARMUP_ROUNDS
                self.steps.append(("lookup", way, "1", counted))
                self.steps.append(("off", way, None, counted))
                self.steps.append(("lookup", way, "0", counted))
                self.steps.append(("redir", way, None, counted))
                self.steps.append(("commit", way, None, counted))

    @staticmethod
    def code(i, lock="0"):
        return "%s%05d" % (lock, i)


class GrabProbe:
    """bench/GrabProbe on the session's display: arm(step) when a locked lookup's fetch
    arrives; result(step) -> (first refused, both refused, tries) or None."""

    def __init__(self, build, session):
        exe = os.path.join(os.path.abspath(build), "bench", "GrabProbe")
        self.results = {}
        self.lock = threading.Lock()
        self.proc = None
        if not os.path.exists(exe):
            return
        self.proc = subprocess.Popen([exe], env=session.env(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, text=True, start_new_session=True)
        session.procs.append(self.proc)
        if self.proc.stdout.readline().strip() != "ready":
            raise AssertionError("GrabProbe did not start")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            step, first, both, tries = line.split()
            value = lambda v: None if float(v) < 0 else float(v)  # noqa: E731
            with self.lock:
                self.results[int(step)] = (value(first), value(both), int(tries))

    def arm(self, step):
        if self.proc is not None:
            with self.lock:
                self.proc.stdin.write("arm %d\n" % step)
                self.proc.stdin.flush()

    def result(self, step):
        with self.lock:
            return self.results.get(step)


def routes(plan, probe):
    def step_page(st, req):
        i = int(req.path.split("/")[2].split("?")[0])
        if i >= len(plan.steps):
            return 200, "text/html", html("done")
        kind, way, lock, _ = plan.steps[i]
        if kind == "off":
            # Leads on once the bench has closed the lock-off notice.
            return 200, "text/html", html("<script>fetch('/proceed/%d').then(function () {"
                                          " location.href = '/step/%d'; });</script>" % (i, i + 1))
        if kind == "commit":
            return 200, "text/html", go("/commit/%d" % i)
        if kind == "redir":
            target = "/redir/%d" % i
            if way == "typed":
                return 200, "text/html", typed_login(i, repr(target))
            return 200, "text/html", go(target, i)
        if way == "typed":
            return 200, "text/html", typed_login(i, "'/login/exam/' + value")
        return 200, "text/html", go("/login/exam/" + plan.code(i, lock), i)

    def lookup(st, req):
        code = req.path.rsplit("/", 1)[-1]
        if req.headers.get("User-Agent"):
            return 200, "text/html", html("lookup")
        i = int(code[1:])
        if code[0] == "1":
            probe.arm(i)
        url = "%s/exam/%s/paper?next=%d" % (st.state["base"], code, i + 1)
        return 200, "application/json", reply(1, exam_data(url, lock=code[0]))

    def exam(st, req):
        i = int(req.path.split("next=")[1])
        off = i < len(plan.steps) and plan.steps[i][0] == "off"
        return 200, "text/html", go("/step/%d" % i + ("?" + LOCK_OFF if off else ""),
                                    first="/first/%d" % (i - 1))

    def proceed(st, req):
        i = int(req.path.split("/")[2])
        st.state["proceed"][i].wait(30)
        return 200, "text/plain", b""

    def redir(st, req):
        i = int(req.path.split("/")[2])
        req.wfile.write(b"HTTP/1.1 302 Found\r\nLocation: /target/%d\r\nContent-Length: 0\r\n"
                        b"Connection: close\r\n\r\n" % i)
        sent = time.monotonic()
        with st.lock:
            st.log.append((sent, "SENT %s" % req.path))
            st.replies.append((sent, req.path, "browser"))
        return None

    def target(st, req):
        i = int(req.path.split("/")[2])
        return 200, "text/html", go("/step/%d" % (i + 1))

    def commit(st, req):
        # The engine's own floor for a navigation that waits for a commit: the page's first
        # script leads on at once.
        i = int(req.path.split("/")[2])
        return 200, "text/html", b"<!doctype html><script>location.href = '/target/%d';</script>" % i

    def start(st, req):
        return 200, "text/html", go("/step/0", delay_ms=1500)

    def empty(st, req):
        return 200, "text/plain", b""

    return {"/login/exam/": lookup, "/login": start, "/step/": step_page, "/exam/": exam,
            "/redir/": redir, "/commit/": commit, "/target/": target, "/ready/": empty,
            "/mark/": empty, "/first/": empty, "/proceed/": proceed}


def first(svc, text):
    times = svc.times(text)
    return times[0] if times else None


def sent(svc, path, ua):
    with svc.lock:
        return next((t for t, p, u in svc.replies if p == path and u == ua), None)


def run(build, rounds):
    """[(step key, times)], the key (kind, way, lock, counted, i), the times those of the
    module's docstring that the step has (None where the stand-in never saw it)."""
    plan = Plan(rounds)
    port = service_port(os.path.abspath(build))
    results = []
    probe_box = []
    with Session(build, port=None) as s:
        probe = GrabProbe(build, s)
        probe_box.append(probe.proc is not None)
        with StandIn(port, routes(plan, probe)) as svc:
            svc.state["base"] = "http://127.0.0.1:%d" % port
            svc.state["proceed"] = [threading.Event() for _ in plan.steps]
            s.start_client()
            s.main_window()
            try:
                for i, (kind, way, lock, counted) in enumerate(plan.steps):
                    results.append(((kind, way, lock, counted, i), step(s, svc, probe, plan, i)))
            except AssertionError:
                sys.stderr.write("turnaround: %s\nlast requests: %s\n" % (
                    sys.exc_info()[1], svc.requests()[-8:]))
                raise
            s.client.terminate()
            s.wait_exit(15)
    return results, probe_box[0]


def step(s, svc, probe, plan, i):
    kind, way, lock, _ = plan.steps[i]
    if kind == "off":
        wait_for("step %d's page" % i, lambda: first(svc, "GET /step/%d?%s ua=browser" % (i, LOCK_OFF)),
                 30, 0.01)
        wait_for("the lock-off notice", lambda: s.windows("^Quorvex$"), 10, 0.05)
        s.key("Return")
        wait_for("the notice to close", lambda: not s.windows("^Quorvex$"), 10, 0.05)
        svc.state["proceed"][i].set()
        return {}
    wait_for("step %d's page" % i, lambda: first(svc, "GET /step/%d ua=browser" % i), 30, 0.01)
    enter = None
    if way == "typed" and kind != "commit":
        wait_for("step %d's field" % i, lambda: first(svc, "GET /ready/%d ua=browser" % i), 10, 0.01)
        time.sleep(0.15)
        s.type(plan.code(i, lock or "0"))
        enter = time.monotonic()
        s.x(["xdotool", "key", "Return"])
    mark = lambda: sent(svc, "/mark/%d" % i, "browser")  # noqa: E731
    if kind == "lookup":
        code = plan.code(i, lock)
        path = "/login/exam/" + code
        t4 = wait_for("step %d's exam page" % i, lambda: first(
            svc, "GET /exam/%s/paper?next=%d ua=browser" % (code, i + 1)), 20, 0.01)
        f = wait_for("step %d's exam page's first script" % i,
                     lambda: first(svc, "GET /first/%d ua=browser" % i), 20, 0.01)
        grabs = None
        if lock == "1" and probe.proc is not None:
            grabs = wait_for("step %d's grabs" % i, lambda: probe.result(i), 10, 0.01)
        return {"t0": first(svc, "GET %s ua=browser" % path), "t1": sent(svc, path, "browser"),
                "t2": first(svc, "GET %s ua=none" % path), "t3": sent(svc, path, "none"),
                "t4": t4, "first": f, "grabs": grabs, "mark": mark(), "enter": enter}
    # The baselines: the commit floor's page, or the 302, each leads to /target.
    start = "/commit/%d" % i if kind == "commit" else "/redir/%d" % i
    r2 = wait_for("step %d's target" % i, lambda: first(svc, "GET /target/%d ua=browser" % i), 20, 0.01)
    return {"r0": first(svc, "GET %s ua=browser" % start), "r1": sent(svc, start, "browser"),
            "r2": r2, "mark": mark(), "enter": enter}


def ms(values):
    return statistics.median(values) * 1000.0


def spread(values):
    """'median (min to max)' in ms."""
    if not values:
        return "n/a"
    return "%.2f (%.2f to %.2f)" % (ms(values), min(values) * 1000.0, max(values) * 1000.0)


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    everything, have_probe = run(build, rounds)
    results = [(k, f) for k, f in everything if k[3]]

    # The lookups of each round: the first locks, the second (after the lock-off page) does not.
    def series(kind, way=None, position=None):
        return [f for key, f in results if key[0] == kind and (way is None or key[1] == way)
                and (position is None or key[4] % STEPS_PER_ROUND == position)]

    redirs, commits = series("redir"), series("commit")
    base = ms([f["r2"] - f["r0"] for f in redirs])
    print("lookup turnaround beside the engine's own 302, one client, one run (ms; medians of %d"
          " rounds per way, min to max in brackets; the 302s of both ways together)" % rounds)
    print("  302: GET /redir -> GET /target %s (302 sent -> GET /target %.2f)"
          % (spread([f["r2"] - f["r0"] for f in redirs]), ms([f["r2"] - f["r1"] for f in redirs])))
    floor = ms([f["r2"] - f["r0"] for f in commits])
    print("  the engine's floor for a navigation that waits for a commit: GET of a page -> its"
          " first script's request %.2f (%.1fx the 302; page sent -> that request %.2f)"
          % (floor, floor / base, ms([f["r2"] - f["r1"] for f in commits])))

    # Where the browser's request of the lookup address would have been: a shared point plus
    # that point's median delay to the browser's request in the 302 steps of the same way.
    delay = {}
    for way in ("scripted", "typed"):
        rs = series("redir", way)
        delay[(way, "mark")] = statistics.median(f["r0"] - f["mark"] for f in rs)
        if way == "typed":
            delay[(way, "Return")] = statistics.median(f["r0"] - f["enter"] for f in rs)
    point = {"scripted": "mark", "typed": "mark"}

    def estimate(f, way, by):
        at = f["mark"] if by == "mark" else f["enter"]
        return at + delay[(way, by)]

    def t0(f, way):
        """(the figure's T0, how it was found)."""
        if f["t0"] is not None:
            return f["t0"], "browser's GET"
        return estimate(f, way, point[way]), "est. by " + point[way]

    print("  the request the browser would have made, where the client stops it: the way's shared"
          " point + its median delay to the browser's GET in the way's 302 steps:")
    print("    scripted: the page's mark (its reply sent) + %.2f;  typed: the page's mark + %.2f"
          " (second estimate: xdotool's Return + %.2f)" % (delay[("scripted", "mark")] * 1000.0,
                                                          delay[("typed", "mark")] * 1000.0,
                                                          delay[("typed", "Return")] * 1000.0))
    print("  %-30s %-14s %-22s %8s %8s %8s %8s %7s" % (
        "lookup, first request of the", "T0 from", "whole: T0 > T4", "T0>T1", "T0>T2", "T2>T3",
        "T3>T4", ""))
    print("  %-30s %-14s %-22s %8s %8s %8s %8s %7s" % (
        "address -> exam page asked", "", "median (min to max)", "page", "fetch in", "server",
        "to exam", "x302"))
    ratios, checks = {}, []
    labels = ((0, "locked"), (2, "unlocked"))
    for way in ("scripted", "typed"):
        for position, label in labels:
            fs = series("lookup", way, position)
            starts = [t0(f, way) for f in fs]
            methods = sorted(set(m for _, m in starts))
            whole = [f["t4"] - t for f, (t, _) in zip(fs, starts)]
            page = [f["t1"] - f["t0"] for f in fs if f["t0"] is not None and f["t1"] is not None]
            ratios[(way, label)] = ms(whole) / base
            print("  %-30s %-14s %-22s %8s %8.2f %8.2f %8.2f %6.1fx" % (
                way + ", " + label, "/".join(methods) + ("" if len(methods) == 1 else " (mixed)"),
                spread(whole), "%.2f" % ms(page) if page else "-",
                ms([f["t2"] - t for f, (t, _) in zip(fs, starts)]),
                ms([f["t3"] - f["t2"] for f in fs]), ms([f["t4"] - f["t3"] for f in fs]),
                ms(whole) / base))
            for f in fs:
                if f["t0"] is not None:
                    checks.append((way, label, f))
    print("  typed, the second estimate (xdotool's Return + its delay) instead: %s" % ", ".join(
        "%s %.2f" % (label, ms([f["t4"] - estimate(f, "typed", "Return")
                                for f in series("lookup", "typed", position)]))
        for position, label in labels))
    enters = [f["t0"] - f["enter"] for f in series("lookup", "typed") if f["t0"] is not None]
    if enters:
        print("  typed: xdotool's Return -> GET of the lookup address: %s" % spread(enters))
    if not checks:
        print("  the browser asked for no lookup address in this run (the client stops that request):"
              " every lookup figure is estimated, and the estimate cannot be checked against T0 here")
    else:
        print("  the estimate checked where the browser's GET is there (estimate - real T0, ms;"
              " the figure from the estimate instead):")
        for way in ("scripted", "typed"):
            for by in ("mark", "Return") if way == "typed" else ("mark",):
                errors = [estimate(f, way, by) - f["t0"] for w, _, f in checks if w == way]
                if not errors:
                    continue
                figures = []
                for _, label in labels:
                    fs = [f for w, l, f in checks if w == way and l == label]
                    if fs:
                        figures.append("%s %.2f" % (label, ms([f["t4"] - estimate(f, way, by)
                                                               for f in fs])))
                print("    %-8s by the %-6s error %s; %s" % (way, by, spread(errors), ", ".join(figures)))
    print("  lookup / 302, typed (goal: at most 3x): locked %.1fx, unlocked %.1fx; scripted: locked"
          " %.1fx, unlocked %.1fx" % (ratios[("typed", "locked")], ratios[("typed", "unlocked")],
                                      ratios[("scripted", "locked")], ratios[("scripted", "unlocked")]))

    locked = [f for way in ("scripted", "typed") for f in series("lookup", way, 0)]
    if not have_probe:
        print("lock mode's grabs: not measured (bench/GrabProbe is not built)")
        return
    seen = [f for f in locked if f["grabs"] and f["grabs"][1] is not None and f["grabs"][2] > 1]
    print("lock mode's grabs beside the exam page's first script, locked lookups (%d of both ways;"
          " ms after the lookup reply was sent, T3; median (min to max)):" % len(locked))
    if len(seen) < len(locked):
        print("  %d of %d rounds have no grab time (never refused in 5 s, or already there when"
              " the fetch arrived)" % (len(locked) - len(seen), len(locked)))
    if not seen:
        return
    row = "  reply -> %-60s %s"
    print(row % ("grabs active (Alt+Tab and the batch's last, Super_L, refused):",
                 spread([f["grabs"][1] - f["t3"] for f in seen])))
    print(row % ("the first of the two refused:", spread([f["grabs"][0] - f["t3"] for f in seen])))
    print(row % ("the exam page's first script's request:", spread([f["first"] - f["t3"] for f in seen])))
    print(row % ("the browser's GET of the exam page:", spread([f["t4"] - f["t3"] for f in seen])))
    before = sum(1 for f in seen if f["grabs"][1] < f["first"])
    print("  grabs active before the exam page's first script's request: %d of %d rounds"
          % (before, len(seen)))


if __name__ == "__main__":
    main()
