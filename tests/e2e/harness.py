"""Runs the program on a virtual display of its own and looks at it from outside."""
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time


def wait_for(predicate, timeout, interval=0.05):
    """The predicate's first true value, or None when the time is up."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            return None
        time.sleep(interval)


def group_members(group):
    """The running processes of a process group (zombies left out: they do nothing more)."""
    members = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            if fields[0] != "Z" and int(fields[2]) == group:
                members.append(int(entry))
        except (OSError, IndexError, ValueError):
            continue
    return members


class Checks:
    """Prints each check as it is made and keeps the failed ones."""

    def __init__(self):
        self.failures = []

    def check(self, condition, what, detail=""):
        print(("ok   " if condition else "FAIL ") + what + (f": {detail}" if detail and not condition else ""))
        if not condition:
            self.failures.append(what)
        return condition


class Display:
    """An Xvfb server; -displayfd lets it pick a free display number."""

    def __init__(self):
        self.errors = tempfile.TemporaryFile()
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=self.errors)
        os.close(write_end)
        number = b""
        with os.fdopen(read_end, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    self.process.wait()
                    self.errors.seek(0)
                    said = self.errors.read().decode("utf-8", "replace").strip()
                    raise RuntimeError("Xvfb did not start: " + (said or "it said nothing"))
                number += chunk
        self.name = ":" + number.decode().strip()

    def close(self):
        self.process.terminate()
        self.process.wait(timeout=10)


class Program:
    """One run of the program with a temporary home and whatever environment the test adds; a
    prefix runs it through another command that ends by executing it."""

    def __init__(self, path, display, env=None, home=None, prefix=()):
        self.root = tempfile.mkdtemp(prefix="korvane-e2e-")
        self.home = home or os.path.join(self.root, "home")
        self.runtime_dir = os.path.join(self.root, "run")
        os.makedirs(self.home, exist_ok=True)
        os.makedirs(self.runtime_dir, mode=0o700, exist_ok=True)
        environment = {k: v for k, v in os.environ.items()
                       if not k.startswith(("DBUS_", "XDG_", "WAYLAND_", "LC_", "LANG"))}
        environment.update({
            "DISPLAY": display.name, "HOME": self.home, "XDG_RUNTIME_DIR": self.runtime_dir,
            "GSETTINGS_BACKEND": "memory", "LANG": "C.UTF-8", "NO_AT_BRIDGE": "1",
            # No session bus, so no accessibility bus: WebKit's sandbox would still hand the web
            # process the address of an accessibility proxy that never starts, and it warns.
            "WEBKIT_A11Y_BUS_ADDRESS": "",
        })
        environment.update(env or {})
        self.display = display
        self.stderr_path = os.path.join(self.root, "stderr.txt")
        self.stderr = open(self.stderr_path, "wb")
        self.process = subprocess.Popen([*prefix, path], env=environment, stdin=subprocess.DEVNULL,
                                        stdout=subprocess.DEVNULL, stderr=self.stderr,
                                        start_new_session=True)
        self.env = environment

    def x(self, *command):
        result = subprocess.run(list(command), env=self.env, capture_output=True, text=True)
        return result.stdout if result.returncode == 0 else ""

    def window(self, timeout=20):
        """The id of the program's visible top-level window."""
        def find():
            ids = self.x("xdotool", "search", "--onlyvisible", "--class", "^Nuvra Window$").split()
            return ids[0] if ids else None
        return wait_for(find, timeout, 0.1)

    def visible_windows(self):
        return self.x("xdotool", "search", "--onlyvisible", "--class", "^Nuvra Window$").split()

    def prop(self, window, name):
        return self.x("xprop", "-id", window, name)

    def client_size(self, window):
        info = self.x("xwininfo", "-id", window)
        width = re.search(r"Width: (\d+)", info)
        height = re.search(r"Height: (\d+)", info)
        return (int(width.group(1)), int(height.group(1))) if width and height else None

    def wait_exit(self, timeout):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stderr_text(self):
        self.stderr.flush()
        with open(self.stderr_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def files_under(self, folder):
        found = []
        for base, dirs, files in os.walk(folder):
            for name in dirs + files:
                found.append(os.path.relpath(os.path.join(base, name), folder))
        return sorted(found)

    def close(self):
        """Ends the program and every process it started: the engine's processes outlive it for a
        moment and could still reach the site while the next run counts what it is asked."""
        if self.process.poll() is None or group_members(self.process.pid):
            try:
                os.killpg(self.process.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass  # the last of them went meanwhile
        self.process.wait()
        wait_for(lambda: not group_members(self.process.pid), 10)
        self.stderr.close()
        shutil.rmtree(self.root, ignore_errors=True)
