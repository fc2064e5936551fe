"""The Debian packages as an exam centre uses them, on this machine (as root): built by CPack
from a configured build with a version of the test's own, checked by lintian, installed with
apt-get and upgraded over an edited Exam.ini, the installed exam session run under Xvfb as a
display manager would run it (the kiosk account's home, DISPLAY set, the session's own
command) and under a real LightDM on Xorg's dummy driver with a system D-Bus of the test's
own, against the demo service; the fleet playbook run against this machine, then everything
purged. The machine is left as it was found: the test refuses to start where a Quorvex
package, its account or its settings are already present, and puts the build's version back.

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

VERSION = "2.3.4"
UPGRADE = "2.3.5"
ACCOUNT = "quorvex-exam"
TEST_ACCOUNT = "quorvex-pkgtest"
CLIENT = "/usr/lib/quorvex/quorvex"
SESSION = "/usr/share/quorvex/quorvex-session"
NOTICE = "^Quorvex restart notice$"
CLIENT_FILES = {
    "/usr/bin/quorvex", "/usr/lib/quorvex/Exam.ini", CLIENT,
    "/usr/lib/quorvex/quorvex-keyboards", "/usr/lib/quorvex/locales", SESSION,
    "/usr/share/quorvex/openbox/rc.xml", "/usr/share/xsessions/quorvex.desktop",
    "/usr/share/quorvex/Exam.ini.default", "/usr/share/doc/quorvex/Exam.ini.example",
    "/usr/share/doc/quorvex/copyright", "/usr/share/doc/quorvex/changelog.gz",
    "/usr/share/doc/quorvex/README.md.gz", "/usr/share/man/man1/quorvex.1.gz",
    "/usr/share/man/man5/Exam.ini.5.gz",
}
KIOSK_FILES = {
    "/usr/share/X11/xorg.conf.d/50-quorvex-kiosk.conf",
    "/usr/share/X11/xorg.conf.d/99-quorvex-kiosk-keys.conf",
    "/usr/share/lightdm/lightdm.conf.d/60-quorvex-kiosk.conf",
    "/usr/share/doc/quorvex-kiosk/copyright", "/usr/share/doc/quorvex-kiosk/changelog.gz",
}
# What LightDM keeps for an account it logged in.
ACCOUNT_TRACES = ["/var/lib/lightdm-data/" + ACCOUNT, "/var/lib/lightdm/data/" + ACCOUNT]
LIGHTDM_STATE = ["/var/lib/lightdm", "/var/lib/lightdm-data", "/var/cache/lightdm", "/var/log/lightdm"]
LEFTOVERS = ["/etc/quorvex", "/usr/lib/quorvex", "/usr/share/quorvex", "/usr/bin/quorvex",
             "/usr/share/xsessions/quorvex.desktop", "/var/lib/" + ACCOUNT,
             "/etc/apt/sources.list.d/quorvex.list"] + sorted(KIOSK_FILES) + ACCOUNT_TRACES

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


class SystemLog:
    """The system log's socket (/dev/log) served by the test where the machine has none (a
    chroot, a container): the client's lines are collected. Where the machine runs a logger of
    its own, nothing is collected (lines stays None)."""
    PATH = "/dev/log"

    def __enter__(self):
        import socket
        self.lines = None
        self.sock = None
        if os.path.lexists(self.PATH):
            return self
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM)
        self.sock.bind(self.PATH)
        os.chmod(self.PATH, 0o666)
        self.sock.settimeout(0.2)
        self.lines = []
        return self

    def collect(self):
        if self.sock is None:
            return None
        while True:
            try:
                self.lines.append(self.sock.recv(65536).decode(errors="replace"))
            except OSError:
                return self.lines

    def __exit__(self, *exc):
        if self.sock is not None:
            self.sock.close()
            os.remove(self.PATH)
        return False


class Checks:
    def __init__(self, build):
        self.build = os.path.abspath(build)
        self.version = VERSION
        self.build_version = cache_value(self.build, "QUORVEX_VERSION")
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
        self.lightdm_before = {d: tree(d) for d in LIGHTDM_STATE}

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
        changed = [d for d in LIGHTDM_STATE if tree(d) != self.lightdm_before[d]]
        assert not changed, "LightDM's state differs from before: %s" % changed

    def purge(self, *packages):
        sh(["apt-get", "purge", "-y", "-q"] + list(packages), env=apt_env())
        # Whatever the installation pulled in that was not here before goes too.
        added = sorted(installed_packages() - self.packages_before)
        if added:
            sh(["apt-get", "purge", "-y", "-q"] + [a.split(":")[0] for a in added], env=apt_env())

    # ----- building and looking at the packages -----
    @step("both packages build from the configured tree with QUORVEX_VERSION=" + VERSION)
    def build_packages(self):
        for deb in (self.client_deb, self.kiosk_deb):
            if os.path.exists(deb):
                os.remove(deb)
        start = time.monotonic()
        sh(["cmake", "-DQUORVEX_VERSION=" + VERSION, self.build])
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
        for deb in (self.client_deb, self.kiosk_deb):
            assert field(deb, "Version") == self.version, deb
        # The settings file is the administrator's: no conffile, so no upgrade asks about it.
        control = sh(["dpkg-deb", "-I", self.client_deb]).stdout
        assert "conffiles" not in control and "postinst" in control, control
        listing = sh(["dpkg-deb", "-c", self.client_deb]).stdout
        assert not re.search(r" \./etc/", listing), listing
        assert field(self.kiosk_deb, "Architecture") == "all"
        # Nothing pulls a display manager in: the kiosk only suggests one.
        assert "lightdm" not in field(self.kiosk_deb, "Depends") + field(self.kiosk_deb, "Recommends")
        assert "quorvex-kiosk" not in sh(["dpkg-deb", "-I", self.client_deb]).stdout

    @step("lintian: no error and no warning on either package")
    def lintian(self):
        r = sh(["lintian", "--no-cfg", "--info", self.client_deb, self.kiosk_deb], check=False)
        tags = [l for l in r.stdout.splitlines() if l[:2] in ("E:", "W:")]
        assert not tags and r.returncode == 0, "lintian: %s%s" % (r.stdout[-3000:], r.stderr[-1000:])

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
        added = {p.split(":")[0] for p in installed_packages() - self.packages_before}
        assert not added & {"lightdm", "gdm3", "sddm", "xdm"}, "a display manager was installed: %s" % added

    @step("dpkg -L, the links, the documentation and Exam.ini created from the default")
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
        assert conffiles == [], "conffiles: %s" % conffiles
        with open("/usr/share/quorvex/Exam.ini.default", "rb") as a, open("/etc/quorvex/Exam.ini", "rb") as b:
            assert a.read() == b.read(), "Exam.ini was not created from the shipped default"
        with open("/etc/quorvex/Exam.ini", encoding="utf-8") as f:
            lines = [l.strip() for l in f if l.strip()]
        assert lines and all(l.startswith(";") for l in lines), "Exam.ini ships a setting"
        assert any(l.startswith(";KEY=") for l in lines) and any(l == ";[CONFIG]" for l in lines)
        with open("/usr/share/xsessions/quorvex.desktop", encoding="utf-8") as f:
            entry = f.read()
        assert "\nExec=%s\n" % SESSION in entry and "\nTryExec=/usr/bin/quorvex\n" in entry, entry
        # The man pages are found by man.
        for page in (["1", "quorvex"], ["5", "Exam.ini"]):
            assert sh(["man", "-w"] + page, check=False).returncode == 0 or not shutil.which("man"), page

    @step("quorvex --version and --help without a display: version, service, settings, no password")
    def version_output(self):
        e = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        with open("/etc/quorvex/Exam.ini", encoding="utf-8") as f:
            shipped = f.read()
        with open("/etc/quorvex/Exam.ini", "w", encoding="utf-8") as f:
            f.write("[CONFIG]\nPASSWORD=424242\n")
        try:
            for option in ("--version", "--help"):
                r = subprocess.run(["/usr/bin/quorvex", option], env=e, capture_output=True, text=True,
                                   timeout=20, stdin=subprocess.DEVNULL)
                assert r.returncode == 0, "%s: status %d: %s" % (option, r.returncode, r.stderr)
                out = r.stdout
                assert "quorvex %s\n" % self.version in out, out
                assert self.login in out and "/etc/quorvex/Exam.ini" in out, out
                for secret in ("424242", self.default_password):
                    assert secret not in out + r.stderr, "%s prints a password: %s" % (option, out)
        finally:
            with open("/etc/quorvex/Exam.ini", "w", encoding="utf-8") as f:
                f.write(shipped)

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
        # The keymap option that holds where another ServerFlags section wins, read after the
        # machine's own snippets.
        with open("/usr/share/X11/xorg.conf.d/99-quorvex-kiosk-keys.conf") as f:
            keys = re.sub(r"#.*", "", f.read())
        assert re.search(r'MatchIsKeyboard\s+"on"', keys) and re.search(
            r'Option\s+"XkbOptions"\s+"srvrkeys:none"', keys), keys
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

            # An exam, locked, with the client's events in the system log.
            with SystemLog() as journal:
                s.x(["xdotool", "windowactivate", "--sync", str(form)], check=False)
                s.type("123456")
                s.key("Return")
                s.wait_request(r"^GET /login/exam/123456 ua=none$")
                s.wait_request(r"^GET /exam/123456/paper ua=browser$")
                wait_for("lock mode", lambda: "_NET_WM_STATE_ABOVE" in s.wm_state(form))

                # The exam's exit password ends the client with 0, and so the session.
                self.exit_with_password(s, form, "314159")
                status = proc.wait(timeout=30)
                lines = journal.collect()
            if lines is None:
                print("     (the machine runs a system logger: the client's lines were not read)")
            else:
                text = "\n".join(lines)
                for event in ("quorvex[", "lookup: exam found", "lock mode on",
                              "exit: the exit password was entered", "lock mode off", "exit: status 0"):
                    assert event in text, "%r not in the system log: %s" % (event, text)
                # No password and nothing of the lookup's reply.
                for secret in ("314159", "/exam/123456/paper"):
                    assert secret not in text, "the log holds %r: %s" % (secret, text)
                assert len(lines) <= 10, "%d lines for one exam: %s" % (len(lines), text)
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

    @step("the session's restart rule: never ending on failures, growing pauses behind the notice")
    def session_restarts(self):
        home = "/var/lib/" + ACCOUNT
        fake = os.path.join(self.tmp, "fake-client")
        runs = os.path.join(self.tmp, "runs")
        notice_status = os.path.join(self.tmp, "notice-status")
        # The fake client records each start (and the notice's, which is the same executable
        # with --restart-notice SECONDS); it ends with the status its argument names.
        with open(fake, "w") as f:
            f.write('#!/bin/sh\n'
                    'if [ "$1" = --restart-notice ]; then\n'
                    '  echo "notice $2 $(cut -d" " -f1 /proc/uptime)" >> "%s"\n'
                    '  [ -s "%s" ] && exit "$(cat "%s")"\n'
                    '  sleep "$2"\n'
                    '  exit 2\n'
                    'fi\n'
                    'echo "client $(cut -d" " -f1 /proc/uptime)" >> "%s"\n'
                    '[ "$1" = sleep ] && exec sleep 60\n'
                    'exit "$1"\n' % (runs, notice_status, notice_status, runs))
        os.chmod(fake, 0o755)
        pw = sh(["getent", "passwd", ACCOUNT]).stdout.split(":")

        def reset(notice=""):
            for path, text in ((runs, ""), (notice_status, notice)):
                with open(path, "w") as f:
                    f.write(text)
                os.chown(path, int(pw[2]), int(pw[3]))

        def events():
            with open(runs) as f:
                return [l.split() for l in f if l.strip()]

        with Session(self.build, port=None, wm_config=None) as s:
            # Status 0 ends the session at once; a TERM sent to the session ends it too.
            for arg, want in (("0", 0), ("sleep", 143)):
                reset()
                proc = self.start_session(s, ACCOUNT, home, {"QUORVEX_BIN": fake}, [arg])
                if arg == "sleep":
                    wait_for("the fake client", lambda: events())
                    time.sleep(0.5)
                    os.kill(proc.pid, signal.SIGTERM)
                code = proc.wait(timeout=20)
                assert code == want and len(events()) == 1, "%s: status %r, %s" % (arg, code, events())
                self.end_session_checks(s, proc, home, ACCOUNT)

            # A client that always fails: started again and again, each time after a notice
            # twice as long as the one before, and the session never ends by itself.
            reset()
            proc = self.start_session(s, ACCOUNT, home, {"QUORVEX_BIN": fake}, ["3"])
            wait_for("four notices", lambda: sum(1 for e in events() if e[0] == "notice") >= 4, timeout=30)
            assert proc.poll() is None, "the session ended: %s" % open(self.session_log).read()[-2000:]
            ev = events()
            kinds = [e[0] for e in ev]
            assert kinds[:8] == ["client", "notice"] * 4, kinds
            pauses = [int(e[1]) for e in ev if e[0] == "notice"]
            assert pauses[:4] == [1, 2, 4, 8], pauses
            starts = [float(e[1]) for e in ev if e[0] == "client"]
            gaps = [b - a for a, b in zip(starts, starts[1:])]
            assert all(g >= p - 0.2 for g, p in zip(gaps, pauses)), (gaps, pauses)
            os.kill(proc.pid, signal.SIGTERM)
            proc.wait(timeout=20)
            self.end_session_checks(s, proc, home, ACCOUNT)

            # The pause never exceeds 30 s, and the notice's exit password (status 0) ends
            # the session.
            reset("0")
            proc = self.start_session(s, ACCOUNT, home, {"QUORVEX_BIN": fake}, ["3"])
            assert proc.wait(timeout=20) == 0, open(self.session_log).read()[-2000:]
            assert [e[0] for e in events()] == ["client", "notice"], events()
            self.end_session_checks(s, proc, home, ACCOUNT)
        with open(SESSION) as f:
            assert re.search(r"^max_pause=30$", f.read(), re.M), "the longest pause is not 30 s"

    @step("the X server goes away: the client ends with a status of its own, the session with it")
    def session_display_gone(self):
        home = "/var/lib/" + ACCOUNT
        with Session(self.build, wm_config=None) as s:
            proc = self.start_session(s, ACCOUNT, home)
            s.main_window(timeout=60)
            s.wait_request(r"^GET /login ua=browser$", timeout=60)
            xvfb = s.procs[0]
            os.kill(xvfb.pid, signal.SIGTERM)
            xvfb.wait(timeout=10)
            status = proc.wait(timeout=30)
            log = open(self.session_log, errors="replace").read()
            assert status == 1, "the session ended with %r: %s" % (status, log[-2000:])
            assert "the client ended with status 1" in log, log[-2000:]
            wait_for("the account's processes to end",
                     lambda: sh(["pgrep", "-u", ACCOUNT], check=False).returncode == 1, timeout=15)

    def repack(self, version):
        """The built packages as a later release: the version (and the kiosk's dependency)
        raised, and a shipped Exam.ini that differs."""
        debs = []
        for deb in (self.client_deb, self.kiosk_deb):
            root = os.path.join(self.tmp, "repack-" + version, os.path.basename(deb))
            os.makedirs(os.path.dirname(root), exist_ok=True)
            sh(["dpkg-deb", "-R", deb, root])
            control = os.path.join(root, "DEBIAN", "control")
            with open(control) as f:
                text = f.read().replace("Version: " + VERSION, "Version: " + version)
                text = text.replace("quorvex (= %s)" % VERSION, "quorvex (= %s)" % version)
            with open(control, "w") as f:
                f.write(text)
            for shipped in ("usr/share/quorvex/Exam.ini.default", "usr/share/doc/quorvex/Exam.ini.example"):
                path = os.path.join(root, shipped)
                if os.path.exists(path):
                    with open(path, "a", encoding="utf-8") as f:
                        f.write(";URL=http://exams.example/%s\n" % version)
            out = os.path.join(self.tmp, "debs-" + version, os.path.basename(deb).replace(VERSION, version))
            os.makedirs(os.path.dirname(out), exist_ok=True)
            sh(["dpkg-deb", "--root-owner-group", "-b", root, out])
            debs.append(out)
        return debs

    @step("an upgrade whose shipped Exam.ini differs keeps the edited one, without a question")
    def upgrade(self):
        with open("/etc/quorvex/Exam.ini", "a", encoding="utf-8") as f:
            f.write("[CONFIG]\nNAME=Room 7\n")
        with open("/etc/quorvex/Exam.ini", "rb") as f:
            edited = f.read()
        self.upgrade_debs = self.repack(UPGRADE)
        # No terminal and no answer: a question would read end of file and stop the upgrade.
        r = sh(["apt-get", "install", "-y", "-q"] + self.upgrade_debs, env=apt_env(), check=False)
        assert r.returncode == 0, "the upgrade stopped (%d): %s" % (r.returncode, (r.stdout + r.stderr)[-2000:])
        for p in ("quorvex", "quorvex-kiosk"):
            got = sh(["dpkg-query", "-W", "-f", "${db:Status-Abbrev}${Version}", p]).stdout.strip()
            assert got == "ii " + UPGRADE, "%s: %r" % (p, got)
        with open("/etc/quorvex/Exam.ini", "rb") as f:
            assert f.read() == edited, "the upgrade changed the edited Exam.ini"
        assert not [n for n in os.listdir("/etc/quorvex") if n != "Exam.ini"], os.listdir("/etc/quorvex")

    # ----- a real display manager -----
    def account_processes(self, uid, exe=None, args_has=None, args_lacks=()):
        found = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                if os.stat("/proc/" + pid).st_uid != uid:
                    continue
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    args = f.read().split(b"\0")
                if exe and os.readlink("/proc/%s/exe" % pid) != exe:
                    continue
            except OSError:
                continue
            text = b" ".join(args).decode(errors="replace")
            if args_has and args_has not in text:
                continue
            if any(a in text for a in args_lacks):
                continue
            found.append(int(pid))
        return sorted(found)

    @step("LightDM on Xorg's dummy driver logs the exam account in: the login page; the client, "
          "Openbox and the keyboard watcher killed come back; the kiosk refuses removal meanwhile")
    def lightdm_session(self):
        lightdm = shutil.which("lightdm") or "/usr/sbin/lightdm"
        assert os.path.exists(lightdm), "LightDM is not installed (scripts/setup-deps.sh test)"
        uid = int(sh(["getent", "passwd", ACCOUNT]).stdout.split(":")[2])
        home = "/var/lib/" + ACCOUNT
        root = os.path.join(self.tmp, "lightdm")
        for d in ("run", "cache", "log"):
            os.makedirs(os.path.join(root, d))
        bus = os.path.join(root, "system_bus_socket")
        with open(os.path.join(root, "bus.conf"), "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
                    ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    "<busconfig><type>system</type><listen>unix:path=%s</listen><auth>EXTERNAL</auth>"
                    '<policy context="default"><allow user="*"/><allow own="*"/>'
                    '<allow send_destination="*"/><allow receive_sender="*"/></policy></busconfig>\n' % bus)
        # The machine's own xorg.conf as an exam centre may have it: a ServerFlags section of its
        # own (Xorg then drops the kiosk's) and keyboards given XkbOptions of their own.
        with open(os.path.join(root, "xorg.conf"), "w") as f:
            f.write('Section "ServerFlags"\n  Option "BlankTime" "0"\nEndSection\n'
                    'Section "InputClass"\n  Identifier "site keyboards"\n  MatchIsKeyboard "on"\n'
                    '  Option "XkbOptions" "grp:alt_shift_toggle"\nEndSection\n'
                    'Section "Device"\n  Identifier "dummy"\n  Driver "dummy"\n  VideoRam 65536\nEndSection\n'
                    'Section "Monitor"\n  Identifier "monitor"\n  HorizSync 5.0-1000.0\n  VertRefresh 5.0-200.0\n'
                    '  Modeline "1280x800" 83.50 1280 1352 1480 1680 800 803 809 831\nEndSection\n'
                    'Section "Screen"\n  Identifier "screen"\n  Device "dummy"\n  Monitor "monitor"\n'
                    '  DefaultDepth 24\n  SubSection "Display"\n    Depth 24\n    Modes "1280x800"\n'
                    '    Virtual 1280 800\n  EndSubSection\nEndSection\n')
        used = set(int(n) for n in re.findall(r"X11-unix/X(\d+)", open("/proc/net/unix").read()))
        used |= set(int(m.group(1)) for m in (re.match(r"\.X(\d+)-lock$", n) for n in os.listdir("/tmp")) if m)
        number = next(n for n in range(40, 200) if n not in used)
        # Run, cache and log folders of the test's own; the machine's LightDM settings (and the
        # kiosk's snippet) are read as on a desktop.
        with open(os.path.join(root, "lightdm.conf"), "w") as f:
            f.write("[LightDM]\nminimum-display-number=%d\nrun-directory=%s/run\ncache-directory=%s/cache\n"
                    "log-directory=%s/log\n[Seat:*]\nxserver-command=Xorg -config %s/xorg.conf "
                    "-logfile %s/log/Xorg.log\n" % (number, root, root, root, root, root))
        procs = []
        try:
            daemon = subprocess.Popen(["dbus-daemon", "--nofork", "--config-file=" + os.path.join(root, "bus.conf")],
                                      stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL, start_new_session=True)
            procs.append(daemon)
            wait_for("the system bus", lambda: os.path.exists(bus), timeout=10)
            env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS="unix:path=" + bus)
            env.pop("DISPLAY", None)
            dm_log = open(os.path.join(root, "lightdm.out"), "wb")
            dm = subprocess.Popen([lightdm, "--config", os.path.join(root, "lightdm.conf"), "--debug"],
                                  env=env, stdin=subprocess.DEVNULL, stdout=dm_log, stderr=subprocess.STDOUT,
                                  start_new_session=True)
            procs.append(dm)
            auth = os.path.join(root, "run", "root", ":%d" % number)
            wait_for("LightDM's X server", lambda: os.path.exists(auth), timeout=30)

            outer = self

            class OnLightDM(Session):
                def start_display(self):
                    self.display = ":%d" % number

                def env(self, extra=None):
                    return Session.env(self, dict({"XAUTHORITY": auth}, **(extra or {})))

            with OnLightDM(self.build, wm_config=None) as s:
                try:
                    s.wait_request(r"^GET /login ua=browser$", timeout=90)
                    s.main_window(timeout=30)
                    wait_for("the login page drawn", lambda: s.region_ink(300, 120, 700, 300) > 500, timeout=30)
                    assert s.size == (1280, 800)
                    # The session's keymap: no VT switch, whatever the machine's xorg.conf says.
                    wait_for("the session's key options", lambda: not outer.keyboard_switches_vt(s, "3"),
                             timeout=15)

                    def client():
                        found = outer.account_processes(uid, CLIENT, None, ("--type=", "--restart-notice"))
                        return found[0] if len(found) == 1 else None

                    sessions = self.account_processes(uid, None, SESSION)
                    assert sessions, "no exam session runs"
                    # Six crashes within a minute, each client killed as soon as it is there.
                    started = time.monotonic()
                    notices = 0
                    last = wait_for("the client", client, timeout=30)
                    for i in range(6):
                        os.kill(last, signal.SIGKILL)
                        if wait_for("the restart notice", lambda: s.windows(NOTICE) or client() not in (None, last),
                                    timeout=20) and s.windows(NOTICE):
                            notices += 1
                        if i < 5:
                            last = wait_for("the client again", lambda: client() not in (None, last) and client(),
                                            timeout=40)
                    crashes = time.monotonic() - started
                    assert crashes < 60, "six crashes took %.0f s" % crashes
                    assert notices >= 5, "the notice showed %d times in 6 restarts" % notices
                    assert set(sessions) <= set(self.account_processes(uid, None, SESSION)), "the session ended"
                    assert dm.poll() is None, "LightDM ended"
                    # Back after the longest pause so far (16 s, then 30 s at most).
                    seen = len(s.requests())
                    back = wait_for("the client after the sixth crash", lambda: client() not in (None, last) and client(),
                                    timeout=50)
                    s.wait_request(r"^GET /login ua=browser$", after=seen, timeout=60)
                    print("     6 crashes in %.0f s; the client back %.0f s after the first" % (
                        crashes, time.monotonic() - started), flush=True)
                    assert back

                    # The window manager and the keyboard watcher, killed, come back.
                    for name, exe in (("openbox", shutil.which("openbox")),
                                      ("quorvex-keyboards", "/usr/lib/quorvex/quorvex-keyboards")):
                        before = self.account_processes(uid, exe)
                        assert len(before) == 1, "%s: %s" % (name, before)
                        os.kill(before[0], signal.SIGKILL)
                        wait_for(name + " again", lambda: [p for p in self.account_processes(uid, exe)
                                                           if p not in before], timeout=15)

                    # The kiosk is not removed under a running session, and says why.
                    r = sh(["apt-get", "remove", "-y", "-q", "quorvex-kiosk"], env=apt_env(), check=False)
                    assert r.returncode != 0 and is_installed("quorvex-kiosk"), r.stdout[-1500:]
                    assert "an exam session of %s is running" % ACCOUNT in r.stdout + r.stderr, r.stdout + r.stderr
                except Exception:
                    s.screenshot(os.path.join(self.tmp, "lightdm-failed.png"))
                    print(open(os.path.join(home, ".xsession-errors"), errors="replace").read()[-3000:]
                          if os.path.exists(os.path.join(home, ".xsession-errors")) else "(no session log)")
                    raise
                finally:
                    # LightDM ends the session and the X server on TERM.
                    dm.terminate()
                    try:
                        dm.wait(timeout=30)
                    except subprocess.TimeoutExpired:
                        os.killpg(dm.pid, signal.SIGKILL)
                        dm.wait()
            wait_for("the account's processes to end",
                     lambda: sh(["pgrep", "-u", ACCOUNT], check=False).returncode == 1, timeout=20)
        finally:
            # Without a login manager's runtime folder (no logind here), Qt falls back to one of
            # its own in /tmp; on a desktop logind gives and removes it.
            runtime = "/tmp/runtime-" + ACCOUNT
            if os.path.isdir(runtime) and os.stat(runtime).st_uid == uid:
                shutil.rmtree(runtime, ignore_errors=True)
            for p in reversed(procs):
                if p.poll() is None:
                    try:
                        os.killpg(p.pid, signal.SIGTERM)
                        p.wait(timeout=10)
                    except (ProcessLookupError, subprocess.TimeoutExpired):
                        os.killpg(p.pid, signal.SIGKILL)
            # What LightDM itself wrote outside the test's folders goes; what it keeps for the
            # exam account is the kiosk package's to remove at purge.
            for d in LIGHTDM_STATE:
                for path in sorted(set(tree(d)) - set(self.lightdm_before[d]), reverse=True):
                    if any(path == t or path.startswith(t + "/") for t in ACCOUNT_TRACES):
                        continue
                    if os.path.isdir(path) and not os.path.islink(path):
                        shutil.rmtree(path, ignore_errors=True)
                    elif os.path.lexists(path):
                        os.remove(path)

    @step("apt-get purge removes both, the account and the settings")
    def purge_all(self):
        self.purge("quorvex-kiosk", "quorvex")
        self.assert_nothing_left()

    # ----- the fleet roll-out, run once against this machine -----
    def run_playbook(self, extra_yaml, *args):
        extra = os.path.join(self.tmp, "vars.yml")
        with open(extra, "w", encoding="utf-8") as f:
            f.write("quorvex_hosts: all\nquorvex_become: false\n" + extra_yaml)
        e = dict(apt_env(), ANSIBLE_NOCOLOR="1", ANSIBLE_LOCAL_TEMP=os.path.join(self.tmp, "ansible"),
                 ANSIBLE_RETRY_FILES_ENABLED="0", ANSIBLE_PYTHON_INTERPRETER="/usr/bin/python3",
                 HOME=self.tmp)
        r = sh(["ansible-playbook", "-c", "local", "-i", "localhost,",
                os.path.join(SOURCE, "packaging", "ansible", "quorvex.yml"), "-e", "@" + extra] + list(args),
               env=e, check=False)
        recap = re.search(r"localhost\s*:\s*ok=(\d+)\s+changed=(\d+)\s+unreachable=(\d+)\s+failed=(\d+)",
                          r.stdout)
        assert recap, r.stdout[-3000:] + r.stderr[-2000:]
        assert not [p for p in os.listdir("/tmp") if p.endswith(".quorvex")], "the copied packages stay"
        return r, int(recap.group(2)), int(recap.group(4))

    @staticmethod
    def exam_ini_settings():
        with open("/etc/quorvex/Exam.ini", encoding="utf-8") as f:
            return [l.rstrip("\n") for l in f if l.strip() and not l.startswith(";")]

    @step("ansible-lint: the playbook passes the production profile")
    def playbook_lint(self):
        if not shutil.which("ansible-lint"):
            raise AssertionError("ansible-lint is not installed (scripts/setup-deps.sh test)")
        r = sh(["ansible-lint", "--nocolor", "--profile", "production",
                os.path.join(SOURCE, "packaging", "ansible", "quorvex.yml")], check=False,
               env=dict(os.environ, HOME=self.tmp), cwd=os.path.join(SOURCE, "packaging", "ansible"))
        assert r.returncode == 0, r.stdout[-3000:] + r.stderr[-3000:]

    @step("the playbook: values written as strings, a second run changes nothing, bad values refused")
    def playbook(self):
        debs = "quorvex_debs: [%s, %s]\n" % (json.dumps(self.client_deb), json.dumps(self.kiosk_deb))
        # As an administrator writes the room in YAML: LOCK unquoted (YAML's true), the code
        # and password quoted, with their leading zeros.
        room = debs + ('quorvex_kiosk: true\nquorvex_exam:\n  LOCK: ON\n  KEY: "012345"\n'
                       '  NAME: "Room 7 = Süd; A&B"\n  PASSWORD: "0271"\n')
        want = ["[CONFIG]", "KEY=012345", "NAME=Room 7 = Süd; A&B", "LOCK=ON", "PASSWORD=0271"]
        for run in (1, 2):
            r, changed, failed = self.run_playbook(room)
            assert failed == 0, r.stdout[-3000:]
            assert (changed > 0) if run == 1 else (changed == 0), "run %d: changed=%d: %s" % (
                run, changed, r.stdout[-3000:])
            assert self.exam_ini_settings() == want, self.exam_ini_settings()
        assert is_installed("quorvex") and is_installed("quorvex-kiosk")
        with open("/etc/quorvex/Exam.ini", "rb") as f:
            written = f.read()

        # Each refused before anything changes, with a message that says what to write.
        for value, says in (('  NAME: "Room 7\\nPASSWORD=000"', "without control characters"),
                            ("  KEY: 012345", "quoted string of digits"),
                            ('  PASSWORD: "27 18"', "quoted string of digits"),
                            ('  LOCK: "yes"', 'it must be \\"ON\\", \\"1\\" or empty'),
                            ('  PASWORD: "1"', "unknown keys: PASWORD")):
            r, changed, failed = self.run_playbook(debs + "quorvex_kiosk: true\nquorvex_exam:\n" + value + "\n")
            assert failed == 1 and changed == 0, "%s: %s" % (value, r.stdout[-2000:])
            assert says in r.stdout, "%s: %s" % (value, r.stdout[-2000:])
            with open("/etc/quorvex/Exam.ini", "rb") as f:
                assert f.read() == written, value

        # --check --diff shows the Exam.ini that would be written and writes nothing.
        r, changed, failed = self.run_playbook(room.replace("Room 7 = Süd; A&B", "Room 8"), "--check", "--diff")
        assert failed == 0 and r.returncode == 0, r.stdout[-3000:]
        assert "+NAME=Room 8" in r.stdout and "-NAME=Room 7" in r.stdout, r.stdout[-3000:]
        with open("/etc/quorvex/Exam.ini", "rb") as f:
            assert f.read() == written, "--check wrote Exam.ini"

    @step("the playbook installs a newer version and removes the kiosk it no longer asks for")
    def playbook_upgrade(self):
        room = "quorvex_debs: [%s, %s]\nquorvex_kiosk: false\nquorvex_exam: %s\n" % (
            json.dumps(self.upgrade_debs[0]), json.dumps(self.upgrade_debs[1]),
            json.dumps({"KEY": "123456", "NAME": "Room 101", "PASSWORD": "271828"}))
        for run in (1, 2):
            r, changed, failed = self.run_playbook(room)
            assert failed == 0 and (changed > 0 if run == 1 else changed == 0), r.stdout[-3000:]
        got = sh(["dpkg-query", "-W", "-f", "${Version}", "quorvex"]).stdout.strip()
        assert got == UPGRADE, "quorvex %s after the roll-out of %s" % (got, UPGRADE)
        assert not is_installed("quorvex-kiosk"), "the kiosk stayed"
        assert sh(["getent", "passwd", ACCOUNT], check=False).returncode != 0, "the kiosk's account stayed"
        assert self.exam_ini_settings() == ["[CONFIG]", "KEY=123456", "NAME=Room 101", "PASSWORD=271828"]

    @step("the playbook from an APT repository: the newer version, then a second run that changes nothing")
    def playbook_repository(self):
        newer = "2.3.6"
        repo = os.path.dirname(self.repack(newer)[0])
        with open(os.path.join(repo, "Packages"), "w") as f:
            subprocess.run(["dpkg-scanpackages", "--multiversion", "."], cwd=repo, stdout=f,
                           stderr=subprocess.DEVNULL, check=True)
        lists = "/var/lib/apt/lists"
        lists_before = set(os.listdir(lists)) if os.path.isdir(lists) else set()
        room = ("quorvex_apt_source: %s\nquorvex_kiosk: false\nquorvex_exam: %s\n" % (
            json.dumps("deb [trusted=yes] file:%s ./" % repo),
            json.dumps({"KEY": "123456", "NAME": "Room 101", "PASSWORD": "271828"})))
        try:
            for run in (1, 2):
                r, changed, failed = self.run_playbook(room)
                assert failed == 0 and (changed > 0 if run == 1 else changed == 0), r.stdout[-3000:]
            got = sh(["dpkg-query", "-W", "-f", "${Version}", "quorvex"]).stdout.strip()
            assert got == newer, "quorvex %s after the repository offered %s" % (got, newer)
        finally:
            # The repository's line and its lists go; the package stays for the next steps.
            if os.path.exists("/etc/apt/sources.list.d/quorvex.list"):
                os.remove("/etc/apt/sources.list.d/quorvex.list")
            for name in set(os.listdir(lists)) - lists_before if os.path.isdir(lists) else ():
                path = os.path.join(lists, name)
                if os.path.isfile(path):
                    os.remove(path)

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
        try:
            c.build_packages()
            c.control_fields()
            c.lintian()
            c.apt_repository()
            c.playbook_lint()
            c.install()
            try:
                c.installed_files()
                c.version_output()
                c.kiosk_settings()
                c.session_exam()
                c.session_default_password()
                c.session_restarts()
                c.session_display_gone()
                c.upgrade()
                c.lightdm_session()
            finally:
                c.purge_all()
            try:
                c.playbook()
                c.playbook_upgrade()
                c.playbook_repository()
                c.session_preset()
            finally:
                c.purge_rollout()
        finally:
            # The build's own version again (the next build puts it back in the client); one that
            # followed the project's version follows it again.
            if c.build_version == cache_value(c.build, "CMAKE_PROJECT_VERSION"):
                sh(["cmake", "-UQUORVEX_VERSION", c.build], check=False)
            else:
                sh(["cmake", "-DQUORVEX_VERSION=" + c.build_version, c.build], check=False)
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
