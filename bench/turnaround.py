#!/usr/bin/env python3
"""The exam lookup's turnaround beside the engine's own redirect, in the same run of the same
client: the real quorvex on a private Xvfb display with the exam session's openbox, and a
stand-in service on the build's service port that answers the browser's own requests (with a
user agent) with pages and the client's lookup fetch (without one) with the JSON reply.

One run of the client works through a plan of steps, each a page of the stand-in that leads
to the next:
  - a lookup: a login page sends the browser to /login/exam/<code>, by a script or by a code
    typed with xdotool and Return; the fetch is answered "found", locked (exam_lock "1") or
    unlocked ("0"); the exam page sends the browser on to the next step. Lock mode only
    costs anything when it changes, so every locked lookup starts unlocked: each round is
    locked, unlocked (the lock comes off), unlocked (lock mode stays off).
  - the baseline: a page sends the browser to /redir/<n>, which answers 302 to /target/<n>.
  - the engine's floor for what the lookup must wait for: a page whose first script sends the
    browser on at once (page sent -> next request: receipt, commit, script, navigation).

Times are the stand-in's (time.monotonic() when a request's head has been read, and when a
reply has been written in full):
  T0 the browser's GET of the lookup address    T1 its page sent
  T2 the client's fetch arrives                 T3 the fetch's reply sent
  T4 the browser's GET of the exam page
  T1->T2 commit of the lookup page, address event, fetch started and connected
  T2->T3 the stand-in itself;  T3->T4 reply read, navigation asked, the engine's request
  302: R0 GET /redir, R1 the 302 sent, R2 GET /target.
A code preset in Exam.ini is not a case here: its lookup address is the start navigation's
own, and the figures are about a typed or scripted code.

Usage: turnaround.py BUILD_DIR [RUNS]   (RUNS counted rounds per way of sending; default 9)"""

import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "e2e"))
from harness import Session, service_port, wait_for  # noqa: E402
from standin import StandIn, exam_data, html, reply  # noqa: E402

SETTLE_MS = 400  # each page rests this long before it leads on: the last step's work is done
WARMUP_ROUNDS = 1


def go(target, delay_ms=SETTLE_MS):
    return html("<script>addEventListener('load', function () { setTimeout(function () {"
                " location.href = %r; }, %d); });</script>" % (target, delay_ms))


def typed_login(step):
    # The code goes in by keyboard; the page says when its field has the focus.
    return html("""<form id="f" style="padding:80px"><input id="code" autofocus
 style="font-size:24px"><button>go</button></form><script>
document.getElementById('f').addEventListener('submit', function (e) {
  e.preventDefault();
  location.href = '/login/exam/' + document.getElementById('code').value.trim();
});
addEventListener('load', function () {
  document.getElementById('code').focus();
  setTimeout(function () { fetch('/ready/%d'); }, 100);
});</script>""" % step)


class Plan:
    """steps[i]: ("lookup", "scripted" or "typed", lock "1"/"0", counted) or ("redir", way,
    None, counted); the code of lookup step i is the lock digit and i."""

    def __init__(self, rounds):
        self.steps = []
        for way in ("scripted", "typed"):
            for r in range(WARMUP_ROUNDS + rounds):
                counted = r >= WARMUP_ROUNDS
                for lock in ("1", "0", "0"):
                    self.steps.append(("lookup", way, lock, counted))
                self.steps.append(("redir", way, None, counted))
                self.steps.append(("commit", way, None, counted))

    @staticmethod
    def code(i, lock):
        return "%s%05d" % (lock, i)


def routes(plan):
    def step_page(st, req):
        i = int(req.path.split("/")[2])
        if i >= len(plan.steps):
            return 200, "text/html", html("done")
        kind, way, lock, _ = plan.steps[i]
        if kind == "redir":
            return 200, "text/html", go("/redir/%d" % i)
        if kind == "commit":
            return 200, "text/html", go("/commit/%d" % i)
        if way == "typed":
            return 200, "text/html", typed_login(i)
        return 200, "text/html", go("/login/exam/" + plan.code(i, lock))

    def lookup(st, req):
        code = req.path.rsplit("/", 1)[-1]
        if req.headers.get("User-Agent"):
            return 200, "text/html", html("lookup")
        i = int(code[1:])
        url = "%s/exam/%s/paper?next=%d" % (st.state["base"], code, i + 1)
        return 200, "application/json", reply(1, exam_data(url, lock=code[0]))

    def exam(st, req):
        i = int(req.path.split("next=")[1])
        return 200, "text/html", go("/step/%d" % i)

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
        return 200, "text/html", go("/step/0", 1500)

    def ready(st, req):
        return 204, "text/plain", b""

    return {"/login/exam/": lookup, "/login": start, "/step/": step_page, "/exam/": exam,
            "/redir/": redir, "/commit/": commit, "/target/": target, "/ready/": ready}


def first(svc, text):
    times = svc.times(text)
    return times[0] if times else None


def sent(svc, path, ua):
    with svc.lock:
        return next((t for t, p, u in svc.replies if p == path and u == ua), None)


