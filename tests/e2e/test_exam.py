"""An exam as an exam centre would try it: the real client on the demo service under the
shipped window manager, driven only from outside (xdotool, the requests the service sees,
the windows on the display, the exit status)."""

import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import (RETURNS_TO_HTTP_SERVICE, SAME_OVER_HTTPS, SCHEME, KeyProbe,  # noqa: E402
                     Session, build_value, service_port, wait_for)
from standin import LOGIN_PAGE, StandIn, exam_data, html, reply  # noqa: E402

BUILD = os.environ.get("QUORVEX_BUILD_DIR", "build")
MODIFIERS = {"Alt_L", "Alt_R", "Control_L", "Control_R", "Shift_L", "Shift_R", "Super_L", "Super_R"}
# The Windows keys themselves are swallowed; the D of Super+D passes, as it does on Windows.
SWALLOWED = ["alt+Tab", "alt+F4", "ctrl+Escape", "Menu", "F11"]
PASSED = ["a", "Tab", "Escape", "F5"]


def notice_windows(s):
    return s.windows("^Quorvex$")


def passes_through(s, probe, combo, want):
    mark = probe.mark()
    s.key(combo)
    return want in probe.presses_until(mark, want)


def swallowed(s, probe, combo):
    mark = probe.mark()
    s.key(combo)
    return not [k for k in probe.presses_after(mark, 0.3) if k not in MODIFIERS]


