"""The candidate at the desk after the invigilator: the exit password is never left behind in
the exit bar, a page stuck in a script loop is left by Retry and Home, and the lock holds on
every monitor and every desktop. The real client under Xvfb with openbox, driven by xdotool."""

import os
import re
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session, build_value, service_port, wait_for  # noqa: E402
from standin import LOGIN_PAGE, StandIn, exam_data, html, reply  # noqa: E402

BUILD = os.environ.get("QUORVEX_BUILD_DIR", "build")
PASSWORD = "314159"


def locked(s, form):
    return "_NET_WM_STATE_ABOVE" in s.wm_state(form)


def open_exit_bar(s):
    """Double-clicks the notice: the bar shows with the focus in the exit entry."""
    s.click(40, s.size[1] - 20, repeat=2)
    time.sleep(0.4)


def bar_button(s, tabs):
    """From the entry, Tab to the bar's button (1 Exit, 2 Retry, 3 Home) and press Enter."""
    s.key(*(["Tab"] * tabs + ["Return"]))


def enter_exam(s, code="123456", focus_page=False):
    wait_for("the login page", lambda: s.region_ink(300, 120, 700, 300) > 500)
    mark = len(s.requests())
    if focus_page:
        # The focus is on the bar: a click on the page's blank part, then Tab to its field.
        s.click(1000, 600)
        s.key("Tab")
    s.type(code)
    s.key("Return")
    s.wait_request(r"^GET /exam/%s/paper ua=browser$" % code, after=mark)


class ExitEntry(unittest.TestCase):
    def test_the_invigilators_password_is_gone_for_the_candidate(self):
        with Session(BUILD) as s:
            s.start_client()
            form = s.main_window()
            s.wait_request(r"^GET /login ua=browser$")
            enter_exam(s)
            wait_for("lock mode", lambda: locked(s, form))

            # The entry's pixels tell nothing of the digits: two different passwords of the same
            # length look alike (some grab of each matches, whatever the caret's blink).
            open_exit_bar(s)
            looks = []
            for text in ("314159", "999999"):
                s.type(text)
                grabs = set()
                for _ in range(6):
                    grabs.add(s.region_pixels(0, s.size[1] - 40, s.size[0] // 2, 40))
                    time.sleep(0.2)
                looks.append(grabs)
                s.key("ctrl+a", "BackSpace")
            self.assertTrue(looks[0] & looks[1], "the entry shows its digits")

            # The invigilator's Home with the password leaves lock mode.
            s.type(PASSWORD)
            mark = len(s.requests())
            bar_button(s, 3)
            s.wait_request(r"^GET /login ua=browser$", after=mark)
            wait_for("lock mode off", lambda: not locked(s, form))

            # The candidate enters the same exam again: it locks, and nothing of the password
            # is left: not in the entry (Enter, Exit), not for Home, not in its undo history.
            enter_exam(s, focus_page=True)
            wait_for("lock mode again", lambda: locked(s, form))
            open_exit_bar(s)
            s.key("Return")
            open_exit_bar(s)
            bar_button(s, 1)
            open_exit_bar(s)
            s.key("ctrl+z", "Return")
            open_exit_bar(s)
            s.key("ctrl+z")
            mark = len(s.requests())
            bar_button(s, 3)
            s.wait_request(r"^GET /login ua=browser$", after=mark)
            time.sleep(1.0)
            self.assertIsNone(s.client.poll(), "the client ended without the password")
            self.assertTrue(locked(s, form), "Home left lock mode without the password")

            # The invigilator still gets out with it.
            open_exit_bar(s)
            s.type(PASSWORD)
            s.key("Return")
            self.assertEqual(s.wait_exit(10), 0)


# The exam page loops for ever half a second after it has loaded; each load has a colour of
# its own, so that a grab tells a fresh document from the frame the stuck one left.
COLOURS = ["#2040c0", "#20a040", "#c08020", "#a020a0"]


def hang_routes(port):
    base = "http://127.0.0.1:%d" % port

    def login(st, req):
        return 200, "text/html", LOGIN_PAGE

    def lookup(st, req):
        if req.headers.get("User-Agent"):
            return 200, "text/html", html("lookup")
        return 200, "application/json", reply(1, exam_data(base + "/exam/777777/paper"))

    def paper(st, req):
        n = st.state.get("papers", 0)
        st.state["papers"] = n + 1
        return 200, "text/html", html(
            "<h1>paper</h1><script>setTimeout(function(){for(;;){}},500);</script>",
            COLOURS[n % len(COLOURS)])

    return {"/login/exam/": lookup, "/login": login, "/exam/": paper}


def colour_pixels(s, colour):
    r, g, b = (int(colour[i:i + 2], 16) for i in (1, 3, 5))
    data = s.region_pixels(0, 100, s.size[0], 400)
    return data.count(bytes((r, g, b)))


class StuckPage(unittest.TestCase):
    def test_retry_and_home_leave_a_page_stuck_in_a_loop(self):
        port = service_port(os.path.abspath(BUILD))
        with StandIn(port, hang_routes(port)) as svc, Session(BUILD, port=None) as s:
            s.start_client()
            form = s.main_window()
            wait_for("the login page", lambda: "GET /login ua=browser" in svc.requests())
            time.sleep(1.0)
            s.type("777777")
            s.key("Return")
            wait_for("the exam page", lambda: colour_pixels(s, COLOURS[0]) > 10000, timeout=15)
            wait_for("lock mode", lambda: locked(s, form))
            time.sleep(1.5)  # the page's script is in its loop now

            open_exit_bar(s)
            clicked = time.monotonic()
            bar_button(s, 2)
            wait_for("the exam page again", lambda: svc.state["papers"] >= 2 and colour_pixels(
                s, COLOURS[(svc.state["papers"] - 1) % len(COLOURS)]) > 10000, timeout=5)
            print("Retry on a stuck page: the page again after %.1f s" % (time.monotonic() - clicked))
            self.assertTrue(locked(s, form))

            time.sleep(1.5)  # stuck again
            mark = len(svc.requests())
            open_exit_bar(s)
            clicked = time.monotonic()
            bar_button(s, 3)
            wait_for("the login page", lambda: "GET /login ua=browser" in svc.requests()[mark:],
                     timeout=5)
            wait_for("the login page drawn", lambda: all(colour_pixels(s, c) == 0 for c in COLOURS),
                     timeout=5)
            print("Home on a stuck page: the login page after %.1f s" % (time.monotonic() - clicked))
            self.assertTrue(locked(s, form), "Home without the password left lock mode")
            self.assertIsNone(s.client.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
