"""Where lookup addresses and markers count, against the real engine. The service stands in
on 127.0.0.1, a stranger on 127.0.0.2 and a second host of the exam's on 127.0.0.3; the
service also answers as localhost (the same machine under another name). The browser's own
request of a lookup address gets a page of a colour that no other page has: no screen grab
may ever show it, framed or under another host name. Trust follows the exam page through
the service's redirects; markers count only where the client or a trusted document started
the navigation; a lookup never unlocks; an IDN service host looks up; a failed page shows
the engine's error page."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session, service_port, open_exit_bar, type_code, wait_for  # noqa: E402
from standin import LOGIN_PAGE, StandIn, exam_data, html, reply  # noqa: E402
from test_conceal import grab_counts  # noqa: E402

BUILD = os.environ.get("QUORVEX_BUILD_DIR", "build")
PORT = service_port(os.path.abspath(BUILD))
SERVICE = "http://127.0.0.1:%d" % PORT
ALIAS = "http://localhost:%d" % PORT
STRANGER = "http://127.0.0.2:%d" % (PORT + 1)
EXAM_HOST = "http://127.0.0.3:%d" % (PORT + 2)
LOOKUP_COLOUR = "#ff00ff"
RED = (255, 0, 255)


def goes_to(target, after_ms=300):
    return "<script>setTimeout(function(){location.href=%r;},%d);</script>" % (target, after_ms)


def lookup_route(exams):
    """The lookup address: the red page for the browser, the reply of exams[code] (or not
    found) for the client's fetch."""
    def lookup(st, req):
        if req.headers.get("User-Agent"):
            return 200, "text/html", html("lookup" + st.state.get("lookup-then", ""), LOOKUP_COLOUR)
        code = req.path.split("?")[0].rsplit("/", 1)[-1]
        st.state["looked-up"] = True
        if code in exams:
            return 200, "application/json", reply(1, exams[code])
        return 200, "application/json", reply(0)
    return lookup


def page(body):
    return lambda st, req: (200, "text/html", html(body))


def grab_frames(s, seconds, until=lambda: False):
    frames, end = [], time.monotonic() + seconds
    while time.monotonic() < end and not until():
        frames.append(grab_counts(s, [RED])[0])
        time.sleep(0.03)
    return frames


