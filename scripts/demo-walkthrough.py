#!/usr/bin/env python3
"""The demo without a display: a private Xvfb screen with the exam session's window manager,
the bundled demo exam service and the real client, walked through as a candidate and an
invigilator would (a typed code of a locked exam, the service's lock-off, the exit password;
then a code preset in Exam.ini), with a screenshot of each step. Ends by itself.

Usage: demo-walkthrough.py BUILD_DIR SCREENSHOT_DIR"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
from harness import Session, wait_for  # noqa: E402


def main():
    build, shots = sys.argv[1], sys.argv[2]
    os.makedirs(shots, exist_ok=True)
    step = [0]

    def shot(session, name, what):
        step[0] += 1
        path = os.path.join(shots, "%02d-%s.png" % (step[0], name))
        session.screenshot(path)
        print("  %s  %s" % (path, what), flush=True)

    with Session(build) as s:
        s.start_client()
        s.main_window()
        s.wait_request(r"GET /login ua=browser")
        wait_for("the login page", lambda: s.region_ink(300, 120, 700, 300) > 500)
        shot(s, "login", "the exam service's login page, inside the client")

        s.type("123456")
        s.key("Return")
        s.wait_request(r"GET /exam/123456/paper ua=browser")
        form = s.main_window()
        wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))
        wait_for("the exam page", lambda: s.region_ink(0, 60, 600, 200) > 500)
        shot(s, "exam-locked", "exam 123456 found: its page and title, lock mode on")

        # The service ends the exam by sending the browser to its lock-off address.
        mark = len(s.requests())
        s.click(*s.link_position("lock-off"))
        s.wait_request(r"GET /exam/123456/paper\?lock=off", after=mark)
        wait_for("the notice", lambda: len(s.windows("^Quorvex$")) > 0, timeout=10)
        shot(s, "lock-off-notice", "the service left lock mode: the client's notice")
        s.key("Return")

        # The invigilator opens the exit bar and types the exam's exit password.
        wait_for("the notice to close", lambda: not s.windows("^Quorvex$"), timeout=10)
        s.click(40, s.size[1] - 20, repeat=2)
        s.type("314159")
        shot(s, "exit-bar", "the exit bar, opened by a double-click on the notice")
        s.key("Return")
        status = s.wait_exit(20)
        print("  the client ended with status %d" % status, flush=True)
        if status != 0:
            return status

    # An exam desktop prepared by the centre: the exam code preset in Exam.ini.
    with Session(build, exam_ini="[CONFIG]\nKEY=345678\n") as s:
        s.start_client()
        s.main_window()
        s.wait_request(r"GET /exam/345678/paper ua=browser")
        wait_for("the exam page", lambda: s.region_ink(0, 60, 600, 200) > 500)
        shot(s, "preset-exam", "Exam.ini presets code 345678: its page at once, not locked")
        s.click(40, s.size[1] - 20, repeat=2)
        s.type("161803")
        s.key("Return")
        status = s.wait_exit(20)
        print("  the client ended with status %d" % status, flush=True)
        return status


if __name__ == "__main__":
    sys.exit(main())
