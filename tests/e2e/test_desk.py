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
from harness import Session, above, build_value, service_port, wait_for  # noqa: E402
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


def until(s, action, what, cond, tries=3):
    """Opens the exit bar and acts until cond holds: the bar's own timer hides it every 20
    seconds, which may come between the opening and the keys."""
    for _ in range(tries):
        # Keys meant for a hidden bar go to the page, where Tab and Enter may have opened the
        # exam page's file dialog: closed first.
        for w in s.windows("."):
            if w not in s.windows("^Form1$"):
                s.x(["xdotool", "windowactivate", "--sync", str(w)], check=False)
                s.key("Escape")
        open_exit_bar(s)
        action()
        try:
            return wait_for(what, cond, timeout=4)
        except AssertionError:
            pass
    raise AssertionError("no %s; the last requests: %s; client %s" % (what, s.requests()[-6:], s.client.poll()))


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
            until(s, lambda: (s.type(PASSWORD), bar_button(s, 3)), "lock mode off",
                  lambda: not locked(s, form))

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
            # Home: the start page (from the engine's memory cache at times, with no request
            # for it), and the lock with it.
            open_exit_bar(s)
            s.key("ctrl+z")
            bar_button(s, 3)
            time.sleep(1.5)
            self.assertIsNone(s.client.poll(), "the client ended without the password")
            self.assertTrue(locked(s, form), "Home left lock mode without the password")

            # The invigilator still gets out with it.
            until(s, lambda: (s.type(PASSWORD), s.key("Return")), "the client's end",
                  lambda: s.client.poll() is not None)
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
            # The loop starts well after Timer2's first look (500 ms after the lookup began)
            # has shown the browser and the page has drawn: a renderer stuck while its view is
            # hidden draws nothing when it is shown.
            "<h1>paper</h1><script>setTimeout(function(){for(;;){}},1500);</script>",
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
            time.sleep(2.0)  # the page's script is in its loop now

            open_exit_bar(s)
            clicked = time.monotonic()
            bar_button(s, 2)
            wait_for("the exam page again", lambda: svc.state["papers"] >= 2 and colour_pixels(
                s, COLOURS[(svc.state["papers"] - 1) % len(COLOURS)]) > 10000, timeout=5)
            print("Retry on a stuck page: the page again after %.1f s" % (time.monotonic() - clicked))
            self.assertTrue(locked(s, form))

            time.sleep(2.0)  # stuck again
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


LOCKED_INI = "[CONFIG]\nLOCK=ON\nURL=about:blank\n"


class Probe:
    """xev on a spot of the screen, logging the keys and buttons that reach it."""

    def __init__(self, s, x, y, name="quorvex-probe"):
        self.log = os.path.join(s.tmp, name + ".log")
        self.out = open(self.log, "w")
        s._spawn(["stdbuf", "-oL", "xev", "-name", name, "-event", "keyboard", "-event", "button",
                  "-geometry", "300x200+%d+%d" % (x, y)], stdout=self.out, stderr=subprocess.DEVNULL)
        self.window = int(wait_for("the probe window", lambda: (s.windows("^" + name + "$") or [None])[0]))

    def events(self):
        with open(self.log) as f:
            return re.findall(r"^(KeyPress|ButtonPress) event", f.read(), re.M)


def monitors(s):
    return re.findall(r"^\s*\d+: \S+ (\d+)/\d+x(\d+)/\d+\+(\d+)\+(\d+)",
                      s.x(["xrandr", "--listmonitors"]), re.M)


