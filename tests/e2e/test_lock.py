"""Lock mode on a real X server: a second client focused beside the locked client receives none
of the swallowed keys and every other key, also while a swallowed key is held, after a keyboard
mapping change and while another client holds one of the keys; the locked window covers the
screen with its panel and stays above other windows; nothing of the lock outlives the client."""

import contextlib
import os
import re
import select
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import KeyProbe, Session, above, wait_for  # noqa: E402

BUILD = os.environ.get("QUORVEX_BUILD_DIR", "build")
TESTKIT = os.path.join(os.path.abspath(BUILD), "quorvex-x11-testkit")
MODIFIERS = {"Alt_L", "Alt_R", "Control_L", "Control_R", "Shift_L", "Shift_R", "Num_Lock", "Meta_L"}
LOCKED_INI = "[CONFIG]\nLOCK=ON\nURL=about:blank\n"

SWALLOWED = ["alt+Tab", "alt+shift+Tab", "ctrl+alt+Tab", "alt+Escape", "ctrl+Escape",
             "ctrl+shift+Escape", "F7", "F8", "F9", "F10", "F11", "F12", "shift+F9", "ctrl+F8",
             "alt+F11", "ctrl+alt+F12", "Super_L", "Super_R", "super+d", "Menu", "alt+F4", "alt+space",
             "ctrl+alt+space"]
PASSED = ["a", "z", "1", "Tab", "shift+Tab", "ctrl+Tab", "Escape", "shift+Escape", "F1", "F2", "F3",
          "F4", "ctrl+F4", "shift+F4", "F5", "F6", "space", "ctrl+space", "Delete", "ctrl+alt+Delete",
          "Return", "BackSpace", "Left", "Home", "Print", "alt+a", "ctrl+a"]

# Held-key sequences, in the order the keys go down and up (xdotool's own "key a+b" lets go in
# the order of pressing): the events the other client must see, and the keys it must not.
HELD = [
    ("Super+D", ["keydown Super_L", "keydown d", "keyup d", "keyup Super_L", "key x"],
     [("press", "d"), ("release", "d"), ("press", "x")], {"Super_L"}),
    ("F9+A", ["keydown F9", "keydown a", "keyup a", "keyup F9", "key x"],
     [("press", "a"), ("release", "a"), ("press", "x")], {"F9"}),
    ("Alt+Tab, Alt let go first", ["keydown Alt_L", "keydown Tab", "keyup Alt_L", "keyup Tab", "key x"],
     [("press", "Alt_L"), ("release", "Alt_L"), ("press", "x")], {"Tab"}),
    ("Super, then Ctrl pressed and let go", ["keydown Super_L", "keydown Control_L", "keyup Control_L",
                                             "keyup Super_L", "key x"],
     [("press", "Control_L"), ("release", "Control_L"), ("press", "x")], {"Super_L"}),
]


def last_key(combo):
    name = combo.split("+")[-1]
    if combo == "shift+Tab":
        return "ISO_Left_Tab"
    return {"space": "space", "super": "Super_L"}.get(name, name)


def key_events(probe):
    """The probe's key events in order: ("press" | "release", keysym name)."""
    with open(probe.log) as f:
        text = f.read()
    return [("press" if kind == "Press" else "release", name) for kind, name in
            re.findall(r"Key(Press|Release) event.*?keysym 0x[0-9a-f]+, (\w+)\)", text, re.S)]


class Helper:
    """One of the test kit's X clients, held until its input closes."""

    def __init__(self, session, *args):
        # Unbuffered, so that a line read never takes the next one along where select misses it.
        self.proc = subprocess.Popen([TESTKIT] + list(args), env=session.env(), stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0,
                                     start_new_session=True)
        session.procs.append(self.proc)  # stopped with the session if the test ends early
        self.answer = self.proc.stdout.readline().decode().strip()

    def wait_line(self, wanted, timeout=10):
        """Reads lines until one equals wanted; fails after timeout seconds."""
        deadline = time.monotonic() + timeout
        seen = []
        while time.monotonic() < deadline:
            if select.select([self.proc.stdout], [], [], deadline - time.monotonic())[0]:
                line = self.proc.stdout.readline().decode().strip()
                if not line:
                    break
                seen.append(line)
                if line == wanted:
                    return
        raise AssertionError("no %r from the helper, only %r" % (wanted, seen))

    def send(self, line):
        self.proc.stdin.write((line + "\n").encode())
        self.proc.stdin.flush()

    def close(self):
        self.proc.stdin.close()
        self.proc.wait(timeout=10)
        self.proc.stdout.close()


