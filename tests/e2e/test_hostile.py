"""A slow, broken or hostile exam service or page never stalls, balloons or strands the
client. One table of cases, each against the real client under Xvfb with a service stand-in:
the outcome the candidate sees (a box of the network or the unreadable kind, the exam, or
nothing at all) and, for the figures, the longest wait of the window manager's ping while the
case ran. Run with --figures to print the table."""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session, service_port, wait_for  # noqa: E402
from standin import LOGIN_PAGE, StandIn, exam_data, html, reply  # noqa: E402

BUILD = os.path.abspath(os.environ.get("QUORVEX_BUILD_DIR", "build"))
PORT = service_port(BUILD)
SERVICE = "http://127.0.0.1:%d" % PORT
STRANGER = "http://127.0.0.2:%d" % (PORT + 1)
MB = 1 << 20
FIGURES = []


def raw(data_or_writer):
    """A handler that writes raw bytes (or calls writer(wfile)) instead of an HTTP reply."""
    def handler(st, req):
        try:
            if callable(data_or_writer):
                data_or_writer(req.wfile)
            else:
                req.wfile.write(data_or_writer)
                req.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        return None
    return handler


def trickle(wfile):
    wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 1000\r\n\r\n")
    wfile.flush()
    for _ in range(200):
        wfile.write(b" ")
        wfile.flush()
        time.sleep(0.4)


def endless(wfile):
    wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\n\r\n")
    chunk = b"[" * 65536
    for _ in range(4096):
        wfile.write(chunk)


def found(**data):
    return lambda st, req: (200, "application/json", reply(1, dict(exam_data(SERVICE + "/exam/paper"), **data)))


def goes_to(target, after_ms=200):
    return "<script>setTimeout(function(){location.href=%r;},%d);</script>" % (target, after_ms)


FLOOD = """<script>setTimeout(function () {
  var big = new Array(1 << 20).join('x'), i = 0;
  (function step() { for (var k = 0; k < 100 && i < 10000; ++k, ++i) location.hash = 'login/exam/' + i + big;
    if (i < 10000) setTimeout(step, 0); else document.title = 'flooded'; })();
}, 300);</script>"""


def pss_kib(pid, tree=True):
    """Proportional set size of a process and (tree) its descendants, in KiB."""
    total, todo = 0, [pid]
    while todo:
        p = todo.pop()
        try:
            with open("/proc/%d/smaps_rollup" % p) as f:
                total += int(re.search(r"^Pss:\s+(\d+)", f.read(), re.M).group(1))
            with open("/proc/%d/task/%d/children" % (p, p)) as f:
                todo += [int(c) for c in f.read().split()] if tree else []
        except (FileNotFoundError, ProcessLookupError, AttributeError):
            pass
    return total