class EveryMonitor(unittest.TestCase):
    """One X screen of 2560x800 split by RandR into two monitors of 1280x800 (as two
    displays side by side are): a program on the second monitor is out of reach while
    locked, whether that monitor was there at the start or came while locked."""

    def run_case(self, second_from_start):
        with Session(BUILD, exam_ini=LOCKED_INI, width=2560, height=800) as s:
            s.x(["xrandr", "--setmonitor", "A", "1280/339x800/212+0+0", "screen"])
            add_b = ["xrandr", "--setmonitor", "B", "1280/339x800/212+1280+0", "none"]
            if second_from_start:
                s.x(add_b)
            probe = Probe(s, 1500, 200)
            s.start_client(env={"QT_LOGGING_RULES": "qt.qpa.screen=true"})
            form = s.main_window()
            wait_for("lock mode", lambda: locked(s, form), timeout=15)
            if not second_from_start:
                # Qt hears of no monitor set on a screen of unchanged size; the window covers
                # the whole screen, and so the new monitor too.
                s.x(add_b)
            self.assertEqual(len(monitors(s)), 2)
            if second_from_start:
                # The client itself sees two screens.
                wait_for("the client's two screens", lambda: len(re.findall(
                    r"adding QXcbScreen", open(os.path.join(s.tmp, "client.log"),
                                               errors="replace").read())) >= 2, timeout=10)
            wait_for("the window over both monitors", lambda: "Width: 2560" in s.x(
                ["xwininfo", "-id", str(form)]), timeout=10)
            time.sleep(0.5)
            before = probe.events()
            s.click(1600, 300)
            s.type("abc")
            s.key("Return")
            time.sleep(0.5)
            self.assertEqual(probe.events()[len(before):], [],
                             "the program on the second monitor was reached")
            self.assertTrue(above(s, form, probe.window))

    def test_second_monitor_from_the_start(self):
        self.run_case(True)

    def test_second_monitor_that_comes_while_locked(self):
        self.run_case(False)


def root_cardinal(s, prop):
    m = re.search(r"= (\d+)", s.x(["xprop", "-root", prop], check=False))
    return int(m.group(1)) if m else None


def in_front(s, form, other):
    """The form is mapped, not minimised or shaded, and stacked over the other window."""
    state = s.wm_state(form)
    viewable = "IsViewable" in s.x(["xwininfo", "-id", str(form)], check=False)
    return (viewable and "HIDDEN" not in state and "SHADED" not in state
            and above(s, form, other))


class EveryDesktop(unittest.TestCase):
    """Under openbox as it comes (four desktops, Ctrl+Alt+arrows switch, a window menu that
    minimises and shades), the locked window stays in front on every desktop: a switch is
    switched back, a minimise or shade undone."""

    def test_desktop_switch_minimise_and_shade_are_undone(self):
        with Session(BUILD, exam_ini=LOCKED_INI, wm_config="default") as s:
            other = Probe(s, 100, 100)
            s.start_client()
            form = s.main_window()
            wait_for("lock mode", lambda: locked(s, form), timeout=15)
            # Sticky: openbox shows it as the desktop of all desktops.
            wait_for("on every desktop", lambda: "= 4294967295" in s.x(
                ["xprop", "-id", str(form), "_NET_WM_DESKTOP"], check=False), timeout=5)
            self.assertGreater(root_cardinal(s, "_NET_NUMBER_OF_DESKTOPS"), 1)
            self.assertEqual(root_cardinal(s, "_NET_CURRENT_DESKTOP"), 0)
            steps = [
                ("Ctrl+Alt+Right", lambda: s.key("ctrl+alt+Right")),
                ("a pager's switch", lambda: s.x(["wmctrl", "-s", "2"])),
                ("minimise", lambda: s.x(["xdotool", "windowminimize", str(form)])),
                # Openbox shades no window without a title bar: this step holds either way.
                ("shade", lambda: s.x(["wmctrl", "-i", "-r", str(form), "-b", "add,shaded"])),
            ]
            for what, step in steps:
                step()
                time.sleep(0.3)
                wait_for(what + " undone", lambda: root_cardinal(s, "_NET_CURRENT_DESKTOP") == 0
                         and in_front(s, form, other.window), timeout=5)
            self.assertTrue(locked(s, form))
            # Unlocked, the window is an ordinary one again: on one desktop, and it can go.
            s.x(["xdotool", "windowactivate", "--sync", str(form)], check=False)
            until(s, lambda: (s.type(build_value(BUILD, "QUORVEX_DEFAULT_EXIT_PASSWORD")),
                              s.key("Return")), "the client's end", lambda: s.client.poll() is not None)
            self.assertEqual(s.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