def run(build, rounds):
    plan = Plan(rounds)
    port = service_port(os.path.abspath(build))
    results = []  # (step, figures)
    with StandIn(port, routes(plan)) as svc, Session(build, port=None) as s:
        svc.state["base"] = "http://127.0.0.1:%d" % port
        s.start_client()
        s.main_window()
        try:
            for i, (kind, way, lock, counted) in enumerate(plan.steps):
                wait_for("step %d's page" % i, lambda: first(svc, "GET /step/%d ua=browser" % i), 30, 0.01)
                if kind == "lookup":
                    code = plan.code(i, lock)
                    enter = None
                    if way == "typed":
                        wait_for("step %d's field" % i, lambda: first(svc, "GET /ready/%d ua=browser" % i),
                                 10, 0.01)
                        time.sleep(0.15)
                        s.type(code)
                        enter = time.monotonic()
                        s.x(["xdotool", "key", "Return"])
                    path = "/login/exam/" + code
                    t4 = wait_for("step %d's exam page" % i, lambda: first(
                        svc, "GET /exam/%s/paper?next=%d ua=browser" % (code, i + 1)), 20, 0.01)
                    t0 = first(svc, "GET %s ua=browser" % path)
                    t2 = first(svc, "GET %s ua=none" % path)
                    t1, t3 = sent(svc, path, "browser"), sent(svc, path, "none")
                    results.append(((kind, way, lock, counted, i), {
                        "whole": t4 - min(t0, t2), "t01": t1 - t0, "t12": t2 - t1, "t23": t3 - t2,
                        "t34": t4 - t3, "enter": (t0 - enter) if enter else None}))
                else:
                    # The baselines: the commit floor's page, or the 302, each leads to /target.
                    start = "/commit/%d" % i if kind == "commit" else "/redir/%d" % i
                    r2 = wait_for("step %d's target" % i, lambda: first(svc, "GET /target/%d ua=browser" % i),
                                  20, 0.01)
                    r0 = first(svc, "GET %s ua=browser" % start)
                    r1 = sent(svc, start, "browser")
                    results.append(((kind, way, lock, counted, i),
                                    {"whole": r2 - r0, "t01": r1 - r0, "t12": r2 - r1}))
        except AssertionError:
            sys.stderr.write("turnaround: %s\nlast requests: %s\n" % (
                sys.exc_info()[1], svc.requests()[-8:]))
            raise
        s.client.terminate()
        s.wait_exit(15)
    return results


def ms(values):
    return statistics.median(values) * 1000.0


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 9
    results = [(k, f) for k, f in run(build, rounds) if k[3]]

    # The lookups of each round: the first locks, the second unlocks, the third stays unlocked.
    def series(kind, way=None, position=None):
        out = []
        for key, f in results:
            if key[0] != kind or (way and key[1] != way):
                continue
            if position is not None and key[4] % 5 != position:
                continue
            out.append(f)
        return out

    redirs, commits = series("redir"), series("commit")
    base = ms([f["whole"] for f in redirs])
    print("lookup turnaround beside the engine's own 302, one client, one run (ms; medians of %d"
          " rounds per way, the baselines of both ways together)" % rounds)
    print("  302: GET /redir -> GET /target %.2f (302 sent -> GET /target %.2f)"
          % (base, ms([f["t12"] for f in redirs])))
    floor = ms([f["whole"] for f in commits])
    print("  the engine's floor for a navigation after a commit: GET of a page -> its first"
          " script's request %.2f (%.1fx the 302; page sent -> that request %.2f)"
          % (floor, floor / base, ms([f["t12"] for f in commits])))
    row = "  %-34s %8s %8s %8s %8s %8s %7s %8s"
    print(row % ("lookup: first request of the", "whole", "T0>T1", "T1>T2", "T2>T3", "T3>T4", "", "max"))
    print(row % ("address -> exam page asked", "", "page", "to fetch", "server", "to exam", "x302",
                 "whole"))
    ratios = {}
    for way in ("scripted", "typed"):
        for position, label in ((0, "locked"), (1, "unlocked (lock comes off)"), (2, "unlocked")):
            fs = series("lookup", way, position)
            whole = ms([f["whole"] for f in fs])
            ratios[(way, label)] = whole / base
            print("  %-34s %8.2f %8.2f %8.2f %8.2f %8.2f %6.1fx %8.2f" % (
                way + ", " + label, whole, ms([f["t01"] for f in fs]), ms([f["t12"] for f in fs]),
                ms([f["t23"] for f in fs]), ms([f["t34"] for f in fs]), whole / base,
                max(f["whole"] for f in fs) * 1000.0))
    enters = [f["enter"] for f in series("lookup", "typed") if f["enter"] is not None]
    print("  typed: xdotool's Return -> GET of the lookup address: median %.1f ms" % ms(enters))
    print("  lookup / 302, typed (goal: at most 3x): locked %.1fx, unlocked %.1fx, unlocked as the"
          " lock comes off %.1fx" % (ratios[("typed", "locked")], ratios[("typed", "unlocked")],
                                     ratios[("typed", "unlocked (lock comes off)")]))

if __name__ == "__main__":
    main()