class LockedDesktop(unittest.TestCase):
    def check_keys(self, session, probe, label, swallowed=SWALLOWED, passed=PASSED):
        swallowed_seen, passed_missing = [], []
        for combo in swallowed:
            mark = probe.mark()
            session.key(combo)
            got = [k for k in probe.presses_after(mark, 0.25) if k not in MODIFIERS and k != "Super_L"]
            if combo.startswith("super+") or combo.startswith("Super"):
                got = [k for k in probe.presses_after(mark, 0) if k in ("Super_L", "Super_R")]
            if got:
                swallowed_seen.append((combo, got))
        for combo in passed:
            mark = probe.mark()
            session.key(combo)
            want = last_key(combo)
            got = probe.presses_until(mark, want)
            if want not in got:
                passed_missing.append((combo, got))
        self.assertEqual(swallowed_seen, [], label + ": swallowed keys reached the other client")
        self.assertEqual(passed_missing, [], label + ": keys that should pass did not arrive")

    def held_sequences(self, s, probe):
        for name, steps, wanted, hidden in HELD:
            before = len(key_events(probe))
            args = ["xdotool"]
            for step in steps:
                args += step.split() + ["sleep", "0.08"]
            s.x(args)
            wait_for(name, lambda: ("press", "x") in key_events(probe)[before:], timeout=5)
            got = [e for e in key_events(probe)[before:] if e[1] not in hidden or e[0] == "release"]
            self.assertEqual([e for e in got if e in wanted], wanted, name + ": " + repr(got))
            self.assertFalse([e for e in key_events(probe)[before:] if e[0] == "press" and e[1] in hidden],
                             name + ": the held key reached the other client")

    def swallowed_now(self, s, probe, combo):
        mark = probe.mark()
        s.key(combo)
        return not [k for k in probe.presses_after(mark, 0.3) if k not in MODIFIERS]

    def test_lock_holds_through_held_keys_mapping_changes_and_a_held_key_then_leaves_nothing(self):
        with Session(BUILD, port=None, exam_ini=LOCKED_INI) as s:
            probe = KeyProbe(s)
            # Another client holds F9 before the lock: everything else is grabbed all the same.
            holder = Helper(s, "grab", "0xffc6")
            self.assertEqual(holder.answer, "grabbed")
            s.start_client()
            form = s.main_window()
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form), timeout=20)
            probe.activate()
            self.assertTrue(above(s, form, probe.window), "the locked window must stay above the activated one")
            time.sleep(0.5)
            self.check_keys(s, probe, "F9 held elsewhere", [c for c in SWALLOWED if "F9" not in c],
                            ["a", "Tab", "Escape", "F1"])

            # A mapping change moves F12 to another keycode and puts F13 where it was: the lock
            # follows, and the key that is still held elsewhere stays refused and retried.
            s.x(["xmodmap", "-e", "keycode 96 = F13", "-e", "keycode 191 = F12"])
            wait_for("F12 on its new keycode swallowed", lambda: self.swallowed_now(s, probe, "F12"), timeout=5)
            mark = probe.mark()
            s.key("F13")
            self.assertIn("F13", probe.presses_until(mark, "F13"))
            s.x(["xmodmap", "-e", "keycode 96 = F12", "-e", "keycode 191 = F13"])

            # The other client lets go: the retry takes F9 without another LockOn.
            holder.close()
            wait_for("F9 swallowed once free", lambda: self.swallowed_now(s, probe, "F9"), timeout=5)
            self.check_keys(s, probe, "Num Lock off")
            s.key("Num_Lock")
            self.check_keys(s, probe, "Num Lock on")
            s.key("Num_Lock")
            self.held_sequences(s, probe)

            # Same native window throughout: the browser was never re-created.
            self.assertEqual(s.main_window(), form)

            # The exit by password: lock mode is left on the window itself, and no window of the
            # client's is created on the way out.
            creations = os.path.join(s.tmp, "creations.log")
            with open(creations, "w") as out:
                watcher = s._spawn(["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], stdout=out,
                                   stderr=subprocess.DEVNULL)
            time.sleep(0.5)
            s.click(40, s.size[1] - 20, repeat=2)
            time.sleep(0.3)
            s.type("000")
            s.key("Return")
            self.assertEqual(s.wait_exit(15), 0)
            watcher.terminate()
            watcher.wait(5)
            with open(creations) as f:
                created = re.findall(r"CreateNotify event.*?parent 0x[0-9a-f]+, window (0x[0-9a-f]+), \((-?\d+),"
                                     r"(-?\d+)\), width (\d+), height (\d+)", f.read(), re.S)
            # A window of the client's the size of the exam window: one made anew for the asking.
            self.assertEqual([w for w in created if int(w[0], 16) & ~0x1FFFFF == form & ~0x1FFFFF
                              and (int(w[3]), int(w[4])) == s.size], [],
                             "the client created a window while it ended")
            wait_for("engine subprocesses to end", lambda: not s.engine_subprocesses(), timeout=10)
            probe.activate()
            mark = probe.mark()
            s.key("alt+Tab")
            self.assertIn("Tab", probe.presses_until(mark, "Tab"), "a grab outlived the client")
            self.assertEqual(s.files_under_home(), [])
            self.assertEqual(s.files_beside_executable(), [])

    def test_window_manager_holding_some_keys_leaves_the_rest_locked_until_it_lets_go(self):
        # Openbox's own default configuration binds Alt+Tab, Alt+F4, Alt+Esc and Alt+Space: those
        # stay with it, every other swallowed key is grabbed, and once the window manager lets go
        # of its keys (replaced by the exam session's) the lock takes them without a new LockOn.
        with Session(BUILD, port=None, exam_ini=LOCKED_INI, wm_config="default") as s:
            probe = KeyProbe(s)
            s.start_client()
            form = s.main_window()
            wait_for("topmost", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form), timeout=20)
            for _ in range(3):  # The stock window manager is slow to hand focus over.
                probe.activate()
                if not self.swallowed_now(s, probe, "a"):
                    break
            time.sleep(0.5)
            self.check_keys(s, probe, "stock window manager",
                            ["F7", "F9", "F12", "ctrl+F8", "Super_L", "Menu", "ctrl+Escape"], ["a", "F1"])
            s.replace_window_manager("kiosk")
            probe.activate()
            wait_for("Alt+Tab swallowed once free", lambda: self.swallowed_now(s, probe, "alt+Tab"), timeout=5)
            self.check_keys(s, probe, "window manager replaced", ["alt+F4", "alt+space", "alt+Escape"], ["Tab"])
            s.client.terminate()
            self.assertEqual(s.wait_exit(15), 0)

    def desktop(self, wm):
        """A session under openbox ("kiosk", "default") or another EWMH window manager."""
        if wm in ("kiosk", "default"):
            return Session(BUILD, port=None, exam_ini=LOCKED_INI, wm_config=wm)
        s = Session(BUILD, port=None, exam_ini=LOCKED_INI, wm_config=None).__enter__()
        self.addCleanup(s.__exit__, None, None, None)
        s._spawn([wm], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("the window manager", lambda: "window id" in s.x(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                                                  check=False))
        return contextlib.nullcontext(s)

    def locked_with_panel(self, s):
        dock = Helper(s, "dock", "30")
        wait_for("the panel's strut", lambda: "1280, 770" in s.x(["xprop", "-root", "_NET_WORKAREA"],
                                                                  check=False), timeout=10)
        s.start_client()
        form = s.main_window()
        # Topmost (_NET_WM_STATE_ABOVE under openbox; IceWM keeps docks over that state, and a
        # window over them has a layer of its own): over the panel, which the window manager
        # keeps over normal windows.
        wait_for("lock mode", lambda: above(s, form, int(dock.answer, 16)), timeout=20)
        return form, int(dock.answer, 16)

    def test_locked_window_covers_the_panel_and_stays_above_a_fullscreen_window(self):
        # The window is maximised as the window manager knows it and still covers the panel's
        # strut. Openbox (IceWM too) stacks a focused full-screen window above every state that
        # a client can ask for, and focuses a window that becomes full-screen: the lock asks it
        # out of that state, without taking the focus or moving its own window; the same again
        # when the window asks a second time (the stacking then repeats one answered before).
        for wm in ("kiosk", "default", "icewm"):
            with self.subTest(window_manager=wm), self.desktop(wm) as s:
                form, dock = self.locked_with_panel(s)
                if wm != "icewm":
                    self.assertIn("_NET_WM_STATE_ABOVE", s.wm_state(form))
                state = s.wm_state(form)
                for flag in ("_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ"):
                    self.assertIn(flag, state)
                geometry = re.findall(r"-geometry .*", s.x(["xwininfo", "-id", str(form)]))
                self.assertEqual(geometry, ["-geometry 1280x800+0+0"])

                movie = Helper(s, "fullscreen", "quorvex-movie")
                window = int(movie.answer, 16)
                for attempt in ("first", "second"):
                    if attempt == "second":
                        movie.send("fullscreen")
                    movie.wait_line("state fullscreen")
                    movie.wait_line("state normal")
                    wait_for("the locked window over the other one (%s request)" % attempt,
                             lambda: above(s, form, window), timeout=5)
                    self.assertNotIn("_NET_WM_STATE_FULLSCREEN", s.wm_state(window))
                self.assertNotIn(hex(form), s.x(["xprop", "-root", "_NET_ACTIVE_WINDOW"]),
                                 "the locked window took the focus")
                self.assertEqual(re.findall(r"-geometry .*", s.x(["xwininfo", "-id", str(form)])), geometry)
                self.assertTrue(above(s, form, dock), "the panel came over the locked window")
                self.assertEqual(s.main_window(), form)
                movie.close()
                s.client.terminate()
                self.assertEqual(s.wait_exit(15), 0)

if __name__ == "__main__":
    unittest.main(verbosity=2)
