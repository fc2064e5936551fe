"""End-to-end harness: a private X display with the exam session's window manager, the demo
exam service, and a copy of the real quorvex binary in a folder of its own, all driven from
outside (xdotool, the service's request log, screenshots, exit statuses). Everything it starts
it also stops."""

import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def wait_for(what, cond, timeout=20.0, step=0.1):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = cond()
        if value:
            return value
        time.sleep(step)
    raise AssertionError("timed out waiting for " + what)


def build_value(build_dir, name):
    """A value of the build's CMake cache, such as QUORVEX_DEFAULT_EXIT_PASSWORD."""
    with open(os.path.join(os.path.abspath(build_dir), "CMakeCache.txt"), encoding="utf-8") as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    raise KeyError(name)


def service_port(build_dir):
    """The port of the build's own service login address (QUORVEX_SERVICE_LOGIN_URL), so that
    builds configured for different ports can run their tests side by side."""
    try:
        with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as f:
            for line in f:
                if line.startswith("QUORVEX_SERVICE_LOGIN_URL:"):
                    m = re.search(r"://[^/:]+:(\d+)/", line)
                    if m:
                        return int(m.group(1))
    except FileNotFoundError:
        pass
    return 18080


DEFAULT = object()

# The scheme the suites run over: ctest runs them once as they are (http) and once with
# QUORVEX_E2E_SCHEME=https, where every Session is an https one unless a test says otherwise.
SCHEME = "https" if os.environ.get("QUORVEX_E2E_SCHEME", "http") == "https" else "http"


def over_http_only(reason):
    """A test that the https run leaves out, with the reason."""
    import unittest
    return unittest.skipIf(SCHEME == "https", reason)


# Before any lookup, ExamURL is the build's service login address, which is http: a preset
# code's lookup and the return after a failed one go there, and reach an https service only
# through the service's own upgrade from http, which the upgrade tests cover.
RETURNS_TO_HTTP_SERVICE = over_http_only(
    "goes to the build's http service login address, which an https service reaches by its upgrade")
SAME_OVER_HTTPS = over_http_only("does not involve the service's scheme")

# The names every test server certificate holds: the loopback address the service listens on,
# a second loopback address, and host names that resolve to loopback without any set-up.
TLS_NAMES = ("127.0.0.1", "127.0.0.2", "::1", "localhost", "exam.localhost")


class TestCertificates:
    """A certificate authority made for one test run, and server certificates it signs, all
    in a folder of the test's own. Nothing outside that folder trusts them: the client is
    told of the authority only through its account's own trust stores (see Session).

    ca: the authority's certificate (PEM). cert, key: the server's chain and key for names.
    stranger_cert, stranger_key: a certificate for the same names from an authority that
    nothing trusts (a bad certificate)."""

    def __init__(self, folder, names=TLS_NAMES):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.names = list(names)
        self.ca, ca_key = self._authority("ca", "Quorvex test CA")
        self.cert, self.key = self._server("server", self.ca, ca_key)
        stranger_ca, stranger_key = self._authority("stranger-ca", "Unknown CA")
        self.stranger_cert, self.stranger_key = self._server("stranger", stranger_ca, stranger_key)

    def _path(self, name):
        return os.path.join(self.folder, name)

    def _openssl(self, *args):
        r = subprocess.run(["openssl"] + list(args), stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=60)
        if r.returncode != 0:
            raise AssertionError("openssl %s failed: %s" % (args[0], r.stderr.strip()))

    def _authority(self, name, common_name):
        cert, key = self._path(name + ".pem"), self._path(name + ".key")
        self._openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                      "-nodes", "-keyout", key, "-out", cert, "-days", "2", "-subj", "/CN=" + common_name,
                      "-addext", "basicConstraints=critical,CA:TRUE",
                      "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        return cert, key

    def _server(self, name, ca_cert, ca_key):
        cert, key, csr = (self._path(name + ".pem"), self._path(name + ".key"),
                          self._path(name + ".csr"))
        ext = self._path(name + ".ext")
        alt = ",".join(("IP:" if re.match(r"^[0-9.]+$|:", n) else "DNS:") + n for n in self.names)
        with open(ext, "w", encoding="ascii") as f:
            f.write("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                    "extendedKeyUsage=serverAuth\nsubjectAltName=%s\n" % alt)
        self._openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                      "-keyout", key, "-out", csr, "-subj", "/CN=" + self.names[0])
        self._openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key,
                      "-CAcreateserial", "-CAserial", self._path(name + ".srl"), "-days", "2",
                      "-extfile", ext, "-out", cert)
        return cert, key

    def trust_in_nss_db(self, home):
        """The account's own certificate store, which the engine reads (and must never
        write): $HOME/.pki/nssdb with the test authority trusted for servers."""
        db = os.path.join(home, ".pki", "nssdb")
        os.makedirs(db, exist_ok=True)
        for args in (["-N", "--empty-password"],
                     ["-A", "-n", "Quorvex test CA", "-t", "C,,", "-a", "-i", self.ca]):
            r = subprocess.run(["certutil", "-d", "sql:" + db] + args, stdin=subprocess.DEVNULL,
                               capture_output=True, text=True, timeout=60)
            if r.returncode != 0:
                raise AssertionError("certutil %s failed: %s" % (args[0], r.stderr.strip()))


