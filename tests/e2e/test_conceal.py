"""The lookup reply never reaches the screen: the browser never asks for the lookup address
(the client's fetch alone gets the JSON), and should it ever ask, a service stand-in answers
it with a page of a colour that no other page has; the exam page (or, for an unknown code,
the login page it returns to) comes seconds late. Screen grabs every few tens of
milliseconds from Enter on must never show that colour."""

import os
import struct
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import RETURNS_TO_HTTP_SERVICE, Session, service_port, wait_for  # noqa: E402
from standin import LOGIN_PAGE, StandIn, exam_data, html, reply  # noqa: E402

BUILD = os.environ.get("QUORVEX_BUILD_DIR", "build")
LOOKUP_COLOUR = "#ff00ff"  # the lookup page the browser itself gets
EXAM_COLOUR = "#2040c0"    # the exam page


def grab_counts(session, colours):
    """One screen grab: for each (r, g, b), how many pixels have it."""
    data = subprocess.run(["xwd", "-root", "-silent"], env=session.env(), capture_output=True).stdout
    header_size, = struct.unpack(">I", data[:4])
    ncolors, = struct.unpack(">I", data[76:80])
    pixels = data[header_size + 12 * ncolors:]
    return [pixels.count(bytes((b, g, r))) for r, g, b in colours]


def grab_until(session, until, seconds):
    """Grabs the screen every ~50 ms until until() or the time is up; the frames, each a
    (time, lookup pixels, exam pixels)."""
    frames, end = [], time.monotonic() + seconds
    while time.monotonic() < end:
        t = time.monotonic()
        lookup, exam = grab_counts(session, [(255, 0, 255), (0x20, 0x40, 0xc0)])
        frames.append((t, lookup, exam))
        if until(exam):
            break
        time.sleep(max(0.0, 0.05 - (time.monotonic() - t)))
    return frames


def service_routes(exam_delay=0.0, return_delay=0.0, base=""):
    def login(st, req):
        if st.state.get("looked-up") and return_delay:
            time.sleep(return_delay)
        return 200, "text/html", LOGIN_PAGE

    def lookup(st, req):
        code = req.path.rsplit("/", 1)[-1]
        if req.headers.get("User-Agent"):
            return 200, "text/html", html("lookup", LOOKUP_COLOUR)
        st.state["looked-up"] = True
        if code == "111111":
            return 200, "application/json", reply(1, exam_data(st.state["base"] + "/exam/111111/paper"))
        return 200, "application/json", reply(0)

    def paper(st, req):
        time.sleep(exam_delay)
        back = ""
        if st.state.get("go-back") and not st.state.get("went-back"):
            # The candidate goes back (a mouse's back button): past the lookup address, which
            # the browser never loaded and keeps no history entry of, to the login page.
            st.state["went-back"] = True
            back = "<script>setTimeout(function(){history.back();},1500);</script>"
        return 200, "text/html", html("<h1>paper</h1>" + back, EXAM_COLOUR)

    return {"/login/exam/": lookup, "/login": login, "/exam/": paper}


class Recorder:
    """ffmpeg's x11grab of a screen region at a fixed rate, counted as the frames come: how
    many frames, how many of them show a colour, over how long."""

    def __init__(self, session, x, y, w, h, colour, rate=150):
        import threading
        self.size = w * h * 3
        self.colour = bytes(colour)
        self.frames = self.marked = 0
        self.first = self.last = None
        self.proc = subprocess.Popen(
            ["ffmpeg", "-loglevel", "error", "-nostdin", "-f", "x11grab", "-draw_mouse", "0",
             "-framerate", str(rate), "-video_size", "%dx%d" % (w, h),
             "-i", "%s+%d,%d" % (session.display, x, y),
             # One frame out for each grab: none repeated or dropped to keep a rate.
             "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"],
            env=session.env(), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
            start_new_session=True)
        session.procs.append(self.proc)
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        while True:
            frame = self.proc.stdout.read(self.size)
            if len(frame) < self.size:
                return
            self.last = time.monotonic()
            if self.first is None:
                self.first = self.last
            self.frames += 1
            # A pixel of the colour at a pixel boundary.
            at = frame.find(self.colour)
            while at >= 0 and at % 3:
                at = frame.find(self.colour, at + 1)
            if at >= 0:
                self.marked += 1

    def stop(self):
        self.proc.terminate()
        self.proc.wait(timeout=10)
        self.thread.join(timeout=10)
        seconds = (self.last or 0) - (self.first or 0)
        return self.frames, self.marked, (self.frames - 1) / seconds if seconds > 0 else 0


