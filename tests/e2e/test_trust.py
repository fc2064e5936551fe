"""Only the exam service and the invigilator loosen the lock. The exam service stands in on
127.0.0.1 and a stranger on 127.0.0.2: the exam page leads the browser to the stranger, whose
own lookup address and lock-off marker change nothing, nor does the service's own marker page
that the stranger sent the browser to, reloaded by Retry or brought back through the history;
Home keeps the lock without the exit password; an exam page that is not a web page is an
unreadable reply; the service's other lookup addresses still work."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import RETURNS_TO_HTTP_SERVICE, SCHEME, Session, service_port, open_exit_bar, type_code, wait_for  # noqa: E402
from standin import LOGIN_PAGE, StandIn, exam_data, html, reply  # noqa: E402

BUILD = os.environ.get("QUORVEX_BUILD_DIR", "build")
PORT = service_port(os.path.abspath(BUILD))
SERVICE = "%s://127.0.0.1:%d" % (SCHEME, PORT)
STRANGER = "%s://127.0.0.2:%d" % (SCHEME, PORT + 1)
LOCKED_PASSWORD = "314159"


def goes_to(target, after_ms=300):
    return "<script>setTimeout(function(){location.href=%r;},%d);</script>" % (target, after_ms)


def service_routes():
    def lookup(st, req):
        if req.headers.get("User-Agent"):
            return 200, "text/html", html("lookup")
        code = req.path.split("?")[0].rsplit("/", 1)[-1]
        if code == "111111":
            return 200, "application/json", reply(1, exam_data(SERVICE + "/exam/paper"))
        if code == "333333":
            return 200, "application/json", reply(1, exam_data("file:///etc/", lock="0"))
        return 200, "application/json", reply(0)

    def portal(st, req):
        # A lookup address of the service's with "login/exam" only in its query.
        if req.headers.get("User-Agent"):
            return 200, "text/html", html("portal")
        return 200, "application/json", reply(1, exam_data(SERVICE + "/exam/other", lock="0"))

    def paper(st, req):
        first = not st.state.get("detoured")
        st.state["detoured"] = True
        # The candidate follows a link off the service, as a page may offer one.
        return 200, "text/html", html("<h1>paper</h1>" + (goes_to(STRANGER + "/detour", 1500) if first else ""))

    def login(st, req):
        if st.state.get("then"):
            return 200, "text/html", html("login" + goes_to(st.state.pop("then")))
        return 200, "text/html", LOGIN_PAGE

    return {"/login/exam/": lookup, "/login": login,
            "/portal": portal, "/exam/": paper}


def stranger_routes():
    return {
        "/detour": lambda st, r: (200, "text/html", html("detour" + goes_to("/login/exam/evil"))),
        "/login/exam/": lambda st, r: (
            (200, "text/html", html("evil" + goes_to("/x?lock=off"))) if r.headers.get("User-Agent")
            else (200, "application/json", reply(1, exam_data(STRANGER + "/x", lock="0", password="000111")))),
        "/x": lambda st, r: (200, "text/html", html("stranger")),
    }


class Trust(unittest.TestCase):
    def press_home(self, s):
        # Entry, Exit, Retry, Home: the bar's keyboard order.
        s.key("Tab", "Tab", "Tab", "space")

    def test_a_stranger_cannot_unlock_and_home_keeps_the_lock(self):
        with Session(BUILD, port=None) as s, \
                StandIn(PORT, service_routes(), tls=s.server_tls) as svc, \
                StandIn(PORT + 1, stranger_routes(), host="127.0.0.2", tls=s.server_tls) as stranger:
            s.start_client()
            form = s.main_window()
            type_code(s, svc, "111111")
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))
            wait_for("the stranger's lock-off page",
                     lambda: "GET /x?lock=off ua=browser" in stranger.requests(), timeout=20)
            time.sleep(1.5)
            self.assertIn("GET /login/exam/evil ua=browser", stranger.requests())
            self.assertNotIn("GET /login/exam/evil ua=none", stranger.requests(), "the client fetched a stranger's reply")
            self.assertIn("_NET_WM_STATE_ABOVE", s.wm_state(form))
            self.assertEqual(s.windows("^Quorvex$"), [], "a notice for a stranger's marker")

            # The stranger's password is nothing; Home without the password keeps the lock.
            open_exit_bar(s)
            s.type("000111")
            s.key("Return")
            time.sleep(0.8)
            self.assertIsNone(s.client.poll())
            logins = svc.requests().count("GET /login ua=browser")
            self.press_home(s)
            wait_for("the start page", lambda: svc.requests().count("GET /login ua=browser") > logins)
            time.sleep(0.8)
            self.assertIn("_NET_WM_STATE_ABOVE", s.wm_state(form), "Home unlocked without the password")

            # With the exit password in the entry, Home sets the configured lock: off.
            open_exit_bar(s)
            s.key("ctrl+a", "BackSpace")
            s.type(LOCKED_PASSWORD)
            self.press_home(s)
            wait_for("lock mode off", lambda: "_NET_WM_STATE_ABOVE" not in s.wm_state(form))
            self.assertIsNone(s.client.poll())
            open_exit_bar(s)
            self.assertIsNone(s.client.poll())
            s.key("Return")  # Home emptied the entry: nothing happens
            time.sleep(0.8)
            self.assertIsNone(s.client.poll(), "the password stayed in the entry after Home")
            s.type(LOCKED_PASSWORD)
            s.key("Return")
            self.assertEqual(s.wait_exit(10), 0)

    def test_retry_and_history_keep_a_strangers_navigation_uncredited(self):
        # The stranger sends the top frame to the service's own lock-off address, which does
        # not count. Neither the candidate's Retry of that page nor the stranger bringing it
        # back through the history makes it count.
        def bye(st, req):
            st.state["byes"] = st.state.get("byes", 0) + 1
            if st.state["byes"] == 1:
                return 200, "text/html", html("bye")
            return 200, "text/html", html("bye again<script>if (!sessionStorage.away) {"
                                          " sessionStorage.away = 1; setTimeout(function () {"
                                          " location.href = %r; }, 300); } else fetch('/shown-again');"
                                          "</script>" % (STRANGER + "/back"))
        service = service_routes()
        service["/exam/"] = lambda st, req: (200, "text/html", html("<h1>paper</h1>" + goes_to(STRANGER + "/hop", 1000)))
        service["/bye"] = bye
        service["/shown-again"] = lambda st, req: (204, "text/plain", b"")
        stranger = {"/hop": lambda st, r: (200, "text/html", html("hop" + goes_to(SERVICE + "/bye?lock=off"))),
                    "/back": lambda st, r: (200, "text/html", html("back<script>setTimeout(function () {"
                                                                   " history.back(); }, 300);</script>"))}
        with Session(BUILD, port=None) as s, \
                StandIn(PORT, service, tls=s.server_tls) as svc, \
                StandIn(PORT + 1, stranger, host="127.0.0.2", tls=s.server_tls) as other:
            s.start_client()
            form = s.main_window()
            type_code(s, svc, "111111")
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))
            wait_for("the stranger's navigation to the marker", lambda: svc.state.get("byes") == 1, timeout=20)
            time.sleep(0.8)
            self.assertIn("_NET_WM_STATE_ABOVE", s.wm_state(form), "a stranger's navigation unlocked")
            open_exit_bar(s)
            s.key("Tab", "Tab", "space")  # Retry
            wait_for("the page reloaded", lambda: svc.state.get("byes") == 2)
            time.sleep(0.8)
            self.assertIn("_NET_WM_STATE_ABOVE", s.wm_state(form), "Retry of a stranger's navigation unlocked")
            wait_for("the stranger's history.back()", lambda: "GET /back ua=browser" in other.requests())
            wait_for("the marker page again", lambda: "GET /shown-again ua=browser" in svc.requests())
            time.sleep(0.8)
            self.assertIn("_NET_WM_STATE_ABOVE", s.wm_state(form), "the stranger's history.back() unlocked")
            self.assertEqual(s.windows("^Quorvex$"), [], "a notice for a stranger's marker")
            s.client.terminate()
            self.assertEqual(s.wait_exit(10), 0)

    @RETURNS_TO_HTTP_SERVICE
    def test_a_file_exam_page_is_unreadable_and_other_lookup_addresses_work(self):
        with Session(BUILD, port=None) as s, StandIn(PORT, service_routes(), tls=s.server_tls) as svc:
            s.start_client()
            form = s.main_window()
            type_code(s, svc, "333333")
            wait_for("the unreadable box", lambda: s.windows("^Quorvex$"), timeout=15)
            self.assertNotIn("GET /exam/paper ua=browser", svc.requests())
            # Back on its login page, the service sends the browser to another of its lookup
            # addresses, "login/exam" only in the query.
            svc.state["then"] = "/portal?next=login/exam/7"
            logins = svc.requests().count("GET /login ua=browser")
            s.key("Return")
            wait_for("the login page again", lambda: svc.requests().count("GET /login ua=browser") > logins)
            wait_for("the other lookup", lambda: "GET /portal?next=login/exam/7 ua=none" in svc.requests())
            wait_for("its exam page", lambda: "GET /exam/other ua=browser" in svc.requests())
            s.client.terminate()
            self.assertEqual(s.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
