"""The browser face's test sites: the real `salesstats --serve` started on an installation of its
own, on the embedded demo databases or on the stand-in SQL Server (tests/web/sqlserver_site.cpp),
and a small HTTP client that keeps its cookies as a browser does.

The programs come from the build: SALESSTATS_PROGRAMS names the folder of salesstats and
salesstats-web, SALESSTATS_DEMO the demo writer, SALESSTATS_SQLSERVER_SITE the SQL Server fixture.
"""

import http.client
import json
import os
import pathlib
import re
import shutil
import socket
import sqlite3
import ssl
import subprocess
import tempfile
import threading
import time

PROGRAMS = pathlib.Path(os.environ.get("SALESSTATS_PROGRAMS", "build/main"))
DEMO = pathlib.Path(os.environ.get("SALESSTATS_DEMO", "build/demo/salesstats-demo"))
SQLSERVER_SITE = pathlib.Path(os.environ.get("SALESSTATS_SQLSERVER_SITE", "build/tests/sqlserver_site"))

# A name that holds markup: the pages must show it as text.
MARKUP_NAME = "<b>王</b><script>alert('x')</script>"

# Names that hold characters which act rather than show, as stored and as the pages must show them
# (each such character as its mark), and an ordinary name, which shows as it is.
HIDDEN_NAMES = {
    "S003": ("\x1b]0;pwned\x07\x1b[2J王", "\\u{001B}]0;pwned\\u{0007}\\u{001B}[2J王"),
    "S004": ("A\x00BC", "A\\u{0000}BC"),
    "S005": ("admin\u202egnp.exe", "admin\\u{202E}gnp.exe"),
    "S006": ("王\r明", "王\\u{000D}明"),
    "S007": ("王\u200b明", "王\\u{200B}明"),
    "S008": ("歐陽 明\u3000Zoë", "歐陽 明\u3000Zoë"),
}
HIDDEN_CHARACTERS = "\x1b\x00\x07\u202e\u200b"


class Output:
    """The lines a process writes to standard output, read as they come."""

    def __init__(self, stream):
        self.lines = []
        self._changed = threading.Condition()
        self._thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self._thread.start()

    def _read(self, stream):
        for raw in stream:
            with self._changed:
                self.lines.append(raw.decode("utf-8", "replace").rstrip("\n"))
                self._changed.notify_all()

    def wait_for(self, pattern, after=0, seconds=30):
        """The first match of `pattern` in a line from index `after` on."""
        deadline = time.monotonic() + seconds
        with self._changed:
            while True:
                for i in range(after, len(self.lines)):
                    found = re.search(pattern, self.lines[i])
                    if found:
                        return found, i
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError(f"no line matching {pattern!r} in {self.lines!r}")
                self._changed.wait(left)


class Site:
    """An installation's `salesstats --serve`, started and stopped; its address and links."""

    def __init__(self, folder, bin_folder):
        self.folder = pathlib.Path(folder)
        self.bin = pathlib.Path(bin_folder)
        self.state = self.folder / "state"
        self.process = None
        self.output = None
        self.base = None
        self._links_seen = 0

    def environment(self):
        env = dict(os.environ)
        for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME"):
            env.pop(name, None)
        env["HOME"] = str(self.folder)
        env["XDG_STATE_HOME"] = str(self.state)
        return env

    def start(self):
        self.process = subprocess.Popen([str(self.bin / "salesstats"), "--serve"], stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE, env=self.environment())
        self.errors = Output(self.process.stderr)
        self.output = Output(self.process.stdout)
        found, _ = self.output.wait_for(r"serving on (\S+)/$")
        self.base = found.group(1)
        return self

    def next_link(self):
        """The next one-time sign-in link the site printed."""
        found, index = self.output.wait_for(r"^Sign in: (\S+)$", self._links_seen)
        self._links_seen = index + 1
        return found.group(1)

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        return self.process.returncode if self.process else None

    def failure_log(self):
        path = self.state / "salesstats" / "salesstats.log"
        return path.read_text(encoding="utf-8", errors="replace") if path.exists() else ""

    def run(self, *arguments):
        """The command line of the same installation."""
        return subprocess.run([str(self.bin / "salesstats"), *arguments], capture_output=True,
                              env=self.environment(), timeout=120)


def copy_programs(bin_folder):
    bin_folder.mkdir(parents=True, exist_ok=True)
    for name in ("salesstats", "salesstats-web"):
        shutil.copy2(PROGRAMS / name, bin_folder / name)