class Concealment(unittest.TestCase):
    def test_recorded_at_more_than_100_frames_per_second(self):
        """Every frame of the screen, recorded as x11grab sees it, through several lookups
        of an exam whose page comes at once: none shows the lookup page's colour."""
        port = service_port(os.path.abspath(BUILD))
        with Session(BUILD, port=None) as s, \
                StandIn(port, service_routes(), tls=s.server_tls) as svc:
            svc.state["base"] = s.url("")
            s.start_client()
            s.main_window()
            totals = [0, 0]
            rates = []
            for round_ in range(5):
                wait_for("the login page", lambda: svc.requests().count("GET /login ua=browser")
                         >= round_ + 1, timeout=30)
                time.sleep(1.0)
                if round_:
                    s.click(240, 160)  # the code field, the focus having stayed on Home
                rec = Recorder(s, 300, 200, 480, 360, (255, 0, 255))
                time.sleep(0.3)
                s.type("111111")
                s.key("Return")
                wait_for("the exam page", lambda: grab_counts(s, [(0x20, 0x40, 0xc0)])[0] > 10000,
                         timeout=10)
                time.sleep(0.5)
                frames, marked, rate = rec.stop()
                totals[0] += frames
                totals[1] += marked
                rates.append(rate)
                # Home, for the next round (again where the bar's timer hid it meanwhile).
                logins = svc.requests().count("GET /login ua=browser")
                for _ in range(3):
                    s.click(40, s.size[1] - 20, repeat=2)
                    time.sleep(0.3)
                    s.key("Tab", "Tab", "Tab", "Return")
                    try:
                        wait_for("the login page", lambda: svc.requests().count(
                            "GET /login ua=browser") > logins, timeout=4)
                        break
                    except AssertionError:
                        pass
            print("recorded %d frames at %s frames per second: %d show the lookup page" % (
                totals[0], "/".join("%.0f" % r for r in rates), totals[1]))
            self.assertGreaterEqual(min(rates), 100)
            self.assertEqual(totals[1], 0, "the lookup page reached the screen")

    def run_code(self, code, exam_delay, return_delay, expect_exam, go_back=False):
        port = service_port(os.path.abspath(BUILD))
        with Session(BUILD, port=None) as s, \
                StandIn(port, service_routes(exam_delay, return_delay), tls=s.server_tls) as svc:
            svc.state["base"] = s.url("")
            svc.state["go-back"] = go_back
            s.start_client()
            s.main_window()
            wait_for("the login page", lambda: "GET /login ua=browser" in svc.requests())
            time.sleep(1.0)
            s.type(code)
            s.key("Return")
            if go_back:
                # Until the login page is back, and a while on.
                frames = grab_until(s, lambda exam: len(svc.times("SENT /login")) >= 2, 12)
                frames += grab_until(s, lambda exam: False, 1.0)
            elif expect_exam:
                frames = grab_until(s, lambda exam: exam > 10000, exam_delay + 6)
            else:
                wait_for("the not-found box", lambda: s.windows("^Quorvex$"), timeout=15)
                s.key("Return")
                frames = grab_until(s, lambda exam: False, return_delay + 2)
            shown = [f for f in frames if f[1] > 100]
            print("%s: %d frames, %d show the lookup page" % (code, len(frames), len(shown)))
            self.assertGreater(len(frames), 20)
            self.assertEqual(shown, [], "the lookup page reached the screen")
            self.assertEqual([r for r in svc.requests() if "login/exam" in r],
                             ["GET /login/exam/%s ua=none" % code])
            if expect_exam:
                sent = svc.times("SENT /exam/111111/paper")[0]
                first = [t for t, _, exam in frames if exam > 10000]
                self.assertTrue(first, "the exam page never showed")
                print("exam page sent to shown: %.0f ms" % ((first[0] - sent) * 1000))

    def test_found_exam_with_a_slow_exam_page(self):
        self.run_code("111111", exam_delay=3.0, return_delay=0.0, expect_exam=True)

    def test_back_from_the_exam_to_the_login_page(self):
        self.run_code("111111", exam_delay=0.0, return_delay=0.0, expect_exam=True, go_back=True)

    @RETURNS_TO_HTTP_SERVICE
    def test_unknown_code_with_a_slow_return_page(self):
        self.run_code("222222", exam_delay=0.0, return_delay=2.0, expect_exam=False)


if __name__ == "__main__":
    unittest.main(verbosity=2)