class Hostile(unittest.TestCase):
    def run_case(self, name, fetch, then="box", seconds=8.0, exam_page=None, login=None,
                 stranger_routes=None, after=None, exam_ini="[CONFIG]\nKEY=111111\n"):
        routes = {
            "/login/exam/": lambda st, req: ((200, "text/html", html("lookup")) if req.headers.get("User-Agent")
                                             else fetch(st, req)),
            "/login": login or (lambda st, req: (200, "text/html", LOGIN_PAGE)),
            "/exam/": lambda st, req: (200, "text/html", html(exam_page or "<h1>paper</h1>")),
        }
        with StandIn(PORT, routes) as svc, \
                StandIn(PORT + 1, stranger_routes or {}, host="127.0.0.2"), \
                Session(BUILD, port=None, exam_ini=exam_ini) as s:
            s.start_client()
            form = s.main_window()
            probe = subprocess.Popen([os.path.join(BUILD, "quorvex-stall-probe"), str(form), str(seconds)],
                                     env=s.env(), stdout=subprocess.PIPE, text=True)
            outcome, width = "nothing", None
            try:
                if then == "box":
                    box = wait_for("a box", lambda: s.windows("^Quorvex$"), timeout=seconds + 20)[0]
                    width = int(re.search(r"Width: (\d+)", s.x(["xwininfo", "-id", str(box)])).group(1))
                    logins = svc.requests().count("GET /login ua=browser")
                    s.key("Return")
                    wait_for("the return page", lambda: svc.requests().count("GET /login ua=browser") > logins)
                    outcome = "box"
                elif then == "exam":
                    wait_for("the exam page", lambda: "GET /exam/paper ua=browser" in svc.requests(),
                             timeout=seconds + 20)
                    outcome = "exam"
                mem_before = pss_kib(s.client.pid)
                main_before = pss_kib(s.client.pid, tree=False)
                if after:
                    after(s, svc)
            finally:
                out, _ = probe.communicate(timeout=seconds + 60)
            m = re.search(r"pings (\d+) longest ([\d.]+)", out or "")
            mem_after = pss_kib(s.client.pid)
            main_after = pss_kib(s.client.pid, tree=False)
            requests = svc.requests()
            self.assertIsNone(s.client.poll(), "the client ended")
            FIGURES.append((name, outcome, float(m.group(2)) if m else float("nan"),
                            (mem_after - mem_before) / 1024.0, (main_after - main_before) / 1024.0))
            return outcome, width, requests, s

    def test_hostile_services_and_pages(self):
        # The reference: an ordinary exam, for the figures' noise floor.
        self.run_case("an ordinary exam (reference)", found(lock="0"), then="exam")
        net = self.run_case("status 500 (network)", lambda st, r: (500, "text/plain", b"busy"))
        unreadable = self.run_case("not JSON (unreadable)", lambda st, r: (200, "text/html", b"<html>"))
        self.assertNotEqual(net[1], unreadable[1], "the two boxes cannot be told apart")
        network_width, unreadable_width = net[1], unreadable[1]

        for name, fetch, kind, seconds in [
            ("trickle, a byte every 0.4 s", raw(trickle), "network", 25),
            ("endless body", raw(endless), "network", 10),
            ("body over the cap", lambda st, r: (200, "application/json", b" " * (17 * MB)), "network", 10),
            ("cut-off headers", raw(b"HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n"), "network", 8),
            ("HTTP/2 status line", raw(b"HTTP/2 200\r\nContent-Length: 11\r\n\r\n{\"code\":0}\n"), "network", 8),
            ("15 MB of [", lambda st, r: (200, "application/json", b"[" * (15 * MB)), "unreadable", 10),
        ]:
            with self.subTest(name):
                outcome, width, _, _ = self.run_case(name, fetch, seconds=seconds)
                self.assertEqual(outcome, "box")
                self.assertEqual(width, network_width if kind == "network" else unreadable_width, kind)

        # 10 MB texts in a found reply: the exam runs, the title shows what fits.
        def big_texts(st, req):
            body = reply(1, exam_data(SERVICE + "/exam/paper", lock="0", name="@NAME@", password="@PW@"))
            name = (r"\u671f" * (10 * MB // 6)).encode()  # 10 MB of \u escapes, 5 MB of text
            return 200, "application/json", body.replace(b"@NAME@", name).replace(b"@PW@", b"7" * (5 * MB))
        outcome, _, _, _ = self.run_case("10 MB texts", big_texts, then="exam", seconds=10)
        self.assertEqual(outcome, "exam")

        # A 1 MB marker against a 2 MB address of the exam's.
        marker = "a" * MB + "b"
        outcome, _, requests, _ = self.run_case(
            "1 MB marker, 2 MB address", found(exam_lock_on_key=marker, lock="0"), then="exam", seconds=10,
            exam_page="paper" + goes_to("?" + "a" * (2 * MB - 4096)))
        self.assertEqual(outcome, "exam")

        # Credentials in a lookup address of the service's are not sent by the fetch.
        seen = {}

        def no_credentials(st, req):
            seen["authorization"] = req.headers.get("Authorization")
            return found(lock="0")(st, req)

        outcome, _, requests, _ = self.run_case(
            "credentials in the address", no_credentials, then="exam", seconds=10,
            login=lambda st, req: (200, "text/html", html(goes_to("http://user:secret@127.0.0.1:%d/login/exam/1" % PORT))))
        self.assertEqual(outcome, "exam")
        self.assertIn("authorization", seen)
        self.assertIsNone(seen["authorization"])

        # A stranger's page flooding address changes with 1 MB fragments that hold the marker.
        def flood_check(s, svc):
            time.sleep(12)
        outcome, _, requests, _ = self.run_case(
            "flood of 10000 1 MB fragments", found(lock="0"), then="exam", seconds=20,
            exam_page="paper" + goes_to(STRANGER + "/flood", 1500), stranger_routes={
                "/flood": lambda st, req: (200, "text/html", html(FLOOD))}, after=flood_check)
        self.assertEqual([r for r in requests if "ua=none" in r], ["GET /login/exam/111111 ua=none"])

        # Home while the lookup hangs: the start page, and never the lookup's box.
        def home(s, svc):
            wait_for("the lookup", lambda: "GET /login/exam/1 ua=none" in svc.requests())
            time.sleep(0.5)
            s.click(40, s.size[1] - 20, repeat=2)
            time.sleep(0.3)
            s.key("Tab", "Tab", "Tab", "space")
            wait_for("the start page", lambda: svc.requests().count("GET /login ua=browser") == 2)
            time.sleep(12)
            self.assertEqual(s.windows("^Quorvex$"), [], "the abandoned lookup's box")

        def hang(st, req):
            time.sleep(30)
            return 500, "text/plain", b""
        def login_once(st, req):
            first = not st.state.get("sent")
            st.state["sent"] = True
            return 200, "text/html", html(goes_to("/login/exam/1") if first else "login")
        self.run_case("Home during a lookup", hang, then="nothing", seconds=15, after=home,
                      login=login_once, exam_ini=None)

    @classmethod
    def tearDownClass(cls):
        print("\n%-34s %-8s %18s %16s %20s" % ("case", "outcome", "longest ping (ms)", "tree PSS (MiB)",
                                                "main process (MiB)"))
        for name, outcome, ping, mem, main in FIGURES:
            print("%-34s %-8s %18.1f %+16.1f %+20.1f" % (name, outcome, ping, mem, main))


if __name__ == "__main__":
    unittest.main(verbosity=2)
