"""Stand-in exam services for the end-to-end tests: small HTTP(S) servers on loopback addresses
whose pages and replies a test scripts, which tell the browser's own requests (with a user
agent) from the client's lookup fetch (without one), and which stop with the test."""

import http.server
import json
import ssl
import sys
import threading
import time


class StandIn:
    """routes: {path prefix: handler(standin, request) -> (status, content type, body bytes)}.
    A handler may sleep to be slow, or write raw bytes to request.wfile and return None. Every request is logged as (time, "METHOD target ua=...").
    Every reply written in full is logged as (time, "SENT target"), and kept in replies as
    (time, target, "browser" or "none"), which tells the browser's from the fetch's; all
    times are time.monotonic().
    tls: (certificate chain file, key file) to answer over TLS instead, such as a
    Session's (s.tls.cert, s.tls.key) or the untrusted (s.tls.stranger_cert, ...)."""

    def __init__(self, port, routes, host="127.0.0.1", tls=None):
        self.routes = routes
        self.log = []
        self.replies = []
        self.state = {}
        self.lock = threading.Lock()
        standin = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def do_GET(self):
                ua = "browser" if self.headers.get("User-Agent") else "none"
                with standin.lock:
                    standin.log.append((time.monotonic(), "GET %s ua=%s" % (self.path, ua)))
                for prefix in sorted(standin.routes, key=len, reverse=True):
                    if self.path.startswith(prefix):
                        answer = standin.routes[prefix](standin, self)
                        break
                else:
                    answer = 404, "text/plain", b"not here"
                if answer is None:  # the handler wrote its own bytes, whatever they are
                    self.close_connection = True
                    return
                status, ctype, body = answer
                try:
                    self.send_response(status)
                    self.send_header("Content-Type", ctype)
                    self.send_header("Content-Length", str(len(body)))
                    self.send_header("Connection", "close")
                    self.end_headers()
                    self.wfile.write(body)
                    sent = time.monotonic()
                    with standin.lock:
                        standin.log.append((sent, "SENT %s" % self.path))
                        standin.replies.append((sent, self.path, ua))
                except (BrokenPipeError, ConnectionResetError):
                    pass
                self.close_connection = True

            def log_message(self, *args):
                pass

        # A service of the test before may still be letting go of the port.
        for attempt in range(50):
            try:
                self.server = http.server.ThreadingHTTPServer((host, port), Handler)
                break
            except OSError:
                if attempt == 49:
                    raise
                time.sleep(0.2)
        self.server.daemon_threads = True
        self.scheme = "https" if tls is not None else "http"
        self._tls = self._context(tls)
        accept = self.server.get_request

        def get_request():
            # Each connection is wrapped as the stand-in's TLS stands when it arrives. The
            # handshake runs in the request's thread, so a client that never completes one
            # holds up no one else.
            sock, address = accept()
            context = self._tls
            if context is not None:
                sock = context.wrap_socket(sock, server_side=True, do_handshake_on_connect=False)
            return sock, address

        self.server.get_request = get_request
        report = self.server.handle_error

        def handle_error(request, address):
            # A client that refuses the certificate ends its handshake: no error here.
            if not isinstance(sys.exc_info()[1], (ssl.SSLError, ConnectionError)):
                report(request, address)

        self.server.handle_error = handle_error
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)

    def __enter__(self):
        self.thread.start()
        return self

    def __exit__(self, *exc):
        self.server.shutdown()
        self.server.server_close()
        return False

    @staticmethod
    def _context(tls):
        if tls is None:
            return None
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*tls)
        return context

    def use_tls(self, tls):
        """From the next connection on, answer with this (certificate chain, key) instead,
        such as a certificate that the client does not trust."""
        self._tls = self._context(tls)

    def requests(self):
        with self.lock:
            return [text for _, text in self.log if not text.startswith("SENT ")]

    def times(self, text):
        with self.lock:
            return [t for t, x in self.log if x == text]


def html(body, background="#ffffff"):
    return ("<!doctype html><html><head><meta charset='utf-8'><style>html,body{margin:0;"
            "height:100%%;background:%s}</style></head><body>%s</body></html>" % (background, body)).encode()


LOGIN_PAGE = html("""<form id="f" style="padding:80px"><input id="code" autofocus
 style="font-size:24px"><button>go</button></form><script>
document.getElementById('f').addEventListener('submit', function (e) {
  e.preventDefault();
  location.href = '/login/exam/' + document.getElementById('code').value.trim();
});</script>""")


def reply(code, data=None):
    body = {"code": code}
    if data is not None:
        body["data"] = data
    return json.dumps(body).replace("/", "\\/").encode()


def exam_data(url, lock="1", on="lock=on", off="lock=off", password="314159", name="Exam"):
    return {"exam_url": url, "exam_name": name, "exam_lock": lock, "exam_lock_on_key": on,
            "exam_lock_off_key": off, "exam_lock_password": password, "exam_ui_top": "1",
            "exam_ui_bottom": "1"}
