"""One scenario's world: an accessibility bus, the stand-in server and the built program.

The program runs from a private folder of this run (the executable hard-linked, or copied, next
to a resources folder whose Info.json names the stand-in), so the build tree's resources are
never changed and every scenario signs in to its own server.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import time
import urllib.request

import drive
from drive import Failure, wait_for


def bus_has(name):
    out = subprocess.run(
        ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
         "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", f"string:{name}"],
        capture_output=True, text=True)
    return "boolean true" in out.stdout


class Standin:
    """The stand-in server: started on a free port, its printed log read back line by line."""

    def __init__(self, executable, log_path, delay):
        self.log_path = log_path
        self.log = open(log_path, "w")
        self.process = subprocess.Popen(
            [executable, "--port", "0", "--delay", str(delay), "--long-data"],
            stdout=self.log, stderr=subprocess.STDOUT)
        self.port = wait_for("the stand-in server to listen", self._port, timeout=30)

    def _port(self):
        if self.process.poll() is not None:
            raise Failure(f"the stand-in server stopped ({self.process.returncode})")
        match = re.search(r"http://127\.0\.0\.1:(\d+)/", self.text())
        return int(match.group(1)) if match else None

    @property
    def address(self):
        return f"http://127.0.0.1:{self.port}/"

    def text(self):
        with open(self.log_path, encoding="utf-8", errors="replace") as log:
            return log.read()

    def lines(self):
        return self.text().splitlines()

    def requests(self, method, path):
        """The bodies of the requests that came in for path, in order (decoded JSON or None)."""
        prefix = f"-> {method} /{path} "
        bodies = []
        for line in self.lines():
            if line.startswith(prefix) or line == prefix.rstrip():
                raw = line[len(prefix):]
                bodies.append(json.loads(raw) if raw.strip() else None)
        return bodies

    def answered(self, method, path):
        """How many answers went out for path (any status)."""
        pattern = re.compile(rf"^\d{{3}} {re.escape(method)} /{re.escape(path)}$")
        return sum(1 for line in self.lines() if pattern.match(line))

    def control(self, what, body):
        request = urllib.request.Request(
            self.address + "standin/" + what, data=json.dumps(body).encode(),
            headers={"Content-Type": "application/json"}, method="POST")
        with urllib.request.urlopen(request, timeout=10) as reply:
            reply.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
        self.log.close()


def private_program(build, folder, server):
    """The built program in its own folder, its resources the build's but for Info.json."""
    os.makedirs(os.path.join(folder, "resources"), exist_ok=True)
    target = os.path.join(folder, "tolvan-oplo")
    source = os.path.join(build, "tolvan-oplo")
    if not os.path.exists(target) or os.stat(target).st_mtime < os.stat(source).st_mtime:
        if os.path.exists(target):
            os.remove(target)
        try:
            os.link(source, target)
        except OSError:
            shutil.copy2(source, target)
    shared = os.path.join(build, "resources")
    for entry in os.listdir(shared):
        if entry == "Info.json":
            continue
        link = os.path.join(folder, "resources", entry)
        if not os.path.lexists(link):
            os.symlink(os.path.join(shared, entry), link)
    with open(os.path.join(folder, "resources", "Info.json"), "w") as info:
        json.dump({"TolvanAPIBaseURL": server}, info)
    return target


class Session:
    """Everything one scenario runs against; stop() ends what start() began, in reverse."""

    def __init__(self, name, build, out, delay=0.2, leaks=False):
        self.name, self.build, self.out, self.delay = name, build, out, delay
        self.leaks = leaks
        self.processes = []
        self.standin = None
        self.app = None

    def start(self):
        # Qt exposes its widgets only to an accessibility bus that runs when it starts.
        launcher = subprocess.Popen(["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(launcher)
        wait_for("the accessibility bus", lambda: bus_has("org.a11y.Bus"), timeout=20)

        self.standin = Standin(os.path.join(self.build, "oplo_standin"),
                               os.path.join(self.out, f"{self.name}.standin.log"), self.delay)
        program = private_program(self.build, os.path.join(self.out, "program"),
                                  self.standin.address)
        environment = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1",
                           QT_ACCESSIBILITY="1", QT_QPA_PLATFORM="xcb")
        # A program ended from outside leaks by being cut short; one that quits by its own way
        # out (leaks=True) must not, but for the system libraries' caches.
        environment["ASAN_OPTIONS"] = f"detect_leaks={int(self.leaks)}:abort_on_error=0"
        environment["LSAN_OPTIONS"] = ("suppressions=" + os.path.join(
            os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
            "scripts", "lsan.supp") + ":print_suppressions=0")
        self.program_log_path = os.path.join(self.out, f"{self.name}.program.log")
        self.program_log = open(self.program_log_path, "w")
        self.program = subprocess.Popen([program], env=environment, stdout=self.program_log,
                                        stderr=subprocess.STDOUT, start_new_session=True)
        self.processes.append(self.program)
        self.app = drive.application(timeout=90)

    def window(self):
        for window in drive.windows(self.app):
            if drive.name(window) == "Tolvan Oplo" and drive.role(window) == "frame":
                return window
        return None

    def sign_in(self):
        """Signs in through the sign-in screen, as a person does."""
        email = drive.wait_find(self.window, "the sign-in screen's Email field", "text", "Email",
                                timeout=90)
        drive.click(email)
        drive.type_text("tm@example.com")
        drive.click(drive.find(self.window(), "password text", "Password"))
        drive.type_text("crew-password")
        drive.key("Return")
        drive.wait_find(self.window, "the signed-in window's tool search", "text",
                        "Find a tool…", timeout=60)

    def open_tool(self, words, landmark_role, landmark_name=None, landmark_re=None):
        """Opens a section by typing in the sidebar's tool search, then waits for a landmark."""
        search = drive.wait_find(self.window, "the tool search", "text", "Find a tool…")
        drive.click(search)
        # At a person's pace: a screen that watches for scanners must not take it for one.
        drive.type_text(words, delay_ms=90)
        # As a person would, Return once the tool is listed under the field: the crew's tools
        # may still be loading when the last key lands (a Return then rightly opens nothing).
        field = drive.rect(search)
        named = re.compile(r"(?i)^" + re.escape(words))  # "gear & load": "Gear & load checks"

        def listed():
            window = self.window()
            for node in drive.find_all(window, name_re=named.pattern) if window else ():
                box = drive.rect(node)
                if box.width > 0 and box.y > field.y and box.x < field.x + field.width:
                    return node
            return None

        drive.wait_for(f"the tool {words!r} to be listed under the search", listed)
        drive.key("Return")
        return drive.wait_find(self.window, f"{words!r} to open", landmark_role, landmark_name,
                               landmark_re, timeout=60)

    def sanitizer_report(self):
        with open(self.program_log_path, encoding="utf-8", errors="replace") as log:
            text = log.read()
        match = re.search(r"ERROR: (AddressSanitizer|UndefinedBehaviorSanitizer|LeakSanitizer).*|"
                          r"runtime error: .*", text)
        return match.group(0) if match else None

    def stop(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                try:
                    if process is self.program:
                        os.killpg(process.pid, signal.SIGTERM)
                    else:
                        process.terminate()
                    process.wait(10)
                except (subprocess.TimeoutExpired, ProcessLookupError):
                    process.kill()
        if self.standin:
            self.standin.stop()
        if getattr(self, "program_log", None):
            self.program_log.close()


def pace_until(start, seconds):
    """A person's pause in a scenario's script (not a wait for the program): until start + s."""
    remaining = start + seconds - time.monotonic()
    if remaining > 0:
        time.sleep(remaining)
