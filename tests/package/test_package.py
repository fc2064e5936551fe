"""The Debian packages as an exam centre uses them, on this machine (as root): built by CPack
from a configured build, installed with apt-get, the installed exam session run under Xvfb as
a display manager would run it (the kiosk account's home, DISPLAY set, the session's own
command) against the demo service, the fleet playbook run once against this machine, then
everything purged. The machine is left as it was found: the test refuses to start where a
Quorvex package, its account or its settings are already present.

Usage: test_package.py BUILD_DIR (a configured build; its login address names the port the
demo service is started on)."""

import configparser
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
from harness import Session, wait_for  # noqa: E402

ACCOUNT = "quorvex-exam"
TEST_ACCOUNT = "quorvex-pkgtest"
CLIENT = "/usr/lib/quorvex/quorvex"
SESSION = "/usr/share/quorvex/quorvex-session"
CLIENT_FILES = {
    "/etc/quorvex/Exam.ini", "/usr/bin/quorvex", "/usr/lib/quorvex/Exam.ini", CLIENT,
    "/usr/lib/quorvex/quorvex-keyboards", "/usr/lib/quorvex/locales", SESSION,
    "/usr/share/quorvex/openbox/rc.xml", "/usr/share/xsessions/quorvex.desktop",
}
KIOSK_FILES = {
    "/usr/share/X11/xorg.conf.d/50-quorvex-kiosk.conf",
    "/usr/share/lightdm/lightdm.conf.d/60-quorvex-kiosk.conf",
}
LEFTOVERS = ["/etc/quorvex", "/usr/lib/quorvex", "/usr/share/quorvex", "/usr/bin/quorvex",
             "/usr/share/xsessions/quorvex.desktop", "/var/lib/" + ACCOUNT,
             "/etc/apt/sources.list.d/quorvex.list"] + sorted(KIOSK_FILES)

results = []


def step(name):
    """Runs a test step, records its outcome and duration; a failed step ends the run."""
    def wrap(f):
        def run(*args):
            start = time.monotonic()
            try:
                value = f(*args)
            except Exception as e:
                results.append((name, False, time.monotonic() - start))
                print("FAIL %s: %s" % (name, e), flush=True)
                raise
            results.append((name, True, time.monotonic() - start))
            print("ok   %s (%.1f s)" % (name, time.monotonic() - start), flush=True)
            return value
        return run
    return wrap


def sh(args, check=True, **kw):
    r = subprocess.run(args, stdin=subprocess.DEVNULL, capture_output=True, text=True, **kw)
    if check and r.returncode != 0:
        raise AssertionError("%s failed (%d): %s%s" % (" ".join(args), r.returncode, r.stdout[-2000:],
                                                      r.stderr[-2000:]))
    return r


def apt_env():
    e = dict(os.environ)
    e["DEBIAN_FRONTEND"] = "noninteractive"
    return e


def installed_packages():
    out = sh(["dpkg-query", "-W", "-f", "${Package}:${Architecture} ${db:Status-Status}\n"]).stdout
    return {line.split()[0] for line in out.splitlines() if line.endswith(" installed")}


def accounts():
    return (set(sh(["getent", "passwd"]).stdout.splitlines()),
            set(sh(["getent", "group"]).stdout.splitlines()))


def is_installed(package):
    r = sh(["dpkg-query", "-W", "-f", "${db:Status-Status}", package], check=False)
    return r.returncode == 0 and r.stdout.strip() == "installed"