class Origins(unittest.TestCase):
    def test_framed_and_aliased_lookup_addresses_are_never_drawn(self):
        framer = ("<iframe src='/login/exam/111111'></iframe><object data='/login/exam/111111'>"
                  "</object><embed src='/login/exam/111111'><iframe src='%s/framer'></iframe>" % STRANGER)
        stranger_framer = ("<iframe src='%s/login/exam/111111'></iframe><object data='/login/exam/1'>"
                           "</object><embed src='%s/login/exam/111111'>" % (SERVICE, SERVICE))
        routes = {"/login/exam/": lookup_route({"111111": exam_data(SERVICE + "/exam/paper")}),
                  "/login": page(framer + goes_to(ALIAS + "/login/exam/111111", 3000)),
                  "/back": page("back")}
        with StandIn(PORT, routes) as svc, \
                StandIn(PORT + 1, {"/": page(stranger_framer)}, host="127.0.0.2") as stranger, \
                Session(BUILD, port=None) as s:
            # The alias host's lookup page moves on by itself after a while.
            svc.state["lookup-then"] = goes_to(SERVICE + "/back", 2500)
            s.start_client()
            form = s.main_window()
            wait_for("the framing page", lambda: "GET /login ua=browser" in svc.requests())
            frames = grab_frames(s, 12, until=lambda: "GET /back ua=browser" in svc.requests())
            frames += grab_frames(s, 1.0)
            shown = [f for f in frames if f > 100]
            print("framed and aliased: %d frames, %d show the lookup page" % (len(frames), len(shown)))
            self.assertGreater(len(frames), 40)
            self.assertEqual(shown, [], "the lookup page reached the screen")
            self.assertIn("GET /framer ua=browser", stranger.requests())
            framed = [r for r in svc.requests() + stranger.requests() if "login/exam" in r]
            # Only the browser's main-frame visit under the alias name; no frame asked, no lookup.
            self.assertEqual(framed, ["GET /login/exam/111111 ua=browser"])
            self.assertNotIn("_NET_WM_STATE_ABOVE", s.wm_state(form))

    def test_trust_follows_the_exam_through_redirects_and_markers_need_a_trusted_starter(self):
        service = {
            "/login/exam/": lookup_route({"111111": exam_data(SERVICE + "/exam/go")}),
            "/login": lambda st, req: (200, "text/html", LOGIN_PAGE),
            # The stranger sent the top frame here; the service's own page then goes on to
            # the exam host.
            "/x": page("service" + goes_to(EXAM_HOST + "/fin", 1500)),
        }

        def redirect(st, req):
            req.send_response(302)
            req.send_header("Location", EXAM_HOST + "/paper")
            req.send_header("Content-Length", "0")
            req.send_header("Connection", "close")
            req.end_headers()
            return None
        service["/exam/go"] = redirect
        exam_host = {
            "/paper": page("<h1>paper</h1>" + goes_to(STRANGER + "/top", 1500)),
            "/fin": page("fin" + goes_to("/fin?lock=off", 1500)),
        }
        stranger = {"/top": page("stranger" + goes_to(SERVICE + "/x?lock=off", 500))}
        with StandIn(PORT, service) as svc, StandIn(PORT + 1, stranger, host="127.0.0.2"), \
                StandIn(PORT + 2, exam_host, host="127.0.0.3") as exam, Session(BUILD, port=None) as s:
            s.start_client()
            form = s.main_window()
            type_code(s, svc, "111111")
            wait_for("the exam host's page", lambda: "GET /paper ua=browser" in exam.requests())
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))
            wait_for("the stranger's marker page", lambda: "GET /x?lock=off ua=browser" in svc.requests())
            time.sleep(0.8)
            self.assertIn("_NET_WM_STATE_ABOVE", s.wm_state(form), "a stranger's navigation unlocked")
            self.assertEqual(s.windows("^Quorvex$"), [], "a notice for a stranger's marker")
            # The exam host's own document sends its lock-off marker: it counts.
            wait_for("the exam host's marker", lambda: "GET /fin?lock=off ua=browser" in exam.requests())
            wait_for("the notice", lambda: s.windows("^Quorvex$"), timeout=10)
            self.assertNotIn("_NET_WM_STATE_ABOVE", s.wm_state(form))

    def test_home_then_an_unlocked_exam_keeps_the_lock(self):
        routes = {"/login/exam/": lookup_route({"111111": exam_data(SERVICE + "/exam/paper"),
                                                 "222222": exam_data(SERVICE + "/exam/open", lock="0")}),
                  "/login": lambda st, req: (200, "text/html", st.state.get("login", LOGIN_PAGE)),
                  "/exam/": page("<h1>paper</h1>")}
        with StandIn(PORT, routes) as svc, Session(BUILD, port=None) as s:
            s.start_client()
            form = s.main_window()
            type_code(s, svc, "111111")
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))
            # Home without the password; the start page then sends the candidate on to the
            # code of an exam that is not locked.
            svc.state["login"] = html("login" + goes_to("/login/exam/222222"))
            open_exit_bar(s)
            s.key("Tab", "Tab", "Tab", "space")
            wait_for("the unlocked exam", lambda: "GET /exam/open ua=browser" in svc.requests())
            time.sleep(1.0)
            self.assertIn("_NET_WM_STATE_ABOVE", s.wm_state(form), "a later lookup unlocked")

    def test_an_idn_service_host_looks_up(self):
        # The engine spells faß.localhost its own way (fass.localhost on Qt 6.4's engine,
        # xn--fa-hia.localhost on later ones) and resolves it to loopback, as the lookup fetch
        # does; the trust must compare it in that spelling.
        idn = "http://fa\u00df.localhost:%d" % PORT
        routes = {"/login/exam/": lookup_route({"111111": exam_data(SERVICE + "/exam/paper")}),
                  "/login": page(goes_to(idn + "/login/exam/111111", 800)),
                  "/exam/": page("<h1>paper</h1>")}
        with StandIn(PORT, routes) as svc, \
                Session(BUILD, port=None, exam_ini="[CONFIG]\nURL=%s/login\n" % idn) as s:
            s.start_client()
            form = s.main_window()
            wait_for("the lookup", lambda: "GET /login/exam/111111 ua=none" in svc.requests())
            wait_for("the exam page", lambda: "GET /exam/paper ua=browser" in svc.requests())
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))

    def test_a_failed_return_page_shows_the_engines_error_page(self):
        def login(st, req):
            if st.state.get("looked-up"):
                st.state["failed-at"] = time.monotonic()
                return None  # closes the connection without an answer
            return 200, "text/html", LOGIN_PAGE
        routes = {"/login/exam/": lookup_route({}), "/login": login}
        with StandIn(PORT, routes) as svc, Session(BUILD, port=None) as s:
            s.start_client()
            s.main_window()
            type_code(s, svc, "222222")
            wait_for("the not-found box", lambda: s.windows("^Quorvex$"), timeout=15)
            s.key("Return")
            wait_for("the failed return", lambda: svc.state.get("failed-at"))
            # The browser area (below the top bar) shows the error page's text within one
            # tick of Timer2 (500 ms), with a margin for the engine's own retry and the grab.
            w, h = s.size
            ink = wait_for("the error page", lambda: s.region_ink(0, 60, w, h - 120) > 200 or None,
                           timeout=3)
            shown_after = time.monotonic() - svc.state["failed-at"]
            print("error page shown %.0f ms after the failed request" % (shown_after * 1000))
            self.assertTrue(ink)
            self.assertLess(shown_after, 2.0)


    @unittest.skipUnless(os.geteuid() == 0, "ports 80 and 443 need root")
    def test_the_service_upgrading_to_https_looks_up_and_is_never_drawn(self):
        # The exam centre wrote http:// for a service that answers on https: every http
        # request is sent on to the same address over https (port 80 to 443). A loopback
        # address of this build's own, so that builds side by side do not meet.
        host = "127.0.%d.5" % (PORT % 250)
        from harness import TLS_NAMES

        def upgrade(st, req):
            req.send_response(301)
            req.send_header("Location", "https://%s%s" % (host, req.path))
            req.send_header("Content-Length", "0")
            req.send_header("Connection", "close")
            req.end_headers()
            return None
        # The service's own login page still writes its lookup address with http://.
        login = html("""<form id="f" style="padding:80px"><input id="code" autofocus
 style="font-size:24px"><button>go</button></form><script>
document.getElementById('f').addEventListener('submit', function (e) {
  e.preventDefault();
  location.href = 'http://%s/login/exam/' + document.getElementById('code').value.trim();
});</script>""" % host)
        def slow_paper(st, req):
            time.sleep(2.0)  # the lookup address stays the main frame's meanwhile
            return 200, "text/html", html("<h1>paper</h1>")
        routes = {"/login/exam/": lookup_route({"111111": exam_data("https://%s/exam/paper" % host)}),
                  "/login": lambda st, req: (200, "text/html", login),
                  "/exam/": slow_paper}
        with Session(BUILD, port=None, https=True, tls_names=TLS_NAMES + (host,),
                     exam_ini="[CONFIG]\nURL=http://%s/login\n" % host) as s, \
                StandIn(80, {"/": upgrade}, host=host) as plain, \
                StandIn(443, routes, host=host, tls=(s.tls.cert, s.tls.key)) as svc:
            s.start_client()
            form = s.main_window()
            type_code(s, svc, "111111")
            frames = grab_frames(s, 15, until=lambda: svc.times("SENT /exam/paper"))
            frames += grab_frames(s, 1.0)
            shown = [f for f in frames if f > 100]
            print("https upgrade: %d frames, %d show the lookup page" % (len(frames), len(shown)))
            # The client's fetch of the http lookup address, sent on to https; the browser
            # asks for neither.
            self.assertEqual([r for r in plain.requests() if "login/exam" in r],
                             ["GET /login/exam/111111 ua=none"])
            self.assertEqual([r for r in svc.requests() if "login/exam" in r],
                             ["GET /login/exam/111111 ua=none"])
            self.assertGreater(len(frames), 20)
            self.assertEqual(shown, [], "the lookup page reached the screen")
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))


if __name__ == "__main__":
    unittest.main(verbosity=2)
