"""A page's own dialogs on the real client, locked, in the shipped session: they are titled with
the page's origin, they leave the exit bar in use (an alert loop cannot keep the invigilator
from ending the client), and from the second dialog of a page on the page's further dialogs
can be suppressed. The pages come from a small server of the test's own on 127.0.0.1."""

import http.server
import os
import sys
import threading
import time
import unittest
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session, wait_for  # noqa: E402

BUILD = os.environ.get("QUORVEX_BUILD_DIR", "build")
PASSWORD = "271828"

PAGES = {
    # The page that looped alert() and kept the invigilator out: no pause between dialogs.
    "/alert-loop": "<script>setTimeout(function () { var n = 0; for (;;) alert('第 ' + (++n) + ' 个'); },"
                   " 200);</script><p>alert loop</p>",
    # Dialog after dialog, each one followed by a beacon, so that the server sees every dialog
    # the page has got through, shown or suppressed.
    "/dialog-train": "<script>var n = 0; function next() { n++; alert('第 ' + n + ' 个');"
                     " new Image().src = '/after?n=' + n; setTimeout(next, 50); }"
                     " setTimeout(next, 200);</script><p>dialog train</p>",
    # A prompt whose answer the page sends back.
    "/prompt": "<script>setTimeout(function () { var v = prompt('姓名', 'x');"
               " new Image().src = '/answer?v=' + encodeURIComponent(v === null ? 'null' : v); }, 200);"
               "</script><p>prompt</p>",
}


class PageServer:
    """The test's own pages on 127.0.0.1, on a port of their own; it records every path asked
    for and stops with the test."""

    def __init__(self):
        self.paths = []
        pages, paths = PAGES, self.paths

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                paths.append(self.path)
                body = pages.get(urllib.parse.urlsplit(self.path).path, "").encode("utf-8")
                self.send_response(200 if body else 204)
                self.send_header("Content-Type", "text/html; charset=utf-8")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, kwargs={"poll_interval": 0.1},
                                       daemon=True)
        self.thread.start()

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.port, path)

    def beacons(self, prefix):
        return [p for p in list(self.paths) if p.startswith(prefix)]

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        return False


def locked_exam(pages, path):
    return "[CONFIG]\nURL=%s\nLOCK=1\nPASSWORD=%s\n" % (pages.url(path), PASSWORD)


class PageDialogs(unittest.TestCase):
    def dialog_title(self, pages):
        return "^http://127\\.0\\.0\\.1:%d 显示$" % pages.port

    def dialogs(self, s, pages):
        return s.windows(self.dialog_title(pages))

    def start_locked(self, s, pages):
        s.start_client()
        form = s.main_window()
        wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form), timeout=20)
        return form

    def exit_with_password(self, s):
        s.click(40, s.size[1] - 20, repeat=2)
        time.sleep(0.3)
        s.type(PASSWORD)
        s.key("Return")

    def test_alert_loop_cannot_keep_the_invigilator_out(self):
        with PageServer() as pages, Session(BUILD, port=None, exam_ini=locked_exam(pages, "/alert-loop")) as s:
            self.start_locked(s, pages)
            first = wait_for("the page's first alert", lambda: self.dialogs(s, pages), timeout=30)
            # The dialog is the page's, not one of the client's own boxes.
            self.assertEqual(s.windows("^Quorvex$"), [])
            # Answered, it comes straight back: the page never stops asking.
            s.x(["xdotool", "windowactivate", "--sync", str(first[0])], check=False)
            s.key("Return")
            wait_for("the next alert", lambda: self.dialogs(s, pages) and self.dialogs(s, pages) != first,
                     timeout=10)
            # With an alert open, the notice, the entry and Enter on Exit work: the client ends.
            self.exit_with_password(s)
            self.assertEqual(s.wait_exit(15), 0)

    def test_dialog_train_can_be_suppressed_from_the_second_dialog(self):
        with PageServer() as pages, Session(BUILD, port=None, exam_ini=locked_exam(pages, "/dialog-train")) as s:
            self.start_locked(s, pages)

            def answer(shortcut):
                box = wait_for("a dialog", lambda: self.dialogs(s, pages), timeout=20)
                s.x(["xdotool", "windowactivate", "--sync", str(box[0])], check=False)
                if shortcut:
                    # The shortcut clicks the check box the way a mouse would, pressed and then
                    # released a moment later; Enter waits until it has.
                    s.key("alt+s")
                    time.sleep(1.0)
                s.key("Return")
                wait_for("the dialog to close", lambda: box[0] not in self.dialogs(s, pages), timeout=10)

            # The first dialog offers no suppression: asking for it there changes nothing.
            answer(shortcut=True)
            wait_for("the first beacon", lambda: pages.beacons("/after?n=1"), timeout=10)
            # The second offers it; taken, the page's later dialogs go by unseen.
            answer(shortcut=True)
            wait_for("the page to go on", lambda: len(pages.beacons("/after?")) >= 12, timeout=20)
            self.assertEqual(self.dialogs(s, pages), [], "a suppressed page still shows dialogs")
            # The exit bar was never in question.
            self.exit_with_password(s)
            self.assertEqual(s.wait_exit(15), 0)

    def test_prompt_is_titled_with_the_origin_and_its_answer_goes_to_the_page(self):
        with PageServer() as pages, Session(BUILD, port=None, exam_ini=locked_exam(pages, "/prompt")) as s:
            self.start_locked(s, pages)
            box = wait_for("the prompt", lambda: self.dialogs(s, pages), timeout=30)
            s.x(["xdotool", "windowactivate", "--sync", str(box[0])], check=False)
            s.key("ctrl+a")
            s.type("42")
            s.key("Return")
            got = wait_for("the page's answer", lambda: pages.beacons("/answer?"), timeout=10)
            self.assertEqual(got, ["/answer?v=42"])
            self.exit_with_password(s)
            self.assertEqual(s.wait_exit(15), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
