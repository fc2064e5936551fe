"""Start-up and footprint as a candidate's machine sees them: the real client under the
shipped window manager, an Exam.ini that cannot be read, engine files that cannot be used,
debugger switches in every spelling, and a whole exam (over http and over https, with the
page's file and colour fields) traced system call by system call to show that the run writes
nothing."""

import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from harness import Session, wait_for  # noqa: E402

BUILD = os.environ.get("QUORVEX_BUILD_DIR", "build")
TITLE = (0, 0, 400, 58)


def build_value(name, fallback):
    """A deployment value of this build, as its CMake cache holds it."""
    try:
        with open(os.path.join(BUILD, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith(name + ":"):
                    return line.split("=", 1)[1].strip()
    except FileNotFoundError:
        pass
    return fallback


DEFAULT_PASSWORD = build_value("QUORVEX_DEFAULT_EXIT_PASSWORD", "000")


def make_exam_ini(s, kind):
    path = os.path.join(s.appdir, "Exam.ini")
    if kind == "directory":
        os.mkdir(path)
    elif kind == "fifo":
        os.mkfifo(path)


def close_box(s, box):
    s.x(["xdotool", "windowactivate", "--sync", str(box)], check=False)
    s.key("Return")


def listening_ports():
    ports = set()
    for table in ("/proc/net/tcp", "/proc/net/tcp6"):
        try:
            with open(table) as f:
                for line in f.readlines()[1:]:
                    fields = line.split()
                    if fields[3] == "0A":
                        ports.add(int(fields[1].rsplit(":", 1)[1], 16))
        except FileNotFoundError:
            pass
    return ports


class UnreadableExamIni(unittest.TestCase):
    def test_box_waits_then_the_run_goes_on_as_without_the_file(self):
        reference = None
        for kind in ("missing", "directory", "fifo"):
            with self.subTest(kind=kind), Session(BUILD) as s:
                make_exam_ini(s, kind)
                s.start_client()
                if kind != "missing":
                    box = wait_for("the error box", lambda: s.windows("^Error$"), timeout=30)[0]
                    time.sleep(3)
                    # Nothing ran while the box was up: no tick, no navigation.
                    self.assertEqual(s.requests(), [])
                    self.assertIsNone(s.client.poll())
                    close_box(s, box)
                s.main_window()
                s.wait_request(r"^GET /login ua=browser$")
                time.sleep(1.0)
                title = s.region_pixels(*TITLE)
                if reference is None:
                    reference = title
                    self.assertGreater(s.region_ink(*TITLE), 50, "the title shows a text")
                else:
                    self.assertEqual(title, reference, "the title is not Quorvex")
                s.client.terminate()
                self.assertEqual(s.wait_exit(10), 0)

    def test_termination_signal_during_the_box_ends_the_client_with_0(self):
        with Session(BUILD) as s:
            make_exam_ini(s, "fifo")
            s.start_client()
            wait_for("the error box", lambda: s.windows("^Error$"), timeout=30)
            time.sleep(1.5)
            s.client.send_signal(signal.SIGTERM)
            self.assertEqual(s.wait_exit(15), 0)
            self.assertEqual(s.requests(), [], "the start navigation ran after the close request")


class EngineFiles(unittest.TestCase):
    def test_empty_or_foreign_packs_show_the_error_box_and_no_window(self):
        for content in (b"", b"not a resource pack\n"):
            with self.subTest(content=content), Session(BUILD, port=None) as s:
                res = os.path.join(s.tmp, "resources")
                os.makedirs(res)
                for name in ("qtwebengine_resources.pak", "qtwebengine_resources_100p.pak",
                             "qtwebengine_resources_200p.pak", "qtwebengine_devtools_resources.pak"):
                    with open(os.path.join(res, name), "wb") as f:
                        f.write(content)
                s.start_client(env={"QTWEBENGINE_RESOURCES_PATH": res})
                box = wait_for("the error box", lambda: s.windows("^Error$"), timeout=30)
                self.assertEqual(len(box), 1)
                self.assertEqual(s.windows("^Form1$"), [])
                close_box(s, box[0])
                self.assertEqual(s.wait_exit(10), 1)


class DebuggerSwitches(unittest.TestCase):
    def test_no_spelling_opens_a_debugger_port(self):
        base = 18431
        spellings = ["--remote-debugging-port=%d", "-remote-debugging-port=%d",
                     "---remote-debugging-port=%d", "--remote-debugging-port %d",
                     "-Remote-Debugging-Port=%d"]
        flags = " ".join(f % (base + i) for i, f in enumerate(spellings))
        argv_port = base + len(spellings)
        wanted = set(range(base, argv_port + 2))
        with Session(BUILD, port=None, exam_ini="[CONFIG]\nURL=about:blank\n") as s:
            s.start_client(["-remote-debugging-port=%d" % argv_port,
                            "--remote-debugging-port", str(argv_port + 1)],
                           env={"QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu " + flags})
            s.main_window()
            time.sleep(3)
            self.assertEqual(listening_ports() & wanted, set())
            s.client.terminate()
            self.assertEqual(s.wait_exit(10), 0)


# ----- the footprint of a whole run -----
EXEMPT = ("/proc/", "/sys/", "/dev/")
WRITE_FLAGS = re.compile(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC|O_APPEND")
PATH_CALLS = re.compile(r"^(mkdir|mkdirat|rename|renameat|renameat2|link|linkat|symlink|symlinkat|"
                        r"unlink|unlinkat|rmdir|truncate|creat|chmod|fchmodat|chown|fchownat|"
                        r"lchown|utimensat|utimes|mknod|mknodat)\(")
FD_CALLS = re.compile(r"^(write|pwrite64|writev|pwritev|pwritev2|ftruncate|fallocate|fchmod|fchown|"
                      r"copy_file_range|sendfile)\((\d+)<([^>]*)>")


def exempt(path):
    return (path.startswith(EXEMPT) or path in ("/proc", "/sys", "/dev")
            or path.startswith(("pipe:", "socket:", "anon_inode:", "/memfd:")))


def disk_writes(trace_files):
    """Every system call in the trace (strace -ff -y) that creates, writes, renames or removes
    a file outside /proc, /sys and /dev (shared memory included), pipes and sockets."""
    found = []
    for name in trace_files:
        with open(name, errors="replace") as f:
            for line in f:
                line = line.strip()
                if " = -1 " in line:
                    continue
                m = re.match(r'^(open|openat|openat2)\((?:[^,]*, )?"([^"]*)", ([^,)]*)', line)
                if m:
                    if WRITE_FLAGS.search(m.group(3)):
                        r = re.search(r"= \d+<([^>]*)>", line)
                        if not exempt(r.group(1) if r else m.group(2)):
                            found.append(line)
                    continue
                if PATH_CALLS.match(line):
                    paths = re.findall(r'"([^"]*)"', line) + re.findall(r"\d+<([^>]*)>", line)
                    if not all(exempt(p) for p in paths):
                        found.append(line)
                    continue
                m = FD_CALLS.match(line)
                if m and not exempt(m.group(3)):
                    found.append(line)
    return found


class Footprint(unittest.TestCase):
    def test_a_whole_exam_writes_nothing_and_prints_nothing(self):
        self.whole_traced_exam(https=False)

    def test_a_whole_exam_over_https_writes_nothing_either(self):
        # The account's certificate store holds the test authority: the engine reads it and
        # writes nothing to it.
        self.whole_traced_exam(https=True)

    def whole_traced_exam(self, https):
        if shutil.which("strace") is None:
            self.skipTest("strace is not installed (scripts/setup-deps.sh test)")
        with Session(BUILD, https=https) as s:
            exe = os.path.join(s.appdir, "quorvex")
            shutil.copy2(os.path.join(BUILD, "quorvex"), exe)
            if https:
                with open(os.path.join(s.appdir, "Exam.ini"), "w", encoding="utf-8") as f:
                    f.write("[CONFIG]\nURL=%s\n" % s.login_url)
            before = sorted(os.listdir(s.appdir))
            traces = os.path.join(s.tmp, "trace")
            out, err = os.path.join(s.tmp, "stdout"), os.path.join(s.tmp, "stderr")
            env = s.env({"QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu"})
            with open(out, "wb") as o, open(err, "wb") as e:
                s.client = s._spawn(["strace", "-ff", "-y", "-qq", "-s", "96", "-e",
                                     "trace=%file,%desc", "-o", traces, "--", exe],
                                    env=env, stdout=o, stderr=e)
            form = s.main_window(60)
            s.wait_request(r"^GET /login ua=browser$", timeout=60)
            wait_for("the login page", lambda: s.region_ink(300, 120, 700, 300) > 500, timeout=30)
            s.type("123456")
            s.key("Return")
            s.wait_request(r"^GET /exam/123456/paper ua=browser$", timeout=60)
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form), timeout=30)
            time.sleep(1.5)

            # The page's file field: its dialog opens, offers no rename or delete, is cancelled.
            s.x(["xdotool", "windowactivate", "--sync", str(form)], check=False)
            s.key("Tab", "space")
            chooser = wait_for("the file dialog", lambda: s.windows("^选择文件$"), timeout=20)[0]
            s.x(["xdotool", "windowactivate", "--sync", str(chooser)], check=False)
            s.key("Down", "F2", "Delete", "Escape")
            wait_for("the dialog to close", lambda: not s.windows("^选择文件$"), timeout=10)

            # The page's colour field: its dialog opens, a custom colour is added, the colour
            # is taken (Qt's dialog would keep its custom colours in the account's settings).
            s.x(["xdotool", "windowactivate", "--sync", str(form)], check=False)
            s.key("Tab", "space")
            colours = wait_for("the colour dialog", lambda: s.windows("^Select Color$"), timeout=20)[0]
            s.x(["xdotool", "windowactivate", "--sync", str(colours)], check=False)
            s.key("alt+a")
            time.sleep(0.7)
            s.key("Return")
            wait_for("the colour dialog to close", lambda: not s.windows("^Select Color$"), timeout=10)

            # Enter on the page body with the bar shown changes nothing.
            s.click(40, s.size[1] - 20, repeat=2)
            s.click(s.size[0] // 2, s.size[1] // 2)
            s.key("Return")
            time.sleep(1.0)
            self.assertIsNone(s.client.poll(), "Enter on the page ended the run")

            s.click(40, s.size[1] - 20, repeat=2)
            s.type("314159")
            s.key("Return")
            self.assertEqual(s.wait_exit(30), 0)

            writes = disk_writes(glob.glob(traces + ".*"))
            self.assertGreater(len(glob.glob(traces + ".*")), 3, "every process of the tree is traced")
            self.assertEqual(writes, [], "\n".join(writes[:20]))
            for stream in (out, err):
                with open(stream, "rb") as f:
                    self.assertEqual(f.read(), b"", stream)
            self.assertEqual(sorted(os.listdir(s.appdir)), before)
            self.assertEqual(s.files_under_home(), [])


class DefaultPassword(unittest.TestCase):
    def test_the_builds_default_password_ends_the_run_before_any_lookup(self):
        with Session(BUILD, port=None, exam_ini="[CONFIG]\nURL=about:blank\n") as s:
            s.start_client()
            s.main_window()
            time.sleep(1.5)
            s.click(40, s.size[1] - 20, repeat=2)
            s.type(DEFAULT_PASSWORD)
            s.key("Return")
            self.assertEqual(s.wait_exit(10), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