class EmbeddedSite(Site):
    """The demo databases (8 salespeople, today's calendar, the jobs run for the default period),
    S001's name holding markup, S003 to S008's those of HIDDEN_NAMES, and [Web] on a free loopback
    port in plain HTTP."""

    def __init__(self, folder, web_settings="", salespeople=8):
        super().__init__(folder, pathlib.Path(folder) / "bin")
        copy_programs(self.bin)
        self.data = self.folder / "data"
        subprocess.run([str(DEMO), "--install", str(self.bin), "--folder", str(self.data), "--orders", "3000",
                        "--salespeople", str(salespeople)], check=True, capture_output=True, timeout=120)
        settings = self.bin / "salesstats.ini"
        with open(settings, "a", encoding="utf-8") as f:
            f.write("\n[Web]\nListen=127.0.0.1:0\n" + web_settings)
        os.chmod(settings, 0o600)
        with sqlite3.connect(self.data / "DEMO.db") as db:
            db.execute("UPDATE CMSMV SET MV002 = ? WHERE MV001 = 'S001'", (MARKUP_NAME,))
            for code, (name, _) in HIDDEN_NAMES.items():
                db.execute("UPDATE CMSMV SET MV002 = ? WHERE MV001 = ?", (name, code))
        ran = self.run("--run-all")
        if ran.returncode != 0:
            raise AssertionError(f"--run-all failed: {ran.stderr.decode()}")


class SqlServerSite(Site):
    """The stand-in SQL Server with the logins "reader" and "limited", and the site in TLS."""

    def __init__(self, folder):
        self.fixture = subprocess.Popen([str(SQLSERVER_SITE), str(folder), str(PROGRAMS)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.description = json.loads(self.fixture.stdout.readline())
        super().__init__(folder, self.description["bin"])

    def requests(self):
        """Whose connections sent the summary's statement, and the period's version read."""
        self.fixture.stdin.write("requests\n")
        self.fixture.stdin.flush()
        return json.loads(self.fixture.stdout.readline())

    def close(self):
        self.stop()
        self.fixture.stdin.close()
        self.fixture.wait(30)


class Answer:
    def __init__(self, response, body):
        self.status = response.status
        self.headers = response.getheaders()
        self.body = body

    def header(self, name):
        values = [v for k, v in self.headers if k.lower() == name.lower()]
        return ", ".join(values) if values else None

    def all(self, name):
        return [v for k, v in self.headers if k.lower() == name.lower()]

    @property
    def text(self):
        return self.body.decode("utf-8", "replace")


class Client:
    """One browser's worth of requests: its cookies, as Set-Cookie gives them."""

    def __init__(self, base, language="zh-TW,zh;q=0.9"):
        self.base = base
        self.cookies = {}
        self.language = language
        match = re.match(r"(https?)://([^/]+)$", base)
        self.secure = match.group(1) == "https"
        self.host = match.group(2)

    def connection(self):
        host, port = self.host.rsplit(":", 1)
        if self.secure:
            context = ssl.create_default_context()
            context.check_hostname = False
            context.verify_mode = ssl.CERT_NONE
            return http.client.HTTPSConnection(host, int(port), context=context, timeout=30)
        return http.client.HTTPConnection(host, int(port), timeout=30)

    def request(self, method, path, body=None, headers=None):
        if path.startswith("http"):
            path = re.sub(r"^https?://[^/]+", "", path)
        all_headers = {"Accept-Language": self.language}
        if self.cookies:
            all_headers["Cookie"] = "; ".join(f"{k}={v}" for k, v in self.cookies.items())
        if body is not None and isinstance(body, dict):
            body = "&".join(f"{k}={v}" for k, v in body.items())
            all_headers["Content-Type"] = "application/x-www-form-urlencoded"
        all_headers.update(headers or {})
        connection = self.connection()
        try:
            connection.request(method, path, body=body, headers=all_headers)
            response = connection.getresponse()
            answer = Answer(response, response.read())
        finally:
            connection.close()
        for cookie in answer.all("Set-Cookie"):
            name, _, rest = cookie.partition("=")
            value = rest.split(";", 1)[0]
            if "Max-Age=0" in cookie:
                self.cookies.pop(name, None)
            else:
                self.cookies[name] = value
        return answer

    def get(self, path, headers=None):
        return self.request("GET", path, headers=headers)

    def post(self, path, fields, headers=None):
        return self.request("POST", path, body=fields, headers=headers)

    def form_token(self, page):
        found = re.search(r'name="csrf" value="([0-9a-f]+)"', page.text)
        return found.group(1) if found else None

    def sign_in(self, login, password):
        page = self.get("/sign-in")
        return self.post("/sign-in", {"csrf": self.form_token(page), "login": login, "password": password})


def raw_exchange(host_port, data, seconds=20, secure=False):
    """Sends `data` as it stands and gives what comes back before the server closes, and how long
    that took; None for the time when the server did not close."""
    host, port = host_port.rsplit(":", 1)
    sock = socket.create_connection((host, int(port)), timeout=seconds)
    if secure:
        context = ssl.create_default_context()
        context.check_hostname = False
        context.verify_mode = ssl.CERT_NONE
        sock = context.wrap_socket(sock)
    start = time.monotonic()
    received = b""
    try:
        sock.sendall(data)
        while True:
            chunk = sock.recv(65536)
            if not chunk:
                return received, time.monotonic() - start
            received += chunk
    except (socket.timeout, TimeoutError):
        return received, None
    except (ConnectionResetError, BrokenPipeError, ssl.SSLError):
        return received, time.monotonic() - start
    finally:
        sock.close()


def temporary_folder(prefix):
    return tempfile.mkdtemp(prefix=prefix)