class ExamRun(unittest.TestCase):
    def open_exit_bar(self, s):
        s.click(40, s.size[1] - 20, repeat=2)
        time.sleep(0.3)

    def test_typed_code_lock_service_lock_off_and_exit_with_password(self):
        with Session(BUILD) as s:
            probe = KeyProbe(s)
            s.start_client()
            form = s.main_window()
            s.wait_request(r"^GET /login ua=browser$")
            title_before = s.region_pixels(0, 0, 400, 58)

            # 1. The candidate types a locked exam's code on the login page.
            wait_for("the login page", lambda: s.region_ink(300, 120, 700, 300) > 500)
            s.type("123456")
            s.key("Return")
            s.wait_request(r"^GET /exam/123456/paper ua=browser$")
            # Only the client fetched the lookup address, with no browser user agent: the
            # browser never asks for it.
            self.assertEqual([r for r in s.requests() if "login/exam" in r],
                             ["GET /login/exam/123456 ua=none"])
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))
            wait_for("the exam's title", lambda: s.region_pixels(0, 0, 400, 58) != title_before)
            self.assertTrue(s.engine_subprocesses(), "the engine's processes are this executable")

            probe.activate()
            stack = s.stacking()
            self.assertGreater(stack.index(form), stack.index(probe.window))
            for combo in SWALLOWED:
                self.assertTrue(swallowed(s, probe, combo), combo + " reached the other client")
            mark = probe.mark()
            s.key("super+d")
            arrived = probe.presses_until(mark, "d")
            self.assertIn("d", arrived)
            self.assertNotIn("Super_L", arrived, "the Windows key reached the other client")
            for combo, want in zip(PASSED, ["a", "Tab", "Escape", "F5"]):
                self.assertTrue(passes_through(s, probe, combo, want), combo + " did not arrive")

            # 2. The service ends the exam: its lock-off address leaves lock mode with a notice.
            s.x(["xdotool", "windowactivate", "--sync", str(form)], check=False)
            mark = len(s.requests())
            s.click(*s.link_position("lock-off"))
            s.wait_request(r"^GET /exam/123456/paper\?lock=off ua=browser$", after=mark)
            wait_for("the lock-off notice", lambda: notice_windows(s), timeout=10)
            wait_for("lock mode off", lambda: "_NET_WM_STATE_ABOVE" not in s.wm_state(form))
            s.key("Return")
            wait_for("the notice to close", lambda: not notice_windows(s), timeout=10)
            probe.activate()
            self.assertLess(s.stacking().index(form), s.stacking().index(probe.window),
                            "unlocked, the exam window no longer stays above")

            # 3. A wrong password is answered by nothing; the exam's password ends the client.
            s.x(["xdotool", "windowactivate", "--sync", str(form)], check=False)
            self.open_exit_bar(s)
            s.type("999999")
            s.key("Return")
            time.sleep(1.0)
            self.assertIsNone(s.client.poll(), "a wrong password ended the client")
            self.open_exit_bar(s)
            s.key("ctrl+a", "BackSpace")
            s.type("314159")
            s.key("Return")
            self.assertEqual(s.wait_exit(10), 0)
            wait_for("engine subprocesses to end", lambda: not s.engine_subprocesses(), timeout=10)
            probe.activate()
            self.assertTrue(passes_through(s, probe, "alt+Tab", "Tab"), "a key grab outlived the client")

            # 5. Nothing written under HOME or beside the executable.
            self.assertEqual(s.files_under_home(), [])
            self.assertEqual(s.files_beside_executable(), [])

    @RETURNS_TO_HTTP_SERVICE
    def test_preset_code_then_close_request_ends_the_locked_exam(self):
        with Session(BUILD, exam_ini="[CONFIG]\nKEY=123456\n") as s:
            s.start_client()
            form = s.main_window()
            s.wait_request(r"^GET /exam/123456/paper ua=browser$")
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))
            self.assertEqual([r for r in s.requests() if "login/exam" in r],
                             ["GET /login/exam/123456 ua=none"])
            # The window manager's close (WM_DELETE_WINDOW): no password needed.
            s.x(["wmctrl", "-i", "-c", hex(form)])
            self.assertEqual(s.wait_exit(10), 0)
            wait_for("engine subprocesses to end", lambda: not s.engine_subprocesses(), timeout=10)
            self.assertEqual(s.files_under_home(), [])
            self.assertEqual(s.files_beside_executable(), [])

    @RETURNS_TO_HTTP_SERVICE
    def test_unknown_code_shows_the_box_and_returns_to_the_login_page(self):
        with Session(BUILD) as s:
            s.start_client()
            s.main_window()
            s.wait_request(r"^GET /login ua=browser$")
            wait_for("the login page", lambda: s.region_ink(300, 120, 700, 300) > 500)
            s.type("999999")
            s.key("Return")
            s.wait_request(r"^GET /login/exam/999999 ua=none$")
            wait_for("the not-found box", lambda: notice_windows(s), timeout=10)
            logins = s.requests().count("GET /login ua=browser")
            s.key("Return")
            wait_for("the login page again",
                     lambda: s.requests().count("GET /login ua=browser") > logins, timeout=10)
            self.assertNotIn("GET /exam/999999/paper ua=browser", s.requests())
            s.client.terminate()
            self.assertEqual(s.wait_exit(10), 0)

    @SAME_OVER_HTTPS
    def test_default_exit_password_before_any_lookup(self):
        with Session(BUILD, port=None, exam_ini="[CONFIG]\nURL=about:blank\n") as s:
            s.start_client()
            s.main_window()
            time.sleep(1.5)
            self.open_exit_bar(s)
            s.type(build_value(BUILD, "QUORVEX_DEFAULT_EXIT_PASSWORD"))
            s.key("Return")
            self.assertEqual(s.wait_exit(10), 0)


@SAME_OVER_HTTPS
class StartUp(unittest.TestCase):
    def test_engine_subprocess_role_opens_no_window_and_ends(self):
        with Session(BUILD, port=None) as s:
            s.start_client(["--type=utility", "--utility-sub-type=quorvex.none"])
            status = s.wait_exit(20)
            self.assertIsNotNone(status)
            self.assertEqual(s.x(["xdotool", "search", "--onlyvisible", "--name", "."], check=False).split(), [])
            self.assertEqual(s.files_under_home(), [])

    def test_no_debugger_port_even_when_the_environment_asks(self):
        import socket
        port = 18391
        with Session(BUILD, port=None, exam_ini="[CONFIG]\nURL=about:blank\n") as s:
            s.start_client(env={"QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu --remote-debugging-port=%d" % port,
                                "QTWEBENGINE_REMOTE_DEBUGGING": str(port + 1)})
            s.main_window()
            time.sleep(3)
            for p in (port, port + 1):
                probe = socket.socket()
                try:
                    self.assertNotEqual(probe.connect_ex(("127.0.0.1", p)), 0, "a debugger port is open: %d" % p)
                finally:
                    probe.close()
            s.client.terminate()
            self.assertEqual(s.wait_exit(10), 0)

    def test_missing_engine_files_show_one_error_box_and_no_window(self):
        with Session(BUILD, port=None) as s:
            s.start_client(env={"QTWEBENGINE_RESOURCES_PATH": os.path.join(s.tmp, "nowhere")})
            box = wait_for("the error box", lambda: s.windows("^Error$"), timeout=20)
            self.assertEqual(len(box), 1)
            self.assertEqual(s.windows("^Form1$"), [])
            s.key("Return")
            self.assertEqual(s.wait_exit(10), 1)