class Session:
    """One exam desktop: Xvfb, openbox with the shipped kiosk configuration, the demo
    service and the client. Use as a context manager."""

    def __init__(self, build_dir, port=DEFAULT, exam_ini=None, wm_config="kiosk",
                 service_args=(), client_env=None, width=1280, height=800, service_lifetime=600,
                 https=DEFAULT, tls_names=TLS_NAMES):
        """https (default: the suite's SCHEME): the demo service (and any stand-in given
        server_tls) answers over TLS with a certificate of a test authority made in the
        session's folder; the client trusts that authority through its account's trust
        stores only (an NSS db in the session's HOME for the engine, SSL_CERT_FILE for the
        lookup fetch). Without an Exam.ini of the test's own the client is then configured
        for the https login page (login_url) of the build's service port."""
        self.build_dir = os.path.abspath(build_dir)
        self.port = service_port(self.build_dir) if port is DEFAULT else port
        self.exam_ini = exam_ini
        self.wm_config = wm_config
        self.service_args = list(service_args)
        self.service_lifetime = service_lifetime
        self.client_env = client_env or {}
        self.size = (width, height)
        self.procs = []
        self.client = None
        self.tmp = tempfile.mkdtemp(prefix="quorvex-e2e-")
        self.home = os.path.join(self.tmp, "home")
        self.runtime = os.path.join(self.tmp, "runtime")
        self.appdir = os.path.join(self.tmp, "app")
        for d in (self.home, self.runtime, self.appdir):
            os.makedirs(d)
        os.chmod(self.runtime, 0o700)
        self.service_log = os.path.join(self.tmp, "service.log")
        self.display = None
        self.https = (SCHEME == "https") if https is DEFAULT else bool(https)
        self.scheme = "https" if self.https else "http"
        self.tls = None
        if self.https:
            try:
                self.tls = TestCertificates(os.path.join(self.tmp, "tls"), tls_names)
                self.tls.trust_in_nss_db(self.home)
            except BaseException:
                shutil.rmtree(self.tmp, ignore_errors=True)
                raise
        # What the test itself put in HOME before the client ran is not the client's.
        self.home_files_before = set(self._walk_home())

    def url(self, path="/", host="127.0.0.1", port=None):
        """An address of the session's service (the demo service or a stand-in on the build's
        service port): its scheme, host and port."""
        if port is None:
            port = self.port if self.port is not None else service_port(self.build_dir)
        return "%s://%s:%d%s" % (self.scheme, host, port, path)

    @property
    def server_tls(self):
        """(certificate chain, key) for a stand-in of this session: the trusted test
        certificate over https, None (plain http) otherwise."""
        return (self.tls.cert, self.tls.key) if self.https else None

    @property
    def stranger_tls(self):
        """(certificate chain, key) from an authority the client does not trust."""
        return (self.tls.stranger_cert, self.tls.stranger_key) if self.https else None

    @property
    def login_url(self):
        return self.url("/login")

    # ----- set-up and tear-down -----
    def __enter__(self):
        self.start_display()
        self.start_service()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def _spawn(self, args, env=None, **kw):
        p = subprocess.Popen(args, env=env or self.env(), stdin=subprocess.DEVNULL,
                             start_new_session=True, **kw)
        self.procs.append(p)
        return p

    def env(self, extra=None):
        e = dict(os.environ)
        e.update({"HOME": self.home, "XDG_RUNTIME_DIR": self.runtime})
        if self.display:
            e["DISPLAY"] = self.display
        for k in ("http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"):
            e.pop(k, None)
        e.pop("SSL_CERT_FILE", None)
        e.pop("SSL_CERT_DIR", None)
        if self.tls is not None:
            e["SSL_CERT_FILE"] = self.tls.ca
        e.update(extra or {})
        return e

    def start_display(self):
        r, w = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(w), "-screen", "0", "%dx%dx24" % self.size, "-nolisten", "tcp",
             "-noreset"], pass_fds=(w,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL, start_new_session=True)
        os.close(w)
        self.procs.append(xvfb)
        number = b""
        with os.fdopen(r, "rb") as f:
            number = f.readline().strip()
        if not number:
            raise AssertionError("Xvfb did not start")
        self.display = ":" + number.decode()
        self.x(["setxkbmap", "-option", "srvrkeys:none"], check=False)
        self.x(["xset", "r", "off"], check=False)
        if self.wm_config:
            rc = (os.path.join(SOURCE, "packaging", "openbox", "rc.xml") if self.wm_config == "kiosk"
                  else self.wm_config)
            args = ["openbox"] + (["--config-file", rc] if rc != "default" else [])
            self._spawn(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            wait_for("the window manager", lambda: "window id" in self.x(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False))

    def replace_window_manager(self, wm_config):
        """Starts another openbox that takes over the screen from the running one."""
        rc = os.path.join(SOURCE, "packaging", "openbox", "rc.xml") if wm_config == "kiosk" else wm_config
        self._spawn(["openbox", "--replace"] + (["--config-file", rc] if rc != "default" else []),
                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        wait_for("the new window manager", lambda: "window id" in self.x(
            ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False))

    def start_service(self):
        if self.port is None:
            return
        self.service = self._spawn(
            [os.path.join(self.build_dir, "quorvex-demo-service"), "--port", str(self.port),
             "--lifetime-seconds", str(self.service_lifetime), "--log", self.service_log] +
            (["--tls-cert", self.tls.cert, "--tls-key", self.tls.key] if self.https else []) +
            self.service_args,
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        wait_for("the demo service", lambda: self._port_open(self.port), timeout=10)

    @staticmethod
    def _port_open(port):
        import socket
        s = socket.socket()
        try:
            s.connect(("127.0.0.1", port))
            return True
        except OSError:
            return False
        finally:
            s.close()

    def start_client(self, args=(), env=None):
        exe = os.path.join(self.appdir, "quorvex")
        shutil.copy2(os.path.join(self.build_dir, "quorvex"), exe)
        # The installed layout: the executable and the engine's (empty) locales folder.
        os.makedirs(os.path.join(self.appdir, "locales"), exist_ok=True)
        exam_ini = self.exam_ini
        if exam_ini is None and self.https:
            exam_ini = "[CONFIG]\nURL=%s\n" % self.login_url
        if exam_ini is not None:
            with open(os.path.join(self.appdir, "Exam.ini"), "w", encoding="utf-8") as f:
                f.write(exam_ini)
        self.app_files_before = sorted(os.listdir(self.appdir))
        e = self.env({"QTWEBENGINE_CHROMIUM_FLAGS": "--disable-gpu"})
        e.update(self.client_env)
        e.update(env or {})
        self.client_log = open(os.path.join(self.tmp, "client.log"), "wb")
        self.client = self._spawn([exe] + list(args), env=e, stdout=self.client_log,
                                  stderr=subprocess.STDOUT)
        self.started_at = time.monotonic()
        return self.client

    def stop(self):
        for p in reversed(self.procs):
            if p.poll() is None:
                try:
                    os.killpg(p.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        for p in reversed(self.procs):
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, signal.SIGKILL)
                p.wait()
        log = getattr(self, "client_log", None)
        if log is not None and not log.closed:
            log.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    # ----- looking from outside -----
    def x(self, args, check=True, timeout=20):
        r = subprocess.run(args, env=self.env(), stdin=subprocess.DEVNULL, capture_output=True,
                           text=True, timeout=timeout)
        if check and r.returncode != 0:
            raise AssertionError("%s failed: %s" % (" ".join(args), r.stderr.strip()))
        return r.stdout

    def windows(self, name):
        out = self.x(["xdotool", "search", "--onlyvisible", "--name", name], check=False)
        return [int(w) for w in out.split()]

    def main_window(self, timeout=30):
        return wait_for("the exam window", lambda: (self.windows("^Form1$") or [None])[0], timeout)

    def stacking(self):
        out = self.x(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"], check=False)
        return [int(h, 16) for h in re.findall(r"0x[0-9a-f]+", out)]

    def wm_state(self, window):
        return self.x(["xprop", "-id", str(window), "_NET_WM_STATE"], check=False)

    def timed_requests(self):
        """The service's log: (milliseconds since the epoch, "METHOD target ua=...")."""
        try:
            with open(self.service_log, encoding="utf-8") as f:
                return [(int(ms), text.strip()) for ms, text in
                        (line.split(" ", 1) for line in f if " " in line)]
        except FileNotFoundError:
            return []

    def requests(self):
        return [text for _, text in self.timed_requests()]

    def request_times(self, pattern):
        rx = re.compile(pattern)
        return [ms for ms, text in self.timed_requests() if rx.search(text)]

    def wait_request(self, pattern, timeout=30, after=0):
        rx = re.compile(pattern)
        return wait_for("a request matching " + pattern,
                        lambda: [r for r in self.requests()[after:] if rx.search(r)], timeout)

    def screenshot(self, path):
        self.x(["import", "-window", "root", path])
        return path

    def region_ink(self, x, y, w, h):
        """How many pixels of a screen region are not white: is anything drawn there?"""
        shot = os.path.join(self.tmp, "region.png")
        self.screenshot(shot)
        out = subprocess.run(["convert", shot, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage",
                              "-threshold", "95%", "-negate", "-format", "%[fx:mean*w*h]", "info:"],
                             capture_output=True, text=True).stdout.strip()
        return float(out or 0)

    def link_boxes(self):
        """The page's unvisited links as they are drawn (Chromium's link blue), left to right
        on the lowest line of links: a list of (x0, y0, x1, y1)."""
        shot = os.path.join(self.tmp, "links.ppm")
        self.x(["import", "-window", "root", "-depth", "8", shot])
        with open(shot, "rb") as f:
            data = f.read()
        # Binary PPM: "P6\n<w> <h>\n<max>\n" then RGB triples.
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        pos += 1
        w, h = int(fields[1]), int(fields[2])
        pixels = data[pos:]
        blue_rows = {}
        for y in range(h):
            row = pixels[y * w * 3:(y + 1) * w * 3]
            xs = [x for x in range(0, w) if row[3 * x + 2] > 150 and row[3 * x] < 90 and row[3 * x + 1] < 90]
            if xs:
                blue_rows[y] = xs
        if not blue_rows:
            return []
        bottom = max(blue_rows)
        line = [y for y in blue_rows if bottom - y < 30]
        xs = sorted({x for y in line for x in blue_rows[y]})
        boxes, start, last = [], xs[0], xs[0]
        for x in xs[1:] + [None]:
            if x is None or x - last > 16:
                boxes.append((start, min(line), last, max(line)))
                if x is not None:
                    start = x
            if x is not None:
                last = x
        return boxes

    def link_position(self, which):
        """Centre of a demo exam page's link: "lock-on" (the first) or "lock-off" (the last)."""
        boxes = wait_for("the page's links", lambda: self.link_boxes() or None)
        x0, y0, x1, y1 = boxes[0] if which == "lock-on" else boxes[-1]
        return (x0 + x1) // 2, (y0 + y1) // 2

    def region_pixels(self, x, y, w, h):
        """The raw pixels of a screen region, for telling whether it changed."""
        shot = os.path.join(self.tmp, "region.rgb")
        self.x(["import", "-window", "root", "-crop", "%dx%d+%d+%d" % (w, h, x, y), "-depth", "8",
                "rgb:" + shot])
        with open(shot, "rb") as f:
            return f.read()

    def key(self, *keys):
        self.x(["xdotool", "key", "--delay", "40"] + list(keys))

    def type(self, text):
        self.x(["xdotool", "type", "--delay", "40", text])

    def click(self, x, y, repeat=1):
        # The pointer arrives first and rests, as a hand's would: the page sees it hover.
        self.x(["xdotool", "mousemove", "--sync", str(x), str(y)])
        time.sleep(0.3)
        self.x(["xdotool", "click", "--repeat", str(repeat), "--delay", "80", "1"])

    def wait_exit(self, timeout=15):
        return self.client.wait(timeout=timeout)

    def engine_subprocesses(self):
        out = subprocess.run(["ps", "-eo", "pid,sid,args"], capture_output=True, text=True).stdout
        mine = os.path.join(self.appdir, "quorvex")
        return [l for l in out.splitlines() if mine in l and "--type=" in l]

    def _walk_home(self):
        for base in (self.home, self.runtime):
            for root, dirs, files in os.walk(base):
                for n in files + dirs:
                    yield os.path.join(root, n)

    def files_under_home(self):
        """What appeared under HOME and the runtime folder since the session was made (the
        test's own trust store is not among them)."""
        found = []
        for p in self._walk_home():
            # The window manager's own log is not the client's.
            if "/.cache/openbox" in p or p.endswith("/.cache") or p in self.home_files_before:
                continue
            found.append(p)
        return found

    def files_beside_executable(self):
        return sorted(set(os.listdir(self.appdir)) - set(self.app_files_before))


class KeyProbe:
    """A second X client (xev) that logs the key presses it receives."""

    def __init__(self, session, name="quorvex-probe"):
        self.session = session
        self.log = os.path.join(session.tmp, name + ".log")
        self.out = open(self.log, "w")
        self.proc = session._spawn(["stdbuf", "-oL", "xev", "-name", name, "-event", "keyboard",
                                    "-geometry", "400x300+50+50"], stdout=self.out,
                                   stderr=subprocess.DEVNULL)
        self.window = wait_for("the probe window", lambda: (
            session.windows("^" + name + "$") or session.x(
                ["xdotool", "search", "--onlyvisible", "--classname", "^" + name + "$"],
                check=False).split() or [None])[0])
        self.window = int(self.window)

    def activate(self):
        self.session.x(["xdotool", "windowactivate", "--sync", str(self.window)], check=False)
        wait_for("probe focus", lambda: self.session.x(["xdotool", "getwindowfocus"], check=False).strip()
                 == str(self.window), timeout=5)

    def presses(self):
        with open(self.log) as f:
            text = f.read()
        return re.findall(r"KeyPress event.*?keysym 0x[0-9a-f]+, (\w+)\)", text, re.S)

    def mark(self):
        return len(self.presses())

    def presses_until(self, mark, want, timeout=3.0):
        """The presses after mark, once want is among them or the time is up."""
        try:
            wait_for(want, lambda: want in self.presses()[mark:], timeout=timeout, step=0.05)
        except AssertionError:
            pass
        return self.presses()[mark:]

    def presses_after(self, mark, settle=0.4):
        time.sleep(settle)
        return self.presses()[mark:]


def frames_bottom_to_top(s):
    """The root window's children as the server stacks them, lowest first (xwininfo lists the
    topmost first)."""
    out = s.x(["xwininfo", "-root", "-children"], check=False)
    return [int(h, 16) for h in re.findall(r"^\s+(0x[0-9a-f]+)", out, re.M)][::-1]


def frame_of(s, window):
    root = int(re.search(r"Window id: (0x[0-9a-f]+)", s.x(["xwininfo", "-root"])).group(1), 16)
    while True:
        out = s.x(["xwininfo", "-tree", "-id", str(window)], check=False)
        parent = int(re.search(r"Parent window id: (0x[0-9a-f]+)", out).group(1), 16)
        if parent == root:
            return window
        window = parent


def above(s, upper, lower):
    order = frames_bottom_to_top(s)
    return order.index(frame_of(s, upper)) > order.index(frame_of(s, lower))


def type_code(s, svc, code, logins=1):
    """Types code into the login page once the browser has asked for it logins times."""
    wait_for("the login page", lambda: svc.requests().count("GET /login ua=browser") >= logins)
    time.sleep(1.0)
    s.type(code)
    s.key("Return")


def open_exit_bar(s):
    """The invigilator's double-click on the notice at the bottom left."""
    s.click(40, s.size[1] - 20, repeat=2)
    time.sleep(0.3)