def cache_value(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    raise AssertionError(name + " is not in the build's cache")


def tree(path):
    found = []
    for root, dirs, files in os.walk(path):
        found += [os.path.join(root, n) for n in dirs + files]
    return sorted(found)


class Checks:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.version = cache_value(self.build, "CMAKE_PROJECT_VERSION")
        self.login = cache_value(self.build, "QUORVEX_SERVICE_LOGIN_URL")
        self.default_password = cache_value(self.build, "QUORVEX_DEFAULT_EXIT_PASSWORD")
        self.client_deb = os.path.join(self.build, "quorvex_%s_amd64.deb" % self.version)
        self.kiosk_deb = os.path.join(self.build, "quorvex-kiosk_%s_all.deb" % self.version)
        self.tmp = tempfile.mkdtemp(prefix="quorvex-package-")
        os.chmod(self.tmp, 0o755)

    # ----- the machine before and after -----
    @step("the machine holds no Quorvex package, account or settings")
    def precondition(self):
        for p in ("quorvex", "quorvex-kiosk"):
            assert not is_installed(p), p + " is installed here; the test would replace it"
        for a in (ACCOUNT, TEST_ACCOUNT):
            assert sh(["getent", "passwd", a], check=False).returncode != 0, "account %s exists" % a
        present = [p for p in LEFTOVERS if os.path.lexists(p)]
        assert not present, "already present: %s" % present
        self.packages_before = installed_packages()
        self.accounts_before = accounts()

    def assert_nothing_left(self):
        for p in ("quorvex", "quorvex-kiosk"):
            assert not is_installed(p), p + " is still installed"
            status = sh(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}", p], check=False).stdout.strip()
            assert status in ("", "un"), "%s is left in dpkg's database as %r" % (p, status)
        present = [p for p in LEFTOVERS if os.path.lexists(p)]
        assert not present, "left behind: %s" % present
        assert accounts() == self.accounts_before, "accounts or groups differ from before: %s" % (
            (accounts()[0] ^ self.accounts_before[0]) | (accounts()[1] ^ self.accounts_before[1]))
        added = installed_packages() - self.packages_before
        assert not added, "packages pulled in and left: %s" % sorted(added)

    def purge(self, *packages):
        sh(["apt-get", "purge", "-y", "-q"] + list(packages), env=apt_env())
        # Whatever the installation pulled in that was not here before goes too.
        added = sorted(installed_packages() - self.packages_before)
        if added:
            sh(["apt-get", "purge", "-y", "-q"] + [a.split(":")[0] for a in added], env=apt_env())

    # ----- building and looking at the packages -----
    @step("both packages build from the configured tree")
    def build_packages(self):
        for deb in (self.client_deb, self.kiosk_deb):
            if os.path.exists(deb):
                os.remove(deb)
        start = time.monotonic()
        sh(["cmake", "--build", self.build, "--target", "package"])
        self.build_seconds = time.monotonic() - start
        print("     package target: %.1f s" % self.build_seconds)
        for deb in (self.client_deb, self.kiosk_deb):
            assert os.path.exists(deb), deb + " was not built"

    @step("the packages' control fields")
    def control_fields(self):
        field = lambda deb, f: sh(["dpkg-deb", "-f", deb, f]).stdout.strip()
        depends = [d.strip().split(" ")[0] for d in field(self.client_deb, "Depends").split(",")]
        for need in ("openbox", "x11-xkb-utils", "fonts-noto-cjk", "x11-utils"):
            assert need in depends, need + " missing from Depends"
        # Computed from the binaries, not written by hand (Debian 13 names some libraries
        # anew for its 64-bit time_t: libcurl4t64).
        for lib in ("libc6", "libqt6webenginecore6", "libcurl4", "libxcb-xinput0"):
            assert lib in depends or lib + "t64" in depends, lib + " missing from computed Depends"
        assert field(self.client_deb, "Package") == "quorvex"
        assert field(self.client_deb, "Architecture") == "amd64"
        assert field(self.kiosk_deb, "Depends") == "quorvex (= %s), adduser" % self.version
        assert field(self.kiosk_deb, "Architecture") == "all"
        # Nothing pulls a display manager in: the kiosk only suggests one.
        assert "lightdm" not in field(self.kiosk_deb, "Depends") + field(self.kiosk_deb, "Recommends")
        assert "quorvex-kiosk" not in sh(["dpkg-deb", "-I", self.client_deb]).stdout

    @step("the packages serve from a local APT repository, as the README builds one")
    def apt_repository(self):
        repo = os.path.join(self.tmp, "repo")
        state = os.path.join(self.tmp, "apt-state")
        os.makedirs(repo)
        for d in ("lists/partial", "cache/archives/partial", "parts"):
            os.makedirs(os.path.join(state, d))
        for deb in (self.client_deb, self.kiosk_deb):
            shutil.copy(deb, repo)
        with open(os.path.join(repo, "Packages"), "w") as f:
            subprocess.run(["dpkg-scanpackages", "--multiversion", "."], cwd=repo, stdout=f,
                           stderr=subprocess.DEVNULL, check=True)
        sh(["gzip", "-9kf", os.path.join(repo, "Packages")])
        sources = os.path.join(state, "sources.list")
        with open(sources, "w") as f:
            f.write("deb [trusted=yes] file:%s ./\n" % repo)
        # This repository alone, with lists and cache of its own: the machine's apt is untouched.
        opts = ["-o", "Dir::Etc::SourceList=" + sources, "-o", "Dir::Etc::SourceParts=" + state + "/parts",
                "-o", "Dir::State::Lists=" + state + "/lists", "-o", "Dir::Cache=" + state + "/cache",
                "-o", "APT::Sandbox::User=root"]
        sh(["apt-get", "-q"] + opts + ["update"])
        policy = sh(["apt-cache"] + opts + ["policy", "quorvex", "quorvex-kiosk"]).stdout
        assert policy.count("Candidate: %s" % self.version) == 2, policy
        plan = sh(["apt-get", "-s"] + opts + ["install", "quorvex-kiosk"], env=apt_env()).stdout
        for p in ("quorvex", "quorvex-kiosk"):
            assert re.search(r"^Inst %s " % p, plan, re.M), plan

    # ----- installed with apt-get -----
    @step("apt-get installs both packages, dependencies resolved")
    def install(self):
        sh(["apt-get", "install", "-y", "-q", self.client_deb, self.kiosk_deb], env=apt_env())
        assert is_installed("quorvex") and is_installed("quorvex-kiosk")
        assert not is_installed("lightdm"), "a display manager was installed"

    @step("dpkg -L, the links and the conffile")
    def installed_files(self):
        listed = set(sh(["dpkg", "-L", "quorvex"]).stdout.split())
        missing = CLIENT_FILES - listed
        assert not missing, "not in dpkg -L quorvex: %s" % sorted(missing)
        stray = [p for p in listed if not (p.startswith("/usr/") or p.startswith("/etc/quorvex")
                                           or p in ("/.", "/usr", "/etc"))]
        assert not stray, "outside /usr and /etc/quorvex: %s" % stray
        kiosk = set(sh(["dpkg", "-L", "quorvex-kiosk"]).stdout.split())
        assert KIOSK_FILES <= kiosk, "not in dpkg -L quorvex-kiosk: %s" % sorted(KIOSK_FILES - kiosk)

        assert os.readlink("/usr/bin/quorvex") == "../lib/quorvex/quorvex"
        assert os.readlink("/usr/lib/quorvex/Exam.ini") == "/etc/quorvex/Exam.ini"
        assert os.path.isdir("/usr/lib/quorvex/locales")
        assert os.access(CLIENT, os.X_OK) and os.access(SESSION, os.X_OK)
        assert ".debug_info" not in sh(["readelf", "-S", CLIENT]).stdout, "the client is not stripped"
        conffiles = sh(["dpkg-query", "-W", "-f", "${Conffiles}", "quorvex"]).stdout.split()
        assert "/etc/quorvex/Exam.ini" in conffiles, "Exam.ini is not a conffile: %s" % conffiles
        with open("/etc/quorvex/Exam.ini", encoding="utf-8") as f:
            lines = [l.strip() for l in f if l.strip()]
        assert lines and all(l.startswith(";") for l in lines), "Exam.ini ships a setting"
        assert any(l.startswith(";KEY=") for l in lines) and any(l == ";[CONFIG]" for l in lines)
        with open("/usr/share/xsessions/quorvex.desktop", encoding="utf-8") as f:
            entry = f.read()
        assert "\nExec=%s\n" % SESSION in entry and "\nTryExec=/usr/bin/quorvex\n" in entry, entry

    @step("the kiosk: its account, the X server's keys and LightDM's automatic login")
    def kiosk_settings(self):
        entry = sh(["getent", "passwd", ACCOUNT]).stdout.strip().split(":")
        uid, home, shell = int(entry[2]), entry[5], entry[6]
        assert uid < 1000, "the exam account is not a system account (%d)" % uid
        assert home == "/var/lib/" + ACCOUNT and os.stat(home).st_uid == uid
        assert os.path.exists(shell)
        shadow = sh(["getent", "shadow", ACCOUNT]).stdout.split(":")[1]
        assert shadow.startswith(("!", "*")), "the exam account has a usable password"
        with open("/usr/share/X11/xorg.conf.d/50-quorvex-kiosk.conf") as f:
            xorg = re.sub(r"#.*", "", f.read())
        section = re.search(r'Section\s+"ServerFlags"(.*?)EndSection', xorg, re.S)
        assert section, "no ServerFlags section"
        for flag in ("DontVTSwitch", "DontZap"):
            assert re.search(r'Option\s+"%s"\s+"(true|on|yes|1)"' % flag, section.group(1)), flag
        conf = configparser.ConfigParser(interpolation=None)
        conf.read("/usr/share/lightdm/lightdm.conf.d/60-quorvex-kiosk.conf")
        seat = conf["Seat:*"]
        assert seat["autologin-user"] == ACCOUNT
        assert seat["autologin-user-timeout"] == "0"
        # The session LightDM starts is the package's X session, by its file's name.
        assert os.path.exists("/usr/share/xsessions/%s.desktop" % seat["autologin-session"])

    # ----- the installed session, run as a display manager would -----
    def start_session(self, s, user, home, env=None, args=()):
        runtime = tempfile.mkdtemp(prefix="runtime-", dir=self.tmp)
        pw = sh(["getent", "passwd", user]).stdout.split(":")
        os.chown(runtime, int(pw[2]), int(pw[3]))
        self.runtime = runtime
        self.home_before = tree(home)
        e = {"HOME": home, "USER": user, "LOGNAME": user, "SHELL": pw[6].strip(),
             "PATH": "/usr/local/bin:/usr/bin:/bin", "DISPLAY": s.display, "XDG_RUNTIME_DIR": runtime,
             "XDG_SESSION_TYPE": "x11", "LANG": "C.UTF-8",
             # Xvfb has no GPU.
             "QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu"}
        e.update(env or {})
        log = open(os.path.join(s.tmp, "session.log"), "wb")
        self.session_log = log.name
        return s._spawn(["setpriv", "--reuid", user, "--regid", user, "--init-groups", "--", SESSION]
                        + list(args), env=e, stdout=log, stderr=subprocess.STDOUT, cwd=home)

    def end_session_checks(self, s, proc, home, user):
        wait_for("the account's processes to end",
                 lambda: sh(["pgrep", "-u", user], check=False).returncode == 1, timeout=15)
        assert tree(home) == self.home_before, "the session wrote into the home: %s" % (
            sorted(set(tree(home)) - set(self.home_before)))
        assert tree(self.runtime) == [], "the session wrote into XDG_RUNTIME_DIR: %s" % tree(self.runtime)
        shutil.rmtree(self.runtime)

    def client_pid(self, session_pid):
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                if os.readlink("/proc/%s/exe" % pid) != CLIENT:
                    continue
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    args = f.read().split(b"\0")
                with open("/proc/%s/stat" % pid) as f:
                    ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            except OSError:
                continue
            if ppid == session_pid and not any(a.startswith(b"--type=") for a in args):
                return int(pid)
        return None

    @staticmethod
    def keyboard_switches_vt(s, device):
        """Whether Ctrl+Alt+F1 on this keyboard is the X server's VT switch."""
        out = os.path.join(s.tmp, "keymap.xkb")
        s.x(["xkbcomp", "-i", str(device), s.display, out])
        with open(out) as f:
            block = re.search(r"key <FK01> \{.*?\};", f.read(), re.S)
        return bool(block) and "XF86Switch_VT_1" in block.group(0)

    def exit_with_password(self, s, form, password):
        s.x(["xdotool", "windowactivate", "--sync", str(form)], check=False)
        s.click(40, s.size[1] - 20, repeat=2)
        time.sleep(0.5)
        s.type(password)
        s.key("Return")

    @step("the installed session: an exam runs, a killed client comes back, the password ends it")
    def session_exam(self):
        home = "/var/lib/" + ACCOUNT
        with Session(self.build, wm_config=None) as s:
            assert self.login.endswith(":%d/login" % s.port), "the package's login address is not the test service's"
            # The harness gives its displays the session's options; this one starts bare.
            s.x(["setxkbmap", "-option", ""])
            assert self.keyboard_switches_vt(s, "3"), "the bare server has no VT switch to turn off"
            proc = self.start_session(s, ACCOUNT, home)
            form = s.main_window(timeout=60)
            s.wait_request(r"^GET /login ua=browser$", timeout=60)
            first = wait_for("the client", lambda: self.client_pid(proc.pid))

            # The key options: on the keyboards there, and on one that appears later.
            wait_for("the session's key options", lambda: not self.keyboard_switches_vt(s, "3"), timeout=10)
            s.x(["xinput", "create-master", "quorvex-late"])
            try:
                late = s.x(["xinput", "list", "--id-only", "quorvex-late keyboard"]).strip()
                wait_for("the late keyboard's options", lambda: not self.keyboard_switches_vt(s, late),
                         timeout=10)
            finally:
                s.x(["xinput", "remove-master", "quorvex-late keyboard"], check=False)

            # A crash: the session starts the client again.
            logins = s.requests().count("GET /login ua=browser")
            os.kill(first, signal.SIGKILL)
            wait_for("the client again", lambda: (self.client_pid(proc.pid) or first) != first, timeout=30)
            assert proc.poll() is None, "the session ended with the client"
            wait_for("the login page again",
                     lambda: s.requests().count("GET /login ua=browser") > logins, timeout=60)
            form = s.main_window(timeout=30)
            wait_for("the login page drawn", lambda: s.region_ink(300, 120, 700, 300) > 500, timeout=30)

            # An exam, locked.
            s.x(["xdotool", "windowactivate", "--sync", str(form)], check=False)
            s.type("123456")
            s.key("Return")
            s.wait_request(r"^GET /login/exam/123456 ua=none$")
            s.wait_request(r"^GET /exam/123456/paper ua=browser$")
            wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))

            # The exam's exit password ends the client with 0, and so the session.
            self.exit_with_password(s, form, "314159")
            status = proc.wait(timeout=30)
            assert status == 0, "the session ended with %r: %s" % (status, open(self.session_log).read()[-2000:])
            self.end_session_checks(s, proc, home, ACCOUNT)

    @step("the shipped Exam.ini sets nothing: the package's built-in exit password ends the session")
    def session_default_password(self):
        home = "/var/lib/" + ACCOUNT
        with Session(self.build, wm_config=None) as s:
            proc = self.start_session(s, ACCOUNT, home)
            form = s.main_window(timeout=60)
            s.wait_request(r"^GET /login ua=browser$", timeout=60)
            time.sleep(1.5)
            self.exit_with_password(s, form, self.default_password)
            status = proc.wait(timeout=30)
            assert status == 0, "the session ended with %r" % status
            self.end_session_checks(s, proc, home, ACCOUNT)

    @step("the session's restart rule: a failing client 6 times then the end, 0 once, TERM once")
    def session_restarts(self):
        home = "/var/lib/" + ACCOUNT
        fake = os.path.join(self.tmp, "fake-client")
        runs = os.path.join(self.tmp, "runs")
        with open(fake, "w") as f:
            f.write('#!/bin/sh\necho "$$" >> "%s"\n[ "$1" = sleep ] && exec sleep 60\nexit "$1"\n' % runs)
        os.chmod(fake, 0o755)
        pw = sh(["getent", "passwd", ACCOUNT]).stdout.split(":")
        with Session(self.build, port=None, wm_config=None) as s:
            for status, want_runs, want_status in ((3, 6, 3), (0, 1, 0), ("sleep", 1, None)):
                with open(runs, "w"):
                    pass
                os.chown(runs, int(pw[2]), int(pw[3]))
                # The session hands its arguments to the client: here, how the fake one ends.
                proc = self.start_session(s, ACCOUNT, home, {"QUORVEX_BIN": fake}, [str(status)])
                if status == "sleep":
                    wait_for("the fake client", lambda: open(runs).read().strip())
                    time.sleep(0.5)
                    os.kill(proc.pid, signal.SIGTERM)
                    code = proc.wait(timeout=20)
                    # sleep ends on the TERM passed on: 128 + 15.
                    assert code == 143, "TERM: the session ended with %r" % code
                else:
                    code = proc.wait(timeout=60)
                    assert code == want_status, "client status %s: session status %r" % (status, code)
                with open(runs) as f:
                    n = len(f.read().split())
                assert n == want_runs, "client status %s: %d runs, not %d" % (status, n, want_runs)
                self.end_session_checks(s, proc, home, ACCOUNT)

    @step("apt-get purge removes both, the account and the settings")
    def purge_all(self):
        self.purge("quorvex-kiosk", "quorvex")
        self.assert_nothing_left()

    # ----- the fleet roll-out, run once against this machine -----
    @step("the playbook installs the package and writes the room's Exam.ini")
    def playbook(self):
        room = {"KEY": "123456", "NAME": "Room 101", "PASSWORD": "271828"}
        extra = os.path.join(self.tmp, "room.json")
        with open(extra, "w") as f:
            json.dump({"quorvex_hosts": "all", "quorvex_become": False,
                       "quorvex_debs": [self.client_deb, self.kiosk_deb], "quorvex_exam": room}, f)
        e = dict(apt_env(), ANSIBLE_NOCOLOR="1", ANSIBLE_LOCAL_TEMP=os.path.join(self.tmp, "ansible"),
                 ANSIBLE_RETRY_FILES_ENABLED="0", ANSIBLE_PYTHON_INTERPRETER="/usr/bin/python3",
                 HOME=self.tmp)
        r = sh(["ansible-playbook", "-c", "local", "-i", "localhost,",
                os.path.join(SOURCE, "packaging", "ansible", "quorvex.yml"), "-e", "@" + extra],
               env=e, check=False)
        assert r.returncode == 0, "ansible-playbook failed: %s" % r.stdout[-3000:]
        recap = re.search(r"localhost\s*:\s*ok=(\d+)\s+changed=(\d+)\s+unreachable=(\d+)\s+failed=(\d+)", r.stdout)
        assert recap and recap.group(3) == "0" and recap.group(4) == "0", r.stdout[-2000:]
        assert is_installed("quorvex") and not is_installed("quorvex-kiosk"), "kiosk not asked for"
        with open("/etc/quorvex/Exam.ini", encoding="utf-8") as f:
            keys = [l.strip() for l in f if l.strip() and not l.startswith(";")]
        assert keys == ["[CONFIG]", "KEY=123456", "NAME=Room 101", "PASSWORD=271828"], keys
        assert not [p for p in os.listdir("/tmp") if p.endswith(".quorvex")], "the copied packages stay"

    @step("the room's Exam.ini reaches the installed client: the preset exam runs")
    def session_preset(self):
        home = os.path.join(self.tmp, "home")
        sh(["useradd", "--create-home", "--home-dir", home, "--shell", "/bin/sh", "--user-group",
            TEST_ACCOUNT])
        try:
            with Session(self.build, wm_config=None) as s:
                proc = self.start_session(s, TEST_ACCOUNT, home)
                form = s.main_window(timeout=60)
                s.wait_request(r"^GET /login/exam/123456 ua=none$", timeout=60)
                s.wait_request(r"^GET /exam/123456/paper ua=browser$")
                wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))
                self.exit_with_password(s, form, "314159")
                assert proc.wait(timeout=30) == 0
                self.end_session_checks(s, proc, home, TEST_ACCOUNT)
        finally:
            sh(["userdel", TEST_ACCOUNT], check=False)
            shutil.rmtree(home, ignore_errors=True)

    @step("apt-get purge after the roll-out leaves nothing, the room's Exam.ini included")
    def purge_rollout(self):
        self.purge("quorvex")
        self.assert_nothing_left()


