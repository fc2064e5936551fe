"""Lock mode on a real X server in the shipped exam session: a second client focused beside the
locked client receives none of the swallowed keys and every other key, the locked window stays
above it, and nothing of the lock outlives the client."""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import KeyProbe, Session, wait_for  # noqa: E402

BUILD = os.environ.get("QUORVEX_BUILD_DIR", "build")
MODIFIERS = {"Alt_L", "Alt_R", "Control_L", "Control_R", "Shift_L", "Shift_R", "Num_Lock", "Meta_L"}

SWALLOWED = ["alt+Tab", "alt+shift+Tab", "ctrl+alt+Tab", "alt+Escape", "ctrl+Escape",
             "ctrl+shift+Escape", "F7", "F8", "F9", "F10", "F11", "F12", "shift+F9", "ctrl+F8",
             "alt+F11", "ctrl+alt+F12", "Super_L", "Super_R", "super+d", "Menu", "alt+F4", "alt+space",
             "ctrl+alt+space"]
PASSED = ["a", "z", "1", "Tab", "shift+Tab", "ctrl+Tab", "Escape", "shift+Escape", "F1", "F2", "F3",
          "F4", "ctrl+F4", "shift+F4", "F5", "F6", "space", "ctrl+space", "Delete", "ctrl+alt+Delete",
          "Return", "BackSpace", "Left", "Home", "Print", "alt+a", "ctrl+a"]


def last_key(combo):
    name = combo.split("+")[-1]
    if combo == "shift+Tab":
        return "ISO_Left_Tab"
    return {"space": "space", "super": "Super_L"}.get(name, name)


class LockedDesktop(unittest.TestCase):
    def check_keys(self, session, probe, label):
        swallowed_seen, passed_missing = [], []
        for combo in SWALLOWED:
            mark = probe.mark()
            session.key(combo)
            got = [k for k in probe.presses_after(mark, 0.25) if k not in MODIFIERS and k != "Super_L"]
            if combo.startswith("super+") or combo.startswith("Super"):
                got = [k for k in probe.presses_after(mark, 0) if k in ("Super_L", "Super_R")]
            if got:
                swallowed_seen.append((combo, got))
        for combo in PASSED:
            mark = probe.mark()
            session.key(combo)
            want = last_key(combo)
            got = probe.presses_until(mark, want)
            if want not in got:
                passed_missing.append((combo, got))
        self.assertEqual(swallowed_seen, [], label + ": swallowed keys reached the other client")
        self.assertEqual(passed_missing, [], label + ": keys that should pass did not arrive")
        return len(SWALLOWED), len(PASSED)

    def test_lock_holds_and_leaves_nothing_behind(self):
        ini = "[CONFIG]\nLOCK=ON\nURL=about:blank\n"
        with Session(BUILD, port=None, exam_ini=ini) as s:
            probe = KeyProbe(s)
            s.start_client()
            form = s.main_window()
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form), timeout=20)

            probe.activate()
            stack = s.stacking()
            self.assertGreater(stack.index(form), stack.index(probe.window),
                               "the locked window must stay above the activated one")
            self.check_keys(s, probe, "Num Lock off")
            s.key("Num_Lock")
            self.check_keys(s, probe, "Num Lock on")
            s.key("Num_Lock")

            # Same native window throughout: the browser was never re-created.
            self.assertEqual(s.main_window(), form)

            # SIGTERM is a close request: lock mode is left, the process ends with status 0.
            s.client.terminate()
            self.assertEqual(s.wait_exit(15), 0)
            wait_for("engine subprocesses to end", lambda: not s.engine_subprocesses(), timeout=10)
            probe.activate()
            mark = probe.mark()
            s.key("alt+Tab")
            self.assertIn("Tab", probe.presses_until(mark, "Tab"), "a grab outlived the client")
            self.assertEqual(s.files_under_home(), [])
            self.assertEqual(s.files_beside_executable(), [])

    def test_window_manager_holding_the_keys_refuses_the_lock(self):
        # Openbox's own default configuration binds Alt+Tab: the grabs are refused, the window
        # is still topmost, and the keys stay with the window manager.
        ini = "[CONFIG]\nLOCK=ON\nURL=about:blank\n"
        with Session(BUILD, port=None, exam_ini=ini, wm_config="default") as s:
            probe = KeyProbe(s)
            s.start_client()
            form = s.main_window()
            wait_for("topmost", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form), timeout=20)
            # With no hook installed, F9 (which openbox does not bind) reaches the probe. The
            # stock window manager is slow to hand focus over, so allow it a few tries.
            got = []
            for _ in range(3):
                probe.activate()
                mark = probe.mark()
                s.key("F9")
                got = probe.presses_until(mark, "F9")
                if "F9" in got:
                    break
            self.assertIn("F9", got)

            # Once the window manager lets go of its keys (replaced by the exam session's),
            # the next LockOn places the filter: Home repeats the start navigation, which
            # locks again for LOCK=ON.
            s.replace_window_manager("kiosk")
            s.x(["xdotool", "windowactivate", "--sync", str(form)], check=False)
            s.click(40, s.size[1] - 20, repeat=2)  # the exit bar; the entry has the focus
            s.key("Tab", "Tab", "Tab", "space")     # Exit, Retry, Home
            probe.activate()
            deadline = time.monotonic() + 10
            while True:
                mark = probe.mark()
                s.key("F9")
                if not [k for k in probe.presses_after(mark, 0.3) if k == "F9"]:
                    break
                self.assertLess(time.monotonic(), deadline, "the lock was not placed once the keys were free")
            s.client.terminate()
            self.assertEqual(s.wait_exit(15), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