@unittest.skipUnless(SCHEME == "https", "an https run's test")
class BadCertificate(unittest.TestCase):
    """A certificate that the client does not trust, whether the account's store lacks its
    authority or a stranger's authority signed it: the engine shows its error page and sends
    no request, whatever switches the environment and the command line try; the lookup fetch
    refuses it with the network message; nothing is written."""

    PORT = service_port(os.path.abspath(BUILD))
    LAX = "--ignore-certificate-errors --allow-insecure-localhost"

    def start_page_refused(self, s, svc):
        s.start_client(["--ignore-certificate-errors"],
                       env={"QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu " + self.LAX})
        s.main_window()
        # The engine's error page is drawn where the page would be.
        wait_for("the engine's error page", lambda: s.region_ink(300, 160, 700, 300) > 500, timeout=30)
        time.sleep(2.0)
        self.assertEqual(svc.requests(), [], "a request went over the refused connection")

    def test_the_start_page_of_a_stranger_certificate_is_the_engines_error_page(self):
        for store in ("the test authority", "no store"):
            with self.subTest(store=store), Session(BUILD, port=None) as s:
                if store == "no store":
                    # The test authority's certificate, the account without a store.
                    shutil.rmtree(os.path.join(s.home, ".pki"))
                    s.home_files_before = set()
                    tls = s.server_tls
                else:
                    tls = s.stranger_tls
                with StandIn(self.PORT, {"/": lambda st, r: (200, "text/html", LOGIN_PAGE)}, tls=tls) as svc:
                    self.start_page_refused(s, svc)
                    s.client.terminate()
                    self.assertEqual(s.wait_exit(10), 0)
                # No certificate store appeared, nor anything else.
                self.assertEqual(s.files_under_home(), [])

    def test_the_lookup_fetch_refuses_a_stranger_certificate_with_the_network_message(self):
        with Session(BUILD, port=None) as s:
            def login(st, req):
                # The login page is answered; every later connection, the client's fetch
                # among them, meets a certificate of a stranger's authority.
                st.use_tls(s.stranger_tls)
                return 200, "text/html", LOGIN_PAGE

            routes = {"/login/exam/": lambda st, r: (200, "application/json",
                                                     reply(1, exam_data(s.url("/exam/paper")))),
                      "/login": login,
                      "/exam/": lambda st, r: (200, "text/html", html("paper"))}
            with StandIn(self.PORT, routes, tls=s.server_tls) as svc:
                s.start_client()
                form = s.main_window()
                wait_for("the login page", lambda: "GET /login ua=browser" in svc.requests())
                time.sleep(1.0)
                s.type("123456")
                s.key("Return")
                wait_for("the network message", lambda: notice_windows(s), timeout=20)
                # The fetch never got as far as a request: its handshake was refused.
                self.assertEqual([r for r in svc.requests() if "login/exam" in r], [])
                self.assertNotIn("GET /exam/paper ua=browser", svc.requests())
                self.assertNotIn("_NET_WM_STATE_ABOVE", s.wm_state(form))
                s.key("Return")
                s.client.terminate()
                self.assertEqual(s.wait_exit(10), 0)
            self.assertEqual(s.files_under_home(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