def main():
    if len(sys.argv) != 2:
        print(__doc__)
        return 2
    if os.geteuid() != 0:
        print("package test: skipped, it installs packages and needs root")
        return 0
    started = time.monotonic()
    c = Checks(sys.argv[1])
    failed = False
    try:
        c.precondition()
        c.build_packages()
        c.control_fields()
        c.apt_repository()
        c.install()
        try:
            c.installed_files()
            c.kiosk_settings()
            c.session_exam()
            c.session_default_password()
            c.session_restarts()
        finally:
            c.purge_all()
        try:
            c.playbook()
            c.session_preset()
        finally:
            c.purge_rollout()
    except Exception:
        failed = True
        # Whatever a failed step left installed goes, so the machine is as it was.
        for p in ("quorvex-kiosk", "quorvex"):
            if is_installed(p) or sh(["dpkg-query", "-W", p], check=False).returncode == 0:
                sh(["apt-get", "purge", "-y", "-q", p], env=apt_env(), check=False)
        sh(["userdel", TEST_ACCOUNT], check=False)
    finally:
        shutil.rmtree(c.tmp, ignore_errors=True)
    passed = sum(1 for _, ok, _ in results if ok)
    print("package test: %.0f s in all, package target %.1f s" % (
        time.monotonic() - started, getattr(c, "build_seconds", float("nan"))))
    print("package: %d passed, %d failed" % (passed, len(results) - passed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
